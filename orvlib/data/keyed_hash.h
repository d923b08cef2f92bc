#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {

struct HashKey {
  uint64_t k0 = 0;
  uint64_t k1 = 0;
};

namespace sip {

inline uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
  uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
  void absorb(uint64_t m) {
    v3 ^= m;
    round();
    round();
    v0 ^= m;
  }
};

}  // namespace sip

// SipHash-2-4 of 16-bit characters, taken as their little-endian bytes. Without the key,
// names whose hashes collide cannot be chosen, as they can for an unkeyed hash.
inline uint64_t sipHash24(const HashKey& key, const uint16_t* chars, size_t count) {
  sip::State s{key.k0 ^ 0x736f6d6570736575ull, key.k1 ^ 0x646f72616e646f6dull,
               key.k0 ^ 0x6c7967656e657261ull, key.k1 ^ 0x7465646279746573ull};
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    s.absorb(uint64_t{chars[i]} | uint64_t{chars[i + 1]} << 16 | uint64_t{chars[i + 2]} << 32 |
             uint64_t{chars[i + 3]} << 48);
  }
  // The last block: the characters left and the byte length's low byte at the top.
  uint64_t last = static_cast<uint64_t>(2 * count) << 56;
  for (int shift = 0; i < count; ++i, shift += 16) last |= uint64_t{chars[i]} << shift;
  s.absorb(last);
  s.v2 ^= 0xff;
  for (int k = 0; k < 4; ++k) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace orv
