#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "data/data_descriptor.h"
#include "data/keyed_hash.h"

namespace orv {

// The entries of a directory by name, in constant expected time: an open-addressing table
// of entry numbers (and their names' hashes). The names stay in the descriptors; an entry is
// only ever added, so the table never forgets one. A repeated name keeps its first entry.
// The hash is keyed with a key drawn once a process, so that names cannot be chosen to
// collide (which would make adding and finding n names take n * n steps); which entry a
// name finds never depends on the key.
class NameIndex {
 public:
  using Entries = std::vector<std::unique_ptr<DataDescriptor>>;

  NameIndex() : key_(processKey()) {}
  // With a key of the caller's (tests).
  explicit NameIndex(const HashKey& key) : key_(key) {}

  // Makes room for `count` entries in all, so that adding them cannot fail.
  void reserve(int32_t count);
  // Adds entry `entry` of `entries` unless an earlier entry has its name; room for it must
  // have been reserved.
  void add(const Entries& entries, int32_t entry) noexcept;
  // The first entry named exactly `name`, or -1.
  int32_t find(const Entries& entries, const WideString& name) const;

 private:
  struct Slot {
    int32_t entry = -1;  // -1: free
    uint32_t hash = 0;
  };

  static const HashKey& processKey();
  uint32_t hashOf(const WideString& name) const;
  // The slot that holds `name`, or the free one where it would go.
  size_t slotOf(const Entries& entries, const WideString& name, uint32_t hash) const;

  HashKey key_;
  std::vector<Slot> slots_;  // a power of two in size, at most half of them taken
};

}  // namespace orv
