#pragma once

#include <cstdint>
#include <cstring>

namespace oru::imaging {

// IEEE 754 binary16 sample, stored as its bit pattern. A distinct type so that half-float
// buffers never mix with 16-bit integer ones in templates.
struct Half
{
    std::uint16_t bits;

    friend constexpr bool operator==(Half a, Half b) { return a.bits == b.bits; }
};
static_assert(sizeof(Half) == 2);

// Exact widening: signed zeros, subnormals, infinities and NaN payloads are kept.
inline float halfToFloat(Half h)
{
    const std::uint32_t sign = static_cast<std::uint32_t>(h.bits & 0x8000u) << 16;
    const std::uint32_t exp = (h.bits >> 10) & 0x1Fu;
    std::uint32_t mant = h.bits & 0x3FFu;
    std::uint32_t out;
    if (exp == 0) {
        if (mant == 0) {
            out = sign;
        } else {
            // Subnormal: normalise the mantissa.
            std::uint32_t e = 113;
            while (!(mant & 0x400u)) {
                mant <<= 1;
                --e;
            }
            out = sign | (e << 23) | ((mant & 0x3FFu) << 13);
        }
    } else if (exp == 31) {
        out = sign | 0x7F800000u | (mant << 13);
    } else {
        out = sign | ((exp + 112) << 23) | (mant << 13);
    }
    float f;
    std::memcpy(&f, &out, sizeof f);
    return f;
}

// Rounds to nearest with ties away from zero. Magnitudes below 2^-25 (negative zero
// included) give +0; values rounding beyond 65504 give infinity of their sign.
inline Half floatToHalf(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    const std::uint32_t sign = (u >> 16) & 0x8000u;
    const std::uint32_t a = u & 0x7FFFFFFFu;
    if (a >= 0x7F800000u) {
        if (a == 0x7F800000u)
            return Half{static_cast<std::uint16_t>(sign | 0x7C00u)};
        std::uint32_t payload = (a >> 13) & 0x3FFu;
        if (payload == 0)
            payload = 0x200; // keep it a NaN
        return Half{static_cast<std::uint16_t>(sign | 0x7C00u | payload)};
    }
    if (a < 0x33000000u) // below 2^-25
        return Half{0};
    if (a < 0x38800000u) { // below 2^-14: subnormal half
        const std::uint32_t m = (a & 0x7FFFFFu) | 0x800000u;
        const std::uint32_t shift = 126u - (a >> 23); // -(e + 1), from 14 to 24
        const std::uint32_t r = (m + (1u << (shift - 1))) >> shift;
        return Half{static_cast<std::uint16_t>(sign | r)};
    }
    // Rebias the exponent; the rounding carry runs into the exponent on its own.
    const std::uint32_t r = ((a - (112u << 23)) + 0x1000u) >> 13;
    if (r >= 0x7C00u)
        return Half{static_cast<std::uint16_t>(sign | 0x7C00u)};
    return Half{static_cast<std::uint16_t>(sign | r)};
}

} // namespace oru::imaging
