/*
 * Blends two colours by a numbered mode, with o as the strength. Most modes compute a
 * full-strength result per channel in mixed(), which blendColors then interpolates with the base.
 * Modes 5, 10, 14, 16 and 17 have cases of their own, because they need the luminance of the whole
 * colour or apply o inside their formula.
 */
#include "filtering/CPUFilterUtilities.h"

#include "assert/Assert.h"
#include "math/FastMath.h"

#include <algorithm>
#include <cmath>

namespace oru::filtering {

namespace {

float lum(const BlendColor& c)
{
    return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
}

float overlay(float b, float s)
{
    // The base picks the branch; both give s at b = 0.5, so there is no jump.
    return b >= 0.5f ? 1.f - 2.f * (1.f - b) * (1.f - s) : 2.f * b * s;
}

float dodge(float b, float s)
{
    // Full blend would divide by zero, so it yields 1 even over a black base.
    return s != 1.f ? std::min(b / (1.f - s), 1.f) : 1.f;
}

// f(b, s) of the modes that mix as (1 - o) b + o f.
float mixed(int32_t mode, float b, float s)
{
    switch (mode) {
    case 1: return b * s;
    case 2: return overlay(b, s);
    case 3: return 1.f - (1.f - b) * (1.f - s);
    // Equals b * (b + 2s(1 - b)): s = 0.5 leaves b unchanged, and b = 0.5 with s = 1 gives 0.75.
    case 4: return b * (s * (1.f - b) + 1.f - (1.f - s) * (1.f - b));
    case 6:
        // Both branches give about b at the threshold; at s = 1 the exponent falls to about 0.25,
        // which brightens.
        return s >= 0.49803922f ? math::fastPow(b, math::fastPow(0.25f, (s - 0.49803922f) * 1.9921875f))
                                : 2.007874f * b * s;
    case 7: return overlay(overlay(b, s), s);
    case 8: return 1.f - (1.f - b) * (1.f - s) * (1.f - s);
    case 9: return 1.f - (1.f - b) * (1.f - s) * (1.f - s) * (1.f - s) * (1.f - s);
    case 11: return dodge(b, s);
    case 12: return std::max(b, s);
    case 13: return std::min(b, s);
    case 15: return s >= 0.5f ? 1.f - 2.f * (1.f - s) * (1.f - b) : 2.f * s * b;
    default: return s;
    }
}

float softLight(float b, float s, float o)
{
    const float b2 = b * b, s2 = s * s;
    // A fourth root of summed fourth powers: b = s = o = 0.5 gives 0.125 under the roots, about
    // 0.595.
    return std::sqrt(std::sqrt(std::min(b2 * b2 + 2.f * o * s2 * s2, 1.f)));
}

template <class Fn> BlendColor perChannel(const BlendColor& b, const BlendColor& s, Fn fn)
{
    return BlendColor{fn(b.r, s.r), fn(b.g, s.g), fn(b.b, s.b)};
}

} // namespace

BlendColor blendColors(const BlendColor& base, const BlendColor& blend, int32_t mode, float o)
{
    if (mode < 0 || mode > 17) {
        ORU_ASSERT(false);
        mode = 0;
    }
    switch (mode) {
    case 5: {
        const float d = lum(base);
        const float L = (1.f - o) * d + o * lum(blend);
        // Scales each channel's distance from the luminance. For d = 0 and L = 0.5 the ratio would
        // be 11, so the cap of 5 applies.
        const float e = std::min((0.275f - (L - 0.5f) * (L - 0.5f)) / (0.275f - (d - 0.5f) * (d - 0.5f)), 5.f);
        return perChannel(base, blend, [&](float b, float) { return std::clamp((b - d) * e + L, 0.f, 1.f); });
    }
    case 10:
        return perChannel(base, blend, [&](float b, float s) {
            // g is mode 4's result; the next line applies the same curve to g again.
            const float g = (s * (1.f - b) + 1.f - (1.f - s) * (1.f - b)) * b;
            return (1.f - o) * b + ((1.f - g) * s + 1.f - (1.f - g) * (1.f - s)) * g * o;
        });
    case 14:
        // Here o drives the exponent: 0.125 amounts to mode 3 at full strength.
        return perChannel(base, blend, [&](float b, float s) { return 1.f - math::fastPow(1.f - s, 8.f * o) * (1.f - b); });
    case 16:
        return perChannel(base, blend, [&](float b, float s) { return softLight(b, s, o); });
    case 17: {
        // Dark bases lean towards the dodge, bright ones towards softLight, with one weight for
        // all three channels.
        const float L = lum(base);
        return perChannel(base, blend, [&](float b, float s) {
            const float dodged = (1.f - o) * b + o * dodge(b, s);
            return dodged * (1.f - L) + softLight(b, s, o) * L;
        });
    }
    default:
        return perChannel(base, blend, [&](float b, float s) { return (1.f - o) * b + o * mixed(mode, b, s); });
    }
}

} // namespace oru::filtering
