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
void OrvFile::moveDown(const Move& move, const journal::RemovalEntry& removal) {
  move_ = std::make_unique<PendingMove>();
  move_->source = move.source;
  move_->destination = move.destination;
  move_->length = move.length;
  move_->piece.resize(static_cast<size_t>(std::min<int64_t>(move.length, kMovePiece)));
  move_->removal = removal;
  finishMove();
}

// Front to back in pieces, so that the overlap is safe. A piece is kept until it is written
// whole: a write that failed part way may have overwritten the source bytes it holds. Each
// step is done once, so that a retry after a failure picks up where it stopped.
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
    m.sum = journal::checksum(m.piece.data(), static_cast<size_t>(m.held), m.sum);
    m.moved += m.held;
    m.held = 0;
  }
  // W4: the moved records, and every record before, are durable before the journal says
  // they moved, and that is durable before anything else is written to the container.
  if (!m.flushed) {
    file_->sync();
    m.flushed = true;
    rewrittenSinceFlush_.clear();
  }
  if (!m.logged) {
    m.removal.moved = m.sum;
    journal_->removed(m.removal);
    m.logged = true;
  }
  journal_->flush();
  durableRecordsEnd_ = endOfSubfiles_;
  move_.reset();
}

// Where the records go when the range lying from `start` to `end` is deleted (or kept):
// those behind it down to its start, or the range itself down to the first record's place.
OrvFile::Move OrvFile::moveFor(bool keep, int64_t start, int64_t end) const {
  if (keep) return start > kHeaderSize ? Move{start, kHeaderSize, end - start} : Move{};
  return endOfSubfiles_ > end ? Move{end, start, endOfSubfiles_ - end} : Move{};
}

// The move a removal of first..last, lying from `start` to `end`, needs, and the table and
// counters that follow it.
OrvFile::Move OrvFile::removeFromBookkeeping(bool keep, int32_t first, int32_t last, int64_t start,
                                             int64_t end) {
  const Move move = moveFor(keep, start, end);
  if (keep) {
    if (table_) table_->keepRange(first, last, start - kHeaderSize);
    geometry_.nbrSubfiles = last - first + 1;
    endOfSubfiles_ = kHeaderSize + (end - start);
  } else {
    if (table_) table_->deleteRange(first, last, end - start);
    geometry_.nbrSubfiles -= last - first + 1;
    endOfSubfiles_ -= end - start;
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
  // W4: images of the bytes the move will overwrite, with the sums of what it puts there
  // (the records it moves), flushed before the move.
  const Move planned = moveFor(keep, start, end);
  if (planned.length > 0) {
    std::vector<uint8_t> next(static_cast<size_t>(std::min<int64_t>(planned.length, journal::kPieceSize)));
    std::vector<uint8_t> old(next.size());
    // Pieces end where the bytes overwritten stop or start being on the disk, so that each
    // image says truly whether they are.
    for (int64_t done = 0; done < planned.length;) {
      const int64_t at = planned.destination + done;
      const auto n = static_cast<int32_t>(
          std::min<int64_t>(journal::kPieceSize, sameOnDisk(at, planned.destination + planned.length) - at));
      if (file_->read(planned.source + done, next.data(), n) != n) corrupted();
      if (file_->read(at, old.data(), n) != n) corrupted();
      journal_->before(at, old.data(), next.data(), n, onDisk(at));
      done += n;
    }
    journal_->flush();
  }
  const Move move = removeFromBookkeeping(keep, first, last, start, end);
  journal::RemovalEntry removal;
  removal.kind = keep ? journal::RemovalEntry::kKept : journal::RemovalEntry::kDeleted;
  removal.first = first;
  removal.last = last;
  removal.start = start;
  removal.end = end;
  removal.destination = move.destination;
  removal.length = move.length;
  removal.state = stateChecksum();
  moveDown(move, removal);
}

void OrvFile::deleteSubfiles(int32_t first, int32_t last) { removeRange(false, first, last); }

void OrvFile::keepSubfiles(int32_t first, int32_t last) { removeRange(true, first, last); }

}  // namespace orv
