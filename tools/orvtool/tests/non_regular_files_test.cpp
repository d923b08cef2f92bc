// Folders, FIFOs and devices where the tool takes or makes a regular file: refused with what
// they are, and left as they were. A FIFO is never opened (opening one waits for the other
// end), so every case ends at once; one that hangs ends the tests.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/containers.h"
#include "support/files.h"
#include "support/system.h"
#include "support/watchdog.h"
#include "text/unicode.h"

namespace orvtool::test {
namespace {

constexpr auto kLimit = std::chrono::seconds(20);

struct Special {
  const char* kind;
  const char* message;
};

const Special kFolder{"folder", "is a folder"};
const Special kFifo{"FIFO", "not a regular file (a FIFO)"};
const Special kDevice{"device", "not a regular file (a device)"};

class SpecialFiles : public ::testing::Test {
 protected:
  void SetUp() override { makeContainer(container); }

  // A special file of this kind named `name` (a device has its own name); empty when the
  // system has no such thing.
  std::string make(const Special& special, const std::string& name) {
    const std::string path = folder.path(name);
    if (&special == &kFolder) {
      std::filesystem::create_directory(text::filePath(path));
      return path;
    }
    if (&special == &kFifo) return makeFifo(path) ? path : std::string();
    return deviceName();
  }

  TempFolder folder;
  const std::string container = folder.path("c.orv");
};

std::filesystem::file_type typeOf(const std::string& path) {
  std::error_code error;
  return std::filesystem::status(text::filePath(path), error).type();
}

ToolResult runWithinLimit(const std::vector<std::string>& arguments) {
  ToolResult result;
  std::string line = "orvtool";
  for (const std::string& argument : arguments) line += " " + argument;
  withinTime(kLimit, line, [&] { result = runTool(arguments); });
  return result;
}

TEST_F(SpecialFiles, AreRefusedAsInputsAndOutputs) {
  // `S` stands for the special file.
  const std::vector<std::vector<std::string>> inputs = {
      {"info", "S"},
      {"dump", "S"},
      {"verify", "S"},
      {"recover", "S"},
      {"export", "S", folder.path("out.csv")},
      {"plot", "S", folder.path("out.svg")},
      {"import", folder.path("out.orv"), "S"},
  };
  const std::vector<std::vector<std::string>> outputs = {
      {"export", container, "S"},
      {"plot", container, "S"},
      {"import", "S", container},
  };
  for (const Special* special : {&kFolder, &kFifo, &kDevice}) {
    for (const auto* table : {&inputs, &outputs}) {
      for (std::vector<std::string> arguments : *table) {
        const std::string name = table == &inputs ? "in.spc" : "out.svg";
        const std::string path = make(*special, name);
        if (path.empty()) continue;  // no FIFOs on Windows
        for (std::string& argument : arguments) {
          if (argument == "S") argument = path;
        }
        const std::filesystem::file_type before = typeOf(path);
        const ToolResult result = runWithinLimit(arguments);
        SCOPED_TRACE(arguments[0] + " with a " + special->kind +
                     (table == &inputs ? " to read" : " to write"));
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "orvtool: " + path + ": " + special->message + "\n");
        EXPECT_EQ(typeOf(path), before);
        if (special != &kDevice) std::filesystem::remove(text::filePath(path));
      }
    }
  }
}

// The journal the tool reads beside a container is never opened either when it is a FIFO.
TEST_F(SpecialFiles, AFifoAsTheJournalIsNotRead) {
  if (!makeFifo(container + "-journal")) GTEST_SKIP() << "no FIFOs on this system";
  const ToolResult result = runWithinLimit({"verify", container});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(
      result.out,
      container + ": FAULT: not closed: a journal beside it cannot be read; run orvtool recover\n");
}

}  // namespace
}  // namespace orvtool::test
