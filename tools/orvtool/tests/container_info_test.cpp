// info of containers whose directories repeat items: one line for a family of numbered items
// or a long run of alike neighbours, every item with --all, and nothing changed without them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "orvlib.h"
#include "support/containers.h"
#include "support/files.h"

namespace orvtool::test {
namespace {

// One header item to make, and in ShowsEveryItemWithAll also the source of the expected line. With
// timePoints left at 0 the item has one axis, for its value; above 0 it gets a second, so {"Trace
// 1", TYPE_FLOAT, 5} becomes a descriptor of two axes.
struct HeaderItem {
  std::string name;
  int type;
  int timePoints = 0;  // > 0: over a second axis "Time" [s] from 0, one point a second
};

// Throws instead of using a gtest check, so a failed library call leaves makeContainerWith at once
// and the test ends before runTool is given a half-made container.
void require(bool condition, const std::string& what) {
  if (!condition) throw std::runtime_error("making the test container failed: " + what);
}

// A container with these header items (values left as made) and one spectrum.
void makeContainerWith(const std::string& path, const std::vector<HeaderItem>& items) {
  DataDirectory* header = orv_createDataDirectory(0);
  for (const HeaderItem& item : items) {
    DataDescriptor* d = orv_createDataDescriptor(item.name.c_str(), item.timePoints > 0 ? 2 : 1);
    // The null check stands first in the chain, so a descriptor that could not be made is not
    // passed on to orv_setAxisType.
    require(d != nullptr && orv_setAxisType(d, 0, item.type) == 0, item.name);
    // Text items keep the point count they were created with, which info lists as variable length;
    // the numeric ones hold a single value.
    if (item.type != TYPE_ASCII_STRING) require(orv_setAxisNPts(d, 0, 1) == 0, item.name);
    if (item.timePoints > 0) {
      // The axis starts at 0, so its last point lies at timePoints - 1: 5 points run over 0 .. 4
      // in steps of 1, which is the range the tests expect info to print.
      require(orv_setAxisName(d, 1, "Time") == 0 && orv_setAxisUnits(d, 1, "s") == 0 &&
                  orv_setAxisNPts(d, 1, item.timePoints) == 0 &&
                  orv_setAxisMinValue(d, 1, 0) == 0 &&
                  orv_setAxisMaxValue(d, 1, item.timePoints - 1) == 0,
              item.name);
    }
    require(orv_addEntry(header, d) == 0, item.name);
  }
  DataDirectory* subfiles = orv_createDataDirectory(0);
  DataDescriptor* spectrum = orv_createDataDescriptor("Spectrum", 1);
  require(spectrum != nullptr && orv_setAxisType(spectrum, 0, TYPE_FLOAT) == 0 &&
              orv_setAxisNPts(spectrum, 0, 1) == 0 && orv_addEntry(subfiles, spectrum) == 0,
          "Spectrum");
  OrvFile* file = orv_create(path.c_str(), "tests", "orvtool tests", "repeated items", header,
                             subfiles, 1, FLAG_TVALUE_TABLE | FLAG_INDEX_TABLE);
  // Failure is told by the pointer value -1 here, unlike the descriptors above, which are checked
  // for null.
  require(file != reinterpret_cast<OrvFile*>(-1), "orv_create");
  const float value = 1;
  // The chain fixes the order: the value is set in the file's data block, then the subfile is
  // written, then the file is closed. A step that fails keeps the later ones from running.
  require(orv_writeParam(orv_getSubfileDataBlock(file), "Spectrum", 0, &value, 1) == 0 &&
              orv_writeSubfile(file, 0, 0) == 0 && orv_close(file) == 0,
          "the subfile");
}

// What info lists between the header directory's title and the subfile directory's.
std::string headerListing(const std::string& out) {
  // Both searches take the first match, so no text that info prints earlier, the path included,
  // may contain these titles.
  const size_t start = out.find("header directory");
  const size_t end = out.find("subfile directory");
  // Returning the whole output makes the caller's comparison fail with that output in its message.
  if (start == std::string::npos || end == std::string::npos) return "no directories in: " + out;
  // The title line stays in the result, so the expected texts begin with the item count.
  return out.substr(start, end - start);
}

// Families of numbered items, alike but for their numbers and interleaved, as an importer of
// many files writes them; a pair and a family whose members differ, too few to join; a long
// run of alike items with other names; a short one, and after it numbered pairs (as from two
// files) alike in all but their names.
std::vector<HeaderItem> repeatingItems() {
  std::vector<HeaderItem> items;
  // Interleaving puts "File k" at index 2k - 2 and "Gain k" at 2k - 1, so the two families end at
  // 22 and 23. The expected indices in the tests depend on the order and number of the items made
  // here, 65 in all.
  for (int k = 1; k <= 12; ++k) {
    items.push_back({"File " + std::to_string(k), TYPE_ASCII_STRING});
    items.push_back({"Gain " + std::to_string(k), TYPE_DOUBLE});
  }
  items.push_back({"Lamp 1", TYPE_INT});
  items.push_back({"Lamp 2", TYPE_INT});
  // The double in the middle leaves just two alike members, "Scan 1" and "Scan 3", so all three
  // are expected on lines of their own.
  items.push_back({"Scan 1", TYPE_INT});
  items.push_back({"Scan 2", TYPE_DOUBLE});
  items.push_back({"Scan 3", TYPE_INT});
  // Three alike members are enough to be joined, where the two "Lamp" items are not. They share
  // their second axis too, which is then listed once for the family.
  for (int k = 1; k <= 3; ++k) items.push_back({"Trace " + std::to_string(k), TYPE_FLOAT, 5});
  // Letters instead of numbers keep these from being a numbered family: the 12 peaks are joined as
  // a run of neighbours, while the 9 notes below are too few.
  for (char c = 'A'; c <= 'L'; ++c) items.push_back({std::string("Peak ") + c, TYPE_DOUBLE});
  for (char c = 'A'; c <= 'I'; ++c) items.push_back({std::string("Note ") + c, TYPE_ASCII_STRING});
  // The outer loop runs over the numbers, so "Operator 1" and "Operator 2" are six places apart.
  // With the notes before them these make 21 text items in a row, yet each is expected on its own
  // line: the numbered names must not lengthen the run of notes or form one themselves.
  for (const char* k : {"1", "2"}) {
    for (const char* field : {"Operator ", "Site ", "Sample ", "Cell ", "Batch ", "Lens "})
      items.push_back({field + std::string(k), TYPE_ASCII_STRING});
  }
  return items;
}

TEST(ContainerInfo, ShowsRepeatedItemsOnOneLine) {
  TempFolder folder;
  const std::string path = folder.path("repeats.orv");
  makeContainerWith(path, repeatingItems());
  const ToolResult result = runTool({"info", path});
  ASSERT_EQ(result.status, 0) << result.err;
  // The ranges of interleaved families overlap: 0 .. 22 and 1 .. 23 give the first and last index
  // of a family, and the count of 12 tells that not every index between belongs to it.
  EXPECT_EQ(headerListing(result.out),
            "header directory (65 items)\n"
            "  0 .. 22  \"File 1\" .. \"File 12\": 12 items, 8-bit text of variable length\n"
            "  1 .. 23  \"Gain 1\" .. \"Gain 12\": 12 items, double\n"
            "  24  \"Lamp 1\": int\n"
            "  25  \"Lamp 2\": int\n"
            "  26  \"Scan 1\": int\n"
            "  27  \"Scan 2\": double\n"
            "  28  \"Scan 3\": int\n"
            "  29 .. 31  \"Trace 1\" .. \"Trace 3\": 3 items, float\n"
            "       axis 1: \"Time\" [s] computed, 5 points, 0 .. 4\n"
            "  32 .. 43  \"Peak A\" .. \"Peak L\": 12 items, double\n"
            "  44  \"Note A\": 8-bit text of variable length\n"
            "  45  \"Note B\": 8-bit text of variable length\n"
            "  46  \"Note C\": 8-bit text of variable length\n"
            "  47  \"Note D\": 8-bit text of variable length\n"
            "  48  \"Note E\": 8-bit text of variable length\n"
            "  49  \"Note F\": 8-bit text of variable length\n"
            "  50  \"Note G\": 8-bit text of variable length\n"
            "  51  \"Note H\": 8-bit text of variable length\n"
            "  52  \"Note I\": 8-bit text of variable length\n"
            "  53  \"Operator 1\": 8-bit text of variable length\n"
            "  54  \"Site 1\": 8-bit text of variable length\n"
            "  55  \"Sample 1\": 8-bit text of variable length\n"
            "  56  \"Cell 1\": 8-bit text of variable length\n"
            "  57  \"Batch 1\": 8-bit text of variable length\n"
            "  58  \"Lens 1\": 8-bit text of variable length\n"
            "  59  \"Operator 2\": 8-bit text of variable length\n"
            "  60  \"Site 2\": 8-bit text of variable length\n"
            "  61  \"Sample 2\": 8-bit text of variable length\n"
            "  62  \"Cell 2\": 8-bit text of variable length\n"
            "  63  \"Batch 2\": 8-bit text of variable length\n"
            "  64  \"Lens 2\": 8-bit text of variable length\n");
}

TEST(ContainerInfo, ShowsEveryItemWithAll) {
  TempFolder folder;
  const std::string path = folder.path("repeats.orv");
  const std::vector<HeaderItem> items = repeatingItems();
  makeContainerWith(path, items);
  const ToolResult result = runTool({"info", "--all", path});
  ASSERT_EQ(result.status, 0) << result.err;
  std::string expected = "header directory (65 items)\n";
  for (size_t i = 0; i < items.size(); ++i) {
    // The last branch may say float because repeatingItems uses just four types; an item of a
    // fifth type needs a branch here.
    const char* type = items[i].type == TYPE_ASCII_STRING ? "8-bit text of variable length"
                       : items[i].type == TYPE_DOUBLE     ? "double"
                       : items[i].type == TYPE_INT        ? "int"
                                                          : "float";
    expected += "  " + std::to_string(i) + "  \"" + items[i].name + "\": " + type + "\n";
    // The fixed axis text fits because the items that have a time axis all have 5 points.
    if (items[i].timePoints > 0)
      expected += "       axis 1: \"Time\" [s] computed, 5 points, 0 .. 4\n";
  }
  EXPECT_EQ(headerListing(result.out), expected);
}

TEST(ContainerInfo, ListsAContainerWithoutRepeatsAsAll) {
  TempFolder folder;
  const std::string path = folder.path("c.orv");
  makeContainer(path);
  const ToolResult summary = runTool({"info", path});
  const ToolResult all = runTool({"info", "--all", path});
  ASSERT_EQ(summary.status, 0) << summary.err;
  // Whole outputs are compared, not just the header listing, so --all may not change the rest of
  // the report either.
  EXPECT_EQ(summary.out, all.out);
  // Equal outputs could both be wrong, so the items are also looked for as consecutive lines of
  // their own.
  EXPECT_NE(summary.out.find("  0  \"Title\": 8-bit text of variable length\n"
                             "  1  \"Gain\": double\n"
                             "  2  \"Counts\": int\n"),
            std::string::npos)
      << summary.out;
}

}  // namespace
}  // namespace orvtool::test
