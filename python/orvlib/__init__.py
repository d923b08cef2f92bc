"""Container files of spectroscopic data from Python, over orvlib's C interface.

    import orvlib

    items = [orvlib.Item("Spectrum", "float", axes=[orvlib.Axis(1024, "Raman Shift", "cm-1", range=(100, 3200))])]
    with orvlib.create("series.orv", header=[orvlib.Item("Operator", "ascii_string")], subfile=items) as c:
        c.header["Operator"] = "A. Lab"
        for t, y in enumerate(spectra):
            c.append(t, y)

    with orvlib.open("series.orv") as c:
        t, values = c.read_all("Spectrum")   # tValues (n,) and values (n, 1024) as float32
        s = c[c.find(12.5)]                  # the subfile nearest t = 12.5
        s.x, s.y, s["Spectrum"], s.t

Values come as numpy arrays of the type the container stores (no conversion); computed axes
come as arrays of doubles. Every failure value of the C interface raises OrvError, naming the
call and its arguments. Texts are UTF-8 in the file (bytes that are not UTF-8 read back as
surrogate escapes and write back unchanged). A container is used from one thread at a time.
"""

import builtins
import enum
import math
import os
import sys
import weakref
from collections import namedtuple
from collections.abc import Mapping
from dataclasses import dataclass

import numpy as np

from . import _capi as _c

__all__ = [
    "Axis", "ClosedError", "Container", "FactoryDirectory", "Flags", "Item", "OrvError", "Series", "Subfile",
    "Type", "DEFAULT_FLAGS", "add_to_factory", "create", "destroy_factory", "factory", "open",
    "write_description",
]


# ---- Errors ----

class OrvError(Exception):
    """A call of orvlib's C interface returned its failure value.

    `function` is the C function, `arguments` what it was given (handles by what they
    belong to), `result` the failure value it returned."""

    def __init__(self, message, function=None, arguments=(), result=None):
        super().__init__(message)
        self.function = function
        self.arguments = tuple(arguments)
        self.result = result


class ClosedError(OrvError, ValueError):
    """A container (or a factory directory) was used after it was closed (destroyed)."""


class _Label:
    """How a handle shows in an error message."""

    def __init__(self, text):
        self.text = text

    def __repr__(self):
        return self.text


def _show(value):
    if isinstance(value, np.ndarray):
        return f"<{value.size} values of {value.dtype}>"
    if isinstance(value, bytes):
        return repr(_decode(value))
    return repr(value)


def _failed(function, arguments, result):
    shown = ", ".join(_show(a) for a in arguments)
    raise OrvError(f"{function}({shown}) failed: it returned {result}", function, arguments, result)


def _check_status(status, function, *arguments):
    if status != 0:
        _failed(function, arguments, status)


# ---- Texts ----

def _encode(text, what="text"):
    """A text for the interface: bytes as given, str as UTF-8. No NUL, which would cut it."""
    data = text if isinstance(text, bytes) else str(text).encode("utf-8", "surrogateescape")
    if b"\0" in data:
        raise ValueError(f"{what} {text!r} holds a NUL character, which the C interface cannot pass")
    return data


def _decode(data):
    return data.decode("utf-8", "surrogateescape")


def _path(path):
    path = os.fspath(path)
    if isinstance(path, bytes):
        return path
    # The Windows library opens files through the ANSI functions.
    return path.encode("mbcs") if sys.platform == "win32" else os.fsencode(path)


def _text_out(function, *arguments):
    """The whole text of a text-out function (see orvlib.h)."""
    length = function(*arguments, None, 0)
    if length <= 0:
        return b""
    buffer = _c.ctypes.create_string_buffer(length + 1)
    length = min(function(*arguments, buffer, length), length)
    return buffer.raw[:length]


# ---- Types, flags, descriptors ----

class Type(enum.IntEnum):
    """The type codes of values and axes (orvlib.h)."""
    NO_TYPE = 0
    BYTE = 1
    BOOLEAN = 2
    CHAR = 3
    SHORT = 4
    INT = 5
    LONG = 6
    FLOAT = 7
    DOUBLE = 8
    COMPLEX = 9
    DCOMPLEX = 10
    RGB = 11
    COLOR4 = 12
    STRING = 50
    ASCII_STRING = 51
    SHORT_BFP = 52
    INT_BFP = 53


class Flags(enum.IntFlag):
    """The feature flags of a container (orvlib.h)."""
    TVALUE_TABLE = 0x01
    INDEX_TABLE = 0x02
    SUBFILE_CHECKSUM = 0x04
    SUBFILE_MAGIC = 0x08
    SUBFILE_SIZE = 0x10
    SUBFILE_TVALUE = 0x20
    VARIABLE_SIZE = 0x40
    COMPRESSED_DIRECTORY = 0x80


# Every table column and record field: what orvtool's import writes too.
DEFAULT_FLAGS = (Flags.TVALUE_TABLE | Flags.INDEX_TABLE | Flags.SUBFILE_CHECKSUM | Flags.SUBFILE_MAGIC
                 | Flags.SUBFILE_SIZE | Flags.SUBFILE_TVALUE)

