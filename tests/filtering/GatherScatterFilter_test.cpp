/*
 * Checks a filter base that first gathers data from input tiles and then scatters it into output
 * tiles, with a test filter that sets each output pixel to a mean over nearby input tiles. Gather
 * tasks store one set of channel sums per input tile in shared data, and scatter tasks add up the
 * sums their output tile needs. Atomic counters show how many jobs ran and how many tasks were
 * made, which proves sharing, caching and reuse. Expected means are worked out directly from the
 * input pattern. Further tests cover areas beyond the source, a source that changes its tile size,
 * and the dependencies between the jobs.
 */
#include "filtering/GatherScatterFilter.h"

#include "WholeImageTestSupport.h"
#include "imaging/MemoryTransferJob.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <map>
#include <set>
#include <mutex>
#include <utility>

using namespace oru;
using namespace oru::filtering;
using namespace oru::filtering::wholetest;

namespace {

using Sums = std::array<uint64_t, 4>; // three channel sums and the pixel count
using TileKey = std::pair<int, int>;
constexpr int TileSize = 256;

// Per-tile channel sums of the input; each output pixel is the mean over the input tiles that its
// tile's neighbourhood (the tile grown by `grow` pixels) touches.
class TileMeanFilter : public GatherScatterFilter
{
public:
    // Shared by the gathers and scatters of one version. They may run on several threads at once,
    // so the map is used only under the mutex.
    struct Data : GatheredData
    {
        std::mutex mutex;
        std::map<TileKey, std::pair<math::Recti, Sums>> tiles; // by input tile, with its area
    };

    struct Neighbourhood
    {
        int x0, y0, x1, y1; // inclusive tile range
    };
    // Gives the input tiles touched by dst after growing it and clipping it to the image. In a
    // 3000 x 2000 image, output tile (1, 0) covers x 256 to 512; with grow 16 that is 240 to 528,
    // so columns 0 to 527 / 256 = 2, and rows 0 to 271 / 256 = 1. The far edges are exclusive,
    // hence the minus one.
    static Neighbourhood neighbourhood(const math::Recti& dst, math::Vec2i size, int grow)
    {
        const int left = std::max(dst.mins.x - grow, 0), top = std::max(dst.mins.y - grow, 0);
        const int right = std::min(dst.maxs.x + grow, size.x), bottom = std::min(dst.maxs.y + grow, size.y);
        return {left / TileSize, top / TileSize, (right - 1) / TileSize, (bottom - 1) / TileSize};
    }

    class Gather : public GatherTask
    {
    public:
        Gather(FilterImageSource* s, const GatherTaskInfo& info, TileMeanFilter* f) : GatherTask(s, info), _f(f) {}
        void gather(const imaging::ImageTile::Ptr& tile, const FilterData&, const GatheredDataPtr& gathered) override
        {
            ++_f->gathers;
            // Summed in a local without the lock; only the final store is guarded, so gathers do
            // not hold each other up during the pixel loop.
            Sums sums{0, 0, 0, 0};
            auto in = tile->getRawImageStorage()->getDataRGB16();
            for (int y = 0; y < in->height(); ++y)
                for (int x = 0; x < in->width(); ++x)
                    for (int c = 0; c < 3; ++c)
                        sums[size_t(c)] += in->line(y)[x * 3 + c];
            // Counts the pixels really present, since tiles at the edge are smaller: the last
            // column of a 3000-pixel image is 184 wide.
            sums[3] = uint64_t(in->width()) * uint64_t(in->height());
            auto& data = static_cast<Data&>(*gathered);
            std::lock_guard<std::mutex> lock(data.mutex);
            const imaging::TileLayout& layout = info().sourceLayout;
            // Stored by tile position, so gathering a tile again replaces its entry instead of
            // counting it twice. The area is clipped to the image to match the pixels summed.
            data.tiles[{info().tile.x, info().tile.y}] = {
                layout.tileRect(info().tile.x, info().tile.y) & math::Recti(layout.imageSize), sums};
        }

