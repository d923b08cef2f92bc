/*
 * Builds a small container file through orvlib's C calls, and rewrites checksums in a byte image
 * of one. The builder describes the header and subfile items first, creates the file from those
 * descriptions, then writes the header values and the subfiles, and closes it. Library results go
 * through one check, so a failing step ends the build with an exception naming it. The checksum
 * helpers change only the image in memory, so a caller must write the bytes back to a file
 * afterwards.
 */
#include "support/containers.h"

#include <stdexcept>

#include "support/files.h"

namespace orvtool::test {

namespace {

void require(bool condition, const char* what) {
  if (!condition)
    throw std::runtime_error(std::string("making the test container failed: ") + what);
}

// An nPts0 of 0 leaves the point count of axis 0 unset, as the text items need. Only axis 0 is set
// up here; callers with a second axis describe that one themselves.
DataDescriptor* item(const char* name, int nbrDim, int type, int nPts0) {
  DataDescriptor* d = orv_createDataDescriptor(name, nbrDim);
  require(d != nullptr && orv_setAxisType(d, 0, type) == 0, name);
  if (nPts0 > 0) require(orv_setAxisNPts(d, 0, nPts0) == 0, name);
  return d;
}

}  // namespace

void makeContainer(const std::string& path, const ContainerRecipe& recipe) {
  DataDirectory* header = orv_createDataDirectory(0);
  require(orv_addEntry(header, item("Title", 1, TYPE_ASCII_STRING, 0)) == 0, "Title");
  require(orv_addEntry(header, item("Gain", 1, TYPE_DOUBLE, 1)) == 0, "Gain");
  DataDescriptor* counts = item("Counts", 2, TYPE_INT, 1);
  require(orv_setAxisName(counts, 1, "Channel") == 0 && orv_setAxisNPts(counts, 1, 3) == 0 &&
              orv_setAxisMinValue(counts, 1, 1) == 0 && orv_setAxisMaxValue(counts, 1, 3) == 0,
          "Counts");
  require(orv_addEntry(header, counts) == 0, "Counts");

  DataDirectory* subfiles = orv_createDataDirectory(0);
  DataDescriptor* spectrum = item("Spectrum", 2, TYPE_FLOAT, 1);
  require(orv_setAxisName(spectrum, 0, "Intensity") == 0 &&
              orv_setAxisUnits(spectrum, 0, "counts") == 0 &&
              orv_setAxisName(spectrum, 1, "Wavelength") == 0 &&
              orv_setAxisUnits(spectrum, 1, "nm") == 0 &&
              orv_setAxisType(spectrum, 1, recipe.storedX ? TYPE_DOUBLE : NO_TYPE) == 0 &&
              orv_setAxisNPts(spectrum, 1, recipe.points) == 0 &&
              orv_setAxisMinValue(spectrum, 1, 100) == 0 &&
              orv_setAxisMaxValue(spectrum, 1, 500) == 0,
          "Spectrum");
  require(orv_addEntry(subfiles, spectrum) == 0, "Spectrum");
  if (recipe.variable)
    require(orv_addEntry(subfiles, item("Note", 1, TYPE_ASCII_STRING, 0)) == 0, "Note");

  // A recipe with no subfiles still asks for one here, but the loop below then writes none.
  OrvFile* file = orv_create(path.c_str(), "tests", "orvtool tests", "a small container", header,
                             subfiles, recipe.subfiles > 0 ? recipe.subfiles : 1, recipe.flags);
  // Failure comes back as the pointer value -1, so a test against null would miss it.
  require(file != reinterpret_cast<OrvFile*>(-1), "orv_create");
  DataBlock* headerBlock = orv_getHeaderDataBlock(file);
  const double gain = 2.5;
  const int channels[] = {7, 8, 9};
  require(orv_writeAsciiString(headerBlock, "Title", "Test run") == 0 &&
              orv_writeParam(headerBlock, "Gain", 0, &gain, 1) == 0 &&
              orv_writeParam(headerBlock, "Counts", 0, channels, 3) == 0,
          "header values");
  // One block serves every subfile: each pass overwrites its values before orv_writeSubfile stores
  // them under index i.
  DataBlock* block = orv_getSubfileDataBlock(file);
  for (int i = 0; i < recipe.subfiles; ++i) {
    std::vector<float> y(static_cast<size_t>(recipe.points));
    // Filled in either case but written only with storedX. Five points give 100, 107, 128, 163,
    // 212, which cannot be mistaken for X computed from 100 to 500.
    std::vector<double> x(static_cast<size_t>(recipe.points));
    for (int k = 0; k < recipe.points; ++k) {
      y[k] = static_cast<float>(i * 10 + k);
      x[k] = 100.0 + 7.0 * k * k;  // not evenly spaced
    }
    require(orv_writeParam(block, "Spectrum", 0, y.data(), recipe.points) == 0, "values");
    if (recipe.storedX)
      require(orv_writeAxis(block, "Spectrum", 1, 0, x.data(), recipe.points) == 0, "X values");
    if (recipe.variable)
      require(orv_writeAsciiString(block, "Note", ("note " + std::to_string(i)).c_str()) == 0,
              "Note");
    require(orv_writeSubfile(file, i, 1.5 * i) == 0, "orv_writeSubfile");
  }
  require(orv_close(file) == 0, "orv_close");
}

void fixHeaderChecksum(std::vector<uint8_t>& image) {
  store(image, 496, adler32Of(image, 0, 496), 8);
}

// Takes the directory to run to the end of the image, its checksum in the last 8 bytes: with 1000
// bytes and a start of 900, bytes 900 to 991 are summed and the result goes to 992. The start is
// read from the header, so that field must be right first.
void fixDirectoryChecksum(std::vector<uint8_t>& image) {
  const size_t start = positionAt(image, kHeaderDirectoryOffsetAt, 8);
  store(image, image.size() - 8, adler32Of(image, start, image.size() - 8 - start), 8);
}

void fixRecordChecksum(std::vector<uint8_t>& image, size_t start, size_t size) {
  store(image, start, adler32Of(image, start + 8, size - 8), 8);
}

}  // namespace orvtool::test
