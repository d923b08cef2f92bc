// BSTR allocation in the standard layout: a 32-bit byte length, the code units, a zero.
#include <cstdlib>
#include <cstring>
#include <string>

#include "pellix/com_base.h"

namespace {

constexpr std::size_t kLengthSize = sizeof(uint32_t);
// The byte length, the code units and the terminator must fit the 32-bit length field.
constexpr UINT kMaxLength = (UINT32_MAX - kLengthSize - sizeof(OLECHAR)) / sizeof(OLECHAR);

unsigned char* blockOf(BSTR text) { return reinterpret_cast<unsigned char*>(text) - kLengthSize; }

}  // namespace

extern "C" {

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  if (length > kMaxLength) return nullptr;
  const uint32_t bytes = length * static_cast<uint32_t>(sizeof(OLECHAR));
  auto* block = static_cast<unsigned char*>(std::malloc(kLengthSize + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &bytes, kLengthSize);
  auto* result = reinterpret_cast<BSTR>(block + kLengthSize);
  if (text != nullptr) {
    std::memcpy(result, text, bytes);
  } else {
    std::memset(result, 0, bytes);
  }
  result[length] = 0;
  return result;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  const std::size_t length = std::char_traits<OLECHAR>::length(text);
  if (length > kMaxLength) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(length));
}

UINT SysStringLen(BSTR text) {
  if (text == nullptr) return 0;
  uint32_t bytes = 0;
  std::memcpy(&bytes, blockOf(text), kLengthSize);
  return bytes / static_cast<uint32_t>(sizeof(OLECHAR));
}

void SysFreeString(BSTR text) {
  if (text != nullptr) std::free(blockOf(text));
}

void* CoTaskMemAlloc(std::size_t size) { return std::malloc(size); }

void CoTaskMemFree(void* memory) { std::free(memory); }

}  // extern "C"