# The element types with parameter access, as numpy stores them.
_DTYPES = {
    Type.BYTE: np.dtype(np.uint8), Type.BOOLEAN: np.dtype(np.bool_), Type.CHAR: np.dtype(np.uint16),
    Type.SHORT: np.dtype(np.int16), Type.INT: np.dtype(np.int32), Type.LONG: np.dtype(np.int64),
    Type.FLOAT: np.dtype(np.float32), Type.DOUBLE: np.dtype(np.float64),
    Type.COMPLEX: np.dtype(np.complex64), Type.DCOMPLEX: np.dtype(np.complex128),
}
_TEXT_TYPES = (Type.ASCII_STRING, Type.STRING)
# Coordinate arrays: stored as floats or doubles, computed ones read as doubles.
_AXIS_DTYPES = {Type.NO_TYPE: np.dtype(np.float64), Type.FLOAT: np.dtype(np.float32),
                Type.DOUBLE: np.dtype(np.float64)}


def _type(value):
    """A type code from a Type, a code, a name ("float", "TYPE_FLOAT"), a numpy dtype or str."""
    if value is None:
        return Type.NO_TYPE
    if isinstance(value, str):
        name = value.strip().upper()
        name = name[5:] if name.startswith("TYPE_") else name
        try:
            return Type[name]
        except KeyError:
            raise ValueError(f"unknown type {value!r}; the names are {', '.join(t.name.lower() for t in Type)}") \
                from None
    if value is str:
        return Type.ASCII_STRING
    if isinstance(value, (int, np.integer)):
        # Any code passes, as orv_setAxisType takes any; unknown ones have no typed access.
        try:
            return Type(int(value))
        except ValueError:
            return int(value)
    dtype = np.dtype(value)
    for code, known in _DTYPES.items():
        if known == dtype:
            return code
    raise ValueError(f"no orvlib type stores numpy's {dtype}")


def _type_name(code):
    return code.name if isinstance(code, Type) else str(code)


def _pair(value):
    low, high = value
    return float(low), float(high)


@dataclass(frozen=True)
class Axis:
    """A coordinate axis of an item: `points` coordinates, computed evenly from `range` when
    `type` is None (NO_TYPE), or stored with the values as "float" or "double"."""
    points: int
    name: str = ""
    units: str = ""
    type: object = None
    range: tuple = (0.0, 0.0)

    def __post_init__(self):
        object.__setattr__(self, "points", int(self.points))
        object.__setattr__(self, "type", _type(self.type))
        object.__setattr__(self, "range", _pair(self.range))


    @property
    def computed(self):
        return self.type == Type.NO_TYPE


@dataclass(frozen=True)
class Item:
    """One item of a header or subfile data block: `name`, element `type` and up to three
    coordinate `axes`; `quantity` and `units` name the values (axis 0). `length` is axis 0's
    point count: for a text the fixed field length (0, the default, for a text of variable
    length), for other types a factor of the stored size, normally 1."""
    name: str
    type: object
    axes: tuple = ()
    quantity: str = ""
    units: str = ""
    length: int = None
    value_range: tuple = (0.0, 0.0)

    def __post_init__(self):
        code = _type(self.type)
        axes = self.axes
        if isinstance(axes, (Axis, Mapping)):
            axes = (axes,)
        axes = tuple(a if isinstance(a, Axis) else Axis(**a) for a in axes)
        if len(axes) > 3:
            raise ValueError(f"item {self.name!r}: at most 3 coordinate axes, not {len(axes)}")
        length = self.length
        if length is None:
            length = 0 if code in _TEXT_TYPES else 1
        object.__setattr__(self, "type", code)
        object.__setattr__(self, "axes", axes)
        object.__setattr__(self, "length", int(length))
        object.__setattr__(self, "value_range", _pair(self.value_range))

    @property
    def points(self):
        """The number of values: the product of the coordinate axes' point counts."""
        return math.prod(a.points for a in self.axes)

    @property
    def dtype(self):
        """The numpy type of the values; None for texts and types without typed access."""
        return _DTYPES.get(self.type)

    @property
    def is_text(self):
        return self.type in _TEXT_TYPES


def _as_item(value):
    if isinstance(value, Item):
        return value
    if isinstance(value, Mapping):
        return Item(**value)
    raise TypeError(f"an item is an orvlib.Item or a dict of its fields, not {value!r}")


def _check_buildable(item):
    """Refuses what orvlib would refuse half-way through building a directory."""
    if not item.name:
        raise ValueError("an item's name is not empty")
    if item.length < 0:
        raise ValueError(f"item {item.name!r}: length is 0 or more, not {item.length}")
    for axis in item.axes:
        if axis.type not in _AXIS_DTYPES:
            raise ValueError(f"item {item.name!r}: an axis is computed (None), float or double, "
                             f"not {_type_name(axis.type)}")
        if axis.points < 0:
            raise ValueError(f"item {item.name!r}: an axis has 0 or more points, not {axis.points}")
    return item


