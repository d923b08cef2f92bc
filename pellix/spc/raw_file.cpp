/*
 * Opens a platform file and loads its whole content into one shared image.
 */
#include "spc/raw_file.h"

#include <limits>
#include <optional>

namespace pellix::spc {

bool RawFile::open(const std::string& path, Access access) {
  file_ = platform::File::open(path, access == Access::kRead ? platform::File::Access::kRead
                                                             : platform::File::Access::kWrite);
  return file_.valid();
}

std::shared_ptr<FileImage> RawFile::readAll() {
  const std::optional<uint64_t> size = file_.size();
  // A 32-bit size_t would cut sizes of 4 GiB and more in the casts below.
  if (!size || *size > std::numeric_limits<size_t>::max() || !file_.seek(0)) return nullptr;
  auto image = std::make_shared<FileImage>(static_cast<size_t>(*size));
  // Reading only 60 of 100 bytes leaves a 60-byte image.
  image->shrink(file_.read(image->data(), static_cast<size_t>(*size)));
  return image;
}

}  // namespace pellix::spc
