#pragma once
// The conversion graph's inputs for a rendering test (a colourful picture, the five textures and the
// seven per-tile transfer images) and a whole rendering read back through one tile request.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "../../../filters/TiledImageFixture.h"
#include "filtering/Filter.h"
#include "filters/TileTransfer.h"
#include "imaging/Image.h"
#include "imaging/ImageSource.h"

#include <gtest/gtest.h>

namespace oru::varnel::rendering {

using imaging::Image;
using math::Vec2i;

using Rgb16 = imaging::test::PlainImage<std::uint16_t, 3>;
using Rgba32F = imaging::test::PlainImage<float, 4>;

// A colourful picture: gradients in each channel with some texture.
inline Rgb16 colourPicture(int w, int h)
{
    Rgb16 img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint16_t* p = img.at(x, y);
            p[0] = std::uint16_t(65535 * x / std::max(1, w - 1));
            p[1] = std::uint16_t(65535 * y / std::max(1, h - 1));
            p[2] = std::uint16_t(((x * 7 + y * 13) % 256) * 256);
        }
    return img;
}

// The per-tile transfer image a transfer node reads: 64 curve samples for each tile of its grid.
inline Image::Ptr transferImage(Vec2i original, float tileSize, unsigned seed)
{
    filtering::FullResolutionSettings s;
    s.originalWidth = original.x;
    s.originalHeight = original.y;
    s.tileSizeX = s.tileSizeY = tileSize;
    s.histogramWidth = 64;
    const filtering::FullTileGrid grid = filtering::fullTileGrid(s);
    const auto curves = imaging::test::randomImage<float, 4>((grid.lastX + 1) * 64, grid.lastY + 1, seed);
    return filters::test::tiledImage<imaging::PfRGBA32F>(curves, 256);
}

struct Rendering {
    Rendering(Vec2i size, int tile)
    {
        picture = colourPicture(size.x, size.y);
        inputs.push_back(filters::test::tiledImage<imaging::PfRGB16>(picture, tile));
        for (int t = 1; t <= 5; ++t)
            inputs.push_back(inputs[0]);
        const float tileSizes[] = {0.03125f, 0.05f, 0.05f, 0.02f, 0.15f, 0.2f, 0.167f};
        for (int i = 0; i < 7; ++i)
            inputs.push_back(transferImage(size, tileSizes[i], 40u + unsigned(i)));
    }
    Rgb16 picture;
    filtering::Filter::ImageList inputs;
};

// Every tile through one request on the worker pool.
inline Rgba32F renderAll(const Image::Ptr& image)
{
    const imaging::ImageSource::Ptr source = image->source();
    const imaging::TileLayout L = source->tileLayout();
    imaging::TileIndexSet all;
    for (int y = 0; y < L.tileCount.y; ++y)
        for (int x = 0; x < L.tileCount.x; ++x)
            all.insert(Vec2i(x, y));
    imaging::ImageTileGrid grid;
    source->requestTiles(grid, all, false, nullptr, imaging::RequestHandleCallback());
    Rgba32F out(source->size().x, source->size().y);
    for (int r = 0; r < L.tileCount.y; ++r)
        for (int c = 0; c < L.tileCount.x; ++c) {
            EXPECT_TRUE(grid(c, r)) << c << "," << r;
            if (!grid(c, r))
                continue;
            auto d = grid(c, r)->getRawImageStorage()->getData<imaging::PfRGBA32F>();
            const math::Recti rect = L.tileRect(c, r) & math::Recti(source->size());
            for (int y = rect.mins.y; y < rect.maxs.y; ++y)
                for (int x = rect.mins.x; x < rect.maxs.x; ++x)
                    std::memcpy(out.at(x, y), d->pixelAt(x - L.tileRect(c, r).mins.x, y - L.tileRect(c, r).mins.y),
                                sizeof(float) * 4);
        }
    return out;
}

} // namespace oru::varnel::rendering
