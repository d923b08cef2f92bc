#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "spc/file_image.h"

// RawFile: the thin file object through which SPC files are read and written. One platform
// file, opened with no sharing; close() closes it, and so does the destructor, so that no
// path leaves a file open.
namespace pellix::spc {

class RawFile {
 public:
  enum class Access {
    kRead,   // an existing file
    kWrite,  // created, or truncated when it exists
  };

  // Opens `path` (8-bit text); answers whether the file is open.
  bool open(const std::string& path, Access access);
  bool isOpen() const { return file_.valid(); }

  size_t read(void* buffer, size_t count) { return file_.read(buffer, count); }
  size_t write(const void* buffer, size_t count) { return file_.write(buffer, count); }
  bool seek(uint64_t offset) { return file_.seek(offset); }
  bool flush() { return file_.flush(); }
  void close() { file_.close(); }

  // The whole file from its start, read with one call; shorter when the read stops early,
  // null when the file's size cannot be found. Throws std::bad_alloc when the file does not
  // fit in memory.
  std::shared_ptr<FileImage> readAll();

 private:
  platform::File file_;
};

}  // namespace pellix::spc
