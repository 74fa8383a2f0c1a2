#include "plugin/varnel/filters/LuminanceFilterCPU.h"

#include "assert/Assert.h"
#include "filters/EightLanes.h"
#include "filters/SixteenLanes.h"
#include "filters/TileRows.h"
#include "imaging/PixelFormatConvert.h"

#include <algorithm>

namespace oru::varnel {

using filtering::CPUTileGrid;
using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

LuminanceFilterCPU::LuminanceFilterCPU(bool cacheTiles) : filtering::CPUFilter(0, cacheTiles) {
    addSource("inputImage");
}

imaging::Image::Ptr LuminanceFilterCPU::createImageSource(const ImageList& sources) {
    ORU_ASSERT(sources.size() == 1);
    if (sources.empty() || !sources[0]) return {};
    auto* source = new ImageSource(selfReference(), resultSize(sources), sources, maxTileSize(sources),
                                   static_cast<imaging::PixelFormat>(imaging::PfRGBA16F));
    return imaging::Image::create(source->selfPointer());
}

filtering::FilterTask::Ptr LuminanceFilterCPU::ImageSource::createTask(const filtering::FilterTaskInfo& info) {
    return filtering::FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info)));
}

Recti LuminanceFilterCPU::ImageSource::sourceRect(const filtering::FilterData&, const std::vector<Vec2i>&, int32_t,
                                                  const Recti& dst) {
    return dst;
}

namespace {

// GCC 12's AVX-512 headers fill the unused merge operand of their intrinsics from a self-initialised
// variable and then warn about it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// lumaToRed16 of the first pixels of a run of 16-bit RGB, sixteen at a time where the processor has
// AVX-512, each lane in its order of operations; the count done.
[[gnu::target(ORU_LANES16_TARGET)]] int32_t lumaRgb16Sixteen(const uint16_t* p, int32_t run, float scale, uint16_t* q) {
    const __m512 s = _mm512_set1_ps(scale), zero = _mm512_setzero_ps(), most = _mm512_set1_ps(65535.0f);
    int32_t k = 0;
    for (; k + 16 <= run; k += 16, p += 48) {
        __m512 r, g, b;
        filtering::lanes::rgb16Sixteen(p, s, r, g, b);
        const __m512 l = filtering::lanes::lumaSixteen(r, g, b);
        const __m512 v = _mm512_roundscale_ps(_mm512_add_ps(_mm512_mul_ps(l, most), _mm512_set1_ps(0.5f)),
                                              _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m512 top = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(v, most, _CMP_GE_OQ), v, most);
        const __m512 kept = _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(v, zero, _CMP_GT_OQ), top);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + k), _mm512_cvtepi32_epi16(_mm512_cvttps_epi32(kept)));
    }
    return k;
}

#pragma GCC diagnostic pop

// The same eight at a time where the processor has AVX2, each lane in lumaToRed16's order of
// operations.
[[gnu::target("avx2")]] int32_t lumaRgb16Eight(const uint16_t* p, int32_t run, float scale, uint16_t* q) {
    using filtering::lanes::F8;
    const __m256 zero = _mm256_setzero_ps(), most = _mm256_set1_ps(65535.0f);
    int32_t k = 0;
    for (; k + 8 <= run; k += 8, p += 24) {
        F8 r, g, b;
        filtering::lanes::rgb16Eight(p, r, g, b);
        const F8 l = (0.299f * (r * scale) + 0.587f * (g * scale)) + 0.114f * (b * scale);
        const __m256 f = _mm256_floor_ps(reinterpret_cast<__m256>(l * 65535.0f + 0.5f));
        const __m256 kept = _mm256_and_ps(_mm256_cmp_ps(f, zero, _CMP_GT_OQ), f);  // NaN and below 1 give 0
        const __m256 top = _mm256_blendv_ps(kept, most, _mm256_cmp_ps(kept, most, _CMP_GE_OQ));
        const __m256i w = _mm256_cvttps_epi32(top);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(q + k),
                         _mm_packus_epi32(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1)));
    }
    return k;
}

