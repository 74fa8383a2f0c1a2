/*
 * Checks the kernels that shrink tiled images: halving, block means, the two linear passes and the
 * routine that combines them for arbitrary ratios. Most tests cut a plain image into tiles, run a
 * kernel, read the target back and compare it with hand-worked numbers or with Reference, which
 * repeats the steps on untiled pixels. Reference shares the sample arithmetic and weight tables
 * with the kernels, so these have tests of their own, and one large case avoids both. Comparisons
 * are exact, which makes rounding and the order of operations part of the contract. Other tests
 * cover in-place use, where intermediates are kept and how bad arguments are reported.
 */
#include "imaging/ImageScalingOps.h"

#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "AssertRecorder.h"
#include "ScalingTestImage.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using oru::math::Recti;
using oru::math::Vec2i;

namespace {

// The second corner is exclusive: corners(13, 9, 50, 38) covers 37 x 29 pixels.
Recti corners(int x0, int y0, int x1, int y1)
{
    return Recti(Vec2i(x0, y0), Vec2i(x1, y1));
}

// Turns the table into pairs that compare and print easily. The returned length counts too: the
// seven entries present beforehand must shrink or grow to one per target position.
template <class T> std::vector<std::pair<std::uint64_t, T>> weights(std::uint64_t dst, std::uint64_t src)
{
    std::vector<LinearWeight<T>> table(7); // stale entries must not matter
    computeLinearWeights<T>(dst, src, table);
    std::vector<std::pair<std::uint64_t, T>> out;
    for (const auto& e : table)
        out.emplace_back(e.index, e.weight);
    return out;
}

// Runs a kernel over whole images placed at the origin. Source and target use the same tile size,
// so a small value forces the kernel across tile borders. T and C are deduced from the input and
// must match the kernel's.
template <class T, int C>
PlainImage<T, C> runKernel(const PlainImage<T, C>& in, Vec2i dstSize, int tile,
                           void (*kernel)(const ConstImageDataGrid<T, C>&, const Recti&, const ImageDataGrid<T, C>&,
                                          const Recti&))
{
    auto src = gridOf(in, tile);
    auto dst = makeGrid<T, C>(dstSize.x, dstSize.y, tile);
    kernel(readOnlyCopy(src), Recti(0, 0, in.w, in.h), dst, Recti(0, 0, dstSize.x, dstSize.y));
    return readGrid(dst, tile, Recti(0, 0, dstSize.x, dstSize.y));
}

// Samples are listed row by row with the channels of a pixel together. The list may be shorter
// than the image but must not be longer, as the copy does not check the end.
template <class T, int C> PlainImage<T, C> image(int w, int h, std::initializer_list<T> samples)
{
    PlainImage<T, C> img(w, h);
    std::copy(samples.begin(), samples.end(), img.px.begin());
    return img;
}

// Reference of the reduction written straight from its steps, over plain images.
template <class T, int C> struct Reference
{
    using Ops = detail::SampleOps<T>;
    using Img = PlainImage<T, C>;

    // Halves one axis or both; the caller must ask for at least one. Integer division drops an odd
    // last column or row.
    static Img halve(const Img& s, bool h, bool v)
    {
        Img d(h ? s.w / 2 : s.w, v ? s.h / 2 : s.h);
        for (int y = 0; y < d.h; ++y)
            for (int x = 0; x < d.w; ++x)
                for (int c = 0; c < C; ++c) {
                    const int sx = h ? 2 * x : x, sy = v ? 2 * y : y;
                    // The block is passed top-left, bottom-left, top-right, bottom-right. The
                    // order matters for Half, where partial sums are rounded.
                    if (h && v)
                        d.at(x, y)[c] = Ops::mean4(s.at(sx, sy)[c], s.at(sx, sy + 1)[c], s.at(sx + 1, sy)[c],
                                                   s.at(sx + 1, sy + 1)[c]);
                    else if (h)
                        d.at(x, y)[c] = Ops::mean2(s.at(sx, sy)[c], s.at(sx + 1, sy)[c]);
                    else
                        d.at(x, y)[c] = Ops::mean2(s.at(sx, sy)[c], s.at(sx, sy + 1)[c]);
                }
        return d;
    }

    static Img horizontal(const Img& s, int dw)
    {
        if (dw == s.w)
            return s;
        std::vector<LinearWeight<T>> t;
        computeLinearWeights<T>(dw, s.w, t);
        Img d(dw, s.h);
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < dw; ++x) {
                const int i = static_cast<int>(t[x].index);
                // The right neighbour is held at the last column. This matters for a one-column
                // source, since the tables otherwise keep index + 1 inside the row.
                for (int c = 0; c < C; ++c)
                    d.at(x, y)[c] = Ops::lerp(s.at(i, y)[c], s.at(std::min(i + 1, s.w - 1), y)[c], t[x].weight);
            }
        return d;
    }

