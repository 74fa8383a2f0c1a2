/*
 * Checks that an image is a window onto a source: it holds a rectangle of the source and
 * translates tile indices and regions between its own coordinates and the source's. The test
 * source gives each tile a size that tells its index, so a delivered tile shows which source tile
 * was fetched. Sub-images refer straight to the source and not to the image they were cut from.
 */
#include "imaging/Image.h"

#include <gtest/gtest.h>

#include "AssertRecorder.h"
#include "FakeTextureStorage.h"
#include "imaging/ImageData.h"
#include "imaging/ImagingException.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using oru::math::Recti;
using oru::math::Vec2i;
using oru::util::SharedPtr;

namespace {

// The upper corner is exclusive, so the width is x1 - x0.
Recti rect(int x0, int y0, int x1, int y1) { return Recti(Vec2i(x0, y0), Vec2i(x1, y1)); }

// Tiles of a fixed size; each computed tile is a new tile whose size tells its index: (c + 1, r + 1).
class TiledSource : public ImageSource {
public:
    TiledSource(Vec2i size, int tile) : ImageSource(size, PfRGBA8), _layout(size, Vec2i(tile, tile), Vec2i(0, 0), size) {}
    TileLayout tileLayout() const override { return _layout; }
    ImageTile::Ptr computeTile(std::int32_t c, std::int32_t r) override
    {
        // The size deliberately differs from the layout's tile size; it serves as a label that
        // tests read back.
        ImageTile::Ptr t = ImageTile::create(Vec2i(c + 1, r + 1), PfRGBA8);
        t->getDataTargetRGBA8(); // requests deliver only tiles holding data
        return t;
    }

private:
    TileLayout _layout;
};

ImageSource::Ptr tiled(Vec2i size, int tile) { return (new TiledSource(size, tile))->selfPointer(); }

} // namespace

class ImageTest : public StorageTest {
};

TEST_F(ImageTest, SubImagesAddCornersAndCheckBounds)
{
    AssertRecorder asserts;
    Image::Ptr whole = Image::create(tiled(Vec2i(1000, 1000), 256));
    EXPECT_EQ(whole->subrect(), rect(0, 0, 1000, 1000));
    Image::Ptr a = whole->subImage(rect(100, 200, 300, 400));
    Image::Ptr b = a->subImage(rect(10, 20, 30, 40));
    // Corners add up while the size stays: 100 + 10 = 110 and 200 + 20 = 220, still 20 x 20.
    EXPECT_EQ(b->subrect(), rect(110, 220, 130, 240));
    EXPECT_EQ(b->source().get(), whole->source().get());

    a->subImage(rect(0, 0, 200, 10)); // up to the width is fine
    EXPECT_EQ(asserts.count(), 0u);
    // The bound is the sub-image's own width of 200, although the source has pixels further right.
    a->subImage(rect(0, 0, 201, 10));
    EXPECT_EQ(asserts.count("rect.xmax() <= _subrect.width()"), 1);
}

TEST_F(ImageTest, ReleaseFunctionRunsOnceAfterTheLastPointer)
{
    int released = 0;
    Image::Ptr whole = Image::create(tiled(Vec2i(64, 64), 16));
    {
        Image::Ptr sub = whole->subImage(rect(0, 0, 8, 8), oru::util::Function0<void>([&released] { ++released; }));
        Image::Ptr copy1 = sub, copy2 = sub;
        sub.reset();
        copy1.reset();
        // The last copy still holds the sub-image here; it goes at the end of the block, and the
        // function runs then.
        EXPECT_EQ(released, 0);
    }
    EXPECT_EQ(released, 1);
}

