/*
 * Writes spectra as rows of tab-separated numbers, to a file or into a string for the clipboard.
 * The public functions check the content first, then the row loops format each number directly in
 * the room their line sink provides. The file exports share one way of opening and one of
 * finishing, and both sinks offer the same put, room and commit, so the templates serve either.
 * Refusals and file errors are thrown as Failure.
 */
#include "export/ascii_export.h"

#include <memory>

#include "base/failure.h"
#include "export/number_text.h"
#include "platform/platform.h"

namespace pellix::text_export {

namespace {

constexpr char kFileLineEnd[] = "\r\n";  // the same file wherever it is written

// Lines go to a file through spc::BufferedOutput, or into a string.
class StringLines {
 public:
  explicit StringLines(std::string& text) : text_(text) {}
  void put(const char* text, size_t length) { text_.append(text, length); }
  // Grows the string by `count` and returns where to write. commit() must follow with the length
  // really used, which cuts off the rest; the pointer holds only until the string changes again.
  char* room(size_t count) {
    committed_ = text_.size();
    text_.resize(committed_ + count);
    return text_.data() + committed_;
  }
  void commit(size_t count) { text_.resize(committed_ + count); }

 private:
  std::string& text_;
  size_t committed_ = 0;
};

// The number, after `lead` unless that is NUL, made in place at the end of the lines.
template <typename Lines>
void putNumber(Lines& lines, double value, char lead = '\0') {
  // One byte more than a number needs, for `lead`. With a tab and 2.5, four characters are
  // committed.
  char* at = lines.room(kNumberCapacity + 1);
  size_t length = 0;
  if (lead != '\0') at[length++] = lead;
  lines.commit(length + formatNumber(value, at + length));
}

// "X\tY<end>" for every point: X of spectrum 0, Y of `spectrum`.
template <typename Lines>
void putPairs(Lines& lines, const spc::Content& content, const spc::Spectrum& spectrum,
              const char* lineEnd, size_t lineEndLength) {
  const std::vector<double>& x = *content.spectra.front().x;
  for (size_t i = 0; i < x.size(); ++i) {
    putNumber(lines, x[i]);
    putNumber(lines, spectrum.y[i], '\t');
    lines.put(lineEnd, lineEndLength);
  }
}

// The spectra share spectrum 0's points in every layout that is not refused; anything else
// is taken as missing arrays rather than read past an array.
void requireSharedPoints(const spc::Content& content, const char* message) {
  // front() needs at least one spectrum, so callers refuse empty content before coming here.
  const size_t points = content.spectra.front().points();
  for (const spc::Spectrum& spectrum : content.spectra) {
    if (spectrum.points() != points || spectrum.x->size() < points) throw Failure(message);
  }
}

// The index counts from 0: with three spectra, 0 to 2 are accepted, while -1 and 3 throw
// `message`.
const spc::Spectrum& chosen(const spc::Content& content, int32_t spectrum, const char* message) {
  if (spectrum < 0 || static_cast<size_t>(spectrum) >= content.spectra.size())
    throw Failure(message);
  return content.spectra[static_cast<size_t>(spectrum)];
}

// Opens the export file; in layout 103 it is left empty, and the export refused.
std::unique_ptr<spc::OutputFile> openExportFile(const spc::Content& content,
                                                const std::string& path,
                                                const spc::OutputWrapper& wrapper) {
  // Checked before the file is opened, so mismatched arrays do not truncate an existing file.
  // Layout 103 skips the check because it is refused below, after the file has been created.
  if (content.layout != spc::kLayoutXPerSpectrum)
    requireSharedPoints(content, message::kArraysCannotBeFound);
  std::unique_ptr<spc::OutputFile> file = spc::wrapOutput(wrapper, spc::openOutputFile(path));
  if (file == nullptr) throw Failure(message::kUnableToOpenFile);
  if (content.layout == spc::kLayoutXPerSpectrum) {
    file->close();
    throw Failure(message::kExportNotSupported);
  }
  return file;
}

void finishExportFile(spc::BufferedOutput& lines, spc::OutputFile& file) {
  // The result is kept rather than thrown at once, so that the file is closed even when writing
  // failed.
  const bool written = lines.finish();
  if (!file.close() || !written) throw Failure(message::kUnableToOpenFile);
}

}  // namespace

void exportAll(const spc::Content& content, const std::string& path,
               const spc::OutputWrapper& wrapper) {
  if (content.spectra.empty()) throw Failure(message::kArraysCannotBeFound);
  std::unique_ptr<spc::OutputFile> file = openExportFile(content, path, wrapper);
  // Declared after `file` and so destroyed before it, which keeps the reference it was given
  // valid.
  spc::BufferedOutput lines(*file);
  const std::vector<double>& x = *content.spectra.front().x;
  for (size_t i = 0; i < x.size(); ++i) {
    putNumber(lines, x[i]);
    // X 400 with Y values 0.5 and 1.25 gives "400", tab, "0.5", tab, "1.25", CR LF.
    for (const spc::Spectrum& spectrum : content.spectra) {
      putNumber(lines, spectrum.y[i], '\t');
    }
    lines.put(kFileLineEnd, 2);
  }
  finishExportFile(lines, *file);
}

void exportSpectrum(const spc::Content& content, const std::string& path, int32_t spectrum,
                    const spc::OutputWrapper& wrapper) {
  if (content.spectra.empty()) throw Failure(message::kArraysCannotBeFound);
  // Chosen before the file is opened, so an index out of range leaves the disk untouched.
  const spc::Spectrum& s = chosen(content, spectrum, message::kSpectrumParameterRange);
  std::unique_ptr<spc::OutputFile> file = openExportFile(content, path, wrapper);
  spc::BufferedOutput lines(*file);
  putPairs(lines, content, s, kFileLineEnd, 2);
  finishExportFile(lines, *file);
}

std::string clipboardText(const spc::Content& content, int32_t spectrum) {
  if (content.spectra.empty()) throw Failure(message::kArraysCanNotBeFound);
  const spc::Spectrum& s = chosen(content, spectrum, message::kSpectrumIndexRange);
  // Refused before the shared-points check, so layout 103 gets this message and not the one about
  // arrays.
  if (content.layout == spc::kLayoutXPerSpectrum) throw Failure(message::kCopyNotSupported);
  requireSharedPoints(content, message::kArraysCanNotBeFound);
  std::string text;
  StringLines lines(text);
  putPairs(lines, content, s, "\n", 1);
  return text;
}

void copyToClipboard(const spc::Content& content, int32_t spectrum) {
  // The text is complete before the clipboard is touched, so a Failure leaves the clipboard's
  // content as it was.
  platform::copyToClipboard(clipboardText(content, spectrum));
}

}  // namespace pellix::text_export
