"""The C interface of orvlib (orvlib.h) as ctypes declarations, over the shared library
that lies beside this package: liborvlib.so.0 on Linux, orvlib.dll on Windows."""

import ctypes
import os
import sys

if sys.platform == "win32":
    _LIBRARY_NAMES = ("orvlib.dll",)
    _BULK_NAME = "orvlib_bulk.dll"
else:
    _LIBRARY_NAMES = ("liborvlib.so.0", "liborvlib.so")
    _BULK_NAME = "liborvlib_bulk.so"
_FOLDER = os.path.dirname(os.path.abspath(__file__))


def _load():
    folder = _FOLDER
    for name in _LIBRARY_NAMES:
        path = os.path.join(folder, name)
        if os.path.exists(path):
            return ctypes.CDLL(path)
    raise ImportError(f"orvlib: the shared library ({' or '.join(_LIBRARY_NAMES)}) is not in {folder}; "
                      "install the package with the build's install rules")


lib = _load()

_int = ctypes.c_int
_double = ctypes.c_double
_ptr = ctypes.c_void_p
_text = ctypes.c_char_p

# The failure values of the interface: the pointer -1 and -DBL_MAX.
FAILED_POINTER = ctypes.c_void_p(-1).value
FAILED_DOUBLE = -sys.float_info.max

# name: (result, argument types), in the order of orvlib.h.
_FUNCTIONS = {
    "orv_open": (_ptr, [_text, _text]),
    "orv_create": (_ptr, [_text, _text, _text, _text, _ptr, _ptr, _int, _int]),
    "orv_close": (_int, [_ptr]),
    "orv_isReadOnly": (_int, [_ptr]),
    "orv_getSignature": (_int, [_ptr, _text, _int]),
    "orv_getDataOrigin": (_int, [_ptr, _text, _int]),
    "orv_getApplication": (_int, [_ptr, _text, _int]),
    "orv_getDescription": (_int, [_ptr, _text, _int]),
    "orv_getFlags": (_int, [_ptr]),
    "orv_getNumberOfSubfiles": (_int, [_ptr]),
    "orv_readSubfile": (_double, [_ptr, _int]),
    "orv_writeSubfile": (_int, [_ptr, _int, _double]),
    "orv_getTValue": (_double, [_ptr, _int]),
    "orv_getIndex": (_int, [_ptr, _double]),
    "orv_getCurrentIndex": (_int, [_ptr]),
    "orv_getCurrentTValue": (_double, [_ptr]),
    "orv_deleteSubfiles": (_int, [_ptr, _int, _int]),
    "orv_keepSubfiles": (_int, [_ptr, _int, _int]),
    "orv_getHeaderDataBlock": (_ptr, [_ptr]),
    "orv_getSubfileDataBlock": (_ptr, [_ptr]),
    "orv_createDataDescriptor": (_ptr, [_text, _int]),
    "orv_getNbrDims": (_int, [_ptr]),
    "orv_getAxisNPts": (_int, [_ptr, _int]),
    "orv_getAxisType": (_int, [_ptr, _int]),
    "orv_getAxisMinValue": (_double, [_ptr, _int]),
    "orv_getAxisMaxValue": (_double, [_ptr, _int]),
    "orv_setAxisType": (_int, [_ptr, _int, _int]),
    "orv_setAxisMinValue": (_int, [_ptr, _int, _double]),
    "orv_setAxisMaxValue": (_int, [_ptr, _int, _double]),
    "orv_getName": (_int, [_ptr, _text, _int]),
    "orv_getAxisName": (_int, [_ptr, _int, _text, _int]),
    "orv_getAxisUnits": (_int, [_ptr, _int, _text, _int]),
    "orv_setAxisName": (_int, [_ptr, _int, _text]),
    "orv_setAxisUnits": (_int, [_ptr, _int, _text]),
    "orv_setAxisNPts": (_int, [_ptr, _int, _int]),
    "orv_createDataDirectory": (_ptr, [_int]),
    "orv_addEntry": (_int, [_ptr, _ptr]),
    "orv_getDataDirectory": (_ptr, [_ptr]),
    "orv_getDataDescriptorNbrEntries": (_int, [_ptr]),
    "orv_getDataDescriptorByIndex": (_ptr, [_ptr, _int]),
    "orv_getDataDescriptor": (_ptr, [_ptr, _text]),
    "orv_getDataDescriptorFromDD": (_ptr, [_ptr, _text]),
    "orv_getParamIndex": (_int, [_ptr, _text]),
    "orv_addToFactory": (_int, [_text, _text]),
    "orv_factory": (_ptr, [_text]),
    "orv_destroyFactory": (None, []),
    "orv_readParamByIndex": (_int, [_ptr, _int, _int, _ptr, _int]),
    "orv_readParam": (_int, [_ptr, _text, _int, _ptr, _int]),
    "orv_writeParamByIndex": (_int, [_ptr, _int, _int, _ptr, _int]),
    "orv_writeParam": (_int, [_ptr, _text, _int, _ptr, _int]),
    "orv_readAsciiStringByIndex": (_int, [_ptr, _int, _text, _int]),
    "orv_readAsciiString": (_int, [_ptr, _text, _text, _int]),
    "orv_writeAsciiString": (_int, [_ptr, _text, _text]),
    "orv_readStringByIndex": (_int, [_ptr, _int, _text, _int]),
    "orv_readString": (_int, [_ptr, _text, _text, _int]),
    "orv_writeString": (_int, [_ptr, _text, _text]),
    "orv_readAxis": (_int, [_ptr, _text, _int, _int, _ptr, _int]),
    "orv_writeAxis": (_int, [_ptr, _text, _int, _int, _ptr, _int]),
}

for _name, (_result, _arguments) in _FUNCTIONS.items():
    _function = getattr(lib, _name)
    _function.restype = _result
    _function.argtypes = _arguments
    globals()[_name] = _function


def _load_bulk():
    """orvpy_readAll of the read_all loop in C (bulk.c), None when its library is not there."""
    path = os.path.join(_FOLDER, _BULK_NAME)
    if not os.path.exists(path):
        return None
    function = ctypes.CDLL(path).orvpy_readAll
    function.restype = _int
    function.argtypes = [_ptr, _ptr, _int, _int, _int, _int, _ptr, ctypes.c_ssize_t, _ptr, ctypes.POINTER(_int)]
    return function


# Loaded after liborvlib, which it links.
read_all = _load_bulk()
