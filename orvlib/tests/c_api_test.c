/* The descriptor functions as a C caller sees them: only the public header, through the
 * shared library. */
#include <float.h>
#include <stdio.h>
#include <string.h>

#include "orvlib.h"

/* A failed check only counts here and the run goes on; main prints both counters and derives the
   exit status from this one. */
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
/* A macro, so that the printed text and line number are those of the calling place. The condition
   is evaluated once, which matters because many checks wrap calls that change state. */
#define CHECK(condition) check((condition) ? 1 : 0, #condition, __LINE__)

/* A caller's descriptor is freed only through a container: add it to a directory, hand that
 * to a container and close it. */
static void release(DataDescriptor* d) {
  /* Not the file name containerRoundTrip uses, so neither test can disturb the other's container. */
  const char* path = "c_api_test_release.orv";
  DataDirectory* header = orv_createDataDirectory(0);
  DataDirectory* subfiles = orv_createDataDirectory(0);
  OrvFile* file;
  CHECK(orv_addEntry(subfiles, d) == 0);
  file = orv_create(path, "a", "b", "c", header, subfiles, 1, FLAG_TVALUE_TABLE);
  /* The failure value of orv_create and orv_open is the pointer -1, not NULL, so a plain null test
     would miss it. */
  CHECK(file != (OrvFile*)-1);
  CHECK(orv_close(file) == 0);
  remove(path);
}

/* The text getters return the full length of the text, however little of it fits. The size passed
   leaves out the closing NUL, so a buffer needs one byte more than that. */
static void textOut(void) {
  DataDescriptor* d = orv_createDataDescriptor("Signal", 2);
  char buffer[16];
  CHECK(d != NULL);

  /* The filler shows which bytes a call wrote and which it left alone. */
  memset(buffer, '#', sizeof buffer);
  CHECK(orv_getName(d, buffer, 0) == 6);
  CHECK(buffer[0] == '#');
  /* With size 0 nothing is written, so a null buffer is allowed and the call just asks for the
     length. */
  CHECK(orv_getName(d, NULL, 0) == 6);
  CHECK(orv_getName(d, buffer, 3) == 6);
  /* Size 3 writes four bytes, "Sig" and the NUL; the fifth still holds the filler. */
  CHECK(memcmp(buffer, "Sig\0#", 5) == 0);
  memset(buffer, '#', sizeof buffer);
  CHECK(orv_getName(d, buffer, 10) == 6);
  /* The text ends with one NUL at byte 6, and the unused rest of the 10 is not padded. */
  CHECK(memcmp(buffer, "Signal\0#", 8) == 0);
  release(d);
}

/* Bytes above 0x7F come back unchanged and count as one character each, so "caf\xE9" has length 4. */
static void highBytes(void) {
  DataDescriptor* d = orv_createDataDescriptor("caf\xE9", 1);
  char buffer[8];
  CHECK(orv_getName(d, buffer, 7) == 4);
  CHECK(strcmp(buffer, "caf\xE9") == 0);
  CHECK(orv_setAxisUnits(d, 0, "\xB5m") == 0);
  CHECK(orv_getAxisUnits(d, 0, buffer, 7) == 2);
  CHECK(strcmp(buffer, "\xB5m") == 0);
  release(d);
}

static void axisFields(void) {
  DataDescriptor* d = orv_createDataDescriptor("Spectrum", 2);
  char buffer[32];
  CHECK(orv_getNbrDims(d) == 2);
  CHECK(orv_setAxisName(d, 1, "Wavelength") == 0);
  CHECK(orv_getAxisName(d, 1, buffer, 31) == 10);
  CHECK(strcmp(buffer, "Wavelength") == 0);
  /* An axis name may be emptied, whereas orv_createDataDescriptor refuses an empty name. */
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
  /* The two refused calls left the earlier 1024 in place. */
  CHECK(orv_getAxisNPts(d, 1) == 1024);
  CHECK(orv_setAxisMinValue(d, 1, 400.5) == 0);
  /* The maximum may lie below the minimum: the two are stored without being compared. */
  CHECK(orv_setAxisMaxValue(d, 1, -1e300) == 0);
  CHECK(orv_getAxisMinValue(d, 1) == 400.5);
  CHECK(orv_getAxisMaxValue(d, 1) == -1e300);
  /* Slots above nbrDim exist and carry whatever is stored. */
  CHECK(orv_setAxisNPts(d, 3, 5) == 0);
  CHECK(orv_getAxisNPts(d, 3) == 5);
  release(d);
}

