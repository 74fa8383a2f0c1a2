/*
 * Tests the scaled source that computes its tiles on demand. Tiles are requested from a
 * ScaledImageSource over a tiled image and compared exactly with downscaleArbitrary run over one
 * buffer holding the whole source. Further tests follow the state around the pixels: versions that
 * rise with the source, finished tiles kept in the shared TileCache, stale tiles under fast
 * fallback, and the pass-through case. The job test looks at the dependency graph itself, from
 * cache job to scale job to source jobs, without running it. Because the cache outlives a single
 * test, the fixture empties it before and after each one.
 */
#include "filters/ScaledImageSource.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "imaging/AssertRecorder.h"
#include "TiledImageFixture.h"
#include "filters/ScaleImageToTiles.h"
#include "filters/TileScaleJob.h"
#include "imaging/ImagingException.h"
#include "imaging/TileCache.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using namespace oru::filters::test;
using oru::filtering::ScaledImageSource;
using oru::math::Recti;
using oru::math::Vec2i;

namespace {

// The pixel format alone fixes sample type and channel count, so the helpers below need only one
// template argument.
template <std::uint32_t PF> using TraitsT = typename PixelFormatTraits<PF>::DataType;
template <std::uint32_t PF> constexpr int ChannelsOf = PixelFormatTraits<PF>::NumChannels;
template <std::uint32_t PF> using Plain = PlainImage<TraitsT<PF>, ChannelsOf<PF>>;

template <std::uint32_t PF> Plain<PF> pixelsOf(const ImageTile::Ptr& tile)
{
    const auto d = tile->getRawImageStorage()->template getData<PF>();
    Plain<PF> out(d->width(), d->height());
    // Each row's start is asked for anew, so the copy does not depend on the storage's rows
    // following each other without gaps.
    for (int y = 0; y < out.h; ++y)
        std::memcpy(out.at(0, y), d->pixelAt(0, y), sizeof(TraitsT<PF>) * ChannelsOf<PF> * out.w);
    return out;
}

// downscaleArbitrary over one buffer holding the whole image, from the tile's rectangle widened
// outward to whole source pixels.
template <std::uint32_t PF> Plain<PF> expectedTile(const Plain<PF>& img, Vec2i S, const Recti& t)
{
    using T = TraitsT<PF>;
    constexpr int C = ChannelsOf<PF>;
    const double sx = double(S.x) / img.w, sy = double(S.y) / img.h;
    // The lower end is rounded down and the upper end up, so a source pixel that the tile touches
    // only in part is still read. Rounding up can pass the image's edge by one pixel through
    // floating-point error, which the min takes back.
    const Recti A(Vec2i(int(std::floor(t.mins.x / sx)), int(std::floor(t.mins.y / sy))),
                  Vec2i(std::min(img.w, int(std::ceil(t.maxs.x / sx))), std::min(img.h, int(std::ceil(t.maxs.y / sy)))));
    // The longer side as tile size makes one square tile cover the image; the destination is a
    // reduction and fits as well.
    const int whole = std::max(img.w, img.h);
    auto dst = makeGrid<T, C>(t.width(), t.height(), whole);
    downscaleArbitrary<T, C>(readOnlyCopy(gridOf(img, whole)), A, dst, Recti(0, 0, t.width(), t.height()));
    return readGrid(dst, whole, Recti(0, 0, t.width(), t.height()));
}

TileIndexSet allTiles(const TileLayout& l)
{
    TileIndexSet s;
    for (int r = 0; r < l.tileCount.y; ++r)
        for (int c = 0; c < l.tileCount.x; ++c)
            s.insert(Vec2i(c, r));
    return s;
}

ImageTile::Ptr tileOf(const ImageSource::Ptr& s, int c, int r)
{
    return s->getTile(c, r, false, nullptr, RequestHandleCallback());
}

// TileCache is reached through static calls and shared by the tests. Without clearing it, a tile
// left by one test could answer a request in the next.
class ScaledImageSourceTest : public ::testing::Test {
protected:
    void SetUp() override { TileCache::clear(); }
    void TearDown() override { TileCache::clear(); }
};

} // namespace