    static Img vertical(const Img& s, int dh)
    {
        if (dh == s.h)
            return s;
        std::vector<LinearWeight<T>> t;
        computeLinearWeights<T>(dh, s.h, t);
        Img d(s.w, dh);
        for (int y = 0; y < dh; ++y) {
            const int i = static_cast<int>(t[y].index);
            for (int x = 0; x < s.w; ++x)
                for (int c = 0; c < C; ++c)
                    d.at(x, y)[c] = Ops::lerp(s.at(x, i)[c], s.at(x, std::min(i + 1, s.h - 1))[c], t[y].weight);
        }
        return d;
    }

    // Halves both axes while both are at least twice the target, then the one axis that still is,
    // then blends horizontally before vertically. Each step rounds, so another order gives other
    // pixels. For 77x45 to 17x40 the height is too small to halve, so the width goes 77, 38, 19
    // and the linear passes do the rest. Target sizes must be positive, or the loops would not
    // end.
    static Img arbitrary(Img s, int dw, int dh)
    {
        while (s.w >= 2 * dw && s.h >= 2 * dh)
            s = halve(s, true, true);
        while (s.w >= 2 * dw)
            s = halve(s, true, false);
        while (s.h >= 2 * dh)
            s = halve(s, false, true);
        return vertical(horizontal(s, dw), dh);
    }
};

} // namespace

TEST(LinearWeightsTest, TablesOfTheWorkedSizes)
{
    using P8 = std::pair<std::uint64_t, std::uint8_t>;
    // Target x sits at x * 5 / 3 in the source, and the fraction is cut to 1/256 steps. For x = 1,
    // 5 * 256 / 3 = 426, which is index 1 with 426 - 256 = 170; for x = 2, 853 is index 3 with 85.
    EXPECT_EQ(weights<std::uint8_t>(3, 5), (std::vector<P8>{{0, 0}, {1, 170}, {3, 85}}));
    using P16 = std::pair<std::uint64_t, std::uint16_t>;
    // The same fractions scaled to the sample type: 170 * 257 = 43690 here, and 170 / 255 =
    // 0.6666667 for float.
    EXPECT_EQ(weights<std::uint16_t>(3, 5), (std::vector<P16>{{0, 0}, {1, 43690}, {3, 21845}}));
    using PF = std::pair<std::uint64_t, float>;
    EXPECT_EQ(weights<float>(3, 5), (std::vector<PF>{{0, 0.0f}, {1, 0.6666667f}, {3, 0.33333334f}}));
    // Enlarging pulls the entries on the last source column back with the full weight.
    EXPECT_EQ(weights<std::uint8_t>(4, 2), (std::vector<P8>{{0, 0}, {0, 128}, {0, 255}, {0, 255}}));
    // A single source column is never pulled back.
    EXPECT_EQ(weights<std::uint8_t>(2, 1), (std::vector<P8>{{0, 0}, {0, 128}}));
    // No target positions means an empty table, even though the vector came in with entries.
    EXPECT_TRUE(weights<std::uint8_t>(0, 5).empty());
}

TEST(LinearWeightsTest, FractionOf255IsTheFullWeightOfEveryType)
{
    // Position 999 * 1001 / 1000 is 999.999, whose fraction in 1/256 steps is 255. That is the
    // largest fraction possible, and every type must map it to its own full weight.
    EXPECT_EQ(weights<std::uint8_t>(1000, 1001)[999], (std::pair<std::uint64_t, std::uint8_t>(999, 255)));
    EXPECT_EQ(weights<std::uint16_t>(1000, 1001)[999].second, 65535);
    // 255 * 16843010 is larger than 32 bits can hold, so the weight has to end at the maximum
    // instead of wrapping to a small number.
    EXPECT_EQ(weights<std::uint32_t>(1000, 1001)[999].second, 0xFFFFFFFFu);
    EXPECT_EQ(weights<float>(1000, 1001)[999].second, 1.0f);
    EXPECT_EQ(weights<Half>(1000, 1001)[999].second, floatToHalf(1.0f));
    // The 32-bit factor is 2^32 / 255 as single precision rounds it.
    EXPECT_EQ(weights<std::uint32_t>(256, 1)[1].second, 16843010u);
    EXPECT_EQ(weights<std::uint32_t>(3, 5)[1].second, static_cast<std::uint32_t>(170.0f * 16843010.0f));
}

