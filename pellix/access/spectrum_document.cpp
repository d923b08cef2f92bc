/*
 * Holds one spectral file in memory and carries out the operations on it: loading, saving,
 * exporting, and editing spectra, header fields and the log. All of them work on content_, whose
 * header image is the source for dates, titles and texts, while the units, the data type and the
 * visible log text are also kept as members. New content starts with setSpectrumData, which fixes
 * the number of spectra and points; addSpectrum and updateSpectrum then fill existing slots.
 * Methods check their arguments first and report problems by throwing Failure.
 */
#include "access/spectrum_document.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "access/axis_titles.h"
#include "access/date_time_text.h"
#include "access/header_builder.h"
#include "access/unit_codes.h"
#include "base/failure.h"
#include "coding/little_endian.h"
#include "export/ascii_export.h"
#include "spc/header_text.h"
#include "spc/log_block.h"
#include "spc/raw_file.h"
#include "spc/spc_reader.h"
#include "spc/spc_writer.h"

namespace pellix {

namespace {

namespace h = spc::header;
namespace sub = spc::subheader;

// The subheader that SetSpectrumData and AddSpectrum give a spectrum: floats (subexp 0x80),
// index `index`, Z value `z`, everything else zero.
spc::SubheaderImage newSubheader(int32_t index, float z) {
  spc::SubheaderImage image{};
  image[sub::kSubexp] = static_cast<uint8_t>(spc::kFloatExponent);
  little_endian::store<uint16_t>(image.data() + sub::kSubindx, static_cast<uint16_t>(index));
  little_endian::store<float>(image.data() + sub::kSubtime, z);
  return image;
}

// A Z value truncated toward zero; NaN gives 0 and values beyond 32 bits the nearest one.
int32_t zIndexOf(float z) {
  // These tests must precede the cast, which is undefined for NaN and for values outside the
  // int32_t range. 2147483648.0f is used because INT32_MAX itself has no exact float form. In
  // range, -2.7 gives -2.
  if (std::isnan(z)) return 0;
  if (z <= -2147483648.0f) return INT32_MIN;
  if (z >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(z);
}

// Content that SetSpectrumData may make has to fit an SPC file, whose offsets are 32-bit:
// header, common X array and per spectrum a subheader and float Y values.
bool fitsSpcFile(int32_t spectra, int32_t points) {
  // Rejects a point count too large even for one spectrum, at 4 bytes of X and 4 of Y per point.
  // This also keeps the 64-bit product below from overflowing for any spectrum count. Both counts
  // must be positive, which setSpectrumData tests before calling.
  if (points > (INT32_MAX - 544) / 8) return false;
  const uint64_t perSpectrum = spc::kSubheaderSize + 4 * static_cast<uint64_t>(points);
  const uint64_t total =
      spc::kHeaderSize + 4 * static_cast<uint64_t>(points) + spectra * perSpectrum;
  return total <= static_cast<uint64_t>(INT32_MAX);
}

// SetSpectrumData's even-spacing test: every step within 0.001 of the mean step's size.
bool evenlySpaced(const double* x, int32_t points) {
  // A single point has no step, and the division below would be by zero.
  if (points < 2) return true;
  const double mean = (x[points - 1] - x[0]) / (points - 1);
  for (int32_t i = 1; i < points; ++i) {
    // The tolerance uses the mean's magnitude, so descending axes work too. For X = 1, 2, 4 the
    // mean step is 1.5; the first step differs by 0.5, far above 0.0015, so the axis is uneven.
    if (std::fabs(mean - (x[i] - x[i - 1])) > 0.001 * std::fabs(mean)) return false;
  }
  return true;
}

}  // namespace

SpectrumDocument::SpectrumDocument(spc::OutputWrapper wrapper) : wrapper_(std::move(wrapper)) {}

// The caller supplies the message because the public methods report a bad index with different
// texts.
const spc::Spectrum& SpectrumDocument::spectrumAt(int32_t spectrum, const char* message) const {
  if (spectrum < 0 || static_cast<size_t>(spectrum) >= content_.spectra.size())
    throw Failure(message);
  return content_.spectra[static_cast<size_t>(spectrum)];
}

spc::Spectrum& SpectrumDocument::spectrumAt(int32_t spectrum, const char* message) {
  // as_const selects the const overload; without it this function would call itself endlessly.
  // Casting the const away is valid because this object is not const here.
  return const_cast<spc::Spectrum&>(std::as_const(*this).spectrumAt(spectrum, message));
}

// ---- Reading a file

void SpectrumDocument::openFile(const std::optional<std::string>& path) {
  // A null path or a wrong extension throws before anything is cleared and leaves the document as
  // it was. Any later failure leaves it without spectra and log.
  if (!path) throw Failure(message::kFileDoesNotExist);
  if (!spc::hasSpcExtension(*path)) throw Failure(message::kNeedsSpcExtension);
  // The spectra and the log go; the header image, the units and the data type stay.
  content_.clearSpectraAndLog();
  shownLogText_.clear();

  spc::RawFile file;
  if (!file.open(*path, spc::RawFile::Access::kRead)) throw Failure(message::kUnableToOpenFile);
  try {
    std::shared_ptr<spc::FileImage> image = file.readAll();
    file.close();
    if (image == nullptr) throw Failure(message::kArraysCanNotBeFound);
    spc::Content read = spc::readSpc(std::move(image));
    const std::string& text = read.logText;
    // Copied while read still owns the text, and before any member changes, since the allocation
    // may throw. A log text of "abc", NUL, "def" is shown as "abc".
    std::string shown(text.begin(), std::find(text.begin(), text.end(), '\0'));
    // The units must be taken from read before it is moved into content_ below.
    xUnit_ = xUnitFromCode(read.header[h::kFxtype]);
    yUnit_ = yUnitFromCode(read.header[h::kFytype]);
    content_ = std::move(read);
    shownLogText_ = std::move(shown);
  } catch (const std::bad_alloc&) {
    throw Failure(message::kArraysCanNotBeFound);
  }
}

void SpectrumDocument::saveFile(const std::optional<std::string>& path) {
  if (!path || !spc::hasSpcExtension(*path)) throw Failure(message::kNeedsSpcExtension);
  // An object without spectra has nothing a file of the format could hold.
  if (content_.spectra.empty()) throw Failure(message::kArraysCannotBeFound);
  // Computed before writing, but stored in the held header only after the file has been written,
  // so a failed save does not leave a new offset behind.
  const std::optional<int32_t> logOffset = spc::writtenLogOffset(content_);
  if (!logOffset) throw Failure(message::kUnableToOpenFile);
  const bool saved = spc::writeWhole(
      *path, [this](spc::OutputFile& file) { return spc::writeSpc(content_, file); }, wrapper_);
  if (!saved) throw Failure(message::kUnableToOpenFile);
  little_endian::store<int32_t>(content_.header.data() + h::kFlogoff, *logOffset);
}

void SpectrumDocument::exportToAscii(const std::string& path) const {
  text_export::exportAll(content_, path, wrapper_);
}

void SpectrumDocument::exportSingleSpectrumToAscii(const std::string& path,
                                                   int32_t spectrum) const {
  text_export::exportSpectrum(content_, path, spectrum, wrapper_);
}

void SpectrumDocument::copyToClipboard(int32_t spectrum) const {
  text_export::copyToClipboard(content_, spectrum);
}

// ---- Spectra

int32_t SpectrumDocument::noOfSpectra() const {
  return static_cast<int32_t>(content_.spectra.size());
}

void SpectrumDocument::getSpectrumData(int32_t spectrum, int32_t noOfPoints, double* xArray,
                                       double* yArray) const {
  // An empty document gets its own message, so this test has to come before the index check.
  if (content_.spectra.empty()) throw Failure(message::kArraysCanNotBeFound);
  const spc::Spectrum& s = spectrumAt(spectrum, message::kSpectrumIndexRange);
  // The count must match exactly, not merely suffice: the copies below write s.points() values to
  // each array, and this is the only check on the caller's buffer size.
  if (noOfPoints < 0 || static_cast<size_t>(noOfPoints) != s.points())
    throw Failure(message::kNumberOfPoints);
  if (xArray == nullptr || yArray == nullptr) throw Failure(message::kArraysCanNotBeFound);
  std::copy(s.x->begin(), s.x->end(), xArray);
  s.y.copyTo(0, s.points(), yArray);
}

void SpectrumDocument::getDataPoint(int32_t spectrum, int32_t point, double* xValue,
                                    double* yValue) const {
  const spc::Spectrum& s = spectrumAt(spectrum, message::kSpectrumParameterRange);
  if (point < 0 || static_cast<size_t>(point) >= s.points())
    throw Failure(message::kPointParameterRange);
  // Either output may be null, so a caller can ask for X or Y alone; the index checks apply
  // regardless.
  if (xValue != nullptr) *xValue = (*s.x)[static_cast<size_t>(point)];
  if (yValue != nullptr) *yValue = s.y[static_cast<size_t>(point)];
}

int32_t SpectrumDocument::getNoOfPoints(int32_t spectrum) const {
  return static_cast<int32_t>(spectrumAt(spectrum, message::kSpectrumParameterRange).points());
}

int32_t SpectrumDocument::getZIndex(int32_t spectrum) const {
  const spc::Spectrum& s = spectrumAt(spectrum, message::kSpectrumParameterRange);
  return zIndexOf(little_endian::load<float>(s.subheader.data() + sub::kSubtime));
}

void SpectrumDocument::setZIndex(int32_t spectrum, int32_t zIndex) {
  spc::Spectrum& s = spectrumAt(spectrum, message::kSpectrumParameterRange);
  // The Z index is held only as a float, so large values are rounded: 16777217 reads back as
  // 16777216.
  little_endian::store<float>(s.subheader.data() + sub::kSubtime, static_cast<float>(zIndex));
}

// Creates all the slots at once, but yArray fills only spectrum 0. With 3 spectra of 100 points,
// yArray supplies 100 values and spectra 1 and 2 hold zeros until addSpectrum is called for them.
void SpectrumDocument::setSpectrumData(int32_t noOfSpectra, int32_t noOfPoints,
                                       const double* xArray, const double* yArray,
                                       const std::string& time, const std::string& date,
                                       int32_t zIndex) {
  // Counts below 1, missing arrays and content no SPC file can hold change nothing.
  if (noOfSpectra < 1 || noOfPoints < 1 || xArray == nullptr || yArray == nullptr ||
      !fitsSpcFile(noOfSpectra, noOfPoints)) {
    throw Failure(message::kArraysCanNotBeFound);
  }
  const auto points = static_cast<size_t>(noOfPoints);
  // Declared outside the try block so that the finished data outlives it and can be moved into
  // content_ further down.
  std::vector<spc::Spectrum> spectra;
  HeaderSettings settings;
  try {
    // Built whole before anything changes, so that a failing allocation changes nothing.
    auto x = std::make_shared<const std::vector<double>>(xArray, xArray + points);
    spectra.resize(static_cast<size_t>(noOfSpectra));
    for (size_t s = 0; s < spectra.size(); ++s) {
      spectra[s].x = x;  // the spectra's X arrays are equal and never change: one is shared
      spectra[s].y = spc::YValues(s == 0 ? std::vector<double>(yArray, yArray + points)
                                         : std::vector<double>(points, 0.0));
      spectra[s].subheader = newSubheader(static_cast<int32_t>(s), 0.0f);
    }
    // Initialised by position: the struct has date before time, the reverse of this method's
    // parameters. Both are strings, so swapping them would still compile.
    settings = HeaderSettings{xUnit_, yUnit_, dataType_, date, time};
  } catch (const std::bad_alloc&) {
    throw Failure(message::kArraysCanNotBeFound);
  }
  // Subheader 0 as SetSpectrumData gives it; the others as AddSpectrum would, with Z 0,
  // until AddSpectrum fills them.
  spectra[0].subheader = newSubheader(0, static_cast<float>(zIndex));

  content_.multifile = noOfSpectra != 1;
  content_.layout = evenlySpaced(xArray, noOfPoints) ? spc::kLayoutEvenX : spc::kLayoutCommonX;
  content_.oldFormat = false;
  content_.clearLog();
  shownLogText_.clear();
  content_.spectra = std::move(spectra);
  // Runs last because it reads the spectra and the layout set above. It also clears the instrument
  // and method texts, so callers must set those after this call; the comment survives.
  buildHeader(content_, settings);
}

void SpectrumDocument::addSpectrum(int32_t spectrum, int32_t noOfPoints, const double* yArray,
                                   int32_t zIndex) {
  // Fills an existing slot rather than appending, so the index must be below the current number of
  // spectra.
  spc::Spectrum& s = spectrumAt(spectrum, message::kSpectrumParameterRange);
  if (noOfPoints < 0 || static_cast<size_t>(noOfPoints) != s.points()) {
    throw Failure(message::kNumberOfPointsParameter);
  }
  if (yArray == nullptr) throw Failure(message::kArraysCanNotBeFound);
  // assign receives no count, so the comparison with s.points() above is what ties yArray to the
  // right length.
  s.y.assign(yArray);
  s.subheader = newSubheader(spectrum, static_cast<float>(zIndex));
  spc::updateLogOffset(content_);
}

// Replaces only the Y values. The subheader, and with it the Z index, stays, whereas addSpectrum
// builds a new one.
void SpectrumDocument::updateSpectrum(int32_t spectrum, int32_t noOfPoints, const double* yArray) {
  spc::Spectrum& s = spectrumAt(spectrum, message::kSpectrumParameterRange);
  if (noOfPoints < 0 || static_cast<size_t>(noOfPoints) != s.points()) {
    throw Failure(message::kNumberOfPointsParameter);
  }
  if (yArray == nullptr) throw Failure(message::kArraysCanNotBeFound);
  s.y.assign(yArray);
}

// ---- Header properties

std::string SpectrumDocument::date() const {
  // Date and time are two views of the same packed field.
  return dateText(little_endian::load<uint32_t>(content_.header.data() + h::kFdate));
}
std::string SpectrumDocument::time() const {
  return timeText(little_endian::load<uint32_t>(content_.header.data() + h::kFdate));
}
std::string SpectrumDocument::xAxisTitle() const {
  // The title comes from the header code, not from xUnit_, so a code that has no unit of its own
  // can still have its own label. The pellix:: qualifier is needed because the member of the same
  // name hides the free function.
  return pellix::xAxisTitle(content_.header[h::kFxtype]);
}
std::string SpectrumDocument::yAxisTitle() const {
  return pellix::yAxisTitle(content_.header[h::kFytype]);
}

std::string SpectrumDocument::comments() const { return spc::readText(content_.header, h::kFcmnt); }
void SpectrumDocument::setComments(const std::string& text) {
  spc::writeText(content_.header, h::kFcmnt, text);
}
std::string SpectrumDocument::instrument() const {
  return spc::readText(content_.header, h::kFsource);
}
void SpectrumDocument::setInstrument(const std::string& text) {
  spc::writeText(content_.header, h::kFsource, text);
}
std::string SpectrumDocument::method() const { return spc::readText(content_.header, h::kFmethod); }
void SpectrumDocument::setMethod(const std::string& text) {
  spc::writeText(content_.header, h::kFmethod, text);
}

int32_t SpectrumDocument::xUnit() const { return xUnit_; }
void SpectrumDocument::setXUnit(int32_t unit) {
  // The value is kept as given even when it is not in the enumeration: after setXUnit(42), xUnit()
  // returns 42 while the header holds the fallback code 17.
  xUnit_ = unit;
  content_.header[h::kFxtype] = codeFromXUnit(unit);
}

int32_t SpectrumDocument::yUnit() const { return yUnit_; }
void SpectrumDocument::setYUnit(int32_t unit) {
  yUnit_ = unit;
  content_.header[h::kFytype] = codeFromYUnit(unit);
}

int32_t SpectrumDocument::dataType() const { return dataType_; }
void SpectrumDocument::setDataType(int32_t type) {
  dataType_ = type;
  // An unknown type is remembered in dataType_ but leaves the header's experiment code unchanged.
  if (std::optional<uint8_t> code = codeFromDataType(type)) content_.header[h::kFexper] = *code;
}

// ---- Log block

int32_t SpectrumDocument::sizeOfLogData() const { return spc::logDataSize(content_); }

void SpectrumDocument::getLogData(int32_t noOfBytes, uint8_t* logData) const {
  if (noOfBytes < 0) throw Failure(message::kLogDataSize);
  if (logData == nullptr && noOfBytes > 0) throw Failure(message::kLogDataParameter);
  // A buffer smaller than the data receives its first noOfBytes bytes; nothing is written
  // beyond the data's size.
  const size_t count = std::min(static_cast<size_t>(noOfBytes), content_.logBytes.size());
  // With room for 10 bytes and 4 bytes of data, 4 are copied and the other 6 are left untouched. A
  // null logData gets this far only with a count of 0.
  std::copy_n(content_.logBytes.begin(), count, logData);
}

const std::string& SpectrumDocument::logText() const { return shownLogText_; }

void SpectrumDocument::setLogData(int32_t noOfBytes, const uint8_t* data, const std::string& text) {
  if (noOfBytes < 0 || (noOfBytes > 0 && data == nullptr)) throw Failure(message::kLogDataSize);
  const auto count = static_cast<size_t>(noOfBytes);
  // The block's size, logsizd, is stored in 32 bits.
  if (spc::kLogHeaderSize + count + text.size() > static_cast<size_t>(INT32_MAX))
    throw Failure(message::kLogDataSize);
  // All copies are made before any member changes, so running out of memory here leaves the old
  // log intact. It also allows text to be the reference returned by logText(), which is replaced
  // below.
  std::vector<uint8_t> bytes(data, data + count);
  std::string newText = text;
  std::string shown(newText.begin(), std::find(newText.begin(), newText.end(), '\0'));

  content_.hasLog = true;
  content_.logHeader =
      spc::makeLogHeader(static_cast<int64_t>(count), static_cast<int64_t>(newText.size()));
  content_.logBytes = std::move(bytes);
  // The full text is kept here, including anything after a NUL; only the shown copy is cut.
  content_.logText = std::move(newText);
  shownLogText_ = std::move(shown);
  // flogoff: directly after the spectra while a log is held; 0 once there is none to write.
  if (content_.logBytes.empty() && content_.logText.empty()) {
    little_endian::store<int32_t>(content_.header.data() + h::kFlogoff, 0);
  } else {
    spc::updateLogOffset(content_);
  }
}

}  // namespace pellix
