/*
 * Runs a copying filter through the tile pipeline to pin down what happens when a declared source
 * is left unconnected. The filter's usesSource decides from a parameter value whether the second
 * source counts, and the image source it creates hands out the tasks that copy the pixels. One
 * test renders the whole result with that source missing; the other switches the parameter on once
 * the result exists and expects an exception. Both finish by removing the input from the tile
 * cache, which is reached through static calls and so is shared between tests.
 */
#include "CPUFilterTestSupport.h"

#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace generic_cpu_filter_test {

using namespace oru;
using namespace oru::filtering;
using namespace oru::filtering::cputest;
using imaging::Image;
using imaging::ImageTile;
using math::Vec2i;
using cputest::requestAll;
namespace test = oru::test;

namespace {

// Copies "inputImage"; the optional "mask" is used only while "useMask" is above 0 (the way a
// border filter reads its style lookup only while colorizing).
class OptionalSourceFilter : public CPUFilter
{
public:
    class Task : public CPUFilter::Task
    {
    public:
        using CPUFilter::Task::Task;
        void computeTiles(const ImageTile::Ptr& dst, const std::vector<CPUTileGrid>& sources, const FilterData&,
                          const std::vector<math::Recti>&, const std::vector<Vec2i>& offsets) override
        {
            // Only index 0 is read, so a missing second source is never touched here.
            auto in = inputIterator<imaging::PfRGB16>(0, sources, offsets);
            auto out = outputIterator<imaging::PfRGB16>(dst);
            const math::Recti& rect = info().rect;
            for (int y = rect.mins.y; y < rect.maxs.y; ++y) {
                // next() is called once per pixel along x, so both iterators are placed anew at
                // the start of each row. The rect is half-open: maxs is not written.
                in.moveTo(rect.mins.x, y);
                out.moveTo(rect.mins.x, y);
                for (int x = rect.mins.x; x < rect.maxs.x; ++x, in.next(), out.next())
                    for (int c = 0; c < 3; ++c)
                        out.pixel()[c] = in.pixel()[c];
            }
        }
    };
    class Source : public CPUFilter::ImageSource
    {
    public:
        using CPUFilter::ImageSource::ImageSource;
        math::Recti sourceRect(const FilterData&, const std::vector<Vec2i>& sizes, int32_t i, const math::Recti& d) override
        {
            // A copy reads exactly the pixels it writes, so the wanted area is only cut to the
            // source's bounds: for a source 300 wide, x 256..320 becomes 256..300.
            return d & math::Recti(sizes[size_t(i)]);
        }
        FilterTask::Ptr createTask(const FilterTaskInfo& info) override
        {
            // The cast is unchecked and relies on the info passed in being this filter family's
            // TaskInfo.
            return FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info)));
        }
    };

    OptionalSourceFilter() : CPUFilter(0, false)
    {
        // The order of these calls fixes the indices: 0 is required and 1 optional. Both
        // usesSource and the error text checked below depend on it.
        addSource("inputImage");
        addSource("mask");
        const float off = 0, on = 1;
        addParameter("useMask", 1, &off, &off, &on);
    }
    bool usesSource(const FilterData& data, const std::vector<Vec2i>&, int32_t i) const override
    {
        // The answer comes from the data passed in, not from the filter's current state. The
        // comparison is strict, so the default 0 leaves source 1 out and 1 brings it in.
        return i == 0 || data.parameterValues("useMask")[0] > 0;
    }
    Image::Ptr createImageSource(const ImageList& sources) override
    {
        // The pixel format has to match the RGB16 iterators that the task opens.
        auto* s = new Source(selfReference(), resultSize(sources), sources, maxTileSize(sources), imaging::PfRGB16);
        return Image::create(s->selfPointer());
    }
};

} // namespace

TEST(GenericCPUFilter, AnUnusedSourceMayBeLeftUnconnected)
{
    const Vec2i size(300, 200);
    const Image::Ptr input = makePatternImage(size, 64);
    // Both forms an unconnected source takes: no image, and an image without source.
    const Image::Ptr absent[] = {Image::Ptr(), Image::Ptr(new Image(imaging::ImageSource::Ptr(), math::Recti(size)))};
    for (const Image::Ptr& missing : absent) {
        // Each form of missing source gets a new filter, so no state carries over from the first
        // pass.
        FilterReference filter = (new OptionalSourceFilter)->sharedFromThis();
        const Image::Ptr result = filter->lock()->createImageSource({input, missing});
        ASSERT_TRUE(result);

        imaging::ImageSourceList inputs;
        result->source()->collectInputSources(inputs);
        // The unused source is left out of the list altogether, not kept as an empty entry.
        ASSERT_EQ(1u, inputs.size());
        EXPECT_EQ(input->source().get(), inputs[0].get());

        const imaging::ImageTileGrid grid = requestAll(result);
        const imaging::TileLayout layout = result->source()->tileLayout();
        for (int r = 0; r < layout.tileCount.y; ++r)
            for (int c = 0; c < layout.tileCount.x; ++c) {
                const ImageTile::Ptr& tile = grid(uint64_t(c), uint64_t(r));
                ASSERT_TRUE(tile && tile->valid());
                const math::Recti rect = layout.tileRect(c, r);
                auto data = tile->getDataTargetRGB16();
                // Rows interleave three components, so x * 3 + 1 is component 1. The pattern is
                // defined in image coordinates: in a tile starting at x = 64, local x 10 reads
                // index 31 and is compared with image x 74.
                for (int y = 0; y < tile->size().y; ++y)
                    for (int x = 0; x < tile->size().x; ++x)
                        ASSERT_EQ(patternValue(rect.mins.x + x, rect.mins.y + y, 1), data->line(y)[x * 3 + 1]);
            }
        imaging::TileCache::removeSource(input->source().get());
    }
}

TEST(GenericCPUFilter, AnUnconnectedSourceThatBecomesUsedIsAClearError)
{
    const Image::Ptr input = makePatternImage(Vec2i(100, 80), 64);
    FilterReference filter = (new OptionalSourceFilter)->sharedFromThis();
    const Image::Ptr result = filter->lock()->createImageSource({input, Image::Ptr()});
    auto source = util::dynamicPointerCast<GenericCPUFilter::ImageSource>(result->source());
    ASSERT_TRUE(source);
    thread::JobSet dependencies;
    thread::JobQueue::Set jobs;
    // Unused, the source may be missing; the new parameters are asked again, not the old answer reused.
    EXPECT_NO_THROW(source->createTileJobs(0, 0, dependencies, jobs));
    // The parameter changes after the image source was built, so only a check made while creating
    // jobs can notice it.
    filter->lock()->setParameter("useMask", 1.0f);
    dependencies.clear();
    jobs.clear();

    // Created after the first createTileJobs call, so the single assertion expected below belongs
    // to the second one.
    test::AssertionRecorder asserts;
    try {
        source->createTileJobs(0, 0, dependencies, jobs);
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("source 1 is used but not connected")) << e.what();
    }
    EXPECT_EQ(1u, asserts.count());
    imaging::TileCache::removeSource(input->source().get());
}

} // namespace generic_cpu_filter_test
