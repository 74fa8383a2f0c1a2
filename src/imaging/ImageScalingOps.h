#pragma once
// Scaling kernels over tile grids of pixel views: exact halving, box reduction by a whole factor,
// two-tap linear passes, the final reduction step below two and the arbitrary-ratio downscale.
// Every kernel takes the source grid and rectangle, then the destination grid and rectangle, each
// rectangle in the pixel coordinates of its own grid, and writes only the destination rectangle.
// Results are fixed to the bit: integer means truncate, float sums run in a fixed order, and half
// samples are rounded back to half after every operation.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "assert/Assert.h"
#include "imaging/Half.h"
#include "imaging/ImageData.h"
#include "imaging/ManagedImageData.h"
#include "imaging/PixelIterator.h"
#include "imaging/TileGrid.h"
#include "imaging/TileLayout.h"
#include "math/Rect.h"
#include "math/Vec.h"
#include "util/SharedPtr.h"

namespace oru::imaging {

// One entry of a linear pass: the source column (row) of the first tap and the share of the
// second tap on the sample type's full scale.
template <class T> struct LinearWeight
{
    std::uint64_t index = 0;
    T weight{};
};

namespace detail {

// Intermediates up to this size live in the calling thread's kernel buffer.
constexpr std::uint64_t SmallIntermediateLimit = 0x400000;

// The calling thread's buffer for kernel intermediates: grows to the largest request, never
// shrinks, and is freed with the thread. It is not the scratch pad: text and assertion code use
// that one on the same thread while a kernel's intermediate is live.
std::uint8_t* kernelBuffer(std::uint64_t bytes);
std::uint64_t kernelBufferCapacity();

template <class T> struct SampleOps;

template <> struct SampleOps<std::uint8_t>
{
    using T = std::uint8_t;
    static T fullWeight() { return 255; }
    static T weight(std::uint32_t frac) { return static_cast<T>(frac); }
    static T lerp(T a, T b, T w)
    {
        return static_cast<T>((static_cast<std::uint32_t>(a) * (255u - w) + static_cast<std::uint32_t>(b) * w) / 255u);
    }
    static T mean4(T tl, T bl, T tr, T br)
    {
        return static_cast<T>((static_cast<std::uint32_t>(tl) + bl + tr + br) >> 2);
    }
    static T mean2(T a, T b) { return static_cast<T>((static_cast<std::uint32_t>(a) + b) >> 1); }
    static float toFloat(T v) { return static_cast<float>(v); }
    static T fromMean(float m) { return static_cast<T>(static_cast<std::uint32_t>(m)); }
};

template <> struct SampleOps<std::uint16_t>
{
    using T = std::uint16_t;
    static T fullWeight() { return 65535; }
    static T weight(std::uint32_t frac)
    {
        return static_cast<T>(static_cast<std::uint32_t>(static_cast<float>(frac) * 257.0f));
    }
    static T lerp(T a, T b, T w)
    {
        return static_cast<T>((static_cast<std::uint32_t>(a) * (65535u - w) + static_cast<std::uint32_t>(b) * w) /
                              65535u);
    }
    static T mean4(T tl, T bl, T tr, T br)
    {
        return static_cast<T>((static_cast<std::uint32_t>(tl) + bl + tr + br) >> 2);
    }
    static T mean2(T a, T b) { return static_cast<T>((static_cast<std::uint32_t>(a) + b) >> 1); }
    static float toFloat(T v) { return static_cast<float>(v); }
    static T fromMean(float m) { return static_cast<T>(static_cast<std::uint32_t>(m)); }
};

template <> struct SampleOps<std::uint32_t>
{
    using T = std::uint32_t;
    static T fullWeight() { return 0xFFFFFFFFu; }
    // The factor is 2^32 / 255 as it rounds in single precision; a product past the range is
    // the full weight.
    static T weight(std::uint32_t frac)
    {
        const float p = static_cast<float>(frac) * 16843010.0f;
        return p >= 4294967296.0f ? 0xFFFFFFFFu : static_cast<T>(p);
    }
    static T lerp(T a, T b, T w)
    {
        const std::uint64_t m = 0xFFFFFFFFu;
        return static_cast<T>((static_cast<std::uint64_t>(a) * (m - w) + static_cast<std::uint64_t>(b) * w) / m);
    }
    static T mean4(T tl, T bl, T tr, T br)
    {
        return static_cast<T>((static_cast<std::uint64_t>(tl) + bl + tr + br) >> 2);
    }
    static T mean2(T a, T b) { return static_cast<T>((static_cast<std::uint64_t>(a) + b) >> 1); }
    static float toFloat(T v) { return static_cast<float>(v); }
    // Means that round to 2^32 have no 32-bit value: they saturate.
    static T fromMean(float m) { return m >= 4294967296.0f ? 0xFFFFFFFFu : static_cast<T>(m); }
};

template <> struct SampleOps<float>
{
    using T = float;
    static T fullWeight() { return 1.0f; }
    static T weight(std::uint32_t frac) { return static_cast<float>(frac) * 0.003921568859f; }
    static T lerp(T a, T b, T w)
    {
        const float d = b - a;
        const float p = d * w;
        return p + a;
    }
    static T mean4(T tl, T bl, T tr, T br) { return (((tl + bl) + tr) + br) * 0.25f; }
    static T mean2(T a, T b) { return (a + b) * 0.5f; }
    static float toFloat(T v) { return v; }
    static T fromMean(float m) { return m; }
};

template <> struct SampleOps<Half>
{
    using T = Half;
    static T fullWeight() { return floatToHalf(1.0f); }
    static T weight(std::uint32_t frac) { return floatToHalf(static_cast<float>(frac) * 0.003921568859f); }
    // Half arithmetic: every operation in single precision, rounded back to half.
    static T add(T a, T b) { return floatToHalf(halfToFloat(a) + halfToFloat(b)); }
    static T lerp(T a, T b, T w)
    {
        const T d = floatToHalf(halfToFloat(b) - halfToFloat(a));
        const T p = floatToHalf(halfToFloat(d) * halfToFloat(w));
        return add(p, a);
    }
    static T mean4(T tl, T bl, T tr, T br)
    {
        T s = add(tl, bl);
        s = add(s, tr);
        s = add(s, br);
        return floatToHalf(halfToFloat(s) / 4.0f);
    }
    static T mean2(T a, T b) { return floatToHalf(halfToFloat(add(a, b)) / 2.0f); }
    static float toFloat(T v) { return halfToFloat(v); }
    static T fromMean(float m) { return floatToHalf(m); }
};

// A run of `count` pixels that every cursor walks by pointer steps (steps[k] pixels per step for
// cursor k); at least 1. Only cursors on existing tiles take part, else the run is one pixel.
template <class It> std::int64_t commonRun(std::int64_t remaining, It* const* its, const std::int32_t* steps, int n)
{
    std::int64_t run = remaining;
    for (int k = 0; k < n && run > 1; ++k) {
        if (!its[k]->validState())
            return 1;
        run = std::min(run, its[k]->quickRun(steps[k]));
    }
    return std::max<std::int64_t>(run, 1);
}

template <class T, int C>
util::SharedPtr<const ImageData<T, C>> constView(const util::SharedPtr<ImageData<T, C>>& v)
{
    return util::SharedPtr<const ImageData<T, C>>(v);
}

} // namespace detail

// Fills the table of a linear pass from dstCount positions onto srcCount: first pixels aligned,
// no half-pixel offset, an 8-bit fraction; an entry that would name the last source column as its
// first tap is pulled back by one with the full weight.
template <class T>
void computeLinearWeights(std::uint64_t dstCount, std::uint64_t srcCount, std::vector<LinearWeight<T>>& table)
{
    table.assign(dstCount, LinearWeight<T>());
    for (std::uint64_t x = 0; x < dstCount; ++x) {
        const std::uint64_t p = x * srcCount;
        std::uint64_t index = p / dstCount;
        const std::uint32_t frac = static_cast<std::uint32_t>((p * 256) / dstCount - index * 256);
        T weight = detail::SampleOps<T>::weight(frac);
        if (index >= srcCount - 1 && index != 0) {
            index -= 1;
            weight = detail::SampleOps<T>::fullWeight();
        }
        table[x].index = index;
        table[x].weight = weight;
    }
}

// A second grid that views the same pixel buffers; the destination's old cells are released.
template <class SrcCell, class DstCell> void copyTileGrid(const TileGrid<SrcCell>& src, TileGrid<DstCell>& dst)
{
    dst.resize(src.columns(), src.rows());
    for (std::uint64_t y = 0; y < src.rows(); ++y)
        for (std::uint64_t x = 0; x < src.columns(); ++x)
            dst(x, y) = src(x, y);
}

// Read-only views of a grid's tiles, for reading a grid that is written at the same time.
template <class T, int C> ConstImageDataGrid<T, C> readOnlyCopy(const ImageDataGrid<T, C>& grid)
{
    ConstImageDataGrid<T, C> out;
    copyTileGrid(grid, out);
    return out;
}

// Copies rows pixel by pixel as bit patterns; each row ends when either cursor can go no further,
// so it copies as many pixels as the narrower rectangle has.
template <class T, int C>
void copySameSize(const ConstImageDataGrid<T, C>& src, const math::Recti& srcRect, const ImageDataGrid<T, C>& dst,
                  const math::Recti& dstRect)
{
    if (dstRect.empty() || srcRect.empty())
        return;
    PixelInputIterator<T, C> in = makeInputIterator<T, C>(src, srcRect);
    PixelOutputIterator<T, C> out = makeOutputIterator<T, C>(dst, dstRect);
    const std::int32_t steps[2] = {1, 1};
    PixelIteratorBase* its[2] = {&out, &in};
    const std::int64_t width = std::max(dstRect.width(), srcRect.width());
    for (std::int32_t y = 0; y < dstRect.height(); ++y) {
        out.moveTo(0, y);
        in.moveTo(0, y);
        for (std::int64_t x = 0; x < width;) {
            const std::int64_t n = detail::commonRun(width - x, its, steps, 2);
            if (n > 1) {
                T* o = out.pixel();
                const T* i = in.pixel();
                const std::ptrdiff_t io = out.memoryDirection() * C, ii = in.memoryDirection() * C;
                for (std::int64_t k = 0; k < n; ++k, o += io, i += ii)
                    std::memmove(o, i, sizeof(T) * C);
                out.quickAdvance(n - 1);
                in.quickAdvance(n - 1);
            } else {
                std::memmove(out.pixel(), in.pixel(), sizeof(T) * C);
            }
            x += n;
            if (!out.moveRight(1) || !in.moveRight(1))
                break;
        }
    }
}

// Exact 2:1 reduction in both directions, or in one. Destination pixel (x, y) is the mean of the
// source block at twice its position; the last column or row of an odd size is not used. Rows are
// walked top to bottom and each from the left, and no source pixel before the one written is
// read, so source and destination may share their tiles when both rectangles start at (0, 0).
template <class T, int C, bool scaleHorizontal, bool scaleVertical>
void downscaleByTwo(const ConstImageDataGrid<T, C>& src, const math::Recti& srcRect, const ImageDataGrid<T, C>& dst,
                    const math::Recti& dstRect)
{
    static_assert(scaleHorizontal || scaleVertical);
    using Ops = detail::SampleOps<T>;
    ORU_ASSERT(!dstRect.empty());
    ORU_ASSERT((!scaleHorizontal || dstRect.width() == srcRect.width() / 2) &&
               (!scaleVertical || dstRect.height() == srcRect.height() / 2));
    if (dstRect.empty() || srcRect.empty())
        return;

    constexpr int K = (scaleHorizontal && scaleVertical) ? 4 : 2;
    constexpr std::int32_t S = scaleHorizontal ? 2 : 1;
    PixelOutputIterator<T, C> out = makeOutputIterator<T, C>(dst, dstRect);
    PixelInputIterator<T, C> in[K];
    for (int k = 0; k < K; ++k)
        in[k] = makeInputIterator<T, C>(src, srcRect);
    PixelIteratorBase* its[K + 1];
    std::int32_t steps[K + 1];
    its[0] = &out;
    steps[0] = 1;
    for (int k = 0; k < K; ++k) {
        its[k + 1] = &in[k];
        steps[k + 1] = S;
    }

    auto mean = [](const T* const* p, T* o) {
        for (int c = 0; c < C; ++c) {
            if constexpr (K == 4)
                o[c] = Ops::mean4(p[0][c], p[1][c], p[2][c], p[3][c]);
            else
                o[c] = Ops::mean2(p[0][c], p[1][c]);
        }
    };

    const std::int64_t width = dstRect.width();
    for (std::int32_t y = 0; y < dstRect.height(); ++y) {
        out.moveTo(0, y);
        if constexpr (K == 4) {
            in[0].moveTo(0, 2 * y);     // top left
            in[1].moveTo(0, 2 * y + 1); // bottom left
            in[2].moveTo(1, 2 * y);     // top right
            in[3].moveTo(1, 2 * y + 1); // bottom right
        } else if constexpr (scaleHorizontal) {
            in[0].moveTo(0, y);
            in[1].moveTo(1, y);
        } else {
            in[0].moveTo(0, 2 * y);
            in[1].moveTo(0, 2 * y + 1);
        }
        for (std::int64_t x = 0; x < width;) {
            const std::int64_t n = detail::commonRun(width - x, its, steps, K + 1);
            if (n > 1) {
                T* o = out.pixel();
                const std::ptrdiff_t io = out.memoryDirection() * C;
                const T* p[K];
                std::ptrdiff_t ip[K];
                for (int k = 0; k < K; ++k) {
                    p[k] = in[k].pixel();
                    ip[k] = in[k].memoryDirection() * S * C;
                }
                for (std::int64_t i = 0; i < n; ++i) {
                    mean(p, o);
                    o += io;
                    for (int k = 0; k < K; ++k)
                        p[k] += ip[k];
                }
                out.quickAdvance(n - 1);
                for (int k = 0; k < K; ++k)
                    in[k].quickAdvance((n - 1) * S);
            } else {
                const T* p[K];
                for (int k = 0; k < K; ++k)
                    p[k] = in[k].pixel();
                mean(p, out.pixel());
            }
            x += n;
            out.moveRight(1);
            for (int k = 0; k < K; ++k)
                in[k].moveRight(S);
        }
    }
}

// Halving in both directions from integer samples into linear float: each source sample is decoded
// through table (one entry per sample value) and the four decoded samples are averaged exactly as
// downscaleByTwo averages floats, so the result equals halving the decoded image, without it.
template <class TIn, int C>
void downscaleByTwoDecoded(const ConstImageDataGrid<TIn, C>& src, const math::Recti& srcRect,
                           const ImageDataGrid<float, C>& dst, const math::Recti& dstRect, const float* table)
{
    ORU_ASSERT(!dstRect.empty());
    ORU_ASSERT(dstRect.width() == srcRect.width() / 2 && dstRect.height() == srcRect.height() / 2);
    if (dstRect.empty() || srcRect.empty())
        return;
    PixelOutputIterator<float, C> out = makeOutputIterator<float, C>(dst, dstRect);
    PixelInputIterator<TIn, C> in[4];
    for (int k = 0; k < 4; ++k)
        in[k] = makeInputIterator<TIn, C>(src, srcRect);
    PixelIteratorBase* its[5] = {&out, &in[0], &in[1], &in[2], &in[3]};
    const std::int32_t steps[5] = {1, 2, 2, 2, 2};
    auto mean = [table](const TIn* const* p, float* o) {
        for (int c = 0; c < C; ++c)
            o[c] = detail::SampleOps<float>::mean4(table[p[0][c]], table[p[1][c]], table[p[2][c]], table[p[3][c]]);
    };
    const std::int64_t width = dstRect.width();
    for (std::int32_t y = 0; y < dstRect.height(); ++y) {
        out.moveTo(0, y);
        in[0].moveTo(0, 2 * y);     // top left
        in[1].moveTo(0, 2 * y + 1); // bottom left
        in[2].moveTo(1, 2 * y);     // top right
        in[3].moveTo(1, 2 * y + 1); // bottom right
        for (std::int64_t x = 0; x < width;) {
            const std::int64_t n = detail::commonRun(width - x, its, steps, 5);
            if (n > 1) {
                float* o = out.pixel();
                const std::ptrdiff_t io = out.memoryDirection() * C;
                const TIn* p[4];
                std::ptrdiff_t ip[4];
                for (int k = 0; k < 4; ++k) {
                    p[k] = in[k].pixel();
                    ip[k] = in[k].memoryDirection() * 2 * C;
                }
                for (std::int64_t i = 0; i < n; ++i) {
                    mean(p, o);
                    o += io;
                    for (int k = 0; k < 4; ++k)
                        p[k] += ip[k];
                }
                out.quickAdvance(n - 1);
                for (int k = 0; k < 4; ++k)
                    in[k].quickAdvance((n - 1) * 2);
            } else {
                const TIn* p[4];
                for (int k = 0; k < 4; ++k)
                    p[k] = in[k].pixel();
                mean(p, out.pixel());
            }
            x += n;
            out.moveRight(1);
            for (int k = 0; k < 4; ++k)
                in[k].moveRight(2);
        }
    }
}

// Box reduction by a whole factor N > 2: each destination pixel is r times the single-precision
// sum of its N x N block (column by column, top to bottom), r = 1 / (N * N) in single precision;
// integer results truncate. The source beyond N times the destination size is not read.
template <class T, int C>
void downscaleByN(const ConstImageDataGrid<T, C>& src, const math::Recti& srcRect, const ImageDataGrid<T, C>& dst,
                  const math::Recti& dstRect, std::int32_t N)
{
    using Ops = detail::SampleOps<T>;
    ORU_ASSERT(N > 2);
    ORU_ASSERT(!dstRect.empty());
    if (N < 1 || dstRect.empty() || srcRect.empty())
        return;
    ORU_ASSERT((dstRect.width() == srcRect.width() / N) && (dstRect.height() == srcRect.height() / N));

    PixelOutputIterator<T, C> out = makeOutputIterator<T, C>(dst, dstRect);
    const int count = N * N;
    std::vector<PixelInputIterator<T, C>> in;
    in.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
        in.push_back(makeInputIterator<T, C>(src, srcRect));
    std::vector<PixelIteratorBase*> its(static_cast<std::size_t>(count) + 1);
    std::vector<std::int32_t> steps(static_cast<std::size_t>(count) + 1, N);
    its[0] = &out;
    steps[0] = 1;
    for (int k = 0; k < count; ++k)
        its[static_cast<std::size_t>(k) + 1] = &in[static_cast<std::size_t>(k)];
    std::vector<const T*> p(static_cast<std::size_t>(count));
    std::vector<std::ptrdiff_t> ip(static_cast<std::size_t>(count));

    const float r = 1.0f / static_cast<float>(count);
    auto average = [&](T* o) {
        float acc[C] = {};
        for (int i = 0; i < N; ++i)
            for (int j = 0; j < N; ++j) {
                const T* s = p[static_cast<std::size_t>(j * N + i)];
                for (int c = 0; c < C; ++c)
                    acc[c] += Ops::toFloat(s[c]);
            }
        for (int c = 0; c < C; ++c)
            o[c] = Ops::fromMean(acc[c] * r);
    };

    const std::int64_t width = dstRect.width();
    for (std::int32_t y = 0; y < dstRect.height(); ++y) {
        out.moveTo(0, y);
        for (int i = 0; i < N; ++i)
            for (int j = 0; j < N; ++j)
                in[static_cast<std::size_t>(j * N + i)].moveTo(i, y * N + j);
        for (std::int64_t x = 0; x < width;) {
            const std::int64_t n = detail::commonRun(width - x, its.data(), steps.data(), count + 1);
            for (int k = 0; k < count; ++k) {
                p[static_cast<std::size_t>(k)] = in[static_cast<std::size_t>(k)].pixel();
                ip[static_cast<std::size_t>(k)] = in[static_cast<std::size_t>(k)].memoryDirection() * N * C;
            }
            T* o = out.pixel();
            const std::ptrdiff_t io = out.memoryDirection() * C;
            for (std::int64_t i = 0; i < n; ++i) {
                average(o);
                o += io;
                for (int k = 0; k < count; ++k)
                    p[static_cast<std::size_t>(k)] += ip[static_cast<std::size_t>(k)];
            }
            if (n > 1) {
                out.quickAdvance(n - 1);
                for (auto& it : in)
                    it.quickAdvance((n - 1) * N);
            }
            x += n;
            out.moveRight(1);
            for (auto& it : in)
                it.moveRight(N);
        }
    }
}

// Two-tap linear change of the width; rectangles of equal height. Reads only columns at or after
// the one it writes when the destination is not wider, so it may run in place from (0, 0).
template <class T, int C>
void resampleHorizontalLinear(const ConstImageDataGrid<T, C>& src, const math::Recti& srcRect,
                              const ImageDataGrid<T, C>& dst, const math::Recti& dstRect)
{
    using Ops = detail::SampleOps<T>;
    const std::int32_t dstW = dstRect.width(), rows = dstRect.height(), srcW = srcRect.width();
    if (srcW == dstW) {
        copySameSize<T, C>(src, srcRect, dst, dstRect);
        return;
    }
    if (dstRect.empty() || srcRect.empty())
        return;
    std::vector<LinearWeight<T>> table;
    computeLinearWeights<T>(static_cast<std::uint64_t>(dstW), static_cast<std::uint64_t>(srcW), table);
    PixelInputIterator<T, C> a = makeInputIterator<T, C>(src, srcRect);
    PixelInputIterator<T, C> b = makeInputIterator<T, C>(src, srcRect);
    PixelOutputIterator<T, C> out = makeOutputIterator<T, C>(dst, dstRect);
    for (std::int32_t y = 0; y < rows; ++y) {
        out.moveTo(0, y);
        a.moveTo(0, y);
        b.moveTo(0, y);
        std::int32_t pA = 0, pB = 0;
        for (std::int32_t x = 0; x < dstW;) {
            // A run by pointer while all three cursors stay in their current tile rows: the same
            // moves the steps below make, without their calls.
            if (a.validState() && b.validState() && out.validState() && a.memoryDirection() > 0 &&
                b.memoryDirection() > 0 && out.memoryDirection() > 0) {
                const std::int64_t step = static_cast<std::int64_t>(sizeof(T) * C);
                const auto& ca = a.cursor();
                const auto& cb = b.cursor();
                const std::int64_t aLo = pA - (ca.ptr - ca.begin) / step, aHi = pA + (ca.end - ca.ptr) / step;
                const std::int64_t bLo = pB - (cb.ptr - cb.begin) / step, bHi = pB + (cb.end - cb.ptr) / step;
                const std::int64_t outRun = out.quickRun(1);
                const T* baseA = reinterpret_cast<const T*>(ca.ptr);
                const T* baseB = reinterpret_cast<const T*>(cb.ptr);
                T* o = out.pixel();
                std::int32_t k = x;
                std::int64_t last = pA;
                for (; k < dstW && k - x < outRun; ++k, o += C) {
                    const std::int64_t i = static_cast<std::int64_t>(table[static_cast<std::size_t>(k)].index);
                    if (i < aLo || i >= aHi || i + 1 < bLo || i + 1 >= bHi)
                        break;
                    const T w = table[static_cast<std::size_t>(k)].weight;
                    const T* sa = baseA + (i - pA) * C;
                    const T* sb = baseB + (i + 1 - pB) * C;
                    for (int c = 0; c < C; ++c)
                        o[c] = Ops::lerp(sa[c], sb[c], w);
                    last = i;
                }
                if (k > x) {
                    a.quickAdvance(last - pA);
                    b.quickAdvance(last + 1 - pB);
                    pA = static_cast<std::int32_t>(last);
                    pB = pA + 1;
                    out.quickAdvance(k - 1 - x);
                    x = k - 1;
                    const bool step1 = out.moveRight(1);
                    const math::Vec2i destSize(dstW, rows);
                    ORU_IMAGING_CHECK(step1 || x + 1 >= destSize.x, "step || x + 1 >= destSize.x");
                    ++x;
                    continue;
                }
            }
            const std::int32_t i = static_cast<std::int32_t>(table[static_cast<std::size_t>(x)].index);
            const T w = table[static_cast<std::size_t>(x)].weight;
            if (i >= pA) {
                const bool step = a.moveRight(i - pA);
                ORU_ASSERT(step);
            } else {
                a.moveLeft(pA - i);
            }
            if (i + 1 >= pB) {
                const bool step = b.moveRight(i + 1 - pB);
                ORU_ASSERT(step);
            } else {
                b.moveLeft(pB - i - 1);
            }
            pA = i;
            pB = i + 1;
            const T* sa = a.pixel();
            const T* sb = b.pixel();
            T* o = out.pixel();
            for (int c = 0; c < C; ++c)
                o[c] = Ops::lerp(sa[c], sb[c], w);
            const bool step = out.moveRight(1);
            const math::Vec2i destSize(dstW, rows);
            ORU_ASSERT(step || x + 1 >= destSize.x);
            ++x;
        }
    }
}

// Two-tap linear change of the height; rectangles of equal width.
template <class T, int C>
void resampleVerticalLinear(const ConstImageDataGrid<T, C>& src, const math::Recti& srcRect,
                            const ImageDataGrid<T, C>& dst, const math::Recti& dstRect)
{
    using Ops = detail::SampleOps<T>;
    const std::int32_t rows = dstRect.height(), srcH = srcRect.height(), cols = srcRect.width();
    if (srcH == rows) {
        copySameSize<T, C>(src, srcRect, dst, dstRect);
        return;
    }
    if (dstRect.empty() || srcRect.empty())
        return;
    std::vector<LinearWeight<T>> table;
    computeLinearWeights<T>(static_cast<std::uint64_t>(rows), static_cast<std::uint64_t>(srcH), table);
    PixelInputIterator<T, C> a = makeInputIterator<T, C>(src, srcRect);
    PixelInputIterator<T, C> b = makeInputIterator<T, C>(src, srcRect);
    PixelOutputIterator<T, C> out = makeOutputIterator<T, C>(dst, dstRect);
    PixelIteratorBase* its[3] = {&out, &a, &b};
    const std::int32_t steps[3] = {1, 1, 1};
    const math::Vec2i srcSize(cols, srcH);
    for (std::int32_t y = 0; y < rows; ++y) {
        const std::int32_t i = static_cast<std::int32_t>(table[static_cast<std::size_t>(y)].index);
        const T w = table[static_cast<std::size_t>(y)].weight;
        out.moveTo(0, y);
        a.moveTo(0, i);
        b.moveTo(0, i < srcH - 1 ? i + 1 : i);
        for (std::int64_t next = 0; next < cols;) {
            const std::int64_t n = detail::commonRun(cols - next, its, steps, 3);
            const T* sa = a.pixel();
            const T* sb = b.pixel();
            T* o = out.pixel();
            const std::ptrdiff_t ia = a.memoryDirection() * C, ib = b.memoryDirection() * C,
                                 io = out.memoryDirection() * C;
            for (std::int64_t k = 0; k < n; ++k, sa += ia, sb += ib, o += io)
                for (int c = 0; c < C; ++c)
                    o[c] = Ops::lerp(sa[c], sb[c], w);
            if (n > 1) {
                out.quickAdvance(n - 1);
                a.quickAdvance(n - 1);
                b.quickAdvance(n - 1);
            }
            const std::int64_t x = next + n - 1;
            next = x + 1;
            const bool step1 = out.moveRight(1);
            const bool step2 = a.moveRight(1);
            const bool step3 = b.moveRight(1);
            ORU_ASSERT((step1 && step2 && step3) || (x + 1 >= srcSize.x));
        }
    }
}

// Holds an intermediate image: a view of the thread's kernel buffer, or a locked managed block.
template <class T, int C> struct KernelIntermediate
{
    util::SharedPtr<ManagedImageData<T, C>> block;
    util::SharedPtr<ImageData<T, C>> view;

    static std::uint64_t byteSize(std::int32_t width, std::int32_t height)
    {
        const std::uint64_t stride =
            ImageData<T, C>::computeStride(static_cast<std::uint32_t>(width), sizeof(T), C, 32);
        return stride * static_cast<std::uint64_t>(height) * sizeof(T);
    }

    static KernelIntermediate create(std::int32_t width, std::int32_t height)
    {
        KernelIntermediate m;
        const std::uint64_t stride =
            ImageData<T, C>::computeStride(static_cast<std::uint32_t>(width), sizeof(T), C, 32);
        const std::uint64_t bytes = byteSize(width, height);
        if (bytes <= detail::SmallIntermediateLimit) {
            T* mem = reinterpret_cast<T*>(detail::kernelBuffer(bytes));
            m.view = ImageData<T, C>::createOnBuffer(width, height, mem, stride, false);
        } else {
            m.block = ManagedImageData<T, C>::create(width, height);
            m.view = m.block->getImageData(0);
        }
        return m;
    }
};

// Reduction below two in both directions: a horizontal pass into an intermediate as wide as the
// destination and as tall as the source, then a vertical pass into the destination.
template <class T, int C>
void downscaleLinear(const ConstImageDataGrid<T, C>& src, const math::Recti& srcRect, const ImageDataGrid<T, C>& dst,
                     const math::Recti& dstRect)
{
    ORU_ASSERT(dstRect.height() * 2 > srcRect.height() && dstRect.width() * 2 > srcRect.width());
    if (dstRect.empty() || srcRect.empty())
        return;
    const std::int32_t dstW = dstRect.width(), srcH = srcRect.height();
    ImageDataGrid<T, C> gridA(1, 1);
    {
        KernelIntermediate<T, C> inter = KernelIntermediate<T, C>::create(dstW, srcH);
        gridA(0, 0) = inter.view;
        // inter.block goes here; the view in gridA keeps the managed block locked and alive.
    }
    const math::Recti rectI(0, 0, dstW, srcH);
    resampleHorizontalLinear<T, C>(src, srcRect, gridA, rectI);
    const ConstImageDataGrid<T, C> gridB = readOnlyCopy(gridA);
    resampleVerticalLinear<T, C>(gridB, rectI, dst, dstRect);
}

// Shrinks by any ratio: exact halvings while an axis is at least twice the destination, then one
// linear step below two. The halvings after the first and the horizontal part of the last step
// run in place in one intermediate made once. The axis order is part of the result: halvings in
// both directions first, then of the width alone, then of the height alone.
template <class T, int C>
void downscaleArbitrary(const ConstImageDataGrid<T, C>& src, const math::Recti& srcRect,
                        const ImageDataGrid<T, C>& dst, const math::Recti& dstRect)
{
    const std::int32_t sw = srcRect.width(), sh = srcRect.height();
    const std::int32_t dw = dstRect.width(), dh = dstRect.height();
    if (dstRect.empty())
        return;
    if (__builtin_expect(!(dw <= sw && dh <= sh), 0)) {
        ORU_IMAGING_CHECK(false, "dstRect.width() <= srcRect.width() && dstRect.height() <= srcRect.height()");
        // Never passed by callers; a plain two-tap resampling stays inside every buffer.
        if (!srcRect.empty())
            downscaleLinear<T, C>(src, srcRect, dst, dstRect);
        return;
    }
    const bool halveW = sw >= 2 * dw, halveH = sh >= 2 * dh;
    if (!halveW && !halveH) {
        downscaleLinear<T, C>(src, srcRect, dst, dstRect);
        return;
    }
    const std::int32_t W0 = halveW ? sw / 2 : sw;
    const std::int32_t H0 = halveH ? sh / 2 : sh;

    // All image memory is had before the destination is touched.
    ImageDataGrid<T, C> inter;
    TileGrid<util::SharedPtr<ManagedImageData<T, C>>> blocks;
    if (KernelIntermediate<T, C>::byteSize(W0, H0) <= detail::SmallIntermediateLimit) {
        inter = ImageDataGrid<T, C>(1, 1);
        inter(0, 0) = KernelIntermediate<T, C>::create(W0, H0).view;
    } else {
        const TileLayout layout(math::Vec2i(W0, H0), math::Vec2i(1024, 1024), math::Vec2i(0, 0), math::Vec2i(W0, H0));
        const std::uint64_t cols = static_cast<std::uint64_t>(layout.tileCount.x);
        const std::uint64_t rows = static_cast<std::uint64_t>(layout.tileCount.y);
        blocks = TileGrid<util::SharedPtr<ManagedImageData<T, C>>>(cols, rows);
        inter = ImageDataGrid<T, C>(cols, rows);
        for (std::uint64_t r = 0; r < rows; ++r)
            for (std::uint64_t c = 0; c < cols; ++c) {
                const math::Recti rect = layout.tileRect(static_cast<std::int32_t>(c), static_cast<std::int32_t>(r));
                blocks(c, r) = ManagedImageData<T, C>::create(rect.width(), rect.height());
                inter(c, r) = blocks(c, r)->getImageData(0);
            }
    }

    std::int32_t W = W0, H = H0;
    const math::Recti first(0, 0, W0, H0);
    if (halveW && halveH)
        downscaleByTwo<T, C, true, true>(src, srcRect, inter, first);
    else if (halveW)
        downscaleByTwo<T, C, true, false>(src, srcRect, inter, first);
    else
        downscaleByTwo<T, C, false, true>(src, srcRect, inter, first);

    while (2 * dw <= W && 2 * dh <= H) {
        const ConstImageDataGrid<T, C> view = readOnlyCopy(inter);
        downscaleByTwo<T, C, true, true>(view, math::Recti(0, 0, W, H), inter, math::Recti(0, 0, W / 2, H / 2));
        W /= 2;
        H /= 2;
    }
    while (2 * dw <= W) {
        const ConstImageDataGrid<T, C> view = readOnlyCopy(inter);
        downscaleByTwo<T, C, true, false>(view, math::Recti(0, 0, W, H), inter, math::Recti(0, 0, W / 2, H));
        W /= 2;
    }
    while (2 * dh <= H) {
        const ConstImageDataGrid<T, C> view = readOnlyCopy(inter);
        downscaleByTwo<T, C, false, true>(view, math::Recti(0, 0, W, H), inter, math::Recti(0, 0, W, H / 2));
        H /= 2;
    }

    const math::Recti srcLast(0, 0, W, H);
    ORU_IMAGING_CHECK(dh * 2 > H && dw * 2 > W,
                      "dstRect.height() * 2 > srcRect.height() && dstRect.width() * 2 > srcRect.width()");
    const ConstImageDataGrid<T, C> view = readOnlyCopy(inter);
    resampleHorizontalLinear<T, C>(view, srcLast, inter, math::Recti(0, 0, dw, H));
    resampleVerticalLinear<T, C>(view, math::Recti(0, 0, dw, H), dst, dstRect);
}

// Each kernel is compiled once for every sample type and channel count that a pixel format has
// (ImageScalingKernels*.cpp), not again in every file that calls it.
#define ORU_IMAGING_SCALING_KERNELS(PREFIX, T, C)                                                             \
    PREFIX template void copySameSize<T, C>(const ConstImageDataGrid<T, C>&, const math::Recti&,             \
                                            const ImageDataGrid<T, C>&, const math::Recti&);                 \
    PREFIX template void downscaleByTwo<T, C, true, true>(const ConstImageDataGrid<T, C>&, const math::Recti&, \
                                                          const ImageDataGrid<T, C>&, const math::Recti&);   \
    PREFIX template void downscaleByTwo<T, C, true, false>(const ConstImageDataGrid<T, C>&,                   \
                                                           const math::Recti&, const ImageDataGrid<T, C>&,    \
                                                           const math::Recti&);                               \
    PREFIX template void downscaleByTwo<T, C, false, true>(const ConstImageDataGrid<T, C>&,                   \
                                                           const math::Recti&, const ImageDataGrid<T, C>&,    \
                                                           const math::Recti&);                               \
    PREFIX template void downscaleByN<T, C>(const ConstImageDataGrid<T, C>&, const math::Recti&,             \
                                            const ImageDataGrid<T, C>&, const math::Recti&, std::int32_t);   \
    PREFIX template void resampleHorizontalLinear<T, C>(const ConstImageDataGrid<T, C>&, const math::Recti&, \
                                                        const ImageDataGrid<T, C>&, const math::Recti&);     \
    PREFIX template void resampleVerticalLinear<T, C>(const ConstImageDataGrid<T, C>&, const math::Recti&,   \
                                                      const ImageDataGrid<T, C>&, const math::Recti&);       \
    PREFIX template void downscaleLinear<T, C>(const ConstImageDataGrid<T, C>&, const math::Recti&,          \
                                               const ImageDataGrid<T, C>&, const math::Recti&);              \
    PREFIX template void downscaleArbitrary<T, C>(const ConstImageDataGrid<T, C>&, const math::Recti&,       \
                                                  const ImageDataGrid<T, C>&, const math::Recti&);

// The channel counts of the pixel formats, per sample type.
#define ORU_IMAGING_SCALING_KERNELS_OF(PREFIX, T)                                                             \
    ORU_IMAGING_SCALING_KERNELS(PREFIX, T, 1)                                                                 \
    ORU_IMAGING_SCALING_KERNELS(PREFIX, T, 3)                                                                 \
    ORU_IMAGING_SCALING_KERNELS(PREFIX, T, 4)

ORU_IMAGING_SCALING_KERNELS_OF(extern, std::uint8_t)
ORU_IMAGING_SCALING_KERNELS_OF(extern, std::uint16_t)
ORU_IMAGING_SCALING_KERNELS_OF(extern, std::uint32_t)
ORU_IMAGING_SCALING_KERNELS_OF(extern, Half)
ORU_IMAGING_SCALING_KERNELS_OF(extern, float)

} // namespace oru::imaging
