/*
 * Exercises the job that computes one tile of a scaled image from a grid of source tiles: its
 * result, its ordering against other jobs, cloning and failure. Fixture builds a job by hand, with
 * a target image, a region in it, a source rectangle and one supplier per source tile. The tests
 * ask for the precondition, which tells whether the work can run on the CPU or needs the GPU
 * first, then perform the computation and read the result or the message.
 */
#include "filters/TileScaleJob.h"

#include <string>

#include <gtest/gtest.h>

#include "TiledImageFixture.h"
#include "imaging/AssertRecorder.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using namespace oru::filters::test;
using oru::filtering::ScaledImageSource;
using oru::math::Recti;
using oru::math::Vec2i;
using Job = ScaledImageSource::TileScaleJob;

namespace {

struct Fixture {
    PlainImage<std::uint8_t, 4> img = randomImage<std::uint8_t, 4>(32, 16, 31);
    oru::util::SharedPtr<Image> image = tiledImage<PfBGRA8>(img, 16);
    // The scaled image of 12 x 6 fits into a single 16 x 16 tile, so one job yields all of it. The
    // members build on each other in this order: pixels, tiled image, scaled image.
    ImageSource::Ptr scaled = ScaledImageSource::create(image, Vec2i(12, 6), Vec2i(16, 16));

    // A job for the whole scaled image over both source tiles.
    oru::util::SharedPtr<Job> job()
    {
        oru::util::SharedPtr<Job> j(new Job);
        j->targetImage = scaled;
        j->version = 0;
        j->region = Recti(0, 0, 12, 6);
        j->sourceRect = Recti(0, 0, 32, 16);
        j->sourceTileGrid.resize(2, 1);
        for (int c = 0; c < 2; ++c) {
            ImageTile::Ptr t = image->getTile(c, 0, false, nullptr, RequestHandleCallback());
            // The lambda holds its own reference to the tile, so the tile stays alive as long as
            // the supplier does.
            j->sourceTileGrid(c, 0) = TileSupplier([t] { return t; });
        }
        return j;
    }
};

} // namespace

TEST(TileScaleJobTest, ComputesTheResultTileFromItsGridAndDescribesItself)
{
    Fixture f;
    auto job = f.job();
    EXPECT_EQ("TScale", std::string(job->tag().c_str()));
    // There is no result yet, so the size is 0; after the computation it equals the size of the
    // result tile.
    EXPECT_EQ(0u, job->resultMemorySize());
    EXPECT_EQ(oru::thread::DependentJob::Cpu, job->precondition());
    ASSERT_TRUE(job->performComputation());
    ASSERT_TRUE(job->getResult());
    EXPECT_EQ(Vec2i(12, 6), job->getResult()->size());
    EXPECT_EQ(PfBGRA8, job->getResult()->pixelFormat());
    EXPECT_EQ(job->getResult()->memorySize(), job->resultMemorySize());
    EXPECT_GT(job->resultMemorySize(), 0u);

    // The expected pixels come from one undivided 32-pixel tile, while the job reads two tiles of
    // 16. Equal bytes show that the seam at x = 16 has no influence.
    auto expected = makeGrid<std::uint8_t, 4>(12, 6, 16);
    downscaleArbitrary<std::uint8_t, 4>(readOnlyCopy(gridOf(f.img, 32)), Recti(0, 0, 32, 16), expected, Recti(0, 0, 12, 6));
    const auto d = job->getResult()->getRawImageStorage()->getData<PfBGRA8>();
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x)
            for (int ch = 0; ch < 4; ++ch)
                ASSERT_EQ(expected(0, 0)->pixelAt(x, y)[ch], d->pixelAt(x, y)[ch]) << x << "," << y;

    const std::string text = job->description().c_str();
    // A find result of 0 means that the text begins with this string.
    EXPECT_EQ(0u, text.find("Scale tile: (jobId:" + std::to_string(job->id()) + ")(("));
    EXPECT_NE(std::string::npos, text.find(",0) (0, 0, 12, 6) from source rect (0, 0, 32, 16)")) << text;
}

