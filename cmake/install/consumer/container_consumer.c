/* Writes a container of one subfile and reads it back through the installed orvlib. */
#include <stdio.h>

#include "orvlib.h"

/* The exit code names the stage that failed: 1 for the argument or the directories, 2 for writing,
   3 for reading back. */
int main(int argc, char** argv) {
  DataDirectory* header = orv_createDataDirectory(0);
  DataDirectory* subfiles = orv_createDataDirectory(0);
  DataDescriptor* value = orv_createDataDescriptor("Value", 1);
  const double written = 42.5;
  double read = 0;
  OrvFile* file;
  if (argc != 2 || value == NULL || orv_setAxisType(value, 0, TYPE_DOUBLE) != 0 ||
      orv_setAxisNPts(value, 0, 1) != 0 || orv_addEntry(subfiles, value) != 0) {
    return 1;
  }
  file = orv_create(argv[1], "consumer", "consumer", "one value", header, subfiles, 1,
                    FLAG_TVALUE_TABLE);
  /* The order matters: the value goes into the file's data block, then writeSubfile stores that
     block as subfile 0 with tValue 7.0. */
  if (file == (OrvFile*)-1 ||
      orv_writeParam(orv_getSubfileDataBlock(file), "Value", 0, &written, 1) != 0 ||
      orv_writeSubfile(file, 0, 7.0) != 0 || orv_close(file) != 0) {
    return 2;
  }
  file = orv_open(argv[1], "r");
  /* readSubfile comes before readParam, which takes the value from the block. Exact comparison
     works because binary doubles hold 7.0 and 42.5 exactly. */
  if (file == (OrvFile*)-1 || orv_readSubfile(file, 0) != 7.0 ||
      orv_readParam(orv_getSubfileDataBlock(file), "Value", 0, &read, 1) != 0 || read != written) {
    return 3;
  }
  orv_close(file);
  printf("container consumer: %g\n", read);
  return 0;
}
