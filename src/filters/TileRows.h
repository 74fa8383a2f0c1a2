#pragma once
// Whole rows between a CPU filter task's tile grids and plain arrays, so the row kernels of the
// local-contrast filters see one pointer per row.

#include "filtering/CPUFilter.h"
#include "memorymanager/CacheManager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace oru::filtering::rows {

// Copies pixels [x0, x1) of row y; pixels the grid does not hold read as zero.
template <std::uint32_t PF>
void read(TiledInputIterator<PF>& in, std::int32_t x0, std::int32_t x1, std::int32_t y,
          typename TiledInputIterator<PF>::Sample* out)
{
    constexpr int C = TiledInputIterator<PF>::Channels;
    for (std::int32_t x = x0; x < x1;) {
        in.moveTo(x, y);
        const std::int32_t run = std::min(in.runLength(), x1 - x);
        auto* o = out + std::int64_t(x - x0) * C;
        if (run <= 0) {
            std::fill_n(o, C, typename TiledInputIterator<PF>::Sample(0));
            ++x;
            continue;
        }
        std::memcpy(o, in.pixel(), sizeof(*o) * std::size_t(run) * C);
        x += run;
    }
}

// Copies `rect` of source i row after row into `out` (width * channels samples per row).
template <std::uint32_t PF>
void readRect(const CPUFilter::Task& task, std::size_t i, const std::vector<CPUTileGrid>& sources,
              const std::vector<math::Vec2i>& sourceOffsets, const math::Recti& rect,
              std::vector<typename TiledInputIterator<PF>::Sample>& out)
{
    constexpr int C = TiledInputIterator<PF>::Channels;
    const std::int64_t stride = std::int64_t(std::max(rect.width(), 0)) * C;
    // Every sample is written below: grown buffers need no zeroing first.
    out.resize(std::size_t(stride * std::max(rect.height(), 0)));
    if (out.empty())
        return;
    auto in = task.inputIterator<PF>(i, sources, sourceOffsets);
    for (std::int32_t y = rect.mins.y; y < rect.maxs.y; ++y)
        read(in, rect.mins.x, rect.maxs.x, y, out.data() + std::int64_t(y - rect.mins.y) * stride);
}

// The rows of `rect` as they lie in source i when one tile holds them all (the usual case when the
// source is tiled like the destination), so they need no copy; null when they are spread out.
template <std::uint32_t PF>
const typename TiledInputIterator<PF>::Sample* inPlace(const CPUFilter::Task& task, std::size_t i,
                                                        const std::vector<CPUTileGrid>& sources,
                                                        const std::vector<math::Vec2i>& sourceOffsets,
                                                        const math::Recti& rect, std::int64_t& stride)
{
    const std::int32_t w = rect.width(), h = rect.height();
    if (w <= 0 || h <= 0)
        return nullptr;
    auto in = task.inputIterator<PF>(i, sources, sourceOffsets);
    in.moveTo(rect.mins.x, rect.mins.y);
    const auto* first = in.pixel();
    if (!first || in.runLength() < w)
        return nullptr;
    stride = std::int64_t(w) * TiledInputIterator<PF>::Channels;
    for (std::int32_t y = rect.mins.y + 1; y < rect.maxs.y; ++y) {
        in.moveTo(rect.mins.x, y);
        if (!in.pixel() || in.runLength() < w)
            return nullptr;
        if (y == rect.mins.y + 1)
            stride = in.pixel() - first;
        if (in.pixel() != first + std::int64_t(y - rect.mins.y) * stride)
            return nullptr;
    }
    return first;
}

// The pixel format of the first tile a source grid holds; PfInvalid when it holds none.
inline imaging::PixelFormat gridPixelFormat(const CPUTileGrid& grid)
{
    for (std::uint64_t r = 0; r < grid.rows(); ++r)
        for (std::uint64_t c = 0; c < grid.columns(); ++c)
            if (grid(c, r))
                return grid(c, r)->pixelFormat();
    return imaging::PfInvalid;
}

// The destination tile's pixels in PF, which becomes the tile's only valid format.
template <std::uint32_t PF> auto target(const imaging::ImageTile::Ptr& tile)
{
    return tile->getOrCreateRawImageStorage()->template getDataTarget<PF>();
}

// The same for a kernel that writes every sample of the tile: recycled image memory is handed
// over without being cleared first.
template <std::uint32_t PF> auto filledTarget(const imaging::ImageTile::Ptr& tile)
{
    const memorymanager::nmFillScope filled;
    return target<PF>(tile);
}

// The destination tile's row y from x0 on: contiguous, since the tile covers the task's rectangle.
template <std::uint32_t PF>
typename TiledOutputIterator<PF>::Sample* row(TiledOutputIterator<PF>& out, std::int32_t x0, std::int32_t y)
{
    out.moveTo(x0, y);
    return out.pixel();
}

// Runs f(in, channels, out, count) run by run over the task's rectangle for a per-pixel filter that
// writes float RGBA: source 0 read as float RGB where its tiles hold that (no converted copy), else
// as float RGBA. With every source tile present each row is written to its end, so recycled memory
// is not cleared first.
template <class F>
void floatRgbaRuns(const CPUFilter::Task& task, const imaging::ImageTile::Ptr& destinationTile,
                   const std::vector<CPUTileGrid>& sources, const std::vector<math::Vec2i>& sourceOffsets, const F& f)
{
    const math::Recti& rect = task.info().rect;
    bool complete = sources[0].columns() != 0 && !rect.empty();
    for (std::uint64_t r = 0; complete && r < sources[0].rows(); ++r)
        for (std::uint64_t c = 0; complete && c < sources[0].columns(); ++c)
            complete = sources[0](c, r) != nullptr;
    if (complete)
        filledTarget<imaging::PfRGBA32F>(destinationTile);
    auto out = task.outputIterator<imaging::PfRGBA32F>(destinationTile);
    auto runs = [&](auto in, int channels) {
        for (std::int32_t y = rect.mins.y; y < rect.maxs.y; ++y) {
            in.moveTo(rect.mins.x, y);
            out.moveTo(rect.mins.x, y);
            for (std::int32_t x = rect.mins.x; x < rect.maxs.x;) {
                // Whole runs up to the next seam of either grid.
                const std::int32_t run = std::min({in.runLength(), out.runLength(), rect.maxs.x - x});
                if (run <= 0)
                    break;
                f(in.pixel(), channels, out.pixel(), std::int64_t(run));
                x += run;
                in.moveTo(x, y);
                out.moveTo(x, y);
            }
        }
    };
    const imaging::ImageTile* first = sources[0].columns() != 0 ? sources[0](0, 0).get() : nullptr;
    if (first && first->pixelFormat() == imaging::PfRGB32F)
        runs(task.inputIterator<imaging::PfRGB32F>(0, sources, sourceOffsets), 3);
    else
        runs(task.inputIterator<imaging::PfRGBA32F>(0, sources, sourceOffsets), 4);
}

} // namespace oru::filtering::rows
