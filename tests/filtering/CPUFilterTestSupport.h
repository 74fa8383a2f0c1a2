/*
 * Builds inputs whose pixels follow from their coordinates, and a filter that multiplies them, so
 * a test can predict each output value. makePatternImage supplies the input, GainFilter::Source
 * maps an output area to the same input area and makes the tasks, and requestAll or a job run by
 * hand sets them going. Tasks and source update counters in the filter object, which tests read to
 * tell computed tiles from cached ones. Tasks hold the filter by plain pointer, so it has to
 * outlive them.
 */
#pragma once
// Shared fixtures of the CPU and tiled filter tests: RGB16 images with a known pattern held in a
// ready tiled source, a blocking tile request, and a point-operation "gain" filter.

#include "filtering/CPUFilter.h"
#include "imaging/Image.h"
#include "imaging/ImageTile.h"
#include "imaging/TileCache.h"
#include "imaging/TileRequestTaskMerger.h"
#include "imaging/TilingImageSource.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>

namespace oru::filtering::cputest {

// Neighbours differ by 7 across, 13 down and 1000 between channels, so a shifted or swapped read
// shows up. At (515, 259, 0) the value is 3605 + 3367 = 6972. Values stay below 40000, so a gain
// of 1.5 does not saturate. Coordinates must not be negative, as the remainder could be negative
// too.
inline uint16_t patternValue(int x, int y, int c)
{
    return uint16_t((x * 7 + y * 13 + c * 1000) % 40000);
}

// An RGB16 image of the pattern, ready in tiles of tileSize.
inline imaging::Image::Ptr makePatternImage(math::Vec2i size, int tileSize)
{
    const imaging::TileLayout layout(size, math::Vec2i(tileSize, tileSize), math::Vec2i(0, 0), size);
    imaging::ImageTileGrid grid(uint64_t(layout.tileCount.x), uint64_t(layout.tileCount.y));
    for (int r = 0; r < layout.tileCount.y; ++r)
        for (int c = 0; c < layout.tileCount.x; ++c) {
            // The last column and row are cut to the image: a width of 300 in tiles of 128 gives
            // 128, 128 and 44.
            const math::Recti rect = layout.tileRect(c, r);
            imaging::ImageTile::Ptr tile =
                imaging::ImageTile::create(math::Vec2i(rect.width(), rect.height()), imaging::PfRGB16);
            auto data = tile->getDataTargetRGB16();
            for (int y = 0; y < rect.height(); ++y) {
                uint16_t* line = data->line(y);
                for (int x = 0; x < rect.width(); ++x)
                    for (int ch = 0; ch < 3; ++ch)
                        line[x * 3 + ch] = patternValue(rect.mins.x + x, rect.mins.y + y, ch);
            }
            grid(uint64_t(c), uint64_t(r)) = tile;
        }
    return imaging::Image::create(
        imaging::TilingImageSource::create(size, math::Vec2i(tileSize, tileSize), grid, imaging::PfRGB16));
}

// Every tile of the image's source, requested at once and waited for.
inline imaging::ImageTileGrid requestAll(const imaging::Image::Ptr& image, imaging::TileVersionGrid* versions = nullptr)
{
    imaging::TileIndexSet all;
    image->source()->tileLayout().allTiles(all);
    imaging::ImageTileGrid grid;
    imaging::TileRequestTaskMerger::create()->requestTiles(image->source(), all, {}, {}, &grid, versions);
    return grid;
}

// Runs the jobs a job depends on, each once, in dependency order.
inline void runDependencies(const thread::DependentJobPtr& job)
{
    // The job itself is not run; that is left to the caller. The set stops a job reached by two
    // paths from running twice. Dependencies are walked before the set is consulted, so a cycle
    // would never end.
    thread::JobSet done;
    std::function<void(const thread::DependentJobPtr&)> run = [&](const thread::DependentJobPtr& j) {
        for (const auto& d : j->dependencies())
            run(d);
        // As the executor does: a transfer job collects its tiles when asked where to run.
        if (done.insert(j).second && j->precondition() != thread::DependentJob::NoRun)
            j->performComputation();
    };
    for (const auto& d : job->dependencies())
        run(d);
}

// Adding 0.5 rounds to nearest. The limit is applied while the value is still a float, since
// converting one above 65535 to uint16_t is undefined. 39999 at gain 2 gives 65535; 1001 at gain
// 0.5 gives 501.
inline uint16_t gainOf(uint16_t s, float gain)
{
    return uint16_t(std::min(65535.f, float(s) * gain + 0.5f));
}

// out = in * gain per channel, RGB16. Records which kernel variant ran.
class GainFilter : public CPUSimdFilter
{
public:
    // The three SIMD overrides run the plain code and differ only in the number they leave in
    // variant. computePlain leaves variant alone, so a test has to zero it first to recognise the
    // plain path.
    class Task : public CPUSimdFilter::Task
    {
    public:
        Task(FilterImageSource* s, const TaskInfo& info, GainFilter* f) : CPUSimdFilter::Task(s, info), _f(f) {}
        void computeAvx(const imaging::ImageTile::Ptr& d, const std::vector<CPUTileGrid>& s, const FilterData& f,
                        const std::vector<math::Recti>& r, const std::vector<math::Vec2i>& o) override
        {
            _f->variant = 3;
            computePlain(d, s, f, r, o);
        }
        void computeSse41(const imaging::ImageTile::Ptr& d, const std::vector<CPUTileGrid>& s, const FilterData& f,
                          const std::vector<math::Recti>& r, const std::vector<math::Vec2i>& o) override
        {
            _f->variant = 2;
            computePlain(d, s, f, r, o);
        }
        void computeSse2(const imaging::ImageTile::Ptr& d, const std::vector<CPUTileGrid>& s, const FilterData& f,
                         const std::vector<math::Recti>& r, const std::vector<math::Vec2i>& o) override
        {
            _f->variant = 1;
            computePlain(d, s, f, r, o);
        }
        void computePlain(const imaging::ImageTile::Ptr& dst, const std::vector<CPUTileGrid>& sources,
                          const FilterData& data, const std::vector<math::Recti>&,
                          const std::vector<math::Vec2i>& offsets) override
        {
            // Counted before the early return, so a run that leaves its result empty is counted
            // too. In that case dst is never asked for its data.
            ++_f->computed;
            if (_f->leaveEmpty)
                return;
            const float gain = data.parameterValues("gain")[0];
            auto in = inputIterator<imaging::PfRGB16>(0, sources, offsets);
            auto out = outputIterator<imaging::PfRGB16>(dst);
            const math::Recti& rect = info().rect;
            for (int y = rect.mins.y; y < rect.maxs.y; ++y) {
                // Both iterators are placed anew at the start of each row and step right from
                // there.
                in.moveTo(rect.mins.x, y);
                out.moveTo(rect.mins.x, y);
                for (int x = rect.mins.x; x < rect.maxs.x; ++x) {
                    const uint16_t* s = in.pixel();
                    uint16_t* o = out.pixel();
                    for (int c = 0; c < 3; ++c)
                        o[c] = gainOf(s[c], gain);
                    in.next();
                    out.next();
                }
            }
        }

    private:
        GainFilter* _f;
    };

    class Source : public CPUSimdFilter::ImageSource
    {
    public:
        using CPUSimdFilter::ImageSource::ImageSource;
        // A point operation needs just the pixels it writes.
        math::Recti sourceRect(const FilterData&, const std::vector<math::Vec2i>&, int32_t,
                               const math::Recti& dst) override
        {
            return dst;
        }
        // info must really be a TaskInfo, as the cast is unchecked.
        FilterTask::Ptr createTask(const FilterTaskInfo& info) override
        {
            ++static_cast<GainFilter*>(filterReference()->unsafeGet())->tasksMade;
            return FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info),
                                            static_cast<GainFilter*>(filterReference()->unsafeGet())));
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

    // Atomic, so that tasks running on different threads do not lose counts.
    std::atomic<int> computed{0};
    std::atomic<int> variant{0}; // 0 plain, 1 SSE2, 2 SSE4.1, 3 AVX: set by the variant that ran
    std::atomic<int> tasksMade{0};
    // A plain bool, so it has to be set before a job is started.
    bool leaveEmpty = false;
};

} // namespace oru::filtering::cputest
