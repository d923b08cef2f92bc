#include "engine/subfile_table.h"

#include <algorithm>
#include <cmath>

#include "base/exceptions.h"
#include "coding/little_endian.h"
#include "io/adler32.h"
#include "io/data_stream.h"
#include "platform/platform.h"

namespace orv {

namespace {
constexpr int32_t kChunkEntries = 1024;
constexpr int kSampleShift = 6;  // every 64th tValue is sampled
constexpr int64_t kBlock = int64_t{1} << kSampleShift;
}  // namespace

SubfileTable::SubfileTable(bool hasOffsetColumn, bool hasTValueColumn, int32_t initialCapacity)
    : hasOffsetColumn_(hasOffsetColumn),
      hasTValueColumn_(hasTValueColumn),
      capacity_(std::max(initialCapacity, 0)) {
  if (hasTValueColumn_) tValues_.resize(static_cast<size_t>(capacity_));
  if (hasOffsetColumn_) recordOffsets_.resize(static_cast<size_t>(capacity_));
}

void SubfileTable::grow() {
  // 100 at first, then a quarter more each time.
  const int64_t grown =
      capacity_ == 0 ? 100 : std::max<int64_t>(static_cast<int64_t>(capacity_ * 1.25), 100);
  capacity_ = static_cast<int32_t>(std::min<int64_t>(grown, INT32_MAX));
  if (hasTValueColumn_) tValues_.resize(static_cast<size_t>(capacity_));
  if (hasOffsetColumn_) recordOffsets_.resize(static_cast<size_t>(capacity_));
}

void SubfileTable::append(double tValue, int64_t offset) {
  if (lastIndex_ + 1 >= capacity_) grow();
  ++lastIndex_;
  store(lastIndex_, tValue, offset);
  if (!hasTValueColumn_) return;
  if (lastIndex_ > 0 && !(tValues_[lastIndex_ - 1] <= tValue)) ++descents_;
  if (lastIndex_ % kBlock == 0) samples_.push_back(tValue);
}

void SubfileTable::set(int32_t index, double tValue, int64_t offset) {
  if (index < 0 || index > lastIndex_) throw IllegalArgumentException("index");
  if (hasTValueColumn_) descents_ -= descentsAround(index);
  store(index, tValue, offset);
  if (!hasTValueColumn_) return;
  descents_ += descentsAround(index);
  if (index % kBlock == 0) samples_[static_cast<size_t>(index / kBlock)] = tValue;
}

void SubfileTable::store(int32_t index, double tValue, int64_t offset) {
  if (hasTValueColumn_) tValues_[index] = tValue;
  if (hasOffsetColumn_) recordOffsets_[index] = offset;
}

int32_t SubfileTable::descentsAround(int32_t index) const {
  int32_t n = 0;
  if (index > 0 && !(tValues_[index - 1] <= tValues_[index])) ++n;
  if (index < lastIndex_ && !(tValues_[index] <= tValues_[index + 1])) ++n;
  return n;
}

void SubfileTable::indexColumn() {
  descents_ = 0;
  samples_.clear();
  if (!hasTValueColumn_) return;
  for (int32_t i = 1; i <= lastIndex_; ++i) {
    if (!(tValues_[i - 1] <= tValues_[i])) ++descents_;
  }
  for (int64_t i = 0; i <= lastIndex_; i += kBlock)
    samples_.push_back(tValues_[static_cast<size_t>(i)]);
}

double SubfileTable::tValueAt(int32_t index) const {
  if (!hasTValueColumn_) throw OrvException("No tValue table");
  if (index < 0 || index > lastIndex_) throw IllegalArgumentException("index");
  return tValues_[index];
}

int64_t SubfileTable::offsetAt(int32_t index) const {
  if (!hasOffsetColumn_) throw OrvException();
  if (index < 0 || index > lastIndex_) throw IllegalArgumentException("index");
  return recordOffsets_[index];
}

namespace {

// Interpolation goes on while its guesses land this close to t, counted in the bracket's
// mean spacing; further off, the values do not lie near a line and the samples are faster.
constexpr double kNearGuess = 256.0;
constexpr int kGuesses = 4;

// Of rising v with v[lo] <= t < v[hi], the first index above t.
int64_t bisect(const double* v, int64_t lo, int64_t hi, double t) {
  while (hi - lo > 1) {
    const int64_t mid = lo + (hi - lo) / 2;
    (t < v[mid] ? hi : lo) = mid;
  }
  return hi;
}

// The first index whose value is above t (count when none; a NaN t is above nothing), in
// count >= 2 values that rise, with samples[k] = v[k * 64]. Times recorded at a steady rate
// lie close to a line: guesses by interpolation inside the bracket find t in one or two
// cache lines. Each guess must land near t to earn the next; otherwise the samples, which
// are small enough to stay in cache, bring the bracket down to one block of 64 values.
// A lookup thus costs a few guesses and a short bisection where a bisection of the whole
// column misses the cache at each of its last levels.
int64_t firstAbove(const double* v, int64_t count, const std::vector<double>& samples, double t) {
  const int64_t last = count - 1;
  if (!(t >= v[0])) return t < v[0] ? 0 : count;
  if (t >= v[last]) return count;
  int64_t lo = 0, hi = last;  // kept to v[lo] <= t < v[hi]
  for (int k = 0; k < kGuesses; ++k) {
    // NaN or 0 when the span overflows; then the guess is lo.
    const double span = v[hi] - v[lo];
    const double fraction = (t - v[lo]) / span;
    const int64_t guess = fraction >= 0 && fraction < 1
                              ? lo + static_cast<int64_t>(fraction * static_cast<double>(hi - lo))
                              : lo;
    const double at = v[guess];
    if (at <= t) {
      if (t < v[guess + 1]) return guess + 1;
      lo = guess + 1;
    } else {
      hi = guess;
    }
    if (hi - lo <= kBlock) return bisect(v, lo, hi, t);
    if (!(std::abs(t - at) < kNearGuess * span / static_cast<double>(hi - lo))) break;
  }
  // samples[first] <= v[lo] <= t, and samples[end] > t unless end is past the samples.
  int64_t first = lo >> kSampleShift;
  int64_t end = std::min<int64_t>((hi >> kSampleShift) + 1, static_cast<int64_t>(samples.size()));
  while (end - first > 1) {
    const int64_t mid = first + (end - first) / 2;
    (t < samples[static_cast<size_t>(mid)] ? end : first) = mid;
  }
  return bisect(v, std::max(lo, first << kSampleShift), std::min(hi, end << kSampleShift), t);
}

}  // namespace

int32_t SubfileTable::nearestIndex(double t) const {
  if (lastIndex_ < 0) throw IllegalArgumentException("No subfiles");
  if (!hasTValueColumn_) throw OrvException("No tValue table");
  int32_t lo = 0;
  int32_t hi = lastIndex_;
  if (descents_ == 0 && lastIndex_ >= 2) {
    // Where the bisection below ends on rising values: around the first value above t.
    const auto above =
        static_cast<int32_t>(firstAbove(tValues_.data(), lastIndex_ + 1, samples_, t));
    lo = std::clamp(above - 1, 0, lastIndex_ - 1);
    hi = lo + 1;
  } else {
    do {
      const int32_t mid = lo + (hi - lo) / 2;
      if (t < tValues_[mid]) {
        hi = mid;
      } else {
        lo = mid;
      }
    } while (hi - lo > 1);
  }
  return nearerToLow(tValues_[lo], tValues_[hi], t) ? lo : hi;
}

namespace {

// Reads or writes one column in chunks of at most 1024 entries through `buffer`.
template <typename T>
void readColumn(platform::File& file, int64_t& position, std::vector<T>& column,
                InputDataStream& stream, std::vector<uint8_t>& buffer) {
  for (size_t i = 0; i < column.size();) {
    const int32_t chunk = static_cast<int32_t>(std::min<size_t>(kChunkEntries, column.size() - i));
    const int32_t bytes = chunk * 8;
    if (file.read(position, buffer.data(), bytes) != bytes) throw IOException("File corrupted");
    stream.setBuffer(buffer.data(), bytes);
    if constexpr (std::is_same_v<T, double>) {
      stream.readDouble(column.data() + i, chunk);
    } else {
      stream.readLong(column.data() + i, chunk);
    }
    position += bytes;
    i += static_cast<size_t>(chunk);
  }
}

template <typename T>
void writeColumn(platform::File& file, int64_t& position, const std::vector<T>& column,
                 int32_t count, OutputDataStream& stream, std::vector<uint8_t>& buffer) {
  for (int32_t i = 0; i < count;) {
    const int32_t chunk = std::min(kChunkEntries, count - i);
    const int32_t bytes = chunk * 8;
    stream.setBuffer(buffer.data(), bytes);
    if constexpr (std::is_same_v<T, double>) {
      stream.writeDouble(column.data() + i, chunk);
    } else {
      stream.writeLong(column.data() + i, chunk);
    }
    file.write(position, buffer.data(), bytes);
    position += bytes;
    i += chunk;
  }
}

}  // namespace

void SubfileTable::read(platform::File& file, int64_t offset, int32_t size,
                        InputDataStream& stream) {
  const int32_t count = entrySize() == 0 ? 0 : size / entrySize();
  capacity_ = count;
  if (hasOffsetColumn_) recordOffsets_.assign(static_cast<size_t>(count), 0);
  if (hasTValueColumn_) tValues_.assign(static_cast<size_t>(count), 0.0);
  std::vector<uint8_t> buffer(static_cast<size_t>(kChunkEntries) * 8);
  int64_t position = offset;
  if (hasOffsetColumn_) readColumn(file, position, recordOffsets_, stream, buffer);
  if (hasTValueColumn_) readColumn(file, position, tValues_, stream, buffer);
  lastIndex_ = count - 1;
  indexColumn();
}

int64_t SubfileTable::write(platform::File& file, int64_t offset, OutputDataStream& stream) const {
  std::vector<uint8_t> buffer(static_cast<size_t>(kChunkEntries) * 8);
  int64_t position = offset;
  if (hasOffsetColumn_) writeColumn(file, position, recordOffsets_, count(), stream, buffer);
  if (hasTValueColumn_) writeColumn(file, position, tValues_, count(), stream, buffer);
  return storedSize();
}

uint32_t SubfileTable::checksum(uint32_t sum) const {
  std::vector<uint8_t> bytes;
  const auto add = [&](const auto& column) {
    bytes.resize(8 * static_cast<size_t>(count()));
    for (int32_t i = 0; i < count(); ++i)
      little_endian::store(bytes.data() + 8 * static_cast<size_t>(i), column[static_cast<size_t>(i)]);
    sum = adler32Sum(sum, bytes.data(), bytes.size());
  };
  if (hasOffsetColumn_) add(recordOffsets_);
  if (hasTValueColumn_) add(tValues_);
  return sum;
}

namespace {

// An offset moved down. Fixed-size records are found by their size, not by this column, so
// it can hold any number a file stored: the difference wraps rather than overflows.
int64_t shifted(int64_t offset, int64_t by) {
  return static_cast<int64_t>(static_cast<uint64_t>(offset) - static_cast<uint64_t>(by));
}

// The entries of `column` outside first..last (removing) or inside it (keeping), exactly.
template <typename T>
void cut(std::vector<T>& column, int32_t count, int32_t first, int32_t last, bool keep) {
  std::vector<T> result;
  if (keep) {
    result.assign(column.begin() + first, column.begin() + last + 1);
  } else {
    result.assign(column.begin(), column.begin() + first);
    result.insert(result.end(), column.begin() + last + 1, column.begin() + count);
  }
  column = std::move(result);
}

}  // namespace

void SubfileTable::deleteRange(int32_t first, int32_t last, int64_t removedBytes) {
  if (first < 0 || last < first || last > lastIndex_) throw IllegalArgumentException("index");
  const int32_t count = this->count();
  if (hasTValueColumn_) cut(tValues_, count, first, last, false);
  if (hasOffsetColumn_) {
    cut(recordOffsets_, count, first, last, false);
    for (size_t i = static_cast<size_t>(first); i < recordOffsets_.size(); ++i)
      recordOffsets_[i] = shifted(recordOffsets_[i], removedBytes);
  }
  lastIndex_ = count - (last - first + 1) - 1;
  capacity_ = lastIndex_ + 1;
  indexColumn();
}

void SubfileTable::keepRange(int32_t first, int32_t last, int64_t shift) {
  if (first < 0 || last < first || last > lastIndex_) throw IllegalArgumentException("index");
  const int32_t count = this->count();
  if (hasTValueColumn_) cut(tValues_, count, first, last, true);
  if (hasOffsetColumn_) {
    cut(recordOffsets_, count, first, last, true);
    for (int64_t& offset : recordOffsets_) offset = shifted(offset, shift);
  }
  lastIndex_ = last - first;
  capacity_ = lastIndex_ + 1;
  indexColumn();
}

}  // namespace orv
