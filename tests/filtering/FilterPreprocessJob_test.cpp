/*
 * Runs a filter source's preprocessing jobs by hand and checks when they compute and which
 * parameter values they use. A rig holds the filter, an image and its source, and makes jobs that
 * carry the filter data current at that moment. The source counts its preprocess calls and keeps
 * the last tile grids, so a test can tell a real computation from a reuse of stored data.
 * Parameter changes go through the filter's lock and raise the source version once the lock is
 * released; comparing that version with preprocessVersion shows whether the stored data is
 * current.
 */
#include "filtering/FilterPreprocessJob.h"

#include "filtering/LevelsAndCurvesPreprocess.h"
#include "imaging/ImageTile.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <string>

using namespace oru;
using namespace oru::filtering;

namespace {

class CurveSource : public FilterImageSource
{
public:
    CurveSource(const FilterReference& f) : FilterImageSource(f, math::Vec2i(64, 64), imaging::PfRGB16) {}
    imaging::TileLayout tileLayout() const override
    {
        return imaging::TileLayout(size(), math::Vec2i(32, 32), math::Vec2i(0, 0), size());
    }
    FilterTask::Ptr createTask(const FilterTaskInfo&) override { return {}; }
    bool needsPreprocessing(const FilterData&) const override { return true; }
    FilterPreprocessData* preprocess(const FilterData& data, const std::vector<SourceTileGrid>& grids,
                                     const FilterPreprocessData* previous) override
    {
        // Counts real computations: a job that reuses the stored data never gets here.
        ++calls;
        lastGrids = grids;
        return LevelsAndCurvesPreprocess::preprocess(data, previous);
    }
    int calls = 0;
    std::vector<SourceTileGrid> lastGrids;
};

class CurveFilter : public Filter
{
public:
    CurveFilter() : Filter(0, true)
    {
        // The arrays have two elements for the two-component points. One-component parameters take
        // the first element, which is why a pointer to the single float two is enough for
        // numPoints.
        const float lo[2] = {-10, -10}, hi[2] = {10, 10}, zero[2] = {0, 0}, one[2] = {1, 1}, two = 2;
        addParameter("numPoints", 1, &two, lo, hi);
        addParameter("gamma", 1, zero, lo, hi);
        // Makes point0 to point11. Point0 starts at (1, 1) and the other eleven at (0, 0).
        for (int k = 0; k < 12; ++k)
            addParameter(text::FastString(("point" + std::to_string(k)).c_str()), 2, k == 0 ? one : zero, lo, hi);
    }
    imaging::Image::Ptr createImageSource(const ImageList&) override
    {
        return imaging::Image::create((new CurveSource(selfReference()))->selfPointer());
    }
};

using Job = FilterImageSource::PreprocessJob;

// Members initialise in declaration order, and the order matters: the image is made by the filter,
// and the source is taken from the image.
struct CurveRig
{
    FilterReference filter = (new CurveFilter)->sharedFromThis();
    imaging::Image::Ptr image = filter->unsafeGet()->createImageSource({});
    util::SharedPtr<FilterImageSource> source = util::staticPointerCast<FilterImageSource>(image->source());
    CurveSource& curve() { return static_cast<CurveSource&>(*source); }
    util::SharedPtr<Job> job(std::vector<SourceTileGrid> grids = {})
    {
        // The filter data is fetched here, when the job is made. A later parameter change
        // therefore does not alter what this job computes with.
        return util::SharedPtr<Job>(new Job(source, source->filterData(), std::move(grids)));
    }
};

} // namespace

