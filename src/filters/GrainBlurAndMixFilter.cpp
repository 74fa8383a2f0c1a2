/*
 * Adds film-like grain to a picture by blending each pixel's luminance towards a blurred grain
 * value and moving its colours along. The slider values are first turned into one settings struct,
 * which the CPU kernels and the GPU uniforms share. On the CPU, each tile fills a window of grain
 * values two pixels larger on every side, then mixes row by row from it. The grain comes either
 * from the source's fourth channel or, in the combined filter, straight from a lookup table,
 * optionally followed by a row stage that writes the tile. Vector paths repeat the scalar
 * arithmetic in the same order, so all paths must be changed together.
 */
#include "filters/GrainBlurAndMixFilter.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>
#include <vector>

#include "assert/Assert.h"
#include "filtering/SourceSizes.h"
#include "filters/EightLanes.h"
#include "filters/PixelLanes.h"
#include "filters/SixteenLanes.h"
#include "filters/GrainLookupTables.h"
#include "filters/TileRows.h"
#include "imaging/Half.h"
#include "imaging/PixelFormatConvert.h"
#include "math/FastMath.h"

namespace oru::filtering {

using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

namespace {

// The strength slider runs backwards: 500 means no grain and lower values mean more.
constexpr float kNoGrain = 500.0f;

// The bound is the float machine epsilon. NaN does not count as zero.
inline bool isZero(float v)
{
    return std::fabs(v) < 1.1920929e-7f;
}

// Piecewise linear in integer arithmetic, with pieces that meet at 5, 25, 50 and 75 (values 10,
// 17, 23 and 27). The division truncates: step 15 gives 10 + 70 / 20 = 13.
std::int32_t blurSizeForStep(std::int32_t s)
{
    if (s < 0) {
        ORU_ASSERT(false);
        return 0;
    }
    if (s <= 5)
        return 10;
    if (s <= 25)
        return 10 + (7 * (s - 5)) / 20;
    if (s <= 50)
        return 17 + (6 * (s - 25)) / 25;
    if (s <= 75)
        return 23 + (4 * (s - 50)) / 25;
    return 27 + (8 * (s - 75)) / 25;
}

// Rises from 0 to 40 at step 5, to 70 at step 25 and to 100 at step 50, where it stays. Step 15
// gives 40 + 300 / 20 = 55.
std::int32_t percentForStep(std::int32_t s)
{
    if (s < 0) {
        ORU_ASSERT(false);
        return 0;
    }
    if (s <= 5)
        return 8 * s;
    if (s <= 25)
        return 40 + (30 * (s - 5)) / 20;
    if (s <= 50)
        return 70 + (30 * (s - 25)) / 25;
    return 100;
}

// Per-format sample conversions; floats (and half floats, read through float views) pass as they are.
template <class T> struct Samples;
template <> struct Samples<std::uint8_t> {
    static constexpr std::uint32_t In = imaging::PfRGBA8, Out = imaging::PfRGB8;
    static float read(std::uint8_t v) { return float(v) / 255.0f; }
    static std::uint8_t write(float v)
    {
        const float c = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; // NaN gives 0
        // Adding 0.5 before the truncating cast rounds to nearest: 0.25 gives 64.25 and is stored
        // as 64. The clamp above keeps the cast in range.
        return static_cast<std::uint8_t>(c * 255.0f + 0.5f);
    }
};
template <> struct Samples<std::uint16_t> {
    static constexpr std::uint32_t In = imaging::PfRGBA16, Out = imaging::PfRGB16;
    static float read(std::uint16_t v) { return float(v) / 65535.0f; }
    static std::uint16_t write(float v)
    {
        // As for 8 bits, NaN fails the first comparison and becomes 0, so the cast below never
        // sees it.
        const float c = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        return static_cast<std::uint16_t>(c * 65535.0f + 0.5f);
    }
};
// Float pictures keep their precision; they are still clamped, as the mix is only defined on [0, 1].
template <> struct Samples<float> {
    static constexpr std::uint32_t In = imaging::PfRGBA32F, Out = imaging::PfRGB32F;
    static float read(float v) { return v; }
    static float write(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
};

// A parabola that peaks at 0.28 for mid grey and falls to 0.03 at 0 and 1. It stays above zero on
// the whole range, which lets mixPixel divide by it; it reaches zero only about 0.03 outside.
inline float chromaRoom(float v)
{
    const float d = v - 0.5f;
    return 0.28f - d * d;
}

// The blend of one pixel: R, G, B as read, and (with grain) the five grain rows around it at column i.
template <class T>
inline void mixPixel(float R, float G, float B, const float* const r[5], std::int32_t i, const GrainMixSettings& m,
                     bool noGrain, T* o)
{
    using S = Samples<T>;
    const float M = 0.299f * R + 0.587f * G + 0.114f * B;
    float L = M;
    // Without grain the row pointers in r are null and must not be read. L then equals M, the
    // ratio f is 1 and the colours pass through up to rounding.
    if (!noGrain) {
        const float *r0 = r[0], *r1 = r[1], *r2 = r[2], *r3 = r[3], *r4 = r[4];
        // A blur over 13 samples: the centre, four neighbours at distance 1 (w1), four diagonal
        // ones (w2) and four at distance 2 (w3). It reaches two columns and two rows out, which is
        // where the margin of two pixels comes from.
        const float t = (r2[i] + m.w1 * (r2[i - 1] + r2[i + 1] + r1[i] + r3[i]) +
                         m.w2 * (r1[i - 1] + r1[i + 1] + r3[i - 1] + r3[i + 1]) +
                         m.w3 * (r2[i - 2] + r2[i + 2] + r0[i] + r4[i])) /
                        m.normaliser;
        // Fades the grain towards white: the polynomial starts near 1 at luminance 0.8 and ends
        // near 0.25 at 1. The one below mirrors it for the shadows, from 0.25 at 0 to about 1 at
        // 0.2.
        const float hi = M > 0.8f ? (((1811.9565f * M - 6371.624f) * M + 8360.749f) * M - 4855.217f) * M + 1054.3854f
                                  : 1.0f;
        const float lo = M < 0.2f ? (((1811.9565f * M - 876.2021f) * M + 117.61617f) * M + 0.7646996f) * M + 0.25f
                                  : 1.0f;
        const float n = lo * hi * m.strength;
        // Moves the luminance towards the blurred grain by n. With strength 1, M = 0.5 and t =
        // 0.6, both fades are 1 and L becomes 0.6.
        L = (1.0f - n) * M + n * t;
    }
    // Scales the distance of each channel from the luminance, so that colours draw in as L nears
    // black or white. For M = 0.5 and L = 0.6, f is 0.27 / 0.28, about 0.964, and a red of 0.6
    // comes out as 0.6 + 0.1 * 0.964, about 0.696.
    const float f = chromaRoom(L) / chromaRoom(M);
    o[0] = S::write(L + (R - M) * f);
    o[1] = S::write(L + (G - M) * f);
    o[2] = S::write(L + (B - M) * f);
}

// Rows of the grain channel around a tile, two pixels of margin, the image's edge pixels repeated;
// `grainAt(x, y)` gives the value at an image position.
struct GrainWindow
{
    // The window's row length: the tile width plus two columns on each side.
    std::int32_t bw = 0;
    // values holds the window row after row; row is scratch for one image row and is indexed by
    // image x, not by window column.
    std::vector<float> values, row;

    template <class GrainAt>
    void fill(const Recti& rect, std::int32_t W, std::int32_t H, bool noGrain, GrainAt&& grainAt)
    {
        bw = rect.width() + 4;
        // Without grain the window has no rows, so grainAt is never called.
        const std::int32_t bh = noGrain ? 0 : rect.height() + 4;
        values.resize(std::size_t(bw) * std::size_t(bh));
        row.resize(std::size_t(W > 0 ? W : 0));
        // The columns that exist in the image. grainAt must write row[x] for all x from rx0 up to
        // but not including rx1, since only those entries are read below.
        const std::int32_t rx0 = std::max(rect.mins.x - 2, 0), rx1 = std::min(rect.maxs.x + 2, W);
        for (std::int32_t j = 0; j < bh; ++j) {
            // Rows above or below the image repeat its first or last row. H must be at least 1 for
            // the clamp to be valid.
            const std::int32_t sy = std::clamp(rect.mins.y - 2 + j, 0, H - 1);
            grainAt(rx0, rx1, sy, row.data());
            float* g = &values[std::size_t(j) * std::size_t(bw)];
            // Only the columns past the image's edges repeat a pixel; the others are one run.
            const std::int32_t first = rx0 - (rect.mins.x - 2), last = rx1 - (rect.mins.x - 2);
            for (std::int32_t i = 0; i < first; ++i)
                g[i] = row[std::size_t(std::clamp(rect.mins.x - 2 + i, 0, W - 1))];
            if (last > first)
                std::copy(row.data() + rx0, row.data() + rx1, g + first);
            // Starting at max(last, first) keeps this loop from rewriting the columns on the left.
            for (std::int32_t i = std::max(last, first); i < bw; ++i)
                g[i] = row[std::size_t(std::clamp(rect.mins.x - 2 + i, 0, W - 1))];
        }
    }

    void rowsFor(std::int32_t y, const Recti& rect, bool noGrain, const float* r[5]) const
    {
        // r[k] is image row y - 2 + k, so r[2] is the pixel's own row. The pointers hold until the
        // next fill, which may reallocate the values.
        for (int k = 0; k < 5; ++k)
            r[k] = noGrain ? nullptr : &values[std::size_t(y - rect.mins.y + k) * std::size_t(bw)];
    }
};

template <class T>
void mixKernel(const CPUFilter::Task& task, const ImageTile::Ptr& dst, const std::vector<CPUTileGrid>& sources,
               const std::vector<Vec2i>& offsets, const GrainMixSettings& m, bool noGrain)
{
    using S = Samples<T>;
    // This kernel expects the grain already in the fourth channel of source 0 and the colours in
    // the first three.
    const Recti& rect = task.info().rect;
    const std::int32_t W = task.info().layout.imageSize.x, H = task.info().layout.imageSize.y;
    auto in = task.inputIterator<S::In>(0, sources, offsets);
    auto out = task.outputIterator<S::Out>(dst);

    // Per-thread: a fresh window for every tile would be allocated and faulted in again.
    thread_local GrainWindow window;
    // The same input iterator first fills the window and then feeds the mix, which is why each row
    // below starts with a moveTo.
    window.fill(rect, W, H, noGrain, [&](std::int32_t x0, std::int32_t x1, std::int32_t y, float* row) {
        in.moveTo(x0, y);
        for (std::int32_t x = x0; x < x1; ++x) {
            row[x] = S::read(in.pixel()[3]);
            in.next();
        }
    });
    for (std::int32_t y = rect.mins.y; y < rect.maxs.y; ++y) {
        in.moveTo(rect.mins.x, y);
        out.moveTo(rect.mins.x, y);
        const float* r[5];
        window.rowsFor(y, rect, noGrain, r);
        // i counts window columns: column 2 is the tile's first pixel, so the blur's i - 2 to i +
        // 2 stay inside the window.
        for (std::int32_t i = 2; i < rect.width() + 2; ++i) {
            const T* p = in.pixel();
            mixPixel<T>(S::read(p[0]), S::read(p[1]), S::read(p[2]), r, i, m, noGrain, out.pixel());
            in.next();
            out.next();
        }
    }
}

// --- Pre-calculation and mix in one pass.

// How the pre-calculated picture keeps a sample of type Q, and in which type the mix reads it back.
template <class Q> struct Kept;
template <> struct Kept<std::uint8_t> {
    using Mix = std::uint8_t;
    static float read(std::uint8_t v) { return Samples<std::uint8_t>::read(v); }
    // A write followed by a read gives the value a stored 8-bit picture would hand back: 0.25
    // becomes 64 / 255, about 0.251. It also clamps to [0, 1], unlike the two float variants.
    static float keep(float v) { return Samples<std::uint8_t>::read(Samples<std::uint8_t>::write(v)); }
};
template <> struct Kept<std::uint16_t> {
    using Mix = std::uint16_t;
    static float read(std::uint16_t v) { return Samples<std::uint16_t>::read(v); }
    static float keep(float v) { return Samples<std::uint16_t>::read(Samples<std::uint16_t>::write(v)); }
};
// Half floats are rounded to half precision in keep but mixed, and written, as 32-bit floats.
template <> struct Kept<imaging::Half> {
    using Mix = float;
    static float read(imaging::Half v) { return imaging::halfToFloat(v); }
    static float keep(float v) { return imaging::halfToFloat(imaging::floatToHalf(v)); }
};
template <> struct Kept<float> {
    using Mix = float;
    static float read(float v) { return v; }
    static float keep(float v) { return v; }
};

// The grain value of a pixel: the entry of a one-channel table at its luminance row and the column
// its position hashes to.
inline float tableGrain(float r, float g, float b, std::uint32_t rowHash, std::int32_t x, const float* table,
                        std::int64_t tableStride)
{
    const float L = 0.299f * r + 0.587f * g + 0.114f * b;
    const float fr = std::floor(L * 511.0f + 0.5f);
    // The comparisons bound the row to 0..511 before the cast, so luminance outside [0, 1] can't
    // index outside those rows. A luminance of 0.5 gives floor(255.5 + 0.5), row 256.
    const std::int32_t row = fr > 0.0f ? (fr < 511.0f ? std::int32_t(fr) : 511) : 0; // NaN gives row 0
    // The mask keeps the low nine bits, a column from 0 to 511. It depends on the position alone,
    // so a pixel shared by neighbouring tiles gets the same column in each of them.
    const std::uint32_t column = math::pixelHashInRow(rowHash, x) & 511u;
    return table[row * tableStride + std::int64_t(column)];
}

// tableGrain on n float RGBA pixels of one row from image column x on, eight at a time: the table
// indices in lanes in the scalar order, then the entries gathered, so that eight cache misses in the
// table wait together instead of one after another. Does the first multiple of eight of n and
// returns how many it did; the table's indices must fit 32 bits.
[[gnu::target("avx2")]] std::int32_t grainEight(const float* in, std::int32_t n, std::uint32_t rowHash, std::int32_t x,
                                                const float* table, std::int32_t tableStride, float* out)
{
    using lanes::F8;
    using lanes::I8;
    using lanes::U8;
    // Clears the low three bits: 29 pixels give 24 done and 5 left to the caller.
    const std::int32_t done = n & ~7;
    const U8 lane = {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u};
    for (std::int32_t k = 0; k < done; k += 8, in += 32) {
        F8 r, g, b;
        lanes::splitPixels8<4>(in, r, g, b);
        const F8 L = 0.299f * r + 0.587f * g + 0.114f * b;
        const F8 fr = reinterpret_cast<F8>(_mm256_floor_ps(reinterpret_cast<__m256>(L * 511.0f + 0.5f)));
        const I8 top = {511, 511, 511, 511, 511, 511, 511, 511};
        // The conversion runs on all lanes, including those whose value is out of range; the
        // selects then replace them, so just the lanes strictly between 0 and 511 keep their
        // converted value.
        const I8 row = fr > 0.0f ? (fr < 511.0f ? __builtin_convertvector(fr, I8) : top) : I8{}; // NaN gives row 0
        // math::pixelHashInRow in lanes.
        U8 h = (rowHash + (std::uint32_t(x + k) + lane)) * 1025u;
        // These steps must stay in line with math::pixelHashInRow, since the scalar path that
        // finishes a run uses that function and has to pick the same columns.
        h ^= h >> 6;
        h *= 9u;
        h ^= h >> 11;
        h *= 32769u;
        // Computed in signed 32-bit lanes, unlike the 64-bit index in tableGrain; fusedKernel
        // checks the stride before it chooses this path.
        const I8 index = row * tableStride + reinterpret_cast<I8>(h & 511u);
        lanes::store(out + k, lanes::gather(table, index));
    }
    return done;
}

template <class V>
[[gnu::always_inline]] inline V loadLanes(const float* p)
{
    V v;
    // The copy makes the load valid at any alignment, which is needed because window columns start
    // at arbitrary offsets.
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

// mixPixel's operations on lanes of V (eight or sixteen floats), in its order, so every lane gets the
// pixel's value to the bit (the build never contracts them into fused ones): the clamped R, G and B
// of the pixels whose window column starts at c.
template <class V>
[[gnu::always_inline]] inline void mixLanes(V R, V G, V B, const float* const r[5], std::int32_t c,
                                            const GrainMixSettings& m, V w[3])
{
    // Adding a scalar to a zero vector spreads it over all lanes.
    const V one = V{} + 1.0f;
    const V M = 0.299f * R + 0.587f * G + 0.114f * B;
    // Window row k at column c + dx.
    const auto at = [&](int k, int dx) { return loadLanes<V>(r[k] + c + dx); };
    // There is no branch for pictures without grain here, so the callers must take this path only
    // when the window rows exist.
    const V t = (at(2, 0) + m.w1 * (at(2, -1) + at(2, 1) + at(1, 0) + at(3, 0)) +
                 m.w2 * (at(1, -1) + at(1, 1) + at(3, -1) + at(3, 1)) +
                 m.w3 * (at(2, -2) + at(2, 2) + at(0, 0) + at(4, 0))) /
                m.normaliser;
    // Both sides are computed for all lanes and the comparison picks per lane, with the same
    // thresholds and coefficients as mixPixel.
    const V hi = M > 0.8f ? (((1811.9565f * M - 6371.624f) * M + 8360.749f) * M - 4855.217f) * M + 1054.3854f : one;
    const V lo = M < 0.2f ? (((1811.9565f * M - 876.2021f) * M + 117.61617f) * M + 0.7646996f) * M + 0.25f : one;
    const V nn = lo * hi * m.strength;
    const V L = (1.0f - nn) * M + nn * t;
    // chromaRoom written out for L and M, because the function takes a single float.
    const V dL = L - 0.5f, dM = M - 0.5f;
    const V f = (0.28f - dL * dL) / (0.28f - dM * dM);
    const V v[3] = {L + (R - M) * f, L + (G - M) * f, L + (B - M) * f};
    // Samples<float>::write: NaN gives 0.
    for (int ch = 0; ch < 3; ++ch)
        w[ch] = v[ch] > 0.0f ? (v[ch] < 1.0f ? v[ch] : one) : V{};
}

// The mix of float RGBA pixels into float RGB, eight at a time where the processor has AVX2. Mixes
// the first multiple of eight of `n` pixels from window column i and returns how many it did.
[[gnu::target("avx2")]] std::int32_t mixEight(const float* in, const float* const r[5], std::int32_t i,
                                              std::int32_t n, const GrainMixSettings& m, float* out)
{
    using lanes::F8;
    const std::int32_t done = n & ~7;
    // Per round the input moves on by 8 * 4 floats and the output by 8 * 3.
    for (std::int32_t k = 0; k < done; k += 8, in += 32, out += 24) {
        F8 R, G, B, w[3];
        lanes::splitPixels8<4>(in, R, G, B);
        mixLanes<F8>(R, G, B, r, i + k, m, w);
        lanes::joinRgb8(out, w[0], w[1], w[2]);
    }
    return done;
}

// mixEight sixteen pixels at a time where the processor has AVX-512.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

typedef float F16 __attribute__((vector_size(64)));

// Lane l of a channel's pick from two loads of four RGBA pixels each: sample 4 (l % 8) + c. Sample k of
// three RGB outputs is channel k % 3 of pixel k / 3: R or G by a two-table pick, B laid over it.
struct RgbaPermutes {
    // Picks one colour channel of eight pixels out of two 16-float registers; indices from 16 on
    // refer to the second register.
    alignas(64) std::int32_t split[3][16];
    // Picks R and G for the three output registers, with R as the first table and G as the second.
    alignas(64) std::int32_t rg[3][16];
    // Picks B for the same outputs; only the lanes marked in fromB are used.
    alignas(64) std::int32_t b[3][16];
    std::uint16_t fromB[3];
    constexpr RgbaPermutes() : split{}, rg{}, b{}, fromB{}
    {
        for (int c = 0; c < 3; ++c)
            for (int l = 0; l < 16; ++l)
                split[c][l] = 4 * (l % 8) + c;
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 16; ++k) {
                // e is the sample's place among the 48 output floats. For j = 0 and k = 4, e is 4,
                // which is pixel 1 and channel 1, so rg holds 16 + 1: lane 1 of G.
                const int e = 16 * j + k, pixel = e / 3, channel = e % 3;
                rg[j][k] = channel == 1 ? 16 + pixel : pixel;
                b[j][k] = pixel;
                // Marks the lanes that take B. For the first output these are 2, 5, 8, 11 and 14,
                // which makes the mask 0x4924. In those lanes rg holds a filler index whose pick
                // gets overwritten.
                if (channel == 2)
                    fromB[j] = std::uint16_t(fromB[j] | (1u << k));
            }
    }
};
constexpr RgbaPermutes kRgbaPermutes{};

[[gnu::target(ORU_LANES16_TARGET), gnu::always_inline]] inline void splitPixels16(const float* in, F16& r, F16& g,
                                                                                  F16& b)
{
    const __m512 a0 = _mm512_loadu_ps(in), a1 = _mm512_loadu_ps(in + 16), a2 = _mm512_loadu_ps(in + 32),
                 a3 = _mm512_loadu_ps(in + 48);
    __m512 out[3];
    for (int c = 0; c < 3; ++c) {
        const __m512i pick = _mm512_load_si512(kRgbaPermutes.split[c]);
        // The first pick supplies pixels 0 to 7 and the second pixels 8 to 15; the mask 0xFF00
        // takes the upper eight lanes from the second. The aligned load of the indices relies on
        // the 64-byte alignment of the tables.
        out[c] = _mm512_mask_blend_ps(__mmask16(0xFF00), _mm512_permutex2var_ps(a0, pick, a1),
                                      _mm512_permutex2var_ps(a2, pick, a3));
    }
    r = reinterpret_cast<F16>(out[0]), g = reinterpret_cast<F16>(out[1]), b = reinterpret_cast<F16>(out[2]);
}

[[gnu::target(ORU_LANES16_TARGET)]] std::int32_t mixSixteen(const float* in, const float* const r[5], std::int32_t i,
                                                           std::int32_t n, const GrainMixSettings& m, float* out)
{
    // Leaves up to 15 pixels, which fusedKernel passes on to mixEight and then to the scalar code.
    const std::int32_t done = n & ~15;
    for (std::int32_t k = 0; k < done; k += 16, in += 64, out += 48) {
        F16 R, G, B, w[3];
        splitPixels16(in, R, G, B);
        mixLanes<F16>(R, G, B, r, i + k, m, w);
        for (int j = 0; j < 3; ++j) {
            // Interleaves R and G first; the masked permute below then lays B over every third
            // lane, so that 16 pixels leave as 48 packed floats.
            const __m512 rg = _mm512_permutex2var_ps(reinterpret_cast<__m512>(w[0]), _mm512_load_si512(kRgbaPermutes.rg[j]),
                                                     reinterpret_cast<__m512>(w[1]));
            _mm512_storeu_ps(out + 16 * j, _mm512_mask_permutexvar_ps(rg, kRgbaPermutes.fromB[j],
                                                                      _mm512_load_si512(kRgbaPermutes.b[j]),
                                                                      reinterpret_cast<__m512>(w[2])));
        }
    }
    return done;
}

#pragma GCC diagnostic pop

// The same values as pre-calculating the grain into a fourth channel and mixing that picture, with
// every sample rounded as that picture would store it, but without the four-channel picture. With a
// stage each row is mixed into a row of its own, read as float as the stage's own input would be,
// and the stage writes the tile.
template <std::uint32_t InPF>
void fusedKernel(const CPUFilter::Task& task, const ImageTile::Ptr& dst, const std::vector<CPUTileGrid>& sources,
                 const std::vector<Vec2i>& offsets, const GrainMixSettings& m, bool noGrain, const float* table,
                 std::int64_t tableStride, const GrainRowStage& stage)
{
    using In = typename imaging::PixelFormatTraits<InPF>::DataType;
    using K = Kept<In>;
    using T = typename K::Mix;
    using S = Samples<T>;
    constexpr int C = imaging::PixelFormatTraits<InPF>::NumChannels;
    // Single channels count as grey; BGRA is read in its true colour order.
    constexpr bool reversed = (InPF & 0x100000u) != 0;
    // The positions of red, green and blue within a pixel. With one channel all three point at it,
    // so the luminance is that channel's value.
    constexpr int ri = C == 1 ? 0 : (reversed ? 2 : 0), gi = C == 1 ? 0 : 1, bi = C == 1 ? 0 : (reversed ? 0 : 2);

    const Recti& rect = task.info().rect;
    const std::int32_t W = task.info().layout.imageSize.x, H = task.info().layout.imageSize.y;
    auto in = task.inputIterator<InPF>(0, sources, offsets);
    // Every sample of the tile is written below: recycled memory need not be cleared first. Only
    // the format that is written is asked for: asking makes it the tile's only one.
    std::optional<TiledOutputIterator<S::Out>> out;
    // Exactly one of out and staged is set, depending on whether there is a stage; the code below
    // tests out to know whether it writes the tile directly.
    std::optional<TiledOutputIterator<imaging::PfRGBA32F>> staged;
    if (stage) {
        if (!rect.empty())
            rows::filledTarget<imaging::PfRGBA32F>(dst);
        staged.emplace(task.outputIterator<imaging::PfRGBA32F>(dst));
    } else {
        if (!rect.empty())
            rows::filledTarget<S::Out>(dst);
        out.emplace(task.outputIterator<S::Out>(dst));
    }
    // A stage's rows: the mix in the sample type it is stored in, and that read as float.
    thread_local std::vector<T> mixedRow;
    thread_local std::vector<float> floatRow;
    if (stage) {
        // The rows are kept per thread and resized for each tile. The max guards against a
        // negative width turning into a huge unsigned size.
        mixedRow.resize(std::size_t(std::max(rect.width(), 0)) * 3);
        if constexpr (!std::is_same_v<T, float>)
            floatRow.resize(mixedRow.size());
    }

    thread_local GrainWindow window;
    // Float RGBA, the central conversion's output, is read in lanes along each run within a tile row.
    constexpr bool floatRgba = InPF == imaging::PfRGBA32F;
    const bool sixteen = floatRgba && lanes::sixteenLanes();
    // The limit on the stride keeps row * stride + column within a signed 32-bit integer, as
    // grainEight requires. Beyond it, the scalar path with its 64-bit index takes over.
    const bool eightGrain = floatRgba && !noGrain && lanes::eightLanes() && tableStride > 0 &&
                            tableStride <= (std::int64_t(1) << 31) / kBinomialTableSize;
    window.fill(rect, W, H, noGrain, [&](std::int32_t x0, std::int32_t x1, std::int32_t y, float* row) {
        // The row's part of the hash is computed once and reused for all its pixels.
        const std::uint32_t rh = math::rowHash(y);
        if constexpr (floatRgba) {
            if (eightGrain) {
                for (std::int32_t x = x0; x < x1;) {
                    in.moveTo(x, y);
                    // Pixels are contiguous only up to the end of a source tile's row, so the
                    // range is handled run by run, with a new moveTo for each.
                    const std::int32_t run = std::min(in.runLength(), x1 - x);
                    // An empty run would never advance x, so the loop must stop here.
                    if (run <= 0)
                        break;
                    const float* p = in.pixel();
                    std::int32_t j = grainEight(p, run, rh, x, table, std::int32_t(tableStride), row + x);
                    // Finishes the up to seven pixels that grainEight left over.
                    for (; j < run; ++j)
                        row[x + j] = tableGrain(p[4 * j], p[4 * j + 1], p[4 * j + 2], rh, x + j, table, tableStride);
                    x += run;
                }
                return;
            }
        }
        in.moveTo(x0, y);
        for (std::int32_t x = x0; x < x1; ++x) {
            const In* p = in.pixel();
            // The table is looked up with the source's unrounded values, and only the grain found
            // is rounded to the storage type; the mix further down rounds the colours separately.
            // Swapping that order could select another table row.
            row[x] = K::keep(tableGrain(K::read(p[ri]), K::read(p[gi]), K::read(p[bi]), rh, x, table, tableStride));
            in.next();
        }
    });
    // It mixes in lanes the same way.
    const bool eight = floatRgba && !noGrain && lanes::eightLanes();
    const std::int32_t width = rect.width();
    for (std::int32_t y = rect.mins.y; y < rect.maxs.y; ++y) {
        in.moveTo(rect.mins.x, y);
        if (out)
            out->moveTo(rect.mins.x, y);
        const float* r[5];
        window.rowsFor(y, rect, noGrain, r);
        // Window column i is pixel i - 2 of the row.
        auto target = [&](std::int32_t i) { return stage ? mixedRow.data() + 3 * (i - 2) : out->pixel(); };
        // The loop has no increment of its own: a vector round advances i by the pixels it did,
        // the scalar path by one.
        for (std::int32_t i = 2; i < width + 2;) {
            if constexpr (floatRgba) {
                if (eight) {
                    // The longest stretch that is contiguous in the input and in the output alike.
                    // With a stage the output is the thread's own row, so only the rest of the row
                    // limits it.
                    const std::int32_t run =
                        std::min({in.runLength(), out ? out->runLength() : width + 2 - i, width + 2 - i});
                    std::int32_t done = 0;
                    if (run > 0) {
                        float* o = target(i);
                        // Sixteen at a time first, then eight on the remainder: a run of 29 gives
                        // 16 + 8 = 24, and the last 5 go through the scalar path one by one.
                        done = sixteen ? mixSixteen(in.pixel(), r, i, run, m, o) : 0;
                        done += mixEight(in.pixel() + 4 * done, r, i + done, run - done, m, o + 3 * done);
                    }
                    // When nothing was done, control falls through to the scalar pixel, so every
                    // round makes progress even on runs shorter than eight.
                    if (done > 0) {
                        i += done;
                        // The vector code works on raw pointers and leaves the iterators where
                        // they were, so both have to be moved to the next pixel.
                        in.moveTo(rect.mins.x + i - 2, y);
                        if (out)
                            out->moveTo(rect.mins.x + i - 2, y);
                        continue;
                    }
                }
            }
            const In* p = in.pixel();
            // Rounds the colours as the four-channel picture would store them; for plain float
            // input keep changes nothing.
            mixPixel<T>(K::keep(K::read(p[ri])), K::keep(K::read(p[gi])), K::keep(K::read(p[bi])), r, i, m, noGrain,
                        target(i));
            in.next();
            if (out)
                out->next();
            ++i;
        }
        if (!stage)
            continue;
        const float* rgb;
        // A float row can be handed over as it is; integer samples are first converted into
        // floatRow.
        if constexpr (std::is_same_v<T, float>) {
            rgb = mixedRow.data();
        } else {
            for (std::size_t k = 0; k < mixedRow.size(); ++k)
                floatRow[k] = imaging::convert::toFloat(mixedRow[k]);
            rgb = floatRow.data();
        }
        // The mixed row is complete before the stage runs. The stage is then called once per
        // contiguous run of the destination, with three floats per input pixel.
        for (std::int32_t x = rect.mins.x; x < rect.maxs.x;) {
            staged->moveTo(x, y);
            const std::int32_t run = std::min(staged->runLength(), rect.maxs.x - x);
            if (run <= 0)
                break;
            stage(rgb + 3 * (x - rect.mins.x), 3, staged->pixel(), run);
            x += run;
        }
    }
}

} // namespace

GrainMixSettings grainMixSettings(float strengthSlider, float softnessSlider, float levelWidth, float originalWidth)
{
    GrainMixSettings m;
    // One step per five slider units, truncated: 500 gives step 0, 400 gives step 20 and the
    // minimum of 1 gives step 99. Step 20 has blur size 15 and 62 percent.
    m.step = static_cast<std::int32_t>((kNoGrain - strengthSlider) * 0.2f);
    m.blurSize = blurSizeForStep(m.step);
    m.percent = percentForStep(m.step);
    m.strength = float(m.percent) * 0.01f;
    const float b = softnessSlider * 0.01f;
    // The softness factor is 1.5 at 0, falls to 0.9 at +100 and rises to 1.875 at -100. The two
    // slopes meet at 0. Blur size 15 with softness 0 gives e = 0.225.
    const float e = float(m.blurSize) * 0.01f * (b >= 0.0f ? 1.5f - 0.6f * b : 1.5f - 0.375f * b);
    // An unknown original width counts as full resolution.
    const float scale = isZero(originalWidth) ? 1.0f : std::min(levelWidth / originalWidth, 1.0f);
    float sigma = std::sqrt(scale * e);
    // Avoids a division by zero for a level width of 0. With this tiny sigma the three weights
    // underflow to 0 and the blur returns the centre sample.
    if (sigma == 0.0f)
        sigma = 0.000001f;
    const float h = 1.0f / sigma;
    // Gaussian weights exp(-d² / (2 sigma²)) for the squared distances 1, 2 and 4 below. For a
    // variance of 0.225 they are about 0.108, 0.0117 and 0.00014.
    m.w1 = std::exp(-(h * h) / 2.0f);
    m.w2 = std::exp(-(h * h));
    m.w3 = std::exp(-2.0f * (h * h));
    // The sum of all 13 weights, with 1 for the centre, so that a flat grain area keeps its value;
    // about 1.48 in the example.
    m.normaliser = 1.0f + 4.0f * (m.w1 + m.w2 + m.w3);
    return m;
}

namespace {

// Shared by the CPU, GPU and combined filters so that they take the same parameters. Each array
// holds default, minimum and maximum in that order, and the default strength means no grain.
void declareGrainMix(FilterData& f)
{
    f.addSource("inputImage");
    const float strength[3] = {500.0f, 1.0f, 500.0f};
    const float softness[3] = {0.0f, -100.0f, 100.0f};
    const float width[3] = {0.0f, 0.0f, 1000000.0f};
    f.addParameter("grainSliderStrength", 1, &strength[0], &strength[1], &strength[2]);
    f.addParameter("grainSliderSoftness", 1, &softness[0], &softness[1], &softness[2]);
    f.addParameter("originalWidth", 1, &width[0], &width[1], &width[2]);
}

} // namespace

GrainBlurAndMixFilterCPU::GrainBlurAndMixFilterCPU(bool cacheTiles) : CPUFilter(0, cacheTiles)
{
    declareGrainMix(*this);
}

GrainBlurAndMixFilterCPU::~GrainBlurAndMixFilterCPU() = default;

imaging::Image::Ptr GrainBlurAndMixFilterCPU::createImageSource(const ImageList& sources)
{
    if (sources.empty() || !sources[0])
        return {};
    auto* source = new ImageSource(selfReference(), resultSize(sources), sources, maxTileSize(sources),
                                   grainMixOutputFormat(sources[0]->source()->pixelFormat()));
    return imaging::Image::create(source->selfPointer());
}

FilterTask::Ptr GrainBlurAndMixFilterCPU::ImageSource::createTask(const FilterTaskInfo& info)
{
    return FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info)));
}

