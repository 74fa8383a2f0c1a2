#include "filters/ScalingByFactor.h"

#include <string>

#include "exception/Exception.h"
#include "imaging/Image.h"
#include "imaging/ImageScalingOps.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"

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
    double done = 0.0;

    for (std::int32_t r = 0; r < rows; ++r)
        for (std::int32_t c = 0; c < cols; ++c) {
            const Recti D = layout.tileRect(c, r);
            ImageTile::Ptr tile = ImageTile::createTile(Vec2i(D.width(), D.height()), static_cast<imaging::PixelFormat>(PF));
            result(static_cast<std::uint64_t>(c), static_cast<std::uint64_t>(r)) = tile;

            Recti S = footprint(D, factor);
            imaging::TileIndexList list;
            R.tilesInRect(S, list, false);
            if (list.empty())
                throw Exception("Image reduction: the footprint of a destination tile lies outside the image");
            Vec2i first = list.front();
            for (const Vec2i& t : list) {
                first.x = std::min(first.x, t.x);
                first.y = std::min(first.y, t.y);
            }
            const Vec2i corner = R.tileRect(first.x, first.y).mins;
            S = Recti(S.mins - corner, S.maxs - corner);

            imaging::ConstImageDataGrid<T, C> src(static_cast<std::uint64_t>(R.tileCount.x - first.x),
                                                   static_cast<std::uint64_t>(R.tileCount.y - first.y));
            for (const Vec2i& t : list) {
                ImageTile::Ptr in = image->getTile(t.x, t.y, false, nullptr, imaging::RequestHandleCallback());
                util::SharedPtr<imaging::RawImageStorage> storage = in ? in->getRawImageStorage() : nullptr;
                if (!storage)
                    throw Exception("Image reduction: source tile (" + std::to_string(t.x) + ", " +
                                    std::to_string(t.y) + ") could not be delivered");
                src(static_cast<std::uint64_t>(t.x - first.x), static_cast<std::uint64_t>(t.y - first.y)) =
                    storage->template getData<PF>();
            }

            imaging::ImageDataGrid<T, C> dst(1, 1);
            dst(0, 0) = tile->getOrCreateRawImageStorage()->template getDataTarget<PF>();
            runKernel<T, C>(factor, src, S, dst, Recti(Vec2i(D.width(), D.height())));

            if (progress) {
                done += static_cast<double>(static_cast<std::int64_t>(D.width()) * D.height());
                progress(done / total);
            }
        }
    return result;
}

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
