/*
 * Runs a whole-image filter, one that needs all of its input for each output pixel, and checks
 * that a single computation serves the tiles of a request. MeanFilter creates a Source, which
 * creates a Task for the main job; compute reads the full input grid and fills the destination
 * grid. The task leaves a run count and the destination grid in the filter, and the tests read
 * them after the request. Further tests cover caching, failure, use inside a CombinedFilter and
 * the jobs that fetch the input.
 */
#include "filtering/CombinedFilter.h"
#include "filtering/SimpleFilter.h"

#include "WholeImageTestSupport.h"
#include "imaging/ImagingException.h"
#include "imaging/MemoryTransferJob.h"
#include "imaging/TileCache.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <stdexcept>

namespace simple_filter_test {

using namespace oru;
using namespace oru::filtering;
using namespace oru::filtering::wholetest;

namespace {

// Every output pixel is the mean of the whole input, per channel, rounded.
class MeanFilter : public SimpleFilter
{
public:
    class Task : public SimpleFilter::Task
    {
    public:
        // Keeps a plain pointer to the filter, so the filter must outlive the task; the tests hold
        // a reference to it throughout.
        Task(FilterImageSource* s, const TaskInfo& info, MeanFilter* f) : SimpleFilter::Task(s, info), _f(f) {}
        void compute(imaging::ImageTileGrid& destination, const std::vector<imaging::ImageTileGrid>& sources,
                     const FilterData&) override
        {
            // Counted ahead of the failure check, so a run that throws is counted as well.
            ++_f->computed;
            // Stores the grid before the possible throw. The tile pointers in it are shared, so
            // the failure test can inspect the very tiles this run was given.
            _f->lastDestination = destination;
            if (_f->fail)
                throw std::runtime_error("mean failed");
            // 64 bits are needed: 3000 x 2000 pixels of up to 65535 can add up to about 3.9e11.
            uint64_t sum[3] = {0, 0, 0}, n = 0;
            const imaging::ImageTileGrid& in = sources[0];
            for (uint64_t r = 0; r < in.rows(); ++r)
                for (uint64_t c = 0; c < in.columns(); ++c) {
                    auto data = in(c, r)->getRawImageStorage()->getDataRGB16();
                    for (int y = 0; y < data->height(); ++y) {
                        const uint16_t* line = data->line(y);
                        for (int x = 0; x < data->width(); ++x)
                            for (int ch = 0; ch < 3; ++ch)
                                sum[ch] += line[x * 3 + ch];
                    }
                    n += uint64_t(data->width()) * uint64_t(data->height());
                }
            uint16_t mean[3];
            // Adding n / 2 rounds to nearest: a sum of 7 over 2 pixels gives (7 + 1) / 2 = 4,
            // where plain division gives 3. The input must have at least one pixel, since n is the
            // divisor.
            for (int ch = 0; ch < 3; ++ch)
                mean[ch] = uint16_t((sum[ch] + n / 2) / n);
            for (uint64_t r = 0; r < destination.rows(); ++r)
                for (uint64_t c = 0; c < destination.columns(); ++c) {
                    const imaging::ImageTile::Ptr& tile = destination(c, r);
                    // Storage for a destination tile is created here, after the mean is known, so
                    // a run that throws earlier leaves the tiles without pixels.
                    auto out = tile->getOrCreateRawImageStorage()->getDataTargetRGB16();
                    for (int y = 0; y < out->height(); ++y) {
                        uint16_t* line = out->line(y);
                        for (int x = 0; x < out->width(); ++x)
                            for (int ch = 0; ch < 3; ++ch)
                                line[x * 3 + ch] = mean[ch];
                    }
                }
        }

    private:
        MeanFilter* _f;
    };

    class Source : public SimpleFilter::ImageSource
    {
    public:
        using SimpleFilter::ImageSource::ImageSource;
        // Both static casts rely on the pairing made in this class: Source is created by
        // MeanFilter alone, and the info has to be SimpleFilter's own TaskInfo.
        FilterTask::Ptr createTask(const FilterTaskInfo& info) override
        {
            auto* f = static_cast<MeanFilter*>(filterReference()->unsafeGet());
            return FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info), f));
        }
    };

    MeanFilter() : SimpleFilter(0, true) { addSource("inputImage"); }

    imaging::Image::Ptr createImageSource(const ImageList& sources) override
    {
        // selfPointer brings the new source into shared ownership, and the image then holds it.
        // The format must stay RGB16 because compute writes its tiles as such.
        auto* s = new Source(selfReference(), resultSize(sources), sources, math::Vec2i(256, 256), imaging::PfRGB16);
        return imaging::Image::create(s->selfPointer());
    }

    std::atomic<int> computed{0};
    // Makes compute throw; it has to be set before the tiles are requested.
    bool fail = false;
    imaging::ImageTileGrid lastDestination;
};