TEST(DownscaleByTwoTest, MeansOfEachSampleType)
{
    using K8 = void (*)(const ConstImageDataGrid<std::uint8_t, 1>&, const Recti&, const ImageDataGrid<std::uint8_t, 1>&,
                        const Recti&);
    K8 both8 = &downscaleByTwo<std::uint8_t, 1, true, true>;
    K8 horiz8 = &downscaleByTwo<std::uint8_t, 1, true, false>;
    // Blocks are read top-left, bottom-left, top-right, bottom-right: (0,0), (0,1), (1,0), (1,1).
    EXPECT_EQ(runKernel(image<std::uint8_t, 1>(2, 2, {255, 255, 255, 254}), Vec2i(1, 1), 4, both8).px[0], 254);
    EXPECT_EQ(runKernel(image<std::uint8_t, 1>(2, 1, {0, 1}), Vec2i(1, 1), 4, horiz8).px[0], 0);

    const std::uint32_t M = 0xFFFFFFFFu;
    // Four maximal samples must average to the maximum, which requires a sum wider than 32 bits.
    EXPECT_EQ(runKernel(image<std::uint32_t, 1>(2, 2, {M, M, M, M}), Vec2i(1, 1), 4,
                        &downscaleByTwo<std::uint32_t, 1, true, true>)
                  .px[0],
              M);
    EXPECT_EQ(runKernel(image<std::uint32_t, 1>(1, 2, {M, M - 1}), Vec2i(1, 1), 4,
                        &downscaleByTwo<std::uint32_t, 1, false, true>)
                  .px[0],
              M - 1);

    EXPECT_EQ(runKernel(image<float, 1>(2, 2, {-1.0f, 3.0f, -1.0f, 3.0f}), Vec2i(1, 1), 4,
                        &downscaleByTwo<float, 1, true, true>)
                  .px[0],
              1.0f);

    // Half partial sums round to half: 2048 + 1 + 1 + 1 runs 2050, 2052, 2054.
    const Half h2048 = floatToHalf(2048.0f), h1 = floatToHalf(1.0f);
    auto both16f = &downscaleByTwo<Half, 1, true, true>;
    EXPECT_EQ(halfToFloat(runKernel(image<Half, 1>(2, 2, {h2048, h1, h1, h1}), Vec2i(1, 1), 4, both16f).px[0]),
              513.5f);
    // With the large value last, the ones first add up to 3 without loss; 2051 then rounds to
    // 2052, and a quarter of that is 513. The difference from 513.5 above pins down the order of
    // the additions.
    EXPECT_EQ(halfToFloat(runKernel(image<Half, 1>(2, 2, {h1, h1, h1, h2048}), Vec2i(1, 1), 4, both16f).px[0]),
              513.0f);

    // Alpha is averaged like the colours.
    auto rgba = image<std::uint8_t, 4>(2, 2, {10, 20, 30, 0, 10, 20, 30, 255, 10, 20, 30, 0, 10, 20, 30, 255});
    auto out = runKernel(rgba, Vec2i(1, 1), 4, &downscaleByTwo<std::uint8_t, 4, true, true>);
    // The alphas 0, 255, 0 and 255 sum to 510, and 510 / 4 is cut to 127. The colours are not
    // weighted by alpha.
    EXPECT_EQ(std::vector<int>(out.px.begin(), out.px.end()), (std::vector<int>{10, 20, 30, 127}));
}

TEST(DownscaleByTwoTest, OddSizesDropTheLastColumnAndRow)
{
    auto img = randomImage<std::uint16_t, 3>(5, 3, 3);
    // 5 x 3 becomes 2 x 1. With the width halved alone, as below, all three rows stay and just the
    // last column is dropped.
    auto out = runKernel(img, Vec2i(2, 1), 2, &downscaleByTwo<std::uint16_t, 3, true, true>);
    EXPECT_EQ(out, (Reference<std::uint16_t, 3>::halve(img, true, true)));
    auto rows = runKernel(img, Vec2i(2, 3), 2, &downscaleByTwo<std::uint16_t, 3, true, false>);
    EXPECT_EQ(rows, (Reference<std::uint16_t, 3>::halve(img, true, false)));
}

TEST(DownscaleByTwoTest, EmptyDestinationIsReportedAndNothingWritten)
{
    AssertRecorder rec;
    auto src = gridOf(image<std::uint8_t, 1>(1, 2, {7, 9}), 4);
    auto dst = gridOf(image<std::uint8_t, 1>(1, 2, {42, 42}), 4);
    // The target rectangle has width 0, as half of one column gives. The call is reported and
    // returns with the 42s still in place.
    downscaleByTwo<std::uint8_t, 1, true, false>(readOnlyCopy(src), Recti(0, 0, 1, 2), dst, Recti(0, 0, 0, 2));
    EXPECT_EQ(rec.count("\"!dstRect.empty()\""), 1);
    EXPECT_EQ(readGrid(dst, 4, Recti(0, 0, 1, 2)).px, (std::vector<std::uint8_t>{42, 42}));
}

TEST(DownscaleByTwoTest, OffsetRectanglesAcrossTilesMatchOneTile)
{
    auto img = randomImage<float, 4>(37, 29, 4);
    auto src = makeGrid<float, 4>(60, 50, 8);
    writeGrid(src, 8, img, 13, 9);
    auto dst = makeGrid<float, 4>(40, 30, 8);
    AssertRecorder rec;
    // With tiles of 8 and a start at column 13, the second pair is columns 15 and 16, which lie in
    // different tiles; rows cross in the same way. The target starts inside a tile too, at (5, 3).
    downscaleByTwo<float, 4, true, true>(readOnlyCopy(src), corners(13, 9, 50, 38), dst, corners(5, 3, 23, 17));
    EXPECT_EQ(rec.count(), 0u);
    EXPECT_EQ(readGrid(dst, 8, corners(5, 3, 23, 17)), (Reference<float, 4>::halve(img, true, true)));
}