TEST_F(ImageTest, TileOffsetsAndRects)
{
    ImageSource::Ptr source = tiled(Vec2i(1000, 1000), 256);
    struct Case { Recti sub; Vec2i offset; Recti tile00; Vec2i tileCount; };
    // The offset is the corner divided by the tile size, rounded down, and tile (0, 0) is placed
    // relative to the corner. For corner (300, 100) the offset is (1, 0), and the tile starts at
    // 256 - 300 = -44 and 0 - 100 = -100. Columns 300..899 touch source tiles 1 to 3, hence a
    // count of 3.
    const Case cases[] = {
        {rect(0, 0, 1000, 1000), Vec2i(0, 0), rect(0, 0, 256, 256), Vec2i(4, 4)},
        {rect(256, 0, 512, 256), Vec2i(1, 0), rect(0, 0, 256, 256), Vec2i(1, 1)},
        {rect(100, 0, 400, 256), Vec2i(0, 0), rect(-100, 0, 156, 256), Vec2i(2, 1)},
        {rect(300, 100, 900, 700), Vec2i(1, 0), rect(-44, -100, 212, 156), Vec2i(3, 3)},
    };
    for (const Case& c : cases) {
        Image image(source, c.sub);
        EXPECT_EQ(image.tileOffset(), c.offset);
        EXPECT_EQ(image.tileRect(0, 0), c.tile00);
        EXPECT_EQ(image.tileLayout().tileCount, c.tileCount);
    }
    Image image(source, rect(300, 100, 900, 700));
    EXPECT_EQ(image.tileLayout().origin, Vec2i(-44, -100));
    EXPECT_EQ(image.getTile(0, 0, false, nullptr, {})->size(), Vec2i(2, 1)); // source tile (1, 0)
}

TEST_F(ImageTest, RequestTilesTranslatesIndicesIntoTheImagesGrid)
{
    ImageSource::Ptr source = tiled(Vec2i(1000, 1000), 256);
    Image image(source, rect(300, 100, 900, 700));
    source->outdate();
    ImageTileGrid grid;
    TileVersionGrid versions;
    // The offset (1, 0) is added to the index, so (2, 1) fetches source tile (3, 1), while the
    // result is stored under the image's own index. The version is 1 because the source was
    // outdated once.
    image.requestTiles(grid, TileIndexSet{Vec2i(2, 1)}, false, &versions, {});
    EXPECT_EQ(grid.size(), Vec2i(3, 3));
    ASSERT_TRUE(grid(2, 1));
    EXPECT_EQ(grid(2, 1)->size(), Vec2i(4, 2)); // source tile (3, 1)
    EXPECT_EQ(versions(2, 1), 1u);
    EXPECT_FALSE(grid(0, 0)); // only the requested cells are filled

    // Offset (0, 0): straight to the source, with the source's grid dimensions.
    Image small(source, rect(10, 10, 500, 500));
    ImageTileGrid direct;
    small.requestTiles(direct, TileIndexSet{Vec2i(1, 1)}, false, nullptr, {});
    // The window itself touches just 2 x 2 tiles, so the grid's size must not be taken for the
    // image's tile count.
    EXPECT_EQ(direct.size(), Vec2i(4, 4));

    // The form that returns a fresh grid.
    ImageTileGrid fresh = image.requestTiles(TileIndexSet{Vec2i(2, 1)}, false, nullptr, {});
    EXPECT_EQ(fresh.size(), Vec2i(3, 3));
    ASSERT_TRUE(fresh(2, 1));
    EXPECT_EQ(fresh(2, 1)->size(), Vec2i(4, 2));
}

TEST_F(ImageTest, GridRequestPassesAFailedTileOn)
{
    class BrokenSource : public ImageSource {
    public:
        BrokenSource() : ImageSource(Vec2i(64, 64), PfRGBA8) {}
        TileLayout tileLayout() const override { return TileLayout(size(), Vec2i(32, 32), Vec2i(0, 0), size()); }
        ImageTile::Ptr computeTile(std::int32_t, std::int32_t) override { return ImageTile::Ptr(); }
    };
    Image::Ptr image = Image::create((new BrokenSource)->selfPointer());
    AssertRecorder asserts;
    LogRecorder log;
    // A source that returns an empty tile makes the whole request throw, so the caller gets no
    // grid with a silent gap.
    EXPECT_THROW(image->requestTiles(TileIndexSet{Vec2i(0, 0)}, false, nullptr, {}), ImagingException);
}

TEST_F(ImageTest, RegionIsMovedByTheCorner)
{
    auto data = ImageData<std::uint8_t, 4>::createShared(20, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            data->pixelAt(x, y)[0] = std::uint8_t(x);
    Image::Ptr sub = Image::fromImageData(data)->subImage(rect(5, 2, 15, 8));
    ImageTile::Ptr t = sub->createTileFromRegion(rect(1, 1, 4, 3), false, {});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->size(), Vec2i(3, 2));
    // The region's corner (1, 1) moves by (5, 2) to source pixel (6, 3), and red holds the
    // source's x, hence 6.
    EXPECT_EQ(t->getDataRGBA8()->pixelAt(0, 0)[0], 6);
}
