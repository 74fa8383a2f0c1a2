#include "plugin/varnel/filters/ToningFilterCPU.h"

#include "assert/Assert.h"
#include "filters/PixelLanes.h"
#include "filters/SixteenLanes.h"
#include "filters/TileRows.h"
#include "math/IntrinsicsSupport.h"
#include "plugin/varnel/filters/LaneMath.h"
#include "plugin/varnel/filters/ToningLookupTables.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace oru::varnel {

using math::Recti;
using math::Vec2i;

#if defined(__x86_64__)
namespace {

using lanes::F8;
using lanes::I8;

// tonePixel on eight pixels, each lane in the scalar order of operations; the saturation and hue
// entries are gathered, and the colour relight, where any lane needs it, is worked out in every lane
// and chosen after. Grey: a strength of 0 with finite tables, where the saturation is 0 and hsvToRgb
// gives the grey f in every sector, so the tables are not read.
template <int C, bool Grey>
[[gnu::target("avx2")]] int64_t toneRowAvx2(const float* saturationTable, const float* hueTable, float maxStrength,
                                            const float* in, float* out, int64_t n) {
    using lanes::splat;
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        F8 r, g, b;
        filtering::lanes::splitPixels8<C>(in + C * i, r, g, b);
        const F8 f = (0.299f * r + 0.587f * g) + 0.114f * b;
        F8 tr = f, tg = f, tb = f;
        if constexpr (!Grey) {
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
            tg = p, tb = q;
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
        }
        // A grey pixel has no colour to keep: spread 0, as tonePixel has it.
        const I8 grey = (r == g) & (g == b);
        const F8 spread =
            grey ? splat<F8>(0.0f)
                 : lanes::maxOf(lanes::maxOf(lanes::absOf(r - f), lanes::absOf(g - f)), lanes::absOf(b - f));
        const F8 c = lanes::clamp01(reinterpret_cast<F8>(_mm256_sqrt_ps(reinterpret_cast<__m256>(8.0f * spread))));
        const I8 relit = c > 0.0f;
        // The lanes that are not relit keep the toned colour: a group of grey pixels, the usual input,
        // needs no relight at all.
        F8 kcr = tr, kcg = tg, kcb = tb;
        if (_mm256_movemask_ps(reinterpret_cast<__m256>(relit)) != 0) {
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
            kcr = bright ? kw * r : (dark ? f : channel(r));
            kcg = bright ? kw * g : (dark ? f : channel(g));
            kcb = bright ? kw * b : (dark ? f : channel(b));
        }
        const F8 oR = (1.0f - c) * tr + c * (relit ? kcr : tr);
        const F8 oG = (1.0f - c) * tg + c * (relit ? kcg : tg);
        const F8 oB = (1.0f - c) * tb + c * (relit ? kcb : tb);
        filtering::lanes::joinRgba8(out + 4 * i, oR, oG, oB, splat<F8>(1.0f));
    }
    return i;
}

// GCC 12's AVX-512 headers fill the unused merge operand of their intrinsics from a self-initialised
// variable and then warn about it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// Where sixteen packed RGB pixels' samples sit in three registers of sixteen, and where the samples of
// sixteen RGBA pixels come from in (R, G) and (B, 1): the lane permutes of the sixteen-lane row.
struct ToningPermutes {
    alignas(64) int32_t low[3][16];   // channel c of pixel k: sample 3k + c of the first 32 ...
    alignas(64) int32_t high[3][16];  // ... or of the last 16
    uint16_t fromHigh[3] = {};
    alignas(64) int32_t rg[4][16], b1[4][16];
    constexpr ToningPermutes() : low{}, high{}, rg{}, b1{} {
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 16; ++k) {
                const int s = 3 * k + c;
                low[c][k] = s < 32 ? s : 0;
                high[c][k] = s < 32 ? 0 : s - 32;
                if (s >= 32) fromHigh[c] = uint16_t(fromHigh[c] | (1u << k));
            }
        for (int j = 0; j < 4; ++j)
            for (int m = 0; m < 4; ++m) {
                const int pixel = 4 * j + m;
                rg[j][4 * m] = pixel, rg[j][4 * m + 1] = 16 + pixel;
                b1[j][4 * m + 2] = pixel, b1[j][4 * m + 3] = 16;
            }
    }
};
constexpr ToningPermutes kToningPermutes{};

[[gnu::target(ORU_LANES16_TARGET), gnu::always_inline]] inline __m512 clamp01Sixteen(__m512 v) {
    const __m512 one = _mm512_set1_ps(1.0f);
    const __m512 low = _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(v, _mm512_setzero_ps(), _CMP_GE_OQ), v);
    return _mm512_mask_blend_ps(_mm512_cmp_ps_mask(v, one, _CMP_GE_OQ), low, one);
}

[[gnu::target(ORU_LANES16_TARGET), gnu::always_inline]] inline __m512 maxSixteen(__m512 a, __m512 b) {
    return _mm512_mask_blend_ps(_mm512_cmp_ps_mask(a, b, _CMP_LT_OQ), a, b);
}

