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
 *   Distinct containers may be used from distinct threads at once, also when they were
 *   created with the same factory directories.
 * - The factory takes no lock. orv_factory may run on any number of threads at once, and
 *   its directories may lay out containers on any number of threads at once. The caller
 *   serialises orv_addToFactory and orv_destroyFactory, which change the factory, with
 *   every other factory call, orv_factory included (for instance by registering every
 *   description file before other threads start), and calls orv_destroyFactory only when
 *   nothing uses its directories any more.
 */
#ifndef ORVLIB_H
#define ORVLIB_H

#if defined(__GNUC__) && !defined(_WIN32)
#define ORV_API __attribute__((visibility("default")))
#else
#define ORV_API
#endif

/* The calling convention of every orv_ function. On 32-bit Windows (x86) it is __cdecl, the
 * C default, stated so that a client compiled with another default (/Gz) still calls the
 * functions right; the exported names are plain (orv_open, not _orv_open or orv_open@8).
 * Elsewhere there is one convention and the macro is empty.
 * A host that loads the DLL by itself declares each function __cdecl: Python's ctypes with
 * CDLL, LabVIEW's Call Library Function node with the C calling convention. VBA's Declare
 * (and VB6's) calls __stdcall functions only, so VBA reaches orvlib through a wrapper DLL of
 * __stdcall functions that call these. */
#if defined(_WIN32) && !defined(_WIN64)
#define ORV_CALL __cdecl
#else
#define ORV_CALL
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

/* Feature flags of a container (orv_create, orv_getFlags). */
enum {
  FLAG_TVALUE_TABLE = 0x01,        /* the subfile table has a tValue column */
  FLAG_INDEX_TABLE = 0x02,         /* the subfile table has a record offset column */
  FLAG_SUBFILE_CHECKSUM = 0x04,    /* each record carries an Adler-32 checksum */
  FLAG_SUBFILE_MAGIC = 0x08,       /* each record carries the tag "Sub0" */
  FLAG_SUBFILE_SIZE = 0x10,        /* each record carries the size of its data */
  FLAG_SUBFILE_TVALUE = 0x20,      /* each record carries its tValue */
  FLAG_VARIABLE_SIZE = 0x40,       /* records may differ in size (set by orv_create) */
  FLAG_COMPRESSED_DIRECTORY = 0x80 /* the header directory is stored compressed */
};

/* ---- Containers ----
 * orv_open and orv_create return the pointer value -1 on failure, which orv_close accepts
 * (and returns 0). A container's file is held exclusively while it is open. A read-write
 * container writes each subfile at once and its header, table and directories at close.
 * The directories given to orv_create pass to the container when it succeeds (unless they
 * belong to the factory) and must be two distinct objects, used by no other container. */

/* access is "r" (read only) or "rw". */
ORV_API OrvFile* ORV_CALL orv_open(const char* fileName, const char* access);
/* flags must hold FLAG_TVALUE_TABLE or FLAG_SUBFILE_TVALUE; a subfile directory of variable
 * size also needs FLAG_INDEX_TABLE or FLAG_SUBFILE_SIZE. estimatedNbrSubfiles >= 1. */
ORV_API OrvFile* ORV_CALL orv_create(const char* fileName, const char* dataOrigin,
                                     const char* application, const char* fileDescription,
                                     DataDirectory* headerDataDirectory,
                                     DataDirectory* subfileDataDirectory, int estimatedNbrSubfiles,
                                     int flags);
/* 0, or -1 when writing the container back failed: it then stays open and may be closed again. */
ORV_API int ORV_CALL orv_close(OrvFile* file);
/* 1 if opened with "r", 0 otherwise, -1 on failure. */
ORV_API int ORV_CALL orv_isReadOnly(OrvFile* file);

/* Header fields: text out (0 on failure); flags and count -1 on failure. */
ORV_API int ORV_CALL orv_getSignature(OrvFile* file, char* buffer, int bufferLength);
ORV_API int ORV_CALL orv_getDataOrigin(OrvFile* file, char* buffer, int bufferLength);
ORV_API int ORV_CALL orv_getApplication(OrvFile* file, char* buffer, int bufferLength);
ORV_API int ORV_CALL orv_getDescription(OrvFile* file, char* buffer, int bufferLength);
ORV_API int ORV_CALL orv_getFlags(OrvFile* file);
ORV_API int ORV_CALL orv_getNumberOfSubfiles(OrvFile* file);

/* Subfiles, numbered from 0. orv_readSubfile loads a subfile into the subfile data block and
 * returns its tValue; orv_writeSubfile writes the block as subfile `index`, appending when
 * index is the number of subfiles. The double functions return -DBL_MAX on failure. */
