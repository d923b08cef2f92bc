#pragma once
// Journals laid out byte for byte as orvlib writes them beside a container, for tests that
// need a state no process leaves easily (a close that committed, a journal of another file),
// and the entry types by name.
#include <cstdint>
#include <string>
#include <vector>

namespace orvtool::test {

enum JournalEntry : uint32_t {
  kBaseHeader = 1,
  kBaseTail = 2,
  kSealed = 3,
  kAppended = 4,
  kBefore = 5,
  kRewritten = 6,
  kRemoved = 7,
  kHeaderBlock = 8,
  kClosing = 9,
};
constexpr size_t kJournalHeaderSize = 48;
constexpr size_t kEntryOverhead = 16;
constexpr size_t kJournalVolumeAt = 16;

// Adds an entry (type, length, payload, checksum) at the end of a journal's bytes.
void appendEntry(std::vector<uint8_t>& journal, uint32_t type, const std::vector<uint8_t>& payload);

class Journal {
 public:
  // A journal header naming the file at `container` by its identity (flags bit 0: a new
  // container), then the starting state of the closed container image `closed` (the header,
  // the tail from its records' end on, the seal).
  Journal(const std::string& container, const std::vector<uint8_t>& closed,
          bool newContainer = false);

  Journal& entry(uint32_t type, const std::vector<uint8_t>& payload);
  Journal& appended(int32_t index, int64_t offset = 0, int32_t length = 0);
  Journal& rewritten(int32_t index);
  // REMOVED of kind 1 (deleted) or 2 (kept).
  Journal& removed(uint32_t kind, int32_t first, int32_t last);
  Journal& headerBlock();
  // BEFORE, an image of `length` bytes at `offset` that were on the disk (zeros, as sums and
  // bytes).
  Journal& before(int64_t offset, int32_t length);
  // CLOSING with the first 504 bytes of `image`.
  Journal& closing(const std::vector<uint8_t>& image);

  std::vector<uint8_t> bytes;
};

}  // namespace orvtool::test