TEST(LinearPassTest, HorizontalAndVerticalWorkedRows)
{
    auto row = image<std::uint8_t, 1>(5, 1, {0, 30, 60, 90, 120});
    auto out = runKernel(row, Vec2i(3, 1), 4, &resampleHorizontalLinear<std::uint8_t, 1>);
    // Indices 0, 1 and 3 with weights 0, 170 and 85 give 0, then 30 + 30 * 170 / 255 = 50, then 90
    // + 30 * 85 / 255 = 100.
    EXPECT_EQ(out.px, (std::vector<std::uint8_t>{0, 50, 100}));

    // Enlarging 2 -> 4: the last two columns take the last source column.
    auto two = image<std::uint8_t, 1>(2, 1, {0, 200});
    // The blend divides by 255, so the full weight returns the second sample exactly: 200, not
    // 199.
    EXPECT_EQ(runKernel(two, Vec2i(4, 1), 4, &resampleHorizontalLinear<std::uint8_t, 1>).px,
              (std::vector<std::uint8_t>{0, 100, 200, 200}));

    // One source row feeds every destination row unchanged.
    auto one = image<std::uint16_t, 1>(3, 1, {1, 2, 65535});
    // There is no second row to blend with, so the lower neighbour must be held at row 0.
    EXPECT_EQ(runKernel(one, Vec2i(3, 4), 4, &resampleVerticalLinear<std::uint16_t, 1>).px,
              (std::vector<std::uint16_t>{1, 2, 65535, 1, 2, 65535, 1, 2, 65535, 1, 2, 65535}));
}

TEST(LinearPassTest, SingleSourceColumnToWiderReportsStepAndRepeatsIt)
{
    AssertRecorder rec;
    auto col = image<std::uint8_t, 1>(1, 2, {5, 6});
    auto out = runKernel(col, Vec2i(3, 2), 4, &resampleHorizontalLinear<std::uint8_t, 1>);
    // Each row repeats its single sample across the three columns, even though the case is
    // reported.
    EXPECT_EQ(out.px, (std::vector<std::uint8_t>{5, 5, 5, 6, 6, 6}));
    EXPECT_EQ(rec.count("\"step\""), 2); // once per row
}

TEST(LinearPassTest, ArithmeticOfTheWideAndFloatTypes)
{
    // 32-bit samples blend in 64 bits.
    const std::uint32_t M = 0xFFFFFFFFu;
    auto u = runKernel(image<std::uint32_t, 1>(5, 1, {M, 0, M, 0, M}), Vec2i(3, 1), 4,
                       &resampleHorizontalLinear<std::uint32_t, 1>);
    const std::uint64_t w1 = weights<std::uint32_t>(3, 5)[1].second;
    // The blend is between samples 0 and M, so the result equals the weight. Both products
    // together stay at or below M * M, which fits 64 bits.
    EXPECT_EQ(u.px[1], static_cast<std::uint32_t>((0 * (std::uint64_t(M) - w1) + std::uint64_t(M) * w1) / M));
    // Floats are not clamped.
    auto f = runKernel(image<float, 1>(5, 1, {-2.0f, 0.0f, 3.0f, 0.0f, 5.0f}), Vec2i(3, 1), 4,
                       &resampleHorizontalLinear<float, 1>);
    const float wf = 0.6666667f;
    // Compared exactly, so the form (b - a) * w + a matters: another arrangement of the same
    // formula could round differently.
    EXPECT_EQ(f.px[1], (3.0f - 0.0f) * wf + 0.0f);
    EXPECT_GT(f.px[1], 1.0f);
}

TEST(LinearPassTest, InPlaceHorizontalReductionEqualsSeparate)
{
    auto img = randomImage<Half, 3>(41, 6, 5);
    auto sep = runKernel(img, Vec2i(29, 6), 8, &resampleHorizontalLinear<Half, 3>);
    auto grid = gridOf(img, 8);
    // Source and target are the same grid. That can work for a reduction because target x reads
    // from column x * 41 / 29 onwards, which is not left of x, so a pass from left to right has
    // not yet overwritten what it still needs.
    resampleHorizontalLinear<Half, 3>(readOnlyCopy(grid), Recti(0, 0, 41, 6), grid, Recti(0, 0, 29, 6));
    EXPECT_EQ(readGrid(grid, 8, Recti(0, 0, 29, 6)), sep);
    EXPECT_EQ(sep, (Reference<Half, 3>::horizontal(img, 29)));
}

