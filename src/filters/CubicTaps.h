#pragma once
// The bicubic filter's four taps per destination coordinate. One definition for every bicubic path:
// they must give the same samples to the bit.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace oru::filters {

struct CubicTaps
{
    // The first source position (minus one) of each destination coordinate, and its four weights.
    std::vector<std::int32_t> index;
    std::vector<float> weights;

    // Destination coordinates [c0, c1) at source step s.
    void fill(std::int32_t c0, std::int32_t c1, float s)
    {
        index.resize(static_cast<std::size_t>(c1 - c0));
        weights.resize(index.size() * 4);
        for (std::int32_t c = c0; c < c1; ++c) {
            const float u = (static_cast<float>(c) + 0.5f) * s;
            const std::int32_t i = u - 0.5f >= 0.0f ? static_cast<std::int32_t>(u - 0.5f)
                                                    : static_cast<std::int32_t>(u - 1.5f);
            const float t = (u - static_cast<float>(i)) - 0.5f;
            float* w = &weights[static_cast<std::size_t>(c - c0) * 4];
            w[0] = ((2.0f - t) * t - 1.0f) * t * 0.5f;
            w[1] = t * t * (3.0f * t - 5.0f) * 0.5f + 1.0f;
            w[2] = ((4.0f - 3.0f * t) * t + 1.0f) * t * 0.5f;
            w[3] = (((u - static_cast<float>(i)) - 1.5f) * t) * t * 0.5f;
            index[static_cast<std::size_t>(c - c0)] = i;
        }
    }

    // First tap minus one to just past the last tap of destination coordinates [c0, c1), unclamped.
    static void span(std::int32_t c0, std::int32_t c1, float s, std::int32_t& a, std::int32_t& b)
    {
        a = static_cast<std::int32_t>(std::floor((static_cast<float>(c0) + 0.5f) * s - 0.5f)) - 1;
        b = static_cast<std::int32_t>(std::floor((static_cast<float>(c1 - 1) + 0.5f) * s - 0.5f)) + 3;
    }
};

} // namespace oru::filters