TEST_F(ScaledImageSourceTest, EveryTileIsTheReductionOfItsWidenedSourceRectangle)
{
    using Px = Plain<PfRGB16>;
    const Px img = randomImage<std::uint16_t, 3>(3000, 2000, 21);
    const auto image = tiledImage<PfRGB16>(img, 1024);
    // In tiles of 256 this gives 4 columns and 3 rows; the last column is 1000 - 768 = 232 pixels
    // wide and the last row 667 - 512 = 155 high, so clipped tiles are compared too.
    const Vec2i S(1000, 667);
    const ImageSource::Ptr scaled = ScaledImageSource::create(image, S, Vec2i(256, 256));
    EXPECT_EQ(PfRGB16, scaled->pixelFormat());
    const TileLayout L = scaled->tileLayout();
    EXPECT_EQ(TileLayout(S, Vec2i(256, 256), Vec2i(0, 0), S), L);

    // One request for all tiles: neighbours share source tiles and their jobs.
    ImageTileGrid grid;
    TileVersionGrid versions;
    scaled->requestTiles(grid, allTiles(L), false, &versions, RequestHandleCallback());
    for (int r = 0; r < L.tileCount.y; ++r)
        for (int c = 0; c < L.tileCount.x; ++c) {
            // Must be an ASSERT, since the lines below dereference the tile.
            ASSERT_TRUE(grid(c, r)) << c << "," << r;
            const Recti t = L.tileRect(c, r);
            EXPECT_EQ(Vec2i(t.width(), t.height()), grid(c, r)->size());
            EXPECT_TRUE(pixelsOf<PfRGB16>(grid(c, r)) == expectedTile<PfRGB16>(img, S, t)) << c << "," << r;
            EXPECT_EQ(scaled->version(), versions(c, r));
        }

    // Finished tiles stay cached: the same tile object comes back, also with fast fallback.
    EXPECT_EQ(grid(1, 1).get(), tileOf(scaled, 1, 1).get());
    ImageTileGrid fast;
    // The true asks for fast fallback. Tile (3, 2) was finished by the request above, so it is
    // delivered even though such a request computes nothing.
    scaled->requestTiles(fast, TileIndexSet{Vec2i(3, 2)}, true, nullptr, RequestHandleCallback());
    EXPECT_EQ(grid(3, 2).get(), fast(3, 2).get());

    // The eager form lays the same image out in ready tiles.
    const auto eager = oru::filters::scaleImageToTiles(image, S, Vec2i(256, 256));
    EXPECT_EQ(L, eager->tileLayout());
}

TEST_F(ScaledImageSourceTest, OutdatedSourceIsRecomputedAndStaleTilesServeOnlyFastFallback)
{
    using Px = Plain<PfRGB16>;
    Px img = randomImage<std::uint16_t, 3>(40, 30, 22);
    const auto image = tiledImage<PfRGB16>(img, 16);
    const Vec2i S(20, 15);
    const ImageSource::Ptr scaled = ScaledImageSource::create(image, S, Vec2i(16, 16));
    // Both the version and the first tile are taken before the source changes, to be recognised
    // later as the stale state.
    const std::uint64_t before = scaled->version();
    const ImageTile::Ptr first = tileOf(scaled, 0, 0);

    // New pixels in the source's first tile, then the source says it changed.
    auto d = image->getTile(0, 0, false, nullptr, RequestHandleCallback())->getRawImageStorage()->getDataTarget<PfRGB16>();
    // The value goes into the source tile and into img alike, so img remains a true copy of the
    // source for the comparison at the end.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            for (int ch = 0; ch < 3; ++ch)
                img.at(x, y)[ch] = d->pixelAt(x, y)[ch] = 7;
    image->source()->outdate();
    // Only the underlying source was told of the change, so the scaled source has to derive its
    // own version from it.
    EXPECT_GT(scaled->version(), before);

    ImageTileGrid fast;
    TileVersionGrid fastVersions;
    // Tile (0, 0) was computed earlier and comes back unchanged under its old version, which tells
    // the caller that it is stale. Tile (1, 0) was never requested, so the grid entry stays empty
    // and its version is 0.
    scaled->requestTiles(fast, TileIndexSet{Vec2i(0, 0), Vec2i(1, 0)}, true, &fastVersions, RequestHandleCallback());
    EXPECT_EQ(first.get(), fast(0, 0).get());
    EXPECT_EQ(before, fastVersions(0, 0));
    EXPECT_FALSE(fast(1, 0));
    EXPECT_EQ(0u, fastVersions(1, 0));

    // Without fast fallback the stale tile is not good enough: a new tile object is computed. It
    // covers source columns 0 to 31 at a factor of 2, thus both the overwritten 16x16 pixels and
    // untouched ones.
    const ImageTile::Ptr second = tileOf(scaled, 0, 0);
    EXPECT_NE(first.get(), second.get());
    EXPECT_TRUE(pixelsOf<PfRGB16>(second) == expectedTile<PfRGB16>(img, S, Recti(0, 0, 16, 15)));
}

