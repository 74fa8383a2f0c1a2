#include "plugin/varnel/filters/LuminanceFilterCPU.h"

#include "assert/Assert.h"
#include "filters/SixteenLanes.h"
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

template <std::uint32_t PF>
void luminanceRows(const LuminanceFilterCPU::Task& task, const ImageTile::Ptr& dst, const std::vector<CPUTileGrid>& sources,
                   const std::vector<Vec2i>& offsets, float scale) {
    constexpr int C = filtering::TiledInputIterator<PF>::Channels;
    auto in = task.inputIterator<PF>(0, sources, offsets);
    auto out = task.outputIterator<imaging::PfRed16>(dst);
    const Recti& rect = task.info().rect;
    const bool sixteen = PF == imaging::PfRGB16 && filtering::lanes::sixteenLanes();
    for (int32_t y = rect.mins.y; y < rect.maxs.y; ++y) {
        // The destination row is one run (its tile covers the rectangle); the source is read run by
        // run of its tiles, without the iterator's step per pixel.
        out.moveTo(rect.mins.x, y);
        uint16_t* o = out.pixel();
        if (!o) continue;
        const int32_t end = std::min(rect.maxs.x, rect.mins.x + out.runLength());
        for (int32_t x = rect.mins.x; x < end;) {
            in.moveTo(x, y);
            const auto* p = in.pixel();
            const int32_t run = std::min(in.runLength(), end - x);
            if (!p || run <= 0) break;
            uint16_t* q = o + (x - rect.mins.x);
            int32_t k = 0;
            if constexpr (PF == imaging::PfRGB16)
                if (sixteen) {
                    k = lumaRgb16Sixteen(p, run, scale, q);
                    p += int64_t(k) * C;
                }
            for (; k < run; ++k, p += C)
                q[k] = lumaToRed16(p[0] * scale, p[1] * scale, p[2] * scale);
            x += run;
        }
    }
}

} // namespace

void LuminanceFilterCPU::Task::computeTiles(const ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                                            const filtering::FilterData&, const std::vector<Recti>&,
                                            const std::vector<Vec2i>& sourceOffsets) {
    if (!destinationTile || sources.empty() || sources[0].columns() == 0 || !sources[0](0, 0)) {
        ORU_ASSERT(false);
        return;
    }
    // The first tile's format decides the view of all tiles.
    switch (sources[0](0, 0)->pixelFormat()) {
    case imaging::PfRGB8:
        luminanceRows<imaging::PfRGB8>(*this, destinationTile, sources, sourceOffsets, 0.003921569f);
        break;
    case imaging::PfRGB16:
        // Read as it is, scaled as the float view would hold it: that view would be a converted copy
        // kept with every tile of the picture.
        luminanceRows<imaging::PfRGB16>(*this, destinationTile, sources, sourceOffsets, imaging::convert::kInv65535);
        break;
    case imaging::PfRGBA16:
        luminanceRows<imaging::PfRGBA16>(*this, destinationTile, sources, sourceOffsets, 1.5259022e-05f);
        break;
    default:
        luminanceRows<imaging::PfRGBA32F>(*this, destinationTile, sources, sourceOffsets, 1.0f);
    }
}

} // namespace oru::varnel
