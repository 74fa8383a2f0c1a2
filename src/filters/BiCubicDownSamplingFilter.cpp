/*
 * Resizes an image with a cubic filter of four taps per axis, run first along the rows and then
 * along the columns. For each output tile, sourceRect names the source area needed, and
 * computeTiles picks the kernel for the pixel format. The kernel filters the delivered rows into a
 * float intermediate, filters that by column and writes the result. The scale comes from the
 * original image size, not only from the source, which may be an already halved level of it.
 * sourceRect and the kernel derive the same area from the same formulas, so a change to one must
 * be made in the other.
 */
#include "filters/BiCubicDownSamplingFilter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <emmintrin.h>

#include "assert/Assert.h"
#include "filters/CubicTaps.h"
#include "imaging/Half.h"
#include "math/IntrinsicsSupport.h"

namespace oru::filtering {

using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

namespace {

using filters::CubicTaps;

constexpr float Inv255 = 0.003921569f;
constexpr float Inv65535 = 1.5259022e-05f;

// NaN gives 0.
float clamp01(float v) { return v >= 0.0f ? std::min(v, 1.0f) : 0.0f; }

// Converts between stored samples and the floats used for filtering. The flag of out carries
// clamp_result; the integer formats ignore it, because they have to be clamped before the cast
// anyway.
template <class T> struct Sample;
template <> struct Sample<std::uint8_t> {
    static float in(std::uint8_t s) { return s * Inv255; }
    // Adding 0.5 before the truncating cast rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
    static std::uint8_t out(float v, bool) { return static_cast<std::uint8_t>(clamp01(v) * 255.0f + 0.5f); }
};
template <> struct Sample<std::uint16_t> {
    static float in(std::uint16_t s) { return s * Inv65535; }
    static std::uint16_t out(float v, bool) { return static_cast<std::uint16_t>(clamp01(v) * 65535.0f + 0.5f); }
};
template <> struct Sample<imaging::Half> {
    static float in(imaging::Half s) { return imaging::halfToFloat(s); }
    // With clamping off, results below 0 or above 1 survive, which floating-point formats can
    // store.
    static imaging::Half out(float v, bool clamp) { return imaging::floatToHalf(clamp ? clamp01(v) : v); }
};
template <> struct Sample<float> {
    static float in(float s) { return s; }
    static float out(float v, bool clamp) { return clamp ? clamp01(v) : v; }
};

// Source pixels per output pixel on each axis, so values above 1 shrink the image.
struct Scale {
    float sx = 0.0f, sy = 0.0f;
};

// Halvings from the original length down to the source's; the scale is taken from the ideal level
// length original / 2^n.
float axisScale(float original, std::int32_t current, std::int32_t target, bool xAxis)
{
    // The fraction of the original length is dropped. The source length must be at least 1: the
    // halving rounds up, so a positive k stays at 1 and the loop could not get below that.
    std::int32_t k = static_cast<std::int32_t>(original);
    const std::int32_t o = k;
    int n = 0;
    while (k > current) {
        k = (k + 1) / 2;
        ++n;
    }
    if (xAxis) {
        const Vec2i original_size(k, 0), current_size(current, 0);
        // The source has to be a level of the halving chain. For an original of 1001 the lengths
        // are 1001, 501, 251 and so on; a source of 300 would end at 251 and fail here.
        ORU_ASSERT(original_size.x == current_size.x);
    } else {
        const Vec2i original_size(0, k), current_size(0, current);
        ORU_ASSERT(original_size.y == current_size.y);
    }
    // Dividing the original by the power of two leaves out the rounding of the level sizes. An
    // original of 1001, a source of 251 and a target of 100 give n = 2 and 1001 / 4 / 100 =
    // 2.5025, where 251 / 100 would give 2.51 and drift along the image.
    return (static_cast<float>(o) * (1.0f / static_cast<float>(std::int64_t(1) << n))) / static_cast<float>(target);
}

// Used by both sourceRect and the kernel, so that the requested area and the filtered area rest on
// the same scale.
Scale scaleOf(const FilterData& data, Vec2i sourceSize, Vec2i target)
{
    Scale s;
    s.sx = axisScale(data.parameterValues("originalWidth")[0], sourceSize.x, target.x, true);
    s.sy = axisScale(data.parameterValues("originalHeight")[0], sourceSize.y, target.y, false);
    return s;
}

// Buffer entries are four floats; entry e is input position origin + e - Margin. The margin lets
// taps of an enlargement reach one position further out.
constexpr std::int32_t Margin = 2;

// Computes one output entry per tap index from four neighbouring buffer entries. outStride is
// counted in floats, so 4 writes the results one directly after another.
void filterLinePlain(const float* line, std::int32_t origin, const CubicTaps& taps, float* out, std::ptrdiff_t outStride)
{
    for (std::size_t k = 0; k < taps.index.size(); ++k) {
        const float* w = &taps.weights[k * 4];
        // index names the second of the four taps, hence the -1. With origin 10 and index 12 the
        // first entry read is 12 - 1 - 10 + 2 = 3, which is position 11, and the taps cover 11 to
        // 14.
        const float* b = line + (taps.index[k] - 1 - origin + Margin) * 4;
        float* o = out + static_cast<std::ptrdiff_t>(k) * outStride;
        for (int ch = 0; ch < 4; ++ch)
            o[ch] = ((w[0] * b[ch] + w[1] * b[4 + ch]) + w[2] * b[8 + ch]) + w[3] * b[12 + ch];
    }
}

// The four channels of an entry in one register; the same products summed in the same order, so
// the results equal the plain loop's bit for bit.
void filterLineSse2(const float* line, std::int32_t origin, const CubicTaps& taps, float* out, std::ptrdiff_t outStride)
{
    for (std::size_t k = 0; k < taps.index.size(); ++k) {
        const float* w = &taps.weights[k * 4];
        const float* b = line + (taps.index[k] - 1 - origin + Margin) * 4;
        // Unaligned loads and stores, since the callers pass plain float vectors and no 16-byte
        // alignment is asked of them.
        __m128 v = _mm_mul_ps(_mm_set1_ps(w[0]), _mm_loadu_ps(b));
        v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(w[1]), _mm_loadu_ps(b + 4)));
        v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(w[2]), _mm_loadu_ps(b + 8)));
        v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(w[3]), _mm_loadu_ps(b + 12)));
        _mm_storeu_ps(out + static_cast<std::ptrdiff_t>(k) * outStride, v);
    }
}