TEST_F(ScaledImageSourceTest, EqualSizeAndTileSizePassesThrough)
{
    const auto image = tiledImage<PfRGB16>(randomImage<std::uint16_t, 3>(40, 30, 23), 16);
    const std::uint64_t sourceVersion = image->source()->version();
    const ImageSource::Ptr pass = ScaledImageSource::create(image, Vec2i(40, 30), Vec2i(16, 16));
    // create returns the base pointer, so the cast is needed to reach passThrough.
    EXPECT_TRUE(static_cast<ScaledImageSource&>(*pass).passThrough());
    EXPECT_EQ(image->tileLayout(), pass->tileLayout());

    ImageTileGrid grid;
    TileVersionGrid versions;
    pass->requestTiles(grid, TileIndexSet{Vec2i(1, 1)}, false, &versions, RequestHandleCallback());
    // The very same tile object as the image's own, not an equal copy.
    EXPECT_EQ(image->getTile(1, 1, false, nullptr, RequestHandleCallback()).get(), grid(1, 1).get());
    // The expected number is the growth of the source's version since it was read ahead of create,
    // not that version itself.
    EXPECT_EQ(image->source()->version() - sourceVersion, versions(1, 1));
    // Nothing is cached under the scaled source.
    ImageTileGrid fast;
    pass->requestTiles(fast, TileIndexSet{Vec2i(1, 1)}, true, nullptr, RequestHandleCallback());
    EXPECT_FALSE(fast(1, 1));

    // Another tile size: every tile is a factor-1 copy made by a scale job.
    const Plain<PfRGB16> img = readImage<PfRGB16, std::uint16_t, 3>(image);
    // With the size unchanged, the differing tile size alone switches pass-through off. Tile (1,
    // 0) is the clipped remainder, columns 32 to 39, and takes its rows from two source tiles.
    const ImageSource::Ptr retiled = ScaledImageSource::create(image, Vec2i(40, 30), Vec2i(32, 32));
    EXPECT_FALSE(static_cast<ScaledImageSource&>(*retiled).passThrough());
    EXPECT_EQ(Vec2i(2, 1), retiled->tileLayout().tileCount);
    EXPECT_TRUE(pixelsOf<PfRGB16>(tileOf(retiled, 1, 0)) == cropped(img, Recti(32, 0, 8, 30)));
}

TEST_F(ScaledImageSourceTest, SubImageOffTheTileCornersIsScaledInItsOwnCoordinates)
{
    const auto img = randomImage<std::uint16_t, 3>(300, 200, 24);
    const auto source = tiledImage<PfRGB16>(img, 64);
    // Two vectors are corners, so this is 200x140 pixels. Its origin lies at (6, 50) inside source
    // tile (1, 0), which makes a mix-up between image and source coordinates show.
    const Recti sub(Vec2i(70, 50), Vec2i(270, 190));
    const auto image = source->subImage(sub);
    const Vec2i S(90, 61);
    const ImageSource::Ptr scaled = ScaledImageSource::create(image, S, Vec2i(32, 32));
    const auto crop = cropped(img, sub);
    const TileLayout L = scaled->tileLayout();
    ImageTileGrid grid;
    scaled->requestTiles(grid, allTiles(L), false, nullptr, RequestHandleCallback());
    // The expected tiles come from the crop alone, so widening a rectangle must stop at the
    // sub-image's edge and not take in source pixels beyond it.
    for (int r = 0; r < L.tileCount.y; ++r)
        for (int c = 0; c < L.tileCount.x; ++c)
            EXPECT_TRUE(pixelsOf<PfRGB16>(grid(c, r)) == expectedTile<PfRGB16>(crop, S, L.tileRect(c, r)))
                << c << "," << r;
}

