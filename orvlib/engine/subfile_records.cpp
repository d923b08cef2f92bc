// Subfile records: finding, reading and writing them, and the tValue queries.
#include <algorithm>
#include <cfloat>

#include "base/exceptions.h"
#include "coding/little_endian.h"
#include "engine/orv_file.h"

namespace orv {

// Before the subfile block of an opened container is allocated: every record holds at least
// the smallest layout of its directory.
void OrvFile::checkSubfileDirectoryFits() const {
  const int64_t records = geometry_.subfileTableOffset - kHeaderSize;
  const int64_t leastRecord = DataBlock::leastSize(*subfileDirectory_.directory);
  if (leastRecord > records / geometry_.nbrSubfiles - switches_.recordHeaderSize) corrupted();
}

// The records the header announces must be the ones that fill the record region.
void OrvFile::checkRecordsFit() const {
  const int32_t count = geometry_.nbrSubfiles;
  if (count == 0) {
    if (endOfSubfiles_ != kHeaderSize) corrupted();
    return;
  }
  const int32_t header = switches_.recordHeaderSize;
  if (!switches_.variableSize) {
    if (static_cast<int64_t>(count) * (fixedDataSize_ + header) != endOfSubfiles_ - kHeaderSize)
      corrupted();
    return;
  }
  if (switches_.indexTable) {
    // Record starts rise from the first record to the end of the records, each by a header at
    // least. A stored start is any 64-bit number: it is placed between its neighbours before
    // any difference is taken.
    int64_t previous = kHeaderSize - header;
    for (int32_t i = 0; i < count; ++i) {
      const int64_t start = table_->offsetAt(i);
      if ((i == 0 && start != kHeaderSize) || start < previous || start > endOfSubfiles_ ||
          start - previous < header) {
        corrupted();
      }
      previous = start;
    }
    if (endOfSubfiles_ - previous < header) corrupted();
  }
}

int64_t OrvFile::recordStart(int32_t index) {
  if (!switches_.variableSize) {
    return kHeaderSize +
           static_cast<int64_t>(index) * (fixedDataSize_ + switches_.recordHeaderSize);
  }
  if (switches_.indexTable) return table_->offsetAt(index);
  // Walk the size fields, going on from the record positioned last when that is before.
  int32_t k = 0;
  int64_t start = kHeaderSize;
  if (lastPositionedIndex_ <= index && lastPositionedIndex_ < geometry_.nbrSubfiles) {
    k = lastPositionedIndex_;
    start = currentPosition_;
  }
  for (; k < index; ++k) start += switches_.recordHeaderSize + readRecordHeader(start, true).size;
  return start;
}

void OrvFile::seekSubfile(int32_t index) {
  if (index < 0 || index >= geometry_.nbrSubfiles) throw IllegalArgumentException("index");
  currentPosition_ = recordStart(index);
  lastPositionedIndex_ = index;
}

OrvFile::RecordHeader OrvFile::readRecordHeader(int64_t start, bool checkTag) {
  const int32_t size = switches_.recordHeaderSize;
  ensureBuffer(static_cast<size_t>(std::max(size, 1)));
  if (size > 0 && file_->read(start, ioBuffer_.data(), size) != size) corrupted();
  RecordHeader header;
  const uint8_t* p = ioBuffer_.data();
  if (switches_.subfileChecksum) p += 8;
  if (switches_.subfileMagic) {
    if (checkTag && little_endian::load<int32_t>(p) != kSubfileTag) corrupted();
    p += 4;
  }
  if (switches_.subfileTValue) {
    header.tValue = little_endian::load<double>(p);
    p += 8;
  }
  if (switches_.subfileSize) {
    header.size = little_endian::load<int32_t>(p);
    // A size field is trusted only as far as the record region goes.
    if (header.size < 0 || header.size > endOfSubfiles_ - start - size) corrupted();
  }
  return header;
}

int64_t OrvFile::recordSize() {
  const int32_t header = switches_.recordHeaderSize;
  if (!switches_.variableSize) return fixedDataSize_ + header;
  if (switches_.indexTable) {
    const int32_t next = lastPositionedIndex_ + 1;
    const int64_t end = next < geometry_.nbrSubfiles ? table_->offsetAt(next) : endOfSubfiles_;
    return end - currentPosition_;
  }
  return header + readRecordHeader(currentPosition_, true).size;
}

double OrvFile::readSubfile(int32_t index) {
  requireOpen();
  DataBlock& block = getSubfileDataBlock();
  finishMove();
  seekSubfile(index);
  const int64_t n = recordSize();
  const int32_t header = switches_.recordHeaderSize;
  if (n < header || currentPosition_ + n > endOfSubfiles_) corrupted();
  DataArray& array = block.getDataArray();
  if (switches_.variableSize && array.length() < n - header) {
    array.setBuffer(std::vector<uint8_t>(static_cast<size_t>(n)), header,
                    static_cast<int32_t>(n - header));
  }
  const int32_t size = static_cast<int32_t>(n);
  if (file_->read(currentPosition_, array.buffer(), size) != size) corrupted();

  input_->setBuffer(array.buffer(), size);
  double tValue = 0.0;
  if (switches_.subfileChecksum) {
    const int64_t stored = input_->readLong();
    checksum_.reset();
    if (checksum_.update(array.buffer(), 8, size - 8) != stored) corrupted();
  }
  if (switches_.subfileMagic && input_->readInt() != kSubfileTag) corrupted();
  if (switches_.subfileTValue) {
    tValue = input_->readDouble();
  } else {
    if (!table_) throw OrvException("No tValue table");
    tValue = table_->tValueAt(index);
  }
  if (switches_.subfileSize && input_->readInt() != size - header) corrupted();
  if (switches_.variableSize) {
    // The items lie in this record alone: the window may hold bytes of a longer one read before.
    block.computeOffsets();
    if (block.totalSize() != size - header) corrupted();
  }
  currentIndex_ = index;
  currentTValue_ = tValue;
  return tValue;
}

void OrvFile::writeSubfile(int32_t index, double tValue) {
  requireWritable();
  DataBlock& block = getSubfileDataBlock();
  finishMove();
  const int32_t header = switches_.recordHeaderSize;
  const int64_t n64 = static_cast<int64_t>(block.totalSize()) + header;
  const bool append = index == geometry_.nbrSubfiles;
  int64_t position = endOfSubfiles_;
  if (!append) {
    seekSubfile(index);
    const int64_t stored = switches_.variableSize ? recordSize() : fixedDataSize_ + header;
    if (n64 != stored) throw IOException("DataBlock size shall not change");
    position = currentPosition_;
  } else if (!switches_.variableSize && n64 != fixedDataSize_ + header) {
    throw IOException("DataBlock size shall not change");
  }
  // Records found by their size fields: the walk must end where the records do, or an
  // appended record would lie behind bytes that no record holds and never be found. Checked
  // at the first append; appends and removals keep it so.
  if (append && switches_.variableSize && !switches_.indexTable && !walkReachesRecordsEnd_) {
    if (recordStart(geometry_.nbrSubfiles) != endOfSubfiles_) corrupted();
    walkReachesRecordsEnd_ = true;
  }
  const int32_t n = static_cast<int32_t>(n64);
  startJournal();
  logHeaderBlock();

  DataArray& array = block.getDataArray();
  output_->setBuffer(array.buffer(), n);
  if (switches_.subfileChecksum) output_->skip(8);
  if (switches_.subfileMagic) output_->writeInt(kSubfileTag);
  if (switches_.subfileTValue) output_->writeDouble(tValue);
  if (switches_.subfileSize) output_->writeInt(n - header);
  if (switches_.subfileChecksum) {
    checksum_.reset();
    little_endian::store<int64_t>(array.buffer(), checksum_.update(array.buffer(), 8, n - 8));
  }
  std::vector<uint8_t> old;
  if (append) {
    // W2: behind the records nothing is needed; room is held for the close.
    room_.holdFor(*file_, position + n + closedSize(geometry_.nbrSubfiles + 1));
  } else {
    // W3: the record's old bytes first, flushed when they were durable.
    old = logBefore(position, array.buffer(), n, position < durableRecordsEnd_);
    rewrittenSinceFlush_[position] = n;
  }
  try {
    // Header and data lie together in the block's buffer: one write stores the record,
    // however large (a record is at most INT32_MAX bytes).
    file_->write(position, array.buffer(), n);
    // The bookkeeping follows only a record that is in the file and journaled.
    const journal::RecordEntry entry = recordEntry(index, tValue, position, array.buffer(), n);
    if (append) {
      journal_->appended(entry);
    } else {
      journal_->rewritten(entry);
    }
  } catch (...) {
    // A rewrite that failed part way puts the record back as it was, so that what the
    // container holds stays what it says (an append behind the records needs nothing).
    if (!append) {
      try {
        file_->write(position, old.data(), n);
      } catch (...) {
      }
    }
    throw;
  }
  if (append) {
    appendToBookkeeping(tValue, position, n);
  } else if (table_) {
    table_->set(index, tValue, position);
  }
  currentIndex_ = index;
  currentTValue_ = tValue;
}

void OrvFile::appendToBookkeeping(double tValue, int64_t position, int32_t n) {
  if (table_) table_->append(tValue, position);
  ++geometry_.nbrSubfiles;
  endOfSubfiles_ += n;
  lastPositionedIndex_ = geometry_.nbrSubfiles - 1;
  currentPosition_ = position;
}

double OrvFile::getTValue(int32_t index) {
  requireOpen();
  if (table_ && table_->hasTValueColumn()) {
    if (index < 0 || index >= geometry_.nbrSubfiles) throw IllegalArgumentException("index");
    return table_->tValueAt(index);
  }
  if (!switches_.subfileTValue) corrupted();
  finishMove();
  seekSubfile(index);
  return readRecordHeader(currentPosition_, false).tValue;
}

double OrvFile::recordTValue(int32_t index) {
  if (!switches_.subfileTValue) corrupted();
  seekSubfile(index);
  return readRecordHeader(currentPosition_, true).tValue;
}

int32_t OrvFile::getIndex(double t) {
  requireOpen();
  if (table_ && table_->hasTValueColumn()) return table_->nearestIndex(t);
  finishMove();
  return switches_.variableSize ? nearestInVariableRecords(t) : nearestInFixedRecords(t);
}

int32_t OrvFile::nearestInFixedRecords(double t) {
  int32_t lo = 0;
  int32_t hi = geometry_.nbrSubfiles - 1;
  if (hi < 0) throw IllegalArgumentException("index");
  do {
    const int32_t mid = lo + (hi - lo) / 2;
    if (t < recordTValue(mid)) {
      hi = mid;
    } else {
      lo = mid;
    }
  } while (hi - lo > 1);
  return nearerToLow(recordTValue(lo), recordTValue(hi), t) ? lo : hi;
}

// One header read per record: it gives the tValue and, through the size, the next start.
int32_t OrvFile::nearestInVariableRecords(double t) {
  double previous = -DBL_MAX;
  int64_t start = kHeaderSize;
  for (int32_t i = 0; i < geometry_.nbrSubfiles; ++i) {
    if (!switches_.subfileTValue) corrupted();
    if (switches_.indexTable) start = table_->offsetAt(i);
    lastPositionedIndex_ = i;
    currentPosition_ = start;
    const RecordHeader header = readRecordHeader(start, true);
    if (header.tValue > t) return t - previous > header.tValue - t ? i : i - 1;
    previous = header.tValue;
    start += switches_.recordHeaderSize + header.size;
  }
  return geometry_.nbrSubfiles - 1;
}

}  // namespace orv