TEST(DownscaleLinearTest, IntermediateInTheThreadBufferUpTo4MiB)
{
    // Each case on a fresh thread so that its kernel buffer starts empty.
    auto capacityAfter = [](int dw, int sh) {
        std::uint64_t capacity = 0;
        std::thread([&] {
            auto src = makeGrid<std::uint8_t, 4>(1100, sh, 512);
            auto dst = makeGrid<std::uint8_t, 4>(dw, sh, 512);
            downscaleLinear<std::uint8_t, 4>(readOnlyCopy(src), Recti(0, 0, 1100, sh), dst, Recti(0, 0, dw, sh));
            capacity = detail::kernelBufferCapacity();
        }).join();
        return capacity;
    };
    // The intermediate has the target's width and the source's height: 1024 * 1024 pixels of 4
    // bytes are exactly 4 MiB, which still goes into the buffer. One more row is over the limit
    // and leaves the buffer unused.
    EXPECT_EQ(capacityAfter(1024, 1024), 0x400000u);
    EXPECT_EQ(capacityAfter(1024, 1025), 0u); // 0x401000 bytes: a managed block instead
}

TEST(DownscaleLinearTest, EqualsTheTwoPassesWhicheverMemoryHoldsTheIntermediate)
{
    for (const int h : {60, 1100}) { // 1000 x h float RGB: 12,000 bytes a row, managed above 349 rows
        auto img = randomImage<float, 3>(1300, h, 6);
        // The height ratio of 3/5 and 1000 of 1300 columns both stay under a factor of two, as
        // this kernel requires. 60 rows fit the thread buffer and 1100 do not, and the pixels must
        // be the same either way.
        const int dw = 1000, dh = h * 3 / 5;
        auto out = runKernel(img, Vec2i(dw, dh), 256, &downscaleLinear<float, 3>);
        EXPECT_EQ(out, (Reference<float, 3>::vertical(Reference<float, 3>::horizontal(img, dw), dh))) << h;
    }
}

TEST(DownscaleLinearTest, FactorOfTwoIsReportedAndStillResampled)
{
    AssertRecorder rec;
    auto img = randomImage<std::uint8_t, 1>(10, 10, 7);
    auto out = runKernel(img, Vec2i(5, 7), 4, &downscaleLinear<std::uint8_t, 1>);
    EXPECT_EQ(rec.count("\"dstRect.height() * 2 > srcRect.height() && dstRect.width() * 2 > srcRect.width()\""), 1);
    // At exactly half the width, target x reads column 2 * x with weight 0. Every other column is
    // therefore taken as it is, not averaged as a halving would do.
    EXPECT_EQ(out, (Reference<std::uint8_t, 1>::vertical(Reference<std::uint8_t, 1>::horizontal(img, 5), 7)));
}

TEST(DownscaleArbitraryTest, LargeRgba8TiledImageMatchesAPlainReference)
{
    // Straight integer arithmetic of the steps, independent of the kernels' helpers.
    auto img = randomImage<std::uint8_t, 4>(3000, 2000, 8);
    using Img = PlainImage<std::uint8_t, 4>;
    auto halve = [](const Img& s) {
        Img d(s.w / 2, s.h / 2);
        for (int y = 0; y < d.h; ++y)
            for (int x = 0; x < d.w; ++x)
                for (int c = 0; c < 4; ++c)
                    d.at(x, y)[c] = static_cast<std::uint8_t>(
                        (s.at(2 * x, 2 * y)[c] + s.at(2 * x, 2 * y + 1)[c] + s.at(2 * x + 1, 2 * y)[c] +
                         s.at(2 * x + 1, 2 * y + 1)[c]) >>
                        2);
        return d;
    };
    // The fourth halving is ruled out, as 375 is below 2 * 300. The height has already reached
    // 250, so just the horizontal blend remains.
    Img r = halve(halve(halve(img))); // 375 x 250
    Img expected(300, 250);
    for (int x = 0; x < 300; ++x) {
        const std::uint64_t p = std::uint64_t(x) * 375;
        const int i = static_cast<int>(p / 300);
        // For x = 1, p is 375: the index is 1 and the weight 375 * 256 / 300 - 256 = 64. The last
        // target, x = 299, has index 373, so i + 1 stays inside the 375 columns.
        const unsigned w = static_cast<unsigned>(p * 256 / 300 - std::uint64_t(i) * 256);
        for (int y = 0; y < 250; ++y)
            for (int c = 0; c < 4; ++c)
                expected.at(x, y)[c] =
                    static_cast<std::uint8_t>((r.at(i, y)[c] * (255u - w) + r.at(i + 1, y)[c] * w) / 255u);
    }
    auto src = gridOf(img, 256);
    auto dst = makeGrid<std::uint8_t, 4>(300, 250, 256);
    AssertRecorder rec;
    downscaleArbitrary<std::uint8_t, 4>(readOnlyCopy(src), Recti(0, 0, 3000, 2000), dst, Recti(0, 0, 300, 250));
    EXPECT_EQ(rec.count(), 0u);
    EXPECT_EQ(readGrid(dst, 256, Recti(0, 0, 300, 250)), expected);
}