def _item_of(descriptor):
    """The Item a descriptor describes."""
    dims = _c.orv_getNbrDims(descriptor)

    def axis_text(function, axis):
        return _decode(_text_out(function, descriptor, axis))

    def axis_range(axis):
        return (_c.orv_getAxisMinValue(descriptor, axis), _c.orv_getAxisMaxValue(descriptor, axis))

    axes = tuple(Axis(_c.orv_getAxisNPts(descriptor, j), axis_text(_c.orv_getAxisName, j),
                      axis_text(_c.orv_getAxisUnits, j), _type(_c.orv_getAxisType(descriptor, j)), axis_range(j))
                 for j in range(1, dims))
    return Item(_decode(_text_out(_c.orv_getName, descriptor)), _type(_c.orv_getAxisType(descriptor, 0)), axes,
                axis_text(_c.orv_getAxisName, 0), axis_text(_c.orv_getAxisUnits, 0),
                _c.orv_getAxisNPts(descriptor, 0), axis_range(0))


def _descriptor(item):
    """A new descriptor for an Item (owned by the caller until added to a directory)."""
    name = _encode(item.name, "item name")
    dims = 1 + len(item.axes)
    descriptor = _c.orv_createDataDescriptor(name, dims)
    if not descriptor:
        _failed("orv_createDataDescriptor", (name, dims), "NULL")
    label = _Label(f"<descriptor {item.name!r}>")

    def set_axis(axis, code, points, name, units, value_range):
        _check_status(_c.orv_setAxisType(descriptor, axis, int(code)), "orv_setAxisType", label, axis, int(code))
        # A new descriptor's point counts are 0, which orv_setAxisNPts cannot store.
        if points != 0:
            _check_status(_c.orv_setAxisNPts(descriptor, axis, points), "orv_setAxisNPts", label, axis, points)
        for function, text, what in ((_c.orv_setAxisName, name, "orv_setAxisName"),
                                     (_c.orv_setAxisUnits, units, "orv_setAxisUnits")):
            if text:
                encoded = _encode(text, "axis text")
                _check_status(function(descriptor, axis, encoded), what, label, axis, encoded)
        _check_status(_c.orv_setAxisMinValue(descriptor, axis, value_range[0]), "orv_setAxisMinValue", label, axis,
                      value_range[0])
        _check_status(_c.orv_setAxisMaxValue(descriptor, axis, value_range[1]), "orv_setAxisMaxValue", label, axis,
                      value_range[1])

    set_axis(0, item.type, item.length, item.quantity, item.units, item.value_range)
    for j, axis in enumerate(item.axes, start=1):
        set_axis(j, axis.type, axis.points, axis.name, axis.units, axis.range)
    return descriptor


def _directory(items, role):
    """A new directory of the Items, owned by the caller until orv_create takes it."""
    directory = _c.orv_createDataDirectory(0)
    if not directory:
        _failed("orv_createDataDirectory", (0,), "NULL")
    for item in items:
        descriptor = _descriptor(item)
        _check_status(_c.orv_addEntry(directory, descriptor), "orv_addEntry", _Label(f"<{role} directory>"),
                      _Label(f"<descriptor {item.name!r}>"))
    return directory


# ---- Description files and the factory ----

def _quoted(text, what):
    text = str(text)
    if not text or any(c in text for c in '"\t\r\n'):
        raise ValueError(f"a description file cannot hold the {what} {text!r}: quoted texts are not empty "
                         "and hold no double quote, TAB or line end")
    return f'"{text}"'


def _number(value):
    return repr(float(value)) if not float(value).is_integer() else str(int(value))


def write_description(path, items):
    """Writes a description file (the format orv_addToFactory reads, lines ending in CR LF)
    for the Items. Names, quantities and units must not be empty there."""
    lines = [f"// {len(items)} items, written by orvlib for Python"]
    for item in map(_as_item, items):
        lines.append(f"DataDescriptor {_quoted(item.name, 'item name')} {1 + len(item.axes)} 0")
        axes = [(item.quantity, item.units, item.type, item.length, item.value_range)]
        axes += [(a.name, a.units, a.type, a.points, a.range) for a in item.axes]
        for name, units, code, points, (low, high) in axes:
            if not isinstance(code, Type):
                raise ValueError(f"item {item.name!r}: a description file names its types; {code} has no name")
            type_name = "NO_TYPE" if code == Type.NO_TYPE else "TYPE_" + code.name
            lines.append(f"{_quoted(name, 'axis name')} {_quoted(units, 'unit')} {type_name} {points} "
                         f"{_number(low)} {_number(high)}")
    with builtins.open(path, "wb") as out:
        out.write(("\r\n".join(lines) + "\r\n").encode("utf-8", "surrogateescape"))


class FactoryDirectory:
    """A directory registered in the factory under `key`; shared by any number of containers,
    it lives until destroy_factory()."""

    def __init__(self, key, pointer, generation):
        self.key = key
        self._pointer = pointer
        self._generation = generation

    @property
    def pointer(self):
        if self._generation != _factory_generation:
            raise ClosedError(f"the factory directory {self.key!r} was destroyed with the factory")
        return self._pointer

    def item(self, name):
        """The Item of the first entry of that name; KeyError when none."""
        encoded = _encode(name, "item name")
        descriptor = _c.orv_getDataDescriptorFromDD(self.pointer, encoded)
        if not descriptor:
            raise KeyError(f"factory directory {self.key!r} has no item {name!r}")
        return _item_of(descriptor)

    def __repr__(self):
        return f"<orvlib.FactoryDirectory {self.key!r}>"


