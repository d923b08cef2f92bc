"""SPC spectral files from Python, through the pellix component (IPellixCom).

    import pellix

    with pellix.open("sample.spc") as f:
        f.x, f.y, f.z          # X (points,) or (spectra, points), Y (spectra, points), Z (spectra,)
        f.x_title, f.comments, f.log_text
        f.export_ascii("sample.txt")

    f = pellix.from_arrays(x, y, z=[0, 1, 2])   # y: (spectra, points)
    f.comments = "made from arrays"
    f.save("new.spc")

X and Y are the doubles the component hands out; Z is the float the file stores for each
spectrum (its subtime), which the interface itself hands out only truncated to an integer
(files of the old header, which keep no subtimes, give that whole number).
Every failing member raises ComError with the component's message. An object is used from the
thread that made it.
"""

import datetime
import enum
import os
import struct
import threading
import weakref

import numpy as np

from . import _com
from ._com import ComError

__all__ = ["ComError", "DataType", "SpcFile", "XUnit", "YUnit", "from_arrays", "open"]


class XUnit(enum.IntEnum):
    PIXEL = 0
    RAMANSHIFT = 1
    WAVENUMBERS = 2
    NANOMETRES = 3
    EV = 4
    MICRONS = 5
    MILLIMETRES = 6
    METRES = 7
    ARBITRARY = 8
    MASS = 9


class YUnit(enum.IntEnum):
    COUNTS = 0
    ABSORBANCE = 1
    TRANSMISSION = 2
    INTEFEROGRAM = 3  # spelled so in the component's interface
    ARBITRARY = 4
    MILLIAMPS = 5
    MILLIBAR = 6
    PERCENTAGE = 7
    VOLTS = 8


class DataType(enum.IntEnum):
    GENERAL = 0
    RAMAN = 1
    FTIR = 2
    MASS_SPECTROMETRY = 3


def _enum(kind, value):
    try:
        return kind(value)
    except ValueError:
        return value  # the component keeps values outside its enumerations as they are


def _address(array):
    return array.ctypes.data


# SPC layout, for the Z values: the 512-byte main header, 32-byte subheaders.
_TSPREC, _TMULTI, _TXYXYS, _TXVALS = 0x01, 0x04, 0x40, 0x80
_NEW_VERSION = 0x4B
_FLOAT_EXPONENT = -128


def _layout(flags):
    if not flags & _TXVALS:
        return 101
    return 103 if flags & _TXYXYS else 102


def _read_stored(path, spectra):
    """(layout, Z values) of an SPC file as its bytes hold them: the layout of its flags and
    the subtime of each of its first `spectra` spectra. Z is None when the file's subheaders
    do not lie where this looks for them (the old header has none), both are None when the
    file cannot be read."""
    try:
        descriptor = os.open(path, os.O_RDONLY | getattr(os, "O_BINARY", 0))
    except OSError:
        return None, None
    try:
        header = os.pread(descriptor, 512, 0) if hasattr(os, "pread") else os.read(descriptor, 512)
        if len(header) < 2:
            return None, None
        flags = header[0]
        layout = _layout(flags)
        if len(header) < 512 or header[1] != _NEW_VERSION:
            return layout, None
        exponent, points = struct.unpack_from("<bi", header, 3)
        position = 512 + (4 * points if layout == 102 else 0)
        z = np.empty(spectra, np.float32)
        subheader_format = struct.Struct("<xbxxf8xi12x")
        for s in range(spectra):
            if hasattr(os, "pread"):
                subheader = os.pread(descriptor, 32, position)
            else:
                os.lseek(descriptor, position, os.SEEK_SET)
                subheader = os.read(descriptor, 32)
            if len(subheader) < 32:
                return layout, None
            sub_exponent, z[s], sub_points = subheader_format.unpack(subheader)
            if layout == 103:
                points = sub_points
            e = sub_exponent if flags & _TMULTI else exponent
            width = 4 if e == _FLOAT_EXPONENT or not flags & _TSPREC else 2
            position += 32 + (4 * points if layout == 103 else 0) + width * points
        return layout, z
    finally:
        os.close(descriptor)




def _release_quietly(com_object):
    com_object.release()


