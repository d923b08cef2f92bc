// Recovery of a container whose writer ended without closing it, from the journal beside it
// (the rules R1 to R9 of docs/container-journal.md): the journal is read and checked against
// the file (engine/journal_scan.cpp), the starting state loaded, the changes replayed while
// each fits and is proven, and what was under way put back. Everything is decided before
// anything is written; an open for reading writes nothing at all.
#include <algorithm>
#include <cstring>

#include "base/exceptions.h"
#include "coding/little_endian.h"
#include "engine/orv_file.h"

namespace orv {

using journal::Scan;
using journal::Type;

// Called by open with the container's lock held and a journal beside it: no live writer owns
// that journal.
bool OrvFile::openThroughJournal(platform::File::Mode mode, bool& removeOnceOpen) {
  const bool writing = mode == platform::File::Mode::kReadWrite;
  std::unique_ptr<platform::File> journalFile =
      files_->open(journalPath_.c_str(), platform::File::Mode::kRead);
  const Scan scan = journal::scanJournal(*journalFile, *file_);
  switch (scan.outcome) {
    case Scan::Outcome::kPassOver:  // R1
    case Scan::Outcome::kCommitted:  // R4
      // Removed once the file has opened: a failed open leaves both files as they are.
      removeOnceOpen = writing;
      return false;
    case Scan::Outcome::kNotAJournal:  // R2
      if (writing) throw IOException("A file that is no journal lies in the journal's place");
      return false;
    case Scan::Outcome::kForeign:  // R3
      throw IOException("The journal beside the file is not its own");
    case Scan::Outcome::kRecover:
      break;
  }

  // R5: the starting state, with every check of an ordinary open, then the changes.
  journal::BaseView base(*file_, scan.baseHeader, scan.tailOffset, scan.tail);
  loadState(base);
  const size_t applied = replay(scan);
  // R6: a flushed removal cannot follow a change that never reached the disk.
  if (scan.lastRemoved != Scan::kNone && scan.lastRemoved >= applied)
    throw IOException("The journal does not fit the file");
  // R7: the writes under way put back, once they are known to be this file's: every image
  // since the last removal that no applied rewrite or removal accounts for (those after the
  // last change applied, and those of calls that failed; a CLOSING entry accounts for none,
  // so a recovery interrupted after it added one still puts them back).
  const std::vector<const journal::Image*> underWay = journal::imagesUnderWay(scan, applied);
  if (!journal::imagesFit(scan, underWay, applied, endOfSubfiles_, *file_, *journalFile))
    throw IOException("The journal does not fit the file");
  journal::Overlay undo = journal::rollback(underWay, endOfSubfiles_);
  room_.reset(file_->length());

  if (!writing) {
    if (!undo.empty())
      file_ = std::make_unique<journal::OverlaidFile>(std::move(file_), std::move(journalFile),
                                                      std::move(undo));
    shownThroughJournal_ = true;
    return true;
  }
  // R3: a create stopped before it emptied the file it replaces is finished first, so that
  // whatever follows leaves a file its journal names.
  if (scan.createNotYetEmptied) {
    file_->truncate(0);
    file_->sync();
  }
  // R7 and R8: the images written back, newest first (the overlay holds the earliest of each
  // byte, which is what that leaves), then the recovered state committed as a close
  // commits, its CLOSING entry added to this journal.
  std::vector<uint8_t> bytes;
  for (const journal::Overlay::Range& range : undo.ranges()) {
    bytes.resize(static_cast<size_t>(range.length));
    const auto n = static_cast<int32_t>(range.length);
    if (journalFile->read(range.bytesAt, bytes.data(), n) != n) corrupted();
    file_->write(range.offset, bytes.data(), n);
  }
  journalFile.reset();
  journal_ = ChangeJournal::resume(*files_, journalPath_, scan.end);
  created_ = false;
  commit();
  // The file now holds the recovered state: read it as any open does.
  loadState(*file_);
  return true;
}

// R5, R6: the changes applied in order while each fits the state and is proven; returns how
// many were.
size_t OrvFile::replay(const Scan& scan) {
  for (size_t k = 0; k < scan.changes.size(); ++k) {
    if (!replayChange(scan.changes[k], k >= scan.firstRead() || k == scan.lastRemoved)) return k;
  }
  return scan.changes.size();
}

// One change; `proofRead` when its bytes are checked (after the last removal, which vouches
// for everything before it).
bool OrvFile::replayChange(const journal::Change& change, bool proofRead) {
  const int32_t header = switches_.recordHeaderSize;
  // Records found by their size fields alone cannot be placed without reading them; their
  // places are bound by the proofs and by the removals' state instead.
  const bool placesKnown = !switches_.variableSize || switches_.indexTable;
  try {
    switch (change.type) {
      case Type::kAppended: {
        const journal::RecordEntry r = journal::RecordEntry::decode(change.payload.data());
        if (!subfileBlock_) makeSubfileBlock(true);  // which gives the fixed record size
        const bool fits = switches_.variableSize ? r.length >= header
                                                 : r.length == fixedDataSize_ + header;
        if (r.index != geometry_.nbrSubfiles || r.offset != endOfSubfiles_ || !fits ||
            (proofRead && !change.proven))
          return false;
        appendToBookkeeping(r.tValue, r.offset, r.length);
        return true;
      }
      case Type::kRewritten: {
        const journal::RecordEntry r = journal::RecordEntry::decode(change.payload.data());
        if (r.index < 0 || r.index >= geometry_.nbrSubfiles || !change.imaged ||
            (proofRead && !change.proven))
          return false;
        if (placesKnown) {
          seekSubfile(r.index);
          if (currentPosition_ != r.offset || recordSize() != r.length) return false;
        }
        if (table_) table_->set(r.index, r.tValue, r.offset);
        return true;
      }
      case Type::kRemoved: {
        const journal::RemovalEntry r = journal::RemovalEntry::decode(change.payload.data());
        const bool keep = r.kind == journal::RemovalEntry::kKept;
        if ((!keep && r.kind != journal::RemovalEntry::kDeleted) || r.first < 0 ||
            r.first > r.last || r.last >= geometry_.nbrSubfiles || r.start < kHeaderSize ||
            r.end < r.start || r.end > endOfSubfiles_ || !change.imaged ||
            (proofRead && !change.proven))
          return false;
        if (placesKnown) {
          seekSubfile(r.first);
          if (currentPosition_ != r.start || recordEnd(r.last) != r.end) return false;
        }
        const Move planned = moveFor(keep, r.start, r.end);
        if (planned.length != r.length || (r.length > 0 && planned.destination != r.destination))
          return false;
        // Applied to a copy of the bookkeeping first: a removal whose state does not match
        // leaves the state as it was.
        const Geometry geometry = geometry_;
        const int64_t endOfSubfiles = endOfSubfiles_;
        std::unique_ptr<SubfileTable> table =
            table_ ? std::make_unique<SubfileTable>(*table_) : nullptr;
        removeFromBookkeeping(keep, r.first, r.last, r.start, r.end);
        if (stateChecksum() != r.state) {
          geometry_ = geometry;
          endOfSubfiles_ = endOfSubfiles;
          table_ = std::move(table);
          return false;
        }
        return true;
      }
      case Type::kHeaderBlock: {
        DataArray& array = headerBlock_->getDataArray();
        const auto size = static_cast<int32_t>(change.payload.size());
        std::vector<uint8_t> previous = array.setBuffer(change.payload, 0, size);
        try {
          headerBlock_->computeOffsets();
        } catch (const OrvException&) {
          const auto previousSize = static_cast<int32_t>(loggedHeaderBlock_.size());
          array.setBuffer(std::move(previous), 0, previousSize);
          headerBlock_->computeOffsets();
          return false;
        }
        endHeaderBlockWithItsItems();
        return true;
      }
      case Type::kClosing:
        return true;
      default:
        return false;
    }
  } catch (const OrvException&) {
    return false;  // an entry that does not fit the state proves nothing
  }
}

}  // namespace orv