ORV_API double ORV_CALL orv_readSubfile(OrvFile* file, int index);
ORV_API int ORV_CALL orv_writeSubfile(OrvFile* file, int index, double tValue);
ORV_API double ORV_CALL orv_getTValue(OrvFile* file, int index);
/* Index of the subfile whose tValue is nearest (tValues rising with the index). */
ORV_API int ORV_CALL orv_getIndex(OrvFile* file, double tValue);
/* The subfile last read or written: -1 and -1e37 before the first. */
ORV_API int ORV_CALL orv_getCurrentIndex(OrvFile* file);
ORV_API double ORV_CALL orv_getCurrentTValue(OrvFile* file);
/* Removes subfiles first..last (inclusive), or keeps only them, in a read-write container;
 * the later subfiles are renumbered from there. first > last changes nothing. 0 or -1.
 * When moving the remaining records fails, -1 comes back with the range removed all the
 * same: the move is finished by the next call that reads or writes subfiles, or by
 * orv_close, each of which fails while the file still cannot be written. */
ORV_API int ORV_CALL orv_deleteSubfiles(OrvFile* file, int first, int last);
ORV_API int ORV_CALL orv_keepSubfiles(OrvFile* file, int first, int last);
/* The container's blocks; the header block's failure value is the pointer -1, the subfile
 * block's NULL. */
ORV_API DataBlock* ORV_CALL orv_getHeaderDataBlock(OrvFile* file);
ORV_API DataBlock* ORV_CALL orv_getSubfileDataBlock(OrvFile* file);

/* ---- Data descriptors: a named item of typed values with up to four axes. ----
 * Axis 0 describes the values themselves (element type, fixed string length); axes 1 to
 * nbrDim-1 are coordinate axes. Axis arguments run from 0 to 3. */

/* New descriptor with nbrDim (1 to 4) axes, all axis fields empty or 0. NULL on failure. */
ORV_API DataDescriptor* ORV_CALL orv_createDataDescriptor(const char* name, int nbrDim);
/* Plain field accessors: no failure value; an axis outside 0..3 reads 0. */
ORV_API int ORV_CALL orv_getNbrDims(DataDescriptor* descriptor);
ORV_API int ORV_CALL orv_getAxisNPts(DataDescriptor* descriptor, int axis);
ORV_API int ORV_CALL orv_getAxisType(DataDescriptor* descriptor, int axis);
ORV_API double ORV_CALL orv_getAxisMinValue(DataDescriptor* descriptor, int axis);
ORV_API double ORV_CALL orv_getAxisMaxValue(DataDescriptor* descriptor, int axis);
/* Store a field; 0, or -1 for a null descriptor or an axis outside 0..3. */
ORV_API int ORV_CALL orv_setAxisType(DataDescriptor* descriptor, int axis, int type);
ORV_API int ORV_CALL orv_setAxisMinValue(DataDescriptor* descriptor, int axis, double value);
ORV_API int ORV_CALL orv_setAxisMaxValue(DataDescriptor* descriptor, int axis, double value);
/* Text out. */
ORV_API int ORV_CALL orv_getName(DataDescriptor* descriptor, char* buffer, int bufferLength);
ORV_API int ORV_CALL orv_getAxisName(DataDescriptor* descriptor, int axis, char* buffer,
                                     int bufferLength);
ORV_API int ORV_CALL orv_getAxisUnits(DataDescriptor* descriptor, int axis, char* buffer,
                                      int bufferLength);
/* 0 on success, -1 on failure. nPts must be at least 1. */
ORV_API int ORV_CALL orv_setAxisName(DataDescriptor* descriptor, int axis, const char* text);
ORV_API int ORV_CALL orv_setAxisUnits(DataDescriptor* descriptor, int axis, const char* text);
ORV_API int ORV_CALL orv_setAxisNPts(DataDescriptor* descriptor, int axis, int nPts);

/* ---- Data directories and blocks ----
 * A directory is an ordered list of descriptors laying out a data block item by item. A new
 * directory belongs to the caller until it is handed to a container; a descriptor passes to
 * the directory it is added to, and a descriptor already in a directory cannot be added
 * again. Lookups by name return the first entry of exactly that name (case-sensitive). */

/* New empty directory (the argument is not used). NULL on failure. */
ORV_API DataDirectory* ORV_CALL orv_createDataDirectory(int hint);
/* 0, or -1 for a null argument or a descriptor that already belongs to a directory. */
ORV_API int ORV_CALL orv_addEntry(DataDirectory* directory, DataDescriptor* descriptor);
ORV_API DataDirectory* ORV_CALL orv_getDataDirectory(DataBlock* block);
/* Number of entries of the block's directory; 0 on failure. */
ORV_API int ORV_CALL orv_getDataDescriptorNbrEntries(DataBlock* block);
/* NULL for an index outside 0..n-1. */
ORV_API DataDescriptor* ORV_CALL orv_getDataDescriptorByIndex(DataBlock* block, int index);
/* NULL when no entry has that name. */
ORV_API DataDescriptor* ORV_CALL orv_getDataDescriptor(DataBlock* block, const char* name);
ORV_API DataDescriptor* ORV_CALL orv_getDataDescriptorFromDD(DataDirectory* directory,
                                                             const char* name);
