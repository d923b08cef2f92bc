// A description file made of the input bytes, loaded into the factory. A directory it
// yields is walked through the C interface; when its blocks are small, a container is
// created with it on a disk in memory, given one subfile and closed, and must then open
// again with the same directories.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "block_reader.h"
#include "data/data_directory.h"
#include "engine/flags.h"
#include "engine/orv_file.h"
#include "orvlib.h"
#include "support/memory_file.h"

namespace {

constexpr const char* kKey = "fuzz";
constexpr int64_t kLargestBlock = 1 << 20;

[[noreturn]] void mismatch(const char* what) {
  std::fprintf(stderr, "factory directory: %s\n", what);
  std::abort();
}

// A file of this process, removed when the run ends.
class ScratchFile {
 public:
  ScratchFile()
      : path_((std::filesystem::temp_directory_path() /
               ("orvlib-factory-fuzz-" + std::to_string(getpid()) + ".txt"))
                  .string()) {}
  ~ScratchFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::string& descriptionPath() {
  static const ScratchFile file;
  return file.path();
}

bool writeFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

uint32_t walk(DataDirectory* handle) {
  const auto& directory = *reinterpret_cast<orv::DataDirectory*>(handle);
  fuzz::Digest digest;
  digest.add(directory.nbrEntries());
  for (int32_t i = 0; i < directory.nbrEntries(); ++i) {
    orv::DataDescriptor& d = directory.getDataDescriptor(i);
    fuzz::readDescriptor(digest, reinterpret_cast<DataDescriptor*>(&d));
    digest.add(d.sizePrefixed() != 0);
  }
  return digest.value();
}

// A container laid out by the directory, in both roles, closed with one subfile.
void createWith(DataDirectory* handle, uint32_t walked) {
  auto* directory = reinterpret_cast<orv::DataDirectory*>(handle);
  const int64_t dataSize = directory->dataSize();
  if (dataSize < 0 || dataSize > kLargestBlock) return;
  orv::test::MemoryDisk disk;
  int flags = FLAG_TVALUE_TABLE;
  if (directory->hasVariableSize()) flags |= FLAG_SUBFILE_SIZE;
  auto created = std::make_unique<orv::OrvFile>(disk.fileSystem());
  try {
    created->create("factory.orv", orv::WideString::fromCString("fuzz"),
                    orv::WideString::fromCString("fuzz"), orv::WideString::fromCString("fuzz"),
                    directory, directory, 1, flags);
  } catch (const orv::OrvException&) {
    return;  // a directory no container can hold
  }
  auto* file = reinterpret_cast<OrvFile*>(created.release());
  const bool written = orv_writeSubfile(file, 0, 1.0) == 0;
  if (orv_close(file) != 0) mismatch("the container did not close");

  orv::OrvFile reopened(disk.fileSystem());
  try {
    reopened.open("factory.orv", "r");
  } catch (const orv::OrvException&) {
    mismatch("the container it made does not open");
  }
  auto* again = reinterpret_cast<OrvFile*>(&reopened);
  if (orv_getNumberOfSubfiles(again) != (written ? 1 : 0)) mismatch("number of subfiles");
  if (walk(orv_getDataDirectory(orv_getHeaderDataBlock(again))) != walked)
    mismatch("header directory");
  if (written && orv_readSubfile(again, 0) != 1.0) mismatch("the subfile");
  if (walk(orv_getDataDirectory(orv_getSubfileDataBlock(again))) != walked)
    mismatch("subfile directory");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!writeFile(descriptionPath(), data, size)) return 0;
  if (orv_addToFactory(descriptionPath().c_str(), kKey) == 0) {
    DataDirectory* directory = orv_factory(kKey);
    if (directory == nullptr) mismatch("registered, not found");
    createWith(directory, walk(directory));
  }
  orv_destroyFactory();
  return 0;
}
