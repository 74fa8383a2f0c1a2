/*
 * Raises the samples of an image to a power, using polynomial estimates of log2 and exp2 instead
 * of a library call. The task's computeSse2 and computePlain both go through run, which picks a
 * kernel for the pair of source and destination formats. rowKernel works on whole rows through
 * decodeTable or gammaPowArray, while plainKernel calls gammaPow on each sample. The scalar,
 * four-lane and eight-lane forms work with one set of constants, so a change to the estimate has
 * to be made in all three. Decode tables are shared between tasks behind a mutex.
 */
#include "filters/GammaFilter.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "assert/Assert.h"
#include "filters/EightLanes.h"
#include "filters/TileRows.h"
#include "imaging/Half.h"

namespace oru::filtering {

using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

namespace {

// Polynomial of the log2 estimate, in m of [1, 2): log2(v) ~ P(m) * (m - 1) + e.
constexpr float C5 = -0.036586396f, C4 = 0.3375612f, C3 = -1.2984895f, C2 = 2.7106829f, C1 = -3.4145572f,
                C0 = 3.144084f;
// Polynomial of the exp2 estimate of the fraction f in [0, 1].
constexpr float D4 = 0.013711359f, D3 = 0.052018825f, D2 = 0.24112263f, D1 = 0.6931472f;
constexpr float MaxExponent = 129.0f;
// Kept just above -127 so that the integer part is -127 at the lowest and the exponent field i +
// 127 does not fall below 0. Field 0 makes the scale 0, so the result is 0 there.
constexpr float MinExponent = -126.99999f;

constexpr float Inv255 = 0.003921569f;
constexpr float Inv65535 = 1.5259022e-05f;

// Out-of-range values saturate instead of wrapping round.
template <class T, int Max> T saturate(float t)
{
    // The negated comparison also catches NaN, which gives 0. The cast is reached only for values
    // within range, and it truncates.
    return !(t >= 0.0f) ? T(0) : (t >= float(Max) ? T(Max) : T(static_cast<std::int32_t>(t)));
}

// How each pixel format is read and written: T is the stored sample, C the channels per pixel, in
// decodes to float and out encodes. An inheriting specialisation changes just C.
template <std::uint32_t PF> struct Samples;
template <> struct Samples<imaging::PfRGB8> {
    using T = std::uint8_t;
    static constexpr int C = 3;
    static float in(T s) { return s * Inv255; }
    // Adding 0.5 before the truncating cast rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
    static T out(float r) { return saturate<T, 255>(r * 255.0f + 0.5f); }
};
template <> struct Samples<imaging::PfRGBA8> : Samples<imaging::PfRGB8> {
    static constexpr int C = 4;
};
template <> struct Samples<imaging::PfRGB16> {
    using T = std::uint16_t;
    static constexpr int C = 3;
    static float in(T s) { return s * Inv65535; }
    static T out(float r) { return saturate<T, 65535>(r * 65535.0f + 0.5f); }
};
template <> struct Samples<imaging::PfRGBA16> : Samples<imaging::PfRGB16> {
    static constexpr int C = 4;
};
template <> struct Samples<imaging::PfRGB32F> {
    using T = float;
    static constexpr int C = 3;
    static float in(T s) { return s; }
    // Floats pass through without clamping, so results above 1 survive.
    static T out(float r) { return r; }
};
template <> struct Samples<imaging::PfRGBA32F> : Samples<imaging::PfRGB32F> {
    static constexpr int C = 4;
};
// Half floats arrive from filters that keep their intermediates at 16 bits (toning, inking); read only.
template <> struct Samples<imaging::PfRGB16F> {
    using T = imaging::Half;
    static constexpr int C = 3;
    static float in(T s) { return imaging::halfToFloat(s); }
};
template <> struct Samples<imaging::PfRGBA16F> : Samples<imaging::PfRGB16F> {
    static constexpr int C = 4;
};

// A three-channel source offers 1.0 as its alpha.
template <class In> float channel(const typename In::T* s, int c)
{
    return c < In::C ? In::in(s[c]) : 1.0f;
}

// One sample at a time, alpha included. When the destination has three channels, a fourth source
// channel is not read.
template <std::uint32_t PFIn, std::uint32_t PFOut>
void plainKernel(const CPUFilter::Task& task, const ImageTile::Ptr& dst, const std::vector<CPUTileGrid>& sources,
                 const std::vector<Vec2i>& offsets, float g)
{
    using In = Samples<PFIn>;
    using Out = Samples<PFOut>;
    auto in = task.inputIterator<PFIn>(0, sources, offsets);
    auto out = task.outputIterator<PFOut>(dst);
    const Recti& rect = task.info().rect;
    for (std::int32_t y = rect.mins.y; y < rect.maxs.y; ++y) {
        in.moveTo(rect.mins.x, y);
        out.moveTo(rect.mins.x, y);
        for (std::int32_t x = rect.mins.x; x < rect.maxs.x; ++x) {
            const typename In::T* s = in.pixel();
            typename Out::T* o = out.pixel();
            for (int c = 0; c < Out::C; ++c)
                o[c] = Out::out(gammaPow(channel<In>(s, c), g));
            in.next();
            out.next();
        }
    }
}

// Sixteen samples at a time into 16 bits, rounded and saturated as Samples<PfRGB16>::out does.
__attribute__((target("avx2"))) std::int64_t storeRow16Avx2(const float* row, std::uint16_t* o, std::int64_t n)
{
    const __m256 scale = _mm256_set1_ps(65535.0f), half = _mm256_set1_ps(0.5f), zero = _mm256_setzero_ps();
    std::int64_t k = 0;
    // Stops after the last full group of 16; the return value tells storeRow where to go on.
    for (; k + 16 <= n; k += 16) {
        __m256 a = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(row + k), scale), half);
        __m256 b = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(row + k + 8), scale), half);
        // max keeps its second operand for NaN, so NaN ends at 0 as in the scalar form.
        a = _mm256_min_ps(_mm256_max_ps(a, zero), scale);
        // The clamp has to come before the conversion, which gives the most negative integer for
        // floats outside its range.
        b = _mm256_min_ps(_mm256_max_ps(b, zero), scale);
        const __m256i packed = _mm256_packus_epi32(_mm256_cvttps_epi32(a), _mm256_cvttps_epi32(b));
        // packus works within each 128-bit half and leaves a0-3, b0-3, a4-7, b4-7; 0xD8 picks the
        // quarters 0, 2, 1, 3, which puts all of a before b.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + k), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    return k;
}

