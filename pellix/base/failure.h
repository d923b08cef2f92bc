#pragma once

// The component's failures: the portable core throws a Failure carrying one of these fixed
// texts, and the COM shell alone turns it into error information and DISP_E_EXCEPTION.
namespace pellix {

namespace message {
inline constexpr char kFileDoesNotExist[] = "File does not exist";
inline constexpr char kNeedsSpcExtension[] = "File must have an spc extension";
inline constexpr char kUnableToOpenFile[] = "Unable to open file";
// The two array messages differ only in "cannot" and "can not"; each has its own users.
inline constexpr char kArraysCannotBeFound[] = "The X and/or Y Data Array cannot be found";
inline constexpr char kArraysCanNotBeFound[] = "The X and/or Y Data Array can not be found";
inline constexpr char kExportNotSupported[] = "Export of this SPC file type is not yet supported";
inline constexpr char kCopyNotSupported[] = "Copying of this SPC file type is not yet supported";
inline constexpr char kSpectrumParameterRange[] =
    "The spectrum parameter does not lie in the expected range";
inline constexpr char kSpectrumIndexRange[] =
    "The spectrum index does not lie in the expected range";
inline constexpr char kNumberOfPoints[] = "The number of points is not the expected value";
inline constexpr char kNumberOfPointsParameter[] =
    "The number of points parameter is not the expected value";
inline constexpr char kPointParameterRange[] =
    "The point parameter does not lie in the expected range";
inline constexpr char kLogSizeParameter[] = "Invalid parameter for returning size of log data";
inline constexpr char kLogDataSize[] = "Invalid size of log data parameter";
inline constexpr char kLogDataParameter[] = "Invalid parameter for returning log data";
}  // namespace message

class Failure {
 public:
  explicit Failure(const char* text) : text_(text) {}
  const char* message() const { return text_; }

 private:
  const char* text_;  // one of the fixed texts above: static storage
};

}  // namespace pellix
