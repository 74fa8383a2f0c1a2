/*
 * Exercises the CPU filter path from a parameter change to the delivered tile: caching, versions,
 * choice of SIMD kernel, failing jobs, pre-processing, changing source grids and several inputs.
 * Small filters with predictable output work on pattern images. A test either requests the whole
 * result or takes one CPUFilterJob from the queue and drives it by hand, in which case
 * runDependencies must come before compute if the kernel is to read its inputs. The tile cache and
 * the SIMD settings outlast a single test, so GainRig removes its tiles and the SIMD test puts the
 * settings back.
 */
#include "CPUFilterTestSupport.h"

#include "filtering/LevelsAndCurvesPreprocess.h"
#include "imaging/MemoryTransferJob.h"
#include "math/IntrinsicsSupport.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>
#include <string>

using namespace oru;
using namespace oru::filtering;
using namespace oru::filtering::cputest;
using imaging::ImageTile;
using math::Vec2i;

namespace {

// Holds one GainFilter with its input and output images, and checks finished tiles against gainOf.
// The jobs of the latest jobOf call are kept here as well.
struct GainRig
{
    explicit GainRig(Vec2i size = Vec2i(3000, 2000), int inputTile = 256)
    {
        input = makePatternImage(size, inputTile);
        output = gain().createImageSource({input});
    }
    // The cache knows a source by its raw address, so its tiles are removed while the source is
    // still alive.
    ~GainRig()
    {
        imaging::TileCache::removeSource(output->source().get());
        imaging::TileCache::removeSource(input->source().get());
    }
    GainFilter& gain() { return static_cast<GainFilter&>(*filter->unsafeGet()); }
    util::SharedPtr<GenericCPUFilter::ImageSource> source()
    {
        return util::dynamicPointerCast<GenericCPUFilter::ImageSource>(output->source());
    }
    // Changes the value under the filter's lock, which is held until locked goes out of scope.
    void setGain(float g)
    {
        util::SharedPtr<Filter> locked = filter->lock();
        locked->setParameter("gain", g);
    }
    // The CPU filter job that a request of tile (c, r) creates.
    util::SharedPtr<GenericCPUFilter::ImageSource::CPUFilterJob> jobOf(int c, int r)
    {
        // Emptying the set first leaves just this call's jobs in it, so the search below cannot
        // return a job from an earlier call. The result is null when no CPU job was queued.
        thread::JobSet deps;
        jobs.clear();
        source()->createTileJobs(c, r, deps, jobs);
        for (const thread::DependentJobPtr& j : jobs)
            if (auto cpu = util::dynamicPointerCast<GenericCPUFilter::ImageSource::CPUFilterJob>(j))
                return cpu;
        return {};
    }
    // Every pixel of the grid is the gain of the pattern.
    static void expectGained(const imaging::ImageTileGrid& grid, const imaging::TileLayout& layout, float g)
    {
        for (int r = 0; r < layout.tileCount.y; ++r)
            for (int c = 0; c < layout.tileCount.x; ++c) {
                const ImageTile::Ptr& tile = grid(uint64_t(c), uint64_t(r));
                // A failed ASSERT returns from this helper only; the calling test goes on.
                ASSERT_TRUE(tile) << c << "," << r;
                const math::Recti rect = layout.tileRect(c, r);
                ASSERT_EQ(tile->size(), Vec2i(rect.width(), rect.height())) << c << "," << r;
                auto data = tile->getDataRGB16();
                for (int y = 0; y < rect.height(); ++y)
                    for (int x = 0; x < rect.width(); ++x)
                        for (int ch = 0; ch < 3; ++ch)
                            ASSERT_EQ(data->line(y)[x * 3 + ch],
                                      gainOf(patternValue(rect.mins.x + x, rect.mins.y + y, ch), g))
                                << "tile " << c << "," << r << " pixel " << x << "," << y;
            }
    }

