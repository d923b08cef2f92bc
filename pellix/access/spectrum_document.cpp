// Placeholder bodies until the core is written; every member throws or returns defaults.
#include "access/spectrum_document.h"

#include "access/failure.h"

namespace pellix {

SpectrumDocument::SpectrumDocument() = default;

void SpectrumDocument::openFile(const std::optional<std::string>&) { }
int32_t SpectrumDocument::noOfSpectra() const { return {}; }
void SpectrumDocument::getSpectrumData(int32_t, int32_t, double*, double*) const { }
void SpectrumDocument::getDataPoint(int32_t, int32_t, double*, double*) const { }
int32_t SpectrumDocument::getNoOfPoints(int32_t) const { return {}; }
int32_t SpectrumDocument::getZIndex(int32_t) const { return {}; }
void SpectrumDocument::setZIndex(int32_t, int32_t) { }
void SpectrumDocument::setSpectrumData(int32_t, int32_t, const double*, const double*, const std::string&, const std::string&, int32_t) { }
void SpectrumDocument::addSpectrum(int32_t, int32_t, const double*, int32_t) { }
void SpectrumDocument::updateSpectrum(int32_t, int32_t, const double*) { }
std::string SpectrumDocument::date() const { return {}; }
std::string SpectrumDocument::time() const { return {}; }
std::string SpectrumDocument::xAxisTitle() const { return {}; }
std::string SpectrumDocument::yAxisTitle() const { return {}; }
std::string SpectrumDocument::comments() const { return {}; }
void SpectrumDocument::setComments(const std::string&) { }
std::string SpectrumDocument::instrument() const { return {}; }
void SpectrumDocument::setInstrument(const std::string&) { }
std::string SpectrumDocument::method() const { return {}; }
void SpectrumDocument::setMethod(const std::string&) { }
int32_t SpectrumDocument::xUnit() const { return {}; }
void SpectrumDocument::setXUnit(int32_t) { }
int32_t SpectrumDocument::yUnit() const { return {}; }
void SpectrumDocument::setYUnit(int32_t) { }
int32_t SpectrumDocument::dataType() const { return {}; }
void SpectrumDocument::setDataType(int32_t) { }
int32_t SpectrumDocument::sizeOfLogData() const { return {}; }
void SpectrumDocument::getLogData(int32_t, uint8_t*) const { }
const std::string& SpectrumDocument::logText() const { static const std::string empty; return empty; }
void SpectrumDocument::setLogData(int32_t, const uint8_t*, const std::string&) { }

}  // namespace pellix
