#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/data_block.h"
#include "orvlib.h"
#include "test_support/temp_folder.h"

// At global scope, where the interface's handle types are the public ones.
namespace container_fixture {

using test_support::TempFolder;

// Directories of a small spectrum container, built through the C interface: a header with
// one double "Gain", and subfiles of 16 floats (or `points`) over a computed x axis, or,
// when variable, a variable-length 8-bit "Label" in front of them.
inline DataDirectory* headerDirectory() {
  DataDirectory* directory = orv_createDataDirectory(0);
  DataDescriptor* gain = orv_createDataDescriptor("Gain", 1);
  orv_setAxisType(gain, 0, TYPE_DOUBLE);
  orv_setAxisNPts(gain, 0, 1);
  orv_addEntry(directory, gain);
  return directory;
}

inline DataDirectory* subfileDirectory(bool variable = false, int points = 16) {
  DataDirectory* directory = orv_createDataDirectory(0);
  if (variable) {
    DataDescriptor* label = orv_createDataDescriptor("Label", 1);
    orv_setAxisType(label, 0, TYPE_ASCII_STRING);
    orv_addEntry(directory, label);
  }
  DataDescriptor* spectrum = orv_createDataDescriptor("Spectrum", 2);
  orv_setAxisType(spectrum, 0, TYPE_FLOAT);
  orv_setAxisNPts(spectrum, 0, 1);
  orv_setAxisNPts(spectrum, 1, points);
  orv_setAxisMinValue(spectrum, 1, 400.0);
  orv_setAxisMaxValue(spectrum, 1, 900.0);
  orv_addEntry(directory, spectrum);
  return directory;
}

inline orv::DataBlock& internal(DataBlock* block) {
  return *reinterpret_cast<orv::DataBlock*>(block);
}

// Fills the 16 floats of the last item of the subfile block with base, base + 1, ...
inline void fillSpectrum(OrvFile* file, float base) {
  orv::DataBlock& block = internal(orv_getSubfileDataBlock(file));
  const int32_t item = block.getDirectory().nbrEntries() - 1;
  for (int k = 0; k < 16; ++k)
    block.getDataArray().writeFloat(block.offset(item) + 4 * k, base + static_cast<float>(k));
}

inline float spectrumValue(OrvFile* file, int k) {
  orv::DataBlock& block = internal(orv_getSubfileDataBlock(file));
  const int32_t item = block.getDirectory().nbrEntries() - 1;
  return block.getDataArray().readFloat(block.offset(item) + 4 * k);
}

inline ::OrvFile* const kFailedHandle = reinterpret_cast<OrvFile*>(~uintptr_t{0});

}  // namespace container_fixture
