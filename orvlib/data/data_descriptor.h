#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "io/wide_string.h"

namespace orv {

class InputDataStream;
class OutputDataStream;

// One named item of a data block: element type, and up to four axes. Axis 0 describes the
// values (type, fixed string length or size factor); axes 1..nbrDim-1 are coordinate axes,
// with a stored coordinate array for TYPE_FLOAT or TYPE_DOUBLE, computed from the range for
// NO_TYPE.
class DataDescriptor {
 public:
  static constexpr int32_t kMaxDims = 4;

  DataDescriptor(WideString name, int32_t nbrDim);  // IllegalArgumentException "name", "nbrDim"

  const WideString& name() const { return name_; }
  int32_t nbrDim() const { return nbrDim_; }
  int32_t nbrPoints() const { return nbrPoints_; }
  int32_t sizePrefixed() const { return sizePrefixed_; }
  void setSizePrefixed(int32_t value) { sizePrefixed_ = value; }

  // Axis fields; every axis argument is checked (IllegalArgumentException "axis").
  const WideString& axisName(int32_t axis) const { return axes_[checked(axis)].name; }
  const WideString& axisUnits(int32_t axis) const { return axes_[checked(axis)].units; }
  int32_t axisType(int32_t axis) const { return axes_[checked(axis)].type; }
  int32_t axisNPts(int32_t axis) const { return axes_[checked(axis)].nPts; }
  double axisMinValue(int32_t axis) const { return axes_[checked(axis)].minValue; }
  double axisMaxValue(int32_t axis) const { return axes_[checked(axis)].maxValue; }
  void setAxisName(int32_t axis, WideString text) { axes_[checked(axis)].name = std::move(text); }
  void setAxisUnits(int32_t axis, WideString text) { axes_[checked(axis)].units = std::move(text); }
  void setAxisType(int32_t axis, int32_t type) { axes_[checked(axis)].type = type; }
  void setAxisMinValue(int32_t axis, double value) { axes_[checked(axis)].minValue = value; }
  void setAxisMaxValue(int32_t axis, double value) { axes_[checked(axis)].maxValue = value; }
  // nPts of at least 1 (IllegalArgumentException "nPts"); recomputes nbrPoints.
  void setAxisNPts(int32_t axis, int32_t nPts);
  // Any count as a description file gives it; recomputes nbrPoints.
  void storeAxisNPts(int32_t axis, int32_t nPts);

  // Product of the coordinate axes' point counts (1 for a single axis).
  void recomputeNbrPoints();
  // Static size of the data part: the value bytes of axisNPts[0] × ... × axisNPts[nbrDim-1];
  // INT64_MAX for a shape no block can hold (too large, or a count below 0).
  int64_t dataSize() const;
  // Size of coordinate axis j's stored array (0 for a computed axis).
  int64_t axisDataSize(int32_t axis) const;
  // dataSize() plus every coordinate array.
  int64_t staticSize() const;

  // Stored record: name, nbrDim and sizePrefixed, then name, units, type, points and range of
  // each axis in use.
  int64_t storedSize() const;
  void write(OutputDataStream& stream) const;
  // Builds a descriptor from its record, with the checks of a new one.
  static std::unique_ptr<DataDescriptor> read(InputDataStream& stream);

  // A descriptor belongs to at most one directory.
  bool inDirectory() const { return inDirectory_; }
  void markInDirectory() { inDirectory_ = true; }

 private:
  struct Axis {
    WideString name;
    WideString units;
    int32_t type = 0;
    int32_t nPts = 0;
    double minValue = 0.0;
    double maxValue = 0.0;
  };

  static int32_t checked(int32_t axis);

  WideString name_;
  int32_t nbrDim_;
  int32_t sizePrefixed_ = 0;
  int32_t nbrPoints_ = 0;
  std::array<Axis, kMaxDims> axes_{};
  bool inDirectory_ = false;
};

}  // namespace orv
