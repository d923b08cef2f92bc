#pragma once
// One SPC file read through pellix: opened by the spectrum component, reached through
// IPellixCom only.
#include <string>
#include <vector>

#include "platform/platform.h"
#include "spc/spc_spectra.h"

namespace orvtool {

class PellixSpcFile {
 public:
  // Checks the header itself, then opens the file with the component; throws ToolError
  // with the component's message.
  PellixSpcFile(platform::Component& component, const std::string& path);
  // With the header and spectra already read from the file.
  PellixSpcFile(platform::Component& component, const std::string& path, SpcLayout layout);
  ~PellixSpcFile();
  PellixSpcFile(const PellixSpcFile&) = delete;
  PellixSpcFile& operator=(const PellixSpcFile&) = delete;

  const std::string& path() const { return path_; }
  const SpcHeader& header() const { return layout_.header; }
  const SpcLayout& layout() const { return layout_; }

  int spectrumCount();
  int pointCount(int spectrum);
  void spectrum(int spectrum, std::vector<double>& x, std::vector<double>& y);
  // The Z value of a spectrum as the file stores it.
  float z(int spectrum) const;

  std::string date();
  std::string time();
  std::string xAxisTitle();
  std::string yAxisTitle();
  std::string comments();
  std::string instrument();
  std::string method();
  std::string logText();
  int logDataSize();
  int xUnit();
  int yUnit();
  int dataType();

 private:
  // Throws with the error information the failing member left.
  void check(HRESULT result, const char* member);
  template <typename Getter>
  std::string text(Getter getter, const char* member);

  platform::Component& component_;
  std::string path_;
  SpcLayout layout_;
  IPellixCom* object_ = nullptr;
};

std::string xUnitName(int unit);
std::string yUnitName(int unit);
std::string dataTypeName(int type);

}  // namespace orvtool
