#pragma once

// Channels 0, 1 and 2 of eight packed pixels, picked out of the bytes read by byte shuffles merged by
// or, each channel in the low half of a 128-bit register: 8-bit RGB (24 bytes from p) as bytes, pixels
// of C 16-bit channels (8 * C values from p) as words. No more than the pixels is read. Only for AVX2
// functions, into which they are inlined.

#include <immintrin.h>

#include <cstdint>

namespace oru::filtering::lanes {

struct ByteChannelMasks {
  alignas(16) uint8_t m[3][2][16];
  constexpr ByteChannelMasks() : m{} {
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 16; ++k) {
        const int index = 3 * k + c;
        m[c][0][k] = k < 8 && index < 16 ? static_cast<uint8_t>(index) : 0x80;
        m[c][1][k] = k < 8 && index >= 16 ? static_cast<uint8_t>(index - 16) : 0x80;
      }
  }
};
inline constexpr ByteChannelMasks kByteChannelMasks{};

template <int C>
struct WordChannelMasks {
  alignas(16) uint8_t m[3][C][16];
  constexpr WordChannelMasks() : m{} {
    for (int c = 0; c < 3; ++c)
      for (int v = 0; v < C; ++v)
        for (int k = 0; k < 8; ++k) {
          const int index = k * C + c - 8 * v;  // the value's place in the v-th 16 bytes
          const bool here = index >= 0 && index < 8;
          m[c][v][2 * k] = here ? static_cast<uint8_t>(2 * index) : 0x80;
          m[c][v][2 * k + 1] = here ? static_cast<uint8_t>(2 * index + 1) : 0x80;
        }
  }
};
template <int C>
inline constexpr WordChannelMasks<C> kWordChannelMasks{};

[[gnu::target("avx2"), gnu::always_inline]] inline void rgb8Channels(const uint8_t* p, __m128i out[3]) {
  const __m128i v[2] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16))};
  for (int c = 0; c < 3; ++c)
    out[c] = _mm_or_si128(
        _mm_shuffle_epi8(v[0], _mm_load_si128(reinterpret_cast<const __m128i*>(kByteChannelMasks.m[c][0]))),
        _mm_shuffle_epi8(v[1], _mm_load_si128(reinterpret_cast<const __m128i*>(kByteChannelMasks.m[c][1]))));
}

template <int C>
[[gnu::target("avx2"), gnu::always_inline]] inline void word16Channels(const uint16_t* p, __m128i out[3]) {
  __m128i v[C];
  for (int k = 0; k < C; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + k);
  for (int c = 0; c < 3; ++c) {
    __m128i x = _mm_shuffle_epi8(v[0], _mm_load_si128(reinterpret_cast<const __m128i*>(kWordChannelMasks<C>.m[c][0])));
    for (int k = 1; k < C; ++k)
      x = _mm_or_si128(
          x, _mm_shuffle_epi8(v[k], _mm_load_si128(reinterpret_cast<const __m128i*>(kWordChannelMasks<C>.m[c][k]))));
    out[c] = x;
  }
}

}  // namespace oru::filtering::lanes
