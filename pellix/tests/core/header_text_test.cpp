// The header's text fields.
#include <gtest/gtest.h>

#include <string>

#include "spc/header_text.h"

namespace pellix::spc {
namespace {

// Checks how text is read from and written to fixed-width header fields. Reading stops at the
// first NUL or at the field's width, whichever comes first, while writing gives up the last byte
// to a closing NUL. A field filled to its end can therefore be read but not written.
TEST(HeaderText, ReadsUpToTheFirstNulNeverBeyondTheField) {
  HeaderImage h{};
  for (size_t i = 0; i < 9; ++i) h[header::kFsource.offset + i] = static_cast<uint8_t>('a' + i);
  h[header::kFsource.offset + 9] = 'Z';  // the next field
  EXPECT_EQ(readText(h, header::kFsource), "abcdefghi");
  h[header::kFsource.offset + 3] = 0;
  EXPECT_EQ(readText(h, header::kFsource), "abc");
}

TEST(HeaderText, WritingCutsToTheWidthLessOneAndKeepsTheNeighbours) {
  HeaderImage h{};
  h.fill(0xEE);
  writeText(h, header::kFsource, "123456789012");
  // The field is 9 bytes wide, so 8 of the 12 characters stay and the ninth byte becomes the NUL.
  EXPECT_EQ(readText(h, header::kFsource), "12345678");
  EXPECT_EQ(h[header::kFsource.offset + 8], 0);
  EXPECT_EQ(h[header::kFsource.offset - 1], 0xEE);
  EXPECT_EQ(h[header::kFsource.offset + 9], 0xEE);
  writeText(h, header::kFsource, "ab");
  EXPECT_EQ(readText(h, header::kFsource), "ab");
  // A shorter text must clear the rest of the field, or "345678" of the old one would linger
  // behind the NUL.
  for (size_t i = 2; i < 9; ++i) EXPECT_EQ(h[header::kFsource.offset + i], 0) << i;
  writeText(h, header::kFcmnt, std::string(200, 'c'));
  EXPECT_EQ(readText(h, header::kFcmnt), std::string(129, 'c'));
  writeText(h, header::kFmethod, std::string(47, 'm'));
  EXPECT_EQ(readText(h, header::kFmethod), std::string(47, 'm'));
  writeText(h, header::kFmethod, "");
  EXPECT_EQ(readText(h, header::kFmethod), "");
}

}  // namespace
}  // namespace pellix::spc
