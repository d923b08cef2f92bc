/*
 * orvlib: reading and writing container files of spectroscopic data.
 *
 * The whole interface is this set of C functions. The rules every function follows:
 *
 * - Handles are opaque pointers. Descriptors belong to the caller until orv_addEntry
 *   hands them to a directory; a directory then owns its descriptors.
 * - Text arguments are NUL-terminated 8-bit strings and must not be null. Bytes are kept
 *   exactly as given: a byte 0x80-0xFF comes back as the same byte.
 * - Text out: a function that hands out text takes (char* buffer, int bufferLength).
 *   With bufferLength 0 nothing is written (buffer may be null) and the text's length is
 *   returned. Otherwise the first min(bufferLength, length) bytes are copied, a NUL is
 *   written after them, and the full length of the text is returned: the buffer must
 *   hold bufferLength + 1 bytes, and a result above bufferLength means the text was cut.
 * - Failures: no function reports why it failed; it returns the failure value of its
 *   result type: -1 for an int status or count, 0 for text out, the pointer value -1 for
 *   a container handle, the header data block and a factory directory, NULL for other
 *   pointers, and -DBL_MAX for a double. Functions documented as plain field accessors
 *   have no failure value.
 * - A container and everything reached through it is used from one thread at a time.
 */
#ifndef ORVLIB_H
#define ORVLIB_H

#if defined(__GNUC__) && !defined(_WIN32)
#define ORV_API __attribute__((visibility("default")))
#else
#define ORV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OrvFile OrvFile;
typedef struct DataBlock DataBlock;
typedef struct DataDirectory DataDirectory;
typedef struct DataDescriptor DataDescriptor;

/* Type codes of values and axes. */
enum {
  NO_TYPE = 0,
  TYPE_BYTE = 1,
  TYPE_BOOLEAN = 2,
  TYPE_CHAR = 3,
  TYPE_SHORT = 4,
  TYPE_INT = 5,
  TYPE_LONG = 6,
  TYPE_FLOAT = 7,
  TYPE_DOUBLE = 8,
  TYPE_COMPLEX = 9,
  TYPE_DCOMPLEX = 10,
  TYPE_RGB = 11,
  TYPE_COLOR4 = 12,
  TYPE_STRING = 50,
  TYPE_ASCII_STRING = 51,
  TYPE_SHORT_BFP = 52,
  TYPE_INT_BFP = 53
};

/* ---- Data descriptors: a named item of typed values with up to four axes. ----
 * Axis 0 describes the values themselves (element type, fixed string length); axes 1 to
 * nbrDim-1 are coordinate axes. Axis arguments run from 0 to 3. */

/* New descriptor with nbrDim (1 to 4) axes, all axis fields empty or 0. NULL on failure. */
ORV_API DataDescriptor* orv_createDataDescriptor(const char* name, int nbrDim);
/* Plain field accessors: no failure value; an axis outside 0..3 reads 0. */
ORV_API int orv_getNbrDims(DataDescriptor* descriptor);
ORV_API int orv_getAxisNPts(DataDescriptor* descriptor, int axis);
ORV_API int orv_getAxisType(DataDescriptor* descriptor, int axis);
ORV_API double orv_getAxisMinValue(DataDescriptor* descriptor, int axis);
ORV_API double orv_getAxisMaxValue(DataDescriptor* descriptor, int axis);
/* Store a field; 0, or -1 for a null descriptor or an axis outside 0..3. */
ORV_API int orv_setAxisType(DataDescriptor* descriptor, int axis, int type);
ORV_API int orv_setAxisMinValue(DataDescriptor* descriptor, int axis, double value);
ORV_API int orv_setAxisMaxValue(DataDescriptor* descriptor, int axis, double value);
/* Text out. */
ORV_API int orv_getName(DataDescriptor* descriptor, char* buffer, int bufferLength);
ORV_API int orv_getAxisName(DataDescriptor* descriptor, int axis, char* buffer, int bufferLength);
ORV_API int orv_getAxisUnits(DataDescriptor* descriptor, int axis, char* buffer, int bufferLength);
/* 0 on success, -1 on failure. nPts must be at least 1. */
ORV_API int orv_setAxisName(DataDescriptor* descriptor, int axis, const char* text);
ORV_API int orv_setAxisUnits(DataDescriptor* descriptor, int axis, const char* text);
ORV_API int orv_setAxisNPts(DataDescriptor* descriptor, int axis, int nPts);

/* ---- Data directories and blocks ----
 * A directory is an ordered list of descriptors laying out a data block item by item. A new
 * directory belongs to the caller until it is handed to a container; a descriptor passes to
 * the directory it is added to, and a descriptor already in a directory cannot be added
 * again. Lookups by name return the first entry of exactly that name (case-sensitive). */

/* New empty directory (the argument is not used). NULL on failure. */
ORV_API DataDirectory* orv_createDataDirectory(int hint);
/* 0, or -1 for a null argument or a descriptor that already belongs to a directory. */
ORV_API int orv_addEntry(DataDirectory* directory, DataDescriptor* descriptor);
ORV_API DataDirectory* orv_getDataDirectory(DataBlock* block);
/* Number of entries of the block's directory; 0 on failure. */
ORV_API int orv_getDataDescriptorNbrEntries(DataBlock* block);
/* NULL for an index outside 0..n-1. */
ORV_API DataDescriptor* orv_getDataDescriptorByIndex(DataBlock* block, int index);
/* NULL when no entry has that name. */
ORV_API DataDescriptor* orv_getDataDescriptor(DataBlock* block, const char* name);
ORV_API DataDescriptor* orv_getDataDescriptorFromDD(DataDirectory* directory, const char* name);
/* Index of the entry with that name in the block's directory, -1 when none. */
ORV_API int orv_getParamIndex(DataBlock* block, const char* name);

#ifdef __cplusplus
}
#endif

#endif /* ORVLIB_H */
