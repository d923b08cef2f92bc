#include "spc/raw_file.h"

#include <limits>

namespace pellix::spc {

bool RawFile::open(const std::string& path, Access access) {
  file_ = platform::File::open(path, access == Access::kRead ? platform::File::Access::kRead
                                                             : platform::File::Access::kWrite);
  return file_.valid();
}

std::optional<std::vector<uint8_t>> RawFile::readAll() {
  const std::optional<uint64_t> size = file_.size();
  if (!size || *size > std::numeric_limits<size_t>::max() || !file_.seek(0)) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(*size));
  bytes.resize(file_.read(bytes.data(), bytes.size()));
  return bytes;
}

}  // namespace pellix::spc