    // Members are destroyed in reverse order, so the queued jobs go first and this reference last.
    FilterReference filter = (new GainFilter)->sharedFromThis();
    imaging::Image::Ptr input;
    imaging::Image::Ptr output;
    thread::JobQueue::Set jobs;
};

} // namespace

TEST(CPUFilter, GainDeliversEveryTileExactlyAndServesRepeatsFromTheCache)
{
    GainRig rig;
    rig.setGain(1.5f);
    const imaging::TileLayout layout = rig.output->source()->tileLayout();
    // 3000 / 256 and 2000 / 256 round up to 12 and 8. The last column keeps 3000 - 11 * 256 = 184
    // pixels, the last row 2000 - 7 * 256 = 208.
    ASSERT_EQ(layout.tileCount, Vec2i(12, 8));
    const int tiles = 12 * 8;
    EXPECT_EQ(layout.tileRect(11, 0).width(), 184);
    EXPECT_EQ(layout.tileRect(0, 7).height(), 208);

    imaging::ImageTileGrid grid = requestAll(rig.output);
    GainRig::expectGained(grid, layout, 1.5f);
    EXPECT_EQ(rig.gain().computed, tiles);
    EXPECT_EQ(rig.gain().tasksMade, tiles);

    // Same version: every tile from the cache, no job.
    rig.gain().computed = 0;
    imaging::ImageTileGrid again = requestAll(rig.output);
    EXPECT_EQ(rig.gain().computed, 0);
    EXPECT_EQ(again(3, 2).get(), grid(3, 2).get());

    // A new value computes everything again with the tasks made before.
    rig.setGain(0.5f);
    GainRig::expectGained(requestAll(rig.output), layout, 0.5f);
    // computed was zeroed above, so it counts the tiles of the new version alone. tasksMade was
    // not, so 96 means that no task was added.
    EXPECT_EQ(rig.gain().computed, tiles);
    EXPECT_EQ(rig.gain().tasksMade, tiles);
}

TEST(CPUFilter, ParameterSetUnderTheLockRaisesTheVersionOnceAndSignalsAfterRelease)
{
    GainRig rig(Vec2i(300, 200));
    int signals = 0;
    rig.filter->unsafeGet()->parameterChanged.connect(util::Function1<void, const int32_t&>([&](const int32_t&) { ++signals; }));
    const uint64_t before = rig.output->source()->version();
    {
        util::SharedPtr<Filter> locked = rig.filter->lock();
        locked->setParameter("gain", 1.25f);
        // The version moves at once, inside the lock, while the signal waits for the release. That
        // release is the end of this block, so both are checked again below.
        EXPECT_EQ(rig.output->source()->version(), before + 1);
        EXPECT_EQ(signals, 0);
    }
    EXPECT_EQ(signals, 1);
    EXPECT_EQ(rig.output->source()->version(), before + 1);
}

TEST(CPUFilter, SimdVariantFollowsProcessorFlagsAndUserLimit)
{
    math::IntrinsicsSupport& simd = math::IntrinsicsSupport::instance();
    // The settings are one shared instance; a copy is kept to undo the changes at the end.
    const math::IntrinsicsSupport saved = simd;
    struct Case
    {
        bool avx, sse41, sse2;
        int limit;
        int expected;
    };
    // The best flagged variant runs. A limit can lower it (all flags with limit 2 give 2) but not
    // raise it (SSE2 alone with limit 3 gives 1), and -1 means no limit.
    const Case cases[] = {
        {true, true, true, -1, 3}, {true, true, true, 3, 3}, {true, true, true, 2, 2}, {true, true, true, 1, 1},
        {true, true, true, 0, 0},  {false, true, true, -1, 2}, {false, false, true, 3, 1}, {false, false, false, -1, 0},
    };
    GainRig rig(Vec2i(64, 64));
    float g = 0.1f;
    for (const Case& c : cases) {
        simd.hasAvx = c.avx;
        simd.hasSse41 = c.sse41;
        simd.hasSse2 = c.sse2;
        // Back to no limit first, so that a case does not start from the limit of the one before.
        simd.setLimitLevel(-1);
        simd.setLimitLevel(c.limit);
        rig.gain().variant = 0;
        // A new gain for each case puts the cached tile out of date; otherwise the request would
        // be answered without running a kernel. Eight steps of 0.1 end at about 0.9, inside the
        // range 0..2.
        rig.setGain(g += 0.1f);
        requestAll(rig.output);
        EXPECT_EQ(rig.gain().variant, c.expected) << c.avx << c.sse41 << c.sse2 << " limit " << c.limit;
    }
    // The loop uses EXPECT, so a mismatch does not keep this line from being reached.
    simd = saved;
}