_factory_generation = 0
# Open containers that use factory directories: the factory is not destroyed under them.
_factory_users = weakref.WeakSet()


def add_to_factory(path, key):
    """Builds a directory from a description file and registers it under `key`."""
    path_bytes, key_bytes = _path(path), _encode(key, "key")
    _check_status(_c.orv_addToFactory(path_bytes, key_bytes), "orv_addToFactory", path_bytes, key_bytes)


def factory(key):
    """The directory registered first under `key` (exactly, byte for byte); KeyError when none."""
    key_bytes = _encode(key, "key")
    pointer = _c.orv_factory(key_bytes)
    if pointer == _c.FAILED_POINTER:
        _failed("orv_factory", (key_bytes,), "the pointer -1")
    if not pointer:
        raise KeyError(f"no factory directory is registered under {key!r}")
    return FactoryDirectory(key, pointer, _factory_generation)


def destroy_factory():
    """Destroys every factory directory. Refused while an open container uses one."""
    global _factory_generation
    users = [c.path for c in _factory_users if not c.closed]
    if users:
        raise OrvError(f"the factory's directories are in use by open containers: {', '.join(map(str, users))}")
    _c.orv_destroyFactory()
    _factory_generation += 1


# ---- Containers ----

Series = namedtuple("Series", "t values")
Series.__doc__ = "Every subfile's tValue (t, shape (n,)) and values of one item (values, shape (n, points))."


class _ItemAccess:
    """How one item of a block is read and written; made once per container."""

    def __init__(self, index, item):
        self.index = index
        self.item = item
        self.name = _encode(item.name)
        self.dtype = item.dtype
        self.points = item.points


class Subfile:
    """One subfile as read: its index, tValue `t` and the values of its items (numpy arrays of
    the stored type; texts as str). Holds no handle: it stays valid after the container closes."""

    __slots__ = ("index", "t", "_container_items", "_values", "_axes", "_default")

    def __init__(self, index, t, items, values, axes, default):
        self.index = index
        self.t = t
        self._container_items = items
        self._values = values
        self._axes = axes
        self._default = default

    def _position(self, key):
        if isinstance(key, (int, np.integer)):
            return int(key)
        for access in self._container_items:
            if access.item.name == key:
                return access.index
        raise KeyError(f"subfile {self.index} has no item {key!r}")

    def __getitem__(self, key):
        """The values of an item, by name (the first of that name) or position."""
        position = self._position(key)
        value = self._values[position]
        if value is None:
            item = self._container_items[position].item
            raise TypeError(f"item {item.name!r} is of type {_type_name(item.type)}, which has no typed access")
        return value

    def keys(self):
        return [a.item.name for a in self._container_items]

    def items(self):
        return [(a.item.name, v) for a, v in zip(self._container_items, self._values) if v is not None]

    def axis(self, key=None, axis=1):
        """The coordinates of an item's axis (1 to 3): stored ones as stored, computed ones as doubles."""
        position = self._default if key is None else self._position(key)
        if position is None:
            raise KeyError("the container has no item of values over an axis")
        axes = self._axes[position]
        if not 1 <= axis <= len(axes):
            raise IndexError(f"item {self._container_items[position].item.name!r} has {len(axes)} coordinate axes")
        return axes[axis - 1]

    @property
    def y(self):
        """The values of the container's spectrum item (Container.spectrum_item)."""
        if self._default is None:
            raise KeyError("the container has no item of values over an axis")
        return self[self._default]

    @property
    def x(self):
        """The coordinates of the spectrum item's first axis."""
        return self.axis(None, 1)

    def __repr__(self):
        return f"<orvlib.Subfile {self.index} t={self.t!r} items={self.keys()}>"


class HeaderItems(Mapping):
    """The items of a container's header data block by name: a numpy scalar for an item
    without coordinate axes, an array otherwise, texts as str. Assigning writes the block
    (read-write containers); it reaches the file with the next change of subfiles or the
    close."""

    def __init__(self, container):
        self._container = container

    def _access(self, name):
        for access in self._container._header_access:
            if access.item.name == name:
                return access
        raise KeyError(name)

    def __getitem__(self, name):
        container = self._container
        access = self._access(name)
        block = container._block("header")
        return container._read_value(block, access, "header")

    def __setitem__(self, name, value):
        container = self._container
        container._require_writable()
        container._write_value(container._block("header"), self._access(name), value, "header")

    def update(self, values=(), **more):
        for name, value in dict(values, **more).items():
            self[name] = value

    def __iter__(self):
        seen = set()
        for access in self._container._header_access:
            if access.item.name not in seen:
                seen.add(access.item.name)
                yield access.item.name

    def __len__(self):
        return sum(1 for _ in self)

    def __repr__(self):
        if self._container.closed:
            return "<orvlib.HeaderItems of a closed container>"
        return repr(dict(self))