// A row of converted samples into a destination row.
template <class Out> void storeRow(const float* row, typename Out::T* o, std::int64_t n)
{
    std::int64_t i = 0;
    // Only 16-bit output has a vector form here; the loop below does the remainder, or the whole
    // row for the other types.
    if constexpr (std::is_same_v<typename Out::T, std::uint16_t>) {
        if (lanes::eightLanes())
            i = storeRow16Avx2(row, o, n);
    }
    for (; i < n; ++i)
        o[i] = Out::out(row[static_cast<std::size_t>(i)]);
}

// The gamma of every value of an integer sample type, as the row kernel computes it. Tables are kept
// for the few gammas a run uses; past that the kernel computes each sample.
template <class T> const float* decodeTable(float g)
{
    // 256 entries for 8-bit samples and 65536 for 16-bit ones, so every possible sample is a valid
    // index.
    constexpr std::size_t Size = std::size_t(std::numeric_limits<T>::max()) + 1;
    constexpr std::size_t MaxTables = 16;
    struct Table
    {
        float gamma;
        std::unique_ptr<float[]> values;
    };
    // The statics exist once per T, so 8-bit and 16-bit tables have separate lists and separate
    // limits of 16.
    static std::mutex mutex;
    static std::vector<Table> tables;
    // Held while a table is filled as well, so two threads asking for one gamma do not build it
    // twice.
    std::lock_guard<std::mutex> lock(mutex);
    // Gammas match only when exactly equal; a slightly different value takes up another table.
    for (const Table& t : tables)
        if (t.gamma == g)
            return t.values.get();
    // Tables are not dropped again, which keeps returned pointers valid until the program ends. A
    // full list of 16-bit tables takes 16 * 65536 * 4 bytes, or 4 MiB.
    if (tables.size() >= MaxTables)
        return nullptr;
    auto values = std::make_unique<float[]>(Size);
    // The same product as Samples::in, so the table and the per-sample path start from the same
    // float.
    for (std::size_t v = 0; v < Size; ++v)
        values[v] = static_cast<float>(v) * (Size == 256 ? Inv255 : Inv65535);
    gammaPowArray(values.get(), std::int64_t(Size), g);
    // Growing the vector moves only the owning pointers; the arrays handed out earlier stay where
    // they are.
    tables.push_back(Table{g, std::move(values)});
    return tables.back().values.get();
}