class SpcFile:
    """One PellixCom object: empty, or holding the SPC file at `path` (the file last opened
    or saved). Release it with close() or by leaving its `with` block (else when it is
    collected). x, y and z are read-only arrays, read from the component once and kept until
    the spectra change."""

    def __init__(self, path=None):
        self._com = _com.PellixObject()
        self._thread = threading.get_ident()
        self._finalizer = weakref.finalize(self, _release_quietly, self._com)
        self.path = None
        self._forget()
        if path is not None:
            self._open(path)

    # -- lifetime --

    @property
    def closed(self):
        return self._com.pointer is None

    def close(self):
        """Releases the component's object; the SpcFile cannot be used afterwards."""
        self._finalizer()

    def __enter__(self):
        self._live()
        return self

    def __exit__(self, *exception):
        self.close()

    def __repr__(self):
        if self.closed:
            return "<pellix.SpcFile closed>"
        return f"<pellix.SpcFile {self.path!r}: {len(self)} spectra>"

    def _live(self):
        if self._com.pointer is None:
            raise ValueError("the SpcFile is closed")
        if threading.get_ident() != self._thread:
            raise RuntimeError("an SpcFile is used from the thread that made it (the component is apartment-threaded)")
        return self._com

    def _call(self, member, *arguments):
        return self._live().call(member, *arguments)

    def _forget(self):
        self._x = self._y = None
        self._z = self._stored_z = None
        self._shared_x = False

    # -- calls with texts and out values --

    def _with_texts(self, member, *arguments):
        """Calls a member whose str arguments go in as BSTRs."""
        bstrs = []
        try:
            converted = []
            for argument in arguments:
                if isinstance(argument, str):
                    bstrs.append(_com.to_bstr(argument))
                    converted.append(bstrs[-1])
                else:
                    converted.append(argument)
            return self._call(member, *converted)
        finally:
            for value in bstrs:
                _com.free_bstr(value)

    def _text(self, member):
        value = _com.BSTR()
        try:
            self._call(member, _com.ctypes.byref(value))
        except BaseException:
            _com.take_bstr(value.value)
            raise
        return _com.take_bstr(value.value)

    def _long(self, member, *arguments):
        value = _com.LONG()
        self._call(member, *arguments, _com.ctypes.byref(value))
        return value.value

    # -- files --

    def _open(self, path):
        path = os.fsdecode(os.fspath(path))
        self._forget()
        self.path = None
        self._with_texts("OpenFile", path)
        self.path = path
        layout, self._stored_z = _read_stored(path, len(self))
        self._shared_x = layout in (101, 102)

    def _set_z(self, z):
        z.flags.writeable = False
        self._z = z

    def save(self, path):
        """Writes the file (SaveFile); the name must end in spc."""
        path = os.fsdecode(os.fspath(path))
        self._with_texts("SaveFile", path)
        self.path = path

    def export_ascii(self, path, spectrum=None):
        """Writes the spectra as tab-separated text: X and every spectrum's Y (ExportToAscii),
        or X and the Y of one spectrum (ExportSingleSpectrumToAscii)."""
        path = os.fsdecode(os.fspath(path))
        if spectrum is None:
            self._with_texts("ExportToAscii", path)
        else:
            self._with_texts("ExportSingleSpectrumToAscii", path, int(spectrum))

    def copy_to_clipboard(self, spectrum):
        """Puts X and the Y of one spectrum on the clipboard as text (CopyToClipboard)."""
        self._call("CopyToClipboard", int(spectrum))

    # -- spectra --

    def __len__(self):
        return self._long("get_NoOfSpectra")

    @property
    def point_counts(self):
        """The number of points of every spectrum."""
        return np.array([self._long("GetNoOfPoints", s) for s in range(len(self))], dtype=np.int64)

    def spectrum(self, index):
        """(x, y) of one spectrum, as doubles."""
        index = int(index)
        count = self._long("GetNoOfPoints", index)
        x, y = np.empty(count), np.empty(count)
        self._call("GetSpectrumData", index, count, _address(x), _address(y))
        return x, y

    def _load(self):
        spectra = len(self)
        if spectra == 0:
            self._x, self._y = np.empty(0), np.empty((0, 0))
            return
        # Spectra that share their X share their point count, which GetSpectrumData checks.
        counts = np.array([self._long("GetNoOfPoints", 0)]) if self._shared_x else self.point_counts
        points = int(counts[0])
        if not (counts == points).all():
            raise ValueError(f"the spectra differ in length ({counts.min()} to {counts.max()} points): "
                             "read them one by one with spectrum(i)")
        y = np.empty((spectra, points))
        if self._shared_x:
            x = np.empty(points)
            # One X array serves all spectra; the others' copies go to a scratch array.
            scratch = np.empty(points)
            targets = [x] + [scratch] * (spectra - 1)
        else:
            x = np.empty((spectra, points))
            targets = list(x)
        get = self._live().call
        stride, base = y.strides[0], _address(y)
        for s, target in enumerate(targets):
            get("GetSpectrumData", s, points, _address(target), base + s * stride)
        for array in (x, y):
            array.flags.writeable = False
        self._x, self._y = x, y

    @property
    def x(self):
        """The X values: one array when all spectra share them, else one row per spectrum."""
        if self._x is None:
            self._load()
        return self._x

    @property
    def y(self):
        """The Y values, one row per spectrum."""
        if self._y is None:
            self._load()
        return self._y

    @property
    def z(self):
        """The Z value of every spectrum, as the float stored."""
        self._live()
        if self._z is None:
            truncated = np.array([self._long("GetZIndex", s) for s in range(len(self))], np.int64)
            z = truncated.astype(np.float32)
            stored = self._stored_z
            if stored is not None and len(stored) == len(z):
                # The file's subtime where it agrees with what the component read of it.
                with np.errstate(invalid="ignore"):
                    agrees = np.isfinite(stored) & (np.trunc(stored.astype(np.float64)) == truncated)
                z = np.where(agrees, stored, z)
            self._set_z(z)
        return self._z

    def point(self, spectrum, index):
        """(x, y) of one point (GetDataPoint)."""
        x, y = _com.ctypes.c_double(), _com.ctypes.c_double()
        self._call("GetDataPoint", int(spectrum), int(index), _com.ctypes.byref(x), _com.ctypes.byref(y))
        return x.value, y.value

    def set_y(self, spectrum, y):
        """Replaces the Y values of one spectrum (UpdateSpectrum); X stays."""
        y = np.ascontiguousarray(y, dtype=np.float64).reshape(-1)
        self._call("UpdateSpectrum", int(spectrum), len(y), _address(y))
        self._x = self._y = None

    def set_z(self, spectrum, z):
        """Sets the Z value of one spectrum (SetZIndex, which takes a whole number)."""
        whole = _whole(z, "a Z value")
        self._call("SetZIndex", int(spectrum), whole)
        current = self.z.copy()
        current[int(spectrum)] = whole
        self._set_z(current)

    # -- header properties --

    date = property(lambda self: self._text("get_Date"), doc="The date as day/month/year.")
    time = property(lambda self: self._text("get_Time"), doc="The time as hour:minute.")
    x_title = property(lambda self: self._text("get_XAxisTitle"), doc="The X axis title with its unit.")
    y_title = property(lambda self: self._text("get_YAxisTitle"), doc="The Y axis title with its unit.")

    def _text_property(name, doc):
        def get(self):
            return self._text("get_" + name)

        def put(self, value):
            self._with_texts("put_" + name, "" if value is None else str(value))
        return property(get, put, doc=doc)

    comments = _text_property("Comments", "The comment text (129 bytes at most).")
    instrument = _text_property("Instrument", "The instrument text (8 bytes at most).")
    method = _text_property("Method", "The method text (47 bytes at most).")

    def _enum_property(name, kind, doc):
        def get(self):
            return _enum(kind, self._long("get_" + name))

        def put(self, value):
            self._call("put_" + name, int(value))
        return property(get, put, doc=doc)

    x_unit = _enum_property("XUnit", XUnit, "The X unit (XUnit).")
    y_unit = _enum_property("YUnit", YUnit, "The Y unit (YUnit).")
    data_type = _enum_property("DataType", DataType, "The kind of data (DataType).")
    del _text_property, _enum_property

    # -- log --

    @property
    def log_text(self):
        return self._text("GetLogText")

    @property
    def log_data(self):
        """The log block's data bytes."""
        size = self._long("GetSizeOfLogData")
        buffer = _com.ctypes.create_string_buffer(max(size, 1))
        self._call("GetLogData", size, _com.ctypes.addressof(buffer))
        return buffer.raw[:size]

    def set_log(self, data=b"", text=""):
        """Replaces the log's data bytes and text (SetLogData)."""
        data = bytes(data)
        self._with_texts("SetLogData", len(data), data, str(text))

    # -- building --

    def set_spectra(self, x, y, z=None, *, date=None, time=None):
        """Replaces all spectra by arrays: x of shape (points,), y of shape (points,) or
        (spectra, points), z one whole number a spectrum (default 0, 1, ...); date and time
        default to now (SetSpectrumData, then AddSpectrum for every further spectrum). The
        log is discarded; so are the instrument and method texts."""
        x = np.ascontiguousarray(x, dtype=np.float64).reshape(-1)
        y = np.ascontiguousarray(y, dtype=np.float64)
        y = y.reshape(1, -1) if y.ndim == 1 else y
        if y.ndim != 2 or y.shape[1] != len(x) or len(x) == 0 or len(y) == 0:
            raise ValueError(f"y holds spectra of the {len(x)} points of x, not an array of shape {y.shape}")
        z = np.arange(len(y)) if z is None else np.asarray(z).reshape(-1)
        if len(z) != len(y):
            raise ValueError(f"{len(y)} spectra, but {len(z)} Z values")
        whole = [_whole(value, "a Z value") for value in z]
        now = datetime.datetime.now()
        date = f"{now.day}/{now.month}/{now.year}" if date is None else date
        time = f"{now.hour}:{now.minute:02d}" if time is None else time
        self._forget()
        self.path = None
        self._with_texts("SetSpectrumData", len(y), len(x), _address(x), _address(y), str(time), str(date), whole[0])
        for s in range(1, len(y)):
            self._call("AddSpectrum", s, len(x), _address(y[s]), whole[s])
        self._shared_x = True
        self._set_z(np.array(whole, np.float32))


def _whole(value, what):
    number = float(value)
    if not number.is_integer() or not -2**31 <= number < 2**31:
        raise ValueError(f"{what} goes to the component as a 32-bit whole number, not {value!r}")
    return int(number)


def open(path):
    """An SpcFile holding the SPC file at `path` (OpenFile; the name must end in spc)."""
    return SpcFile(path)


def from_arrays(x, y, z=None, *, date=None, time=None):
    """A new SpcFile holding spectra made from arrays (see SpcFile.set_spectra)."""
    spc = SpcFile()
    try:
        spc.set_spectra(x, y, z, date=date, time=time)
    except BaseException:
        spc.close()
        raise
    return spc
