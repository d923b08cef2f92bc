/*
 * Linear probing over a table whose slots keep an entry number and a 32-bit hash; names are
 * compared through the descriptor list passed in. Callers must reserve before they add, since a
 * probe ends only at a match or a free slot.
 */
#include "data/name_index.h"

#include <functional>
#include <string_view>

namespace orv {

uint32_t NameIndex::hashOf(const WideString& name) {
  const std::string_view bytes(reinterpret_cast<const char*>(name.data()),
                               2 * static_cast<size_t>(name.length()));
  const uint64_t hash = std::hash<std::string_view>{}(bytes);
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

void NameIndex::reserve(int32_t count) {
  // Two slots per entry: 9 entries want 18, so a table of 16 grows to 32.
  const size_t wanted = 2 * static_cast<size_t>(count);
  if (wanted <= slots_.size()) return;
  size_t size = slots_.empty() ? 16 : slots_.size();
  while (size < wanted) size *= 2;
  std::vector<Slot> slots(size);
  const size_t mask = size - 1;
  for (const Slot& slot : slots_) {
    if (slot.entry < 0) continue;
    // The kept hash places the entry again without reading its name; moved names are already
    // distinct, so the first free slot will do.
    size_t at = slot.hash & mask;
    while (slots[at].entry >= 0) at = (at + 1) & mask;
    slots[at] = slot;
  }
  slots_ = std::move(slots);
}

size_t NameIndex::slotOf(const Entries& entries, const WideString& name, uint32_t hash) const {
  const size_t mask = slots_.size() - 1;
  size_t at = hash & mask;
  for (;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.entry < 0) return at;
    if (slot.hash == hash && entries[static_cast<size_t>(slot.entry)]->name().equals(name)) {
      return at;
    }
  }
}

void NameIndex::add(const Entries& entries, int32_t entry) noexcept {
  const WideString& name = entries[static_cast<size_t>(entry)]->name();
  const uint32_t hash = hashOf(name);
  Slot& slot = slots_[slotOf(entries, name, hash)];
  // A taken slot means an earlier entry has this name, and it stays.
  if (slot.entry < 0) slot = {entry, hash};
}

int32_t NameIndex::find(const Entries& entries, const WideString& name) const {
  if (slots_.empty()) return -1;
  return slots_[slotOf(entries, name, hashOf(name))].entry;
}

}  // namespace orv