template <std::uint32_t PFIn, std::uint32_t PFOut>
void rowKernel(const CPUFilter::Task& task, const ImageTile::Ptr& dst, const std::vector<CPUTileGrid>& sources,
               const std::vector<Vec2i>& offsets, float g)
{
    using In = Samples<PFIn>;
    using Out = Samples<PFOut>;
    auto in = task.inputIterator<PFIn>(0, sources, offsets);
    const Recti& rect = task.info().rect;
    // Every row of the task is written whole: a tile that is the task's rectangle takes recycled
    // memory without its clearing.
    if (dst->size() == Vec2i(rect.width(), rect.height()))
        rows::filledTarget<PFOut>(dst);
    auto out = task.outputIterator<PFOut>(dst);
    // Counts samples, not pixels: a row of 100 RGBA pixels gives 400.
    const std::int64_t n = std::int64_t(rect.width()) * Out::C;
    std::vector<float> row(static_cast<std::size_t>(n));
    // Integer samples look their gamma up: the same values, without a power per sample.
    if constexpr (std::is_integral_v<typename In::T>) {
        // A gamma of 1 needs no table, since gammaPowArray returns at once in the general path.
        // That path also takes over when decodeTable returns null.
        if (const float* table = g == 1.0f ? nullptr : decodeTable<typename In::T>(g)) {
            float padding[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            // The missing alpha of a three-channel source gets the same power as in the general
            // path, computed once for the task.
            gammaPowArray(padding, 4, g);
            for (std::int32_t y = rect.mins.y; y < rect.maxs.y; ++y) {
                in.moveTo(rect.mins.x, y);
                out.moveTo(rect.mins.x, y);
                float* r = row.data();
                for (std::int32_t x = rect.mins.x; x < rect.maxs.x; ++x) {
                    const typename In::T* s = in.pixel();
                    // An RGBA source going to an RGB destination drops its alpha here; RGB going
                    // to RGBA is filled from padding below.
                    for (int c = 0; c < std::min(In::C, Out::C); ++c)
                        *r++ = table[s[c]];
                    for (int c = In::C; c < Out::C; ++c)
                        *r++ = padding[c];
                    in.next();
                }
                // out moves by rows only, so it still points at the row's first pixel when the
                // whole row is written.
                storeRow<Out>(row.data(), out.pixel(), n);
            }
            return;
        }
    }
    // The monochrome conversion hands on grey rows: one power per pixel instead of three.
    const std::int32_t width = rect.width();
    std::vector<float> grey, alpha;
    for (std::int32_t y = rect.mins.y; y < rect.maxs.y; ++y) {
        in.moveTo(rect.mins.x, y);
        out.moveTo(rect.mins.x, y);
        float* r = row.data();
        // Stays true only while each pixel of the row has three equal channels; one coloured pixel
        // sends the whole row through the full path.
        bool isGrey = Out::C >= 3;
        for (std::int32_t x = rect.mins.x; x < rect.maxs.x; ++x) {
            const typename In::T* s = in.pixel();
            for (int c = 0; c < std::min(In::C, Out::C); ++c)
                r[c] = In::in(s[c]);
            for (int c = In::C; c < Out::C; ++c)
                r[c] = c == 3 ? 1.0f : 0.0f;
            // Bit patterns, so that -0/+0 and NaNs are never merged.
            if constexpr (Out::C >= 3)
                isGrey = isGrey && std::bit_cast<std::uint32_t>(r[0]) == std::bit_cast<std::uint32_t>(r[1]) &&
                         std::bit_cast<std::uint32_t>(r[0]) == std::bit_cast<std::uint32_t>(r[2]);
            r += Out::C;
            in.next();
        }
        if (isGrey) {
            grey.resize(static_cast<std::size_t>(width));
            if constexpr (Out::C == 4)
                alpha.resize(static_cast<std::size_t>(width));
            for (std::int32_t x = 0; x < width; ++x) {
                // Red stands for all three channels. With RGBA output the row then costs two
                // powers per pixel instead of four; alpha is gathered separately, since it may
                // differ from the grey.
                grey[std::size_t(x)] = row[std::size_t(x) * Out::C];
                if constexpr (Out::C == 4)
                    alpha[std::size_t(x)] = row[std::size_t(x) * 4 + 3];
            }
            gammaPowArray(grey.data(), width, g);
            if constexpr (Out::C == 4)
                gammaPowArray(alpha.data(), width, g);
            for (std::int32_t x = 0; x < width; ++x) {
                float* p = row.data() + std::size_t(x) * Out::C;
                p[0] = p[1] = p[2] = grey[std::size_t(x)];
                if constexpr (Out::C == 4)
                    p[3] = alpha[std::size_t(x)];
            }
        } else {
            gammaPowArray(row.data(), n, g);
        }
        // A row of the destination tile is contiguous.
        storeRow<Out>(row.data(), out.pixel(), n);
    }
}

using Kernel = void (*)(const CPUFilter::Task&, const ImageTile::Ptr&, const std::vector<CPUTileGrid>&,
                        const std::vector<Vec2i>&, float);

// Rows selects the row kernels or the plain ones at compile time. A destination format outside the
// six cases gives null, which run has to check.
template <bool Rows, std::uint32_t PFIn> Kernel kernelFor(imaging::PixelFormat out)
{
#define ORU_GAMMA_OUT(name)                                                                                            \
    case imaging::Pf##name: return Rows ? &rowKernel<PFIn, imaging::Pf##name> : &plainKernel<PFIn, imaging::Pf##name>;
    switch (out) {
        ORU_GAMMA_OUT(RGB8)
        ORU_GAMMA_OUT(RGB16)
        ORU_GAMMA_OUT(RGB32F)
        ORU_GAMMA_OUT(RGBA8)
        ORU_GAMMA_OUT(RGBA16)
        ORU_GAMMA_OUT(RGBA32F)
    default: return nullptr;
    }
#undef ORU_GAMMA_OUT
}

// Checks the inputs, reads gamma and dispatches. The format of the tile at (0, 0) decides for the
// whole source grid, so its tiles must all share one format.
template <bool Rows> void run(const CPUFilter::Task& task, const ImageTile::Ptr& dst,
                              const std::vector<CPUTileGrid>& sources, const FilterData& data,
                              const std::vector<Vec2i>& offsets)
{
    if (!dst || sources.empty() || sources[0].columns() == 0 || sources[0].rows() == 0 || !sources[0](0, 0)) {
        ORU_ASSERT(false);
        return;
    }
    const float g = data.parameterValues("gamma")[0];
    Kernel k = nullptr;
    bool inputKnown = true;
    switch (sources[0](0, 0)->pixelFormat()) {
    case imaging::PfRGB8: k = kernelFor<Rows, imaging::PfRGB8>(dst->pixelFormat()); break;
    case imaging::PfRGB16: k = kernelFor<Rows, imaging::PfRGB16>(dst->pixelFormat()); break;
    case imaging::PfRGB32F: k = kernelFor<Rows, imaging::PfRGB32F>(dst->pixelFormat()); break;
    case imaging::PfRGBA8: k = kernelFor<Rows, imaging::PfRGBA8>(dst->pixelFormat()); break;
    case imaging::PfRGBA16: k = kernelFor<Rows, imaging::PfRGBA16>(dst->pixelFormat()); break;
    case imaging::PfRGBA32F: k = kernelFor<Rows, imaging::PfRGBA32F>(dst->pixelFormat()); break;
    case imaging::PfRGB16F: k = kernelFor<Rows, imaging::PfRGB16F>(dst->pixelFormat()); break;
    case imaging::PfRGBA16F: k = kernelFor<Rows, imaging::PfRGBA16F>(dst->pixelFormat()); break;
    default: inputKnown = false;
    }
    // Unsupported source or output format: the tile is left unwritten.
    if (!inputKnown) {
        ORU_ASSERT(false);
        return;
    }
    // A null kernel here means a known source format with a destination format that kernelFor does
    // not list.
    if (!k) {
        ORU_ASSERT(false);
        return;
    }
    k(task, dst, sources, offsets, g);
}

} // namespace

