#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/exceptions.h"

// What orvlib needs of the operating system. One source file per platform implements it.
namespace orv::platform {

// The IOException for a system error code: the system's message text, in the user's
// language and without prefix. A code the system has no text for gives
// "Unknown error <code>".
IOException systemError(uint32_t errorCode);

// What tells one file from every other on the machine while it exists: the volume (device,
// volume serial number) and the file's number on it (inode, file index). A file renamed
// keeps it; a copy, or a file put in the place of another, has its own.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A container file, opened exclusively: no other opener, in this process or another, can
// use it while it is open. Reads and writes are at 64-bit positions. Failures are
// IOException with the system's text; a write that cannot store every byte is one.
class File {
 public:
  enum class Mode {
    kRead,       // an existing file, read only
    kReadWrite,  // an existing file
    kCreate,     // a file for reading and writing, made when missing; the opener empties one
                 // that has bytes, once it holds the file (so that nothing is lost before)
  };

  virtual ~File() = default;  // closes the file
  // Bytes read, fewer at the end of the file.
  virtual int32_t read(int64_t position, uint8_t* buffer, int32_t length) = 0;
  // Stores all `length` bytes, in as few system calls as the system allows (a write that
  // stores part is continued); the length fits one Windows WriteFile call.
  virtual void write(int64_t position, const uint8_t* buffer, int32_t length) = 0;
  virtual int64_t length() = 0;
  virtual void truncate(int64_t length) = 0;
  // Makes what was written durable: on the disk when this returns.
  virtual void sync() = 0;
  // Has the file system hold room for the file to grow to `length` bytes, so that writes up
  // to there cannot find the disk full; the file's length stays. Where the file system
  // cannot reserve room, nothing happens.
  virtual void reserve(int64_t length) = 0;
  virtual FileIdentity identity() = 0;
};

std::unique_ptr<File> openFile(const char* path, File::Mode mode);

// Whether `path` names a regular file: not a folder, a FIFO or a device. Looking opens
// nothing, so it never waits for the other end of a FIFO.
bool isRegularFile(const char* path);

// The files a container works with: its own and the journal beside it.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual std::unique_ptr<File> open(const char* path, File::Mode mode) = 0;
  virtual bool exists(const char* path) = 0;
  // Removes a file (none is no failure); when this returns, the removal is durable.
  virtual void remove(const char* path) = 0;
  // Makes the name of a file just created durable.
  virtual void syncFolder(const char* path) = 0;
  // The path with every symbolic link in it resolved, so that a file reached by several
  // names gets one journal; the path itself where it cannot be resolved.
  virtual std::string resolve(const char* path) = 0;
};

// The operating system's files.
std::shared_ptr<FileSystem> systemFileSystem();

}  // namespace orv::platform
