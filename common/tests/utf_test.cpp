// UTF-8 and UTF-16 both ways: well-formed text round trips, malformed input becomes U+FFFD
// exactly where it is, wherever it falls among runs of ASCII.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "unicode/utf.h"

namespace {

// One row, with the same text in both encodings or, for malformed input, the input on one side and
// the expected result on the other. The strings carry their own length, so a row can hold a NUL.
struct Case {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

TEST(Utf, ConvertsMixedText) {
  // Literals holding a NUL need the explicit length, or the string would end at it. The é before
  // "abc" is a literal of its own because a hex escape takes in every hex digit that follows.
  const Case cases[] = {
      {"empty", "", u""},
      {"ASCII", "plain text, 0123456789", u"plain text, 0123456789"},
      {"NUL and DEL", std::string("a\0\x7f", 3), std::u16string(u"a\0\x7f", 3)},
      {"two, three and four bytes", "d\xc3\xa9j\xc3\xa0 \xe4\xb8\xad \xf0\x9d\x84\x9e",
       u"d\u00e9j\u00e0 \u4e2d \U0001D11E"},
      {"non-ASCII first and last",
       "\xc3\xa9"
       "abcdefghijklmnop"
       "\xc3\xa9",
       u"\u00e9abcdefghijklmnop\u00e9"},
      {"U+FFFF and U+10FFFF", "\xef\xbf\xbf\xf4\x8f\xbf\xbf", u"\uffff\U0010FFFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unicode::utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(unicode::utf16ToUtf8(c.utf16), c.utf8);
  }
}

// Checked one way only, since U+FFFD cannot give back the bytes it replaced. The number of
// replacements follows decodeUtf8: C0 is refused as a lead byte, so AF is then judged alone and
// two come out, while E0 80 AF is consumed whole before its value 0x2F is found to be below 0x800,
// giving one. In E4 B8 7A the z is not a continuation byte, so it is left in place and converted
// next.
TEST(Utf, ReplacesMalformedUtf8) {
  const Case cases[] = {
      {"a lone lead byte", "\xc3", u"\ufffd"},
      {"a lead byte before ASCII", "ab\xc3z", u"ab\ufffdz"},
      {"overlong", "\xc0\xaf", u"\ufffd\ufffd"},
      {"overlong in three bytes, taken whole", "\xe0\x80\xaf", u"\ufffd"},
      {"an encoded surrogate", "\xed\xa0\x80x", u"\ufffdx"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", u"\ufffd"},
      {"a lone continuation byte", "abcdefgh\x80ijklmnop", u"abcdefgh\ufffdijklmnop"},
      {"bytes F5 to FF", "\xf5\xff", u"\ufffd\ufffd"},
      {"a sequence cut short by ASCII", "\xe4\xb8z", u"\ufffdz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unicode::utf8ToUtf16(c.utf8), c.utf16);
  }
}

TEST(Utf, ReplacesUnpairedSurrogates) {
  const Case cases[] = {
      {"high then ASCII",
       "a\xef\xbf\xbd"
       "b",
       std::u16string{u'a', char16_t(0xD800), u'b'}},
      {"low alone", "\xef\xbf\xbd", std::u16string{char16_t(0xDC00)}},
      {"high at the end", "abcdefghi\xef\xbf\xbd", std::u16string(u"abcdefghi") + char16_t(0xDBFF)},
      {"low before high", "\xef\xbf\xbd\xef\xbf\xbd",
       std::u16string{char16_t(0xDC00), char16_t(0xD800)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unicode::utf16ToUtf8(c.utf16), c.utf8);
  }
}

// ASCII is taken in blocks: a character that is not ASCII converts the same at any offset.
TEST(Utf, ConvertsAtEveryOffsetInARunOfAscii) {
  // Offsets 0 to 19 pass through two whole blocks of eight in asciiPrefix: at 7 the é is the last
  // unit of the first block, at 8 the first unit of the second.
  for (size_t before = 0; before < 20; ++before) {
    SCOPED_TRACE(before);
    const std::string ascii(before, 'x');
    const std::u16string wide(before, u'x');
    EXPECT_EQ(unicode::utf8ToUtf16(ascii + "\xc3\xa9" + ascii), wide + u"\u00e9" + wide);
    EXPECT_EQ(unicode::utf16ToUtf8(wide + u"\u00e9" + wide), ascii + "\xc3\xa9" + ascii);
    EXPECT_EQ(unicode::utf8ToUtf16(ascii + "\xff"), wide + u"\ufffd");
    EXPECT_EQ(unicode::utf16ToUtf8(wide + char16_t(0xDC00)), ascii + "\xef\xbf\xbd");
  }
}

// File names keep every byte: UTF-8 as it is, each byte that starts no character as
// U+DC00 + its value (one such unit per byte, however far a malformed sequence reached).
TEST(Utf, CarriesEveryByteOfAFileName) {
  const Case cases[] = {
      {"UTF-8", "d\xc3\xa9j\xc3\xa0 \xf0\x9d\x84\x9e.spc", u"d\u00e9j\u00e0 \U0001D11E.spc"},
      {"a Latin-1 byte", "caf\xe9.spc", u"caf\xdce9.spc"},
      {"a lead byte before a continuation and ASCII", "\xe9\x80z", u"\xdce9\xdc80z"},
      {"overlong", "\xc0\xaf", u"\xdcc0\xdcaf"},
      {"an encoded surrogate", "\xed\xa0\x80", u"\xdced\xdca0\xdc80"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", u"\xdcf4\xdc90\xdc80\xdc80"},
      {"U+FFFD itself", "\xef\xbf\xbd", u"\ufffd"},
      {"bytes F5 to FF after a run of ASCII", "abcdefghij\xf5\xff", u"abcdefghij\xdcf5\xdcff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unicode::fileNameToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(unicode::fileNameFromUtf16(c.utf16), c.utf8);
  }
}

// Texts that are the form of no name have none, so that they reach no file rather than
// another: the name of the bytes they would make is held otherwise.
TEST(Utf, FindsNoFileNameForTextsNoNameGives) {
  const std::pair<const char*, std::u16string> cases[] = {
      {"a high surrogate alone", u"a\xd800.spc"},
      {"a low surrogate below U+DC80", u"\xdc41"},
      {"carried bytes that make U+00E9", u"\xdcc3\xdca9.spc"},
      {"carried bytes that make U+20AC after ASCII", u"x\xdce2\xdc82\xdcac"},
      {"a carried ASCII byte", std::u16string{char16_t(0xDC7F)}},
  };
  for (const auto& [name, text] : cases) {
    EXPECT_EQ(unicode::fileNameFromUtf16(text), std::nullopt) << name;
  }
}

// Every name of one or two bytes, and random names of high bytes, come back byte for byte.
TEST(Utf, EveryFileNameComesBack) {
  const auto roundTrip = [](const std::string& name) {
    const std::optional<std::string> back =
        unicode::fileNameFromUtf16(unicode::fileNameToUtf16(name));
    return back == name;
  };
  for (int a = 0; a < 256; ++a) {
    ASSERT_TRUE(roundTrip(std::string(1, static_cast<char>(a)))) << a;
    for (int b = 0; b < 256; ++b) {
      ASSERT_TRUE(roundTrip({static_cast<char>(a), static_cast<char>(b)})) << a << " " << b;
    }
  }
  std::mt19937 random(5);
  std::uniform_int_distribution<int> byte(0x7E, 0xFF), length(1, 12);
  for (int k = 0; k < 100000; ++k) {
    std::string name(static_cast<size_t>(length(random)), '\0');
    for (char& c : name) c = static_cast<char>(byte(random));
    ASSERT_TRUE(roundTrip(name)) << k;
  }
}

}  // namespace