// toneRowAvx2<3> sixteen pixels at a time where the processor has AVX-512, with intrinsics in the
// same order of operations; the pixels done. Grey: a strength of 0 with finite tables, where the
// saturation is 0 and hsvToRgb gives the grey f in every sector, so the tables are not read.
template <bool Grey>
[[gnu::target(ORU_LANES16_TARGET)]] int64_t toneRgbSixteen(const float* saturationTable, const float* hueTable,
                                                           float maxStrength, const float* in, float* out, int64_t n) {
    const ToningPermutes& pm = kToningPermutes;
    const __m512 one = _mm512_set1_ps(1.0f), zero = _mm512_setzero_ps(), sixtieth = _mm512_set1_ps(0.016666668f);
    int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const float* px = in + 3 * i;
        const __m512 a0 = _mm512_loadu_ps(px), a1 = _mm512_loadu_ps(px + 16), a2 = _mm512_loadu_ps(px + 32);
        __m512 rgb[3];
        for (int c = 0; c < 3; ++c)
            rgb[c] = _mm512_mask_permutexvar_ps(_mm512_permutex2var_ps(a0, _mm512_load_si512(pm.low[c]), a1),
                                                pm.fromHigh[c], _mm512_load_si512(pm.high[c]), a2);
        const __m512 r = rgb[0], g = rgb[1], b = rgb[2];
        const __m512 f = filtering::lanes::lumaSixteen(r, g, b);
        __m512 tr = f, tg = f, tb = f;
        if constexpr (!Grey) {
            const __m512 kf = _mm512_roundscale_ps(
                _mm512_add_ps(_mm512_mul_ps(f, _mm512_set1_ps(4095.0f)), _mm512_set1_ps(0.5f)),
                _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
            const __m512 kMax = _mm512_set1_ps(4095.0f);
            // NaN gives 0
            const __m512i k = _mm512_maskz_mov_epi32(
                _mm512_cmp_ps_mask(kf, zero, _CMP_GE_OQ),
                _mm512_cvttps_epi32(_mm512_mask_blend_ps(_mm512_cmp_ps_mask(kMax, kf, _CMP_LT_OQ), kf, kMax)));
            const __m512 h = _mm512_i32gather_ps(k, hueTable, 4);
            const __m512 s = _mm512_mul_ps(_mm512_set1_ps(maxStrength), _mm512_i32gather_ps(k, saturationTable, 4));
            // hsvToRgb(h, s, f)
            const __m512 sector =
                _mm512_roundscale_ps(_mm512_mul_ps(h, sixtieth), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
            const __m512 fr = _mm512_mul_ps(_mm512_sub_ps(h, _mm512_mul_ps(sector, _mm512_set1_ps(60.0f))), sixtieth);
            const __m512 p = _mm512_mul_ps(_mm512_sub_ps(one, s), f);
            const __m512 q = _mm512_mul_ps(_mm512_sub_ps(one, _mm512_mul_ps(fr, s)), f);
            const __m512 t = _mm512_mul_ps(_mm512_sub_ps(one, _mm512_mul_ps(_mm512_sub_ps(one, fr), s)), f);
            tg = p, tb = q;
            const __m512 picks[5][3] = {{t, p, f}, {p, q, f}, {p, f, t}, {q, f, p}, {f, t, p}};
            for (int e = 0; e < 5; ++e) {
                const __mmask16 m = _mm512_cmp_ps_mask(sector, _mm512_set1_ps(float(5 - e)), _CMP_LT_OQ);
                tr = _mm512_mask_blend_ps(m, tr, picks[e][0]);
                tg = _mm512_mask_blend_ps(m, tg, picks[e][1]);
                tb = _mm512_mask_blend_ps(m, tb, picks[e][2]);
            }
        }
        using filtering::lanes::absSixteen;
        // A grey pixel has no colour to keep: spread 0, as tonePixel has it.
        const __mmask16 greyPixels = _mm512_cmp_ps_mask(r, g, _CMP_EQ_OQ) & _mm512_cmp_ps_mask(g, b, _CMP_EQ_OQ);
        const __m512 spread = _mm512_mask_blend_ps(
            greyPixels,
            maxSixteen(maxSixteen(absSixteen(_mm512_sub_ps(r, f)), absSixteen(_mm512_sub_ps(g, f))),
                       absSixteen(_mm512_sub_ps(b, f))),
            zero);
        const __m512 c = clamp01Sixteen(_mm512_sqrt_ps(_mm512_mul_ps(_mm512_set1_ps(8.0f), spread)));
        const __mmask16 relit = _mm512_cmp_ps_mask(c, zero, _CMP_GT_OQ);
        const __m512 toned[3] = {tr, tg, tb};
        // The lanes that are not relit keep the toned colour: sixteen grey pixels need no relight.
        __m512 kc[3] = {tr, tg, tb};
        if (relit) {
            // relightColor(r, g, b, f, f)
            const __m512 iy = _mm512_div_ps(_mm512_set1_ps(1.442695f), filtering::lanes::log2Sixteen(f));
            const __m512 kr = _mm512_div_ps(_mm512_mul_ps(f, _mm512_set1_ps(0.7f)), f);
            const __m512 kw = _mm512_div_ps(f, f);
            const __mmask16 bright = _mm512_cmp_ps_mask(f, _mm512_set1_ps(0.999f), _CMP_GT_OQ);
            const __mmask16 dark = _mm512_cmp_ps_mask(f, _mm512_set1_ps(0.001f), _CMP_LT_OQ);
            for (int ch = 0; ch < 3; ++ch) {
                const __m512 v = rgb[ch];
                const __m512 floor = _mm512_set1_ps(0.001f);
                const __m512 cc = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(v, floor, _CMP_GT_OQ), floor, v);
                const __m512 x =
                    _mm512_mul_ps(_mm512_mul_ps(filtering::lanes::log2Sixteen(cc), _mm512_set1_ps(0.6931472f)), iy);
                const __m512 lit = clamp01Sixteen(_mm512_add_ps(
                    _mm512_mul_ps(filtering::lanes::powSixteen(f, x), _mm512_set1_ps(0.3f)), _mm512_mul_ps(kr, v)));
                kc[ch] = _mm512_mask_blend_ps(bright, _mm512_mask_blend_ps(dark, lit, f), _mm512_mul_ps(kw, v));
            }
        }
        __m512 o[3];
        for (int ch = 0; ch < 3; ++ch)
            o[ch] = _mm512_add_ps(_mm512_mul_ps(_mm512_sub_ps(one, c), toned[ch]),
                                  _mm512_mul_ps(c, _mm512_mask_blend_ps(relit, toned[ch], kc[ch])));
        float* dst = out + 4 * i;
        for (int j = 0; j < 4; ++j) {
            const __m512 front = _mm512_permutex2var_ps(o[0], _mm512_load_si512(pm.rg[j]), o[1]);
            const __m512 back = _mm512_permutex2var_ps(o[2], _mm512_load_si512(pm.b1[j]), one);
            _mm512_storeu_ps(dst + 16 * j, _mm512_mask_blend_ps(0xCCCC, front, back));
        }
    }
    return i;
}

