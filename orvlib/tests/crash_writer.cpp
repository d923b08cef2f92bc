// orvlib_crash_writer SCENARIO LAYOUT CONTAINER PROGRESS_FILE
//
// Does the steps of one crash scenario on CONTAINER through the C interface and, after each
// step that returned success, appends its record to PROGRESS_FILE and flushes it to the
// system, so that a kill of this process at any moment leaves every reported step on record.
// Exit status 0 when every step succeeded, 1 when one failed, 2 for bad arguments.
#include <chrono>
#include <cstdio>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: orvlib_crash_writer SCENARIO LAYOUT CONTAINER PROGRESS_FILE\n");
    return 2;
  }
  const crash::Scenario* scenario = crash::findScenario(argv[1]);
  const crash::Layout* layout = crash::findLayout(argv[2]);
  if (scenario == nullptr || layout == nullptr) {
    std::fprintf(stderr, "orvlib_crash_writer: unknown scenario or layout: %s %s\n", argv[1],
                 argv[2]);
    return 2;
  }
  std::FILE* file = std::fopen(argv[4], "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "orvlib_crash_writer: cannot write %s\n", argv[4]);
    return 2;
  }
  const std::vector<crash::Step> steps = crash::scenarioSteps(*scenario);
  Progress progress(file);
  if (!progress.report(crash::kStartStep)) return 2;

  ::OrvFile* container = crash::kFailedHandle;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (!crash::perform(container, argv[3], *layout, steps[i])) {
      std::fprintf(stderr, "orvlib_crash_writer: %s %s: step %d (%s) failed\n", scenario->name,
                   layout->name, static_cast<int>(i), crash::opName(steps[i].op));
      return 1;
    }
    if (!progress.report(static_cast<int>(i))) return 2;
  }
  return 0;
}