    private:
        TileMeanFilter* _f;
    };

    class Scatter : public ScatterTask
    {
    public:
        Scatter(FilterImageSource* s, const ScatterTaskInfo& info, TileMeanFilter* f) : ScatterTask(s, info), _f(f) {}
        void scatter(const imaging::ImageTile::Ptr& dst, const FilterData&, const GatheredDataPtr& gathered) override
        {
            ++_f->scatters;
            const math::Recti rect = imageSource()->tileRect(info().tile.x, info().tile.y);
            const math::Vec2i size = imageSource()->size();
            const int g = _f->grow;
            // The same grown and clipped area that sourceRect asks for by default. The two must
            // agree, or a scatter would look for tiles whose gathers it never waited for.
            const math::Recti area = math::Recti(rect.mins.x - g, rect.mins.y - g, rect.width() + 2 * g,
                                                 rect.height() + 2 * g) & math::Recti(size);
            Sums total{0, 0, 0, 0};
            auto& data = static_cast<Data&>(*gathered);
            {
                // Only the gathers of the neighbourhood are done by now; others may be too.
                std::lock_guard<std::mutex> lock(data.mutex);
                for (const auto& entry : data.tiles) {
                    // Entries outside the neighbourhood may be present from other output tiles'
                    // gathers. Counting them would make the result depend on the order in which
                    // jobs finish.
                    if ((entry.second.first & area).empty())
                        continue;
                    for (size_t k = 0; k < 4; ++k)
                        total[k] += entry.second.second[k];
                }
            }
            // Adding half the count before dividing rounds to the nearest value: a sum of 7 over 2
            // pixels gives (7 + 1) / 2 = 4. The count is above zero because the output tile's own
            // input area has been gathered.
            auto out = dst->getOrCreateRawImageStorage()->getDataTargetRGB16();
            for (int y = 0; y < out->height(); ++y)
                for (int x = 0; x < out->width(); ++x)
                    for (int c = 0; c < 3; ++c)
                        out->line(y)[x * 3 + c] = uint16_t((total[size_t(c)] + total[3] / 2) / total[3]);
        }

    private:
        TileMeanFilter* _f;
    };

    class Source : public GatherScatterFilter::ImageSource
    {
    public:
        using GatherScatterFilter::ImageSource::ImageSource;
        // Gets the test filter without a lock, to read its settings and raise its counters.
        TileMeanFilter* filter() const { return static_cast<TileMeanFilter*>(filterReference()->unsafeGet()); }
        // Decides which input tiles are gathered for an output area. With clampToImage off the
        // rectangle may reach outside the source, which one test uses on purpose.
        math::Recti sourceRect(const FilterData&, const math::Vec2i& sourceSize, const math::Recti& dst) override
        {
            const int g = filter()->grow;
            const math::Recti r(dst.mins.x - g, dst.mins.y - g, dst.width() + 2 * g, dst.height() + 2 * g);
            return filter()->clampToImage ? (r & math::Recti(sourceSize)) : r;
        }
        GatherTask::Ptr createGatherTask(const GatherTaskInfo& info) override
        {
            ++filter()->gatherTasks;
            return GatherTask::Ptr(new Gather(this, info, filter()));
        }
        ScatterTask::Ptr createScatterTask(const ScatterTaskInfo& info) override
        {
            return ScatterTask::Ptr(new Scatter(this, info, filter()));
        }
        // Called once for a version, not once per output tile; the datas counter lets the tests
        // verify this.
        GatheredDataPtr createGatheredData(const FilterData&) override
        {
            ++filter()->datas;
            return GatheredDataPtr(new Data);
        }
    };

    TileMeanFilter() : GatherScatterFilter(0, true) { addSource("inputImage"); }

