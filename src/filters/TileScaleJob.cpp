/*
 * Computes one tile of a scaled image from a grid of source tiles. The creator fills in the target
 * image, the region, the source rectangle and the supplier grid; precondition then chooses the
 * thread by where the source pixels are, and compute resamples them and stores the tile that
 * getResult hands out. compare gives jobs a total order in which two requests for the same scaled
 * tile come out equal. Missing source tiles and unsupported formats end in an ImagingException
 * rather than a partly filled result.
 */
#include "filters/TileScaleJob.h"

#include <cstring>
#include <string>
#include <typeinfo>

#include "assert/Assert.h"
#include "imaging/ImageScalingOps.h"
#include "imaging/ImageSource.h"
#include "imaging/ImagingException.h"
#include "imaging/RawImageStorage.h"
#include "text/Format.h"

namespace oru::filtering {

using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

namespace {

// Compares instead of subtracting, because a difference such as INT32_MIN - 1 would overflow.
std::int32_t compareInts(std::int32_t a, std::int32_t b) { return a == b ? 0 : (a < b ? -1 : 1); }

// typeid gives the dynamic class of the job and matches it exactly, so a class derived from one of
// these four does not count as a core job.
bool isCoreTileJob(const thread::DependentJob& job)
{
    const std::type_info& t = typeid(job);
    return t == typeid(imaging::TileComputationJob) || t == typeid(imaging::TileNotifyJob) ||
           t == typeid(imaging::TileCacheJob) || t == typeid(imaging::TerminatorJob);
}

// Null when the cell has no supplier; a supplier that is present may also deliver null, so callers
// test the result.
ImageTile::Ptr sourceTile(const imaging::TileSupplierGrid& grid, std::uint64_t x, std::uint64_t y)
{
    const imaging::TileSupplier& supplier = grid(x, y);
    return supplier.empty() ? ImageTile::Ptr() : supplier();
}

// Throws both for a missing tile and for a tile without storage, so the returned pointer is never
// null.
util::SharedPtr<imaging::RawImageStorage> sourceStorage(const imaging::TileSupplierGrid& grid, std::uint64_t x,
                                                        std::uint64_t y)
{
    ImageTile::Ptr tile = sourceTile(grid, x, y);
    util::SharedPtr<imaging::RawImageStorage> storage = tile ? tile->getRawImageStorage() : nullptr;
    // A failed source job leaves no tile; scaling over a hole would read freed memory.
    if (!storage)
        throw imaging::ImagingException(0, "Scaled image: source tile (" + std::to_string(x) + ", " +
                                                std::to_string(y) + ") of the grid could not be delivered");
    return storage;
}

// Each source tile is read through a view of the step's format; the views stay alive, and the
// storages locked for reading, until the reduction is done. Only the views depend on the format,
// so that this is all that is compiled once per format.
template <std::uint32_t PF>
void scaleTile(const ImageTile::Ptr& result, const imaging::TileSupplierGrid& suppliers, const Recti& sourceRect)
{
    using T = typename imaging::PixelFormatTraits<PF>::DataType;
    constexpr int C = imaging::PixelFormatTraits<PF>::NumChannels;
    imaging::ConstImageDataGrid<T, C> src(suppliers.columns(), suppliers.rows());
    // The source views are collected before the destination storage is requested, so a missing
    // tile throws before any pixel is written.
    for (std::uint64_t x = 0; x < suppliers.columns(); ++x)
        for (std::uint64_t y = 0; y < suppliers.rows(); ++y)
            src(x, y) = sourceStorage(suppliers, x, y)->template getData<PF>();
    imaging::ImageDataGrid<T, C> dst(1, 1);
    // The scaler takes a grid on both sides, so the single result tile is wrapped in a 1 x 1 grid.
    dst(0, 0) = result->getOrCreateRawImageStorage()->template getDataTarget<PF>();
    // The source rectangle is stretched over the whole result tile: 512 x 512 source pixels onto a
    // 256 x 256 tile is a 2:1 reduction.
    imaging::downscaleArbitrary<T, C>(src, sourceRect, dst, Recti(result->size()));
}

} // namespace

// The literal lasts as long as the program, so the tag can borrow it.
ScaledImageSource::TileScaleJob::TileScaleJob() { setTag(text::FastString("TScale", text::FastString::Borrow)); }

std::int32_t ScaledImageSource::TileScaleJob::compare(const thread::DependentJob& other) const
{
    if (typeid(other) != typeid(*this)) {
        // The core tile jobs order by rank and rank every other class after them.
        if (isCoreTileJob(other))
            return 1;
        // Between other classes the type name decides, which gives opposite signs when the two
        // sides are swapped.
        return std::strcmp(typeid(*this).name(), typeid(other).name()) < 0 ? -1 : 1;
    }
    if (std::int32_t c = compareBase(other, 0, 0))
        return c;
    // The cast is valid because differing classes have already returned above.
    const auto& o = static_cast<const TileScaleJob&>(other);
    if (std::int32_t c = compareInts(region.mins.x, o.region.mins.x))
        return c;
    if (std::int32_t c = compareInts(region.mins.y, o.region.mins.y))
        return c;
    if (std::int32_t c = compareInts(region.maxs.x, o.region.maxs.x))
        return c;
    if (std::int32_t c = compareInts(region.maxs.y, o.region.maxs.y))
        return c;
    // For otherwise equal jobs the GPU destination sorts first. The two stay distinct, so a GPU
    // request does not merge with a CPU one.
    if (destinationIsGpu == o.destinationIsGpu)
        return 0;
    return destinationIsGpu ? -1 : 1;
}

std::int32_t ScaledImageSource::TileScaleJob::precondition()
{
    // Cleared first so that a repeated call does not keep a 1 from an earlier check.
    transferStatus = 0;
    for (std::uint64_t y = 0; y < sourceTileGrid.rows(); ++y)
        for (std::uint64_t x = 0; x < sourceTileGrid.columns(); ++x) {
            ImageTile::Ptr tile = sourceTile(sourceTileGrid, x, y);
            // A missing tile is reported by compute on the pool; no transfer can bring it.
            if (!tile)
                continue;
            // The tile's mutex is held while its data is queried, and released before the next
            // tile is looked at.
            sync::ScopedLock lock(tile->mutex());
            if (!tile->hasDataGeneric(imaging::RawImageStorage::typeName(), true))
                transferStatus = 1;
        }
    // One tile without CPU pixels is enough to choose the GPU thread, and a GPU destination
    // chooses it even when no transfer is needed.
    if (destinationIsGpu || transferStatus != 0)
        return thread::DependentJob::Gpu;
    return thread::DependentJob::Cpu;
}

std::uint64_t ScaledImageSource::TileScaleJob::resultMemorySize() const
{
    // Zero until compute has stored its tile.
    return result ? result->memorySize() : 0;
}

text::FastString ScaledImageSource::TileScaleJob::description() const
{
    text::FormatStream f = text::makeStringBufferFormat(
        "Scale tile: (jobId:%*)((%*)%*,%*) (%*, %*, %*, %*) from source rect (%*, %*, %*, %*)");
    // typeid on a dereferenced null pointer throws, so a job without a target prints an empty
    // class name instead.
    const imaging::ImageSource* target = targetImage.get();
    // The twelve values fill the placeholders in order; both rectangles are printed as x, y,
    // width, height.
    f = f % id() % (target ? typeid(*target).name() : "") % target % static_cast<unsigned long long>(version) %
        region.mins.x % region.mins.y % region.width() % region.height() % sourceRect.mins.x % sourceRect.mins.y %
        sourceRect.width() % sourceRect.height();
    return f.str();
}

ImageTile::Ptr ScaledImageSource::TileScaleJob::getResult() const
{
    ORU_ASSERT(result);
    return result;
}

void ScaledImageSource::TileScaleJob::compute()
{
    ORU_ASSERT(!result && targetImage);
    if (!targetImage)
        throw imaging::ImagingException(0, "Scaled image: scale job without a target");
    const Vec2i size(region.width(), region.height());
    ImageTile::Ptr tile = ImageTile::createTile(size, targetImage->pixelFormat(), targetImage->tileParams());
    // Turns the run-time format into a template argument: ORU_SCALE_CASE(RGB8) expands to a case
    // for PfRGB8 that calls scaleTile<PfRGB8>. The tile was created in the same format, so the
    // scaler writes its native layout.
    switch (targetImage->pixelFormat()) {
#define ORU_SCALE_CASE(name)                                                                                           \
    case imaging::Pf##name: scaleTile<imaging::Pf##name>(tile, sourceTileGrid, sourceRect); break;
        ORU_SCALE_CASE(Lum8)
        ORU_SCALE_CASE(Red8)
        ORU_SCALE_CASE(RGB8)
        ORU_SCALE_CASE(RGBA8)
        ORU_SCALE_CASE(BGRA8)
        ORU_SCALE_CASE(Lum16)
        ORU_SCALE_CASE(Red16)
        ORU_SCALE_CASE(RGB16)
        ORU_SCALE_CASE(RGBA16)
        ORU_SCALE_CASE(Lum32)
        ORU_SCALE_CASE(RGB32)
        ORU_SCALE_CASE(RGBA32)
        ORU_SCALE_CASE(Lum16F)
        ORU_SCALE_CASE(Red16F)
        ORU_SCALE_CASE(RGB16F)
        ORU_SCALE_CASE(RGBA16F)
        ORU_SCALE_CASE(Lum32F)
        ORU_SCALE_CASE(Red32F)
        ORU_SCALE_CASE(RGB32F)
        ORU_SCALE_CASE(RGBA32F)
#undef ORU_SCALE_CASE
    default:
        // Running another layout's kernel over these buffers would misread them.
        ORU_ASSERT(false);
        throw imaging::ImagingException(0, "Scaled image: pixel format " +
                                               std::to_string(static_cast<std::uint32_t>(targetImage->pixelFormat())) +
                                               " cannot be scaled");
    }
    // Stored only after scaling succeeds, so a job that throws keeps a null result.
    result = tile;
}

} // namespace oru::filtering