// Entry v holds the power g of v / 255, built on first request. The table cache keeps ownership of
// the array, and the result is null when the cache is full, so callers need another path for that
// case.
const float* gammaTable8(float g)
{
    return decodeTable<std::uint8_t>(g);
}

// As gammaTable8, but with 65536 entries and a cache of its own.
const float* gammaTable16(float g)
{
    return decodeTable<std::uint16_t>(g);
}

// Computes v^g as 2^(g * log2 v). Trace for v = 0.25 and g = 0.5: e = -2 and m = 1, so l = -2 and
// y = -1; i becomes -2 and f becomes 1, scale is 0.25 and q is 2, giving 0.5. The sign bit is
// masked off, so a negative v yields the power of its magnitude.
float gammaPow(float v, float g)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    const float e = static_cast<float>(static_cast<std::int32_t>((bits >> 23) & 0xFFu) - 127);
    // Putting the exponent bits of 1.0 over the mantissa gives m in [1, 2), the range the
    // polynomial is meant for.
    const float m = std::bit_cast<float>((bits & 0x7FFFFFu) | 0x3F800000u);
    const float p = ((((C5 * m + C4) * m + C3) * m + C2) * m + C1) * m + C0;
    // The factor m - 1 makes the estimate exact at powers of two; v = 1 gives 0 and thus a result
    // of exactly 1.
    const float l = p * (m - 1.0f) + e;
    float y = l * g;
    // In the operand order of the vector min and max, so NaN ends as the vector form does.
    y = y < MaxExponent ? y : MaxExponent;
    y = y > MinExponent ? y : MinExponent;
    std::int32_t i = static_cast<std::int32_t>(y);
    // The cast truncates toward zero, so a negative y needs one less to keep f from going
    // negative: y = -2.5 gives -2, then -3, and f = 0.5.
    if (y < 0.0f)
        i -= 1;
    const float f = y - static_cast<float>(i);
    // Builds 2^i directly by writing i + 127 into the exponent field.
    const float scale = std::bit_cast<float>(static_cast<std::uint32_t>(i + 127) << 23);
    // The constant term makes q exactly 1 at f = 0, and q reaches 2 at f = 1, where the next i
    // doubles the scale, so the pieces join without a step.
    const float q = (((D4 * f + D3) * f + D2) * f + D1) * f + 1.0f;
    return q * scale;
}

