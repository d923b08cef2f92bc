// A writer that ends without closing its container, as a crashed one does: it runs the steps
// given on its command line through orvlib's C interface, then leaves at once, with no close
// and no cleanup, so that the journal beside the container stays.
//
//   orvtool_abandoned_writer PATH STEP...
//     create FLAGS   a new container: header item "Gain" (a double); subfile item "Spectrum"
//                    (4 floats over a computed axis) and, with FLAG_VARIABLE_SIZE, "Label"
//                    (text of its own length)
//     open           the container opened read-write
//     append N       N subfiles; subfile i has tValue i and values 10 i + k
//     rewrite I      subfile I written again, with tValue I and values 10 I + k + 1
//     gain V         the header block's "Gain" set to V
//     delete F L     orv_deleteSubfiles, or orv_keepSubfiles with keep
//     keep F L
//     close          orv_close
// Exit status 0 when every step succeeded, 3 at the first that failed (it then leaves too).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "orvlib.h"

namespace {

OrvFile* const kNoContainer = reinterpret_cast<OrvFile*>(-1);

[[noreturn]] void leave(int status, const std::string& failed = "") {
  if (!failed.empty())
    std::fprintf(stderr, "orvtool_abandoned_writer: %s failed\n", failed.c_str());
  std::fflush(nullptr);
  std::_Exit(status);  // no close, no destructors: the container is abandoned as it stands
}

void require(bool condition, const std::string& step) {
  if (!condition) leave(3, step);
}

OrvFile* create(const char* path, int flags) {
  DataDirectory* header = orv_createDataDirectory(0);
  DataDescriptor* gain = orv_createDataDescriptor("Gain", 1);
  require(gain != nullptr && orv_setAxisType(gain, 0, TYPE_DOUBLE) == 0 &&
              orv_setAxisNPts(gain, 0, 1) == 0 && orv_addEntry(header, gain) == 0,
          "Gain");
  DataDirectory* subfiles = orv_createDataDirectory(0);
  DataDescriptor* spectrum = orv_createDataDescriptor("Spectrum", 2);
  require(spectrum != nullptr && orv_setAxisType(spectrum, 0, TYPE_FLOAT) == 0 &&
              orv_setAxisNPts(spectrum, 0, 1) == 0 && orv_setAxisNPts(spectrum, 1, 4) == 0 &&
              orv_setAxisMinValue(spectrum, 1, 100) == 0 &&
              orv_setAxisMaxValue(spectrum, 1, 400) == 0 && orv_addEntry(subfiles, spectrum) == 0,
          "Spectrum");
  if ((flags & FLAG_VARIABLE_SIZE) != 0) {
    DataDescriptor* label = orv_createDataDescriptor("Label", 1);
    require(label != nullptr && orv_setAxisType(label, 0, TYPE_ASCII_STRING) == 0 &&
                orv_addEntry(subfiles, label) == 0,
            "Label");
  }
  OrvFile* file = orv_create(path, "tests", "orvtool tests", "an abandoned container", header,
                             subfiles, 16, flags);
  require(file != kNoContainer, "create");
  return file;
}

// Writes subfile `index` (appending when it is the count), its values from 10 index + `first`.
void write(OrvFile* file, int index, int first) {
  DataBlock* block = orv_getSubfileDataBlock(file);
  require(block != nullptr, "the subfile block");
  const bool variable = (orv_getFlags(file) & FLAG_VARIABLE_SIZE) != 0;
  float values[4];
  for (int k = 0; k < 4; ++k) values[k] = static_cast<float>(10 * index + first + k);
  require(orv_writeParam(block, "Spectrum", 0, values, 4) == 0, "values");
  if (variable) {
    require(orv_writeAsciiString(block, "Label",
                                 std::string(static_cast<size_t>(index % 7), 'L').c_str()) == 0,
            "Label");
  }
  require(orv_writeSubfile(file, index, static_cast<double>(index)) == 0,
          "writing subfile " + std::to_string(index));
}

void append(OrvFile* file, int count) {
  for (int n = 0; n < count; ++n) write(file, orv_getNumberOfSubfiles(file), 0);
}

void setGain(OrvFile* file, double gain) {
  DataBlock* block = orv_getHeaderDataBlock(file);
  require(
      block != reinterpret_cast<DataBlock*>(-1) && orv_writeParam(block, "Gain", 0, &gain, 1) == 0,
      "gain");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) leave(2, "usage: orvtool_abandoned_writer PATH STEP...; the command line");
  const char* path = argv[1];
  const std::vector<std::string> steps(argv + 2, argv + argc);
  OrvFile* file = kNoContainer;
  auto number = [&](size_t at) {
    require(at < steps.size(), "step " + steps[at - 1] + " without its number");
    return static_cast<int>(std::strtol(steps[at].c_str(), nullptr, 0));
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    const std::string& step = steps[i];
    if (step == "create") {
      file = create(path, number(++i));
    } else if (step == "open") {
      file = orv_open(path, "rw");
      require(file != kNoContainer, "open");
    } else if (step == "append") {
      append(file, number(++i));
    } else if (step == "rewrite") {
      write(file, number(++i), 1);
    } else if (step == "gain") {
      setGain(file, number(++i));
    } else if (step == "delete" || step == "keep") {
      const int first = number(++i), last = number(++i);
      require((step == "delete" ? orv_deleteSubfiles(file, first, last)
                                : orv_keepSubfiles(file, first, last)) == 0,
              step);
    } else if (step == "close") {
      require(orv_close(file) == 0, "close");
      file = kNoContainer;
    } else {
      leave(2, "step " + step);
    }
  }
  leave(0);
}
