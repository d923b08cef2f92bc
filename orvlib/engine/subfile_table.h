#pragma once

#include <cstdint>
#include <vector>

namespace orv {

class InputDataStream;
class OutputDataStream;
namespace platform {
class File;
}

// Per subfile, the file offset of its record and its tValue, each in a column that exists
// only when the container's flags ask for it. Held in memory while the container is open.
// Of two neighbouring tValues `low` <= `high` around t: whether t is nearer to `low`, a tie
// going to `high`. Distances rather than the midpoint: (low + high) / 2 rounds onto `low`
// when the two are adjacent doubles, and overflows for large ones, either of which would
// send a t equal to `low` to `high`.
inline bool nearerToLow(double low, double high, double t) { return t - low < high - t; }

class SubfileTable {
 public:
  SubfileTable(bool hasOffsetColumn, bool hasTValueColumn, int32_t initialCapacity);

  bool hasOffsetColumn() const { return hasOffsetColumn_; }
  bool hasTValueColumn() const { return hasTValueColumn_; }
  int32_t count() const { return lastIndex_ + 1; }
  int32_t capacity() const { return capacity_; }

  // A value for a missing column is dropped.
  void append(double tValue, int64_t offset);
  void set(int32_t index, double tValue, int64_t offset);
  double tValueAt(int32_t index) const;   // OrvException "No tValue table" without the column
  int64_t offsetAt(int32_t index) const;  // OrvException without the column
  // Index of the entry nearest to t, for tValues that rise with the index; ties go up.
  // Any column gives the result of the plain bisection; a rising one gets it faster.
  int32_t nearestIndex(double t) const;

  int32_t entrySize() const {
    return 8 * ((hasOffsetColumn_ ? 1 : 0) + (hasTValueColumn_ ? 1 : 0));
  }
  int64_t storedSize() const { return static_cast<int64_t>(entrySize()) * count(); }
  // Loads size / entrySize entries stored at `offset`; the caller has checked the region
  // lies inside the file.
  void read(platform::File& file, int64_t offset, int32_t size, InputDataStream& stream);
  // Stores the table at `offset` and returns the bytes written.
  int64_t write(platform::File& file, int64_t offset, OutputDataStream& stream) const;

  // The Adler-32 of the columns as `write` stores them, after a running value.
  uint32_t checksum(uint32_t sum) const;

  // Removes entries first..last; the offsets behind them move down by removedBytes.
  void deleteRange(int32_t first, int32_t last, int64_t removedBytes);
  // Keeps only entries first..last; their offsets move down by shift.
  void keepRange(int32_t first, int32_t last, int64_t shift);

 private:
  void grow();
  void store(int32_t index, double tValue, int64_t offset);
  // Neighbouring tValues around `index` that are out of order (a NaN counts as out of order).
  int32_t descentsAround(int32_t index) const;
  // Counts the descents and takes the samples afresh from the whole column.
  void indexColumn();

  bool hasOffsetColumn_;
  bool hasTValueColumn_;
  int32_t capacity_;
  int32_t lastIndex_ = -1;
  std::vector<double> tValues_;
  std::vector<int64_t> recordOffsets_;
  int64_t descents_ = 0;         // pairs of neighbours out of order in the tValue column
  std::vector<double> samples_;  // every 64th tValue, from the first: a coarse column to search
};

}  // namespace orv
