/*
 * Checks that computing a whole image or pyramid up front yields the source's pixels, computes
 * each source tile once and keeps the level structure. The source writes each pixel's coordinates
 * into its channels and counts computed tiles, so both misplaced pixels and repeated work show up.
 * It can also leave out its last tile to imitate a failed computation.
 */
#include "filtering/FilteringUtilities.h"

#include "imaging/ImageSource.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace oru;
using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

namespace {

// Pixels carry their own coordinates; counts how often tiles are computed.
class CoordinateSource : public imaging::ImageSource
{
public:
    CoordinateSource(Vec2i size, int tile, bool dropLast = false)
        : ImageSource(size, imaging::PfRGBA8), _layout(size, Vec2i(tile, tile), Vec2i(0, 0), size), _dropLast(dropLast)
    {
    }
    imaging::TileLayout tileLayout() const override { return _layout; }
    ImageTile::Ptr computeTile(int32_t c, int32_t r) override
    {
        ++computed;
        // The bottom-right tile is the one left out. It has been counted by then, as the attempt
        // was made.
        if (_dropLast && c == _layout.tileCount.x - 1 && r == _layout.tileCount.y - 1)
            return {};
        const Recti tr = tileRect(c, r);
        ImageTile::Ptr tile = ImageTile::create(Vec2i(tr.width(), tr.height()), imaging::PfRGBA8);
        auto v = tile->getDataTargetRGBA8();
        for (int y = 0; y < tr.height(); ++y)
            for (int x = 0; x < tr.width(); ++x) {
                uint8_t* p = v->pixelAt(x, y);
                // Coordinates are cut to 8 bits: column 299 is stored as 43. Expected values need
                // the same conversion.
                p[0] = uint8_t(tr.xmin() + x), p[1] = uint8_t(tr.ymin() + y), p[2] = 7, p[3] = 255;
            }
        return tile;
    }
    // Tiles are computed on several workers at once.
    std::atomic<int> computed{0};

private:
    imaging::TileLayout _layout;
    bool _dropLast;
};

// The image owns the source. The pointer handed out through raw is valid only as long as the image
// or another owner lives.
imaging::Image::Ptr makeImage(Vec2i size, int tile, CoordinateSource** raw = nullptr, bool dropLast = false)
{
    auto* s = new CoordinateSource(size, tile, dropLast);
    if (raw)
        *raw = s;
    return imaging::Image::create(s->selfPointer());
}

} // namespace

TEST(FilteringUtilities, WholeImageHoldsEveryTileOnce)
{
    // With 64-pixel tiles the first size fits in one tile, and the second needs 5 x 2 = 10, with
    // partial tiles at the right and bottom.
    for (Vec2i size : {Vec2i(40, 30), Vec2i(300, 70)}) {
        CoordinateSource* raw = nullptr;
        auto image = makeImage(size, 64, &raw);
        auto whole = filtering::computeWholeImage(image);
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->size(), size);
        // Taken before the result is read, so that the last check can show that reading added
        // nothing.
        const int tiles = raw->computed;
        EXPECT_EQ(tiles, ((size.x + 63) / 64) * ((size.y + 63) / 64));
        EXPECT_FALSE(whole->source()->cachesTiles());
        // Reading the result computes nothing more and gives the original pixels.
        const Recti last = whole->tileRect(whole->tileLayout().tileCount.x - 1, 0);
        auto tile = whole->getTile(whole->tileLayout().tileCount.x - 1, 0, false, nullptr, {});
        ASSERT_TRUE(tile);
        // The last pixel across in the first tile row holds the image's last column: 39 for the
        // small image, 299 cut to 43 for the wide one.
        EXPECT_EQ(tile->getDataTargetRGBA8()->pixelAt(last.width() - 1, 5)[0], uint8_t(size.x - 1));
        EXPECT_EQ(raw->computed, tiles);
    }
}

TEST(FilteringUtilities, MissingTileGivesAnEmptyImage)
{
    test::AssertionRecorder asserts;
    // The image is 2 x 2 tiles and lacks tile (1, 1). One missing tile makes the whole result
    // null, not a partly filled image.
    EXPECT_FALSE(filtering::computeWholeImage(makeImage(Vec2i(100, 100), 64, nullptr, true)));
}

TEST(FilteringUtilities, PyramidsKeepTheirShape)
{
    auto single = filtering::computeWholePyramid(imaging::ImagePyramid::fromImage(makeImage(Vec2i(50, 50), 32)));
    EXPECT_TRUE(single->isSingleImage());
    auto three = filtering::computeWholePyramid(imaging::ImagePyramid::fromLevels(
        {makeImage(Vec2i(80, 80), 32), makeImage(Vec2i(40, 40), 32), makeImage(Vec2i(20, 20), 32)}));
    ASSERT_EQ(three->levelCount(), 3);
    // The smallest level is still last, so the order of the levels was kept.
    EXPECT_EQ(three->getLevel(2)->size(), Vec2i(20, 20));
    EXPECT_FALSE(three->getLevel(1)->source()->cachesTiles());
}