    imaging::Image::Ptr createImageSource(const ImageList& sources) override
    {
        // Output tiles have the same size as the test images' input tiles, so tile positions match
        // one to one. The first source must exist, as its size becomes the output size.
        auto* s = new Source(selfReference(), sources[0]->size(), sources, math::Vec2i(TileSize, TileSize),
                             imaging::PfRGB16);
        return imaging::Image::create(s->selfPointer());
    }

    // Pixels added on each side of an output tile. Tests change it before requesting tiles.
    int grow = 16;
    bool clampToImage = true;
    // Jobs run, by kind: each job made runs once.
    std::atomic<int> datas{0};
    std::atomic<int> gathers{0};
    std::atomic<int> scatters{0};
    // Counts gather tasks created, not run. A task can run again for a new version, so gathers may
    // exceed this number.
    std::atomic<int> gatherTasks{0};
};

// Bundles filter, input and output. The reference is declared before the raw filter pointer
// because the pointer is taken from it and depends on it staying alive.
struct TileMean
{
    FilterReference ref = (new TileMeanFilter)->sharedFromThis();
    TileMeanFilter* filter = static_cast<TileMeanFilter*>(ref->unsafeGet());
    math::Vec2i size;
    imaging::Image::Ptr input, output;
    explicit TileMean(math::Vec2i s) : size(s)
    {
        input = makePatternImage(size, TileSize);
        output = ref->lockShared()->createImageSource({input});
    }

    // What output tile (c, r) must hold, from the pattern directly.
    std::array<uint16_t, 3> expected(int c, int r) const
    {
        const math::Recti rect = output->source()->tileRect(c, r);
        // The mean covers whole input tiles, not just the grown area, so the tile range is turned
        // back into pixels and cut at the image edge. For tile (11, 7) of a 3000 x 2000 image this
        // is x 2560 to 3000 and y 1536 to 2000.
        const auto n = TileMeanFilter::neighbourhood(rect, size, filter->grow);
        const int x1 = std::min((n.x1 + 1) * TileSize, size.x), y1 = std::min((n.y1 + 1) * TileSize, size.y);
        Sums total{0, 0, 0, 0};
        for (int y = n.y0 * TileSize; y < y1; ++y)
            for (int x = n.x0 * TileSize; x < x1; ++x) {
                for (int ch = 0; ch < 3; ++ch)
                    total[size_t(ch)] += patternValue(x, y, ch);
                ++total[3];
            }
        std::array<uint16_t, 3> v;
        // Must round exactly as the scatter does, since the results are compared for equality.
        for (size_t ch = 0; ch < 3; ++ch)
            v[ch] = uint16_t((total[ch] + total[3] / 2) / total[3]);
        return v;
    }
};

void expectTile(const TileMean& m, const imaging::ImageTileGrid& tiles, int c, int r)
{
    // Checks the position before reading the slot. A failed ASSERT leaves this helper only; the
    // calling test goes on.
    ASSERT_TRUE(tiles.contains(c, r) && tiles(uint64_t(c), uint64_t(r))) << c << "," << r;
    auto data = tiles(uint64_t(c), uint64_t(r))->getRawImageStorage()->getDataRGB16();
    const auto want = m.expected(c, r);
    // An output tile has one value per channel throughout, so its four corners are enough to
    // check.
    for (int y : {0, data->height() - 1})
        for (int x : {0, data->width() - 1})
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_EQ(data->line(y)[x * 3 + ch], want[size_t(ch)]) << c << "," << r;
}

} // namespace

