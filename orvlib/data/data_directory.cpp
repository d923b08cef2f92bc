#include "data/data_directory.h"

#include <algorithm>

#include "base/exceptions.h"
#include "data/type_codes.h"
#include "io/data_stream.h"

namespace orv {

void DataDirectory::reserveOneMore() {
  // Twice the room each time: a directory of n entries is built in amortised linear time.
  if (entries_.size() == entries_.capacity()) {
    entries_.reserve(std::max<size_t>(8, 2 * entries_.capacity()));
  }
  names_.reserve(nbrEntries() + 1);
}

void DataDirectory::addEntry(std::unique_ptr<DataDescriptor> descriptor) {
  if (!descriptor || descriptor->inDirectory()) throw IllegalArgumentException("descriptor");
  reserveOneMore();
  const int32_t type = descriptor->axisType(0);
  const bool variableString =
      (type == TYPE_STRING || type == TYPE_ASCII_STRING) && descriptor->axisNPts(0) == 0;
  if (variableString || descriptor->sizePrefixed() != 0) hasVariableSize_ = true;
  descriptor->recomputeNbrPoints();
  descriptor->markInDirectory();
  entries_.push_back(std::move(descriptor));
  names_.add(entries_, nbrEntries() - 1);
}

void DataDirectory::addEntry(DataDescriptor* descriptor) {
  if (descriptor == nullptr || descriptor->inDirectory())
    throw IllegalArgumentException("descriptor");
  reserveOneMore();  // so that taking ownership below cannot fail
  addEntry(std::unique_ptr<DataDescriptor>(descriptor));
}

DataDescriptor& DataDirectory::getDataDescriptor(int32_t index) const {
  if (index < 0 || index >= nbrEntries()) throw IndexOutOfBoundsException("index");
  return *entries_[index];
}

int32_t DataDirectory::getParamIndex(const WideString& name) const {
  return names_.find(entries_, name);
}

DataDescriptor* DataDirectory::getDataDescriptor(const WideString& name) const {
  const int32_t index = getParamIndex(name);
  return index < 0 ? nullptr : entries_[index].get();
}

int64_t DataDirectory::dataSize() const {
  int64_t size = 0;
  for (const auto& entry : entries_) {
    const int64_t item = entry->staticSize();
    // A shape no block can hold, or a sum past any block.
    if (item > INT32_MAX || size > INT32_MAX) return INT64_MAX;
    size += item;
  }
  return size;
}

int64_t DataDirectory::storedSize() const {
  int64_t size = 8;
  for (const auto& entry : entries_) size += entry->storedSize();
  return size;
}

void DataDirectory::write(OutputDataStream& stream) const {
  stream.writeInt(kMagicNumber);
  stream.writeInt(nbrEntries());
  for (const auto& entry : entries_) entry->write(stream);
}

std::unique_ptr<DataDirectory> DataDirectory::read(InputDataStream& stream) {
  if (stream.readInt() != kMagicNumber) throw IOException("Invalid magicNumber");
  const int32_t count = stream.readInt();
  auto directory = std::make_unique<DataDirectory>();
  // No room is reserved from the stored count: each record must be there to be read.
  for (int32_t i = 0; i < count; ++i) directory->addEntry(DataDescriptor::read(stream));
  return directory;
}

}  // namespace orv