def _close_quietly(handle):
    _c.orv_close(handle)


class Container:
    """An open container file; made by orvlib.open() and orvlib.create(), closed by close()
    or by leaving its `with` block (and, failing both, when it is collected)."""

    def __init__(self, handle, path, uses_factory=False):
        self._handle = handle
        self.path = path
        self._label = _Label(f"<container {os.fspath(path)!r}>")
        self._finalizer = weakref.finalize(self, _close_quietly, handle)
        self._read_only = _c.orv_isReadOnly(handle) == 1
        header = _c.orv_getHeaderDataBlock(handle)
        if header == _c.FAILED_POINTER:
            _failed("orv_getHeaderDataBlock", (self._label,), "the pointer -1")
        subfile = _c.orv_getSubfileDataBlock(handle)
        if not subfile:
            _failed("orv_getSubfileDataBlock", (self._label,), "NULL")
        self._blocks = {"header": header, "subfile": subfile}
        self._header_access = self._accesses(header)
        self._subfile_access = self._accesses(subfile)
        self._computed_axes = {}
        self._default = next((a.index for a in self._subfile_access if a.dtype is not None and a.item.axes), None)
        if self._default is None:
            self._default = next((a.index for a in self._subfile_access if a.dtype is not None), None)
        if uses_factory:
            _factory_users.add(self)

    # -- state --

    @property
    def closed(self):
        return self._handle is None

    def _require_open(self):
        if self._handle is None:
            raise ClosedError(f"container {os.fspath(self.path)!r} is closed")
        return self._handle

    def _require_writable(self):
        self._require_open()
        if self._read_only:
            raise OrvError(f"container {os.fspath(self.path)!r} is open for reading only")

    def _block(self, role):
        self._require_open()
        return self._blocks[role]

    def close(self):
        """Writes what changed and closes the file. When writing fails, OrvError, and the
        container stays open: close may be called again."""
        if self._handle is None:
            return
        if _c.orv_close(self._handle) != 0:
            _failed("orv_close", (self._label,), -1)
        self._handle = None
        self._finalizer.detach()

    def __enter__(self):
        self._require_open()
        return self

    def __exit__(self, *exception):
        self.close()

    def __repr__(self):
        state = "closed" if self.closed else ("read-only" if self._read_only else "read-write")
        return f"<orvlib.Container {os.fspath(self.path)!r} {state}>"

    # -- header fields --

    def _field(self, function):
        return _decode(_text_out(function, self._require_open()))

    @property
    def read_only(self):
        self._require_open()
        return self._read_only

    @property
    def signature(self):
        return self._field(_c.orv_getSignature)

    @property
    def data_origin(self):
        return self._field(_c.orv_getDataOrigin)

    @property
    def application(self):
        return self._field(_c.orv_getApplication)

    @property
    def description(self):
        return self._field(_c.orv_getDescription)

    @property
    def flags(self):
        flags = _c.orv_getFlags(self._require_open())
        if flags == -1:
            _failed("orv_getFlags", (self._label,), -1)
        return Flags(flags)

    @property
    def header(self):
        """The header data block's items (HeaderItems)."""
        self._require_open()
        return HeaderItems(self)

    @property
    def header_items(self):
        return tuple(a.item for a in self._header_access)

    @property
    def subfile_items(self):
        return tuple(a.item for a in self._subfile_access)

    @property
    def spectrum_item(self):
        """The name of the first subfile item of values over an axis (else of values at all),
        which Subfile.x and .y, read_all(), append() and rewrite() take by default."""
        return None if self._default is None else self._subfile_access[self._default].item.name

    @property
    def current_index(self):
        """The index of the subfile last read or written; -1 before the first."""
        return _c.orv_getCurrentIndex(self._require_open())

    # -- items --

    def _accesses(self, block):
        count = _c.orv_getDataDescriptorNbrEntries(block)
        accesses = []
        for index in range(count):
            descriptor = _c.orv_getDataDescriptorByIndex(block, index)
            if not descriptor:
                _failed("orv_getDataDescriptorByIndex", (_Label("<block>"), index), "NULL")
            accesses.append(_ItemAccess(index, _item_of(descriptor)))
        return accesses

    def _subfile_position(self, key):
        if key is None:
            if self._default is None:
                raise KeyError(f"container {os.fspath(self.path)!r} has no subfile item of values")
            return self._default
        if isinstance(key, (int, np.integer)):
            if not 0 <= key < len(self._subfile_access):
                raise IndexError(f"no subfile item {key}")
            return int(key)
        for access in self._subfile_access:
            if access.item.name == key:
                return access.index
        raise KeyError(f"container {os.fspath(self.path)!r} has no subfile item {key!r}")

    def _read_value(self, block, access, role):
        item = access.item
        if item.is_text:
            function = _c.orv_readAsciiStringByIndex if item.type == Type.ASCII_STRING else _c.orv_readStringByIndex
            data = _text_out(function, block, access.index)
            # A fixed field reads whole, its padding NULs included.
            return _decode(data.split(b"\0", 1)[0])
        if access.dtype is None:
            return None
        values = np.empty(access.points, access.dtype)
        if access.points == 0:  # an axis of no points: nothing to read, which orvlib would refuse
            return values
        if _c.orv_readParamByIndex(block, access.index, 0, _address(values), access.points) != 0:
            _failed("orv_readParamByIndex", (_Label(f"<{role} block of {self._label}>"), access.index, 0, values,
                                             access.points), -1)
        # An item of no coordinate axes holds one value.
        return values[0] if not item.axes else values

    def _write_value(self, block, access, value, role):
        item = access.item
        where = _Label(f"<{role} block of {self._label}>")
        if item.is_text:
            function, name = ((_c.orv_writeAsciiString, "orv_writeAsciiString") if item.type == Type.ASCII_STRING
                              else (_c.orv_writeString, "orv_writeString"))
            text = _encode(value, f"the text of item {item.name!r}")
            _check_status(function(block, access.name, text), name, where, access.name, text)
            return
        if access.dtype is None:
            raise TypeError(f"item {item.name!r} is of type {_type_name(item.type)}, which has no typed access")
        values = _values_for(access, value)
        status = _c.orv_writeParamByIndex(block, access.index, 0, values.ctypes.data, access.points)
        _check_status(status, "orv_writeParamByIndex", where, access.index, 0, values, access.points)

    def _axes_of(self, block, access):
        """The coordinate arrays of an item's axes in the current subfile block."""
        axes = []
        for j, axis in enumerate(access.item.axes, 1):
            computed = axis.computed
            if computed and (access.index, j) in self._computed_axes:
                axes.append(self._computed_axes[access.index, j])
                continue
            if axis.type not in _AXIS_DTYPES or axis.points < 1:
                axes.append(None)
                continue
            values = np.empty(axis.points, _AXIS_DTYPES[axis.type])
            if _c.orv_readAxis(block, access.name, j, 0, _address(values), axis.points) != 0:
                _failed("orv_readAxis", (_Label(f"<subfile block of {self._label}>"), access.name, j, 0, values,
                                         axis.points), -1)
            if computed:
                values.flags.writeable = False
                self._computed_axes[access.index, j] = values
            axes.append(values)
        return axes

    # -- subfiles --

    def __len__(self):
        count = _c.orv_getNumberOfSubfiles(self._require_open())
        if count == -1:
            _failed("orv_getNumberOfSubfiles", (self._label,), -1)
        return count

    def _index(self, index):
        count = len(self)
        if not isinstance(index, (int, np.integer)):
            raise TypeError(f"subfile indexes are integers, not {index!r}")
        position = int(index) + count if index < 0 else int(index)
        if not 0 <= position < count:
            raise IndexError(f"subfile index {index} is outside 0..{count - 1}")
        return position

    def _load(self, index):
        t = _c.orv_readSubfile(self._handle, index)
        if t == _c.FAILED_DOUBLE:
            _failed("orv_readSubfile", (self._label, index), "-DBL_MAX")
        return t

    def read(self, index):
        """Subfile `index` (negative counts from the end) with all its items."""
        return self._read(self._index(index))

    def _read(self, index):
        t = self._load(index)
        block = self._blocks["subfile"]
        values = [self._read_value(block, a, "subfile") for a in self._subfile_access]
        axes = [self._axes_of(block, a) for a in self._subfile_access]
        return Subfile(index, t, self._subfile_access, values, axes, self._default)

    def __getitem__(self, index):
        if isinstance(index, slice):
            return [self.read(i) for i in range(*index.indices(len(self)))]
        return self.read(index)

    def __iter__(self):
        for index in range(len(self)):
            self._require_open()
            yield self._read(index)

    def tvalue(self, index):
        """The tValue of subfile `index` (orv_getTValue: the subfile is not read)."""
        index = self._index(index)
        t = _c.orv_getTValue(self._handle, index)
        if t == _c.FAILED_DOUBLE:
            _failed("orv_getTValue", (self._label, index), "-DBL_MAX")
        return t

    def tvalues(self):
        """Every subfile's tValue."""
        return np.array([self.tvalue(i) for i in range(len(self))], dtype=np.float64)

    def find(self, t):
        """The index of the subfile whose tValue is nearest to t (orv_getIndex; tValues rising)."""
        index = _c.orv_getIndex(self._require_open(), float(t))
        if index == -1:
            _failed("orv_getIndex", (self._label, float(t)), -1)
        return index

    def read_all(self, item=None):
        """Every subfile's tValue and the values of one item (by default spectrum_item) as one
        array of shape (subfiles, points), of the stored type."""
        handle = self._require_open()
        access = self._subfile_access[self._subfile_position(item)]
        if access.dtype is None:
            raise TypeError(f"item {access.item.name!r} is of type {_type_name(access.item.type)}: "
                            "read_all reads items of numbers")
        count = len(self)
        points, position = access.points, access.index
        values = np.empty((count, points), access.dtype)
        t = np.empty(count, np.float64)
        block = self._blocks["subfile"]
        address, stride = values.ctypes.data, values.strides[0]
        if _c.read_all is not None:
            failed = _c.ctypes.c_int(-1)
            done = _c.read_all(handle, block, position, points, 0, count, address, stride, t.ctypes.data,
                               _c.ctypes.byref(failed))
            if done < count:
                self._read_all_failed(done, failed.value == 1, position, values, points)
            return Series(t, values)
        read_subfile, read_param, failed_t = _c.orv_readSubfile, _c.orv_readParamByIndex, _c.FAILED_DOUBLE
        times = []
        for index in range(count):
            tvalue = read_subfile(handle, index)
            if tvalue == failed_t:
                self._read_all_failed(index, False, position, values, points)
            if read_param(block, position, 0, address + index * stride, points) != 0:
                self._read_all_failed(index, True, position, values, points)
            times.append(tvalue)
        t[:] = times
        return Series(t, values)

    def _read_all_failed(self, index, in_param, position, values, points):
        if in_param:
            _failed("orv_readParamByIndex", (_Label(f"<subfile block of {self._label}>"), position, 0, values[index],
                                             points), -1)
        _failed("orv_readSubfile", (self._label, index), "-DBL_MAX")

    def _fill(self, values, named):
        """Writes the given items into the subfile block; a bare array or list goes to
        spectrum_item. Returns the positions written."""
        given = {}
        if values is not None:
            if isinstance(values, Mapping):
                named = {**values, **named}
            else:
                given[self._subfile_position(None)] = values
        for key, value in named.items():
            given[self._subfile_position(key)] = value
        block = self._blocks["subfile"]
        for position, value in given.items():
            self._write_value(block, self._subfile_access[position], value, "subfile")
        return given

    def _write_axis(self, block, access, axis, coordinates):
        dtype, points = _AXIS_DTYPES[access.item.axes[axis - 1].type], access.item.axes[axis - 1].points
        array = np.ascontiguousarray(coordinates, dtype=dtype).reshape(-1)
        if array.size != points:
            raise ValueError(f"axis {axis} of item {access.item.name!r} holds {points} coordinates, not {array.size}")
        status = _c.orv_writeAxis(block, access.name, axis, 0, array.ctypes.data, points)
        _check_status(status, "orv_writeAxis", _Label(f"<subfile block of {self._label}>"), access.name, axis, 0,
                      array, points)

    def _clear_others(self, given):
        """Items not given are written empty (zeros, empty text), not left from the last subfile."""
        block = self._blocks["subfile"]
        for access in self._subfile_access:
            if access.index in given or (access.dtype is None and not access.item.is_text):
                continue
            self._write_value(block, access, "" if access.item.is_text else np.zeros(access.points, access.dtype),
                              "subfile")

    def _write(self, index, t):
        status = _c.orv_writeSubfile(self._handle, index, float(t))
        _check_status(status, "orv_writeSubfile", self._label, index, float(t))

    def append(self, t, values=None, /, *, axes=None, **items):
        """Appends a subfile with tValue t: `values` (an array for spectrum_item, or a dict by
        item name) and items by name as keywords; items not given are written as zeros or
        empty texts. `axes` gives stored coordinates: {item name: array for axis 1, or
        {axis: array}}. Returns the new subfile's index."""
        self._require_writable()
        index = len(self)
        given = self._fill(values, items)
        self._fill_axes(axes)
        self._clear_others(given)
        self._write(index, t)
        return index

    def extend(self, t, values=None, /, **items):
        """Appends one subfile per tValue in t: `values` (a 2-D array for spectrum_item, or a
        dict) and items by name hold one row per subfile."""
        self._require_writable()
        t = np.asarray(t, dtype=np.float64).reshape(-1)
        columns = {}
        if values is not None:
            columns.update(values if isinstance(values, Mapping) else {None: values})
        columns.update(items)
        rows = {}
        for key, value in columns.items():
            access = self._subfile_access[self._subfile_position(key)]
            if access.item.is_text:
                rows[access.index] = list(value)
            else:
                rows[access.index] = _rows_for(access, value, len(t))
            if len(rows[access.index]) != len(t):
                raise ValueError(f"{len(t)} tValues, but {len(rows[access.index])} rows for {access.item.name!r}")
        self._clear_others(rows)
        block = self._blocks["subfile"]
        first = len(self)
        addresses = {position: value.ctypes.data for position, value in rows.items() if isinstance(value, np.ndarray)}
        for row, tvalue in enumerate(t):
            for position, value in rows.items():
                access = self._subfile_access[position]
                if access.item.is_text:
                    self._write_value(block, access, value[row], "subfile")
                    continue
                address = addresses[position] + row * value.strides[0]
                if _c.orv_writeParamByIndex(block, position, 0, address, access.points) != 0:
                    _failed("orv_writeParamByIndex", (_Label(f"<subfile block of {self._label}>"), position, 0,
                                                      value[row], access.points), -1)
            self._write(first + row, tvalue)
        return range(first, first + len(t))

    def rewrite(self, index, values=None, /, *, t=None, axes=None, **items):
        """Writes subfile `index` again: the items given replace theirs, the others keep their
        values, and the tValue stays unless t is given. A container of fixed-size subfiles
        takes only a subfile of the same size."""
        self._require_writable()
        index = self._index(index)
        old_t = self._load(index)
        self._fill(values, items)
        self._fill_axes(axes)
        self._write(index, old_t if t is None else t)

    def _fill_axes(self, axes):
        if not axes:
            return
        block = self._blocks["subfile"]
        for key, value in axes.items():
            access = self._subfile_access[self._subfile_position(key)]
            for axis, coordinates in (value.items() if isinstance(value, Mapping) else [(1, value)]):
                if not 1 <= axis <= len(access.item.axes) or access.item.axes[axis - 1].computed:
                    raise ValueError(f"axis {axis} of item {access.item.name!r} is not a stored axis")
                self._write_axis(block, access, axis, coordinates)

    def delete(self, first, last=None):
        """Removes subfiles first..last, both included (last defaults to first); the later
        ones are renumbered from there."""
        self._require_writable()
        last = first if last is None else last
        _check_status(_c.orv_deleteSubfiles(self._handle, int(first), int(last)), "orv_deleteSubfiles", self._label,
                      int(first), int(last))

    def keep(self, first, last):
        """Keeps only subfiles first..last, both included, renumbered from 0."""
        self._require_writable()
        _check_status(_c.orv_keepSubfiles(self._handle, int(first), int(last)), "orv_keepSubfiles", self._label,
                      int(first), int(last))

    def __delitem__(self, index):
        if isinstance(index, slice):
            start, stop, step = index.indices(len(self))
            if step != 1:
                raise ValueError("only a run of subfiles (a slice of step 1) can be deleted at once")
            if start < stop:
                self.delete(start, stop - 1)
        else:
            self.delete(self._index(index))