TEST(CPUFilter, CacheHitWhenTheJobStartsFillsTheDeliveredTile)
{
    GainRig rig(Vec2i(300, 200), 128);
    // Tile (1, 0) covers columns 256..299 and rows 0..199. That is input column 2 and input rows 0
    // and 1, hence two source tiles.
    auto job = rig.jobOf(1, 0);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->sourceTiles[0].size(), 2u); // output columns 256..300 need input tiles 1 and 2
    EXPECT_EQ(job->destinationTile->size(), Vec2i(44, 200));

    // Another request computed and cached the tile meanwhile.
    ImageTile::Ptr cached = ImageTile::create(Vec2i(44, 200), imaging::PfRGB16);
    // The values x + y stay below those of the pattern in this area, so they reveal where the
    // delivered pixels came from.
    auto data = cached->getDataTargetRGB16();
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 44 * 3; ++x)
            data->line(y)[x] = uint16_t(x + y);
    // Stored with the job's own version, as a tile of another version would be out of date for it.
    imaging::TileCache::insert(cached, rig.output->source().get(), math::Recti(256, 0, 44, 200), job->version);

    // The dependencies were not run: with the tile in the cache, the inputs are not needed.
    job->compute();
    EXPECT_EQ(rig.gain().computed, 0);
    auto delivered = job->destinationTile->getDataRGB16();
    // 44 * 3 - 1 = 131 is the last value of the last row, so the far corner of the tile is
    // checked.
    EXPECT_EQ(delivered->line(199)[131], uint16_t(131 + 199));
    EXPECT_EQ(delivered->line(0)[5], uint16_t(5));
}

TEST(CPUFilter, JobRejectsMissingInputAndEmptyResult)
{
    GainRig rig(Vec2i(100, 100));
    auto job = rig.jobOf(0, 0);
    ASSERT_TRUE(job);
    // Everything up to this job runs normally. After that the first input is replaced by a
    // supplier that yields no tile, so compute is where the failure appears.
    runDependencies(job);
    job->sourceTiles[0].begin()->second = imaging::TileSupplier([]() { return ImageTile::Ptr(); });
    {
        oru::test::AssertionRecorder asserts;
        try {
            job->compute();
            FAIL() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "GenericCPUFilter::ImageSource::CPUFilterJob::compute() invalid input tile!");
        }
    }

    // This time the inputs are good and the kernel returns without touching the destination. A
    // second job is needed because the first one still has the replaced supplier.
    rig.gain().leaveEmpty = true;
    job = rig.jobOf(0, 0);
    runDependencies(job);
    oru::test::AssertionRecorder asserts;
    try {
        job->compute();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "GenericCPUFilter::ImageSource::CPUFilterJob::compute() invalid result tile!");
    }
}

