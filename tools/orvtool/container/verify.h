#pragma once
// An independent check of a container file, made on its bytes alone (not through orvlib):
// that no journal waits beside it (nor one that is not its own), the header and its checksum,
// the regions and their sizes, both stored directories, the header block, the subfile table,
// and every record with its checksum, tag, size and tValue.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orvtool {

struct VerifyReport {
  std::optional<std::string> fault;  // the first fault found, named; none when sound
  // What lies beside it that is no fault of the container: a journal orvlib passes over.
  std::optional<std::string> note;
  int64_t fileSize = 0;
  int32_t subfiles = 0;
  int32_t flags = 0;
};

// `progress` is told (records checked, records in all) as the records are checked.
VerifyReport verifyContainer(const std::string& path,
                             const std::function<void(int64_t, int64_t)>& progress = {});

inline std::optional<std::string> findFault(const std::string& path) {
  return verifyContainer(path).fault;
}

}  // namespace orvtool
