#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/data_directory.h"

namespace orv {

// The process-wide registry of directories built from description files, by key. Its
// directories are shared: containers use them and never destroy them. There is no lock:
// find() only reads and may run on any number of threads at once; add() and destroy() must
// run alone (orvlib.h says so to callers).
class Factory {
 public:
  static Factory& instance();

  // Builds a directory from the file and registers it under `key` (also a key already
  // there). A failure registers nothing.
  void add(const char* fileName, const char* key);
  // The directory registered first under exactly `key`, or null.
  DataDirectory* find(const char* key) const;
  // Destroys every directory; the factory may be filled again.
  void destroy();

 private:
  std::vector<std::pair<std::string, std::unique_ptr<DataDirectory>>> entries_;
};

}  // namespace orv
