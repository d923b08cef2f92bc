#pragma once

#include <cstdint>
#include <memory>

#include "base/exceptions.h"

// What orvlib needs of the operating system. One source file per platform implements it.
namespace orv::platform {

// The IOException for a system error code: the system's message text, in the user's
// language and without prefix. A code the system has no text for gives
// "Unknown error <code>".
IOException systemError(uint32_t errorCode);

// A container file, opened exclusively: no other opener, in this process or another, can
// use it while it is open. Reads and writes are at 64-bit positions. Failures are
// IOException with the system's text; a write that cannot store every byte is one.
class File {
 public:
  enum class Mode {
    kRead,       // an existing file, read only
    kReadWrite,  // an existing file
    kCreate,     // a new file for reading and writing, replacing one of the same name
  };

  virtual ~File() = default;  // closes the file
  // Bytes read, fewer at the end of the file.
  virtual int32_t read(int64_t position, uint8_t* buffer, int32_t length) = 0;
  virtual void write(int64_t position, const uint8_t* buffer, int32_t length) = 0;
  virtual int64_t length() = 0;
  virtual void truncate(int64_t length) = 0;
};

std::unique_ptr<File> openFile(const char* path, File::Mode mode);

}  // namespace orv::platform
