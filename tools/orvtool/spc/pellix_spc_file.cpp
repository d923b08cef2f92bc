/*
 * Reads one SPC file through a spectrum component object, with the tool's own reading of the same
 * file, layout_, as a check on it. The constructor tests the name, creates the object and opens
 * the file; later calls ask the object anew and pass its HRESULT to check, which turns a failure
 * into a ToolError. Spectrum and point counts are held against layout_ before they are returned,
 * and Z values come from layout_ alone.
 */
#include "spc/pellix_spc_file.h"

#include "error.h"
#include "text/unicode.h"

namespace orvtool {

namespace {

// What the file must hold at least per point: two bytes of Y.
constexpr int64_t kLeastBytesPerPoint = 2;

}  // namespace

// The layout is read before the other constructor runs, so a file that readSpcLayout refuses never
// reaches the component.
PellixSpcFile::PellixSpcFile(platform::Component& component, const std::string& path)
    : PellixSpcFile(component, path, readSpcLayout(path)) {}

PellixSpcFile::PellixSpcFile(platform::Component& component, const std::string& path,
                             SpcLayout layout)
    : component_(component), path_(path), layout_(std::move(layout)) {
  if (!text::endsWithIgnoringCase(path, "spc"))
    throw ToolError(path + ": an SPC file's name must end in .spc");
  // The component takes the name wide, but opens the file by its name in the ANSI code page.
  platform::libraryPath(path, "pellix");
  // Both name checks come first because they can throw, and until here there is no object to
  // release.
  object_ = component_.create();
  BSTR name = component_.allocString(text::fileNameToUtf16(path));
  const HRESULT result = object_->OpenFile(name);
  // Freed before the result is looked at, since check may throw.
  component_.freeString(name);
  // The destructor does not run for a constructor that throws, so the object has to be released
  // here by hand.
  try {
    check(result, "OpenFile");
  } catch (...) {
    object_->Release();
    throw;
  }
}

// The Component must outlive this object: component_ is only a reference, and the COM apartment
// that object_ lives in ends with it.
PellixSpcFile::~PellixSpcFile() {
  if (object_ != nullptr) object_->Release();
}

// Call it straight after the failing member: the error information belongs to the thread, and
// another COM call may replace it. Without a description the message names the member and the
// HRESULT instead.
void PellixSpcFile::check(HRESULT result, const char* member) {
  if (SUCCEEDED(result)) return;
  const std::string description = text::utf16ToUtf8(component_.takeErrorDescription());
  throw ToolError(path_ + ": " +
                  (description.empty()
                       ? std::string(member) + " failed (" + text::hresultText(result) + ")"
                       : description));
}

template <typename Getter>
std::string PellixSpcFile::text(Getter getter, const char* member) {
  // Stays null if the getter sets nothing, which stringText turns into an empty string.
  BSTR value = nullptr;
  check(getter(&value), member);
  std::string result = text::utf16ToUtf8(component_.stringText(value));
  component_.freeString(value);
  return result;
}

int PellixSpcFile::spectrumCount() {
  LONG count = 0;
  check(object_->get_NoOfSpectra(&count), "NoOfSpectra");
  // The tool walked the same spectra; a file that changed in between is not mixed up.
  if (count != static_cast<LONG>(layout_.spectra.size()))
    throw ToolError(path_ + ": changed while it was read");
  return count;
}

// The bound is loose on purpose of size alone: a file of 1000 bytes allows up to 1000 / 2 + 1 =
// 501 points.
int PellixSpcFile::pointCount(int spectrum) {
  LONG count = 0;
  check(object_->GetNoOfPoints(spectrum, &count), "GetNoOfPoints");
  // The component holds what it read; a count the file cannot hold is refused before it sizes
  // anything.
  if (count < 0 || count > layout_.header.fileSize / kLeastBytesPerPoint + 1) {
    throw ToolError(path_ + ": spectrum " + std::to_string(spectrum) + " claims " +
                    std::to_string(count) + " points, more than the file holds");
  }
  return count;
}

// The component writes count doubles into each vector, so both are sized first, from the checked
// count. A spectrum without points leaves both empty and skips the call.
void PellixSpcFile::spectrum(int spectrum, std::vector<double>& x, std::vector<double>& y) {
  const int count = pointCount(spectrum);
  x.assign(static_cast<size_t>(count), 0.0);
  y.assign(static_cast<size_t>(count), 0.0);
  if (count > 0)
    check(object_->GetSpectrumData(spectrum, count, x.data(), y.data()), "GetSpectrumData");
}

float PellixSpcFile::z(int spectrum) const {
  if (spectrum < 0 || static_cast<size_t>(spectrum) >= layout_.spectra.size())
    throw ToolError(path_ + ": no spectrum " + std::to_string(spectrum));
  return layout_.spectra[static_cast<size_t>(spectrum)].z;
}

// In this and the following text accessors the second argument only names the member in an error
// message.
std::string PellixSpcFile::date() {
  return text([&](BSTR* v) { return object_->get_Date(v); }, "Date");
}
std::string PellixSpcFile::time() {
  return text([&](BSTR* v) { return object_->get_Time(v); }, "Time");
}
std::string PellixSpcFile::xAxisTitle() {
  return text([&](BSTR* v) { return object_->get_XAxisTitle(v); }, "XAxisTitle");
}
std::string PellixSpcFile::yAxisTitle() {
  return text([&](BSTR* v) { return object_->get_YAxisTitle(v); }, "YAxisTitle");
}
std::string PellixSpcFile::comments() {
  return text([&](BSTR* v) { return object_->get_Comments(v); }, "Comments");
}
std::string PellixSpcFile::instrument() {
  return text([&](BSTR* v) { return object_->get_Instrument(v); }, "Instrument");
}
std::string PellixSpcFile::method() {
  return text([&](BSTR* v) { return object_->get_Method(v); }, "Method");
}
std::string PellixSpcFile::logText() {
  return text([&](BSTR* v) { return object_->GetLogText(v); }, "GetLogText");
}

int PellixSpcFile::logDataSize() {
  LONG size = 0;
  check(object_->GetSizeOfLogData(&size), "GetSizeOfLogData");
  return size;
}

// Returned as a plain int, so a value that xUnitName has no name for still gets through and prints
// as its number.
int PellixSpcFile::xUnit() {
  EXUnit unit{};
  check(object_->get_XUnit(&unit), "XUnit");
  return unit;
}

int PellixSpcFile::yUnit() {
  EYUnit unit{};
  check(object_->get_YUnit(&unit), "YUnit");
  return unit;
}

int PellixSpcFile::dataType() {
  EDataType type{};
  check(object_->get_DataType(&type), "DataType");
  return type;
}

// The position in the table is the enum's number, so the order matters and the bound must change
// with the table: 1 gives EXUNIT_RAMANSHIFT, 10 gives "10".
std::string xUnitName(int unit) {
  static const char* const kNames[] = {
      "EXUNIT_PIXEL",     "EXUNIT_RAMANSHIFT", "EXUNIT_WAVENUMBERS", "EXUNIT_NANOMETRES",
      "EXUNIT_EV",        "EXUNIT_MICRONS",    "EXUNIT_MILLIMETRES", "EXUNIT_METRES",
      "EXUNIT_ARBITRARY", "EXUNIT_MASS"};
  return unit >= 0 && unit < 10 ? kNames[unit] : std::to_string(unit);
}

std::string yUnitName(int unit) {
  static const char* const kNames[] = {
      "EYUNIT_COUNTS",       "EYUNIT_ABSORBANCE", "EYUNIT_TRANSMISSION",
      "EYUNIT_INTEFEROGRAM", "EYUNIT_ARBITRARY",  "EYUNIT_MILLIAMPS",
      "EYUNIT_MILLIBAR",     "EYUNIT_PERCENTAGE", "EYUNIT_VOLTS"};
  return unit >= 0 && unit < 9 ? kNames[unit] : std::to_string(unit);
}

// As with the units, 3 gives EDATA_MASS_SPECTROMETRY and 4 gives "4".
std::string dataTypeName(int type) {
  static const char* const kNames[] = {"EDATA_GENERAL", "EDATA_RAMAN", "EDATA_FTIR",
                                       "EDATA_MASS_SPECTROMETRY"};
  return type >= 0 && type < 4 ? kNames[type] : std::to_string(type);
}

}  // namespace orvtool
