#pragma once
// Float images for the local-contrast filter tests, and a filter's result read back as floats.

#include "TiledImageFixture.h"
#include "filtering/Filter.h"

#include <cmath>
#include <random>

namespace oru::filters::test {

using FloatImage = imaging::test::PlainImage<float, 4>;

// Random RGBA in [lo, hi), alpha included.
inline FloatImage randomRgba(int w, int h, unsigned seed, float lo = 0.0f, float hi = 1.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(lo, hi);
    FloatImage img(w, h);
    for (float& v : img.px)
        v = d(rng);
    return img;
}

inline util::SharedPtr<imaging::Image> floatImage(const FloatImage& img, int tile)
{
    return tiledImage<imaging::PfRGBA32F>(img, tile);
}

inline util::SharedPtr<imaging::Image> resultOf(const filtering::FilterReference& filter,
                                                const filtering::Filter::ImageList& sources)
{
    return filter->lock()->createImageSource(sources);
}

inline FloatImage readFloats(const util::SharedPtr<imaging::Image>& image)
{
    return readImage<imaging::PfRGBA32F, float, 4>(image);
}

} // namespace oru::filters::test
