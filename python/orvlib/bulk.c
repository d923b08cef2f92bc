/* The loop of orvlib.Container.read_all in C: for 1 KiB subfiles, two foreign calls a
 * subfile from Python take several times what orvlib itself takes to read one. Loaded
 * through ctypes beside liborvlib; it uses nothing but orvlib's C interface. */
#include <float.h>
#include <stddef.h>

#include "orvlib.h"

#if defined(_WIN32)
#define BULK_API __declspec(dllexport)
#else
#define BULK_API __attribute__((visibility("default")))
#endif

/* Reads subfiles first .. first+count-1: the tValue of each into tValues[i] and the `points`
 * values of item `item` of its block into values + i * stride (bytes). Returns the number
 * read; when that is below count, *failed names the call that failed at the next index:
 * 0 orv_readSubfile, 1 orv_readParamByIndex. */
BULK_API int orvpy_readAll(OrvFile* file, DataBlock* block, int item, int points, int first,
                           int count, char* values, ptrdiff_t stride, double* tValues,
                           int* failed) {
  int i;
  for (i = 0; i < count; ++i) {
    const double tValue = orv_readSubfile(file, first + i);
    if (tValue == -DBL_MAX) {
      *failed = 0;
      return i;
    }
    if (orv_readParamByIndex(block, item, 0, values + stride * i, points) != 0) {
      *failed = 1;
      return i;
    }
    tValues[i] = tValue;
  }
  return count;
}