#pragma GCC diagnostic pop

} // namespace
#endif

const ToningRowTables& toningRowTables(const ToningValues& values) {
    // Per worker thread: tiles of one setting reuse the tables without sharing or locking, and
    // building them (8192 powers) cost about as much as toning a few thousand pixels.
    thread_local ToningRowTables cached;
    if (cached.saturation.empty() || std::memcmp(&cached.values, &values, sizeof values) != 0) {
        cached.saturation.resize(kToningTableSize);
        cached.hue.resize(kToningTableSize);
        const ToningTableFunctions functions(values);
        functions.fillSaturation(cached.saturation.data());
        functions.fillHue(cached.hue.data());
        auto finite = [](const std::vector<float>& t) {
            return std::all_of(t.begin(), t.end(), [](float v) { return std::isfinite(v); });
        };
        cached.finite = finite(cached.saturation) && finite(cached.hue);
        cached.values = values;
    }
    return cached;
}

void toneRow(const float* saturationTable, const float* hueTable, float maxStrength, const float* in, float* out,
             int64_t n, int inChannels, bool tablesFinite) {
    ORU_ASSERT(inChannels == 3 || inChannels == 4);
    const int c = inChannels == 3 ? 3 : 4;
    int64_t i = 0;
#if defined(__x86_64__)
    if (n >= 8 && math::vectorPathAllows(math::VectorPath::Avx2)) {
        if (c == 3 && filtering::lanes::sixteenLanes()) {
            i = maxStrength == 0.0f && tablesFinite
                    ? toneRgbSixteen<true>(saturationTable, hueTable, maxStrength, in, out, n)
                    : toneRgbSixteen<false>(saturationTable, hueTable, maxStrength, in, out, n);
            in += c * i;
            out += 4 * i;
        }
        const bool grey = maxStrength == 0.0f && tablesFinite;
        const auto row = c == 3 ? (grey ? toneRowAvx2<3, true> : toneRowAvx2<3, false>)
                                : (grey ? toneRowAvx2<4, true> : toneRowAvx2<4, false>);
        const int64_t more = row(saturationTable, hueTable, maxStrength, in, out, n - i);
        in += c * more;
        out += 4 * more;
        i += more;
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

ToningRows toningRows(const filtering::FilterData& values) {
    const ToningValues v = toningValuesOf(values);
    // The thread's tables stay valid while the tile's job runs: nothing else asks it for others.
    const ToningRowTables* tables = &toningRowTables(v);
    const float maxStrength = std::max(v.strengthLow * 0.01f, v.strengthHigh * 0.01f);
    return [tables, maxStrength](const float* in, int channels, float* out, int64_t n) {
        toneRow(tables->saturation.data(), tables->hue.data(), maxStrength, in, out, n, channels, tables->finite);
    };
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
    filtering::rows::floatRgbaRuns(*this, destinationTile, sources, sourceOffsets, toningRows(filterData));
}

} // namespace oru::varnel
