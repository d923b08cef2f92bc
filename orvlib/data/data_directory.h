#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "data/data_descriptor.h"
#include "data/name_index.h"

namespace orv {

class InputDataStream;
class OutputDataStream;

// An ordered list of descriptors: the layout of a data block. It owns its descriptors.
class DataDirectory {
 public:
  static constexpr int32_t kMagicNumber = 0x30726940;

  DataDirectory() = default;
  DataDirectory(const DataDirectory&) = delete;
  DataDirectory& operator=(const DataDirectory&) = delete;

  // Appends a descriptor that belongs to no directory yet (IllegalArgumentException otherwise).
  void addEntry(std::unique_ptr<DataDescriptor> descriptor);
  // The same for a descriptor the caller held by pointer: taken over only when it is free.
  void addEntry(DataDescriptor* descriptor);

  int32_t nbrEntries() const { return static_cast<int32_t>(entries_.size()); }
  // IndexOutOfBoundsException outside 0..n-1.
  DataDescriptor& getDataDescriptor(int32_t index) const;
  // The first entry with exactly that name, or -1 / null; constant expected time.
  int32_t getParamIndex(const WideString& name) const;
  DataDescriptor* getDataDescriptor(const WideString& name) const;

  bool hasVariableSize() const { return hasVariableSize_; }
  bool factoryOwned() const { return factoryOwned_; }
  void setFactoryOwned() { factoryOwned_ = true; }
  // A caller's directory serves one container at a time, in one role. Set only on a caller's
  // directory: a factory directory is shared between threads and never written.
  bool inContainer() const { return inContainer_; }
  void setInContainer() { inContainer_ = true; }

  // Static size of a block: every entry's static item size.
  int64_t dataSize() const;
  // Stored form: magic number, count, one record per entry.
  int64_t storedSize() const;
  void write(OutputDataStream& stream) const;
  static std::unique_ptr<DataDirectory> read(InputDataStream& stream);

 private:
  // Room for one more entry in the list and in the index, so that adding it cannot fail.
  void reserveOneMore();

  std::vector<std::unique_ptr<DataDescriptor>> entries_;
  NameIndex names_;
  bool hasVariableSize_ = false;
  bool factoryOwned_ = false;
  bool inContainer_ = false;
};

}  // namespace orv