TEST(FilterPreprocessJob, ComputesOncePerVersion)
{
    CurveRig s;
    // One below the source version means nothing has been preprocessed yet. The signed cast keeps
    // the subtraction from wrapping if the version is 0.
    EXPECT_EQ(s.source->preprocessVersion(), static_cast<int64_t>(s.source->version()) - 1);
    auto first = s.job();
    first->compute();
    EXPECT_EQ(s.curve().calls, 1);
    ASSERT_TRUE(first->result());
    EXPECT_EQ(first->result().get(), s.source->preprocessData().get());

    // Same version: the stored data, no computation.
    auto again = s.job();
    // Comparing as 0 marks the two jobs as the same work; the version change below must end that.
    EXPECT_EQ(again->compare(*first), 0);
    again->compute();
    EXPECT_EQ(s.curve().calls, 1);
    EXPECT_EQ(again->result().get(), first->result().get());

    // A change raises the version: one more computation, a new table.
    {
        // The lock ends with this block, and the change reaches the source at that release, so the
        // next job has to be made after it.
        auto l = s.filter->lock();
        l->setParameter("gamma", 1.0f);
    }
    auto changed = s.job();
    EXPECT_NE(changed->compare(*first), 0);
    changed->compute();
    changed->compute();
    // Three compute calls on two jobs since the first result, yet one new run: the second call on
    // the same job finds its result in place.
    EXPECT_EQ(s.curve().calls, 2);
    EXPECT_NE(changed->result().get(), first->result().get());
    // Raising gamma from 0 to 1 lowers the middle of the table. The first job's result is still
    // readable here, so new data must not overwrite the old.
    EXPECT_LT(static_cast<const LevelsAndCurvesPreprocess::PreprocessData&>(*changed->result()).table[128],
              static_cast<const LevelsAndCurvesPreprocess::PreprocessData&>(*first->result()).table[128]);
    EXPECT_EQ(s.source->preprocessVersion(), static_cast<int64_t>(s.source->version()));
}

TEST(FilterPreprocessJob, EachJobComputesWithItsOwnSnapshot)
{
    CurveRig s;
    auto old = s.job(); // made before the change, runs after the newer job
    {
        auto l = s.filter->lock();
        l->setParameter("gamma", 0.5f);
    }
    auto fresh = s.job();
    fresh->compute();
    old->compute();
    using Data = LevelsAndCurvesPreprocess::PreprocessData;
    EXPECT_EQ(static_cast<const Data&>(*fresh->result()).gamma, 0.5f);
    // This job ran last, after data for gamma 0.5 was stored, and must still give the 0 it was
    // made with.
    EXPECT_EQ(static_cast<const Data&>(*old->result()).gamma, 0.0f);
    // Whatever was published last, a job at the current version ends with the current values.
    auto current = s.job();
    current->compute();
    EXPECT_EQ(static_cast<const Data&>(*current->result()).gamma, 0.5f);
    EXPECT_EQ(s.source->preprocessVersion(), static_cast<int64_t>(s.source->version()));
}

TEST(FilterPreprocessJob, InputsOutsideTheGridAreSkipped)
{
    test::AssertionRecorder asserts;
    CurveRig s;
    SourceTileGrid grid;
    grid.columns = 2;
    grid.rows = 1;
    // One slot per tile, columns times rows; the slots start out empty.
    grid.tiles.resize(2);
    auto job = s.job({grid});
    auto tile = imaging::ImageTile::create(math::Vec2i(4, 4), imaging::PfRGB16);
    // With one 2 x 1 grid, valid inputs are grid 0, columns 0 and 1, row 0. This one fits; the
    // next has column 2 and the last names grid 1, which gives the two reports counted below.
    job->addInput(0, 1, 0, imaging::TileSupplier([tile] { return tile; }));
    job->addInput(0, 2, 0, imaging::TileSupplier([tile] { return tile; }));
    job->addInput(1, 0, 0, imaging::TileSupplier([tile] { return tile; }));
    job->compute();
    EXPECT_EQ(asserts.countOf("\"false\" \"Tile position out of bounds!\""), 2u);
    ASSERT_EQ(s.curve().lastGrids.size(), 1u);
    EXPECT_EQ(s.curve().lastGrids[0].tiles[1].get(), tile.get());
    // Nothing was supplied for column 0, so its slot reaches preprocess empty.
    EXPECT_FALSE(s.curve().lastGrids[0].tiles[0]);
}

TEST(FilterPreprocessJob, NameTagAndDescription)
{
    CurveRig s;
    auto job = s.job();
    EXPECT_EQ(job->name(), text::FastString("CurveFilter"));
    EXPECT_EQ(job->tag(), text::FastString("PreProc"));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the rest of the text open.
    EXPECT_EQ(job->description().toStdString().rfind("PreprocessJob: ((", 0), 0u);
    EXPECT_EQ(job->precondition(), 3);
}
