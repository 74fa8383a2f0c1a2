/*
 * Gives the canvas tests a picture whose colour at each pixel follows from its coordinates, and a
 * way to read back what was drawn. The same formula fills whole images and cut tiles, so a test
 * can work out the colour it expects anywhere without a stored reference. The fixture owns a 256
 * by 256 texture target that lives between the renderer's set-up and tear-down. A test begins a
 * frame on it, draws, reads the target while the frame is still open and compares single pixels
 * with a tolerance.
 */
#pragma once
// A GPU canvas over a texture target on Mesa, with read-back of what a frame drew.

#include "gui/testkit/onscreen/ScreenCapture.h"
#include "gpu/GpuTestSupport.h"
#include "gpu/RenderTarget.h"
#include "gpu/gl2/RendererGL.h"
#include "gui/CanvasGPU.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageSource.h"
#include "imaging/SimpleImageSource.h"

#include <array>
#include <cstdint>
#include <string>

namespace oru::test {

using RGBA = std::array<int, 4>;
using RGBAImage = imaging::ImageData<std::uint8_t, 4>;

// Pixel (x, y) of the pattern: (4x, 4y, 255 - 4x, 255), for images up to 64 pixels wide and high.
inline RGBA patternAt(int x, int y)
{
    // The masks wrap values into a byte: x = 10 gives 40 in red and 215 in blue, while x = 64
    // gives 256 & 255 = 0 and so looks like x = 0.
    return {(4 * x) & 255, (4 * y) & 255, (255 - 4 * x) & 255, 255};
}

// The offset moves the window over the pattern. A tile made with offset (16, 0) starts with red
// 64, just as column 16 of an uncut image does.
inline util::SharedPtr<RGBAImage> patternData(int w, int h, math::Vec2i offset = math::Vec2i(0, 0))
{
    auto img = RGBAImage::createShared(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const RGBA c = patternAt(x + offset.x, y + offset.y);
            std::uint8_t* p = img->pixelAt(x, y);
            for (int k = 0; k < 4; ++k)
                p[k] = std::uint8_t(c[size_t(k)]);
        }
    return img;
}

inline RGBA at(const RGBAImage& img, int x, int y)
{
    const std::uint8_t* p = img.pixelAt(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// An image source cut into tiles of the pattern.
class PatternTileSource : public imaging::ImageSource
{
public:
    // Tiles are built up front and at full tile size, the last of a row or column too, so pass a
    // size that is a multiple of the tile: 48x16 cut by 16x16 gives 3 columns and 1 row.
    PatternTileSource(math::Vec2i size, math::Vec2i tile)
        : ImageSource(size, imaging::PfRGBA8), _layout(size, tile, math::Vec2i(0, 0), size)
    {
        const math::Vec2i n = _layout.tileCount;
        _tiles.resize(std::uint64_t(n.x), std::uint64_t(n.y));
        for (int y = 0; y < n.y; ++y)
            for (int x = 0; x < n.x; ++x) {
                imaging::SimpleImageSource one(patternData(tile.x, tile.y, math::Vec2i(x * tile.x, y * tile.y)));
                _tiles(x, y) = one.tile();
            }
    }
    imaging::TileLayout tileLayout() const override { return _layout; }
    void requestTiles(imaging::ImageTileGrid& grid, const imaging::TileIndexSet& tiles, bool,
                      imaging::TileVersionGrid* versions, const imaging::RequestHandleCallback&) override
    {
        // The grid takes the size of the whole layout, not of the request, because the requested
        // indices are used in it unshifted. Requests are answered before returning, so the
        // callback is not called.
        grid.resize(_tiles.columns(), _tiles.rows());
        if (versions)
            versions->resize(_tiles.columns(), _tiles.rows());
        for (const math::Vec2i& t : tiles) {
            grid(t.x, t.y) = _tiles(t.x, t.y);
            if (versions)
                (*versions)(t.x, t.y) = version();
        }
    }
    imaging::ImageTile::Ptr computeTile(std::int32_t column, std::int32_t row) override
    {
        return _tiles(std::uint64_t(column), std::uint64_t(row));
    }

    imaging::ImageTileGrid _tiles;

private:
    imaging::TileLayout _layout;
};

inline util::SharedPtr<imaging::Image> patternTiles(math::Vec2i size, math::Vec2i tile)
{
    return imaging::Image::create((new PatternTileSource(size, tile))->selfPointer());
}

class CanvasGPUTest : public LoadedRenderer
{
protected:
    void SetUp() override
    {
        LoadedRenderer::SetUp();
        target = gl().createTextureTarget(math::Vec2i(256, 256), imaging::PfRGBA8, gpu::DrawParameters());
        ASSERT_TRUE(target);
    }
    void TearDown() override
    {
        // Released before the base class tears down, so that the texture does not outlive the
        // renderer it came from.
        target = nullptr;
        LoadedRenderer::TearDown();
    }

    // Begins a frame cleared to transparent black.
    void begin(gui::CanvasGPU& c)
    {
        c.beginRender(target);
        c.clear(gui::ColorRGBAf(0, 0, 0, 0));
    }

    // The whole target, top row first.
    util::SharedPtr<RGBAImage> readAll(gui::CanvasGPU& c)
    {
        const int w = int(c.size().x), h = int(c.size().y);
        auto raw = RGBAImage::createShared(w, h);
        c.readPixels(math::Recti(math::Vec2i(0, 0), math::Vec2i(w, h)), raw);
        auto out = RGBAImage::createShared(w, h);
        // readPixels delivers the bottom row first, so rows are swapped: with h = 256, output row
        // 0 comes from raw row 255.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 4; ++k)
                    out->pixelAt(x, y)[k] = raw->pixelAt(x, h - 1 - y)[k];
        return out;
    }

    util::SharedPtr<gpu::TextureTarget> target;
};

// The tolerance is inclusive and applies to each channel by itself, alpha included; 0 asks for an
// exact match.
inline ::testing::AssertionResult near(const RGBA& got, const RGBA& want, int tolerance = 2)
{
    for (int k = 0; k < 4; ++k)
        if (std::abs(got[size_t(k)] - want[size_t(k)]) > tolerance)
            return ::testing::AssertionFailure()
                   << "got " << got[0] << "," << got[1] << "," << got[2] << "," << got[3] << " want " << want[0]
                   << "," << want[1] << "," << want[2] << "," << want[3];
    return ::testing::AssertionSuccess();
}

// Writes the image (top row first) as an RGBA PNG; false when the file cannot be written.
using gui::testkit::writePng;

} // namespace oru::test
