/* The descriptor functions as a C caller sees them: only the public header, through the
 * shared library. */
#include <float.h>
#include <stdio.h>
#include <string.h>

#include "orvlib.h"

static int failures = 0;
static int passes = 0;

static void check(int ok, const char* what, int line) {
  if (ok) {
    ++passes;
  } else {
    ++failures;
    printf("FAILED line %d: %s\n", line, what);
  }
}
#define CHECK(condition) check((condition) ? 1 : 0, #condition, __LINE__)

static void textOut(void) {
  DataDescriptor* d = orv_createDataDescriptor("Signal", 2);
  char buffer[16];
  CHECK(d != NULL);

  memset(buffer, '#', sizeof buffer);
  CHECK(orv_getName(d, buffer, 0) == 6);
  CHECK(buffer[0] == '#');
  CHECK(orv_getName(d, NULL, 0) == 6);
  CHECK(orv_getName(d, buffer, 3) == 6);
  CHECK(memcmp(buffer, "Sig\0#", 5) == 0);
  memset(buffer, '#', sizeof buffer);
  CHECK(orv_getName(d, buffer, 10) == 6);
  CHECK(memcmp(buffer, "Signal\0#", 8) == 0);
}

static void highBytes(void) {
  DataDescriptor* d = orv_createDataDescriptor("caf\xE9", 1);
  char buffer[8];
  CHECK(orv_getName(d, buffer, 7) == 4);
  CHECK(strcmp(buffer, "caf\xE9") == 0);
  CHECK(orv_setAxisUnits(d, 0, "\xB5m") == 0);
  CHECK(orv_getAxisUnits(d, 0, buffer, 7) == 2);
  CHECK(strcmp(buffer, "\xB5m") == 0);
}

static void axisFields(void) {
  DataDescriptor* d = orv_createDataDescriptor("Spectrum", 2);
  char buffer[32];
  CHECK(orv_getNbrDims(d) == 2);
  CHECK(orv_setAxisName(d, 1, "Wavelength") == 0);
  CHECK(orv_getAxisName(d, 1, buffer, 31) == 10);
  CHECK(strcmp(buffer, "Wavelength") == 0);
  CHECK(orv_setAxisName(d, 1, "") == 0);
  CHECK(orv_getAxisName(d, 1, buffer, 31) == 0);
  CHECK(orv_setAxisType(d, 0, TYPE_FLOAT) == 0);
  CHECK(orv_getAxisType(d, 0) == TYPE_FLOAT);
  CHECK(orv_setAxisType(d, 1, 4711) == 0); /* stored unchecked */
  CHECK(orv_getAxisType(d, 1) == 4711);
  CHECK(orv_setAxisNPts(d, 1, 1024) == 0);
  CHECK(orv_getAxisNPts(d, 1) == 1024);
  CHECK(orv_setAxisNPts(d, 1, 0) == -1);
  CHECK(orv_setAxisNPts(d, 1, -3) == -1);
  CHECK(orv_getAxisNPts(d, 1) == 1024);
  CHECK(orv_setAxisMinValue(d, 1, 400.5) == 0);
  CHECK(orv_setAxisMaxValue(d, 1, -1e300) == 0);
  CHECK(orv_getAxisMinValue(d, 1) == 400.5);
  CHECK(orv_getAxisMaxValue(d, 1) == -1e300);
  /* Slots above nbrDim exist and carry whatever is stored. */
  CHECK(orv_setAxisNPts(d, 3, 5) == 0);
  CHECK(orv_getAxisNPts(d, 3) == 5);
}

static void failures_(void) {
  DataDescriptor* d = orv_createDataDescriptor("x", 1);
  char buffer[8];
  const int badAxes[] = {-1, 4, 1000000};
  size_t i;

  CHECK(orv_createDataDescriptor("", 1) == NULL);
  CHECK(orv_createDataDescriptor("x", 0) == NULL);
  CHECK(orv_createDataDescriptor("x", 5) == NULL);
  CHECK(orv_createDataDescriptor(NULL, 1) == NULL);

  for (i = 0; i < sizeof badAxes / sizeof badAxes[0]; ++i) {
    const int axis = badAxes[i];
    CHECK(orv_getAxisNPts(d, axis) == 0);
    CHECK(orv_getAxisType(d, axis) == 0);
    CHECK(orv_getAxisMinValue(d, axis) == 0.0);
    CHECK(orv_getAxisMaxValue(d, axis) == 0.0);
    CHECK(orv_getAxisName(d, axis, buffer, 7) == 0);
    CHECK(orv_getAxisUnits(d, axis, buffer, 7) == 0);
    CHECK(orv_setAxisName(d, axis, "a") == -1);
    CHECK(orv_setAxisUnits(d, axis, "a") == -1);
    CHECK(orv_setAxisNPts(d, axis, 3) == -1);
    CHECK(orv_setAxisType(d, axis, TYPE_INT) == -1);
    CHECK(orv_setAxisMinValue(d, axis, 1.0) == -1);
    CHECK(orv_setAxisMaxValue(d, axis, 1.0) == -1);
  }

  /* Null handles and texts fail with the failure value instead of crashing. */
  CHECK(orv_getNbrDims(NULL) == 0);
  CHECK(orv_getName(NULL, buffer, 7) == 0);
  CHECK(orv_getAxisNPts(NULL, 0) == 0);
  CHECK(orv_setAxisNPts(NULL, 0, 1) == -1);
  CHECK(orv_setAxisType(NULL, 0, 1) == -1);
  CHECK(orv_setAxisName(d, 0, NULL) == -1);
  CHECK(orv_getName(d, NULL, 4) == 0);
  CHECK(orv_getName(d, buffer, -1) == 0);
}

int main(void) {
  textOut();
  highBytes();
  axisFields();
  failures_();
  printf("%d passed, %d failed\n", passes, failures);
  return failures == 0 ? 0 : 1;
}
