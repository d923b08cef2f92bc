// recover: a container whose writer ended without closing it. What its journal holds is read
// by the tool itself; orvlib's open (read-write) recovers it; what the container then holds
// is set against what the journal's entries give.
#include <algorithm>
#include <filesystem>
#include <limits>

#include "commands/commands.h"
#include "container/container.h"
#include "container/journal.h"
#include "error.h"
#include "files.h"
#include "platform/platform.h"
#include "text/numbers.h"
#include "text/unicode.h"

namespace orvtool {

namespace {

OrvFile* const kNoContainer = reinterpret_cast<OrvFile*>(-1);

std::string subfiles(int64_t n) { return std::to_string(n) + (n == 1 ? " subfile" : " subfiles"); }

struct Holdings {
  int count = 0;
  std::string text;  // "5 subfiles, tValues 0 .. 6"
};

// What the container holds, read back through orvlib.
Holdings holdings(Context& context, const std::string& path) {
  const Container container = Container::open(path);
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
  if (journal.state != JournalSummary::State::kSealed) return "as its last close left it";
  size_t applied = journal.fitting + 1;
  for (size_t n = journal.fitting + 1; n-- > 0;) {
    if (journal.subfilesAfter(n) == count) {
      applied = n;
      break;
    }
  }
  const std::string start =
      journal.newContainer ? "the new container"
                           : "the " + std::to_string(journal.closedSubfiles) + " of the last close";
  if (applied > journal.fitting) {
    return "not a count the journal's entries give (" + start + " and " +
           journal.allCounts().text() + " since)";
  }
  const ChangeCounts kept = journal.counts(0, applied);
  std::string text = start + (kept.empty() ? "" : " and " + kept.text() + " since");
  const ChangeCounts left = journal.counts(applied, journal.changes.size());
  if (!left.empty()) text += "; " + left.text("unfinished") + " left out";
  return text;
}

}  // namespace

int recoverCommand(Context& context, const std::string& path) {
  requireInputFile(path);
  const std::string libraryPath = platform::libraryPath(path, "orvlib");
  const std::string journalPath = journalPathFor(path);
  const std::filesystem::path journalFile = text::filePath(journalPath);
  std::error_code error;
  if (!std::filesystem::exists(journalFile, error)) {
    context.out << path << ": closed, nothing to recover\n";
    return kSuccess;
  }
  const JournalSummary journal = readJournal(path);
  if (journal.state == JournalSummary::State::kUnreadable)
    throw ToolError(journalPath + ": cannot be read");
  context.out << path << ": not closed: " << describe(journal) << '\n';

  // orvlib recovers a journaled container as it opens it, and removes the journal.
  OrvFile* file = orv_open(libraryPath.c_str(), "rw");
  if (file == kNoContainer) {
    context.out
        << path
        << ": cannot be recovered: orvlib cannot open it for writing (in use elsewhere, no write "
        << "access, or the journal's starting state is damaged)"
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
