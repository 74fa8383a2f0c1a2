#include "plugin/varnel/filters/ToningFilterCPU.h"

#include "assert/Assert.h"
#include "math/IntrinsicsSupport.h"
#include "plugin/varnel/filters/LaneMath.h"
#include "plugin/varnel/filters/ToningLookupTables.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <vector>

namespace oru::varnel {

using math::Recti;
using math::Vec2i;

#if defined(__x86_64__)
namespace {

using lanes::F8;
using lanes::I8;

// tonePixel on eight pixels, each lane in the scalar order of operations; the saturation and hue
// entries are gathered, and the colour relight is worked out in every lane and chosen after.
template <int C>
[[gnu::target("avx2")]] int64_t toneRowAvx2(const float* saturationTable, const float* hueTable, float maxStrength,
                                            const float* in, float* out, int64_t n) {
    using lanes::splat;
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        F8 r, g, b;
        for (int l = 0; l < 8; ++l) {
            const float* p = in + C * (i + l);
            r[l] = p[0];
            g[l] = p[1];
            b[l] = p[2];
        }
        const F8 f = (0.299f * r + 0.587f * g) + 0.114f * b;
        const F8 kf = reinterpret_cast<F8>(_mm256_floor_ps(reinterpret_cast<__m256>(f * 4095.0f + 0.5f)));
        const F8 kMax = splat<F8>(4095.0f);
        const I8 k = kf >= 0.0f ? __builtin_convertvector(kMax < kf ? kMax : kf, I8) : I8{};  // NaN gives 0
        const F8 h = lanes::lookup(hueTable, k);
        const F8 s = maxStrength * lanes::lookup(saturationTable, k);
        // hsvToRgb(h, s, f)
        const F8 sector = reinterpret_cast<F8>(_mm256_floor_ps(reinterpret_cast<__m256>(h * 0.016666668f)));
        const F8 fr = (h - sector * 60.0f) * 0.016666668f;
        const F8 p = (1.0f - s) * f;
        const F8 q = (1.0f - fr * s) * f;
        const F8 t = (1.0f - (1.0f - fr) * s) * f;
        F8 tr = f, tg = p, tb = q;
        auto pick = [&](I8 m, F8 x, F8 y, F8 z) __attribute__((always_inline)) {
            tr = m ? x : tr;
            tg = m ? y : tg;
            tb = m ? z : tb;
        };
        pick(sector < 5.0f, t, p, f);
        pick(sector < 4.0f, p, q, f);
        pick(sector < 3.0f, p, f, t);
        pick(sector < 2.0f, q, f, p);
        pick(sector < 1.0f, f, t, p);
        const F8 spread = lanes::maxOf(lanes::maxOf(lanes::absOf(r - f), lanes::absOf(g - f)), lanes::absOf(b - f));
        const F8 c = lanes::clamp01(reinterpret_cast<F8>(_mm256_sqrt_ps(reinterpret_cast<__m256>(8.0f * spread))));
        // relightColor(r, g, b, f, f)
        const F8 iy = 1.442695f / lanes::log2Polynomial(f);
        const F8 kr = (f * 0.7f) / f;
        auto channel = [&](F8 v) __attribute__((always_inline)) {
            const F8 cc = v > 0.001f ? v : splat<F8>(0.001f);
            const F8 x = lanes::fastLog(cc) * iy;
            return lanes::clamp01(lanes::fastPow(f, x) * 0.3f + kr * v);
        };
        const F8 kw = f / f;
        const I8 bright = f > 0.999f, dark = f < 0.001f;
        const F8 kcr = bright ? kw * r : (dark ? f : channel(r));
        const F8 kcg = bright ? kw * g : (dark ? f : channel(g));
        const F8 kcb = bright ? kw * b : (dark ? f : channel(b));
        const I8 relit = c > 0.0f;
        const F8 oR = (1.0f - c) * tr + c * (relit ? kcr : tr);
        const F8 oG = (1.0f - c) * tg + c * (relit ? kcg : tg);
        const F8 oB = (1.0f - c) * tb + c * (relit ? kcb : tb);
        for (int l = 0; l < 8; ++l) {
            float* o = out + 4 * (i + l);
            o[0] = oR[l];
            o[1] = oG[l];
            o[2] = oB[l];
            o[3] = 1.0f;
        }
    }
    return i;
}

} // namespace
#endif

