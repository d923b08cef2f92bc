#pragma once
// The journal orvlib keeps beside a container while it differs from what its file last held
// (docs/container-journal.md), read from its bytes by the tool itself, like the verifier: the
// starting state it holds and the changes since, each entry checked against its checksum and
// against the journal's size.
#include <cstdint>
#include <string>
#include <vector>

namespace orvtool {

inline std::string journalPathFor(const std::string& container) { return container + "-journal"; }

// Changes counted by kind.
struct ChangeCounts {
  int64_t appends = 0;
  int64_t rewrites = 0;
  int64_t deletions = 0;
  int64_t keeps = 0;
  int64_t removedSubfiles = 0;  // by the deletions and keeps whose ranges fit the count
  int64_t headerBlocks = 0;
  int64_t others = 0;  // entries no recovery applies

  bool empty() const { return appends + rewrites + deletions + keeps + headerBlocks + others == 0; }
  // "2 appends, 1 deletion (3 subfiles)"; each kind after `adjective` when given.
  std::string text(const std::string& adjective = "") const;
};

struct JournalSummary {
  enum class State {
    kUnreadable,   // it is there but cannot be read
    kNotAJournal,  // its first bytes are not a journal's header
    kUnsealed,     // cut short before its starting state was complete: nothing was disturbed
    kSealed,       // a starting state, then the changes since
  };
  State state = State::kUnreadable;
  bool newContainer = false;    // created and never closed: the file holds no header yet
  int32_t closedSubfiles = 0;   // the starting state's subfile count
  int64_t recordsEnd = 0;       // where the starting state's records end
  int64_t unfinishedBytes = 0;  // after the last complete entry: an entry cut short or damaged

  // One change entry: its type, and the subfile count after it.
  struct Change {
    uint32_t type;
    int32_t subfilesAfter;
  };
  // Every complete change entry after the starting state, in order; the first `fitting` of
  // them fit the subfile count as it goes (indexes and ranges inside it), and only they
  // carry a count after them.
  std::vector<Change> changes;
  size_t fitting = 0;

  ChangeCounts counts(size_t first, size_t last) const;
  ChangeCounts allCounts() const { return counts(0, changes.size()); }
  // The subfile count once the first `n` (up to `fitting`) changes apply.
  int64_t subfilesAfter(size_t n) const {
    return n == 0 ? closedSubfiles : changes[n - 1].subfilesAfter;
  }
  // "the 3 subfiles of the last close" or "a new container".
  std::string startText() const;
};

// The journal beside the container `path`.
JournalSummary readJournal(const std::string& path);

// What the journal beside a container holds: "a journal beside it holds the 3 subfiles of the
// last close and 2 appends since", "a journal beside it was never completed", ...
std::string describe(const JournalSummary& journal);

}  // namespace orvtool
