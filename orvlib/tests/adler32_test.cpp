#include "io/adler32.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/exceptions.h"

namespace orv {
namespace {

// The definition, summed byte by byte with a reduction after every byte.
int64_t referenceAdler(const std::vector<uint8_t>& bytes) {
  uint32_t a = 1, b = 0;
  for (uint8_t byte : bytes) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (static_cast<int64_t>(b) << 16) | a;
}

TEST(Adler32, StartsAtOneAndMatchesKnownValues) {
  Adler32 sum;
  EXPECT_EQ(sum.getValue(), 1);
  const uint8_t text[] = {'W', 'i', 'k', 'i', 'p', 'e', 'd', 'i', 'a'};
  EXPECT_EQ(sum.update(text, 0, 9), 0x11E60398);
  sum.reset();
  EXPECT_EQ(sum.getValue(), 1);
}

TEST(Adler32, LongRunsOfHighBytesReduceCorrectly) {
  // 0xFF bytes push the sums past the point where a reduction is due.
  std::vector<uint8_t> bytes(100000, 0xFF);
  for (size_t i = 0; i < bytes.size(); i += 7) bytes[i] = static_cast<uint8_t>(i);
  Adler32 sum;
  sum.update(bytes.data(), 0, 60000);
  sum.update(bytes.data(), 60000, 40000);
  EXPECT_EQ(sum.getValue(), referenceAdler(bytes));
  EXPECT_EQ(sum.getValue() >> 32, 0);
}

// A vectorised sum takes the bytes in blocks: ranges that start and end anywhere against
// those blocks and against the 5552-byte reduction interval give the definition's value.
TEST(Adler32, EveryAlignmentAndLengthMatchesTheDefinition) {
  std::vector<uint8_t> bytes(70000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 7));
  const int32_t lengths[] = {1,  7,  15, 16,  17,   31,   32,   33,
                             63, 64, 65, 255, 5551, 5552, 5553, 65536 + 11};
  for (int32_t offset = 0; offset < 8; ++offset) {
    for (const int32_t length : lengths) {
      const std::vector<uint8_t> range(bytes.begin() + offset, bytes.begin() + offset + length);
      Adler32 sum;
      EXPECT_EQ(sum.update(bytes.data(), offset, length), referenceAdler(range))
          << "offset " << offset << ", length " << length;
    }
  }
}

TEST(Adler32, OffsetSelectsTheStartAndZeroLengthChangesNothing) {
  const uint8_t bytes[] = {9, 9, 'a', 'b', 'c'};
  Adler32 sum;
  EXPECT_EQ(sum.update(bytes, 2, 3), referenceAdler({'a', 'b', 'c'}));
  const int64_t before = sum.getValue();
  EXPECT_EQ(sum.update(bytes, 5, 0), before);
}

TEST(Adler32, RefusesMissingBufferAndNegativeRange) {
  Adler32 sum;
  const uint8_t byte = 0;
  EXPECT_THROW(sum.update(nullptr, 0, 1), NullPointerException);
  EXPECT_THROW(sum.update(&byte, -1, 1), IndexOutOfBoundsException);
  EXPECT_THROW(sum.update(&byte, 0, -1), IndexOutOfBoundsException);
  EXPECT_EQ(sum.getValue(), 1);
}

}  // namespace
}  // namespace orv
