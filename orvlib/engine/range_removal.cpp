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
// it starts; a read or write that fails leaves it to be finished. The journal has the bytes
// it overwrites, flushed, before it starts, and its end once the moved records are durable.
void OrvFile::moveDown(const Move& move, journal::Type done, journal::RangeEntry range,
                       int64_t start, int64_t end) {
  move_ = std::make_unique<PendingMove>();
  move_->source = move.source;
  move_->destination = move.destination;
  move_->length = move.length;
  move_->piece.resize(static_cast<size_t>(std::min<int64_t>(move.length, kMovePiece)));
  move_->done = done;
  move_->range = range;
  move_->start = start;
  move_->end = end;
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
  file_->sync();
  journal_->addRemoval(m.done, m.range, m.start, m.end);
  move_.reset();
}

// Where the records go when first..last, lying from `start` to `end`, are deleted (or kept),
// and the table and counters that follow.
OrvFile::Move OrvFile::removeFromBookkeeping(bool keep, int32_t first, int32_t last, int64_t start,
                                             int64_t end) {
  Move move;
  if (keep) {
    const int64_t shift = start - kHeaderSize;
    if (table_) table_->keepRange(first, last, shift);
    geometry_.nbrSubfiles = last - first + 1;
    endOfSubfiles_ = kHeaderSize + (end - start);
    if (shift > 0) move = Move{start, kHeaderSize, end - start};
  } else {
    const int64_t removed = end - start;
    const int64_t length = endOfSubfiles_ - end;
    if (table_) table_->deleteRange(first, last, removed);
    geometry_.nbrSubfiles -= last - first + 1;
    endOfSubfiles_ -= removed;
    if (length > 0) move = Move{end, start, length};
  }
  lastPositionedIndex_ = 0;
  currentPosition_ = kHeaderSize;
  return move;
}

void OrvFile::removeRange(bool keep, int32_t first, int32_t last) {
  requireWritable();
  if (first > last) return;
  finishMove();
  seekSubfile(first);
  const int64_t start = currentPosition_;
  const int64_t end = recordEnd(last);
  startJournal();
  logHeaderBlock();
  // The bytes the move will overwrite: from where the first moved record lands, as long as
  // what moves.
  const int64_t overwritten = keep ? (start > kHeaderSize ? end - start : 0) : endOfSubfiles_ - end;
  if (overwritten > 0) logBefore(keep ? kHeaderSize : start, overwritten, true);
  const journal::Type done = keep ? journal::Type::kKept : journal::Type::kDeleted;
  const journal::RangeEntry range{first, last};
  const Move move = removeFromBookkeeping(keep, first, last, start, end);
  if (move.length > 0) {
    moveDown(move, done, range, start, end);
  } else {
    journal_->addRemoval(done, range, start, end);
  }
}

void OrvFile::deleteSubfiles(int32_t first, int32_t last) { removeRange(false, first, last); }

void OrvFile::keepSubfiles(int32_t first, int32_t last) { removeRange(true, first, last); }

}  // namespace orv
