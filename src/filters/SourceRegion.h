#pragma once
// One rectangle of a CPU filter's source copied out of its tile grid into a plain row-major buffer,
// for kernels that address their input with one pointer and one stride.

#include "filtering/CPUFilter.h"
#include "filters/ScratchVector.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace oru::filtering {

namespace detail {

template <class T> using RegionBuffer = ScratchVector<T>;

// Buffers of finished regions, kept per worker thread: the next tile's region is then neither
// allocated, faulted in nor zeroed again.
template <class T> std::vector<RegionBuffer<T>>& regionBufferPool()
{
    thread_local std::vector<RegionBuffer<T>> pool;
    return pool;
}

// A kept buffer for n samples: the smallest that holds them, else the largest (it grows). Taking
// any buffer would let a small region hold the large buffer a large region then allocates afresh.
template <class T> RegionBuffer<T> takeRegionBuffer(std::size_t n)
{
    auto& pool = regionBufferPool<T>();
    if (pool.empty())
        return {};
    auto best = pool.begin();
    for (auto it = pool.begin(); it != pool.end(); ++it) {
        const bool fits = it->capacity() >= n, bestFits = best->capacity() >= n;
        if (fits ? (!bestFits || it->capacity() < best->capacity()) : (!bestFits && it->capacity() > best->capacity()))
            best = it;
    }
    RegionBuffer<T> taken = std::move(*best);
    pool.erase(best);
    return taken;
}

// A kernel holds at most two regions of one sample type at a time (the gradient fix). When both
// places are taken the smallest buffer goes.
template <class T> void keepRegionBuffer(RegionBuffer<T>&& buffer)
{
    constexpr std::size_t kKept = 2;
    auto& pool = regionBufferPool<T>();
    if (buffer.capacity() == 0)
        return;
    if (pool.size() < kKept) {
        pool.push_back(std::move(buffer));
        return;
    }
    auto smallest = std::min_element(pool.begin(), pool.end(),
                                     [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); });
    if (smallest->capacity() < buffer.capacity())
        *smallest = std::move(buffer);
}

} // namespace detail

template <std::uint32_t PF> struct SourceRegion
{
    using Sample = typename imaging::PixelFormatTraits<PF>::DataType;
    static constexpr int Channels = imaging::PixelFormatTraits<PF>::NumChannels;

    math::Recti rect;          // region coordinates
    std::int64_t stride = 0;   // samples per row
    detail::RegionBuffer<Sample> px;

    SourceRegion() = default;
    ~SourceRegion() { detail::keepRegionBuffer(std::move(px)); }
    SourceRegion(SourceRegion&& other) noexcept
        : rect(other.rect), stride(other.stride), px(std::exchange(other.px, detail::RegionBuffer<Sample>()))
    {
    }
    // The buffer replaced goes back to the pool rather than to the heap.
    SourceRegion& operator=(SourceRegion&& other) noexcept
    {
        if (this != &other) {
            detail::keepRegionBuffer(std::move(px));
            rect = other.rect;
            stride = other.stride;
            px = std::exchange(other.px, detail::RegionBuffer<Sample>());
        }
        return *this;
    }

    const Sample* data() const { return px.data(); }
};

// Copies `rect` of source i, viewed in PF. Pixels the grid does not hold (none, when rect is what
// the task asked for) stay zero.
template <std::uint32_t PF>
SourceRegion<PF> copySourceRegion(const CPUFilter::Task& task, std::size_t i, const std::vector<CPUTileGrid>& sources,
                                  const std::vector<math::Vec2i>& sourceOffsets, const math::Recti& rect)
{
    SourceRegion<PF> region;
    region.rect = rect;
    const std::int32_t w = std::max(rect.width(), 0), h = std::max(rect.height(), 0);
    region.stride = std::int64_t(w) * SourceRegion<PF>::Channels;
    const std::size_t samples = std::size_t(region.stride) * std::size_t(h);
    region.px = detail::takeRegionBuffer<typename SourceRegion<PF>::Sample>(samples);
    region.px.resize(samples);
    if (w == 0 || h == 0)
        return region;
    auto in = task.inputIterator<PF>(i, sources, sourceOffsets);
    for (std::int32_t y = rect.mins.y; y < rect.maxs.y; ++y) {
        auto* row = region.px.data() + std::int64_t(y - rect.mins.y) * region.stride;
        for (std::int32_t x = rect.mins.x; x < rect.maxs.x;) {
            in.moveTo(x, y);
            const std::int32_t run = std::min(in.runLength(), rect.maxs.x - x);
            if (run <= 0) {
                std::fill_n(row + std::int64_t(x - rect.mins.x) * SourceRegion<PF>::Channels, SourceRegion<PF>::Channels,
                            typename SourceRegion<PF>::Sample(0));
                ++x;
                continue;
            }
            std::memcpy(row + std::int64_t(x - rect.mins.x) * SourceRegion<PF>::Channels, in.pixel(),
                        sizeof(typename SourceRegion<PF>::Sample) * std::size_t(run) * SourceRegion<PF>::Channels);
            x += run;
        }
    }
    return region;
}

} // namespace oru::filtering