/* Index of the entry with that name in the block's directory, -1 when none. */
ORV_API int ORV_CALL orv_getParamIndex(DataBlock* block, const char* name);

/* ---- The factory: directories defined by description files ----
 * A description file holds comment lines (starting with # or /), blank lines (CR LF), and
 * per descriptor a header line and one line per axis:
 *   DataDescriptor "Spectrum" 2 0
 *   "Intensity" "counts" TYPE_FLOAT 1 0 0
 *   "Wavenumber" "cm-1" NO_TYPE 1024 400 4000
 * The header line gives the name, nbrDim and sizePrefixed; an axis line the axis name, its
 * units, the type name, the point count and the range. Factory directories are shared by
 * any number of containers, which never destroy them. */

/* Builds a directory from the file and registers it under key; 0, or -1 with nothing
 * registered. The same key may be registered again. */
ORV_API int ORV_CALL orv_addToFactory(const char* fileName, const char* key);
/* The directory registered first under exactly key (byte for byte), NULL when none; the
 * pointer -1 on failure. */
ORV_API DataDirectory* ORV_CALL orv_factory(const char* key);
/* Destroys every factory directory; close the containers that use them first. */
ORV_API void ORV_CALL orv_destroyFactory(void);

/* ---- Values of a block's items, by item name or index ----
 * The values array holds `length` elements of the item's own type (no conversion): bytes,
 * flags (0 or 1 both ways), 16-bit characters, short, int, 64-bit, float, double, or pairs
 * of floats or doubles (real, imaginary) for the complex types. Elements are counted from
 * paramStartIndex; they run up to the product of the coordinate axes' point counts (1 for an
 * item of one axis). All work is on the block in memory. 0 on success, -1 on failure; a
 * failed write changes nothing. */
ORV_API int ORV_CALL orv_readParamByIndex(DataBlock* block, int index, int paramStartIndex,
                                          void* values, int length);
ORV_API int ORV_CALL orv_readParam(DataBlock* block, const char* name, int paramStartIndex,
                                   void* values, int length);
ORV_API int ORV_CALL orv_writeParamByIndex(DataBlock* block, int index, int paramStartIndex,
                                           const void* values, int length);
ORV_API int ORV_CALL orv_writeParam(DataBlock* block, const char* name, int paramStartIndex,
                                    const void* values, int length);
/* Texts of items with one axis: TYPE_ASCII_STRING for the AsciiString functions, TYPE_STRING
 * (16-bit characters, the low byte of each handed out) for the String ones. Reading is text
 * out (0 on failure); a fixed field of N characters reads as all N, padding NULs included.
 * Writing returns 0 or -1: a fixed 8-bit field keeps N-1 characters and a NUL, a fixed 16-bit
 * field N characters; a text of variable length resizes its item. */
ORV_API int ORV_CALL orv_readAsciiStringByIndex(DataBlock* block, int index, char* buffer,
                                                int bufferLength);
ORV_API int ORV_CALL orv_readAsciiString(DataBlock* block, const char* name, char* buffer,
                                         int bufferLength);
ORV_API int ORV_CALL orv_writeAsciiString(DataBlock* block, const char* name, const char* text);
ORV_API int ORV_CALL orv_readStringByIndex(DataBlock* block, int index, char* buffer,
                                           int bufferLength);
ORV_API int ORV_CALL orv_readString(DataBlock* block, const char* name, char* buffer,
                                    int bufferLength);
ORV_API int ORV_CALL orv_writeString(DataBlock* block, const char* name, const char* text);
/* Coordinates of axis 1 to 3 from axisStartIndex: floats for a TYPE_FLOAT axis, doubles for
 * a TYPE_DOUBLE axis. A computed axis (NO_TYPE) reads as doubles spaced evenly from its min
 * to its max value and cannot be written. 0 on success, -1 on failure. */
ORV_API int ORV_CALL orv_readAxis(DataBlock* block, const char* name, int axis, int axisStartIndex,
                                  void* values, int length);
ORV_API int ORV_CALL orv_writeAxis(DataBlock* block, const char* name, int axis, int axisStartIndex,
                                   const void* values, int length);

#ifdef __cplusplus
}
#endif

#endif /* ORVLIB_H */
