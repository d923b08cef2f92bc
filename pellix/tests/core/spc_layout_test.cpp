// The packed date and the layout codes.
#include <gtest/gtest.h>

#include "spc/spc_layout.h"

namespace pellix::spc {
namespace {

// Checks the packed date and the choice of layout from the flag bits. The date is one 32-bit
// number with the year from bit 20, month from 16, day from 11, hour from 6 and the minute below;
// packDate and unpackDate have to agree on these places.
TEST(SpcLayout, PackedDateHoldsEachPartInItsBits) {
  const uint32_t packed = packDate(2018, 6, 18, 9, 5);
  EXPECT_EQ(packed, (2018u << 20) | (6u << 16) | (18u << 11) | (9u << 6) | 5u);
  const DateTime d = unpackDate(packed);
  EXPECT_EQ(d.year, 2018u);
  EXPECT_EQ(d.month, 6u);
  EXPECT_EQ(d.day, 18u);
  EXPECT_EQ(d.hour, 9u);
  EXPECT_EQ(d.minute, 5u);
}

TEST(SpcLayout, PartsWiderThanTheirFieldsSpillIntoTheNext) {
  // The minute has 6 bits, so 64 becomes one hour; 32 hours likewise become a day and 16 months a
  // year.
  EXPECT_EQ(packDate(0, 0, 0, 0, 64), packDate(0, 0, 0, 1, 0));
  EXPECT_EQ(packDate(0, 0, 0, 32, 0), packDate(0, 0, 1, 0, 0));
  EXPECT_EQ(packDate(0, 16, 0, 0, 0), packDate(1, 0, 0, 0, 0));
  // The year has 12 bits; what is above them falls away.
  EXPECT_EQ(unpackDate(packDate(0x5000 | 1997, 3, 9, 8, 46)).year, 1997u);
  EXPECT_EQ(unpackDate(0xFFFFFFFFu).year, 4095u);
}

TEST(SpcLayout, LayoutComesFromTxvalsAndTxyxys) {
  EXPECT_EQ(layoutFromFlags(0), kLayoutEvenX);
  EXPECT_EQ(layoutFromFlags(kTxyxys | kTmulti), kLayoutEvenX);
  EXPECT_EQ(layoutFromFlags(kTxvals), kLayoutCommonX);
  EXPECT_EQ(layoutFromFlags(kTxvals | kTxyxys), kLayoutXPerSpectrum);
  EXPECT_EQ(layoutFromFlags(0xFF), kLayoutXPerSpectrum);
}

}  // namespace
}  // namespace pellix::spc
