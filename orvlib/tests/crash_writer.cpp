// orvlib_crash_writer run SEED LAYOUT CALLS CONTAINER PROGRESS_FILE
// orvlib_crash_writer recover CONTAINER PROGRESS_FILE
//
// run: does the sequence of calls that SEED, LAYOUT and CALLS (a call mask, "all" or names
// joined by commas) give, on CONTAINER through the C interface. recover: opens CONTAINER
// "rw", which recovers it from its journal, and closes it (two calls). After each call that
// returned success it appends the call's record to PROGRESS_FILE and hands it to the system,
// so that a kill of this process at any moment leaves every returned call on record.
// Exit status 0 when every call succeeded, 1 when one failed, 2 for bad arguments.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "orvlib.h"
#include "support/crash_scenarios.h"

namespace {

class Progress {
 public:
  explicit Progress(std::FILE* file) : file_(file) {}
  ~Progress() { std::fclose(file_); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  bool report(int step) {
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    char record[crash::kRecordWidth + 1];
    std::snprintf(record, sizeof record, "%7d %20lld\n", step, static_cast<long long>(now.count()));
    return std::fwrite(record, 1, crash::kRecordWidth, file_) == crash::kRecordWidth &&
           std::fflush(file_) == 0;
  }

 private:
  std::FILE* file_;
};

int usage() {
  std::fprintf(stderr,
               "usage: orvlib_crash_writer run SEED LAYOUT CALLS CONTAINER PROGRESS_FILE\n"
               "       orvlib_crash_writer recover CONTAINER PROGRESS_FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  const bool run = command == "run" && argc == 7;
  if (!run && !(command == "recover" && argc == 4)) return usage();
  const char* container = argv[run ? 5 : 2];
  const char* progressPath = argv[run ? 6 : 3];

  std::vector<crash::Step> steps{{crash::Op::kOpen}, {crash::Op::kClose}};
  const crash::Layout* layout = &crash::kLayouts[0];  // recover writes no subfile
  if (run) {
    char* end = nullptr;
    const unsigned long long seed = std::strtoull(argv[2], &end, 10);
    layout = crash::findLayout(argv[3]);
    const crash::CallMask mask = crash::parseCalls(argv[4]);
    if (*end != '\0' || layout == nullptr || mask == 0) return usage();
    steps = crash::makeSequence(seed, *layout, mask).steps;
  }
  std::FILE* file = std::fopen(progressPath, "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "orvlib_crash_writer: cannot write %s\n", progressPath);
    return 2;
  }
  Progress progress(file);
  if (!progress.report(crash::kStartStep)) return 2;

  // A failed call is the harness's to report, with the sequence it knows.
  ::OrvFile* handle = crash::kFailedHandle;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (!crash::perform(handle, container, *layout, steps[i])) return 1;
    if (!progress.report(static_cast<int>(i))) return 2;
  }
  return 0;
}