TEST(GatherScatterFilter, NeighbouringTilesShareTheirGathers)
{
    TileMean m(math::Vec2i(3000, 2000));
    // With grow 16, tile (0, 0) needs input columns 0 and 1 and tile (1, 0) needs columns 0 to 2,
    // both in rows 0 and 1. That is 4 + 6 tiles, but only 6 different ones.
    const auto tiles = requestTiles(m.output, imaging::TileIndexSet{math::Vec2i(0, 0), math::Vec2i(1, 0)});
    EXPECT_EQ(m.filter->datas.load(), 1);
    EXPECT_EQ(m.filter->gathers.load(), 6); // input tiles 0..2 x 0..1, the shared ones once
    EXPECT_EQ(m.filter->scatters.load(), 2);
    expectTile(m, tiles, 0, 0);
    expectTile(m, tiles, 1, 0);

    // Cached: no job at all.
    requestTiles(m.output, imaging::TileIndexSet{math::Vec2i(1, 0)});
    // The totals are those of the first request: one data object, six gathers and two scatters.
    EXPECT_EQ(m.filter->datas.load() + m.filter->gathers.load() + m.filter->scatters.load(), 1 + 6 + 2);
}

TEST(GatherScatterFilter, WholeImageIsExactWithOneGatherPerInputTile)
{
    TileMean m(math::Vec2i(3000, 2000));
    imaging::TileIndexSet all;
    m.output->source()->tileLayout().allTiles(all);
    const auto tiles = requestTiles(m.output, all);
    EXPECT_EQ(m.filter->datas.load(), 1);
    // 3000 pixels take 12 tiles across and 2000 take 8 down, which makes 96. Neighbourhoods
    // overlap, yet each input tile is gathered once.
    EXPECT_EQ(m.filter->gathers.load(), 96);
    EXPECT_EQ(m.filter->scatters.load(), 96);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 12; ++c)
            expectTile(m, tiles, c, r);

    // A new version gathers again into new data; the tasks stay.
    m.input->source()->outdate();
    requestTiles(m.output, imaging::TileIndexSet{math::Vec2i(11, 7)});
    // The corner tile (11, 7) reaches input columns 10 and 11 and rows 6 and 7, so four tiles are
    // gathered again.
    EXPECT_EQ(m.filter->gathers.load(), 96 + 4);
    // Still the number from the first pass: the four repeated gathers used existing tasks.
    EXPECT_EQ(m.filter->gatherTasks.load(), 96);
}

TEST(GatherScatterFilter, NeighbourhoodBeyondTheSourceIsReportedAndClipped)
{
    oru::test::AssertionRecorder asserts;
    TileMean m(math::Vec2i(600, 300));
    m.filter->clampToImage = false;
    m.filter->grow = 300; // more than a tile beyond the top-left corner
    // The source has 3 x 2 tiles. Tile (0, 0) grown by 300 spans -300 to 556 in both directions:
    // it starts before the first tile, and 555 / 256 = 2 is past the last row, 1. So both bounds
    // are reported, and clipping leaves the whole grid.
    const auto tiles = requestTiles(m.output, imaging::TileIndexSet{math::Vec2i(0, 0)});
    EXPECT_TRUE(asserts.saw("firsttile.x >= 0 && firsttile.y >= 0"));
    EXPECT_TRUE(asserts.saw("lasttile.x < tileCount.x && lasttile.y < tileCount.y"));
    EXPECT_EQ(m.filter->gathers.load(), 6); // the whole 3 x 2 grid, nothing outside it
    expectTile(m, tiles, 0, 0);
}

namespace {

// The pattern computed tile by tile, in a tile size that can change.
class RetilingSource : public imaging::ImageSource
{
public:
    // The tile size is separate from the image size, so the same pixels can be delivered in a
    // different tiling.
    RetilingSource(math::Vec2i size, int tileSize) : imaging::ImageSource(size, imaging::PfRGB16), tile(tileSize) {}
    imaging::TileLayout tileLayout() const override
    {
        // Built from the current tile size on each call, so a changed size shows at the next
        // query.
        return imaging::TileLayout(size(), math::Vec2i(tile, tile), math::Vec2i(0, 0), size());
    }
    imaging::ImageTile::Ptr computeTile(std::int32_t column, std::int32_t row) override
    {
        // Pixel values depend on the position in the image, not in the tile, which is why a new
        // tiling leaves the picture unchanged.
        const math::Recti rect = tileRect(column, row);
        auto t = imaging::ImageTile::createTile(math::Vec2i(rect.width(), rect.height()), imaging::PfRGB16);
        auto data = t->getOrCreateRawImageStorage()->getDataTargetRGB16();
        for (int y = 0; y < rect.height(); ++y)
            for (int x = 0; x < rect.width(); ++x)
                for (int ch = 0; ch < 3; ++ch)
                    data->line(y)[x * 3 + ch] = patternValue(rect.mins.x + x, rect.mins.y + y, ch);
        return t;
    }
    // Atomic because the test changes it while tile computations read it through the layout.
    std::atomic<int> tile;
};

} // namespace

