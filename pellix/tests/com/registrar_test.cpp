// Reading the registration script: its table of trees and values, and the scripts it refuses.
#include <gtest/gtest.h>

#include "com/registrar.h"

namespace pellix::com {
namespace {

platform::OleString ole(std::u16string_view text) { return platform::OleString(text.begin(), text.end()); }

const Replacements kReplacements = {{"MODULE", ole(u"/lib/p\u00e9llix %CLSID%.so")}, {"CLSID", ole(u"{C}")}};

TEST(RegistrationScript, ReadsTreesAndValues) {
  const auto entries = parseRegistrationScript(
      "# comment\r\n"
      "tree\tVendor.Class\r\n"
      "value\tVendor.Class\t@\tThe Class\n"
      "\n"
      "tree\tCLSID\\%CLSID%\n"
      "value\tclsid\\%CLSID%\\InprocServer32\t\tThreadingModel\tApartment\n"
      "value\tCLSID\\%CLSID%\\InprocServer32\t@\t%MODULE%",
      kReplacements);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->trees.size(), 2u);
  EXPECT_EQ(entries->trees[0], ole(u"Vendor.Class"));
  EXPECT_EQ(entries->trees[1], ole(u"CLSID\\{C}"));
  ASSERT_EQ(entries->values.size(), 3u);
  EXPECT_EQ(entries->values[0].key, ole(u"Vendor.Class"));
  EXPECT_EQ(entries->values[0].name, ole(u""));
  EXPECT_EQ(entries->values[0].data, ole(u"The Class"));
  EXPECT_EQ(entries->values[1].key, ole(u"clsid\\{C}\\InprocServer32"));
  EXPECT_EQ(entries->values[1].name, ole(u"ThreadingModel"));
  // A replacement is not read again for further replacements.
  EXPECT_EQ(entries->values[2].data, ole(u"/lib/p\u00e9llix %CLSID%.so"));
}

TEST(RegistrationScript, RefusesWhatUnregistrationCouldNotUndo) {
  struct Case {
    const char* name;
    const char* script;
  };
  const Case cases[] = {
      {"value before its tree", "value\tA\t@\tx\ntree\tA\n"},
      {"value beside its tree", "tree\tCLSID\\{C}\nvalue\tCLSID\\{C}0\t@\tx\n"},
      {"value above its tree", "tree\tA\\B\nvalue\tA\t@\tx\n"},
      {"unknown replacement", "tree\tA\nvalue\tA\t@\t%LIBID%\n"},
      {"unclosed replacement", "tree\tA\nvalue\tA\t@\t%MODULE\n"},
      {"unknown keyword", "tree\tA\nkey\tA\n"},
      {"missing data", "tree\tA\nvalue\tA\t@\n"},
      {"tree without key", "tree\n"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(parseRegistrationScript(c.script, kReplacements).has_value()) << c.name;
  }
}

}  // namespace
}  // namespace pellix::com