Recti GrainBlurAndMixFilterCPU::ImageSource::sourceRect(const FilterData&, const std::vector<Vec2i>& sourceSizes,
                                                        int32_t i, const Recti& dst)
{
    if (i < 0 || std::size_t(i) >= sourceSizes.size()) {
        ORU_ASSERT(false);
        return Recti();
    }
    // The margin is clipped to the source; GrainWindow supplies the positions outside by repeating
    // edge pixels.
    return Recti(Vec2i(dst.mins.x - 2, dst.mins.y - 2), Vec2i(dst.maxs.x + 2, dst.maxs.y + 2)) &
           Recti(sourceSizes[std::size_t(i)]);
}

void GrainBlurAndMixFilterCPU::Task::computeTiles(const ImageTile::Ptr& destinationTile,
                                                  const std::vector<CPUTileGrid>& sources, const FilterData& filterData,
                                                  const std::vector<Recti>&, const std::vector<Vec2i>& sourceOffsets)
{
    if (!destinationTile || sources.empty() || sources[0].columns() == 0 || !sources[0](0, 0)) {
        ORU_ASSERT(false);
        return;
    }
    const float strength = filterData.parameterValues("grainSliderStrength")[0];
    const float softness = filterData.parameterValues("grainSliderSoftness")[0];
    const float originalWidth = filterData.parameterValues("originalWidth")[0];
    ORU_ASSERT(!isZero(originalWidth));
    const GrainMixSettings m = grainMixSettings(strength, softness, float(info().layout.imageSize.x), originalWidth);
    // An exact comparison: a slider at 497 also ends up with strength 0 through truncation, but
    // still takes the path that builds the window.
    const bool noGrain = strength == kNoGrain;

    const imaging::PixelFormat pf = sources[0](0, 0)->pixelFormat();
    // The kernel follows the source's sample type: 8-bit RGBA, then float types including half
    // floats, and 16-bit for the rest.
    if (pf == imaging::PfRGBA8)
        mixKernel<std::uint8_t>(*this, destinationTile, sources, sourceOffsets, m, noGrain);
    else if (imaging::RAW_PF_EXTRACT_TYPE(pf) == imaging::RAW_PF_FLOAT)
        mixKernel<float>(*this, destinationTile, sources, sourceOffsets, m, noGrain);
    else
        mixKernel<std::uint16_t>(*this, destinationTile, sources, sourceOffsets, m, noGrain);
}

