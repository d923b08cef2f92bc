"""The component's binary interface from ctypes: GUIDs, BSTRs, error information and raw
vtable calls on IPellixCom. The same calls serve both platforms; only where the runtime comes
from differs. On Windows the COM runtime (ole32, oleaut32) makes the object with
CoCreateInstance from the registered pellix.dll; on Linux libpellix.so, which lies beside
this package, exports the entry points of an in-process server and the BSTR and error
information functions, and the object comes from its class factory."""

import ctypes
import os
import sys
import threading
import uuid

WINDOWS = sys.platform == "win32"
# The interface's calling convention: stdcall on 32-bit Windows, the C one elsewhere.
FUNCTYPE = ctypes.WINFUNCTYPE if WINDOWS else ctypes.CFUNCTYPE

HRESULT = ctypes.c_int32
LONG = ctypes.c_int32
ULONG = ctypes.c_uint32
BSTR = ctypes.c_void_p
S_OK = 0
DISP_E_EXCEPTION = -2147352567  # 0x80020009
REGDB_E_CLASSNOTREG = -2147221164  # 0x80040154


class GUID(ctypes.Structure):
    _fields_ = [("Data1", ctypes.c_uint32), ("Data2", ctypes.c_uint16), ("Data3", ctypes.c_uint16),
                ("Data4", ctypes.c_uint8 * 8)]

    @classmethod
    def parse(cls, text):
        return cls.from_buffer_copy(uuid.UUID(text).bytes_le)


CLSID_PellixCom = GUID.parse("4AD97D71-1BA0-41EE-846C-456DE37D55E9")
IID_IPellixCom = GUID.parse("A9346C27-2B46-411B-B75A-468530C8B3DC")
IID_IClassFactory = GUID.parse("00000001-0000-0000-C000-000000000046")

_pointer = ctypes.c_void_p
_long_out = ctypes.POINTER(LONG)
_bstr_out = ctypes.POINTER(BSTR)


def _load_runtime():
    """The library of the BSTR and error functions, and a function that makes an object."""
    if WINDOWS:
        ole32, oleaut32 = ctypes.WinDLL("ole32"), ctypes.WinDLL("oleaut32")
        runtime = oleaut32
        ole32.CoInitializeEx.restype = HRESULT
        ole32.CoInitializeEx.argtypes = [_pointer, ctypes.c_uint32]
        ole32.CoCreateInstance.restype = HRESULT
        ole32.CoCreateInstance.argtypes = [ctypes.POINTER(GUID), _pointer, ctypes.c_uint32, ctypes.POINTER(GUID),
                                           ctypes.POINTER(_pointer)]
        apartments = threading.local()
        coinit_apartmentthreaded, clsctx_inproc_server = 0x2, 0x1

        def make():
            # The class lives in single-threaded apartments; each thread enters one once.
            if not getattr(apartments, "entered", False):
                ole32.CoInitializeEx(None, coinit_apartmentthreaded)
                apartments.entered = True
            made = _pointer()
            result = ole32.CoCreateInstance(ctypes.byref(CLSID_PellixCom), None, clsctx_inproc_server,
                                            ctypes.byref(IID_IPellixCom), ctypes.byref(made))
            if result == REGDB_E_CLASSNOTREG:
                raise ComError("CoCreateInstance", result, "PellixCom is not registered: run regsvr32 pellix.dll")
            return result, made
    else:
        folder = os.path.dirname(os.path.abspath(__file__))
        path = next((os.path.join(folder, n) for n in ("libpellix.so.0", "libpellix.so")
                     if os.path.exists(os.path.join(folder, n))), None)
        if path is None:
            raise ImportError(f"pellix: the shared library (libpellix.so.0) is not in {folder}; install the "
                              "package with the build's install rules")
        runtime = ctypes.CDLL(path)
        runtime.DllGetClassObject.restype = HRESULT
        runtime.DllGetClassObject.argtypes = [ctypes.POINTER(GUID), ctypes.POINTER(GUID), ctypes.POINTER(_pointer)]
        create_instance = FUNCTYPE(HRESULT, _pointer, _pointer, ctypes.POINTER(GUID), ctypes.POINTER(_pointer))

        def make():
            factory = _pointer()
            result = runtime.DllGetClassObject(ctypes.byref(CLSID_PellixCom), ctypes.byref(IID_IClassFactory),
                                               ctypes.byref(factory))
            if result != S_OK:
                raise ComError("DllGetClassObject", result)
            made = _pointer()
            try:
                result = _method(factory, 3, create_instance)(factory, None, ctypes.byref(IID_IPellixCom),
                                                              ctypes.byref(made))
            finally:
                _release(factory)
            return result, made

    runtime.SysAllocStringLen.restype = BSTR
    runtime.SysAllocStringLen.argtypes = [ctypes.c_char_p, ctypes.c_uint32]
    runtime.SysStringLen.restype = ctypes.c_uint32
    runtime.SysStringLen.argtypes = [BSTR]
    runtime.SysFreeString.restype = None
    runtime.SysFreeString.argtypes = [BSTR]
    runtime.GetErrorInfo.restype = HRESULT
    runtime.GetErrorInfo.argtypes = [ULONG, ctypes.POINTER(_pointer)]
    return runtime, make