namespace {

template <std::uint32_t PF> void expectScaledLikeOneBuffer(unsigned seed)
{
    const auto img = randomImage<TraitsT<PF>, ChannelsOf<PF>>(50, 37, seed);
    const auto image = tiledImage<PF>(img, 16);
    // The factors differ, 0.46 across and about 0.81 down, so swapped axes would be noticed.
    const Vec2i S(23, 30);
    const ImageSource::Ptr scaled = ScaledImageSource::create(image, S, Vec2i(16, 16));
    ASSERT_EQ(PixelFormat(PF), scaled->pixelFormat());
    const TileLayout L = scaled->tileLayout();
    ImageTileGrid grid;
    scaled->requestTiles(grid, allTiles(L), false, nullptr, RequestHandleCallback());
    for (int r = 0; r < L.tileCount.y; ++r)
        for (int c = 0; c < L.tileCount.x; ++c) {
            ASSERT_EQ(PixelFormat(PF), grid(c, r)->pixelFormat());
            EXPECT_TRUE(pixelsOf<PF>(grid(c, r)) == expectedTile<PF>(img, S, L.tileRect(c, r)))
                << std::hex << PF << std::dec << " tile " << c << "," << r;
        }
}

} // namespace

// Each format is reduced in its own sample type and layout; BGRA keeps its channel order.
TEST_F(ScaledImageSourceTest, FormatsAreScaledInTheirOwnSampleType)
{
    expectScaledLikeOneBuffer<PfLum8>(1);
    expectScaledLikeOneBuffer<PfBGRA8>(2);
    expectScaledLikeOneBuffer<PfRed16>(3);
    expectScaledLikeOneBuffer<PfRGBA32>(4);
    expectScaledLikeOneBuffer<PfRGB16F>(5);
    expectScaledLikeOneBuffer<PfRGBA16F>(6);
    expectScaledLikeOneBuffer<PfRed32F>(7);
}

TEST_F(ScaledImageSourceTest, SourceRectanglesAreWidenedOutwardAndClamped)
{
    struct Case {
        int sourceWidth, scaledWidth, tile;
        Recti scaledRect;
        int x0, x1;
    };
    // Only the x axis varies. x1 is one past the last column, and neighbouring tiles may overlap:
    // from 1000 to 333, tile 0 ends at 769 while tile 1 starts at floor(768.77) = 768, so both
    // read column 768.
    const Case cases[] = {
        {1000, 500, 256, Recti(0, 0, 256, 1), 0, 512},
        {1000, 500, 256, Recti(256, 0, 244, 1), 512, 1000},
        {1000, 333, 256, Recti(0, 0, 256, 1), 0, 769}, // ceil(768.77)
        {1000, 333, 256, Recti(256, 0, 77, 1), 768, 1000},
        {15, 11, 16, Recti(0, 0, 11, 1), 0, 15}, // 15.000000000000002 rounds up to 16, clamped
    };
    for (const Case& k : cases) {
        const auto image = tiledImage<PfLum8>(PlainImage<std::uint8_t, 1>(k.sourceWidth, 4), 128);
        ScaledImageSource s(image, Vec2i(k.scaledWidth, 4), Vec2i(k.tile, k.tile));
        const Recti r = s.computeSourceRect(k.scaledRect);
        EXPECT_EQ(k.x0, r.mins.x) << k.sourceWidth << "->" << k.scaledWidth;
        EXPECT_EQ(k.x1, r.maxs.x) << k.sourceWidth << "->" << k.scaledWidth;
    }

    const auto image = tiledImage<PfRGB16>(PlainImage<std::uint16_t, 3>(14, 10), 4);
    ScaledImageSource s(image, Vec2i(9, 5), Vec2i(4, 4));
    std::vector<Vec2i> tiles;
    Vec2i mins, maxs;
    s.collectSourceTiles(Recti(Vec2i(4, 0), Vec2i(8, 4)), tiles, mins, maxs); // source 6..13 x 0..8
    // Both corners are tile indices and inclusive. The last column read is 12 and 12 / 4 = 3; the
    // last row is 7 and 7 / 4 = 1. The list runs row by row.
    EXPECT_EQ(Vec2i(1, 0), mins);
    EXPECT_EQ(Vec2i(3, 1), maxs);
    EXPECT_EQ((std::vector<Vec2i>{{1, 0}, {2, 0}, {3, 0}, {1, 1}, {2, 1}, {3, 1}}), tiles);
}

