#pragma once
// The journal orvlib keeps beside a container while it differs from what its file last held
// (docs/container-journal.md), read from its bytes by the tool itself, like the verifier: the
// starting state it holds and the changes since, each entry checked against its checksum and
// against the journal's size, and whether it names the container beside it, as orvlib decides
// before it recovers anything.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvtool {

// The journal of a container: `NAME-journal` where NAME is its path with every link
// resolved (as given when no link lies on the way, so that messages name it as the user did).
std::string journalPathFor(const std::string& container);

// Changes counted by kind.
struct ChangeCounts {
  int64_t appends = 0;
  int64_t rewrites = 0;
  int64_t deletions = 0;
  int64_t keeps = 0;
  int64_t removedSubfiles = 0;  // by the deletions and keeps whose ranges fit the count
  int64_t headerBlocks = 0;

  int64_t total() const { return appends + rewrites + deletions + keeps + headerBlocks; }
  bool empty() const { return total() == 0; }
  // "2 appends, 1 deletion (3 subfiles removed)"; each kind after `adjective` when given.
  std::string text(const std::string& adjective = "") const;
};

struct JournalSummary {
  enum class State {
    kNone,          // no file there
    kUnreadable,    // something is there but cannot be read (not a regular file, no access)
    kNotAJournal,   // its first bytes are not a journal's header: orvlib cannot write its own
    kOtherVersion,  // a journal of another layout, which orvlib takes for no journal
    kUnfinished,    // cut short before the container was changed: passed over
    kOtherFile,     // written for another file (the file identity differs)
    kChanged,       // the container's header is neither the starting state's nor a close's
    kDamagedStart,  // sealed over a starting state whose header is damaged
    kNotFitting,    // a removal follows a change that does not fit the container
    kCommitted,     // its last close wrote the header and nothing came after: done
    kPending,       // a starting state and the changes since, to recover
  };
  State state = State::kNone;
  std::string path;             // the journal's
  std::string version;          // of kOtherVersion: the magic it has ("ORVJRNL1")
  bool newContainer = false;    // created and never closed: the file holds no header yet
  int32_t closedSubfiles = 0;   // the starting state's subfile count
  int64_t unfinishedBytes = 0;  // after the last complete entry: an entry cut short or damaged
  int closings = 0;             // closes begun (CLOSING entries)

  // One change entry: its kind, and the subfile count after it.
  struct Change {
    enum class Kind { kAppend, kRewrite, kDeletion, kKeep, kHeaderBlock } kind;
    int32_t subfilesAfter;
  };
  // Every complete change entry after the starting state, in order; the first `fitting` of
  // them fit the subfile count as it goes (indexes and ranges inside it), and only they
  // carry a count after them.
  std::vector<Change> changes;
  size_t fitting = 0;

  // The journal does not name the container: orvlib refuses to open it (both files stay).
  bool refused() const {
    return state == State::kOtherFile || state == State::kChanged ||
           state == State::kDamagedStart || state == State::kNotFitting;
  }

  ChangeCounts counts(size_t first, size_t last) const;
  ChangeCounts allCounts() const { return counts(0, changes.size()); }
  // The subfile count once the first `n` (up to `fitting`) changes apply.
  int64_t subfilesAfter(size_t n) const {
    return n == 0 ? closedSubfiles : changes[n - 1].subfilesAfter;
  }
  // How many changes a recovered state of `count` subfiles holds: the longest run of them
  // that gives that count; none when no run does.
  std::optional<size_t> appliedFor(int64_t count) const;
  // "the 3 subfiles of the last close" or "a new container".
  std::string startText() const;
  // "the 3 subfiles of the last close and 2 appends since".
  std::string holdings() const;
};

// The journal beside the container `path`, and how it stands to the container.
JournalSummary readJournal(const std::string& path);

// What the journal beside a container is: "a journal beside it holds the 3 subfiles of the last
// close and 2 appends since", "a journal beside it was written for another file", ...
std::string describe(const JournalSummary& journal);

}  // namespace orvtool