/* The trailing underscore keeps the name apart from the counter failures. */
static void failures_(void) {
  DataDescriptor* d = orv_createDataDescriptor("x", 1);
  char buffer[8];
  /* The slots are 0 to 3 whatever nbrDim is, so -1 and 4 are the nearest axes outside them. */
  const int badAxes[] = {-1, 4, 1000000};
  size_t i;

  CHECK(orv_createDataDescriptor("", 1) == NULL);
  CHECK(orv_createDataDescriptor("x", 0) == NULL);
  CHECK(orv_createDataDescriptor("x", 5) == NULL);
  CHECK(orv_createDataDescriptor(NULL, 1) == NULL);

  for (i = 0; i < sizeof badAxes / sizeof badAxes[0]; ++i) {
    const int axis = badAxes[i];
    /* For a bad axis the getters return 0 and the setters -1. */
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
  /* A null buffer is refused as soon as the size is not 0; compare textOut. */
  CHECK(orv_getName(d, NULL, 4) == 0);
  CHECK(orv_getName(d, buffer, -1) == 0);
  release(d);
}

/* A new user's whole round: build directories, create a container, fill the header and
 * three subfiles, close, open again and read everything back. */
static void containerRoundTrip(void) {
  /* The descriptors go to the directories and these to the container, so closing it frees them all
     and release is not called here. */
  const char* path = "c_api_test.orv";
  DataDirectory* header = orv_createDataDirectory(0);
  DataDirectory* subfiles = orv_createDataDirectory(0);
  DataDescriptor* operatorName = orv_createDataDescriptor("Operator", 1);
  DataDescriptor* gain = orv_createDataDescriptor("Gain", 1);
  DataDescriptor* spectrum = orv_createDataDescriptor("Spectrum", 2);
  OrvFile* file;
  DataBlock* block;
  double gainValue = 2.5;
  float values[8];
  float back[8];
  double axis[8];
  char text[32];
  int i;
  int k;

  orv_setAxisType(operatorName, 0, TYPE_ASCII_STRING);
  orv_setAxisType(gain, 0, TYPE_DOUBLE);
  orv_setAxisNPts(gain, 0, 1);
  orv_setAxisType(spectrum, 0, TYPE_FLOAT);
  orv_setAxisNPts(spectrum, 0, 1);
  orv_setAxisNPts(spectrum, 1, 8);
  /* Eight points from 100 to 800 with both ends included are 700 / 7 = 100 apart; the orv_readAxis
     check below relies on this. */
  orv_setAxisMinValue(spectrum, 1, 100.0);
  orv_setAxisMaxValue(spectrum, 1, 800.0);
  CHECK(orv_addEntry(header, operatorName) == 0);
  CHECK(orv_addEntry(header, gain) == 0);
  CHECK(orv_addEntry(subfiles, spectrum) == 0);

  file = orv_create(path, "Bench", "c_api_test", "round trip", header, subfiles, 3,
                    FLAG_TVALUE_TABLE | FLAG_SUBFILE_CHECKSUM | FLAG_SUBFILE_MAGIC);
  CHECK(file != (OrvFile*)-1);
  /* The calls below need a real handle, so the test stops here instead of passing them the failure
     value. */
  if (file == (OrvFile*)-1) return;
  block = orv_getHeaderDataBlock(file);
  CHECK(orv_writeAsciiString(block, "Operator", "J. Doe") == 0);
  CHECK(orv_writeParam(block, "Gain", 0, &gainValue, 1) == 0);
  block = orv_getSubfileDataBlock(file);
  for (i = 0; i < 3; ++i) {
    /* One block serves all subfiles: it is refilled and then written as the next record. Subfile 2
       gets 20 to 27. */
    for (k = 0; k < 8; ++k) values[k] = (float)(i * 10 + k);
    CHECK(orv_writeParam(block, "Spectrum", 0, values, 8) == 0);
    /* An index equal to the current number of subfiles appends. The tValues become 0, 0.5 and 1. */
    CHECK(orv_writeSubfile(file, orv_getNumberOfSubfiles(file), 0.5 * i) == 0);
  }
  CHECK(orv_close(file) == 0);

  file = orv_open(path, "r");
  CHECK(file != (OrvFile*)-1);
  if (file == (OrvFile*)-1) return;
  CHECK(orv_getNumberOfSubfiles(file) == 3);
  CHECK(orv_getDataOrigin(file, text, 31) == 5 && strcmp(text, "Bench") == 0);
  block = orv_getHeaderDataBlock(file);
  CHECK(orv_readAsciiString(block, "Operator", text, 31) == 6 && strcmp(text, "J. Doe") == 0);
  /* Cleared so that 2.5 can only come from the file. The values here are exact in binary, so == is
     enough. */
  gainValue = 0.0;
  CHECK(orv_readParam(block, "Gain", 0, &gainValue, 1) == 0 && gainValue == 2.5);
  /* 0.6 lies between the tValues of subfiles 1 and 2 and finds subfile 1. */
  CHECK(orv_getIndex(file, 0.6) == 1);
  /* Returns the tValue and loads the record into the subfile block, which the reads below use. */
  CHECK(orv_readSubfile(file, 2) == 1.0);
  block = orv_getSubfileDataBlock(file);
  CHECK(orv_readParam(block, "Spectrum", 0, back, 8) == 0 && back[0] == 20.0f && back[7] == 27.0f);
  CHECK(orv_readAxis(block, "Spectrum", 1, 0, axis, 8) == 0 && axis[0] == 100.0 &&
        axis[7] == 800.0);
  /* Eight values from position 1 would run one past the eight stored, so the whole read is
     refused. */
  CHECK(orv_readParam(block, "Spectrum", 1, back, 8) == -1);
  CHECK(orv_close(file) == 0);
  remove(path);
}

int main(void) {
  containerRoundTrip();
  textOut();
  highBytes();
  axisFields();
  failures_();
  printf("%d passed, %d failed\n", passes, failures);
  /* One failed check is enough to make the program report failure to its caller. */
  return failures == 0 ? 0 : 1;
}