def _address(array):
    """The address of a new (writable, contiguous) array's first value; quicker than .ctypes.data."""
    return _c.ctypes.addressof(_c.ctypes.c_char.from_buffer(array))


def _values_for(access, value):
    """One subfile's (or the header's) values of an item as a contiguous array of its type."""
    array = np.asarray(value)
    if array.dtype != access.dtype:
        array = array.astype(access.dtype, casting="same_kind")
    array = np.ascontiguousarray(array).reshape(-1)
    if array.size != access.points:
        raise ValueError(f"item {access.item.name!r} holds {access.points} values, not {array.size}")
    return array


def _rows_for(access, value, count):
    array = np.asarray(value)
    if array.dtype != access.dtype:
        array = array.astype(access.dtype, casting="same_kind")
    array = np.ascontiguousarray(array).reshape(len(array) if array.ndim else 1, -1)
    if array.shape[1] != access.points:
        raise ValueError(f"item {access.item.name!r} holds {access.points} values a subfile, not {array.shape[1]}")
    return array


def open(path, mode="r"):
    """Opens a container: mode "r" (reading) or "rw" (reading and writing)."""
    if mode not in ("r", "rw"):
        raise ValueError(f'mode is "r" or "rw", not {mode!r}')
    path_bytes = _path(path)
    handle = _c.orv_open(path_bytes, mode.encode())
    if handle == _c.FAILED_POINTER or not handle:
        _failed("orv_open", (os.fspath(path), mode), "the pointer -1")
    return Container(handle, path)