namespace {

// Output = the curve's lookup table at the input's high byte; the table comes from pre-processing.
class CurveFilter : public CPUFilter
{
public:
    class Task : public CPUFilter::Task
    {
    public:
        using CPUFilter::Task::Task;
        void computeTiles(const ImageTile::Ptr& dst, const std::vector<CPUTileGrid>& sources, const FilterData&,
                          const std::vector<math::Recti>&, const std::vector<Vec2i>& offsets) override
        {
            // The table arrives through the task's pre-processing result, not through the
            // arguments.
            auto data = util::dynamicPointerCast<LevelsAndCurvesPreprocess::PreprocessData>(preprocessData());
            ASSERT_TRUE(data);
            auto in = inputIterator<imaging::PfRGB16>(0, sources, offsets);
            auto out = outputIterator<imaging::PfRGB16>(dst);
            const math::Recti& rect = info().rect;
            for (int y = rect.mins.y; y < rect.maxs.y; ++y) {
                in.moveTo(rect.mins.x, y);
                out.moveTo(rect.mins.x, y);
                // The high byte, 0 to 255, picks the entry; the entry, a fraction of 1, is scaled
                // to 16 bits and rounded. For the identity curve, 27 gives 27 / 255 * 65535 =
                // 6939.
                for (int x = rect.mins.x; x < rect.maxs.x; ++x, in.next(), out.next())
                    for (int c = 0; c < 3; ++c)
                        out.pixel()[c] = uint16_t(data->table[in.pixel()[c] >> 8] * 65535.f + 0.5f);
            }
        }
    };
    class Source : public CPUFilter::ImageSource
    {
    public:
        using CPUFilter::ImageSource::ImageSource;
        math::Recti sourceRect(const FilterData&, const std::vector<Vec2i>&, int32_t, const math::Recti& d) override { return d; }
        FilterTask::Ptr createTask(const FilterTaskInfo& info) override
        {
            return FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info)));
        }
        bool needsPreprocessing(const FilterData&) const override { return true; }
        // Counts its runs, which is how the test sees that several tiles share one table. previous
        // goes unchanged to the table builder.
        FilterPreprocessData* preprocess(const FilterData& data, const std::vector<SourceTileGrid>&,
                                         const FilterPreprocessData* previous) override
        {
            ++static_cast<CurveFilter*>(filterReference()->unsafeGet())->preprocessed;
            return LevelsAndCurvesPreprocess::preprocess(data, previous);
        }
    };

    // The defaults describe the identity curve: two points, (1, 1) and (0, 0), and gamma 0. The
    // other ten points are declared too but lie beyond numPoints.
    CurveFilter() : CPUFilter(0, true)
    {
        addSource("inputImage");
        const float lo[2] = {-10, -10}, hi[2] = {10, 10}, zero[2] = {0, 0}, one[2] = {1, 1}, two = 2;
        addParameter("numPoints", 1, &two, lo, hi);
        addParameter("gamma", 1, zero, lo, hi);
        for (int k = 0; k < 12; ++k)
            addParameter(text::FastString(("point" + std::to_string(k)).c_str()), 2, k == 0 ? one : zero, lo, hi);
    }
    imaging::Image::Ptr createImageSource(const ImageList& sources) override
    {
        auto* s = new Source(selfReference(), resultSize(sources), sources, maxTileSize(sources), imaging::PfRGB16);
        return imaging::Image::create(s->selfPointer());
    }
    std::atomic<int> preprocessed{0};
};

} // namespace

