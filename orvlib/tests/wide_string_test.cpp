/*
 * Pins down WideString's conversion between 8-bit text and 16-bit units, its copying into a
 * caller's buffer, comparison, growth and argument checks. Each test builds its own strings, so
 * they share no state and can run in any order. The expected values are literals, so a change in
 * widening or truncation shows up directly.
 */
#include "io/wide_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/exceptions.h"

namespace orv {
namespace {

TEST(WideString, WidensBytesBySignExtensionAndHandsBackTheLowByte) {
  const WideString s = WideString::fromCString("a\xE9\x7F\x80");
  ASSERT_EQ(s.length(), 4);
  EXPECT_EQ(s.charAt(0), 0x0061);
  EXPECT_EQ(s.charAt(1), 0xFFE9);
  EXPECT_EQ(s.charAt(2), 0x007F);
  EXPECT_EQ(s.charAt(3), 0xFF80);
  char out[8];
  EXPECT_EQ(s.copyOut(out, 7), 4);
  EXPECT_STREQ(out, "a\xE9\x7F\x80");
}

TEST(WideString, CopyOutFollowsTheTextOutRule) {
  struct Case {
    int bufferLength;
    const char* written;  // null: the buffer is untouched
  };
  // The length does not count the terminator: with 3, "abc" fills bytes 0 to 2 and the NUL lands
  // in byte 3. Length 0 writes nothing, not even a NUL.
  const Case cases[] = {{0, nullptr}, {3, "abc"}, {6, "abcdef"}, {10, "abcdef"}};
  const WideString s = WideString::fromCString("abcdef");
  for (const Case& c : cases) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    // The result is the full length, 6, even when fewer characters fit, so a caller can detect
    // truncation.
    EXPECT_EQ(s.copyOut(buffer, c.bufferLength), 6) << c.bufferLength;
    if (c.written == nullptr) {
      EXPECT_EQ(buffer[0], '#');
    } else {
      const size_t n = std::strlen(c.written);
      EXPECT_EQ(std::string(buffer, n + 1), std::string(c.written, n + 1)) << c.bufferLength;
      EXPECT_EQ(buffer[n + 1], '#') << "wrote past the terminator";
    }
  }
  EXPECT_EQ(s.copyOut(nullptr, 0), 6);
}

TEST(WideString, EqualityIsExactAndCaseSensitive) {
  EXPECT_TRUE(WideString::fromCString("Spectrum").equals(WideString::fromCString("Spectrum")));
  EXPECT_FALSE(WideString::fromCString("Spectrum").equals(WideString::fromCString("spectrum")));
  EXPECT_FALSE(WideString::fromCString("ab").equals(WideString::fromCString("abc")));
  const uint16_t wide[] = {0xFFE9};
  EXPECT_TRUE(WideString(wide, 1).equals(WideString::fromCString("\xE9")));
}

TEST(WideString, GrowOnlyLengthens) {
  WideString s = WideString::fromCString("ab");
  s.grow(5);
  EXPECT_EQ(s.length(), 5);
  EXPECT_EQ(s.charAt(4), 0);
  // A smaller length is ignored rather than cutting the string.
  s.grow(1);
  EXPECT_EQ(s.length(), 5);
}

TEST(WideString, RefusesBadArguments) {
  EXPECT_THROW(WideString::fromCString(nullptr), NullPointerException);
  EXPECT_THROW(WideString("x", -1), IllegalArgumentException);
  const WideString s = WideString::fromCString("ab");
  EXPECT_THROW(s.charAt(2), IndexOutOfBoundsException);
  EXPECT_THROW(s.charAt(-1), IndexOutOfBoundsException);
  // A null buffer fails only with a nonzero length; copyOut(nullptr, 0) above is a valid length
  // query.
  EXPECT_THROW(s.copyOut(nullptr, 4), NullPointerException);
  char buffer[4];
  EXPECT_THROW(s.copyOut(buffer, -1), IllegalArgumentException);
}

}  // namespace
}  // namespace orv