def create(path, header=(), subfile=(), flags=DEFAULT_FLAGS, *, data_origin="Python",
           application="orvlib for Python", description=None, estimated_subfiles=1024):
    """Creates a container, replacing a file of that name, open for reading and writing.
    `header` and `subfile` are the directories: sequences of Item (or dicts of Item fields),
    or FactoryDirectory objects. flags must hold TVALUE_TABLE or SUBFILE_TVALUE; subfiles of
    variable size (texts of variable length) need INDEX_TABLE or SUBFILE_SIZE too. The three
    texts must not be empty; the description defaults to the file's name."""
    path_bytes = _path(path)
    if description is None:
        description = os.path.basename(os.fspath(path)) or "Spectra"
    texts = []
    for value, what in ((data_origin, "data_origin"), (application, "application"), (description, "description")):
        texts.append(_encode(value, what))
        if not texts[-1]:
            raise ValueError(f"{what} must not be empty")
    uses_factory = isinstance(header, FactoryDirectory) or isinstance(subfile, FactoryDirectory)
    # Items are checked before any directory is built: a directory that orv_create does not
    # take cannot be freed through the C interface.
    directories = []
    for role, value in (("header", header), ("subfile", subfile)):
        if isinstance(value, FactoryDirectory):
            directories.append(value.pointer)
        else:
            directories.append([_check_buildable(_as_item(item)) for item in value])
    directories = [d if isinstance(d, int) else _directory(d, role) for d, role in zip(directories,
                                                                                      ("header", "subfile"))]
    flags, estimated = int(flags), int(estimated_subfiles)
    handle = _c.orv_create(path_bytes, *texts, directories[0], directories[1], estimated, flags)
    if handle == _c.FAILED_POINTER or not handle:
        _failed("orv_create", (os.fspath(path), *map(_decode, texts), _Label("<header directory>"),
                               _Label("<subfile directory>"), estimated, Flags(flags)), "the pointer -1")
    return Container(handle, path, uses_factory)
