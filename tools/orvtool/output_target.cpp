/*
 * Sends a command's text either to standard output or to a file that is staged first and committed
 * only once it is complete. The caller's `write` function is run on a stream, and when the line
 * count is known that stream passes through a counting buffer that drives a progress bar. Errors
 * are gathered in stream state and turned into a ToolError at the end.
 */
#include "output_target.h"

#include <algorithm>
#include <fstream>
#include <streambuf>

#include "error.h"
#include "files.h"
#include "staged_file.h"
#include "text/unicode.h"

namespace orvtool {

namespace {

// Passes what is written on to `target`, telling `progress` how many lines have ended.
class LineCounter : public std::streambuf {
 public:
  // No put area is set up, so each single character reaches overflow and each block reaches
  // xsputn; no byte waits here uncounted.
  LineCounter(std::streambuf& target, Progress& progress) : target_(target), progress_(progress) {}

 protected:
  int_type overflow(int_type c) override {
    // An eof argument carries no character, so there is nothing to pass on and success is
    // reported.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (traits_type::to_char_type(c) == '\n') progress_.set(++lines_);
    return target_.sputc(traits_type::to_char_type(c));
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    const std::streamsize written = target_.sputn(text, count);
    // Only the part the target accepted is counted: if it takes 10 of 20 characters, line ends in
    // the last 10 do not move the bar.
    const auto ended = std::count(text, text + std::max<std::streamsize>(written, 0), '\n');
    if (ended > 0) progress_.set(lines_ += ended);
    return written;
  }
  int sync() override { return target_.pubsync(); }

 private:
  std::streambuf& target_;
  Progress& progress_;
  int64_t lines_ = 0;
};

void writeCounted(Context& context, std::ostream& out,
                  const std::function<void(std::ostream&)>& write, int64_t lines) {
  if (lines <= 0) {
    write(out);
    return;
  }
  Progress progress(context, "writing", lines, "lines");
  LineCounter counter(*out.rdbuf(), progress);
  std::ostream counted(&counter);
  write(counted);
  counted.flush();
  // `counted` writes into the buffer of `out` but has a state of its own, so a failure must be
  // copied over for the caller's check of `out` to see it.
  if (!counted) out.setstate(std::ios::badbit);
}

}  // namespace

bool isStandardOutput(const std::string& path) { return path == "-"; }

void writeOutput(Context& context, const std::string& path,
                 const std::function<void(std::ostream&)>& write, int64_t lines) {
  if (isStandardOutput(path)) {
    // Lines on the terminal would run into a bar there.
    writeCounted(context, context.out, write, context.outputIsTerminal ? 0 : lines);
    if (!context.out.flush()) throw ToolError("writing to standard output failed");
    return;
  }
  requireOutputFile(path);
  // Declared before the stream, so that on an exception the stream is closed before the staged
  // file is destroyed.
  StagedFile staged(path);
  std::ofstream stream(text::filePath(staged.path()), std::ios::binary | std::ios::trunc);
  if (!stream) throw ToolError(path + ": cannot be written");
  writeCounted(context, stream, write, lines);
  // Closing writes out what is still buffered, which can fail on a full disk, so the check comes
  // after it and the commit last.
  stream.close();
  if (!stream) throw ToolError(path + ": writing it failed");
  staged.commit();
}

std::ostream& reportStream(Context& context, const std::string& path) {
  return isStandardOutput(path) ? context.err : context.out;
}

std::string outputName(const std::string& path) {
  return isStandardOutput(path) ? "standard output" : path;
}

}  // namespace orvtool
