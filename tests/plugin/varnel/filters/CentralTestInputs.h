#pragma once
// Inputs of the central conversion filter tests: a colour chart, random prepared images and a
// control-point parameter image with three rows, the second not activated.

#include <cmath>
#include <cstring>
#include <vector>

#include "../../../filters/TiledImageFixture.h"

namespace oru::varnel::test {

using imaging::Image;
using imaging::test::PlainImage;
using imaging::test::randomImage;
using filters::test::tiledImage;

// The prepared inputs of a tile test: a colour chart and random prepared images.
struct Inputs
{
    int w = 70, h = 45;
    PlainImage<uint16_t, 4> colour{w, h};
    PlainImage<uint16_t, 3> denoised = randomImage<uint16_t, 3>(w, h, 11);
    std::vector<PlainImage<uint16_t, 1>> planes;
    PlainImage<float, 4> cp{8, 99};

    Inputs()
    {
        // Patches of 10 x 9 pixels, hue around the wheel, value and saturation by row.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float hue = float(x / 10) / 7.0f, v = 0.2f + 0.16f * float(y / 9), s = float((x / 10 + y / 9) % 3) / 2.0f;
                const float r = v * (1 - s * 0.5f * (1 + std::cos(6.2831853f * hue)));
                const float g = v * (1 - s * 0.5f * (1 + std::cos(6.2831853f * (hue - 0.333f))));
                const float b = v * (1 - s * 0.5f * (1 + std::cos(6.2831853f * (hue - 0.667f))));
                uint16_t* p = colour.at(x, y);
                p[0] = uint16_t(r * 65535);
                p[1] = uint16_t(g * 65535);
                p[2] = uint16_t(b * 65535);
                p[3] = 65535;
            }
        for (int k = 0; k < 7; ++k)
            planes.push_back(randomImage<uint16_t, 1>(w, h, 20 + unsigned(k)));
        // Three control points, the second not activated.
        std::memset(cp.px.data(), 0, cp.px.size() * sizeof(float));
        const float rows[3][20] = {
            {0.4f, 0.5f, 0.3f, 0.2f, 0.3f, 0.1f, 0.5f, 0.6f, 1, 0, 0, 0, 15, 20, 0.9f, 5, 0.6f, -2.0f, -1.5f, 0},
            {-0.4f, 0, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 10, 0.9f, 5, 0.3f, -2.0f, -1.0f, 0},
            {-0.6f, -0.3f, 0.6f, -0.1f, 0, 0.4f, -0.1f, 0, 1, 0, 0, 0, 55, 35, 1.5f, 3, 0.9f, -2.5f, -1.2f, 0}};
        for (int r = 0; r < 3; ++r)
            std::memcpy(cp.at(0, r), rows[r], sizeof(rows[r]));
    }

    std::vector<Image::Ptr> images(const Image::Ptr& input) const
    {
        std::vector<Image::Ptr> list{input, tiledImage<imaging::PfRGB16>(denoised, 20)};
        for (const auto& p : planes)
            list.push_back(tiledImage<imaging::PfRed16>(p, 24));
        list.push_back(tiledImage<imaging::PfRGBA32F>(cp, 8));
        return list;
    }
};

} // namespace oru::varnel::test
