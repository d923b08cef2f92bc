#pragma once
// The signature a container starts with, as the tool checks it from a file's own bytes,
// apart from orvlib: 16 UTF-16 characters, little-endian.
#include <cstddef>
#include <string_view>

namespace orvtool {

inline constexpr std::u16string_view kContainerSignature = u"Tavik File v1.0 ";
inline constexpr size_t kContainerSignatureBytes = 2 * kContainerSignature.size();

// True when the `size` bytes at `bytes` begin with the signature.
bool startsWithContainerSignature(const unsigned char* bytes, size_t size);

}  // namespace orvtool