// --- Pre-calculation and mix in one CPU filter

namespace {

void declareGrain(FilterData& f)
{
    declareGrainMix(f);
    // Becomes source 1, the index under which sourceRect and computeTiles expect the table. It is
    // added after the picture for that reason.
    f.addSource("binomialLookup");
    const float size[3] = {0.0f, 0.0f, 1000000.0f};
    f.addParameter("originalHeight", 1, &size[0], &size[1], &size[2]);
}

} // namespace

GrainFilterCPU::GrainFilterCPU(bool cacheTiles, GrainStage stage) : CPUFilter(0, cacheTiles), _stage(stage)
{
    // The filter's own parameters and sources come first, so whatever the stage declares can't
    // shift their indices.
    declareGrain(*this);
    if (_stage && _stage.declare)
        _stage.declare(*this);
}

GrainFilterCPU::~GrainFilterCPU() = default;

imaging::Image::Ptr GrainFilterCPU::createImageSource(const ImageList& sources)
{
    if (sources.empty() || !sources[0])
        return {};
    auto* source = new ImageSource(selfReference(), resultSize(sources), sources, maxTileSize(sources),
                                   _stage ? _stage.format : grainMixOutputFormat(sources[0]->source()->pixelFormat()));
    // The tasks find the stage through their image source, so it must be set before the source is
    // handed out.
    source->stage = _stage;
    return imaging::Image::create(source->selfPointer());
}