struct Mean
{
    // Declared ahead of filter because members are initialised in this order and filter is read
    // from ref. It also keeps the filter alive for the test.
    FilterReference ref = (new MeanFilter)->sharedFromThis();
    MeanFilter* filter = static_cast<MeanFilter*>(ref->unsafeGet());
    imaging::Image::Ptr input, output;
    explicit Mean(math::Vec2i size)
    {
        input = makePatternImage(size, 256);
        output = ref->lockShared()->createImageSource({input});
    }
};

// Works from the pattern formula instead of tiles, with the same rounding as compute, so the tests
// can ask for exact equality.
std::array<uint16_t, 3> expectedMean(math::Vec2i size)
{
    uint64_t sum[3] = {0, 0, 0};
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
            for (int ch = 0; ch < 3; ++ch)
                sum[ch] += patternValue(x, y, ch);
    const uint64_t n = uint64_t(size.x) * uint64_t(size.y);
    return {uint16_t((sum[0] + n / 2) / n), uint16_t((sum[1] + n / 2) / n), uint16_t((sum[2] + n / 2) / n)};
}

} // namespace

TEST(SimpleFilter, OneMainJobComputesTheWholeImageExactly)
{
    const math::Vec2i size(3000, 2000);
    Mean m(size);
    const imaging::ImageTileGrid tiles = requestAll(m.output);
    EXPECT_EQ(m.filter->computed.load(), 1);

    const auto mean = expectedMean(size);
    // 3000 / 256 rounds up to 12 columns and 2000 / 256 to 8 rows. The last column is 184 wide and
    // the last row 208 high, which the size checks below cover.
    ASSERT_EQ(tiles.columns(), 12u);
    ASSERT_EQ(tiles.rows(), 8u);
    for (uint64_t r = 0; r < tiles.rows(); ++r)
        for (uint64_t c = 0; c < tiles.columns(); ++c) {
            ASSERT_TRUE(tiles(c, r));
            auto data = tiles(c, r)->getRawImageStorage()->getDataRGB16();
            const math::Recti rect = m.output->source()->tileRect(int32_t(c), int32_t(r));
            ASSERT_EQ(data->width(), rect.width());
            ASSERT_EQ(data->height(), rect.height());
            // corners of each tile
            for (int y : {0, data->height() - 1})
                for (int x : {0, data->width() - 1})
                    for (int ch = 0; ch < 3; ++ch)
                        ASSERT_EQ(data->line(y)[x * 3 + ch], mean[size_t(ch)]);
        }

    // Cached now: a second request creates no job.
    requestTiles(m.output, imaging::TileIndexSet{math::Vec2i(3, 2), math::Vec2i(11, 7)});
    EXPECT_EQ(m.filter->computed.load(), 1);
}

TEST(SimpleFilter, SeparateRequestsOfOneVersionShareNothingButTheTask)
{
    Mean m(math::Vec2i(600, 300));
    // Starts from an empty cache, so the counts below come from these requests alone.
    imaging::TileCache::clear();
    // The image has 3 x 2 tiles, and the two requests ask for opposite corners.
    requestTiles(m.output, imaging::TileIndexSet{math::Vec2i(0, 0)});
    requestTiles(m.output, imaging::TileIndexSet{math::Vec2i(2, 1)});
    // Each request builds its own main job; the tiles it did not ask for stay uncached.
    EXPECT_EQ(m.filter->computed.load(), 2);

    // A changed source gives a new version and a new computation.
    m.input->source()->outdate();
    // This tile was already delivered by the first request, so a third run shows that the tile of
    // the old version is not served.
    requestTiles(m.output, imaging::TileIndexSet{math::Vec2i(0, 0)});
    EXPECT_EQ(m.filter->computed.load(), 3);
}

TEST(SimpleFilter, OneTileImageStillGoesThroughTheMainJob)
{
    Mean m(math::Vec2i(100, 50));
    const imaging::ImageTileGrid tiles = requestAll(m.output);
    ASSERT_TRUE(tiles(0, 0));
    EXPECT_EQ(m.filter->computed.load(), 1);
    const auto mean = expectedMean(math::Vec2i(100, 50));
    // Pixel (99, 49) is the last one of the image and 2 its last channel, so the tile was filled
    // to its end.
    EXPECT_EQ(tiles(0, 0)->getRawImageStorage()->getDataRGB16()->line(49)[99 * 3 + 2], mean[2]);
}