TEST(TileScaleJobTest, EqualityIgnoresSourceTilesAndClonesKeepEverything)
{
    Fixture f;
    auto a = f.job(), b = f.job();
    b->sourceRect = Recti(1, 1, 30, 15);
    b->sourceTileGrid.resize(1, 1);
    EXPECT_EQ(0, a->compare(*b));
    b->region = Recti(0, 0, 12, 5);
    EXPECT_NE(0, a->compare(*b));
    // Swapping the operands must flip the sign, or a sorted queue of jobs would be inconsistent.
    EXPECT_EQ(-b->compare(*a) > 0, a->compare(*b) > 0);
    // With the region equal again, only the destination differs, so it alone decides the next
    // comparison.
    b->region = a->region;
    b->destinationIsGpu = true;
    EXPECT_GT(a->compare(*b), 0); // GPU first
    // Another job class never compares equal, in either direction consistently.
    TileCacheJob cache;
    EXPECT_GT(a->compare(cache), 0);
    EXPECT_LT(cache.compare(*a), 0);

    a->setName("ScaledImageSource");
    // The clone is a raw pointer that the caller owns. It keeps the id, so it stands for the same
    // job and not for a new one.
    std::unique_ptr<Job> copy(static_cast<Job*>(a->clone()));
    EXPECT_EQ(a->id(), copy->id());
    EXPECT_EQ("TScale", std::string(copy->tag().c_str()));
    EXPECT_EQ(a->sourceRect, copy->sourceRect);
    EXPECT_EQ(a->sourceTileGrid.size(), copy->sourceTileGrid.size());
    EXPECT_EQ(0, a->compare(*copy));
}

TEST(TileScaleJobTest, MissingOrUnreadableSourceTilesAreHandled)
{
    Fixture f;
    // A tile without CPU pixels needs the GL thread to read it back.
    auto bare = f.job();
    const ImageTile::Ptr empty = ImageTile::create(Vec2i(16, 16), PfBGRA8);
    // Only the second tile lacks pixels; one such tile is enough to turn the precondition to Gpu.
    bare->sourceTileGrid(1, 0) = TileSupplier([empty] { return empty; });
    EXPECT_EQ(oru::thread::DependentJob::Gpu, bare->precondition());
    // This is read after the call to precondition() above.
    EXPECT_EQ(1, bare->transferStatus);

    // A source job that failed leaves no tile: the job fails with a message, it does not crash.
    auto missing = f.job();
    // An empty supplier does not change the precondition, which stays Cpu, so the failure shows up
    // only when the computation runs.
    missing->sourceTileGrid(1, 0) = TileSupplier();
    EXPECT_EQ(oru::thread::DependentJob::Cpu, missing->precondition());
    EXPECT_FALSE(missing->performComputation());
    EXPECT_TRUE(missing->failed);
    EXPECT_NE(std::string::npos, std::string(missing->message.c_str()).find("could not be delivered"));
    EXPECT_FALSE(missing->result);

    // A format without a reduction of its own fails the job instead of misreading the buffers.
    ImageTileGrid red(1, 1);
    red(0, 0) = ImageTile::create(Vec2i(8, 8), PfRed32);
    const auto redImage = oru::filters::imageFromTileGrid(Vec2i(8, 8), Vec2i(8, 8), red, PfRed32);
    // The job gets neither a source rectangle nor source tiles, and the message checked below must
    // name the scaling as the cause, not a tile that could not be delivered.
    oru::util::SharedPtr<Job> unsupported(new Job);
    unsupported->targetImage = ScaledImageSource::create(redImage, Vec2i(4, 4), Vec2i(8, 8));
    unsupported->region = Recti(0, 0, 4, 4);
    AssertRecorder asserts;
    EXPECT_FALSE(unsupported->performComputation());
    EXPECT_NE(std::string::npos, std::string(unsupported->message.c_str()).find("cannot be scaled"));
    EXPECT_FALSE(unsupported->result);
}
