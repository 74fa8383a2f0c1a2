/*
 * Scales an image held in a single tile to a fixed size by bilinear interpolation, keeping its
 * pixel format. The source asks for the whole input whatever output rectangle is wanted, and the
 * task picks a template instance by the input tile's format. That instance blends rows into a
 * float buffer first and columns second, encoding samples only at the end. Positions are computed
 * from the full output size, not the tile's, so separately computed tiles join without a seam.
 */
#include "filters/SingleTileScalingFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "assert/Assert.h"
#include "imaging/Half.h"
#include "imaging/ImageData.h"
#include "imaging/RawImageStorage.h"

namespace oru::filtering {

using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

namespace {

constexpr float Inv255 = 0.003921569f;
constexpr float Inv65535 = 1.5259022e-05f;

// NaN gives 0.
float clamp01(float v) { return v >= 0.0f ? std::min(v, 1.0f) : 0.0f; }

// Converts samples to float and back. Integers map to 0 to 1 and are clamped on the way out, while
// half and float keep values outside that range. The general template has no body, so a sample
// type without a specialization fails to compile.
template <class T> struct Sample;
template <> struct Sample<std::uint8_t> {
    static float in(std::uint8_t s) { return s * Inv255; }
    // Adding 0.5 before the truncating cast rounds to nearest: 0.5 becomes 127.5, then 128.
    // Clamping comes first, because converting an out-of-range float to an integer is undefined.
    static std::uint8_t out(float v) { return static_cast<std::uint8_t>(clamp01(v) * 255.0f + 0.5f); }
};
template <> struct Sample<std::uint16_t> {
    static float in(std::uint16_t s) { return s * Inv65535; }
    static std::uint16_t out(float v) { return static_cast<std::uint16_t>(clamp01(v) * 65535.0f + 0.5f); }
};
template <> struct Sample<imaging::Half> {
    static float in(imaging::Half s) { return imaging::halfToFloat(s); }
    static imaging::Half out(float v) { return imaging::floatToHalf(v); }
};
template <> struct Sample<float> {
    static float in(float s) { return s; }
    static float out(float v) { return v; }
};

// The two neighbouring input positions and the weight of hi; lo gets 1 - w. There are two taps at
// any ratio, so reducing 4 pixels to 1 averages pixels 1 and 2.
struct Tap {
    std::int32_t lo, hi;
    float w;
};

// Position of output coordinate i of n on an input axis of length len; the reciprocal first, in
// single precision, so neighbouring tiles agree to the bit.
Tap tapAt(std::int32_t i, std::int32_t n, std::int32_t len)
{
    // Pixel centres lie at half positions. For i = 0, n = 2 and len = 4, c is 1.0, which gives lo
    // 0, hi 1 and w 0.5.
    const float c = ((static_cast<float>(i) + 0.5f) * (1.0f / static_cast<float>(n))) * static_cast<float>(len);
    Tap t;
    t.lo = std::max(0, static_cast<std::int32_t>(std::floor(c - 0.5f)));
    t.hi = std::min(len - 1, static_cast<std::int32_t>(std::floor(c + 0.5f)));
    // At the borders lo and hi meet and w may leave the range 0 to 1. Enlarging 2 to 4, the first
    // pixel has c = 0.25, lo = hi = 0 and w = -0.25; the weights 1.25 and -0.25 still add up to 1,
    // so the edge pixel is repeated.
    t.w = (c - 0.5f) - static_cast<float>(t.lo);
    return t;
}

template <std::uint32_t PF>
void scaleTileLinear(const ImageTile::Ptr& inputTile, Vec2i inputOffset, Vec2i inputSize, const ImageTile::Ptr& dst,
                     const Recti& rect, Vec2i outputSize)
{
    using T = typename imaging::PixelFormatTraits<PF>::DataType;
    constexpr int C = imaging::PixelFormatTraits<PF>::NumChannels;
    const std::int32_t sw = inputSize.x, sh = inputSize.y;
    const std::int32_t tw = rect.width(), th = rect.height();
    // Returns before the destination storage is requested, so an empty size leaves the destination
    // tile as it was.
    if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0)
        return;

    const auto in = inputTile->getRawImageStorage()->template getData<PF>();
    // Region pixel (x, y) lies at tile pixel (x - offset.x, y - offset.y).
    auto inputRow = [&](std::int32_t y) { return in->pixelAt(-inputOffset.x, y - inputOffset.y); };

    // Vertical pass over every input column.
    std::vector<float> intermediate(static_cast<std::size_t>(sw) * C * th);
    // y counts in the whole output image, as tapAt needs, while the buffer holds only this tile's
    // rows. For a tile that starts at row 256, row 256 is stored as row 0.
    for (std::int32_t y = rect.mins.y; y < rect.maxs.y; ++y) {
        const Tap t = tapAt(y, outputSize.y, sh);
        // Both pointers start at the first pixel of a region row, and the loop reads sw * C
        // consecutive samples from each.
        const T* a = inputRow(t.lo);
        const T* b = inputRow(t.hi);
        const float wa = 1.0f - t.w, wb = t.w;
        float* o = &intermediate[static_cast<std::size_t>(y - rect.mins.y) * sw * C];
        for (std::int32_t k = 0; k < sw * C; ++k)
            o[k] = Sample<T>::in(a[k]) * wa + Sample<T>::in(b[k]) * wb;
    }

