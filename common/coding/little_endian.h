#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

// Little-endian loads and stores, least-significant byte first, for every value kind of the
// project's formats (containers and their journal, SPC files). On a little-endian host the
// encoded bytes are the values' memory image, so the bulk forms are one copy. The caller
// has checked that the bytes exist.
namespace little_endian {

template <typename T>
T byteSwapped(T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

template <typename T>
T load(const uint8_t* source) {
  T value;
  std::memcpy(&value, source, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) value = byteSwapped(value);
  return value;
}

template <typename T>
void store(uint8_t* destination, T value) {
  if constexpr (std::endian::native == std::endian::big) value = byteSwapped(value);
  std::memcpy(destination, &value, sizeof(T));
}

template <typename T>
void loadArray(T* destination, const uint8_t* source, size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    if (count > 0) std::memcpy(destination, source, count * sizeof(T));
  } else {
    for (size_t i = 0; i < count; ++i) destination[i] = load<T>(source + i * sizeof(T));
  }
}

template <typename T>
void storeArray(uint8_t* destination, const T* source, size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    if (count > 0) std::memcpy(destination, source, count * sizeof(T));
  } else {
    for (size_t i = 0; i < count; ++i) store<T>(destination + i * sizeof(T), source[i]);
  }
}

}  // namespace little_endian
