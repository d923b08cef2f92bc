#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "engine/orv_file.h"
#include "platform/platform.h"

namespace orv::test {

// Files held in memory by name, behind OrvFile's opener: opened exclusively, shorter reads
// only at the end, creating empties a file. For the fuzz targets, which must not depend on a
// disk, and for tests that want a file no other program sees.
class MemoryDisk {
 public:
  // A file may grow to this size; beyond it the disk is full.
  static constexpr int64_t kMaxFileSize = int64_t{1} << 28;

  void put(const std::string& name, std::vector<uint8_t> bytes) {
    Entry& entry = (*files_)[name];
    if (entry.id == 0) entry.id = 0x8000000000000000u | files_->size();
    entry.bytes = std::move(bytes);
  }
  // Another file put in the place of `name`: the same name, a file number of its own.
  void replace(const std::string& name, std::vector<uint8_t> bytes) {
    static uint64_t replaced = 0;
    Entry& entry = (*files_)[name];
    entry.id = 0x4000000000000000u | ++replaced;
    entry.bytes = std::move(bytes);
  }
  // The bytes of a file, or null when there is none of that name.
  const std::vector<uint8_t>* find(const std::string& name) const {
    const auto found = files_->find(name);
    return found == files_->end() ? nullptr : &found->second.bytes;
  }

  // Each call makes a new opener over the same map, so files and open flags are common to all of
  // them.
  std::shared_ptr<platform::FileSystem> fileSystem() const {
    return std::make_shared<Files>(files_);
  }

 private:
  struct Entry {
    std::vector<uint8_t> bytes;
    bool open = false;
    uint64_t id = 0;  // its file number, new for every file made
  };
  using Entries = std::map<std::string, Entry>;

  class Files final : public platform::FileSystem {
   public:
    explicit Files(std::shared_ptr<Entries> entries) : entries_(std::move(entries)) {}
    std::unique_ptr<platform::File> open(const char* path, platform::File::Mode mode) override {
      auto found = entries_->find(path);
      if (found == entries_->end()) {
        if (mode != platform::File::Mode::kCreate) throw IOException("No such file or directory");
        static uint64_t made = 0;
        found = entries_->emplace(path, Entry{{}, false, ++made}).first;
      }
      if (found->second.open) throw IOException("Resource temporarily unavailable");
      return std::make_unique<MemoryFile>(entries_, found->second,
                                          mode == platform::File::Mode::kRead);
    }
    bool exists(const char* path) override { return entries_->count(path) != 0; }
    void remove(const char* path) override {
      const auto found = entries_->find(path);
      if (found == entries_->end()) return;
      if (found->second.open) throw IOException("Resource temporarily unavailable");
      entries_->erase(found);
    }
    void syncFolder(const char*) override {}
    std::string resolve(const char* path) override { return path; }

   private:
    std::shared_ptr<Entries> entries_;
  };

  class MemoryFile final : public platform::File {
   public:
    MemoryFile(std::shared_ptr<Entries> files, Entry& entry, bool readOnly)
        : files_(std::move(files)), entry_(entry), readOnly_(readOnly) {
      entry_.open = true;
    }
    ~MemoryFile() override { entry_.open = false; }

    int32_t read(int64_t position, uint8_t* buffer, int32_t length) override {
      if (position < 0 || length < 0) throw IOException("Invalid argument");
      const int64_t size = static_cast<int64_t>(entry_.bytes.size());
      const int64_t n = std::clamp<int64_t>(size - position, 0, length);
      if (n > 0) std::memcpy(buffer, entry_.bytes.data() + position, static_cast<size_t>(n));
      return static_cast<int32_t>(n);
    }
    void write(int64_t position, const uint8_t* buffer, int32_t length) override {
      if (readOnly_) throw IOException("Bad file descriptor");
      if (position < 0 || length < 0) throw IOException("Invalid argument");
      if (position + length > kMaxFileSize) throw IOException("No space left on device");
      const auto end = static_cast<size_t>(position + length);
      if (entry_.bytes.size() < end) entry_.bytes.resize(end, 0);
      if (length > 0)
        std::memcpy(entry_.bytes.data() + position, buffer, static_cast<size_t>(length));
    }
    int64_t length() override { return static_cast<int64_t>(entry_.bytes.size()); }
    void truncate(int64_t length) override {
      if (readOnly_) throw IOException("Bad file descriptor");
      if (length < 0) throw IOException("Invalid argument");
      if (length > kMaxFileSize) throw IOException("No space left on device");
      entry_.bytes.resize(static_cast<size_t>(length), 0);
    }
    void sync() override {}
    void reserve(int64_t length) override {
      if (length > kMaxFileSize) throw IOException("No space left on device");
    }
    platform::FileIdentity identity() override { return {1, entry_.id}; }

   private:
    std::shared_ptr<Entries> files_;  // keeps the entry alive
    // Stays valid while other files come and go, since a std::map does not move its elements.
    Entry& entry_;
    bool readOnly_;
  };

  std::shared_ptr<Entries> files_ = std::make_shared<Entries>();
};

}  // namespace orv::test