template <std::uint32_t PF>
void luminanceRect(const filtering::CPUFilter::Task& task, const std::vector<CPUTileGrid>& sources,
                   const std::vector<Vec2i>& offsets, const Recti& rect, float scale, uint16_t* out, int64_t stride) {
    constexpr int C = filtering::TiledInputIterator<PF>::Channels;
    auto in = task.inputIterator<PF>(0, sources, offsets);
    const bool sixteen = PF == imaging::PfRGB16 && filtering::lanes::sixteenLanes();
    const bool eight = PF == imaging::PfRGB16 && filtering::lanes::eightLanes();
    for (int32_t y = rect.mins.y; y < rect.maxs.y; ++y) {
        // The source is read run by run of its tiles, without the iterator's step per pixel.
        uint16_t* o = out + int64_t(y - rect.mins.y) * stride;
        for (int32_t x = rect.mins.x; x < rect.maxs.x;) {
            in.moveTo(x, y);
            const auto* p = in.pixel();
            const int32_t run = std::min(in.runLength(), rect.maxs.x - x);
            if (!p || run <= 0) break;
            uint16_t* q = o + (x - rect.mins.x);
            int32_t k = 0;
            if constexpr (PF == imaging::PfRGB16)
                if (sixteen || eight) {
                    k = sixteen ? lumaRgb16Sixteen(p, run, scale, q) : lumaRgb16Eight(p, run, scale, q);
                    p += int64_t(k) * C;
                }
            for (; k < run; ++k, p += C)
                q[k] = lumaToRed16(p[0] * scale, p[1] * scale, p[2] * scale);
            x += run;
        }
    }
}

// lumaLevelToRed16, then the fix's 16-bit scale.
inline float lumaLevelOf(float l) { return float(lumaLevelToRed16(l)) * 1.5259022e-05f; }

// Eight at a time, each lane in lumaLevelOf's order of operations.
[[gnu::target("avx2")]] void lumaLevelsAvx2(const float* l, size_t count, float* levels) {
    const __m256 zero = _mm256_setzero_ps(), most = _mm256_set1_ps(65535.0f);
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 f = _mm256_floor_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(l + i), most), _mm256_set1_ps(0.5f)));
        const __m256 kept = _mm256_and_ps(_mm256_cmp_ps(f, zero, _CMP_GT_OQ), f); // NaN and below 1 give 0
        const __m256 top = _mm256_blendv_ps(kept, most, _mm256_cmp_ps(kept, most, _CMP_GE_OQ));
        _mm256_storeu_ps(levels + i, _mm256_mul_ps(top, _mm256_set1_ps(1.5259022e-05f)));
    }
    for (; i < count; ++i) levels[i] = lumaLevelOf(l[i]);
}

} // namespace

void lumaLevelsOfLuminance(const float* luminance, size_t count, float* levels) {
    if (filtering::lanes::eightLanes()) return lumaLevelsAvx2(luminance, count, levels);
    for (size_t i = 0; i < count; ++i) levels[i] = lumaLevelOf(luminance[i]);
}

void luminanceLevels(const filtering::CPUFilter::Task& task, const std::vector<CPUTileGrid>& sources,
                     const std::vector<Vec2i>& sourceOffsets, const Recti& rect, uint16_t* out, int64_t stride) {
    // The first tile's format decides the view of all tiles.
    switch (sources[0](0, 0)->pixelFormat()) {
    case imaging::PfRGB8:
        luminanceRect<imaging::PfRGB8>(task, sources, sourceOffsets, rect, 0.003921569f, out, stride);
        break;
    case imaging::PfRGB16:
        // Read as it is, scaled as the float view would hold it: that view would be a converted copy
        // kept with every tile of the picture.
        luminanceRect<imaging::PfRGB16>(task, sources, sourceOffsets, rect, imaging::convert::kInv65535, out, stride);
        break;
    case imaging::PfRGBA16:
        luminanceRect<imaging::PfRGBA16>(task, sources, sourceOffsets, rect, 1.5259022e-05f, out, stride);
        break;
    default:
        luminanceRect<imaging::PfRGBA32F>(task, sources, sourceOffsets, rect, 1.0f, out, stride);
    }
}

void LuminanceFilterCPU::Task::computeTiles(const ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                                            const filtering::FilterData&, const std::vector<Recti>&,
                                            const std::vector<Vec2i>& sourceOffsets) {
    if (!destinationTile || sources.empty() || sources[0].columns() == 0 || !sources[0](0, 0)) {
        ORU_ASSERT(false);
        return;
    }
    // The tile covers the task's rectangle.
    auto out = filtering::rows::target<imaging::PfRed16>(destinationTile);
    luminanceLevels(*this, sources, sourceOffsets, info().rect, out->line(0), int64_t(out->stride()));
}

} // namespace oru::varnel