TEST(DownscaleArbitraryTest, SmallAndLargeIntermediateAtTheLimit)
{
    // One channel, first halving 4096 wide: 1024 rows fill exactly 4 MiB, 1025 go to managed blocks.
    for (const int sh : {2048, 2050}) {
        std::uint64_t capacity = 0;
        bool same = false;
        // Runs on a thread of its own so that the capacity read at the end belongs to this case
        // alone. The results leave by reference and are checked after join.
        std::thread([&] {
            auto img = randomImage<std::uint8_t, 1>(8192, sh, 9);
            auto out = runKernel(img, Vec2i(3000, 700), 1024, &downscaleArbitrary<std::uint8_t, 1>);
            capacity = detail::kernelBufferCapacity();
            same = out == Reference<std::uint8_t, 1>::arbitrary(img, 3000, 700);
        }).join();
        EXPECT_TRUE(same) << sh;
        // A capacity of 0 also means that the later linear steps did not use the buffer, although
        // their 3000 x 1025 bytes would have fitted.
        EXPECT_EQ(capacity, sh == 2048 ? 0x400000u : 0u);
    }
}

TEST(DownscaleArbitraryTest, RectanglesAwayFromTheOrigin)
{
    auto img = randomImage<std::uint16_t, 4>(90, 70, 10);
    auto src = makeGrid<std::uint16_t, 4>(900, 400, 64);
    writeGrid(src, 64, img, 700, 300);
    auto dst = makeGrid<std::uint16_t, 4>(100, 100, 64);
    // 90x70 to 21x32 halves both axes once to 45x35 and then the width alone to 22, before the
    // linear passes. Both rectangles start inside a tile, so offsets must be carried through each
    // step.
    downscaleArbitrary<std::uint16_t, 4>(readOnlyCopy(src), corners(700, 300, 790, 370), dst, corners(50, 60, 71, 92));
    EXPECT_EQ(readGrid(dst, 64, corners(50, 60, 71, 92)), (Reference<std::uint16_t, 4>::arbitrary(img, 21, 32)));
}

template <class P> class ScalingAllTypesTest : public ::testing::Test
{
};
// Packs sample type and channel count into one type, because a typed test takes a single type
// parameter.
template <class T, int C> struct Combo
{
    using Type = T;
    static constexpr int Channels = C;
};
using AllCombos =
    ::testing::Types<Combo<std::uint8_t, 1>, Combo<std::uint8_t, 3>, Combo<std::uint8_t, 4>, Combo<std::uint16_t, 1>,
                     Combo<std::uint16_t, 3>, Combo<std::uint16_t, 4>, Combo<std::uint32_t, 1>, Combo<std::uint32_t, 3>,
                     Combo<std::uint32_t, 4>, Combo<float, 1>, Combo<float, 3>, Combo<float, 4>, Combo<Half, 1>,
                     Combo<Half, 3>, Combo<Half, 4>>;
// Must come before the typed tests of this suite; each of them then runs once for every
// combination.
TYPED_TEST_SUITE(ScalingAllTypesTest, AllCombos);

TYPED_TEST(ScalingAllTypesTest, ArbitraryRatiosMatchTheReference)
{
    using T = typename TypeParam::Type;
    constexpr int C = TypeParam::Channels;
    // Halving in both axes, the width alone, the height alone, none, and exact factors of two.
    const std::vector<std::pair<Vec2i, Vec2i>> cases = {
        {{77, 45}, {10, 9}}, {{77, 45}, {17, 40}}, {{40, 77}, {35, 17}}, {{31, 29}, {20, 17}},
        {{64, 32}, {32, 16}}, {{65, 33}, {32, 16}}, {{23, 19}, {23, 19}}};
    for (const auto& [s, d] : cases) {
        // The seed follows from the sizes, so a failing case produces the same pixels again.
        auto img = randomImage<T, C>(s.x, s.y, static_cast<unsigned>(s.x * 100 + d.x));
        // For 64x32 to 32x16 one halving already reaches the target, and for 23x19 no step is
        // needed at all, so these cases cover the paths where both linear passes have nothing to
        // do.
        auto out = runKernel(img, d, 16, &downscaleArbitrary<T, C>);
        EXPECT_TRUE(out == (Reference<T, C>::arbitrary(img, d.x, d.y))) << s.x << "x" << s.y << " -> " << d.x << "x" << d.y;
    }
}