TEST(CPUFilter, LookupTableIsComputedByOnePreprocessingJobPerVersion)
{
    imaging::Image::Ptr input = makePatternImage(Vec2i(600, 400), 256);
    FilterReference filter = (new CurveFilter)->sharedFromThis();
    auto& curve = static_cast<CurveFilter&>(*filter->unsafeGet());
    imaging::Image::Ptr output = curve.createImageSource({input});

    imaging::ImageTileGrid grid = requestAll(output);
    // 600 x 400 is 3 x 2 tiles, yet a single run served all six.
    EXPECT_EQ(curve.preprocessed, 1);
    // The identity curve.
    const float identity = float(patternValue(515, 259, 0) >> 8) * 257.f;
    // identity is 27 * 257 = 6939, since 6972 >> 8 is 27; the tolerance of 1 leaves room for float
    // rounding.
    EXPECT_NEAR(grid(2, 1)->getDataRGB16()->line(3)[0], identity, 1.0f);

    {
        util::SharedPtr<Filter> locked = filter->lock();
        locked->setParameter("gamma", 0.5f);
    }
    grid = requestAll(output);
    EXPECT_EQ(curve.preprocessed, 2);
    EXPECT_GT(std::abs(float(grid(2, 1)->getDataRGB16()->line(3)[0]) - identity), 1000.f);
    // Nothing changed since the last request, so the table is not built again.
    requestAll(output);
    EXPECT_EQ(curve.preprocessed, 2);
    imaging::TileCache::removeSource(output->source().get());
}

namespace {

// The pattern in tiles whose size can change; a change outdates the source.
class RegriddedSource : public imaging::ImageSource
{
public:
    explicit RegriddedSource(Vec2i size) : ImageSource(size, imaging::PfRGB16), _tile(64) {}
    imaging::TileLayout tileLayout() const override
    {
        return imaging::TileLayout(size(), Vec2i(_tile, _tile), Vec2i(0, 0), size());
    }
    // Pixels depend on image coordinates alone, so the picture is the same in any tiling.
    ImageTile::Ptr computeTile(int32_t c, int32_t r) override
    {
        const math::Recti rect = tileRect(c, r);
        ImageTile::Ptr t = ImageTile::create(Vec2i(rect.width(), rect.height()), imaging::PfRGB16);
        auto d = t->getDataTargetRGB16();
        for (int y = 0; y < rect.height(); ++y)
            for (int x = 0; x < rect.width(); ++x)
                for (int ch = 0; ch < 3; ++ch)
                    d->line(y)[x * 3 + ch] = patternValue(rect.mins.x + x, rect.mins.y + y, ch);
        return t;
    }
    // _tile is changed before outdate(), so whoever reacts by asking for the layout gets the new
    // one.
    void regrid(int tile)
    {
        _tile = tile;
        outdate();
    }

private:
    int _tile;
};

} // namespace

TEST(CPUFilter, ANewSourceTileGridGivesNewTasksAndTheSameResult)
{
    auto* raw = new RegriddedSource(Vec2i(200, 100));
    imaging::ImageSource::Ptr src = raw->selfPointer();
    FilterReference filter = (new GainFilter)->sharedFromThis();
    auto& gain = static_cast<GainFilter&>(*filter->unsafeGet());
    imaging::Image::Ptr output = gain.createImageSource({imaging::Image::create(src)});
    // The result keeps its size when the source is regridded, so this layout serves both checks.
    const imaging::TileLayout layout = output->source()->tileLayout();

    GainRig::expectGained(requestAll(output), layout, 1.0f);
    // 200 x 100 fits in one output tile, so one task is enough for the first grid of 4 x 2 source
    // tiles.
    EXPECT_EQ(gain.tasksMade, 1);
    raw->regrid(32); // outdates the filter's source through the dependants walk
    GainRig::expectGained(requestAll(output), layout, 1.0f);
    // Unlike a parameter change, a source of 7 x 4 tiles instead of 4 x 2 needs a new task.
    EXPECT_EQ(gain.tasksMade, 2);
    EXPECT_EQ(gain.computed, 2);
    imaging::TileCache::removeSource(output->source().get());
    imaging::TileCache::removeSource(src.get());
}

