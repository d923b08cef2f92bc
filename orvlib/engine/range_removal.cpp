// Deleting or keeping ranges of subfiles: the records behind move down in place, the table
// and the counters follow, and close cuts the file.
#include <algorithm>

#include "api/exceptions.h"
#include "engine/orv_file.h"

namespace orv {

namespace {
constexpr int64_t kMovePiece = 1 << 20;
}

int64_t OrvFile::recordEnd(int32_t index) {
  seekSubfile(index);
  return currentPosition_ + recordSize();
}

// The end of each record first..last, found before anything moves.
std::vector<int64_t> OrvFile::recordEnds(int32_t first, int32_t last) {
  std::vector<int64_t> ends;
  for (int32_t i = first; i <= last; ++i) ends.push_back(recordEnd(i));
  return ends;
}

// Moves `length` bytes from `source` down to `destination`, front to back in pieces, so that
// the overlap is safe. Returns the bytes moved; fewer than asked means the move failed.
int64_t OrvFile::moveDown(int64_t source, int64_t destination, int64_t length) {
  std::vector<uint8_t> piece(static_cast<size_t>(std::min(length, kMovePiece)));
  int64_t moved = 0;
  try {
    while (moved < length) {
      const int32_t want = static_cast<int32_t>(std::min(length - moved, kMovePiece));
      const int32_t got = file_->read(source + moved, piece.data(), want);
      if (got <= 0) break;
      file_->write(destination + moved, piece.data(), got);
      moved += got;
    }
  } catch (const OrvException&) {
    // The caller sees the short count.
  }
  return moved;
}

// After a move that stopped early: only the first `kept` subfiles, which end at `end`, are
// where the counters say.
void OrvFile::keepIntactRecords(int32_t kept, int64_t end) {
  if (table_) {
    if (kept == 0) {
      table_ = std::make_unique<SubfileTable>(table_->hasOffsetColumn(), table_->hasTValueColumn(), 0);
    } else {
      table_->keepRange(0, kept - 1, 0);
    }
  }
  geometry_.nbrSubfiles = kept;
  endOfSubfiles_ = end;
  lastPositionedIndex_ = 0;
  currentPosition_ = kHeaderSize;
}

void OrvFile::deleteSubfiles(int32_t first, int32_t last) {
  requireWritable();
  if (first > last) return;
  seekSubfile(first);
  const int64_t start = currentPosition_;
  const int64_t end = recordEnd(last);
  const int64_t removed = end - start;
  // Where each later record will end, to know which ones a failed move leaves intact.
  std::vector<int64_t> laterEnds = last + 1 < geometry_.nbrSubfiles ? recordEnds(last + 1, geometry_.nbrSubfiles - 1)
                                                                     : std::vector<int64_t>();
  const int64_t length = endOfSubfiles_ - end;
  const int64_t moved = moveDown(end, start, length);

  if (table_) table_->deleteRange(first, last, removed);
  geometry_.nbrSubfiles -= last - first + 1;
  endOfSubfiles_ -= removed;
  lastPositionedIndex_ = 0;
  currentPosition_ = kHeaderSize;
  if (moved < length) {
    const auto intact = std::upper_bound(laterEnds.begin(), laterEnds.end(), end + moved) - laterEnds.begin();
    keepIntactRecords(first + static_cast<int32_t>(intact), intact == 0 ? start : laterEnds[intact - 1] - removed);
    throw IOException("File corrupted");
  }
}

void OrvFile::keepSubfiles(int32_t first, int32_t last) {
  requireWritable();
  if (first > last) return;
  seekSubfile(0);
  const int64_t base = currentPosition_;
  seekSubfile(first);
  const int64_t start = currentPosition_;
  const int64_t shift = start - base;
  seekSubfile(last);
  const std::vector<int64_t> keptEnds = recordEnds(first, last);
  const int64_t kept = keptEnds.back() - start;
  const int64_t moved = shift > 0 ? moveDown(start, base, kept) : kept;

  if (table_) table_->keepRange(first, last, shift);
  geometry_.nbrSubfiles = last - first + 1;
  endOfSubfiles_ = base + kept;
  lastPositionedIndex_ = 0;
  currentPosition_ = kHeaderSize;
  if (moved < kept) {
    const auto intact = std::upper_bound(keptEnds.begin(), keptEnds.end(), start + moved) - keptEnds.begin();
    keepIntactRecords(static_cast<int32_t>(intact), intact == 0 ? base : keptEnds[intact - 1] - shift);
    throw IOException("File corrupted");
  }
}

}  // namespace orv
