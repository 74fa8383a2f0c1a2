#include "filters/ScalingByFactor.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "exception/Exception.h"
#include "imaging/Image.h"
#include "imaging/ImageScalingOps.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"
#include "thread/TaskGroup.h"
#include "thread/ThreadPool.h"

namespace oru::filters {

using imaging::ImageTile;
using imaging::ImageTileGrid;
using imaging::TileLayout;
using math::Recti;
using math::Vec2i;

ProgressFunction progressSubRange(const ProgressFunction& outer, double start, double end)
{
    if (!outer)
        return ProgressFunction();
    return ProgressFunction([outer, start, end](double p) { outer(start + (end - start) * p); });
}

namespace {

bool validFactor(std::int32_t f) { return f >= 1 || f == -1 || f == -2; }

Recti footprint(const Recti& d, std::int32_t f)
{
    if (f == 1)
        return d;
    if (f >= 2)
        return Recti(d.mins * f, d.maxs * f);
    if (f == -1)
        return Recti(Vec2i(d.mins.x * 2, d.mins.y), Vec2i(d.maxs.x * 2, d.maxs.y));
    return Recti(Vec2i(d.mins.x, d.mins.y * 2), Vec2i(d.maxs.x, d.maxs.y * 2));
}

template <class T, int C>
void runKernel(std::int32_t f, const imaging::ConstImageDataGrid<T, C>& src, const Recti& s,
               const imaging::ImageDataGrid<T, C>& dst, const Recti& d)
{
    switch (f) {
    case 1: imaging::copySameSize<T, C>(src, s, dst, d); break;
    case 2: imaging::downscaleByTwo<T, C, true, true>(src, s, dst, d); break;
    case -1: imaging::downscaleByTwo<T, C, true, false>(src, s, dst, d); break;
    case -2: imaging::downscaleByTwo<T, C, false, true>(src, s, dst, d); break;
    default: imaging::downscaleByN<T, C>(src, s, dst, d, f); break;
    }
}

// Runs reduce(i) for every destination tile i < count, which returns the tile's area. The tiles are
// independent: pool workers and the calling thread take them in turn. The caller works too, so the
// reduction finishes even when every worker is busy (or is the caller); helpers that never started
// are cancelled at the end. The first exception of a tile is rethrown once all have stopped.
// Called once per tile through the wrapper, it is compiled once, not once per pixel format.
void reduceTiles(std::int32_t count, const util::Function1<double, std::int32_t>& reduce, double total,
                 const ProgressFunction& progress)
{
    std::atomic<std::int32_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex reportMutex;
    std::exception_ptr error;
    // Tiles finish in any order; progress is told in tile order, once per tile, as one thread would.
    std::vector<double> areas(static_cast<std::size_t>(std::max(count, 0)), -1.0);
    std::int32_t reported = 0;
    double done = 0.0;
    auto work = [&] {
        for (;;) {
            if (failed.load(std::memory_order_relaxed))
                return;
            const std::int32_t i = next.fetch_add(1);
            if (i >= count)
                return;
            try {
                const double area = reduce(i);
                if (progress) {
                    std::lock_guard<std::mutex> lock(reportMutex);
                    areas[static_cast<std::size_t>(i)] = area;
                    while (reported < count && areas[static_cast<std::size_t>(reported)] >= 0.0) {
                        done += areas[static_cast<std::size_t>(reported++)];
                        progress(done / total);
                    }
                }
            } catch (...) {
                std::lock_guard<std::mutex> lock(reportMutex);
                if (!error)
                    error = std::current_exception();
                failed = true;
                return;
            }
        }
    };
    const std::int32_t helpers = std::min(count, std::int32_t(thread::defaultThreadPoolThreadCount())) - 1;
    if (helpers > 0) {
        thread::TaskGroup group(thread::defaultThreadPool());
        for (std::int32_t h = 0; h < helpers; ++h)
            group.submit(util::Function0<void>(work));
        work();
        group.cancelAll();
        group.waitAll();
    } else {
        work();
    }
    if (error)
        std::rethrow_exception(error);
}

// The source tiles under a destination tile's footprint, the first of them and how many there are
// across and down; S becomes the footprint relative to the first one's corner.
struct Footprint
{
    imaging::TileIndexList tiles;
    Vec2i first, count;
};

Footprint footprintOf(const TileLayout& R, Recti& S)
{
    Footprint f;
    R.tilesInRect(S, f.tiles, false);
    if (f.tiles.empty())
        throw Exception("Image reduction: the footprint of a destination tile lies outside the image");
    f.first = f.tiles.front();
    for (const Vec2i& t : f.tiles) {
        f.first.x = std::min(f.first.x, t.x);
        f.first.y = std::min(f.first.y, t.y);
    }
    const Vec2i corner = R.tileRect(f.first.x, f.first.y).mins;
    S = Recti(S.mins - corner, S.maxs - corner);
    f.count = Vec2i(R.tileCount.x - f.first.x, R.tileCount.y - f.first.y);
    return f;
}

util::SharedPtr<imaging::RawImageStorage> sourceStorage(imaging::Image& image, const Vec2i& t)
{
    ImageTile::Ptr in = image.getTile(t.x, t.y, false, nullptr, imaging::RequestHandleCallback());
    util::SharedPtr<imaging::RawImageStorage> storage = in ? in->getRawImageStorage() : nullptr;
    if (!storage)
        throw Exception("Image reduction: source tile (" + std::to_string(t.x) + ", " + std::to_string(t.y) +
                        ") could not be delivered");
    return storage;
}

// The source tiles under a destination tile's footprint, as a grid whose cell (0, 0) is the first of
// them; S becomes the footprint relative to that cell's corner. Only the views depend on the format.
template <std::uint32_t PF>
imaging::ConstImageDataGrid<typename imaging::PixelFormatTraits<PF>::DataType, imaging::PixelFormatTraits<PF>::NumChannels>
footprintTiles(imaging::Image& image, const TileLayout& R, Recti& S)
{
    using T = typename imaging::PixelFormatTraits<PF>::DataType;
    constexpr int C = imaging::PixelFormatTraits<PF>::NumChannels;
    const Footprint f = footprintOf(R, S);
    imaging::ConstImageDataGrid<T, C> src(static_cast<std::uint64_t>(f.count.x), static_cast<std::uint64_t>(f.count.y));
    for (const Vec2i& t : f.tiles)
        src(static_cast<std::uint64_t>(t.x - f.first.x), static_cast<std::uint64_t>(t.y - f.first.y)) =
            sourceStorage(image, t)->template getData<PF>();
    return src;
}

} // namespace

template <std::uint32_t PF>
ImageTileGrid downscaleByFactor(const util::SharedPtr<imaging::Image>& image, const TileLayout& layout,
                                std::int32_t factor, const ProgressFunction& progress)
{
    using T = typename imaging::PixelFormatTraits<PF>::DataType;
    constexpr int C = imaging::PixelFormatTraits<PF>::NumChannels;

    // Refused before any tile exists: a tile no kernel writes must never reach a caller.
    if (!validFactor(factor))
        throw Exception("Image reduction: invalid factor code " + std::to_string(factor));
    if (!image)
        throw Exception("Image reduction: no source image");

    const TileLayout R = image->tileLayout();
    const std::int32_t cols = std::max(layout.tileCount.x, 0), rows = std::max(layout.tileCount.y, 0);
    ImageTileGrid result(static_cast<std::uint64_t>(cols), static_cast<std::uint64_t>(rows));
    const double total = static_cast<double>(static_cast<std::int64_t>(layout.imageSize.x) * layout.imageSize.y);

    auto reduceTile = [&](std::int32_t c, std::int32_t r) -> double {
        const Recti D = layout.tileRect(c, r);
        ImageTile::Ptr tile = ImageTile::createTile(Vec2i(D.width(), D.height()), static_cast<imaging::PixelFormat>(PF));

        Recti S = footprint(D, factor);
        const auto src = footprintTiles<PF>(*image, R, S);

        imaging::ImageDataGrid<T, C> dst(1, 1);
        dst(0, 0) = tile->getOrCreateRawImageStorage()->template getDataTarget<PF>();
        runKernel<T, C>(factor, src, S, dst, Recti(Vec2i(D.width(), D.height())));
        result(static_cast<std::uint64_t>(c), static_cast<std::uint64_t>(r)) = tile;
        return static_cast<double>(static_cast<std::int64_t>(D.width()) * D.height());
    };

    reduceTiles(
        cols * rows, util::Function1<double, std::int32_t>([&](std::int32_t i) { return reduceTile(i % cols, i / cols); }),
        total, progress);
    return result;
}

template <std::uint32_t PF>
ImageTileGrid downscaleByTwoDecoded(const util::SharedPtr<imaging::Image>& image, const TileLayout& layout,
                                    const float* table, const ProgressFunction& progress)
{
    using T = typename imaging::PixelFormatTraits<PF>::DataType;
    constexpr int C = imaging::PixelFormatTraits<PF>::NumChannels;
    constexpr auto Out = static_cast<imaging::PixelFormat>((PF & 0x1FF000u) | 0x202u);
    if (!image)
        throw Exception("Image reduction: no source image");
    const TileLayout R = image->tileLayout();
    const std::int32_t cols = std::max(layout.tileCount.x, 0), rows = std::max(layout.tileCount.y, 0);
    ImageTileGrid result(static_cast<std::uint64_t>(cols), static_cast<std::uint64_t>(rows));
    const double total = static_cast<double>(static_cast<std::int64_t>(layout.imageSize.x) * layout.imageSize.y);
    auto reduceTile = [&](std::int32_t c, std::int32_t r) -> double {
        const Recti D = layout.tileRect(c, r);
        ImageTile::Ptr tile = ImageTile::createTile(Vec2i(D.width(), D.height()), Out);
        Recti S = footprint(D, 2);
        const auto src = footprintTiles<PF>(*image, R, S);
        imaging::ImageDataGrid<float, C> dst(1, 1);
        dst(0, 0) = tile->getOrCreateRawImageStorage()->template getDataTarget<Out>();
        imaging::downscaleByTwoDecoded<T, C>(src, S, dst, Recti(Vec2i(D.width(), D.height())), table);
        result(static_cast<std::uint64_t>(c), static_cast<std::uint64_t>(r)) = tile;
        return static_cast<double>(static_cast<std::int64_t>(D.width()) * D.height());
    };
    reduceTiles(
        cols * rows, util::Function1<double, std::int32_t>([&](std::int32_t i) { return reduceTile(i % cols, i / cols); }),
        total, progress);
    return result;
}

#define ORU_FILTERS_DOWNSCALE_DECODED(PF)                                                                      \
    template imaging::ImageTileGrid downscaleByTwoDecoded<imaging::PF>(                                        \
        const util::SharedPtr<imaging::Image>&, const imaging::TileLayout&, const float*, const ProgressFunction&);
ORU_FILTERS_DOWNSCALE_DECODED(PfRGB8)
ORU_FILTERS_DOWNSCALE_DECODED(PfRGB16)
ORU_FILTERS_DOWNSCALE_DECODED(PfRGBA8)
ORU_FILTERS_DOWNSCALE_DECODED(PfRGBA16)
#undef ORU_FILTERS_DOWNSCALE_DECODED

#define ORU_FILTERS_DOWNSCALE_BY_FACTOR(PF)                                                                    \
    template imaging::ImageTileGrid downscaleByFactor<imaging::PF>(                                            \
        const util::SharedPtr<imaging::Image>&, const imaging::TileLayout&, std::int32_t, const ProgressFunction&);
ORU_FILTERS_DOWNSCALE_BY_FACTOR(PfBGRA8)
ORU_FILTERS_DOWNSCALE_BY_FACTOR(PfRGB8)
ORU_FILTERS_DOWNSCALE_BY_FACTOR(PfRGB16)
ORU_FILTERS_DOWNSCALE_BY_FACTOR(PfRGB16F)
ORU_FILTERS_DOWNSCALE_BY_FACTOR(PfRGB32)
ORU_FILTERS_DOWNSCALE_BY_FACTOR(PfRGB32F)
ORU_FILTERS_DOWNSCALE_BY_FACTOR(PfRGBA8)
ORU_FILTERS_DOWNSCALE_BY_FACTOR(PfRGBA16)
ORU_FILTERS_DOWNSCALE_BY_FACTOR(PfRGBA16F)
ORU_FILTERS_DOWNSCALE_BY_FACTOR(PfRGBA32)
ORU_FILTERS_DOWNSCALE_BY_FACTOR(PfRGBA32F)
ORU_FILTERS_DOWNSCALE_BY_FACTOR(PfRed8)
ORU_FILTERS_DOWNSCALE_BY_FACTOR(PfRed16)
ORU_FILTERS_DOWNSCALE_BY_FACTOR(PfRed16F)
ORU_FILTERS_DOWNSCALE_BY_FACTOR(PfRed32F)
#undef ORU_FILTERS_DOWNSCALE_BY_FACTOR

} // namespace oru::filters