TEST_F(ScaledImageSourceTest, TileJobsShareSourceJobsAndMergeEqualScaleJobs)
{
    // The factor is 20 / 64 = 0.3125, so the border at scaled column 8 falls on 25.6. Tile 0
    // rounds it up to 26 and tile 1 down to 25, and both need source tile 1.
    const auto image = tiledImage<PfRGB16>(randomImage<std::uint16_t, 3>(64, 16, 25), 16);
    const ImageSource::Ptr scaled = ScaledImageSource::create(image, Vec2i(20, 5), Vec2i(8, 8));
    // Tile 0 reads source 0..26 (tiles 0 and 1), tile 1 reads 25..52 (tiles 1 to 3).
    oru::thread::JobQueue::Set queue;
    oru::thread::JobSet deps0, deps1, again;
    // The three calls run under one lock on the inputs and pass the same queue set, which is how a
    // later call can find the jobs made by an earlier one.
    scaled->runWithInputsLocked(oru::util::Function0<void>([&] {
        scaled->createTileJobs(0, 0, deps0, queue);
        scaled->createTileJobs(1, 0, deps1, queue);
        scaled->createTileJobs(1, 0, again, queue);
    }));
    ASSERT_EQ(1u, deps0.size());
    ASSERT_EQ(1u, deps1.size());
    EXPECT_EQ(deps1, again); // the equal cache job is reused
    // Walks from the tile's cache job to its single dependency. The cast gives null for another
    // kind of job, which the ASSERT below catches; the lambda itself returns a value and so can
    // only use EXPECT.
    auto scaleJobOf = [](const oru::thread::JobSet& deps) {
        const auto& cacheDeps = (*deps.begin())->dependencies();
        EXPECT_EQ(1u, cacheDeps.size());
        return oru::util::dynamicPointerCast<ScaledImageSource::TileScaleJob>(*cacheDeps.begin());
    };
    const auto job0 = scaleJobOf(deps0), job1 = scaleJobOf(deps1);
    ASSERT_TRUE(job0 && job1);
    EXPECT_EQ(Vec2i(0, 0), job0->sourceTilesOffset);
    EXPECT_EQ(Vec2i(2, 1), job0->sourceTileGrid.size());
    EXPECT_EQ(Vec2i(1, 0), job1->sourceTilesOffset);
    EXPECT_EQ(Vec2i(3, 1), job1->sourceTileGrid.size());
    // 25..52 measured from source tile 1's corner at x = 16.
    EXPECT_EQ(Recti(Vec2i(9, 0), Vec2i(36, 16)), job1->sourceRect);
    // Unlike sourceRect, the region is in coordinates of the whole scaled image: tile 1 starts at
    // column 8.
    EXPECT_EQ(Recti(Vec2i(8, 0), Vec2i(16, 5)), job1->region);
    // The intersection of both dependency sets must hold one job, that of source tile 1. Two
    // separate jobs for it would leave the set empty.
    oru::thread::JobSet shared;
    for (const auto& d : job0->dependencies())
        if (job1->dependencies().count(d))
            shared.insert(d);
    EXPECT_EQ(1u, shared.size());
}

TEST_F(ScaledImageSourceTest, SizesThatAreNotAReductionAreRefused)
{
    const auto image = tiledImage<PfRGB16>(PlainImage<std::uint16_t, 3>(40, 30), 16);
    AssertRecorder asserts;
    EXPECT_THROW(ScaledImageSource::create(image, Vec2i(41, 30), Vec2i(16, 16)), ImagingException);
    // The recorder is asked for the text of the failed condition, so rewording that condition in
    // the source class makes this count fail.
    EXPECT_EQ(1, asserts.count("_scaledSize.x <= _source->size().x"));
    EXPECT_THROW(ScaledImageSource::create(image, Vec2i(0, 30), Vec2i(16, 16)), ImagingException);
    EXPECT_THROW(ScaledImageSource::create(image, Vec2i(20, 15), Vec2i(0, 16)), ImagingException);
}