TYPED_TEST(ScalingAllTypesTest, HalvingInPlaceEqualsHalvingIntoASeparateGrid)
{
    using T = typename TypeParam::Type;
    constexpr int C = TypeParam::Channels;
    auto img = randomImage<T, C>(45, 38, 11);
    auto separate = runKernel(img, Vec2i(22, 19), 16, &downscaleByTwo<T, C, true, true>);
    auto grid = gridOf(img, 16);
    // Writes into the grid it reads from. Target (x, y) is built from the block starting at (2x,
    // 2y), which does not lie before it, so going forward through the rows does not destroy pixels
    // still to be read.
    downscaleByTwo<T, C, true, true>(readOnlyCopy(grid), Recti(0, 0, 45, 38), grid, Recti(0, 0, 22, 19));
    EXPECT_TRUE(readGrid(grid, 16, Recti(0, 0, 22, 19)) == separate);
    EXPECT_TRUE(separate == (Reference<T, C>::halve(img, true, true)));
}

TEST(DownscaleByNTest, TruncatedMeansOfBlocks)
{
    auto img = randomImage<std::uint8_t, 1>(10, 6, 12);
    auto src = gridOf(img, 4);
    auto dst = makeGrid<std::uint8_t, 1>(3, 2, 4);
    // 10 / 3 leaves three blocks across, and column 9 is not used.
    downscaleByN<std::uint8_t, 1>(readOnlyCopy(src), Recti(0, 0, 10, 6), dst, Recti(0, 0, 3, 2), 3);
    auto out = readGrid(dst, 4, Recti(0, 0, 3, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            float sum = 0; // column by column, in single precision
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    sum += img.at(3 * x + i, 3 * y + j)[0];
            // The sum is multiplied by the rounded reciprocal instead of being divided by 9, and
            // then truncated. The expected value does the same, as a true division could differ by
            // one.
            EXPECT_EQ(out.at(x, y)[0], static_cast<std::uint8_t>(sum * (1.0f / 9.0f))) << x << "," << y;
        }
}

TEST(DownscaleByNTest, ConstantBlocks)
{
    // Averages one n x n block of equal samples. The sample type follows from the argument, which
    // is why the calls cast their numbers; with tiles of 8, a block of 11 spans four tiles.
    auto constant = [](auto v, int n) {
        using T = decltype(v);
        PlainImage<T, 1> img(n, n);
        std::fill(img.px.begin(), img.px.end(), v);
        auto src = gridOf(img, 8);
        auto dst = makeGrid<T, 1>(1, 1, 8);
        downscaleByN<T, 1>(readOnlyCopy(src), Recti(0, 0, n, n), dst, Recti(0, 0, 1, 1), n);
        return dst(0, 0)->pixelAt(0, 0)[0];
    };
    // 1 / 121 rounds low in single precision, so truncation loses one.
    EXPECT_EQ(constant(std::uint8_t(1), 11), 0);
    EXPECT_EQ(constant(std::uint16_t(1), 11), 0);
    // The sum 121 * 255 times a reciprocal that is slightly too small lands just under 255 and is
    // cut to 254.
    EXPECT_EQ(constant(std::uint8_t(255), 11), 254);
    EXPECT_EQ(constant(std::uint8_t(255), 3), 255);
    // 1 / 16 is exact in single precision, so no value may change here.
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(constant(std::uint8_t(v), 4), v);
    EXPECT_EQ(constant(std::uint16_t(65535), 4), 65535);
    // 32-bit means past the single-precision range saturate.
    EXPECT_EQ(constant(std::uint32_t(0xFFFFFF80u), 3), 0xFFFFFFFFu);

    PlainImage<float, 1> inf(3, 3);
    inf.px[4] = INFINITY;
    auto g = gridOf(inf, 8);
    auto d = makeGrid<float, 1>(1, 1, 8);
    downscaleByN<float, 1>(readOnlyCopy(g), Recti(0, 0, 3, 3), d, Recti(0, 0, 1, 1), 3);
    EXPECT_EQ(d(0, 0)->pixelAt(0, 0)[0], INFINITY);
    inf.px[5] = -INFINITY;
    // The tiles hold their own copy of the samples, so the changed image has to be written again.
    // One infinity gives an infinite mean; two of opposite sign give NaN.
    writeGrid(g, 8, inf);
    downscaleByN<float, 1>(readOnlyCopy(g), Recti(0, 0, 3, 3), d, Recti(0, 0, 1, 1), 3);
    EXPECT_TRUE(std::isnan(d(0, 0)->pixelAt(0, 0)[0]));
}

TEST(DownscaleByNTest, BadArgumentsAreReported)
{
    AssertRecorder rec;
    auto img = randomImage<std::uint8_t, 4>(8, 8, 13);
    auto src = gridOf(img, 8);
    auto dst = gridOf(image<std::uint8_t, 4>(4, 4, {}), 8);
    downscaleByN<std::uint8_t, 4>(readOnlyCopy(src), Recti(0, 0, 8, 8), dst, Recti(0, 0, 4, 4), 2);
    EXPECT_EQ(rec.count("\"N > 2\""), 1);
    // A factor of 2 is reported but still carried out, and gives the same pixels as the halving
    // kernel.
    EXPECT_EQ(readGrid(dst, 8, Recti(0, 0, 4, 4)), (Reference<std::uint8_t, 4>::halve(img, true, true)));
    rec.clear();
    downscaleByN<std::uint8_t, 4>(readOnlyCopy(src), Recti(0, 0, 8, 8), dst, Recti(0, 0, 0, 4), 3);
    EXPECT_EQ(rec.count("\"!dstRect.empty()\""), 1);
    rec.clear();
    // 8 / 3 allows two blocks across, so asking for three breaks the required size relation.
    downscaleByN<std::uint8_t, 4>(readOnlyCopy(src), Recti(0, 0, 8, 8), dst, Recti(0, 0, 3, 2), 3);
    EXPECT_EQ(rec.count("(dstRect.width() == srcRect.width() / N) && (dstRect.height() == srcRect.height() / N)"), 1);
}

TEST(CopyTileGridTest, SharesTheViewsAndReleasesSurplusCells)
{
    auto a = makeGrid<std::uint8_t, 1>(20, 10, 8);
    ConstImageDataGrid<std::uint8_t, 1> b(5, 5); // more cells than a: the surplus goes
    auto extra = ImageData<std::uint8_t, 1>::createShared(1, 1);
    b(4, 4) = extra;
    copyTileGrid(a, b);
    EXPECT_EQ(b.columns(), 3u);
    EXPECT_EQ(b.rows(), 2u);
    EXPECT_EQ(b.cells().size(), 6u);
    // Back to the single reference held here, so the surplus cell has let go of its image.
    EXPECT_EQ(extra.refCount(), 1);
    a(2, 1)->pixelAt(1, 1)[0] = 77;
    // A write through one grid is visible through the other: the cells share pixels, and just the
    // grid structure is copied.
    EXPECT_EQ(b(2, 1)->pixelAt(1, 1)[0], 77);

    ImageDataGrid<std::uint8_t, 1> none(0, 4);
    // A grid without columns still passes on its row count, and the target gives up all its cells.
    copyTileGrid(none, b);
    EXPECT_EQ(b.cells().size(), 0u);
    EXPECT_EQ(b.rows(), 4u);
}

TEST(CopySameSizeTest, EachRowCopiesAsManyPixelsAsTheNarrowerRectangle)
{
    auto img = image<std::uint8_t, 1>(5, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    auto narrow = makeGrid<std::uint8_t, 1>(3, 2, 4);
    copySameSize<std::uint8_t, 1>(readOnlyCopy(gridOf(img, 4)), Recti(0, 0, 5, 2), narrow, Recti(0, 0, 3, 2));
    // Each row starts anew at the left edge, so the second row begins with 6 and not with 4.
    EXPECT_EQ(readGrid(narrow, 4, Recti(0, 0, 3, 2)).px, (std::vector<std::uint8_t>{1, 2, 3, 6, 7, 8}));

    auto wide = gridOf(image<std::uint8_t, 1>(5, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 4);
    copySameSize<std::uint8_t, 1>(readOnlyCopy(gridOf(img, 4)), corners(2, 0, 5, 2), wide, Recti(0, 0, 5, 2));
    // Three source columns go into a target five wide; the last two columns of each row keep what
    // they held.
    EXPECT_EQ(readGrid(wide, 4, Recti(0, 0, 5, 2)).px, (std::vector<std::uint8_t>{3, 4, 5, 0, 0, 8, 9, 10, 0, 0}));
}

TEST(DownscaleLinearTest, EqualSizesCopyBitForBit)
{
    PlainImage<Half, 4> img(3, 2);
    const std::uint16_t bits[] = {0x7E01, 0x7C00, 0xFC00, 0x8000, 0x0001, 0x3C00};
    // Cycles six raw bit patterns through the 24 samples. Equal sizes must copy them, since a
    // blend could change the bits even at weight 0.
    for (std::size_t i = 0; i < img.px.size(); ++i)
        img.px[i] = Half{bits[i % 6]};
    EXPECT_EQ(runKernel(img, Vec2i(3, 2), 2, &downscaleLinear<Half, 4>), img);
}

TEST(DownscaleArbitraryTest, DestinationLargerThanTheSourceIsReportedAndStaysInItsBuffers)
{
    AssertRecorder rec;
    auto img = randomImage<std::uint8_t, 3>(10, 20, 14);
    auto out = runKernel(img, Vec2i(12, 5), 8, &downscaleArbitrary<std::uint8_t, 3>);
    EXPECT_EQ(rec.count("\"dstRect.width() <= srcRect.width() && dstRect.height() <= srcRect.height()\""), 1);
    // The expected image blends straight from 20 rows to 5, so rows are taken at 4 * y.
    // Reference::arbitrary would have halved the height twice first; once the size check has
    // reported, no halving takes place.
    EXPECT_EQ(out, (Reference<std::uint8_t, 3>::vertical(Reference<std::uint8_t, 3>::horizontal(img, 12), 5)));
}
