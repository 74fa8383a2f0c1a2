/*
 * Covers an image source that already owns its tiles, built from a ready grid, cut from one large
 * tile, or copied from raw image data. The tests check which grids are accepted, that requests
 * return the very tile objects of the grid, and that the cutting functions copy pixels instead of
 * sharing them. The last test watches the jobs created for a consumer and expects none for the
 * tiling source. Tile values encode column and row, or pixel positions, so that a misplaced tile
 * or offset can be recognized.
 */
#include "imaging/TilingImageSource.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "AssertRecorder.h"
#include "FakeTextureStorage.h"
#include "JobGraphWalk.h"
#include "imaging/ImageData.h"
#include "imaging/ImageProxy.h"
#include "imaging/ImageSourceJobs.h"
#include "imaging/TileRequestTaskMerger.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace oru::imaging;
using namespace oru::imaging::test;
using oru::math::Vec2i;

namespace {

// A grid whose column widths and row heights are given; each tile is filled with its column + 10 * row.
ImageTileGrid makeGrid(const std::vector<int>& widths, const std::vector<int>& heights, PixelFormat pf = PfRGBA8)
{
    ImageTileGrid grid(widths.size(), heights.size());
    for (std::size_t r = 0; r < heights.size(); ++r)
        for (std::size_t c = 0; c < widths.size(); ++c) {
            ImageTile::Ptr t = ImageTile::create(Vec2i(widths[c], heights[r]), pf);
            // Other formats get tiles of the right size but no pixels, which is enough for tests
            // that look at sizes and formats alone.
            if (pf == PfRGBA8) {
                auto v = t->getDataTargetRGBA8();
                for (int y = 0; y < heights[r]; ++y)
                    for (int x = 0; x < widths[c] * 4; ++x)
                        v->line(y)[x] = std::uint8_t(c + 10 * r);
            }
            grid(c, r) = t;
        }
    return grid;
}

// Keeps the class-wide GPU tile size of one test from leaking into the next.
struct GpuTileSize {
    // The texture limit is raised well above the tile size, leaving the tile size as the bound
    // that decides where images are cut.
    GpuTileSize(Vec2i size)
    {
        ImageSource::setGpuTileSize(size);
        ImageSource::setMaxTextureSize(Vec2i(16384, 16384));
    }
    ~GpuTileSize()
    {
        // Restores fixed values, not those found on construction, so instances should not be
        // nested.
        ImageSource::setGpuTileSize(Vec2i(1024, 1024));
        ImageSource::setMaxTextureSize(Vec2i(1024, 1024));
    }
};

} // namespace

class TilingImageSourceTest : public StorageTest {
};

TEST_F(TilingImageSourceTest, CreateAcceptsOnlyGridsThatAddUpToTheImage)
{
    struct Case {
        const char* name;
        Vec2i size;
        std::vector<int> widths, heights;
        bool accepted;
    };
    // 700 x 300 in tiles of 256 needs widths 256, 256, 188 and heights 256, 44. The last two rows
    // also add up to 700, so a check of the sum alone would let them through: one has a column too
    // many, the other an inner column that is not 256 wide.
    const Case cases[] = {
        {"one exact tile", Vec2i(100, 50), {100}, {50}, true},
        {"one tile a pixel narrow", Vec2i(100, 50), {99}, {50}, false},
        {"one tile a pixel low", Vec2i(100, 50), {100}, {49}, false},
        {"3 x 2 with short edges", Vec2i(700, 300), {256, 256, 188}, {256, 44}, true},
        {"four columns for three", Vec2i(700, 300), {256, 256, 94, 94}, {256, 44}, false},
        {"narrow inner column", Vec2i(700, 300), {256, 255, 189}, {256, 44}, false},
    };
    for (const Case& c : cases) {
        AssertRecorder asserts;
        ImageSource::Ptr s = TilingImageSource::create(c.size, Vec2i(256, 256), makeGrid(c.widths, c.heights), PfRGBA8);
        EXPECT_EQ(bool(s), c.accepted) << c.name;
        // A rejection must come with a report and an accepted grid must cause none.
        EXPECT_EQ(asserts.count() == 0, c.accepted) << c.name;
    }

    // One last-column tile narrower than the one above it.
    ImageTileGrid grid = makeGrid({256, 256, 188}, {256, 44});
    // The top row still adds up to 700, so the fault is found only if the lower row is checked as
    // well.
    grid(2, 1) = ImageTile::create(Vec2i(187, 44), PfRGBA8);
    AssertRecorder asserts;
    EXPECT_FALSE(TilingImageSource::create(Vec2i(700, 300), Vec2i(256, 256), grid, PfRGBA8));

    // An empty cell is a failed check, never a dereference.
    grid = makeGrid({256, 256, 188}, {256, 44});
    grid(1, 0).reset();
    EXPECT_FALSE(TilingImageSource::create(Vec2i(700, 300), Vec2i(256, 256), grid, PfRGBA8));
    // A grid without any cells is refused too.
    EXPECT_FALSE(TilingImageSource::create(Vec2i(700, 300), Vec2i(256, 256), ImageTileGrid(), PfRGBA8));
}

