// import reads its files on several threads: the container and the messages are those of one
// reading thread, whatever the threads' timing.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "commands/import_readers.h"
#include "error.h"
#include "support/files.h"
#include "support/registration.h"
#include "support/spc_files.h"

namespace orvtool::test {
namespace {

const auto* const registration = ::testing::AddGlobalTestEnvironment(new ComponentRegistration);

bool has(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

// import with `readers` threads, its failures reported as the tool reports them.
ToolResult importWith(int readers, const std::string& output,
                      const std::vector<std::string>& inputs) {
  std::ostringstream out, err;
  Context context(out, err, false);
  ToolResult result;
  try {
    result.status = importWithReaders(context, output, inputs, TValueSource::kChosen, readers);
  } catch (const ToolError& error) {
    result.status = 2;
    err << error.what();
  }
  result.out = out.str();
  result.err = err.str();
  return result;
}

// File k: its own comment (with characters a series item escapes) and Z values.
SpcRecipe seriesFile(int k, bool xArrays) {
  SpcRecipe recipe;
  recipe.comment = "file " + std::to_string(k) + (k % 3 == 0 ? "\r\nsecond line \\" : "");
  recipe.xArrays = xArrays;
  // Z falling every fourth file puts the subfiles out of input order.
  const float z = static_cast<float>(k % 4 == 3 ? k - 5 : k);
  const int spectra = k % 5 == 0 ? 3 : 1;
  for (int s = 0; s < spectra; ++s) {
    const float base = static_cast<float>(10 * k + s);
    if (xArrays) {
      const int n = 2 + (k + s) % 3;  // 2 to 4 points
      SpcSpectrum spectrum;
      for (int i = 0; i < n; ++i) {
        spectrum.x.push_back(static_cast<float>(100 + 7 * i + k));
        spectrum.y.push_back(base + static_cast<float>(i));
      }
      spectrum.z = z + 0.25f * static_cast<float>(s);
      recipe.spectra.push_back(spectrum);
    } else {
      recipe.spectra.push_back(evenSpectrum(6, 100, 600, base, z + 0.25f * static_cast<float>(s)));
    }
  }
  return recipe;
}

TEST(ImportReaders, WriteTheContainerOfOneReader) {
  struct Case {
    const char* name;
    bool xArrays;
  };
  for (const Case& c :
       {Case{"evenly spaced X", false}, Case{"X arrays of differing lengths", true}}) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    std::vector<std::string> inputs;
    for (int k = 0; k < 60; ++k) {
      inputs.push_back(folder.path("f" + std::to_string(k) + ".spc"));
      writeBytes(inputs.back(), spcImage(seriesFile(k, c.xArrays)));
    }
    // One file given twice, and once more under another name of it.
    inputs.push_back(inputs[7]);
    inputs.push_back(folder.path(".") + "/f9.spc");
    const std::string output = folder.path("series.orv");
    const ToolResult one = importWith(1, output, inputs);
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_TRUE(has(one.out, "subfiles in tValue order")) << one.out;
    // The files' texts in input order, though their spectra are not.
    EXPECT_TRUE(has(runTool({"dump", output}).out, "\"File\": \"f0.spc\nf1.spc\nf2.spc\nf3.spc\n"));
    const std::vector<uint8_t> bytes = readBytes(output);
    for (const int readers : {2, 4, 8}) {
      std::filesystem::remove(output);
      const ToolResult many = importWith(readers, output, inputs);
      ASSERT_EQ(many.status, 0) << readers << ": " << many.err;
      EXPECT_EQ(many.out, one.out);
      EXPECT_EQ(readBytes(output), bytes) << readers << " readers";
    }
  }
}

// A damaged file among many: the first in the order of reading is named, the headers all
// being read before any file's spectra, and no container is left.
TEST(ImportReaders, NameTheFirstDamagedFileAndLeaveNoContainer) {
  enum class Damage { kNone, kHeaderWalk, kComponent };
  struct Case {
    const char* name;
    std::vector<std::pair<int, Damage>> damaged;
    int named;
  };
  const Case cases[] = {
      {"the component refuses two", {{17, Damage::kComponent}, {29, Damage::kComponent}}, 17},
      {"the first file", {{0, Damage::kComponent}}, 0},
      {"the last file", {{39, Damage::kComponent}}, 39},
      {"the headers are walked first", {{17, Damage::kComponent}, {23, Damage::kHeaderWalk}}, 23},
      {"the first of two header walks", {{31, Damage::kHeaderWalk}, {8, Damage::kHeaderWalk}}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    std::vector<std::string> inputs;
    for (int k = 0; k < 40; ++k) {
      SpcRecipe recipe;
      recipe.xArrays = true;
      recipe.spectra = {SpcSpectrum{{1, 2, 4}, {5, 6, 7}, static_cast<float>(k)}};
      std::vector<uint8_t> bytes = spcImage(recipe);
      for (const auto& [file, damage] : c.damaged) {
        if (file != k) continue;
        if (damage == Damage::kComponent) {
          store(bytes, 4, 100, 4);  // a directory of spectra inside the header
        } else {
          bytes.resize(bytes.size() - 4);  // the spectrum ends past the file
        }
      }
      inputs.push_back(folder.path("f" + std::to_string(k) + ".spc"));
      writeBytes(inputs.back(), bytes);
    }
    const std::string output = folder.path("out.orv");
    const ToolResult one = importWith(1, output, inputs);
    EXPECT_EQ(one.status, 2);
    EXPECT_EQ(one.err.rfind(inputs[static_cast<size_t>(c.named)] + ": ", 0), 0u) << one.err;
    EXPECT_FALSE(std::filesystem::exists(output));
    for (const int readers : {4, 8}) {
      const ToolResult many = importWith(readers, output, inputs);
      EXPECT_EQ(many.status, 2);
      EXPECT_EQ(many.err, one.err) << readers << " readers";
      EXPECT_FALSE(std::filesystem::exists(output));
    }
  }
}

// The Y title the container keeps is the one the tool shows for the file.
TEST(ImportReaders, KeepTheYTitleOfTheFilesType) {
  TempFolder folder;
  SpcRecipe recipe;
  recipe.fytype = 128;  // transmission, which the component's labels lack
  recipe.spectra = {evenSpectrum(3, 1, 3, 0)};
  const std::string spc = folder.path("t.spc"), output = folder.path("t.orv");
  writeBytes(spc, spcImage(recipe));
  ASSERT_EQ(runTool({"import", output, spc}).status, 0);
  const ToolResult info = runTool({"info", output});
  EXPECT_TRUE(has(info.out, "\"Spectrum\": \"Transmission\" float")) << info.out;
}

}  // namespace
}  // namespace orvtool::test
