// A point-operation CPU filter ("gain") over a 24-megapixel RGB16 image: every tile requested
// after a parameter change, so each iteration computes the whole image on the thread pool.

#include <benchmark/benchmark.h>

#include <algorithm>

#include "filtering/CPUFilter.h"
#include "imaging/Image.h"
#include "imaging/TileCache.h"
#include "imaging/TileRequestTaskMerger.h"
#include "imaging/TilingImageSource.h"

using namespace oru;
using namespace oru::filtering;

namespace {

class GainFilter : public CPUSimdFilter
{
public:
    class Task : public CPUSimdFilter::Task
    {
    public:
        using CPUSimdFilter::Task::Task;
        // The grid in sources is read through iterators that take the offsets into account, while
        // info().rect gives the pixels to fill. Both iterators are moved to the same coordinates
        // at the start of each row and then step together, so they must advance once per pixel.
        void computePlain(const imaging::ImageTile::Ptr& dst, const std::vector<CPUTileGrid>& sources,
                          const FilterData& data, const std::vector<math::Recti>&,
                          const std::vector<math::Vec2i>& offsets) override
        {
            const float gain = data.parameterValues("gain")[0];
            auto in = inputIterator<imaging::PfRGB16>(0, sources, offsets);
            auto out = outputIterator<imaging::PfRGB16>(dst);
            const math::Recti& rect = info().rect;
            for (int y = rect.mins.y; y < rect.maxs.y; ++y) {
                in.moveTo(rect.mins.x, y);
                out.moveTo(rect.mins.x, y);
                for (int x = rect.mins.x; x < rect.maxs.x; ++x) {
                    const uint16_t* s = in.pixel();
                    uint16_t* o = out.pixel();
                    // Adding 0.5 rounds to nearest, and the limit is applied before the cast
                    // because a float beyond the range of uint16_t has no defined conversion. A
                    // sample of 40000 at gain 1.5 gives 60000.5 and is stored as 60000; at gain 2
                    // it gives 80000.5 and is stored as 65535. No lower limit is needed while the
                    // gain is not negative.
                    for (int c = 0; c < 3; ++c)
                        o[c] = uint16_t(std::min(65535.f, float(s[c]) * gain + 0.5f));
                    in.next();
                    out.next();
                }
            }
        }
    };
    class Source : public CPUSimdFilter::ImageSource
    {
    public:
        using CPUSimdFilter::ImageSource::ImageSource;
        math::Recti sourceRect(const FilterData&, const std::vector<math::Vec2i>&, int32_t, const math::Recti& d) override
        {
            // An output pixel depends only on the input pixel at the same place, so the area
            // needed is the requested one with no margin.
            return d;
        }
        FilterTask::Ptr createTask(const FilterTaskInfo& info) override
        {
            // The cast is unchecked: info must really be a TaskInfo.
            return FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info)));
        }
    };

    GainFilter() : CPUSimdFilter(0, true)
    {
        addSource("inputImage");
        const float lo = 0, hi = 2, def = 1;
        addParameter("gain", 1, &def, &lo, &hi);
    }
    imaging::Image::Ptr createImageSource(const ImageList& sources) override
    {
        auto* s = new Source(selfReference(), resultSize(sources), sources, maxTileSize(sources), imaging::PfRGB16);
        return imaging::Image::create(s->selfPointer());
    }
};

imaging::Image::Ptr makeInput(math::Vec2i size)
{
    const imaging::TileLayout layout(size, math::Vec2i(256, 256), math::Vec2i(0, 0), size);
    imaging::ImageTileGrid grid(uint64_t(layout.tileCount.x), uint64_t(layout.tileCount.y));
    for (int r = 0; r < layout.tileCount.y; ++r)
        for (int c = 0; c < layout.tileCount.x; ++c) {
            // The tile takes its size from this rectangle, so the fill loops below must run over
            // the rectangle and not over a fixed 256.
            const math::Recti rect = layout.tileRect(c, r);
            auto tile = imaging::ImageTile::create(math::Vec2i(rect.width(), rect.height()), imaging::PfRGB16);
            auto data = tile->getDataTargetRGB16();
            for (int y = 0; y < rect.height(); ++y)
                for (int x = 0; x < rect.width() * 3; ++x)
                    data->line(y)[x] = uint16_t((x * 31 + y * 17) & 0xFFFF);
            grid(uint64_t(c), uint64_t(r)) = tile;
        }
    return imaging::Image::create(imaging::TilingImageSource::create(size, math::Vec2i(256, 256), grid, imaging::PfRGB16));
}

void BM_GainFilter24MP(benchmark::State& state)
{
    imaging::Image::Ptr input = makeInput(math::Vec2i(6000, 4000));
    FilterReference filter = (new GainFilter)->sharedFromThis();
    imaging::Image::Ptr output = filter->unsafeGet()->createImageSource({input});
    imaging::TileIndexSet all;
    output->source()->tileLayout().allTiles(all);
    auto merger = imaging::TileRequestTaskMerger::create();
    float gain = 0.5f;
    for (auto _ : state) {
        {
            // The inner block lets go of the locked pointer before the tiles are requested, so
            // this thread does not keep it during the computation.
            util::SharedPtr<Filter> locked = filter->lock();
            locked->setParameter("gain", gain);
        }
        // Each pass needs a gain that differs from the last one. It climbs from 0.5 in steps of
        // 0.01 until it has passed 1.5, then starts again, and so stays within the declared 0 to
        // 2.
        gain = gain > 1.5f ? 0.5f : gain + 0.01f;
        imaging::ImageTileGrid grid;
        merger->requestTiles(output->source(), all, {}, {}, &grid, nullptr);
        benchmark::DoNotOptimize(grid(0, 0).get());
    }
    state.SetItemsProcessed(state.iterations() * 6000LL * 4000LL);
    // Done while output still holds the source, so the raw pointer is valid for the call.
    imaging::TileCache::removeSource(output->source().get());
}
// Wall-clock time is used because the pool's threads do the work, and the processor time of the
// calling thread would leave it out.
BENCHMARK(BM_GainFilter24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
