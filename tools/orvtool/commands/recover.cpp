// recover: a container whose writer ended without closing it. What its journal holds, and
// whether it names the container, is read by the tool itself; orvlib's open (read-write)
// recovers it; what the container then holds is set against what the journal's entries give.
// A journal that is not the container's is left as it is, or removed when asked.
#include <filesystem>
#include <optional>
#include <system_error>

#include "commands/commands.h"
#include "container/container.h"
#include "container/journal.h"
#include "container/verify.h"
#include "error.h"
#include "files.h"
#include "platform/platform.h"
#include "text/numbers.h"
#include "text/unicode.h"

namespace orvtool {

namespace {

using State = JournalSummary::State;

OrvFile* const kNoContainer = reinterpret_cast<OrvFile*>(-1);

std::string subfiles(int64_t n) { return std::to_string(n) + (n == 1 ? " subfile" : " subfiles"); }

struct Holdings {
  int count = 0;
  std::string text;  // "5 subfiles, tValues 0 .. 6"
};

// What the container holds, read back through orvlib.
Holdings holdings(Context& context, const std::string& path) {
  const Container container = Container::open(context, path);
  const int count = container.subfileCount();
  std::string text = subfiles(count);
  if (count > 0) {
    Progress progress(context, "reading tValues", count, "subfiles");
    const auto [low, high] = container.tValueRange([&](int read) { progress.set(read); });
    text += ", tValues " + text::number(low) + " .. " + text::number(high);
  }
  return {count, text};
}

// What of the journal the recovered container shows: the longest run of its changes that
// gives the subfile count the container has, and what was left out after it.
std::string outcome(const JournalSummary& journal, int64_t count) {
  if (journal.state != State::kPending && journal.state != State::kNotFitting)
    return "as its last close left it";
  const std::string start =
      journal.newContainer ? "the new container"
                           : "the " + std::to_string(journal.closedSubfiles) + " of the last close";
  const std::optional<size_t> applied = journal.appliedFor(count);
  if (!applied) {
    return "not a count the journal's entries give (" + start + " and " +
           journal.allCounts().text() + " since)";
  }
  const ChangeCounts kept = journal.counts(0, *applied);
  std::string text = start + (kept.empty() ? "" : " and " + kept.text() + " since");
  const ChangeCounts left = journal.counts(*applied, journal.changes.size());
  if (!left.empty()) text += "; " + left.text("unfinished") + " left out";
  return text;
}

// What a journal removed held, and what of it is lost.
std::string whatItHeld(const JournalSummary& journal) {
  switch (journal.state) {
    case State::kUnfinished:
      return "was cut short before anything of the container was changed; nothing is dropped";
    case State::kCommitted:
      return "was left from a close that completed; nothing is dropped";
    case State::kOtherVersion:
      return "had another layout (" + journal.version + "); what it held is dropped";
    default:
      break;
  }
  const ChangeCounts changes = journal.allCounts();
  std::string text;
  switch (journal.state) {
    case State::kOtherFile:
      text = "was written for another file; it held " + journal.holdings();
      break;
    case State::kChanged:
      text = "was not its own (the container was changed or replaced since it began); it held " +
             journal.holdings();
      break;
    case State::kDamagedStart:
      text = "held a damaged copy of the last close and " + changes.text() + " since";
      break;
    case State::kNotFitting:
      text = "did not fit the container; it held " + journal.holdings();
      break;
    default:
      text = "held " + journal.holdings();
      break;
  }
  if (changes.empty()) return text + "; nothing is dropped";
  return text + "; its " + changes.text() + (changes.total() == 1 ? " is" : " are") + " dropped";
}

// Removes the journal beside the container, when it is one, and tells what the container then
// holds: its last close.
int discardJournal(Context& context, const std::string& path) {
  const JournalSummary journal = [&] {
    // Held while the journal is read and removed: a live writer's journal is never taken.
    const platform::HeldFile held(path);
    if (!held.held()) {
      throw ToolError(path +
                      ": cannot be held (in use elsewhere, or no access); its journal stays");
    }
    JournalSummary found = readJournal(path);
    if (found.state == State::kNone) return found;
    if (found.state == State::kUnreadable || found.state == State::kNotAJournal) {
      context.out << path << ": " << describe(found) << " (" << found.path
                  << "); recover removes only a journal of orvlib's, so it stays\n";
      return found;
    }
    std::error_code error;
    // The journal's own name only: a link there is not followed to what it names.
    if (std::filesystem::symlink_status(text::filePath(found.path), error).type() !=
        std::filesystem::file_type::regular) {
      throw ToolError(found.path + ": not a regular file; recover removes only a journal");
    }
    if (!std::filesystem::remove(text::filePath(found.path), error) || error) {
      throw ToolError(found.path + ": cannot be removed" +
                      (error ? " (" + error.message() + ")" : std::string()));
    }
    context.out << path << ": removed the journal beside it, which " << whatItHeld(found) << '\n';
    return found;
  }();
  if (journal.state == State::kNone) {
    context.out << path << ": no journal beside it, nothing to discard\n";
    return kSuccess;
  }
  if (journal.state == State::kUnreadable || journal.state == State::kNotAJournal)
    return kFaultFound;

  const std::string lastClose = journal.newContainer && journal.closings == 0
                                    ? "it was never closed (a new container), and "
                                    : "";
  if (const std::optional<std::string> fault = findFault(path)) {
    context.out << path << ": does not open as its last close left it: " << lastClose << *fault
                << '\n';
    return kFaultFound;
  }
  try {
    const Holdings held = holdings(context, path);
    context.out << path << ": " << held.text << ": as its last close left it\n";
  } catch (const ToolError& e) {
    context.out << path << ": does not open as its last close left it: " << e.what() << '\n';
    return kFaultFound;
  }
  return kSuccess;
}

}  // namespace

int recoverCommand(Context& context, const std::string& path, bool discard) {
  requireInputFile(path);
  const std::string libraryPath = platform::libraryPath(path, "orvlib");
  if (discard) return discardJournal(context, path);

  const JournalSummary journal = [&] {
    // A writer that has the container open keeps its journal as it goes: read while held.
    const platform::HeldFile held(path);
    JournalSummary found = readJournal(path);
    if (!held.held() && found.state != State::kNone) {
      throw ToolError(path +
                      ": cannot be held (in use elsewhere, or no access); nothing was recovered");
    }
    return found;
  }();
  switch (journal.state) {
    case State::kNone:
      context.out << path << ": closed, nothing to recover\n";
      return kSuccess;
    case State::kUnreadable:
      throw ToolError(journal.path + ": cannot be read");
    case State::kNotAJournal:
      context.out << path << ": " << describe(journal) << " (" << journal.path
                  << "): orvlib cannot keep the container's journal while it is there; move it "
                     "away (recover leaves it)\n";
      return kFaultFound;
    case State::kOtherVersion:
    case State::kOtherFile:
    case State::kChanged:
    case State::kDamagedStart:
      context.out << path << ": cannot be recovered: " << describe(journal)
                  << "; both files are left as they are, and orvtool recover --discard-journal "
                     "removes the journal\n";
      return kFaultFound;
    case State::kUnfinished:
    case State::kCommitted:
      context.out << path << ": " << describe(journal) << '\n';
      break;
    case State::kNotFitting:
    case State::kPending:
      context.out << path << ": not closed: " << describe(journal) << '\n';
      break;
  }

  // orvlib recovers a journaled container as it opens it, and removes the journal.
  const std::filesystem::path journalFile = text::filePath(journal.path);
  std::error_code error;
  OrvFile* file = orv_open(libraryPath.c_str(), "rw");
  if (file == kNoContainer) {
    if (journal.state == State::kNotFitting) {
      context.out << path
                  << ": cannot be recovered: the journal does not fit the container; both files "
                     "are left as they are, and orvtool recover --discard-journal removes the "
                     "journal\n";
      return kFaultFound;
    }
    context.out
        << path
        << ": cannot be recovered: orvlib cannot open it for writing (in use elsewhere, no write "
        << "access, or a write under way when the writer stopped does not match the journal)"
        << (std::filesystem::exists(journalFile, error) ? "; the journal stays" : "") << '\n';
    return kFaultFound;
  }
  if (orv_close(file) != 0) {
    context.out << path << ": writing the recovered container failed; the journal stays\n";
    return kFaultFound;
  }
  if (std::filesystem::exists(journalFile, error)) {
    context.out << path << ": opened, but the journal stays\n";
    return kFaultFound;
  }
  const Holdings held = holdings(context, path);
  context.out << "recovered " << path << ": " << held.text << ": " << outcome(journal, held.count)
              << '\n';
  return kSuccess;
}

}  // namespace orvtool