// Coarser source tiles than before: a tile of the result past the first column starts in another
// source tile than the old grid says, and is read where the new grid puts it.
TEST(CPUFilter, ASourceRegriddedToLargerTilesIsReadInItsNewGrid)
{
    auto* raw = new RegriddedSource(Vec2i(600, 300));
    imaging::ImageSource::Ptr src = raw->selfPointer();
    FilterReference filter = (new GainFilter)->sharedFromThis();
    auto& gain = static_cast<GainFilter&>(*filter->unsafeGet());
    imaging::Image::Ptr output = gain.createImageSource({imaging::Image::create(src)});
    const imaging::TileLayout layout = output->source()->tileLayout();
    // A second column is needed, since a tile at x = 0 begins in source column 0 under either
    // grid.
    ASSERT_GT(layout.tileCount.x, 1);

    GainRig::expectGained(requestAll(output), layout, 1.0f);
    // Output column 1 starts at x = 256, which was source column 4 in tiles of 64 and is column 2
    // in tiles of 128. Column 4 now starts at 512, so an old index would fetch the wrong pixels.
    raw->regrid(128);
    GainRig::expectGained(requestAll(output), layout, 1.0f);
    imaging::TileCache::removeSource(output->source().get());
    imaging::TileCache::removeSource(src.get());
}

namespace {

// out = a - b / 2 per channel, RGB16: two sources with the same tile grid.
class DifferenceFilter : public CPUFilter
{
public:
    class Task : public CPUFilter::Task
    {
    public:
        using CPUFilter::Task::Task;
        void computeTiles(const ImageTile::Ptr& dst, const std::vector<CPUTileGrid>& sources, const FilterData&,
                          const std::vector<math::Recti>&, const std::vector<Vec2i>& offsets) override
        {
            // The index picks the source in the order of the addSource calls: 0 is a, 1 is b.
            auto a = inputIterator<imaging::PfRGB16>(0, sources, offsets);
            auto b = inputIterator<imaging::PfRGB16>(1, sources, offsets);
            auto out = outputIterator<imaging::PfRGB16>(dst);
            const math::Recti& rect = info().rect;
            for (int y = rect.mins.y; y < rect.maxs.y; ++y) {
                a.moveTo(rect.mins.x, y);
                b.moveTo(rect.mins.x, y);
                out.moveTo(rect.mins.x, y);
                // The three iterators move in step, so each value combines the same pixel of both
                // inputs. A b / 2 greater than a would wrap round in uint16_t; the inputs used
                // below avoid that.
                for (int x = rect.mins.x; x < rect.maxs.x; ++x, a.next(), b.next(), out.next())
                    for (int c = 0; c < 3; ++c)
                        out.pixel()[c] = uint16_t(a.pixel()[c] - b.pixel()[c] / 2);
            }
        }
    };
    class Source : public CPUFilter::ImageSource
    {
    public:
        using CPUFilter::ImageSource::ImageSource;
        math::Recti sourceRect(const FilterData&, const std::vector<Vec2i>&, int32_t, const math::Recti& d) override
        {
            return d;
        }
        FilterTask::Ptr createTask(const FilterTaskInfo& info) override
        {
            return FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info)));
        }
    };
    DifferenceFilter() : CPUFilter(0, false)
    {
        addSource("a");
        addSource("b");
    }
    imaging::Image::Ptr createImageSource(const ImageList& sources) override
    {
        auto* s = new Source(selfReference(), resultSize(sources), sources, maxTileSize(sources), imaging::PfRGB16);
        return imaging::Image::create(s->selfPointer());
    }
};