namespace {

// The four-lane steps below on eight lanes: the same operations in the same order per lane.
__attribute__((target("avx2"))) std::int64_t gammaPowArrayAvx2(float* values, std::int64_t n, float g)
{
    const __m256 vg = _mm256_set1_ps(g);
    const __m256i mantissa = _mm256_set1_epi32(0x7FFFFF), one = _mm256_set1_epi32(0x3F800000);
    const __m256i byte = _mm256_set1_epi32(0xFF), bias = _mm256_set1_epi32(127);
    std::int64_t k = 0;
    // Handles whole groups of eight and returns how many values are done; the rest are left to
    // gammaPowArray.
    for (; k + 8 <= n; k += 8) {
        const __m256i bits = _mm256_castps_si256(_mm256_loadu_ps(values + k));
        const __m256 e =
            _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_and_si256(_mm256_srli_epi32(bits, 23), byte), bias));
        const __m256 m = _mm256_castsi256_ps(_mm256_or_si256(_mm256_and_si256(bits, mantissa), one));
        __m256 p = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(C5), m), _mm256_set1_ps(C4));
        p = _mm256_add_ps(_mm256_mul_ps(p, m), _mm256_set1_ps(C3));
        p = _mm256_add_ps(_mm256_mul_ps(p, m), _mm256_set1_ps(C2));
        p = _mm256_add_ps(_mm256_mul_ps(p, m), _mm256_set1_ps(C1));
        p = _mm256_add_ps(_mm256_mul_ps(p, m), _mm256_set1_ps(C0));
        const __m256 l = _mm256_add_ps(_mm256_mul_ps(p, _mm256_sub_ps(m, _mm256_set1_ps(1.0f))), e);
        __m256 y = _mm256_mul_ps(l, vg);
        y = _mm256_min_ps(y, _mm256_set1_ps(MaxExponent));
        y = _mm256_max_ps(y, _mm256_set1_ps(MinExponent));
        // This conversion follows the current rounding mode, so the mode must be the default
        // round-to-nearest for f to stay within [0, 1].
        const __m256i i = _mm256_cvtps_epi32(_mm256_sub_ps(y, _mm256_set1_ps(0.5f)));
        const __m256 f = _mm256_sub_ps(y, _mm256_cvtepi32_ps(i));
        const __m256 scale = _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_add_epi32(i, bias), 23));
        __m256 q = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(D4), f), _mm256_set1_ps(D3));
        q = _mm256_add_ps(_mm256_mul_ps(q, f), _mm256_set1_ps(D2));
        q = _mm256_add_ps(_mm256_mul_ps(q, f), _mm256_set1_ps(D1));
        q = _mm256_add_ps(_mm256_mul_ps(q, f), _mm256_set1_ps(1.0f));
        _mm256_storeu_ps(values + k, _mm256_mul_ps(q, scale));
    }
    return k;
}

} // namespace