FilterTask::Ptr GrainFilterCPU::ImageSource::createTask(const FilterTaskInfo& info)
{
    return FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info)));
}

namespace {

// Where a row stage follows, the grain is off as its switches in a chain would have it.
bool grainOff(const FilterData& data)
{
    // The switch is optional: when it isn't declared, the strength alone decides.
    const float* enabled = data.hasParameter("GrainFilterEnabled") ? data.parameterValues("GrainFilterEnabled") : nullptr;
    return data.parameterValues("grainSliderStrength")[0] == kNoGrain || (enabled && enabled[0] == 0.0f);
}

} // namespace

Recti GrainFilterCPU::ImageSource::sourceRect(const FilterData& data, const std::vector<Vec2i>& sourceSizes, int32_t i,
                                              const Recti& dst)
{
    // Only with a stage does a switched-off grain change the areas requested. Without one, the
    // table and the margin are asked for even at strength 500, and computeTiles checks for the
    // table in that case too.
    const bool off = stage && grainOff(data);
    // The whole table is needed for any tile, as the row follows the pixel's luminance and the
    // column its hash.
    if (i == 1)
        return off ? Recti() : Recti(0, 0, kBinomialTableSize, kBinomialTableSize);
    if (i != 0 || sourceSizes.empty()) {
        ORU_ASSERT(false);
        return Recti();
    }
    if (off)
        return dst & Recti(sourceSizes[0]);
    return Recti(Vec2i(dst.mins.x - 2, dst.mins.y - 2), Vec2i(dst.maxs.x + 2, dst.maxs.y + 2)) & Recti(sourceSizes[0]);
}