    // Column taps once per tile.
    std::vector<std::int32_t> lo(static_cast<std::size_t>(tw)), hi(static_cast<std::size_t>(tw));
    // The horizontal positions are the same in every row. Offsets are stored in samples, already
    // multiplied by C, so the inner loop only adds them to the row pointer.
    std::vector<float> weight(static_cast<std::size_t>(tw));
    for (std::int32_t x = 0; x < tw; ++x) {
        const Tap t = tapAt(rect.mins.x + x, outputSize.x, sw);
        lo[x] = t.lo * C;
        hi[x] = t.hi * C;
        weight[x] = t.w;
    }

    // From here on y and x are relative to the tile; the shift by rect.mins is already contained
    // in the buffer rows and the taps.
    const auto out = dst->getOrCreateRawImageStorage()->template getDataTarget<PF>();
    for (std::int32_t y = 0; y < th; ++y) {
        const float* row = &intermediate[static_cast<std::size_t>(y) * sw * C];
        T* o = out->line(y);
        for (std::int32_t x = 0; x < tw; ++x) {
            const float w = weight[x];
            const float* a = row + lo[x];
            const float* b = row + hi[x];
            for (int k = 0; k < C; ++k)
                o[k] = Sample<T>::out((1.0f - w) * a[k] + w * b[k]);
            o += C;
        }
    }
}

} // namespace

SingleTileScalingFilter::SingleTileScalingFilter(Vec2i targetSize, bool cachesTiles)
    : CPUFilter(0, cachesTiles), _targetSize(targetSize)
{
    // Both sides are divisors in tapAt.
    ORU_ASSERT(targetSize.x > 0 && targetSize.y > 0);
    addSource("inputImage");
}

imaging::Image::Ptr SingleTileScalingFilter::createImageSource(const ImageList& sources)
{
    ORU_ASSERT(sources.size() == 1);
    if (sources.empty() || !sources[0])
        return {};
    const imaging::TileLayout layout = sources[0]->tileLayout();
    // The product is formed in 64 bits so that large tile counts cannot overflow. More than one
    // tile yields an empty image, because the task reads only grid cell (0, 0).
    if (std::int64_t(layout.tileCount.x) * layout.tileCount.y > 1) {
        ORU_ASSERT(false);
        return {};
    }
    // The input's pixel format becomes the output's, which lets the task read and write with one
    // template instance.
    auto* source = new ImageSource(selfReference(), _targetSize, ImageList{sources[0]}, maxTileSize(sources),
                                   sources[0]->source()->pixelFormat());
    return imaging::Image::create(source->selfPointer());
}

FilterTask::Ptr SingleTileScalingFilter::ImageSource::createTask(const FilterTaskInfo& info)
{
    // The cast is unchecked: info must really be a TaskInfo.
    return FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info)));
}

Recti SingleTileScalingFilter::ImageSource::sourceRect(const FilterData&, const std::vector<Vec2i>& sourceSizes,
                                                      int32_t i, const Recti&)
{
    // The requested output rectangle is ignored, since the whole input is a single tile anyway. An
    // index other than 0 gets an empty rectangle.
    ORU_ASSERT(i == 0);
    if (i != 0 || sourceSizes.empty())
        return Recti();
    return Recti(sourceSizes[0]);
}

void SingleTileScalingFilter::Task::computeTiles(const ImageTile::Ptr& destinationTile,
                                                 const std::vector<CPUTileGrid>& sources, const FilterData&,
                                                 const std::vector<Recti>&, const std::vector<Vec2i>& sourceOffsets)
{
    if (!destinationTile || sources.empty() || sourceOffsets.empty()) {
        ORU_ASSERT(false);
        return;
    }
    const CPUTileGrid& grid = sources[0];
    ORU_ASSERT(grid.columns() == 1);
    ORU_ASSERT(grid.rows() == 1);
    // With an unexpected grid or an absent tile nothing is written to the destination.
    if (grid.columns() != 1 || grid.rows() != 1 || !grid(0, 0))
        return;
    const ImageTile::Ptr& input = grid(0, 0);
    // The full sizes of input and output set the ratio, while rect only selects the part of the
    // output to compute.
    const Vec2i inputSize = info().sourceLayouts[0].imageSize;
    const Recti& rect = info().rect;
    const Vec2i outputSize = info().layout.imageSize;
    switch (input->pixelFormat()) {
#define ORU_SINGLE_TILE_CASE(name)                                                                                     \
    case imaging::Pf##name:                                                                                            \
        scaleTileLinear<imaging::Pf##name>(input, sourceOffsets[0], inputSize, destinationTile, rect, outputSize);    \
        break;
        ORU_SINGLE_TILE_CASE(Red8)
        ORU_SINGLE_TILE_CASE(Red16)
        ORU_SINGLE_TILE_CASE(Red16F)
        ORU_SINGLE_TILE_CASE(Red32F)
        ORU_SINGLE_TILE_CASE(RGB8)
        ORU_SINGLE_TILE_CASE(RGB16)
        ORU_SINGLE_TILE_CASE(RGB16F)
        ORU_SINGLE_TILE_CASE(RGB32F)
        ORU_SINGLE_TILE_CASE(RGBA8)
        ORU_SINGLE_TILE_CASE(RGBA16)
        ORU_SINGLE_TILE_CASE(RGBA16F)
        ORU_SINGLE_TILE_CASE(RGBA32F)
        // Channels stay in their stored order.
        ORU_SINGLE_TILE_CASE(BGRA8)
#undef ORU_SINGLE_TILE_CASE
    default:
        ORU_ASSERT_MSG(false, "Pixel format not handled! Defaulting to PfRGB32F");
        scaleTileLinear<imaging::PfRGB32F>(input, sourceOffsets[0], inputSize, destinationTile, rect, outputSize);
    }
}

} // namespace oru::filtering
