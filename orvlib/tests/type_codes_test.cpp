/*
 * Pins the storage size of ten values for each type code, and the lookup between type names and
 * codes.
 */
#include "data/type_codes.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(TypeCodes, ValueBytesOfEveryType) {
  struct Case {
    int32_t type;
    int64_t bytesOfTen;
  };
  // Texts are not plain multiples: ten characters take 4 + 2 * 10 = 24 bytes as TYPE_STRING, with
  // a count in front, and 10 + 1 = 11 as TYPE_ASCII_STRING, with a closing NUL.
  const Case cases[] = {
      {NO_TYPE, 0},
      {TYPE_BYTE, 10},
      {TYPE_BOOLEAN, 10},
      {TYPE_CHAR, 20},
      {TYPE_SHORT, 20},
      {TYPE_INT, 40},
      {TYPE_LONG, 80},
      {TYPE_FLOAT, 40},
      {TYPE_DOUBLE, 80},
      {TYPE_COMPLEX, 80},
      {TYPE_DCOMPLEX, 160},
      {TYPE_RGB, 30},
      {TYPE_COLOR4, 40},
      {TYPE_STRING, 24},
      {TYPE_ASCII_STRING, 11},
      {TYPE_SHORT_BFP, 28},
      {TYPE_INT_BFP, 56},
      // Codes that are not types take no bytes.
      {13, 0},
      {49, 0},
      {54, 0},
      {-5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(valueBytes(c.type, 10), c.bytesOfTen) << c.type;
}

TEST(TypeCodes, NamesAndMembership) {
  EXPECT_EQ(typeCodeFromName("TYPE_FLOAT"), TYPE_FLOAT);
  EXPECT_EQ(typeCodeFromName("NO_TYPE"), NO_TYPE);
  EXPECT_EQ(typeCodeFromName("TYPE_ASCII_STRING"), TYPE_ASCII_STRING);
  // Names match by exact case; one that does not match gives -1.
  EXPECT_EQ(typeCodeFromName("type_float"), -1);
  EXPECT_TRUE(isTypeCode(TYPE_INT_BFP));
  EXPECT_FALSE(isTypeCode(13));
}

}  // namespace
}  // namespace orv
