/*
 * Checks the shape rules of a DataDescriptor: which dimensions, axis indexes and point counts it
 * accepts, and how the point count and the stored size follow from them. Axis 0 describes the
 * value and the higher axes the coordinates, and both results must follow each later setter call.
 * Sizes too large to represent are capped instead of wrapping.
 */
#include "data/data_descriptor.h"

#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "data/type_codes.h"

namespace orv {
namespace {

DataDescriptor make(const char* name, int32_t nbrDim) {
  return DataDescriptor(WideString::fromCString(name), nbrDim);
}

TEST(DataDescriptor, StartsEmpty) {
  const DataDescriptor d = make("Spectrum", 2);
  EXPECT_EQ(d.nbrDim(), 2);
  EXPECT_EQ(d.nbrPoints(), 0);
  EXPECT_EQ(d.sizePrefixed(), 0);
  // All four axis slots can be read, whatever nbrDim is.
  for (int32_t axis = 0; axis < 4; ++axis) {
    EXPECT_TRUE(d.axisName(axis).isEmpty());
    EXPECT_TRUE(d.axisUnits(axis).isEmpty());
    EXPECT_EQ(d.axisType(axis), 0);
    EXPECT_EQ(d.axisNPts(axis), 0);
    EXPECT_EQ(d.axisMinValue(axis), 0.0);
    EXPECT_EQ(d.axisMaxValue(axis), 0.0);
  }
}

TEST(DataDescriptor, RefusesBadShape) {
  EXPECT_THROW(make("", 1), IllegalArgumentException);
  EXPECT_THROW(make("x", 0), IllegalArgumentException);
  EXPECT_THROW(make("x", 5), IllegalArgumentException);
  DataDescriptor d = make("x", 1);
  // The axis index is checked against the four slots and not against nbrDim; 0 to 3 are valid even
  // for one dimension.
  EXPECT_THROW(d.axisType(4), IllegalArgumentException);
  EXPECT_THROW(d.setAxisType(-1, TYPE_INT), IllegalArgumentException);
  d.setAxisNPts(0, 3);
  EXPECT_THROW(d.setAxisNPts(0, 0), IllegalArgumentException);
  EXPECT_EQ(d.axisNPts(0), 3) << "a refused nPts leaves the descriptor unchanged";
}

TEST(DataDescriptor, NbrPointsIsTheProductOfTheCoordinateAxes) {
  DataDescriptor scalar = make("x", 1);
  scalar.setAxisNPts(0, 7);
  EXPECT_EQ(scalar.nbrPoints(), 1) << "axis 0 is no factor";

  DataDescriptor cube = make("cube", 3);
  cube.setAxisType(0, TYPE_SHORT);
  cube.setAxisNPts(0, 1);
  cube.setAxisNPts(1, 4);
  cube.setAxisNPts(2, 5);
  // 4 * 5 = 20 points of one two-byte short make 40 bytes.
  EXPECT_EQ(cube.nbrPoints(), 20);
  EXPECT_EQ(cube.staticSize(), 40);
  cube.setAxisNPts(0, 2);
  EXPECT_EQ(cube.nbrPoints(), 20);
  EXPECT_EQ(cube.staticSize(), 80) << "axis 0 scales the stored size";
  cube.setAxisNPts(2, 6);
  EXPECT_EQ(cube.nbrPoints(), 24);
  EXPECT_EQ(cube.staticSize(), 96);
}

TEST(DataDescriptor, StaticSizeAddsStoredCoordinateArrays) {
  DataDescriptor spectrum = make("Spectrum", 2);
  spectrum.setAxisType(0, TYPE_FLOAT);
  spectrum.setAxisNPts(0, 1);
  spectrum.setAxisNPts(1, 1024);
  // Axis 1 has no type yet, so no coordinates are stored and 1024 floats remain; with a double
  // type, 1024 * 8 bytes are added.
  EXPECT_EQ(spectrum.staticSize(), 4096) << "computed x axis";
  spectrum.setAxisType(1, TYPE_DOUBLE);
  EXPECT_EQ(spectrum.staticSize(), 4096 + 8192);

  DataDescriptor parameter = make("Gain", 1);
  parameter.setAxisType(0, TYPE_DOUBLE);
  parameter.setAxisNPts(0, 1);
  EXPECT_EQ(parameter.staticSize(), 8);
}

TEST(DataDescriptor, HugeShapesNeverWrap) {
  DataDescriptor d = make("huge", 4);
  d.setAxisType(0, TYPE_DOUBLE);
  d.setAxisNPts(0, 1);
  for (int32_t axis = 1; axis < 4; ++axis) d.setAxisNPts(axis, 100000);
  // 100000 cubed is 10^15, far above INT32_MAX. Eight times that would still fit in 64 bits, yet
  // the size goes to its maximum as well once the point count is capped.
  EXPECT_EQ(d.nbrPoints(), INT32_MAX);
  EXPECT_EQ(d.staticSize(), INT64_MAX);
}

}  // namespace
}  // namespace orv
