/*
 * Finds directory entries by name, probing slot after slot from the name's keyed hash. Adding and
 * finding share one probe, which ends at the matching name or the first free slot. Room must be
 * reserved before an entry is added: that keeps at least half the slots free, so every probe ends.
 */
#include "data/name_index.h"

#include <chrono>
#include <exception>
#include <random>

namespace orv {

namespace {

uint64_t mix(uint64_t x) {  // splitmix64's finaliser
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

HashKey drawKey() {
  // std::random_device where the platform has a source; in any case the clocks and the
  // address of a static, which address-space randomisation moves from run to run.
  static const char anchor = 0;
  uint64_t state = mix(reinterpret_cast<uintptr_t>(&anchor));
  state = mix(state ^
              static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  state = mix(state ^
              static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  // Different constants give the two halves different values from one state.
  HashKey key{mix(state ^ 1), mix(state ^ 2)};
  try {
    std::random_device device;
    key.k0 ^= uint64_t{device()} << 32 | device();
    key.k1 ^= uint64_t{device()} << 32 | device();
  } catch (const std::exception&) {
    // no source: the key above stands
  }
  return key;
}

}  // namespace

const HashKey& NameIndex::processKey() {
  // Initialised once, even when several threads construct their first index together.
  static const HashKey key = drawKey();
  return key;
}

uint32_t NameIndex::hashOf(const WideString& name) const {
  return static_cast<uint32_t>(sipHash24(key_, name.data(), static_cast<size_t>(name.length())));
}

void NameIndex::reserve(int32_t count) {
  const size_t wanted = 2 * static_cast<size_t>(count);
  if (wanted <= slots_.size()) return;
  // For 9 entries, 18 slots are wanted, so 16 doubles to 32.
  size_t size = slots_.empty() ? 16 : slots_.size();
  while (size < wanted) size *= 2;
  std::vector<Slot> slots(size);
  const size_t mask = size - 1;
  for (const Slot& slot : slots_) {
    if (slot.entry < 0) continue;
    // The stored names are all different, so moving a slot needs only its saved hash and no name
    // comparison.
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
    // Different names can share a 32-bit hash, so the name itself decides.
    if (slot.hash == hash && entries[static_cast<size_t>(slot.entry)]->name().equals(name)) {
      return at;
    }
  }
}

void NameIndex::add(const Entries& entries, int32_t entry) noexcept {
  const WideString& name = entries[static_cast<size_t>(entry)]->name();
  const uint32_t hash = hashOf(name);
  Slot& slot = slots_[slotOf(entries, name, hash)];
  if (slot.entry < 0) slot = {entry, hash};
}

int32_t NameIndex::find(const Entries& entries, const WideString& name) const {
  // An empty table has no free slot to stop at.
  if (slots_.empty()) return -1;
  // A free slot holds -1, which doubles as the not-found result.
  return slots_[slotOf(entries, name, hashOf(name))].entry;
}

}  // namespace orv
