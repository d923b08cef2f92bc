/*
 * Builds a journal as bytes in memory: the constructor lays down a 48-byte header, the base state
 * and its seal, and each chained call adds one entry behind them. Entries go through appendEntry,
 * which frames a payload with its type, length and checksum. Payload bytes a builder does not set
 * stay zero. The order of calls is the order of entries, and nothing here checks that they fit
 * together, so a test can also build a sequence that makes no sense.
 */
#include "support/journals.h"

#include <stdexcept>

#include "platform/platform.h"
#include "support/containers.h"
#include "support/files.h"

namespace orvtool::test {

namespace {

std::vector<uint8_t> field(uint64_t value, int width) {
  std::vector<uint8_t> bytes(static_cast<size_t>(width));
  store(bytes, 0, value, width);
  return bytes;
}

void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

}  // namespace

Journal::Journal(const std::string& container, const std::vector<uint8_t>& closed,
                 bool newContainer) {
  // The identity is read from the disk, so the container must exist before its journal is built.
  const auto identity = platform::fileIdentity(container);
  if (!identity) throw std::runtime_error(container + ": no file identity");
  bytes = {'O', 'R', 'V', 'J', 'R', 'N', 'L', '2'};
  append(bytes, field(2, 4));
  append(bytes, field(newContainer ? 1 : 0, 4));
  append(bytes, field(identity->volume, 8));
  append(bytes, field(identity->index, 8));
  append(bytes, field(newContainer ? 0 : closed.size(), 8));
  append(bytes, field(adler32Of(bytes, 0, 40), 8));

  entry(kBaseHeader, std::vector<uint8_t>(closed.begin(), closed.begin() + 504));
  // The image must reach at least as far as its own table offset, since everything from there to
  // its end is copied.
  const size_t tableAt = positionAt(closed, kTableOffsetAt, 8);
  std::vector<uint8_t> tail = field(tableAt, 8);
  tail.insert(tail.end(), closed.begin() + static_cast<long>(tableAt), closed.end());
  entry(kBaseTail, tail);
  entry(kSealed, {});
}

void appendEntry(std::vector<uint8_t>& journal, uint32_t type,
                 const std::vector<uint8_t>& payload) {
  const size_t start = journal.size();
  append(journal, field(type, 4));
  append(journal, field(payload.size(), 4));
  append(journal, payload);
  // The sum is taken before it is appended, over type, length and payload: 8 + 28 = 36 bytes for
  // an append, whose whole entry is 44.
  append(journal, field(adler32Of(journal, start, 8 + payload.size()), 8));
}

Journal& Journal::entry(uint32_t type, const std::vector<uint8_t>& payload) {
  appendEntry(bytes, type, payload);
  return *this;
}

Journal& Journal::appended(int32_t index, int64_t offset, int32_t length) {
  std::vector<uint8_t> payload(28);
  store(payload, 0, static_cast<uint32_t>(index), 4);
  store(payload, 12, static_cast<uint64_t>(offset), 8);
  store(payload, 20, static_cast<uint32_t>(length), 4);
  return entry(kAppended, payload);
}

Journal& Journal::rewritten(int32_t index) {
  std::vector<uint8_t> payload(28);
  store(payload, 0, static_cast<uint32_t>(index), 4);
  return entry(kRewritten, payload);
}

Journal& Journal::removed(uint32_t kind, int32_t first, int32_t last) {
  std::vector<uint8_t> payload(52);
  store(payload, 0, kind, 4);
  store(payload, 4, static_cast<uint32_t>(first), 4);
  store(payload, 8, static_cast<uint32_t>(last), 4);
  return entry(kRemoved, payload);
}

Journal& Journal::headerBlock() { return entry(kHeaderBlock, std::vector<uint8_t>(30, 0)); }

Journal& Journal::before(int64_t offset, int32_t length) {
  // Counts the 512-byte sectors the range touches, for one 4-byte sum each: 44 bytes at 504 end at
  // byte 547, so 1 - 0 + 1 = 2. Without the test for zero, an empty range at 504 would count one.
  const int64_t sectors = length == 0 ? 0 : (offset + length - 1) / 512 - offset / 512 + 1;
  std::vector<uint8_t> payload = field(static_cast<uint64_t>(offset), 8);
  append(payload, field(static_cast<uint32_t>(length), 4));
  append(payload, field(1, 4));  // its bytes were on the disk
  payload.resize(payload.size() + 4 * static_cast<size_t>(sectors) + static_cast<size_t>(length));
  return entry(kBefore, payload);
}

Journal& Journal::closing(const std::vector<uint8_t>& image) {
  return entry(kClosing, std::vector<uint8_t>(image.begin(), image.begin() + 504));
}

}  // namespace orvtool::test
