/* Builds the descriptors of a typical spectrum container with orvlib's C interface and
 * prints them: the smallest complete use of the library. */
#include <stdio.h>

#include "orvlib.h"

/* The strings are literals, so the caller must not free them. A type without a case here, such as
   TYPE_BOOLEAN, is shown as "other". */
static const char* typeName(int type) {
  switch (type) {
    case NO_TYPE:
      return "computed";
    case TYPE_SHORT:
      return "short";
    case TYPE_INT:
      return "int";
    case TYPE_FLOAT:
      return "float";
    case TYPE_DOUBLE:
      return "double";
    case TYPE_ASCII_STRING:
      return "8-bit text";
    case TYPE_STRING:
      return "16-bit text";
    default:
      return "other";
  }
}

/* Builds a descriptor from parallel arrays, which must each hold an element for every axis;
   nothing checks their length. `ranges` holds two per axis, the minimum at 2 * axis and the
   maximum after it, so axis 1 of the spectrum takes ranges[2] = 400 and ranges[3] = 900. The
   result is NULL if the descriptor cannot be created or a setter returns anything but 0. */
static DataDescriptor* describe(const char* name, int nbrDim, const int* types, const int* nPts,
                                const char* const* axisNames, const char* const* units,
                                const double* ranges) {
  DataDescriptor* d = orv_createDataDescriptor(name, nbrDim);
  int axis;
  if (d == NULL) return NULL;
  for (axis = 0; axis < nbrDim; ++axis) {
    if (orv_setAxisType(d, axis, types[axis]) != 0 || orv_setAxisNPts(d, axis, nPts[axis]) != 0 ||
        orv_setAxisName(d, axis, axisNames[axis]) != 0 ||
        orv_setAxisUnits(d, axis, units[axis]) != 0 ||
        orv_setAxisMinValue(d, axis, ranges[2 * axis]) != 0 ||
        orv_setAxisMaxValue(d, axis, ranges[2 * axis + 1]) != 0) {
      return NULL;
    }
  }
  return d;
}

/* `d` must not be NULL; main checks before calling. `text` holds the descriptor's name first and
   then each axis name in turn, so the title line has to be printed before the loop. */
static void print(DataDescriptor* d) {
  char text[64];
  int axis;
  /* The length passed is one less than the array, which keeps a byte for the terminator. */
  orv_getName(d, text, (int)sizeof text - 1);
  printf("%s (%d axes)\n", text, orv_getNbrDims(d));
  for (axis = 0; axis < orv_getNbrDims(d); ++axis) {
    char units[32];
    orv_getAxisName(d, axis, text, (int)sizeof text - 1);
    orv_getAxisUnits(d, axis, units, (int)sizeof units - 1);
    printf("  axis %d: %-12s %-6s %-8s %6d points  %g .. %g\n", axis, text, units,
           typeName(orv_getAxisType(d, axis)), orv_getAxisNPts(d, axis),
           orv_getAxisMinValue(d, axis), orv_getAxisMaxValue(d, axis));
  }
}

int main(void) {
  static const int gainTypes[] = {TYPE_DOUBLE};
  static const int gainPts[] = {1};
  static const char* const gainNames[] = {"Gain"};
  static const char* const gainUnits[] = {""};
  static const double gainRanges[] = {0, 0};

  /* Axis 0 describes the stored values and axis 1 what they are plotted against: 1024 wavelengths
     between 400 and 900 nm, of NO_TYPE, so printed as "computed". */
  static const int spectrumTypes[] = {TYPE_FLOAT, NO_TYPE};
  static const int spectrumPts[] = {1, 1024};
  static const char* const spectrumNames[] = {"Intensity", "Wavelength"};
  static const char* const spectrumUnits[] = {"counts", "nm"};
  static const double spectrumRanges[] = {0, 0, 400.0, 900.0};

  DataDescriptor* gain = describe("Gain", 1, gainTypes, gainPts, gainNames, gainUnits, gainRanges);
  DataDescriptor* spectrum = describe("Spectrum", 2, spectrumTypes, spectrumPts, spectrumNames,
                                      spectrumUnits, spectrumRanges);
  /* Both are checked before either is printed, so a failure leaves no partial listing on standard
     output. */
  if (gain == NULL || spectrum == NULL) {
    fprintf(stderr, "could not build the descriptors\n");
    return 1;
  }
  print(gain);
  print(spectrum);
  return 0;
}
