/*
 * Carries a test image from a plain array through a filter and back. Inputs are built from a seed
 * or a formula, wrapped as tiled images and handed to a filter as its source list; the image that
 * comes back is then copied into a plain array that tests can index by pixel. One of the two
 * readers requests the tiles itself and assembles them, the other leaves that to the shared image
 * helper.
 */
#pragma once
// Float images for the local-contrast filter tests, and a filter's result read back as floats.

#include "TiledImageFixture.h"
#include "filtering/CPUFilterTestSupport.h"
#include "filtering/Filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace oru::filters::test {

using FloatImage = imaging::test::PlainImage<float, 4>;

// Random RGBA in [lo, hi), alpha included.
inline FloatImage randomRgba(int w, int h, unsigned seed, float lo = 0.0f, float hi = 1.0f)
{
    // A fixed seed repeats the same pixels on each run, so two filters given the same arguments
    // see equal input.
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

// A soft photograph-like RGB8 image: gradients, a texture, a bright and a dark patch.
inline imaging::test::PlainImage<std::uint8_t, 3> photoLike(int w, int h)
{
    imaging::test::PlainImage<std::uint8_t, 3> img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The three terms reach at most 127, 84 and 32. In the bright patch the sum can be 127
            // + 28 + 32 + 90 = 277, which is why the channels are capped at 255 below.
            int v = (x * 255) / w / 2 + (y * 255) / h / 3 + ((x / 7 + y / 5) % 9) * 4;
            if (x > w / 2 && y < h / 3)
                v += 90;
            if (x < w / 4 && y > h / 2)
                v /= 3;
            for (int c = 0; c < 3; ++c)
                img.at(x, y)[c] = std::uint8_t(std::min(255, v + c * 9));
        }
    return img;
}

inline std::vector<std::string> parameterNames(const filtering::FilterReference& f)
{
    std::vector<std::string> names;
    // One shared lock spans the loop, so the count and the names come from the same state of the
    // filter.
    auto locked = f->lockShared();
    for (int32_t i = 0; i < locked->getParameterCount(); ++i)
        names.push_back(locked->getParameterName(i).c_str());
    return names;
}

// Every tile requested at once (GL jobs run on this thread meanwhile), read as RGBA floats.
inline FloatImage requestFloats(const util::SharedPtr<imaging::Image>& image)
{
    const imaging::ImageTileGrid grid = filtering::cputest::requestAll(image);
    const imaging::TileLayout layout = image->source()->tileLayout();
    FloatImage out(image->size().x, image->size().y);
    for (int row = 0; row < layout.tileCount.y; ++row)
        for (int col = 0; col < layout.tileCount.x; ++col) {
            const imaging::ImageTile::Ptr& tile = grid(uint64_t(col), uint64_t(row));
            // The ASSERT macros need a void function, so a missing tile is recorded as a failure
            // and then skipped.
            EXPECT_TRUE(tile);
            if (!tile)
                continue;
            auto data = tile->getDataRGBA32F();
            // Tiles at the right and bottom edges may reach past the image: with 128-pixel tiles a
            // 300-pixel row takes 44 pixels from the third. Without the cut the copy would run
            // beyond the line of out.
            const math::Recti rect = layout.tileRect(col, row) & math::Recti(layout.imageSize);
            for (int y = 0; y < rect.height(); ++y)
                std::copy_n(data->line(y), rect.width() * 4, out.at(rect.mins.x, rect.mins.y + y));
        }
    return out;
}

} // namespace oru::filters::test
