#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "spc/output_file.h"
#include "spc/spc_content.h"

// One SPC file held in memory: the portable core behind the COM object. Every operation
// either completes or throws pellix::Failure with one of the fixed messages, leaving the
// state as the member's contract says. Text is 8-bit (ANSI code page); the COM shell
// converts to and from UTF-16. Pointer arguments are checked by the shell, except where a
// member's contract gives a message for them.
namespace pellix {

// Values of the interface's enumerations.
enum XUnit : int32_t {
  EXUNIT_PIXEL = 0,
  EXUNIT_RAMANSHIFT = 1,
  EXUNIT_WAVENUMBERS = 2,
  EXUNIT_NANOMETRES = 3,
  EXUNIT_EV = 4,
  EXUNIT_MICRONS = 5,
  EXUNIT_MILLIMETRES = 6,
  EXUNIT_METRES = 7,
  EXUNIT_ARBITRARY = 8,
  EXUNIT_MASS = 9,
};
enum YUnit : int32_t {
  EYUNIT_COUNTS = 0,
  EYUNIT_ABSORBANCE = 1,
  EYUNIT_TRANSMISSION = 2,
  EYUNIT_INTEFEROGRAM = 3,
  EYUNIT_ARBITRARY = 4,
  EYUNIT_MILLIAMPS = 5,
  EYUNIT_MILLIBAR = 6,
  EYUNIT_PERCENTAGE = 7,
  EYUNIT_VOLTS = 8,
};
enum DataType : int32_t {
  EDATA_GENERAL = 0,
  EDATA_RAMAN = 1,
  EDATA_FTIR = 2,
  EDATA_MASS_SPECTROMETRY = 3,
};

class SpectrumDocument {
 public:
  // Files are written through `wrapper`: as the platform opens them, or through a test's
  // stand-in.
  explicit SpectrumDocument(spc::OutputWrapper wrapper = {});

  // Reading and writing files. Paths are 8-bit text; nullopt stands for a null path.
  void openFile(const std::optional<std::string>& path);
  // Writes the held spectra, whole or not at all (spc::writeWhole): an existing file at
  // `path` is replaced only once the new one is written completely. Changes nothing but
  // flogoff.
  void saveFile(const std::optional<std::string>& path);

  // Text forms of the spectra (export/ascii_export.h).
  void exportToAscii(const std::string& path) const;
  void exportSingleSpectrumToAscii(const std::string& path, int32_t spectrum) const;
  void copyToClipboard(int32_t spectrum) const;

  // Spectra.
  int32_t noOfSpectra() const;
  void getSpectrumData(int32_t spectrum, int32_t noOfPoints, double* xArray, double* yArray) const;
  void getDataPoint(int32_t spectrum, int32_t point, double* xValue, double* yValue) const;
  int32_t getNoOfPoints(int32_t spectrum) const;
  int32_t getZIndex(int32_t spectrum) const;
  void setZIndex(int32_t spectrum, int32_t zIndex);
  void setSpectrumData(int32_t noOfSpectra, int32_t noOfPoints, const double* xArray,
                       const double* yArray, const std::string& time, const std::string& date,
                       int32_t zIndex);
  void addSpectrum(int32_t spectrum, int32_t noOfPoints, const double* yArray, int32_t zIndex);
  void updateSpectrum(int32_t spectrum, int32_t noOfPoints, const double* yArray);

  // Header properties; none of them fails.
  std::string date() const;
  std::string time() const;
  std::string xAxisTitle() const;
  std::string yAxisTitle() const;
  std::string comments() const;
  void setComments(const std::string& text);
  std::string instrument() const;
  void setInstrument(const std::string& text);
  std::string method() const;
  void setMethod(const std::string& text);
  int32_t xUnit() const;
  void setXUnit(int32_t unit);
  int32_t yUnit() const;
  void setYUnit(int32_t unit);
  int32_t dataType() const;
  void setDataType(int32_t type);

  // Log block.
  int32_t sizeOfLogData() const;
  // Copies the data bytes into `logData`, which holds `noOfBytes` bytes.
  void getLogData(int32_t noOfBytes, uint8_t* logData) const;
  const std::string& logText() const;
  // `data` holds `noOfBytes` bytes; a negative count, or no data for a positive one, fails.
  void setLogData(int32_t noOfBytes, const uint8_t* data, const std::string& text);

  // The held file as it stands, for writing, export and tests.
  const spc::Content& content() const { return content_; }

 private:
  // The spectrum `spectrum`, or Failure(`message`) when it is out of range.
  const spc::Spectrum& spectrumAt(int32_t spectrum, const char* message) const;
  spc::Spectrum& spectrumAt(int32_t spectrum, const char* message);

  spc::OutputWrapper wrapper_;
  spc::Content content_;  // header image, spectra, subheaders, log block, layout and flags
  int32_t xUnit_ = EXUNIT_NANOMETRES;
  int32_t yUnit_ = EYUNIT_COUNTS;
  int32_t dataType_ = EDATA_RAMAN;
  std::string shownLogText_;  // the log text up to its first NUL: what logText() returns
};

}  // namespace pellix
