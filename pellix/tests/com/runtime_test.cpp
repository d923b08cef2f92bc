// The Linux stand-in for the COM runtime: BSTR layout, per-thread error information, the
// in-process registry and the code pages.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "com_runtime/registry.h"
#include "com_runtime/text_coding.h"
#include "support/com_helpers.h"

namespace pellix::test {
namespace {

// A BSTR points at its first character, with the length in bytes stored in the four bytes ahead of
// it. "abc" therefore carries 3 * 2 = 6 there; the closing zero is written but not counted.
TEST(Bstr, HasTheStandardLayout) {
  BSTR text = SysAllocString(u"abc");
  ASSERT_NE(text, nullptr);
  uint32_t bytes = 0;
  // Copied out with memcpy, so the prefix is read as plain bytes whatever the type of the
  // characters behind it.
  std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(text) - 4, 4);
  EXPECT_EQ(bytes, 6u);
  EXPECT_EQ(SysStringLen(text), 3u);
  EXPECT_EQ(text[3], u'\0');
  SysFreeString(text);

  // Embedded zeros count; a null source leaves zeros; a null BSTR is empty.
  BSTR withZero = SysAllocStringLen(u"a\0b", 3);
  EXPECT_EQ(SysStringLen(withZero), 3u);
  SysFreeString(withZero);
  // Two characters are asked for without a source. Index 0 is the first of them and index 2 the
  // terminator just past the length.
  BSTR blank = SysAllocStringLen(nullptr, 2);
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank[0], 0);
  EXPECT_EQ(blank[2], 0);
  SysFreeString(blank);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  SysFreeString(nullptr);

  // A length whose byte count does not fit the 32-bit field is refused, not wrapped.
  EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
  // Doubled, 0x80000000 is 2^32, which would wrap to 0, and 0xFFFFFFFF would wrap to 0xFFFFFFFE.
  // Either wrapped count would describe a block smaller than the length asked for.
  EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
}

TEST(ErrorInfo, BelongsToTheThreadThatSetIt) {
  ComPtr<ICreateErrorInfo> created;
  ASSERT_EQ(CreateErrorInfo(reinterpret_cast<ICreateErrorInfo**>(created.out())), S_OK);
  created->SetDescription(const_cast<LPOLESTR>(u"on the main thread"));
  ComPtr<IErrorInfo> info;
  // SetErrorInfo takes the reading interface, so the object made through ICreateErrorInfo is asked
  // for its IErrorInfo first.
  ASSERT_EQ(created->QueryInterface(IID_IErrorInfo, info.out()), S_OK);
  ASSERT_EQ(SetErrorInfo(0, info.get()), S_OK);

  // Starts as E_FAIL, so S_FALSE can only have come from the thread. The join ends the thread
  // before the value is read.
  HRESULT elsewhere = E_FAIL;
  std::thread([&] { elsewhere = takeErrorInfo().taken; }).join();
  EXPECT_EQ(elsewhere, S_FALSE);

  // The other thread's attempt took nothing away: the description is still here. No source was
  // set, so it reads as empty.
  const ErrorReport report = takeErrorInfo();
  EXPECT_EQ(report.taken, S_OK);
  EXPECT_EQ(report.description, u"on the main thread");
  EXPECT_EQ(report.source, u"");
  EXPECT_EQ(takeErrorInfo().taken, S_FALSE) << "taking it clears it";
}

TEST(Registry, ComparesKeysWithoutCaseAndDeletesWholeTrees) {
  using registry::Classes;
  // Writing one value makes the keys above it too, which is why Test.Key\Sub exists below without
  // a value of its own. Test.Key0 shares the leading text of Test.Key but is its sibling, so a
  // deletion that went by text prefix alone would wrongly take it.
  registry::setValue(Classes::machine, u"Test.Key\\Sub\\Deeper", u"Name", u"data");
  registry::setValue(Classes::machine, u"Test.Key0", u"", u"neighbour");
  EXPECT_TRUE(registry::keyExists(Classes::machine, u"test.key\\SUB"));
  EXPECT_EQ(registry::value(Classes::machine, u"TEST.KEY\\sub\\deeper", u"name"), u"data");
  // The key exists but its unnamed value was never set, and that is told apart from an empty text.
  EXPECT_EQ(registry::value(Classes::machine, u"Test.Key\\Sub\\Deeper", u""), std::nullopt);
  // The user's classes are apart from the machine's.
  EXPECT_FALSE(registry::keyExists(Classes::user, u"Test.Key"));
  EXPECT_FALSE(registry::deleteTree(Classes::user, u"Test.Key"));

  EXPECT_TRUE(registry::deleteTree(Classes::machine, u"test.KEY"));
  EXPECT_FALSE(registry::keyExists(Classes::machine, u"Test.Key"));
  EXPECT_FALSE(registry::keyExists(Classes::machine, u"Test.Key\\Sub\\Deeper"));
  EXPECT_EQ(registry::value(Classes::machine, u"Test.Key0", u""), u"neighbour");
  EXPECT_FALSE(registry::deleteTree(Classes::machine, u"Test.Key"));
  // Removes the neighbour too, so that no key of this test is left for the tests that follow in
  // the same process.
  registry::deleteTree(Classes::machine, u"Test.Key0");
}