// The pattern doubled (modulo 60000), ready in tiles.
imaging::Image::Ptr doubledPatternImage(Vec2i size, int tileSize)
{
    const imaging::TileLayout layout(size, Vec2i(tileSize, tileSize), Vec2i(0, 0), size);
    imaging::ImageTileGrid grid(uint64_t(layout.tileCount.x), uint64_t(layout.tileCount.y));
    for (int r = 0; r < layout.tileCount.y; ++r)
        for (int c = 0; c < layout.tileCount.x; ++c) {
            const math::Recti rect = layout.tileRect(c, r) & math::Recti(size);
            ImageTile::Ptr tile = ImageTile::create(Vec2i(rect.width(), rect.height()), imaging::PfRGB16);
            auto data = tile->getDataTargetRGB16();
            // Twice a value below 40000 can exceed 65535, so the product is taken as int and
            // reduced before it is stored: 35000 becomes 70000 % 60000 = 10000.
            for (int y = 0; y < rect.height(); ++y)
                for (int x = 0; x < rect.width(); ++x)
                    for (int ch = 0; ch < 3; ++ch)
                        data->line(y)[x * 3 + ch] = uint16_t(patternValue(rect.mins.x + x, rect.mins.y + y, ch) * 2 % 60000);
            grid(uint64_t(c), uint64_t(r)) = tile;
        }
    return imaging::Image::create(
        imaging::TilingImageSource::create(size, Vec2i(tileSize, tileSize), grid, imaging::PfRGB16));
}

} // namespace

TEST(CPUFilter, EachSourceComesThroughATransferJobOfItsOwn)
{
    // Same size and tiling, different pixels: merged transfers would feed one image twice.
    const Vec2i size(300, 200);
    imaging::Image::Ptr a = makePatternImage(size, 128);
    imaging::Image::Ptr b = doubledPatternImage(size, 128);
    FilterReference filter = (new DifferenceFilter)->sharedFromThis();
    imaging::Image::Ptr output = filter->unsafeGet()->createImageSource({a, b});
    {
        // This block looks at the queue for one tile without running it, and drops the jobs before
        // the real request.
        auto source = util::dynamicPointerCast<GenericCPUFilter::ImageSource>(output->source());
        thread::JobSet deps;
        thread::JobQueue::Set queued;
        source->createTileJobs(1, 0, deps, queued);
        std::set<const imaging::ImageSource*> targets;
        util::SharedPtr<GenericCPUFilter::ImageSource::CPUFilterJob> cpu;
        for (const auto& j : queued) {
            if (auto t = util::dynamicPointerCast<jobs::MemoryTransferJob>(j)) {
                EXPECT_FALSE(t->destinationIsGpu());
                // Output tile (1, 0) starts at x = 256 and has 200 rows: input column 2, rows 0
                // and 1.
                EXPECT_EQ(t->sourceTiles.size(), 2u);
                targets.insert(t->targetImage.get());
            }
            if (auto c = util::dynamicPointerCast<GenericCPUFilter::ImageSource::CPUFilterJob>(j))
                cpu = c;
        }
        // Comparing the sets shows that both images are the target of a transfer and that no other
        // image is.
        EXPECT_EQ(targets, (std::set<const imaging::ImageSource*>{a->source().get(), b->source().get()}));
        ASSERT_TRUE(cpu);
        size_t transfers = 0;
        for (const auto& d : cpu->dependencies())
            transfers += util::dynamicPointerCast<jobs::MemoryTransferJob>(d) ? 1 : 0;
        EXPECT_EQ(transfers, 2u);
    }
    const imaging::ImageTileGrid grid = requestAll(output);
    const imaging::TileLayout layout = output->source()->tileLayout();
    for (int r = 0; r < layout.tileCount.y; ++r)
        for (int c = 0; c < layout.tileCount.x; ++c) {
            const math::Recti rect = layout.tileRect(c, r) & math::Recti(size);
            auto data = grid(uint64_t(c), uint64_t(r))->getDataRGB16();
            for (int y = 0; y < rect.height(); ++y)
                for (int x = 0; x < rect.width(); ++x)
                    for (int ch = 0; ch < 3; ++ch) {
                        // Below 30000 the result is 0, from there on it is 30000: p = 35000 gives
                        // 35000 - 10000 / 2. Reading the first image for both inputs would give
                        // 17500 instead.
                        const uint16_t p = patternValue(rect.mins.x + x, rect.mins.y + y, ch);
                        ASSERT_EQ(data->line(y)[x * 3 + ch], uint16_t(p - uint16_t(p * 2 % 60000) / 2));
                    }
        }
}
