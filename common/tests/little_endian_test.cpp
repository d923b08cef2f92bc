// Golden bytes of the little-endian loads and stores.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "coding/little_endian.h"

namespace {

// The stores share one array, so bytes left by one are still there for the next, and the
// whole-array checks depend on this order.
TEST(LittleEndian, StoresLeastSignificantByteFirst) {
  std::array<uint8_t, 8> b{};
  little_endian::store<uint16_t>(b.data(), 0x1234);
  EXPECT_EQ(b[0], 0x34);
  EXPECT_EQ(b[1], 0x12);
  // Bytes 4 to 7 have not been written yet, so the zeros expected there show that a four-byte
  // store stops after four bytes.
  little_endian::store<uint32_t>(b.data(), 0x89ABCDEFu);
  EXPECT_EQ(b, (std::array<uint8_t, 8>{0xEF, 0xCD, 0xAB, 0x89, 0, 0, 0, 0}));
  little_endian::store<uint64_t>(b.data(), 0x0102030405060708ull);
  EXPECT_EQ(b, (std::array<uint8_t, 8>{8, 7, 6, 5, 4, 3, 2, 1}));
  little_endian::store<int32_t>(b.data(), -2);
  EXPECT_EQ(b[0], 0xFE);
  EXPECT_EQ(b[3], 0xFF);
  // 1.0f has the bit pattern 0x3F800000, so its bytes are 00 00 80 3F.
  little_endian::store<float>(b.data(), 1.0f);
  EXPECT_EQ(b[0], 0x00);
  EXPECT_EQ(b[2], 0x80);
  EXPECT_EQ(b[3], 0x3F);
  little_endian::store<double>(b.data(), -2.0);
  EXPECT_EQ(b, (std::array<uint8_t, 8>{0, 0, 0, 0, 0, 0, 0, 0xC0}));
}

TEST(LittleEndian, LoadsWhatWasStored) {
  const std::array<uint8_t, 8> b{0x00, 0x80, 0xFF, 0x7F, 0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(little_endian::load<uint16_t>(b.data()), 0x8000);
  EXPECT_EQ(little_endian::load<int16_t>(b.data()), -32768);
  EXPECT_EQ(little_endian::load<uint32_t>(b.data()), 0x7FFF8000u);
  // Bytes 80 FF 7F 01 make 0x017FFF80. This load and the one above start one byte apart, so at
  // least one is unaligned.
  EXPECT_EQ(little_endian::load<int32_t>(b.data() + 1), static_cast<int32_t>(0x017FFF80u));
  EXPECT_EQ(little_endian::load<uint64_t>(b.data()), 0x040302017FFF8000ull);
  const std::array<uint8_t, 4> one{0x00, 0x00, 0x80, 0x3F};
  EXPECT_EQ(little_endian::load<float>(one.data()), 1.0f);
  const std::array<uint8_t, 8> half{0, 0, 0, 0, 0, 0, 0xE0, 0x3F};
  EXPECT_EQ(little_endian::load<double>(half.data()), 0.5);
}

}  // namespace