TEST(GatherScatterFilter, RetiledSourceGetsNewGatherers)
{
    FilterReference ref = (new TileMeanFilter)->sharedFromThis();
    auto* filter = static_cast<TileMeanFilter*>(ref->unsafeGet());
    // Without growth an output tile needs just the input under it, so the first request makes a
    // single gather task.
    filter->grow = 0;
    auto* source = new RetilingSource(math::Vec2i(512, 256), 256);
    auto input = imaging::Image::create(source->selfPointer());
    auto output = ref->lockShared()->createImageSource({input});
    requestTiles(output, imaging::TileIndexSet{math::Vec2i(1, 0)});
    EXPECT_EQ(filter->gatherTasks.load(), 1);

    // The size is changed before the source is outdated, so that work for the new version finds
    // the new layout. The old gather task covers a 256-pixel tile and no longer fits.
    source->tile = 128;
    source->outdate();
    const auto tiles = requestTiles(output, imaging::TileIndexSet{math::Vec2i(1, 0)});
    EXPECT_EQ(filter->gatherTasks.load(), 1 + 4); // the 2 x 2 new input tiles under output tile (1, 0)
    ASSERT_TRUE(tiles(1, 0));
    // The same pixels, gathered in smaller tiles, give the same mean.
    Sums total{0, 0, 0, 0};
    // Covers output tile (1, 0) and sums the first channel only, the one compared below.
    for (int y = 0; y < 256; ++y)
        for (int x = 256; x < 512; ++x) {
            total[0] += patternValue(x, y, 0);
            ++total[3];
        }
    EXPECT_EQ(tiles(1, 0)->getRawImageStorage()->getDataRGB16()->line(5)[7 * 3], (total[0] + total[3] / 2) / total[3]);
}

TEST(GatherScatterFilter, EveryGatherReadsItsTileThroughATransferJob)
{
    TileMean m(math::Vec2i(3000, 2000));
    thread::JobSet deps;
    thread::JobQueue::Set queued;
    // Builds the jobs without running them. Both calls fill the same sets, so jobs needed by both
    // output tiles appear once.
    m.output->source()->createTileJobs(0, 0, deps, queued);
    m.output->source()->createTileJobs(1, 0, deps, queued);
    // Plain pointers used for lookup; the queued set keeps the jobs alive. The set has to be
    // complete before the second loop compares dependencies with it.
    std::set<const thread::DependentJob*> transfers;
    for (const auto& j : queued)
        if (auto t = util::dynamicPointerCast<jobs::MemoryTransferJob>(j)) {
            EXPECT_EQ(t->sourceTiles.size(), 1u);
            transfers.insert(t.get());
        }
    size_t gathers = 0;
    for (const auto& j : queued)
        if (util::dynamicPointerCast<GatherScatterFilter::ImageSource::GatherJob>(j)) {
            ++gathers;
            // Counts the transfer jobs among the gather's direct dependencies. Exactly one means
            // that it waits for its own input tile and for no other.
            size_t reads = 0;
            for (const auto& d : j->dependencies())
                reads += transfers.count(d.get());
            EXPECT_EQ(reads, 1u);
        }
    EXPECT_EQ(gathers, 6u);
    // One transfer for each of the six gathers: columns 0 to 2 in rows 0 and 1.
    EXPECT_EQ(transfers.size(), 6u); // the shared input tiles once
}