// Applies the power in place, in steps of falling width: 23 values go as 16 in eight lanes, 4 in
// four lanes and 3 through gammaPow. Without the eight-lane step the four-lane loop takes the
// first 20.
void gammaPowArray(float* values, std::int64_t n, float g)
{
    // An exact identity: the samples skip the estimates, which also makes a decode table for g = 1
    // a plain conversion to float.
    if (g == 1.0f)
        return;
    if (lanes::eightLanes()) {
        const std::int64_t done = gammaPowArrayAvx2(values, n, g);
        // values and n now describe only the unfinished tail, so the loops below count from 0
        // again.
        values += done;
        n -= done;
    }
    const __m128 vg = _mm_set1_ps(g);
    const __m128i mantissa = _mm_set1_epi32(0x7FFFFF), one = _mm_set1_epi32(0x3F800000), byte = _mm_set1_epi32(0xFF);
    const __m128i bias = _mm_set1_epi32(127);
    std::int64_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128i bits = _mm_castps_si128(_mm_loadu_ps(values + k));
        const __m128 e = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_and_si128(_mm_srli_epi32(bits, 23), byte), bias));
        const __m128 m = _mm_castsi128_ps(_mm_or_si128(_mm_and_si128(bits, mantissa), one));
        __m128 p = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(C5), m), _mm_set1_ps(C4));
        p = _mm_add_ps(_mm_mul_ps(p, m), _mm_set1_ps(C3));
        p = _mm_add_ps(_mm_mul_ps(p, m), _mm_set1_ps(C2));
        p = _mm_add_ps(_mm_mul_ps(p, m), _mm_set1_ps(C1));
        p = _mm_add_ps(_mm_mul_ps(p, m), _mm_set1_ps(C0));
        const __m128 l = _mm_add_ps(_mm_mul_ps(p, _mm_sub_ps(m, _mm_set1_ps(1.0f))), e);
        __m128 y = _mm_mul_ps(l, vg);
        y = _mm_min_ps(y, _mm_set1_ps(MaxExponent));
        y = _mm_max_ps(y, _mm_set1_ps(MinExponent));
        // Round to nearest of y - 0.5: the floor of y, or one less at an integral y, where the
        // fraction is then 1 and Q(1) is exactly 2.
        const __m128i i = _mm_cvtps_epi32(_mm_sub_ps(y, _mm_set1_ps(0.5f)));
        const __m128 f = _mm_sub_ps(y, _mm_cvtepi32_ps(i));
        const __m128 scale = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(i, bias), 23));
        __m128 q = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(D4), f), _mm_set1_ps(D3));
        q = _mm_add_ps(_mm_mul_ps(q, f), _mm_set1_ps(D2));
        q = _mm_add_ps(_mm_mul_ps(q, f), _mm_set1_ps(D1));
        q = _mm_add_ps(_mm_mul_ps(q, f), _mm_set1_ps(1.0f));
        _mm_storeu_ps(values + k, _mm_mul_ps(q, scale));
    }
    for (; k < n; ++k)
        values[k] = gammaPow(values[k], g);
}