void GrainFilterCPU::Task::computeTiles(const ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                                        const FilterData& filterData, const std::vector<Recti>&,
                                        const std::vector<Vec2i>& sourceOffsets)
{
    const GrainStage& own = static_cast<const ImageSource*>(imageSource())->stage;
    const GrainRowStage stage = own ? own.make(filterData) : GrainRowStage();
    // Must come before the checks on the table below: sourceRect asked for an empty area of source
    // 1 in this case, so there may be no table tile to find.
    if (stage && grainOff(filterData)) {
        if (!ORU_VERIFY(destinationTile && !sources.empty()))
            return;
        // The picture as it is, read as the stage's own filter reads it.
        rows::floatRgbaRuns(*this, destinationTile, sources, sourceOffsets, stage);
        return;
    }
    if (!destinationTile || sources.size() < 2 || sources[0].columns() == 0 || !sources[0](0, 0) ||
        sources[1].columns() == 0 || !sources[1](0, 0)) {
        ORU_ASSERT(false);
        return;
    }
    const auto table = sources[1](0, 0)->getRawImageStorage()->getData<imaging::PfRed32F>();
    // The lookups don't check their indices against the table, so its size is verified once here.
    if (!ORU_VERIFY(table && table->width() >= kBinomialTableSize && table->height() >= kBinomialTableSize))
        return;
    const float* t = table->data();
    // Widened to 64 bits because tableGrain multiplies it by the row.
    const std::int64_t ts = std::int64_t(table->stride());
    const float strength = filterData.parameterValues("grainSliderStrength")[0];
    const float softness = filterData.parameterValues("grainSliderSoftness")[0];
    const float originalWidth = filterData.parameterValues("originalWidth")[0];
    const GrainMixSettings m = grainMixSettings(strength, softness, float(info().layout.imageSize.x), originalWidth);
    const bool noGrain = strength == kNoGrain;

// Each case instantiates the kernel for one source format and returns; only formats without a case
// reach the code after the switch.
#define ORU_GRAIN_CASE(in)                                                                                             \
    case imaging::Pf##in:                                                                                              \
        fusedKernel<imaging::Pf##in>(*this, destinationTile, sources, sourceOffsets, m, noGrain, t, ts, stage);        \
        return;
    switch (sources[0](0, 0)->pixelFormat()) {
        ORU_GRAIN_CASE(RGBA8)
        ORU_GRAIN_CASE(RGB8)
        ORU_GRAIN_CASE(BGRA8)
        ORU_GRAIN_CASE(Red8)
        ORU_GRAIN_CASE(RGBA16)
        ORU_GRAIN_CASE(RGB16)
        ORU_GRAIN_CASE(Red16)
        ORU_GRAIN_CASE(RGBA16F)
        ORU_GRAIN_CASE(RGB16F)
        ORU_GRAIN_CASE(Red16F)
        ORU_GRAIN_CASE(RGBA32F)
        ORU_GRAIN_CASE(RGB32F)
        ORU_GRAIN_CASE(Red32F)
    default: break;
    }
#undef ORU_GRAIN_CASE
    ORU_ASSERT_MSG(false, "Pixel format not handled! Defaulting to PfRGB32F");
    fusedKernel<imaging::PfRGB32F>(*this, destinationTile, sources, sourceOffsets, m, noGrain, t, ts, stage);
}

