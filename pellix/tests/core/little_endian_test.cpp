// Golden bytes of the little-endian loads and stores.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "spc/little_endian.h"

namespace pellix::spc {
namespace {

// Pins the byte order of the load and store functions against fixed bytes. Stores and loads are
// checked apart, because a round trip alone would pass if both had the same wrong order.
TEST(LittleEndian, StoresLeastSignificantByteFirst) {
  std::array<uint8_t, 8> b{};
  storeU16(b.data(), 0x1234);
  EXPECT_EQ(b[0], 0x34);
  EXPECT_EQ(b[1], 0x12);
  storeU32(b.data(), 0x89ABCDEFu);
  EXPECT_EQ(b, (std::array<uint8_t, 8>{0xEF, 0xCD, 0xAB, 0x89, 0, 0, 0, 0}));
  storeU64(b.data(), 0x0102030405060708ull);
  EXPECT_EQ(b, (std::array<uint8_t, 8>{8, 7, 6, 5, 4, 3, 2, 1}));
  // -2 is 0xFFFFFFFE in two's complement, so the lowest byte is 0xFE and the other three are 0xFF.
  storeI32(b.data(), -2);
  EXPECT_EQ(b[0], 0xFE);
  EXPECT_EQ(b[3], 0xFF);
  // The bits of 1.0f are 0x3F800000.
  storeF32(b.data(), 1.0f);
  EXPECT_EQ(b[0], 0x00);
  EXPECT_EQ(b[2], 0x80);
  EXPECT_EQ(b[3], 0x3F);
  storeF64(b.data(), -2.0);
  EXPECT_EQ(b, (std::array<uint8_t, 8>{0, 0, 0, 0, 0, 0, 0, 0xC0}));
}

TEST(LittleEndian, LoadsWhatWasStored) {
  const std::array<uint8_t, 8> b{0x00, 0x80, 0xFF, 0x7F, 0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(loadU16(b.data()), 0x8000);
  EXPECT_EQ(loadI16(b.data()), -32768);
  EXPECT_EQ(loadU32(b.data()), 0x7FFF8000u);
  // Starting one byte in takes 80 FF 7F 01, so the load must also work where the address is not a
  // multiple of 4.
  EXPECT_EQ(loadI32(b.data() + 1), static_cast<int32_t>(0x017FFF80u));
  EXPECT_EQ(loadU64(b.data()), 0x040302017FFF8000ull);
  const std::array<uint8_t, 4> one{0x00, 0x00, 0x80, 0x3F};
  EXPECT_EQ(loadF32(one.data()), 1.0f);
  const std::array<uint8_t, 8> half{0, 0, 0, 0, 0, 0, 0xE0, 0x3F};
  EXPECT_EQ(loadF64(half.data()), 0.5);
}

}  // namespace
}  // namespace pellix::spc
