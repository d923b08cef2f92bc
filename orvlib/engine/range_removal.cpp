// Deleting or keeping ranges of subfiles: the records behind move down in place, the table
// and the counters follow, and close cuts the file.
#include <algorithm>

#include "base/exceptions.h"
#include "engine/orv_file.h"

namespace orv {

namespace {
constexpr int32_t kMovePiece = 1 << 20;
}

int64_t OrvFile::recordEnd(int32_t index) {
  seekSubfile(index);
  return currentPosition_ + recordSize();
}

// The counters describe the records where the move puts them, so the move is recorded before
// it starts; a read or write that fails leaves it to be finished.
void OrvFile::moveDown(int64_t source, int64_t destination, int64_t length) {
  move_ = std::make_unique<PendingMove>();
  move_->source = source;
  move_->destination = destination;
  move_->length = length;
  move_->piece.resize(static_cast<size_t>(std::min<int64_t>(length, kMovePiece)));
  finishMove();
}

// Front to back in pieces, so that the overlap is safe. A piece is kept until it is written
// whole: a write that failed part way may have overwritten the source bytes it holds.
void OrvFile::finishMove() {
  if (!move_) return;
  PendingMove& m = *move_;
  while (m.moved < m.length) {
    if (m.held == 0) {
      const auto want = static_cast<int32_t>(std::min<int64_t>(m.length - m.moved, kMovePiece));
      const int32_t got = file_->read(m.source + m.moved, m.piece.data(), want);
      if (got <= 0) corrupted();
      m.held = got;
    }
    file_->write(m.destination + m.moved, m.piece.data(), m.held);
    m.moved += m.held;
    m.held = 0;
  }
  move_.reset();
}

void OrvFile::deleteSubfiles(int32_t first, int32_t last) {
  requireWritable();
  if (first > last) return;
  finishMove();
  seekSubfile(first);
  const int64_t start = currentPosition_;
  const int64_t end = recordEnd(last);
  const int64_t removed = end - start;
  const int64_t length = endOfSubfiles_ - end;

  if (table_) table_->deleteRange(first, last, removed);
  geometry_.nbrSubfiles -= last - first + 1;
  endOfSubfiles_ -= removed;
  lastPositionedIndex_ = 0;
  currentPosition_ = kHeaderSize;
  if (length > 0) moveDown(end, start, length);
}

void OrvFile::keepSubfiles(int32_t first, int32_t last) {
  requireWritable();
  if (first > last) return;
  finishMove();
  seekSubfile(0);
  const int64_t base = currentPosition_;
  seekSubfile(first);
  const int64_t start = currentPosition_;
  const int64_t shift = start - base;
  const int64_t kept = recordEnd(last) - start;

  if (table_) table_->keepRange(first, last, shift);
  geometry_.nbrSubfiles = last - first + 1;
  endOfSubfiles_ = base + kept;
  lastPositionedIndex_ = 0;
  currentPosition_ = kHeaderSize;
  if (shift > 0) moveDown(start, base, kept);
}

}  // namespace orv