using LineFilter = void (*)(const float*, std::int32_t, const CubicTaps&, float*, std::ptrdiff_t);

// Filters one tile. Both source and destination are accessed as format PF, so the two must share
// it.
template <std::uint32_t PF>
void kernel(const CPUFilter::Task& task, const ImageTile::Ptr& dst, const std::vector<CPUTileGrid>& sources,
            const FilterData& data, const std::vector<Recti>& sourceRects, const std::vector<Vec2i>& offsets)
{
    using T = typename imaging::PixelFormatTraits<PF>::DataType;
    constexpr int C = imaging::PixelFormatTraits<PF>::NumChannels;
    // Only exactly 1 switches clamping on.
    const bool clamp = data.parameterValues("clamp_result")[0] == 1.0f;
    const Vec2i input_size = task.info().sourceLayouts[0].imageSize;
    const Vec2i target = task.info().layout.imageSize;
    const Scale s = scaleOf(data, input_size, target);
    const Recti& rect = task.info().rect;
    const LineFilter filterLine =
        math::IntrinsicsSupport::instance().kernelLevel() >= math::SimdLevel::Sse2 ? &filterLineSse2 : &filterLinePlain;
    std::int32_t xa, xb, ya, yb;
    // The spans are half-open and may reach beyond the image. The unclamped xa and ya stay in use
    // as the origins of the line buffer, while the clamped rectangle says which pixels can be
    // read.
    CubicTaps::span(rect.mins.x, rect.maxs.x, s.sx, xa, xb);
    CubicTaps::span(rect.mins.y, rect.maxs.y, s.sy, ya, yb);
    const Recti input_rect_clamped(Vec2i(std::max(xa, 0), std::max(ya, 0)),
                                   Vec2i(std::min(xb, input_size.x), std::min(yb, input_size.y)));
    if (!sourceRects.empty() && !offsets.empty()) {
        // The offset moves the delivered rectangle into image coordinates, where it must agree
        // with the area computed here; a mismatch means that sourceRect and this kernel have
        // diverged.
        const Recti input_rect(sourceRects[0].mins + offsets[0], sourceRects[0].maxs + offsets[0]);
        ORU_ASSERT((input_rect & Recti(input_size)) == input_rect_clamped);
    }
    // Returns with the destination untouched. Going on would call std::clamp with its upper bound
    // below its lower one, which is undefined.
    if (input_rect_clamped.empty())
        return;

    const std::int32_t w = rect.width(), h = rect.height();
    const std::int32_t rowFirst = input_rect_clamped.mins.y, rowEnd = input_rect_clamped.maxs.y;
    // Mind the difference: colLast is inclusive, whereas rowEnd is one past the last row.
    const std::int32_t colFirst = input_rect_clamped.mins.x, colLast = input_rect_clamped.maxs.x - 1;
    const std::int32_t rows = rowEnd - rowFirst;
    // One buffer serves both passes, so it is sized for the longer span plus the margin on either
    // side, at four floats per entry.
    std::vector<float> line(static_cast<std::size_t>(std::max(yb - ya, xb - xa) + 2 * Margin) * 4);
    // Holds output columns by source rows: the width is already final, the height still that of
    // the source area.
    std::vector<float> intermediate(static_cast<std::size_t>(w) * rows * 4);
    std::vector<float> column(static_cast<std::size_t>(h) * 4);
    CubicTaps taps;

    // Horizontal pass over the delivered rows; the outermost delivered pixels repeat outward.
    taps.fill(rect.mins.x, rect.maxs.x, s.sx);
    auto in = task.inputIterator<PF>(0, sources, offsets);
    std::vector<float> pixels(static_cast<std::size_t>(colLast - colFirst + 1) * 4);
    for (std::int32_t r = rowFirst; r < rowEnd; ++r) {
        in.moveTo(colFirst, r);
        for (std::int32_t x = colFirst; x <= colLast; ++x) {
            const T* p = in.pixel();
            float* q = &pixels[static_cast<std::size_t>(x - colFirst) * 4];
            q[0] = Sample<T>::in(p[0]);
            // The test on C guards the read, as a pixel with fewer channels has no p[1]. The
            // fillers only pad to four floats; the last loop writes back just C channels.
            q[1] = C > 1 ? Sample<T>::in(p[1]) : 0.0f;
            q[2] = C > 2 ? Sample<T>::in(p[2]) : 0.0f;
            q[3] = C > 3 ? Sample<T>::in(p[3]) : (C == 3 ? 1.0f : 0.0f);
            in.next();
        }
        // Fills every entry, margin included. With xa = -1 and colFirst = 0, p starts at -3, and
        // the entries for -3 to 0 all receive column 0.
        for (std::int32_t p = xa - Margin; p < xb + Margin; ++p) {
            const std::int32_t from = std::clamp(p, colFirst, colLast) - colFirst;
            std::copy_n(&pixels[static_cast<std::size_t>(from) * 4], 4, &line[static_cast<std::size_t>(p - xa + Margin) * 4]);
        }
        // The origin must be xa, matching the way the line was just filled. A stride of 4 packs
        // the row's results pixel by pixel.
        filterLine(line.data(), xa, taps, &intermediate[static_cast<std::size_t>(r - rowFirst) * w * 4], 4);
    }

    // Vertical pass per output column; the edge rows of the intermediate repeat outward.
    taps.fill(rect.mins.y, rect.maxs.y, s.sy);
    auto out = task.outputIterator<PF>(dst);
    for (std::int32_t x = 0; x < w; ++x) {
        for (std::int32_t p = ya - Margin; p < yb + Margin; ++p) {
            // Clamped in image coordinates first, then made relative to the first row held by the
            // intermediate.
            const std::int32_t row = std::clamp(p, rowFirst, rowEnd - 1) - rowFirst;
            // Gathers one column out of the row-major intermediate, so that the same line filter
            // can run vertically.
            std::copy_n(&intermediate[(static_cast<std::size_t>(row) * w + x) * 4], 4,
                        &line[static_cast<std::size_t>(p - ya + Margin) * 4]);
        }
        // Replaces taps from the horizontal pass having been refilled above; the origin is now ya,
        // and the column buffer receives one entry per output row.
        filterLine(line.data(), ya, taps, column.data(), 4);
        for (std::int32_t y = 0; y < h; ++y) {
            // Output is written column by column, so the iterator is positioned anew for each
            // pixel.
            out.moveTo(rect.mins.x + x, rect.mins.y + y);
            T* o = out.pixel();
            for (int ch = 0; ch < C; ++ch)
                o[ch] = Sample<T>::out(column[static_cast<std::size_t>(y) * 4 + ch], clamp);
        }
    }
}

} // namespace

