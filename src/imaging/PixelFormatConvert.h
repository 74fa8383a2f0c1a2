#pragma once

// Per-pair pixel conversion loops. A loop is chosen once per call by the conversion dispatch;
// inside it nothing looks at a format word. Every result follows one value rule per pair of
// sample types and one channel rule per pair of layouts.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "imaging/Half.h"

namespace oru::imaging::convert {

// Channel layouts in memory order. Red also stands for the alpha-only words.
enum class Layout
{
    Lum,
    Red,
    RGB,
    RGBA,
    BGRA
};

template <Layout L>
constexpr int channelsOf = (L == Layout::Lum || L == Layout::Red) ? 1 : (L == Layout::RGB ? 3 : 4);

template <class T> struct SampleTraits;
template <> struct SampleTraits<std::uint8_t>
{
    static constexpr std::uint8_t opaque() { return 255; }
};
template <> struct SampleTraits<std::uint16_t>
{
    static constexpr std::uint16_t opaque() { return 65535; }
};
template <> struct SampleTraits<std::uint32_t>
{
    static constexpr std::uint32_t opaque() { return 4294967295u; }
};
template <> struct SampleTraits<float>
{
    static constexpr float opaque() { return 1.0f; }
};
template <> struct SampleTraits<Half>
{
    static constexpr Half opaque() { return Half{0x3C00}; }
};

// Single-precision constants given by their bits so that no compiler rounding can move them.
inline constexpr float kInv255 = std::bit_cast<float>(0x3B808081u);
inline constexpr float kInv65535 = std::bit_cast<float>(0x37800080u);
inline constexpr float kInv2pow32 = std::bit_cast<float>(0x2F800000u);
// Doubles nearest 1/257, 1/16843009 and 1/65537: the truncated products equal the integer quotients.
inline constexpr double kInv257 = std::bit_cast<double>(0x3F6FE01FE01FE020ull);
inline constexpr double kInv16843009 = std::bit_cast<double>(0x3E6FE000001FE000ull);
inline constexpr double kInv65537 = std::bit_cast<double>(0x3EEFFFE0001FFFE0ull);

// Float into an unsigned sample of full scale S. Each step is one single-precision
// operation: no fused multiply-add, no wider intermediate.
template <class D> inline D floatToUnsigned(float x, float scale)
{
    // NaN fails the first test; negative zero may pass as zero, which gives the same result.
    float c = x > 0.0f ? x : 0.0f;
    c = c < 1.0f ? c : 1.0f;
    const float p = c * scale;
    const float q = p + 0.5f;
    return static_cast<D>(q);
}

inline std::uint32_t floatToU32(float x)
{
    const float c = (x >= 0.0f) ? (x < 1.0f ? x : 1.0f) : 0.0f;
    const float p = c * 4294967296.0f;
    const float q = p + 0.5f;
    // Only c = 1.0 reaches 2^32, which has no 32-bit form.
    return q >= 4294967296.0f ? 4294967295u : static_cast<std::uint32_t>(q);
}

template <class S> inline float toFloat(S v)
{
    if constexpr (std::is_same_v<S, std::uint8_t>)
        return static_cast<float>(v) * kInv255;
    else if constexpr (std::is_same_v<S, std::uint16_t>)
        return static_cast<float>(v) * kInv65535;
    else if constexpr (std::is_same_v<S, std::uint32_t>)
        return static_cast<float>(v) * kInv2pow32;
    else if constexpr (std::is_same_v<S, Half>)
        return halfToFloat(v);
    else
        return v;
}

// The value rule of one pair of sample types.
template <class D, class S> inline D value(S v)
{
    if constexpr (std::is_same_v<D, S>) {
        return v;
    } else if constexpr (std::is_same_v<D, std::uint8_t>) {
        if constexpr (std::is_same_v<S, std::uint16_t>)
            return static_cast<D>(v / 257u);
        else if constexpr (std::is_same_v<S, std::uint32_t>)
            return static_cast<D>(v / 16843009u);
        else
            return floatToUnsigned<D>(toFloat(v), 255.0f);
    } else if constexpr (std::is_same_v<D, std::uint16_t>) {
        if constexpr (std::is_same_v<S, std::uint8_t>)
            return static_cast<D>(v * 257u);
        else if constexpr (std::is_same_v<S, std::uint32_t>)
            return static_cast<D>(v / 65537u);
        else
            return floatToUnsigned<D>(toFloat(v), 65535.0f);
    } else if constexpr (std::is_same_v<D, std::uint32_t>) {
        if constexpr (std::is_same_v<S, std::uint8_t>)
            return static_cast<D>(v) * 16843009u;
        else if constexpr (std::is_same_v<S, std::uint16_t>)
            return static_cast<D>(v) * 65537u;
        else
            return floatToU32(toFloat(v));
    } else if constexpr (std::is_same_v<D, float>) {
        return toFloat(v);
    } else {
        static_assert(std::is_same_v<D, Half>);
        return floatToHalf(toFloat(v));
    }
}

template <class D> inline D zero()
{
    if constexpr (std::is_same_v<D, Half>)
        return Half{0};
    else
        return D(0);
}

// Converts a width x height rectangle; strides count samples of each side's own type.
// Only width x channels samples of each destination row are written.
template <class D, Layout DL, class S, Layout SL>
void convertPixels(D* dst, std::size_t dstStride, const S* src, std::size_t srcStride, std::size_t width,
                   std::size_t height)
{
    constexpr int DC = channelsOf<DL>;
    constexpr int SC = channelsOf<SL>;
    for (std::size_t y = 0; y < height; ++y) {
        D* __restrict d = dst + y * dstStride;
        const S* __restrict s = src + y * srcStride;
        if constexpr (std::is_same_v<D, S> && DL == SL) {
            std::memcpy(d, s, width * DC * sizeof(D));
            continue;
        }
        if constexpr (std::is_same_v<S, float> && SL == Layout::RGBA && DL == Layout::RGB &&
                      (std::is_same_v<D, std::uint8_t> || std::is_same_v<D, std::uint16_t>)) {
            // What savers ask of a computed picture: the value rule on a whole pixel at once.
            typedef float F4 __attribute__((vector_size(16)));
            typedef std::int32_t I4 __attribute__((vector_size(16)));
            constexpr float scale = std::is_same_v<D, std::uint8_t> ? 255.0f : 65535.0f;
            const F4 zero = {0.0f, 0.0f, 0.0f, 0.0f}, one = {1.0f, 1.0f, 1.0f, 1.0f};
            for (std::size_t x = 0; x < width; ++x, d += DC, s += SC) {
                F4 v;
                std::memcpy(&v, s, sizeof v);
                v = v > 0.0f ? v : zero;
                v = v < 1.0f ? v : one;
                const I4 q = __builtin_convertvector(v * scale + 0.5f, I4);
                d[0] = static_cast<D>(q[0]);
                d[1] = static_cast<D>(q[1]);
                d[2] = static_cast<D>(q[2]);
            }
            continue;
        }
        for (std::size_t x = 0; x < width; ++x, d += DC, s += SC) {
            D r, g, b, a;
            if constexpr (SL == Layout::Lum) {
                r = g = b = value<D>(s[0]);
            } else if constexpr (SL == Layout::Red) {
                r = value<D>(s[0]);
                g = b = zero<D>();
            } else if constexpr (SL == Layout::BGRA) {
                r = value<D>(s[2]);
                if constexpr (DC > 1) {
                    g = value<D>(s[1]);
                    b = value<D>(s[0]);
                }
            } else {
                r = value<D>(s[0]);
                if constexpr (DC > 1) {
                    g = value<D>(s[1]);
                    b = value<D>(s[2]);
                }
            }
            if constexpr (DC == 4) {
                if constexpr (SL == Layout::RGBA || SL == Layout::BGRA)
                    a = value<D>(s[3]);
                else
                    a = SampleTraits<D>::opaque();
            }
            if constexpr (DC == 1) {
                d[0] = r;
            } else if constexpr (DL == Layout::BGRA) {
                d[0] = b;
                d[1] = g;
                d[2] = r;
                d[3] = a;
            } else {
                d[0] = r;
                d[1] = g;
                d[2] = b;
                if constexpr (DC == 4)
                    d[3] = a;
            }
        }
    }
}

} // namespace oru::imaging::convert