TEST_F(TilingImageSourceTest, TileOfAnotherFormatIsReportedButKept)
{
    ImageTileGrid grid = makeGrid({256, 188}, {100});
    grid(1, 0) = ImageTile::create(Vec2i(188, 100), PfRGB8);
    AssertRecorder asserts;
    ImageSource::Ptr s = TilingImageSource::create(Vec2i(444, 100), Vec2i(256, 256), grid, PfRGBA8);
    ASSERT_TRUE(s);
    // Only the second tile differs, hence one report. The source keeps the format it was given at
    // creation, not that of the odd tile.
    EXPECT_EQ(asserts.count("pixelFormat"), 1);
    EXPECT_EQ(s->pixelFormat(), PfRGBA8);
}

TEST_F(TilingImageSourceTest, RequestsHandOutTheSharedTilesAtOnceWithTheCurrentVersion)
{
    const ImageTileGrid grid = makeGrid({256, 256, 188}, {256, 44});
    ImageSource::Ptr s = TilingImageSource::create(Vec2i(700, 300), Vec2i(256, 256), grid, PfRGBA8);
    ASSERT_TRUE(s);

    ImageTileGrid out;
    TileVersionGrid versions;
    // Even an empty request sizes the output to the full 3 x 2 grid, with all cells empty.
    s->requestTiles(out, TileIndexSet{}, false, &versions, {});
    EXPECT_EQ(out.size(), Vec2i(3, 2));
    for (std::uint64_t i = 0; i < 6; ++i)
        EXPECT_FALSE(out(i % 3, i / 3));

    s->outdate();
    s->outdate();
    bool handled = false;
    s->requestTiles(out, TileIndexSet{Vec2i(0, 0), Vec2i(2, 1)}, false, &versions,
                    RequestHandleCallback([&](const oru::util::SharedPtr<RequestHandle>&) { handled = true; }));
    // The tiles are at hand, so the request completes within the call and no handle is passed out.
    EXPECT_FALSE(handled);
    EXPECT_EQ(out(0, 0).get(), grid(0, 0).get());
    EXPECT_EQ(out(2, 1).get(), grid(2, 1).get());
    // Two calls to outdate have raised the version to 2, yet the tiles are still the same objects.
    EXPECT_EQ(versions(2, 1), 2u);
    EXPECT_FALSE(out(1, 0));

    // A region across tiles goes through the base and never into the cache.
    s->setTileCaching(true);
    // Turning caching on has no effect for this source.
    EXPECT_FALSE(s->tileCaching());
    // The region straddles the border at 256 in both directions. Its first pixel comes from tile
    // (0, 0) with value 0; its pixel (9, 9) is image pixel (259, 259) in tile (1, 1) with value
    // 11.
    ImageTile::Ptr region = s->createTileFromRegion(oru::math::Recti(Vec2i(250, 250), Vec2i(260, 260)), false, {});
    ASSERT_TRUE(region);
    auto v = region->getDataRGBA8();
    EXPECT_EQ(v->pixelAt(0, 0)[0], 0);
    EXPECT_EQ(v->pixelAt(9, 9)[0], 11);

    AssertRecorder asserts;
    // Columns run from 0 to 2, so 3 is out of range: the result is empty and one failure is
    // reported.
    EXPECT_FALSE(s->computeTile(3, 0));
    EXPECT_EQ(asserts.count(), 1u);
}

TEST_F(TilingImageSourceTest, FromTileCutsCopiesOfAtMostTheGpuTileSize)
{
    GpuTileSize gpu(Vec2i(1024, 1024));
    ImageTile::Ptr big = ImageTile::create(Vec2i(2000, 1000), PfRGBA8);
    {
        auto v = big->getDataTargetRGBA8();
        for (int y = 0; y < 1000; ++y)
            for (int x = 0; x < 2000; ++x)
                v->pixelAt(x, y)[0] = std::uint8_t(x), v->pixelAt(x, y)[1] = std::uint8_t(y);
    }
    ImageTile::Params params;
    params.mipmap = 1;
    ImageSource::Ptr owner = TilingImageSource::fromTile(big, params);
    // The plain pointer is valid as long as owner holds the source.
    auto* s = dynamic_cast<TilingImageSource*>(owner.get());
    ASSERT_TRUE(s);
    ASSERT_EQ(s->tiles().size(), Vec2i(2, 1));
    EXPECT_EQ(s->tiles()(0, 0)->size(), Vec2i(1024, 1000));
    EXPECT_EQ(s->tiles()(1, 0)->size(), Vec2i(976, 1000));
    // Parameters passed to fromTile are carried over to the tiles it cuts.
    EXPECT_EQ(s->tiles()(1, 0)->params().mipmap, 1);
    auto right = s->tiles()(1, 0)->getDataRGBA8();
    EXPECT_EQ(right->pixelAt(0, 0)[0], std::uint8_t(1024));
    EXPECT_EQ(right->pixelAt(975, 999)[0], std::uint8_t(1999));
    EXPECT_EQ(right->pixelAt(975, 999)[1], std::uint8_t(999));

    ImageTile::Ptr fits = ImageTile::create(Vec2i(1024, 1024), PfRGBA8);
    fits->getDataTargetRGBA8();
    ImageSource::Ptr oneOwner = TilingImageSource::fromTile(fits, {});
    auto* one = dynamic_cast<TilingImageSource*>(oneOwner.get());
    ASSERT_TRUE(one);
    ASSERT_EQ(one->tiles().size(), Vec2i(1, 1));
    // Even a tile that fits the limit exactly is copied, so later writes to the original do not
    // reach the source.
    EXPECT_NE(one->tiles()(0, 0).get(), fits.get());
}