BiCubicDownSamplingFilter::BiCubicDownSamplingFilter(Vec2i targetSize, bool cachesTiles)
    : CPUFilter(0, cachesTiles), _targetSize(targetSize)
{
    addSource("inputImage");
    const float clampDefault = 1.0f, clampMin = 0.0f, clampMax = 1.0f;
    addParameter("clamp_result", 1, &clampDefault, &clampMin, &clampMax);
    const float sizeDefault = 0.0f, sizeMin = 0.0f, sizeMax = 1000000.0f;
    // Both sizes have to be set before rendering. Left at 0 they give a scale of 0, and the assert
    // in axisScale fails for a non-empty source.
    addParameter("originalWidth", 1, &sizeDefault, &sizeMin, &sizeMax);
    addParameter("originalHeight", 1, &sizeDefault, &sizeMin, &sizeMax);
}

imaging::Image::Ptr BiCubicDownSamplingFilter::createImageSource(const ImageList& sources)
{
    ORU_ASSERT(sources.size() == 1);
    // The assert only reports a wrong count; a missing or null source yields an empty pointer that
    // the caller has to expect.
    if (sources.empty() || !sources[0])
        return {};
    const imaging::PixelFormat pf = sources[0]->source()->pixelFormat();
    ORU_ASSERT(imaging::RAW_PF_EXTRACT_NUM_CHANNELS(pf) == 3 || imaging::RAW_PF_EXTRACT_NUM_CHANNELS(pf) == 4);
    ORU_ASSERT(imaging::RAW_PF_EXTRACT_TYPE(pf) == imaging::RAW_PF_FLOAT);
    // The result is created with the pixel format of the input, as the kernel reads and writes a
    // single format.
    auto* source = new ImageSource(selfReference(), _targetSize, ImageList{sources[0]}, maxTileSize(sources), pf);
    return imaging::Image::create(source->selfPointer());
}