// --- GLSL twin

namespace {

class GrainMixGPUImageSource : public ShaderFilterGT::ImageSource
{
public:
    using ShaderFilterGT::ImageSource::ImageSource;

    // Two pixels of margin for the blur, clamped to the source.
    Recti getInputRect(const FilterData&, const std::vector<Vec2i>& sourceSizes, int32_t i, const Recti& dst) override
    {
        if (i != 0 || sourceSizes.empty()) {
            ORU_ASSERT(false);
            return Recti();
        }
        return Recti(Vec2i(dst.mins.x - 2, dst.mins.y - 2), Vec2i(dst.maxs.x + 2, dst.maxs.y + 2)) & Recti(sourceSizes[0]);
    }

    // A source area determines the output two pixels inside it, except along the image border.
    Recti getOutputRect(const FilterData&, const std::vector<Vec2i>& sourceSizes, int32_t i, const Recti& src) override
    {
        if (i != 0 || sourceSizes.empty()) {
            ORU_ASSERT(false);
            return Recti();
        }
        const Vec2i size = sourceSizes[0];
        // For a source 1000 wide, x from 256 to 512 determines the output from 258 to 510, while 0
        // to 256 determines 0 to 254, because the repeated edge needs no pixels from outside.
        return Recti(Vec2i(src.mins.x == 0 ? 0 : src.mins.x + 2, src.mins.y == 0 ? 0 : src.mins.y + 2),
                     Vec2i(src.maxs.x == size.x ? size.x : src.maxs.x - 2, src.maxs.y == size.y ? size.y : src.maxs.y - 2));
    }
};

GrainMixSettings settingsOf(const ShaderFilterTask& task, const FilterData& data)
{
    // The result's width at this level, the same quantity the CPU tasks pass, so both sides get
    // the same weights. Without an image source it is 0.
    const float width = task.imageSource() ? float(task.imageSource()->size().x) : 0.0f;
    return grainMixSettings(data.parameterValues("grainSliderStrength")[0], data.parameterValues("grainSliderSoftness")[0],
                            width, data.parameterValues("originalWidth")[0]);
}

} // namespace