// Sets up one source and one parameter. run looks the value up by the name given here, and the
// starting value of 1 makes the power step of the row path an identity.
GammaFilter::GammaFilter(imaging::PixelFormat outputPixelFormat, bool cachesTiles)
    : CPUSimdFilter(0, cachesTiles), _outputPixelFormat(outputPixelFormat)
{
    addSource("inputImage");
    const float def = 1.0f, lo = 0.1f, hi = 10.0f;
    addParameter("gamma", 1, &def, &lo, &hi);
}

// The destination format comes from the constructor and not from the source, so the filter can
// also convert, for example from 8-bit input to float output.
imaging::Image::Ptr GammaFilter::createImageSource(const ImageList& sources)
{
    auto* source = new ImageSource(selfReference(), resultSize(sources), sources, maxTileSize(sources),
                                   _outputPixelFormat);
    return imaging::Image::create(source->selfPointer());
}

FilterTask::Ptr GammaFilter::ImageSource::createTask(const FilterTaskInfo& info)
{
    // The cast is unchecked: info must really be a TaskInfo.
    return FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info)));
}

// A point operation: each output pixel needs the same pixel of the source and no border around it.
// Only source 0 exists; other indices get an empty rectangle.
Recti GammaFilter::ImageSource::sourceRect(const FilterData&, const std::vector<Vec2i>&, int32_t i, const Recti& dst)
{
    if (i != 0) {
        ORU_ASSERT(false);
        return Recti();
    }
    return dst;
}

// Takes the row kernels, which go beyond SSE2 and use AVX2 code where lanes::eightLanes() allows
// it.
void GammaFilter::Task::computeSse2(const ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                                    const FilterData& filterData, const std::vector<Recti>&,
                                    const std::vector<Vec2i>& sourceOffsets)
{
    run<true>(*this, destinationTile, sources, filterData, sourceOffsets);
}

// Takes plainKernel, which uses neither decode tables nor vector intrinsics.
void GammaFilter::Task::computePlain(const ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                                     const FilterData& filterData, const std::vector<Recti>&,
                                     const std::vector<Vec2i>& sourceOffsets)
{
    run<false>(*this, destinationTile, sources, filterData, sourceOffsets);
}

} // namespace oru::filtering