FilterTask::Ptr BiCubicDownSamplingFilter::ImageSource::createTask(const FilterTaskInfo& info)
{
    // The cast is unchecked, so the info must really be a TaskInfo.
    return FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info)));
}

// Gives the source area needed for dst, clipped to the image. It must equal input_rect_clamped in
// the kernel. The margin is not requested, because the kernel fills it by repeating edge pixels.
Recti BiCubicDownSamplingFilter::ImageSource::sourceRect(const FilterData& data, const std::vector<Vec2i>& sourceSizes,
                                                        int32_t i, const Recti& dst)
{
    // There is one input, so only index 0 is valid; others get an empty rectangle.
    if (i != 0 || sourceSizes.empty()) {
        ORU_ASSERT(false);
        return Recti();
    }
    const Scale s = scaleOf(data, sourceSizes[0], size());
    std::int32_t xa, xb, ya, yb;
    CubicTaps::span(dst.mins.x, dst.maxs.x, s.sx, xa, xb);
    CubicTaps::span(dst.mins.y, dst.maxs.y, s.sy, ya, yb);
    return Recti(Vec2i(std::max(xa, 0), std::max(ya, 0)),
                 Vec2i(std::min(xb, sourceSizes[0].x), std::min(yb, sourceSizes[0].y)));
}

void BiCubicDownSamplingFilter::Task::computeTiles(const ImageTile::Ptr& destinationTile,
                                                   const std::vector<CPUTileGrid>& sources, const FilterData& filterData,
                                                   const std::vector<Recti>& sourceRects,
                                                   const std::vector<Vec2i>& sourceOffsets)
{
    // The column count is tested before the first tile is fetched, so an empty grid is not
    // indexed.
    if (!destinationTile || sources.empty() || sources[0].columns() == 0 || !sources[0](0, 0)) {
        ORU_ASSERT(false);
        return;
    }
    switch (sources[0](0, 0)->pixelFormat()) {
// Each case instantiates the kernel for one format, turning the run-time format into a
// compile-time one. Channels are filtered alike and keep their places, so BGRA8 needs no
// reordering. A new format needs a case here.
#define ORU_BICUBIC_CASE(name)                                                                                         \
    case imaging::Pf##name:                                                                                            \
        kernel<imaging::Pf##name>(*this, destinationTile, sources, filterData, sourceRects, sourceOffsets);            \
        break;
        ORU_BICUBIC_CASE(Red8)
        ORU_BICUBIC_CASE(Red16)
        ORU_BICUBIC_CASE(Red16F)
        ORU_BICUBIC_CASE(Red32F)
        ORU_BICUBIC_CASE(RGB8)
        ORU_BICUBIC_CASE(RGB16)
        ORU_BICUBIC_CASE(RGB16F)
        ORU_BICUBIC_CASE(RGB32F)
        ORU_BICUBIC_CASE(RGBA8)
        ORU_BICUBIC_CASE(RGBA16)
        ORU_BICUBIC_CASE(RGBA16F)
        ORU_BICUBIC_CASE(RGBA32F)
        ORU_BICUBIC_CASE(BGRA8)
#undef ORU_BICUBIC_CASE
    default:
        ORU_ASSERT_MSG(false, "Pixel format not handled! Defaulting to PfRGB32F");
        kernel<imaging::PfRGB32F>(*this, destinationTile, sources, filterData, sourceRects, sourceOffsets);
    }
}

} // namespace oru::filtering