void toneRow(const float* saturationTable, const float* hueTable, float maxStrength, const float* in, float* out,
             int64_t n, int inChannels) {
    ORU_ASSERT(inChannels == 3 || inChannels == 4);
    const int c = inChannels == 3 ? 3 : 4;
    int64_t i = 0;
#if defined(__x86_64__)
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    if (n >= 8 && hasAvx2 && math::intrinsicsSupport().kernelLevel() == math::SimdLevel::Avx) {
        i = c == 3 ? toneRowAvx2<3>(saturationTable, hueTable, maxStrength, in, out, n)
                   : toneRowAvx2<4>(saturationTable, hueTable, maxStrength, in, out, n);
        in += c * i;
        out += 4 * i;
    }
#endif
    for (; i < n; ++i, in += c, out += 4) {
        const Rgb t = tonePixel(saturationTable, hueTable, maxStrength, in[0], in[1], in[2]);
        out[0] = t.r;
        out[1] = t.g;
        out[2] = t.b;
        out[3] = 1.0f;
    }
}

ToningFilterCPU::ToningFilterCPU(bool cacheTiles) : filtering::CPUFilter(0, cacheTiles) {
    addSource("inputImage");
    declareToningParameters(*this);
}

imaging::Image::Ptr ToningFilterCPU::createImageSource(const ImageList& sources) {
    ORU_ASSERT(sources.size() == 1);
    if (sources.empty() || !sources[0]) return {};
    auto* source = new ImageSource(selfReference(), resultSize(sources), sources, maxTileSize(sources),
                                   static_cast<imaging::PixelFormat>(imaging::PfRGBA16F));
    return imaging::Image::create(source->selfPointer());
}

filtering::FilterTask::Ptr ToningFilterCPU::ImageSource::createTask(const filtering::FilterTaskInfo& info) {
    return filtering::FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info)));
}

Recti ToningFilterCPU::ImageSource::sourceRect(const filtering::FilterData&, const std::vector<Vec2i>&, int32_t i,
                                               const Recti& dst) {
    ORU_ASSERT(i == 0);
    return dst;
}

void ToningFilterCPU::Task::computeTiles(const imaging::ImageTile::Ptr& destinationTile,
                                         const std::vector<filtering::CPUTileGrid>& sources,
                                         const filtering::FilterData& filterData, const std::vector<Recti>&,
                                         const std::vector<Vec2i>& sourceOffsets) {
    if (!destinationTile || sources.empty()) {
        ORU_ASSERT(false);
        return;
    }
    const ToningValues values = toningValuesOf(filterData);
    // Each task builds its own tables, so tiles run in parallel without sharing.
    std::vector<float> saturation(kToningTableSize), hue(kToningTableSize);
    const ToningTableFunctions functions(values);
    functions.fillSaturation(saturation.data());
    functions.fillHue(hue.data());
    const float maxStrength = std::max(values.strengthLow * 0.01f, values.strengthHigh * 0.01f);

    auto out = outputIterator<imaging::PfRGBA32F>(destinationTile);
    const Recti& rect = info().rect;
    auto tone = [&](auto in, int channels) {
        for (int32_t y = rect.mins.y; y < rect.maxs.y; ++y) {
            in.moveTo(rect.mins.x, y);
            out.moveTo(rect.mins.x, y);
            for (int32_t x = rect.mins.x; x < rect.maxs.x;) {
                // Whole runs up to the next seam of either grid.
                const int32_t run = std::min({in.runLength(), out.runLength(), rect.maxs.x - x});
                if (run <= 0) break;
                toneRow(saturation.data(), hue.data(), maxStrength, in.pixel(), out.pixel(), run, channels);
                x += run;
                in.moveTo(x, y);
                out.moveTo(x, y);
            }
        }
    };
    // The grain's float RGB is read as it is: an RGBA view of it was a converted copy of every tile.
    const imaging::ImageTile* first = sources[0].columns() != 0 ? sources[0](0, 0).get() : nullptr;
    if (first && first->pixelFormat() == imaging::PfRGB32F)
        tone(inputIterator<imaging::PfRGB32F>(0, sources, sourceOffsets), 3);
    else
        tone(inputIterator<imaging::PfRGBA32F>(0, sources, sourceOffsets), 4);
}

} // namespace oru::varnel