TEST(SimpleFilter, FailingTaskLeavesEveryDestinationTileEmpty)
{
    oru::test::AssertionRecorder asserts;
    Mean m(math::Vec2i(600, 300));
    m.filter->fail = true;
    imaging::ImageTileGrid tiles;
    // The request may throw or return; both are accepted. After a throw, tiles is still the empty
    // grid, which is why contains is asked before it is indexed below.
    try {
        tiles = requestAll(m.output);
    } catch (const imaging::ImagingException&) {
    }
    // Exactly one run also means that the failed task is not tried again.
    EXPECT_EQ(m.filter->computed.load(), 1);
    ASSERT_EQ(m.filter->lastDestination.columns(), 3u);
    for (uint64_t r = 0; r < m.filter->lastDestination.rows(); ++r)
        for (uint64_t c = 0; c < m.filter->lastDestination.columns(); ++c) {
            EXPECT_FALSE(m.filter->lastDestination(c, r)->valid());
            if (tiles.contains(int64_t(c), int64_t(r))) {
                EXPECT_FALSE(tiles(c, r) && tiles(c, r)->valid());
            }
        }
}

namespace {

// input -> mean, with the mean filter switchable.
class WrappedMean : public CombinedFilter
{
public:
    WrappedMean() : CombinedFilter(0, false)
    {
        addSource("image");
        connectToInput(mean, "inputImage", 0);
        setOutputFilter(mean);
    }
    // Initialised before the constructor body runs, so the body can already connect it and make it
    // the output.
    FilterReference mean = (new MeanFilter)->sharedFromThis();
};

} // namespace

// The combined filter's result is served through its proxy; re-pointing it never serves the old tiles.
TEST(SimpleFilter, ThroughACombinedFilterAndAfterItsGraphChanged)
{
    const math::Vec2i size(600, 300);
    FilterReference ref = (new WrappedMean)->sharedFromThis();
    auto* wrapped = static_cast<WrappedMean*>(ref->unsafeGet());
    auto input = makePatternImage(size, 256);
    auto output = ref->lockShared()->createImageSource({input});
    const auto mean = expectedMean(size);

    auto tiles = requestAll(output);
    ASSERT_TRUE(tiles(2, 1));
    // Tile (2, 1) starts at pixel (512, 256), far from the input's first tile, yet it must hold
    // the mean of the whole image.
    EXPECT_EQ(tiles(2, 1)->getRawImageStorage()->getDataRGB16()->line(0)[0], mean[0]);

    {
        // The block ends the exclusive lock before the tiles are requested again.
        auto locked = ref->lock();
        // A disabled filter hands its input through, so the same output image must now deliver
        // other pixels than before.
        static_cast<CombinedFilter*>(locked.get())->setFilterEnabled(wrapped->mean, false);
    }
    tiles = requestAll(output);
    ASSERT_TRUE(tiles(2, 1));
    // Now the input itself: pixel (512, 256) of the pattern.
    EXPECT_EQ(tiles(2, 1)->getRawImageStorage()->getDataRGB16()->line(0)[0], patternValue(512, 256, 0));
}

TEST(SimpleFilter, TheSourceIsFetchedWholeThroughOneTransferJob)
{
    Mean m(math::Vec2i(600, 300));
    thread::JobSet deps;
    thread::JobQueue::Set queued;
    m.output->source()->createTileJobs(0, 0, deps, queued);
    // Both calls share deps and queued; this lets the second output tile find the transfer set up
    // for the first instead of adding its own.
    m.output->source()->createTileJobs(2, 1, deps, queued);
    std::vector<util::SharedPtr<jobs::MemoryTransferJob>> transfers;
    for (const auto& j : queued)
        if (auto t = util::dynamicPointerCast<jobs::MemoryTransferJob>(j))
            transfers.push_back(t);
    ASSERT_EQ(transfers.size(), 1u);
    // The transfer goes to main memory, where compute reads the pixels.
    EXPECT_FALSE(transfers[0]->destinationIsGpu());
    EXPECT_EQ(transfers[0]->sourceTiles.size(), 6u); // 3 x 2 input tiles of 256
    // Despite its name, targetImage holds the source of the image being read, the filter's input.
    EXPECT_EQ(transfers[0]->targetImage.get(), m.input->source().get());
}

} // namespace simple_filter_test