TEST(Registry, AnswersProgIdsOfRegisteredClassesOnlyTheUsersFirst) {
  using registry::Classes;
  constexpr CLSID kClass = {
      0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  EXPECT_EQ(guidText(kClass), u"{01234567-89AB-CDEF-0123-456789ABCDEF}");
  // The text has 38 characters, braces included, and needs a 39th place for the terminator. One
  // place short gives 0, not a cut text.
  OLECHAR tooShort[38];
  EXPECT_EQ(StringFromGUID2(kClass, tooShort, 38), 0);
  const std::u16string classKey = u"CLSID\\{01234567-89AB-CDEF-0123-456789ABCDEF}";
  // Turns a lookup into one text to compare: the ProgID, "none" for an unregistered class or
  // "failed" for another result. It also checks that the out pointer is set exactly on success.
  // The caller owns the string, so it is freed here, after it has been copied.
  auto progIdOfClass = [&]() -> std::u16string {
    LPOLESTR progId = nullptr;
    const HRESULT result = ProgIDFromCLSID(kClass, &progId);
    const std::u16string text = result == S_OK                  ? textOf(progId)
                                : result == REGDB_E_CLASSNOTREG ? u"none"
                                                                : u"failed";
    EXPECT_EQ(progId != nullptr, result == S_OK);
    CoTaskMemFree(progId);
    return text;
  };

  EXPECT_EQ(progIdOfClass(), u"none");
  // Written in lower case under the machine's classes, while the lookup starts from the CLSID, so
  // the match has to ignore case here as well.
  registry::setValue(Classes::machine, u"clsid\\{01234567-89ab-cdef-0123-456789abcdef}\\ProgID",
                     u"", u"Test.Class.1");
  EXPECT_EQ(progIdOfClass(), u"Test.Class.1");
  registry::setValue(Classes::user, classKey + u"\\ProgID", u"", u"Test.UserClass.1");
  EXPECT_EQ(progIdOfClass(), u"Test.UserClass.1");
  // With the machine's entry gone the user's still answers; once both are gone the class is
  // unregistered again, as at the start.
  registry::deleteTree(Classes::machine, classKey);
  EXPECT_EQ(progIdOfClass(), u"Test.UserClass.1");
  registry::deleteTree(Classes::user, classKey);
  EXPECT_EQ(progIdOfClass(), u"none");
}

TEST(CodePages, MapWindows1252BothWays) {
  struct Case {
    const char* bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"plain", u"plain"},
      {"\x80 \x8A \x9F", u"\u20ac \u0160 \u0178"},
      {"caf\xe9 \xb5m \xff", u"caf\u00e9 \u00b5m \u00ff"},
      {"\x81\x8d\x8f\x90\x9d", u"\u0081\u008d\u008f\u0090\u009d"},  // undefined in 1252
  };
  // Each row is checked in both directions. The five bytes without a character in the code page
  // map to the control codes of the same number, so they too come back unchanged.
  for (const Case& c : cases) {
    EXPECT_EQ(text::fromWindows1252(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(text::toWindows1252(c.text), c.bytes) << c.bytes;
  }
  // The first two characters take one UTF-16 unit each and U+1F600 takes a surrogate pair: four
  // units, four question marks.
  EXPECT_EQ(text::toWindows1252(u"\u0100\u4e2d\U0001F600"), "????") << "one '?' per code unit";
}

TEST(CodePages, MapPathsAsUtf8) {
  // The path mixes sequences of one to four bytes. U+1D11E is a surrogate pair in UTF-16 but must
  // become one four-byte sequence, not two of three bytes.
  EXPECT_EQ(text::toUtf8(u"d\u00e9j\u00e0/\u4e2d/\U0001D11E.spc"),
            "d\xc3\xa9j\xc3\xa0/\xe4\xb8\xad/\xf0\x9d\x84\x9e.spc");
  EXPECT_EQ(text::fromUtf8("d\xc3\xa9j\xc3\xa0/\xe4\xb8\xad/\xf0\x9d\x84\x9e.spc"),
            u"d\u00e9j\u00e0/\u4e2d/\U0001D11E.spc");
  // Unpaired surrogates and malformed bytes become U+FFFD.
  EXPECT_EQ(text::toUtf8(std::u16string{u'a', char16_t(0xD800), u'b', char16_t(0xDC00)}),
            "a\xef\xbf\xbd"
            "b\xef\xbf\xbd");
  // The number of replacements is part of the contract. A cut-off sequence gives one; C0 can start
  // no valid sequence, so it and the stray AF give one each; a complete sequence for a forbidden
  // code point gives one for all its bytes, and the x after it survives.
  EXPECT_EQ(text::fromUtf8("\xc3"), u"\ufffd");
  EXPECT_EQ(text::fromUtf8("\xc0\xaf"), u"\ufffd\ufffd") << "overlong";
  EXPECT_EQ(text::fromUtf8("\xed\xa0\x80x"), u"\ufffdx") << "encoded surrogate";
  EXPECT_EQ(text::fromUtf8("\xf4\x90\x80\x80"), u"\ufffd") << "beyond U+10FFFF";
}

}  // namespace
}  // namespace pellix::test
