// Progress bars: the line drawn, when it is drawn and wiped, and the built tool on a
// pseudo-terminal (where it draws them) and on a pipe (where it must not).
#include <gtest/gtest.h>

#include <sstream>

#include "context.h"
#include "support/containers.h"
#include "support/files.h"
#include "support/terminal.h"
#include "text/progress_line.h"

namespace orvtool::test {
namespace {

std::vector<std::string> drawnLines(const std::string& text) {
  std::vector<std::string> result;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\r', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) result.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

struct LineCase {
  text::ProgressState state;
  int columns;
  const char* expected;
};

TEST(ProgressLine, ShowsCountsRateAndTimeLeftWithinTheTerminal) {
  const LineCase cases[] = {
      // 600 files/s; 2040 left take 3.4 s, shown as the next whole second.
      {{"importing", 1200, 3240, "files", 2.0},
       80,
       "importing [##########-----------------] 1200/3240 files  600 files/s  0:04 left"},
      // A wide terminal: the bar stops at 40 columns.
      {{"importing", 1200, 3240, "files", 2.0},
       200,
       "importing [##############--------------------------] 1200/3240 files  600 files/s  "
       "0:04 left"},
      // Too narrow for a bar of 10: none.
      {{"importing", 1200, 3240, "files", 2.0},
       60,
       "importing 1200/3240 files  600 files/s  0:04 left"},
      // Narrower still: cut short of the last column.
      {{"importing", 1200, 3240, "files", 2.0}, 20, "importing 1200/3240"},
      // 7199 left at 0.5 a second.
      {{"verifying", 1, 7200, "subfiles", 2.0},
       70,
       "verifying [-----------] 1/7200 subfiles  0.5 subfiles/s  3:59:58 left"},
      {{"reading", 0, 10, "spectra", 0.0},
       60,
       "reading [-------------] 0/10 spectra  0.0 spectra/s  ? left"},
      {{"reading", 10, 10, "", 0.5}, 44, "reading [##########] 10/10  20/s  0:00 left"},
      {{"reading", 10, 10, "", 0.5}, 43, "reading 10/10  20/s  0:00 left"},
  };
  for (const LineCase& c : cases) {
    const std::string line = text::progressLine(c.state, c.columns);
    EXPECT_EQ(line, c.expected) << c.columns << " columns";
    EXPECT_LT(line.size(), static_cast<size_t>(c.columns)) << line;
  }
}

struct DrawCase {
  bool terminal;
  std::chrono::milliseconds delay;
  bool drawn;
};

TEST(Progress, DrawsOnATerminalAfterItsDelayAndWipesItsLine) {
  const DrawCase cases[] = {
      {true, std::chrono::milliseconds(0), true},
      {true, std::chrono::hours(1), false},
      {false, std::chrono::milliseconds(0), false},
  };
  for (const DrawCase& c : cases) {
    std::ostringstream out, err;
    Context context(out, err, ProgressSettings{c.terminal, c.delay, 80});
    {
      Progress progress(context, "checking", 4, "records");
      for (int done = 1; done <= 4; ++done) progress.set(done);
    }
    if (!c.drawn) {
      EXPECT_EQ(err.str(), "");
      continue;
    }
    const std::string text = err.str();
    const std::vector<std::string> lines = drawnLines(text);
    ASSERT_GE(lines.size(), 3u) << text;
    // The first set draws at once; the last is drawn however soon it comes.
    EXPECT_EQ(lines.front().rfind("checking [", 0), 0u) << text;
    EXPECT_NE(lines.front().find(" 1/4 records "), std::string::npos) << text;
    EXPECT_NE(lines[lines.size() - 2].find(" 4/4 records "), std::string::npos) << text;
    EXPECT_EQ(lines.back(), std::string(lines.back().size(), ' ')) << "wiped at the end";
    EXPECT_GE(lines.back().size(), lines.front().size());
    EXPECT_EQ(text.back(), '\r');
    EXPECT_EQ(out.str(), "");
  }
}

struct TerminalCase {
  ErrorStream stream;
  const char* delay;
  bool drawn;
};

TEST(ProgressOnATerminal, TheToolDrawsBarsOnlyOnATerminal) {
  TempFolder folder;
  const std::string path = folder.path("series.orv");
  ContainerRecipe recipe;
  recipe.subfiles = 300;
  makeContainer(path, recipe);
  constexpr int kColumns = 100;
  const TerminalCase cases[] = {
      {ErrorStream::kTerminal, "0", true},
      // Quicker than the delay: nothing.
      {ErrorStream::kTerminal, "600000", false},
      {ErrorStream::kPipe, "0", false},
  };
  for (const TerminalCase& c : cases) {
    const auto seen = runWithErrorsOn(c.stream, kColumns, TOOL_PROGRAM, {"verify", path},
                                      {std::string("ORVTOOL_PROGRESS_DELAY_MS=") + c.delay});
    if (!seen) GTEST_SKIP() << "no pseudo-terminals here";
    EXPECT_EQ(seen->status, 0) << seen->text;
    if (!c.drawn) {
      EXPECT_EQ(seen->text, "") << "delay " << c.delay;
      continue;
    }
    const std::vector<std::string> lines = drawnLines(seen->text);
    ASSERT_FALSE(lines.empty());
    for (const char* expected : {"verifying [", " 1/300 subfiles ", " 300/300 subfiles ",
                                 "reading back [", " subfiles/s ", " left"}) {
      EXPECT_NE(seen->text.find(expected), std::string::npos) << expected << "\n" << seen->text;
    }
    for (const std::string& line : lines) EXPECT_LT(line.size(), size_t{kColumns}) << line;
    // Each phase wipes its line: the last thing on the terminal is a blank line.
    EXPECT_EQ(lines.back(), std::string(lines.back().size(), ' '));
    EXPECT_EQ(seen->text.back(), '\r');
  }
}

}  // namespace
}  // namespace orvtool::test