GrainBlurAndMixFilterGPU::GrainBlurAndMixFilterGPU(bool cacheTiles)
    : ShaderFilterGT(cacheTiles, "filters/GrainBlurAndMix", imaging::PfRGBA16F)
{
    declareGrainMix(*this);
    using Values = ShaderFilterBase::Values;
    // The named parameter only attaches the uniform. The transform ignores the values passed in
    // and recomputes the settings from all the parameters, since the weights depend on strength
    // and original width as well as on softness.
    addUniformParameter(
        "blurWeights", "grainSliderSoftness",
        [](const Values&, const ShaderFilterTask& task, const FilterData& data) {
            const GrainMixSettings m = settingsOf(task, data);
            return Values{m.w1, m.w2, m.w3, 0.0f};
        },
        3);
    addUniformParameter("grainStrength", "grainSliderStrength",
                        [](const Values&, const ShaderFilterTask& task, const FilterData& data) {
                            return Values{settingsOf(task, data).strength, 0.0f, 0.0f, 0.0f};
                        });
    // Bound to the softness only to have a parameter to attach to; the values are the size of the
    // first source image, or 0 x 0 when the task has none.
    addUniformParameter(
        "imageSize", "grainSliderSoftness",
        [](const Values&, const ShaderFilterTask& task, const FilterData&) {
            const imaging::Image::Ptr& image = task.info(0).sources.empty() ? imaging::Image::Ptr() : task.info(0).sources[0].image;
            const Vec2i size = image ? image->size() : Vec2i(0, 0);
            return Values{float(size.x), float(size.y), 0.0f, 0.0f};
        },
        2);
}

GrainBlurAndMixFilterGPU::~GrainBlurAndMixFilterGPU() = default;

imaging::Image::Ptr GrainBlurAndMixFilterGPU::createImageSource(const ImageList& sources)
{
    if (sources.empty() || !sources[0])
        return {};
    const std::vector<Vec2i> sizes = sizesOf(sources);
    auto* source = new GrainMixGPUImageSource(selfReference(), resultSize(sizes), sources, maxTileSize(sizes),
                                              grainMixOutputFormat(sources[0]->source()->pixelFormat()));
    return imaging::Image::create(source->selfPointer());
}

// --- The switch

GrainBlurAndMixFilter::GrainBlurAndMixFilter(bool cacheTiles)
    : GPUAutoSwitchFilter((new GrainBlurAndMixFilterCPU(cacheTiles))->sharedFromThis(),
                          (new GrainBlurAndMixFilterGPU(cacheTiles))->sharedFromThis(), false)
{
}

GrainBlurAndMixFilter::~GrainBlurAndMixFilter() = default;

} // namespace oru::filtering
