// Reading the registration script (ATL registrar syntax): its table of trees and values,
// and the scripts it refuses.
#include <gtest/gtest.h>

#include "com/registrar.h"

namespace pellix::com {
namespace {

// Gives registration scripts to the parser and compares the tables it returns; no registry is
// involved. One accepted script shows how nested keys become full paths, and a list of bad scripts
// must each yield no result at all. Both tests share the same replacements. This helper builds the
// expected platform strings by copying one char16_t at a time, which suits characters that fit in
// a single unit.
platform::OleString ole(std::u16string_view text) {
  return platform::OleString(text.begin(), text.end());
}

// The MODULE text contains %CLSID% itself. A second pass over it would produce {C} there, and the
// check of the server path would fail.
const Replacements kReplacements = {{"MODULE", ole(u"/lib/p\u00e9llix %CLSID%.so")},
                                    {"CLSID", ole(u"{C}")}};

TEST(RegistrationScript, ReadsTreesAndValues) {
  // Mixes line endings and the case of the keywords, neither of which may matter.
  const auto entries = parseRegistrationScript(
      "HKCR\r\n"
      "{\r\n"
      "\tForceRemove Vendor.Class = s 'The Class'\r\n"
      "\tnoremove CLSID\n"
      "\t{\n"
      "\t\tFORCEREMOVE %CLSID%\n"
      "\t\t{\n"
      "\t\t\t'Inproc Server' = S '%MODULE%' { Val ThreadingModel = s 'it''s' }\n"
      "\t\t}\n"
      "\t}\n"
      "}\n",
      kReplacements);
  ASSERT_TRUE(entries.has_value());
  // Only the ForceRemove keys are trees. The NoRemove key CLSID adds just its name to the path, so
  // %CLSID% below it becomes CLSID\{C}.
  ASSERT_EQ(entries->trees.size(), 2u);
  EXPECT_EQ(entries->trees[0], ole(u"Vendor.Class"));
  EXPECT_EQ(entries->trees[1], ole(u"CLSID\\{C}"));
  ASSERT_EQ(entries->values.size(), 3u);
  EXPECT_EQ(entries->values[0].key, ole(u"Vendor.Class"));
  // An empty name stands for the key's default value, written in the script directly after the key
  // name.
  EXPECT_EQ(entries->values[0].name, ole(u""));
  EXPECT_EQ(entries->values[0].data, ole(u"The Class"));
  EXPECT_EQ(entries->values[1].key, ole(u"CLSID\\{C}\\Inproc Server"));
  EXPECT_EQ(entries->values[1].name, ole(u""));
  // A replacement is not read again for further replacements.
  EXPECT_EQ(entries->values[1].data, ole(u"/lib/p\u00e9llix %CLSID%.so"));
  // A Val entry belongs to the key whose braces enclose it, so it shares the path of the value
  // before it.
  EXPECT_EQ(entries->values[2].key, ole(u"CLSID\\{C}\\Inproc Server"));
  EXPECT_EQ(entries->values[2].name, ole(u"ThreadingModel"));
  // A doubled quote inside quoted text stands for one quote: 'it''s' is read as it's.
  EXPECT_EQ(entries->values[2].data, ole(u"it's"));
}

TEST(RegistrationScript, RefusesMalformedScriptsAndWhatUnregistrationCouldNotUndo) {
  struct Case {
    const char* name;
    std::string script;
  };
  // Builds a script that is well formed apart from its depth. The root and the 100000 nested keys
  // open 100001 braces, and the last loop closes as many because it includes its upper bound. A
  // reader that recursed without a limit could exhaust the stack here.
  std::string deep = "HKCR { ForceRemove A";
  for (int i = 0; i < 100000; ++i) deep += " { B";
  deep += " = s 'x'";
  for (int i = 0; i <= 100000; ++i) deep += " }";
  // Values outside a ForceRemove key are refused because removing the trees would leave them
  // behind.
  const Case cases[] = {
      {"value outside every tree", "HKCR { NoRemove A = s 'x' }"},
      {"named value outside every tree", "HKCR { NoRemove A { val n = s 'x' } }"},
      {"plain key outside every tree", "HKCR { A { ForceRemove B = s 'x' } }"},
      {"NoRemove inside a tree", "HKCR { ForceRemove A { NoRemove B = s 'x' } }"},
      {"key that holds no value", "HKCR { ForceRemove A { B } }"},
      {"empty key name", "HKCR { ForceRemove '' = s 'x' }"},
      {"unknown replacement", "HKCR { ForceRemove A = s '%LIBID%' }"},
      {"unclosed replacement", "HKCR { ForceRemove A = s '%MODULE' }"},
      {"value that is no text", "HKCR { ForceRemove A { val n = d '1' } }"},
      {"data that is not quoted", "HKCR { ForceRemove A = s x }"},
      {"missing data", "HKCR { ForceRemove A = s }"},
      {"unclosed quote", "HKCR { ForceRemove A = s 'x }"},
      {"quote inside a word", "HKCR { ForceRemove A = s 'x'y }"},
      {"unsupported keyword", "HKCR { Delete A }"},
      {"unclosed key", "HKCR { ForceRemove A = s 'x'"},
      {"brace without a key", "HKCR { { } }"},
      {"other root key", "HKLM { ForceRemove A = s 'x' }"},
      {"no root key", "ForceRemove A = s 'x'"},
      {"text after the last brace", "HKCR { ForceRemove A = s 'x' } }"},
      {"nesting beyond any class", deep},
  };
  for (const Case& c : cases) {
    // Checks only that the script is refused, not for which reason, so a new case should contain a
    // single mistake.
    EXPECT_FALSE(parseRegistrationScript(c.script, kReplacements).has_value()) << c.name;
  }
}

}  // namespace
}  // namespace pellix::com