class ComError(Exception):
    """A member of the component failed. `description` is the component's message (from its
    error information), `hresult` the failing HRESULT, `member` the interface member."""

    def __init__(self, member, hresult, description=None, source=None):
        self.member = member
        self.hresult = hresult
        self.description = description
        self.source = source
        text = description if description else f"failed with HRESULT 0x{hresult & 0xFFFFFFFF:08X}"
        super().__init__(f"{member}: {text}")


def _method(interface, index, prototype):
    """Entry `index` of an interface pointer's vtable, callable with the pointer first."""
    vtable = ctypes.cast(interface, ctypes.POINTER(ctypes.POINTER(_pointer))).contents
    return prototype(vtable[index])


_release_prototype = FUNCTYPE(ULONG, _pointer)


def _release(interface):
    _method(interface, 2, _release_prototype)(interface)


_runtime, _make = _load_runtime()


def to_bstr(text):
    """A new BSTR holding the text; free it with free_bstr."""
    encoded = str(text).encode("utf-16-le", "surrogatepass")
    value = _runtime.SysAllocStringLen(encoded, len(encoded) // 2)
    if not value:
        raise MemoryError("SysAllocStringLen")
    return value


def free_bstr(value):
    _runtime.SysFreeString(value)


def take_bstr(value):
    """The text of a BSTR handed to us, which is freed; a null BSTR is the empty text."""
    if not value:
        return ""
    try:
        return ctypes.string_at(value, 2 * _runtime.SysStringLen(value)).decode("utf-16-le", "surrogatepass")
    finally:
        _runtime.SysFreeString(value)


_error_info_text = FUNCTYPE(HRESULT, _pointer, _bstr_out)


def error_info():
    """(description, source) of the calling thread's error information, which is taken;
    (None, None) when there is none."""
    info = _pointer()
    if _runtime.GetErrorInfo(0, ctypes.byref(info)) != S_OK or not info:
        return None, None
    try:
        texts = []
        for index in (5, 4):  # IErrorInfo::GetDescription, GetSource
            value = BSTR()
            texts.append(take_bstr(value.value) if _method(info, index, _error_info_text)(info, ctypes.byref(value))
                         == S_OK else None)
        return texts[0], texts[1]
    finally:
        _release(info)


_d = _pointer  # double*, an address
_c = ctypes.c_char_p
# IPellixCom's members after IUnknown's three, in vtable order (pellix.idl): name, arguments.
MEMBERS = [
    ("OpenFile", [BSTR]),
    ("SaveFile", [BSTR]),
    ("ExportToAscii", [BSTR]),
    ("ExportSingleSpectrumToAscii", [BSTR, LONG]),
    ("CopyToClipboard", [LONG]),
    ("GetSpectrumData", [LONG, LONG, _d, _d]),
    ("GetDataPoint", [LONG, LONG, ctypes.POINTER(ctypes.c_double), ctypes.POINTER(ctypes.c_double)]),
    ("GetNoOfPoints", [LONG, _long_out]),
    ("GetZIndex", [LONG, _long_out]),
    ("SetZIndex", [LONG, LONG]),
    ("SetSpectrumData", [LONG, LONG, _d, _d, BSTR, BSTR, LONG]),
    ("AddSpectrum", [LONG, LONG, _d, LONG]),
    ("UpdateSpectrum", [LONG, LONG, _d]),
    ("GetLogText", [_bstr_out]),
    ("SetLogData", [LONG, _c, BSTR]),
    ("get_Date", [_bstr_out]),
    ("get_NoOfSpectra", [_long_out]),
    ("get_Time", [_bstr_out]),
    ("get_XAxisTitle", [_bstr_out]),
    ("get_YAxisTitle", [_bstr_out]),
    ("get_Comments", [_bstr_out]),
    ("put_Comments", [BSTR]),
    ("get_Instrument", [_bstr_out]),
    ("put_Instrument", [BSTR]),
    ("get_XUnit", [_long_out]),
    ("put_XUnit", [LONG]),
    ("get_YUnit", [_long_out]),
    ("put_YUnit", [LONG]),
    ("GetSizeOfLogData", [_long_out]),
    ("GetLogData", [LONG, _pointer]),
    ("get_DataType", [_long_out]),
    ("put_DataType", [LONG]),
    ("get_Method", [_bstr_out]),
    ("put_Method", [BSTR]),
]
_PROTOTYPES = [(name, 3 + i, FUNCTYPE(HRESULT, _pointer, *arguments)) for i, (name, arguments) in enumerate(MEMBERS)]
# Bound members by vtable address: every object of the class shares its vtable.
_tables = {}


class PellixObject:
    """One IPellixCom pointer, its members by name (each taking the arguments after `this`
    and raising ComError on failure); released by release()."""

    def __init__(self):
        result, made = _make()
        if result != S_OK or not made.value:
            description, source = error_info()
            raise ComError("CreateInstance", result, description, source)
        self.pointer = made.value
        vtable = ctypes.cast(self.pointer, ctypes.POINTER(_pointer)).contents.value
        table = _tables.get(vtable)
        if table is None:
            entries = ctypes.cast(vtable, ctypes.POINTER(_pointer))
            table = _tables[vtable] = {name: prototype(entries[index]) for name, index, prototype in _PROTOTYPES}
        self._table = table

    def call(self, member, *arguments):
        result = self._table[member](self.pointer, *arguments)
        if result < 0:
            description, source = error_info()
            raise ComError(member, result, description, source)
        return result

    def release(self):
        if self.pointer is not None:
            _release(self.pointer)
            self.pointer = None