TEST_F(TilingImageSourceTest, FromImageDataCopiesThePixelsAndKeepsNoReference)
{
    GpuTileSize gpu(Vec2i(64, 64));
    auto data = ImageData<std::uint16_t, 3>::createShared(100, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
            data->pixelAt(x, y)[0] = std::uint16_t(x * 100 + y);
    ImageSource::Ptr whole = TilingImageSource::fromImageData<PfRGB16>(data, {});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->pixelFormat(), PfRGB16);
    auto* s = dynamic_cast<TilingImageSource*>(whole.get());
    ASSERT_EQ(s->tiles().size(), Vec2i(2, 1));
    // Image pixel (70, 5) is pixel 70 - 64 = 6 of the right tile. That must still read 70 * 100 +
    // 5 = 7005, not the 1 written here.
    data->pixelAt(70, 5)[0] = 1; // the source holds a copy
    auto right = s->tiles()(1, 0)->getDataRGB16();
    // 100 - 64 = 36 columns are left for the second tile.
    EXPECT_EQ(right->width(), 36);
    EXPECT_EQ(right->pixelAt(6, 5)[0], 7005);
    EXPECT_EQ(right->pixelAt(35, 39)[0], 9939);

    auto small = ImageData<float, 1>::createShared(3, 2);
    small->pixelAt(2, 1)[0] = 0.5f;
    ImageSource::Ptr lumOwner = TilingImageSource::fromImageData<PfLum32F>(small, {});
    auto* lum = dynamic_cast<TilingImageSource*>(lumOwner.get());
    ASSERT_TRUE(lum);
    EXPECT_EQ(lum->pixelFormat(), PfLum32F);
    EXPECT_EQ(lum->tiles()(0, 0)->getDataLum32F()->pixelAt(2, 1)[0], 0.5f);
}

// Read by a consumer's job (here a proxy's), a tile at hand is handed over as it is: no job is made
// to compute or report it.
TEST_F(TilingImageSourceTest, TilesReadByAConsumerComeWithoutJobs)
{
    ImageSource::Ptr tiling = TilingImageSource::create(Vec2i(300, 200), Vec2i(200, 100),
                                                        makeGrid({200, 100}, {100, 100}), PfRGBA8);
    ASSERT_TRUE(tiling);
    auto proxy = oru::util::staticPointerCast<ImageProxy>(
        (new ImageProxy(Image::create(tiling), false))->selfPointer());

    std::mutex mutex;
    int jobsForTiling = 0, jobsForProxy = 0;
    // Declared after the mutex and the counters its handler uses, so it is disconnected before
    // they are destroyed.
    oru::util::ScopedConnection connection(ImageSource::tileJobsCreated().connect(
        [&](const ImageSource::JobsCreated& created) {
            std::lock_guard<std::mutex> lock(mutex);
            oru::imaging::test::forEachJobInGraph(*created.jobs, [&](oru::thread::DependentJob& job) {
                if (auto* j = dynamic_cast<ImageSourceJob*>(&job)) {
                    // Jobs are told apart by the source they work for; jobs of other types in the
                    // graph are passed over.
                    jobsForTiling += j->targetImage == tiling;
                    jobsForProxy += j->targetImage == proxy;
                }
            });
        }));

    // Starts at -1 to mean not ended yet. Being atomic, it can be polled below without the mutex.
    std::atomic<int> endStatus{-1};
    ImageTile::Ptr delivered;
    auto handle = proxy->requestTilesWithCallback(
        TileIndexSet{Vec2i(1, 1)}, {}, TileCallback([&](const ComputedTileInfo& info) {
            std::lock_guard<std::mutex> lock(mutex);
            if (info.kind == ComputedTileInfo::RequestFinished)
                endStatus = info.status;
            else if (info.source == proxy)
                delivered = info.tile;
        }));
    ASSERT_TRUE(handle);
    for (int i = 0; i < 20000 && endStatus < 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The lock also covers reading delivered and the two counters, which the callbacks write under
    // the same mutex.
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(endStatus.load(), int(ComputedTileInfo::Success));
    // Compares the pointers, not the pixels: the proxy must pass on the tiling source's own tile.
    EXPECT_EQ(delivered.get(), tiling->computeTile(1, 1).get());
    EXPECT_EQ(jobsForTiling, 0);
    EXPECT_EQ(jobsForProxy, 1);
}
