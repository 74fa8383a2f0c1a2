// The sinter composites on their CPU twins: curve images against the curve written out in the test,
// the lemming types and parameters through the composite, the transfer results and the dual blend.

#include "filters/DualSinterFilter.h"
#include "filters/SinterFilter.h"

#include "filters/ColumnLemming.h"
#include "filters/LocalContrastCurves.h"
#include "filters/TileHistogramFilter.h"
#include "filters/TileTransferFunctionFilterCPU.h"
#include "filtering/GPUAutoSwitchFilter.h"

#include "LocalContrastFilterFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace oru;
using namespace oru::imaging;
using namespace oru::imaging::test;
using namespace oru::filters::test;
using namespace oru::filtering;
using oru::math::Vec2i;

namespace {

using Curves = PlainImage<std::uint8_t, 4>;

// The GPU switch is static and outlives a test, so it is set before each one and reset afterwards.
// The float formats expected below depend on it: with the GPU twins the results would come as half
// floats.
class SinterComposites : public ::testing::Test
{
protected:
    void SetUp() override { GPUAutoSwitchFilter::setGlobalGPUFiltering(false); }
    void TearDown() override { GPUAutoSwitchFilter::resetSwitchesForTesting(); }
};

// Produces the histograms that the reference curves start from: one row of pixels per row of
// tiles, with width pixels side by side for each tile. Tile size and width must match those of the
// composite under test, or the curves would belong to other tiles.
FloatImage histogramsOf(const util::SharedPtr<Image>& input, float tileSize, float width)
{
    FilterReference h = TileHistogramGSSwitchFilter::create(false, PfRGBA8, DefaultHistogramMetrics());
    h->lock()->setParameter("tileSize", tileSize, tileSize);
    h->lock()->setParameter("histogramWidth", width);
    return readFloats(resultOf(h, {input}));
}

// Per bin the share of the tile's Gaussian-smoothed histogram at or below it: full weight left of
// the bin, the bin's own position v at the bin, nothing right of it; taps outside the tile's block
// count in the weight sum only. In 8 bits, as the lemming stage reads it.
Curves shareCurves(const FloatImage& h, int W, float sigma)
{
    Curves out(h.w, h.h);
    for (int y = 0; y < h.h; ++y)
        for (int x = 0; x < h.w; ++x) {
            // Integer division finds the first bin of the tile's block: x = 130 with W = 64 gives
            // s = 128 and v = 2 / 63, about 0.032.
            const int s = x / W * W;
            const double v = double(x - s) / double(W - 1);
            double S = 0, B[3] = {}, LB[3] = {};
            // With sigma 7 the taps run from floor(-13.5) = -14 to 13, which makes 28 of them.
            for (int d = int(std::floor(0.5 - 2.0 * sigma)); d < 2.0 * sigma; ++d) {
                // The peak is at d = v - 1, so it slides from the left neighbour for the first bin
                // to the bin itself for the last. The divisor is sigma squared, without the usual
                // factor 2.
                const double w = std::exp(-(d + 1 - v) * (d + 1 - v) / (double(sigma) * sigma));
                // Added before the block test on purpose. S divides both sums below and would
                // cancel out but for the 1e-5, so it decides how much that constant weighs near
                // the block's ends.
                S += w;
                const int u = x + d;
                if (u < s || u >= s + W)
                    continue;
                for (int c = 0; c < 3; ++c) {
                    B[c] += w * h.at(u, y)[c];
                    // The clamp yields the three cases: for d < 0 it is 1, for d = 0 it is v, and
                    // for d > 0 it is 0.
                    LB[c] += w * std::clamp(v - d, 0.0, 1.0) * h.at(u, y)[c];
                }
            }
            // The 1e-5 keeps an empty histogram from dividing zero by zero: such a bin gets share
            // 0. Rounding is to the nearest level, so a share of 0.5 becomes 128.
            for (int c = 0; c < 3; ++c)
                out.at(x, y)[c] = std::uint8_t(std::lround(255.0 * std::clamp((LB[c] / S) / (B[c] / S + 1e-5), 0.0, 1.0)));
            out.at(x, y)[3] = 255;
        }
    return out;
}

// Lemming with no rise allowed: per column the cross-fade of the running minimum from the left and
// the running maximum from the right.
Curves minMaxCrossFade(const Curves& in, int n)
{
    // The width must be a multiple of n, since blocks of n columns are read without a bounds
    // check.
    Curves out(in.w, in.h);
    std::vector<int> lo(n), hi(n);
    for (int y = 0; y < in.h; ++y)
        for (int s = 0; s < in.w; s += n)
            for (int c = 0; c < 4; ++c) {
                // 255 is neutral for the minimum, as 0 is for the maximum below, so the first
                // entry is just the sample itself.
                for (int i = 0; i < n; ++i)
                    lo[i] = std::min<int>(in.at(s + i, y)[c], i ? lo[i - 1] : 255);
                // Runs backwards because each entry needs the one to its right.
                for (int i = n - 1; i >= 0; --i)
                    hi[i] = std::max<int>(in.at(s + i, y)[c], i < n - 1 ? hi[i + 1] : 0);
                // The weights add up to n + 1, so neither end is taken purely from one side. For n
                // = 4 and the samples 10, 30, 20, 40 the minimum stays 10 and the maximum 40,
                // which gives 16, 22, 28, 34. The division truncates.
                for (int i = 0; i < n; ++i)
                    out.at(s + i, y)[c] = std::uint8_t((lo[i] * (n - i) + hi[i] * (i + 1)) / (n + 1));
            }
    return out;
}

// Largest gap between two samples, alpha included. The size check is an EXPECT because an ASSERT
// cannot be used in a function that returns a value; the loop therefore stops at the shorter
// image.
int maxDifference(const Curves& a, const Curves& b)
{
    EXPECT_EQ(Vec2i(a.w, a.h), Vec2i(b.w, b.h));
    int d = 0;
    for (size_t i = 0; i < std::min(a.px.size(), b.px.size()); ++i)
        d = std::max(d, std::abs(int(a.px[i]) - int(b.px[i])));
    return d;
}

// Requests a new result on each call, so a test can change parameters on the same filter and call
// again to see their effect.
Curves curvesOf(const FilterReference& sinter, const util::SharedPtr<Image>& input)
{
    auto result = resultOf(sinter, {input});
    EXPECT_EQ(PfRGBA8, result->source()->pixelFormat());
    return readImage<PfRGBA8, std::uint8_t, 4>(result);
}

} // namespace

TEST_F(SinterComposites, CurveImageIsTheSlopeBoundedShareBelowEachLevel)
{
    const auto input = tiledImage<PfRGB8>(photoLike(400, 300), 128);
    FilterReference sinter = SinterFilter::create(2, false);
    // Compared as a list, so a renamed parameter fails here and so does a changed order.
    EXPECT_EQ((std::vector<std::string>{"histogramWidth", "sigma2", "tileSize", "maxDeriv", "maxDerivLeft",
                                        "maxDerivRight", "lemmingType"}),
              parameterNames(sinter));
    {
        // The lock object lives until the end of this block and is gone before the filter is run.
        auto locked = sinter->lock();
        locked->setParameter("tileSize", 0.05f, 0.05f);
        locked->setParameter("sigma2", 7.0f);
        locked->setParameter("maxDeriv", 0.0f); // the one-sided limits, both 0, come into force
    }
    const Curves got = curvesOf(sinter, input);
    // Diagonal 500: 25-pixel tiles, 16 x 12 of them, one 64-level curve per tile.
    ASSERT_EQ(Vec2i(16 * 64, 12), Vec2i(got.w, got.h));
    // Sigma and tile size repeat what was set on the filter. The width of 64 was not set, so the
    // test also relies on the composite's default.
    const Curves share = shareCurves(histogramsOf(input, 0.05f, 64.0f), 64, 7.0f);
    // One 8-bit level of tolerance. The share is rounded to 8 bits before the cross-fade, in the
    // same order as in the composite.
    EXPECT_LE(maxDifference(minMaxCrossFade(share, 64), got), 1);

    // A positive "maxDeriv" overrides the one-sided limits.
    sinter->lock()->setParameter("maxDeriv", 2.0f);
    const Curves limited = curvesOf(sinter, input);
    // More than 10 levels is well beyond rounding, so the new limit really took effect. Without
    // this, the equality below could hold merely because no limit has any influence.
    EXPECT_GT(maxDifference(limited, got), 10);
    sinter->lock()->setParameter("maxDerivLeft", 5.0f);
    sinter->lock()->setParameter("maxDerivRight", 3.0f);
    EXPECT_TRUE(limited == curvesOf(sinter, input));
}

TEST_F(SinterComposites, LemmingTypesPinTheCurveEndsOfEveryTile)
{
    const auto input = tiledImage<PfRGB8>(photoLike(300, 200), 100);
    for (const int width : {64, 32}) {
        // Computed once per width, as the lemming type acts on the curves and leaves the
        // histograms alone.
        const FloatImage histograms = histogramsOf(input, 0.1f, float(width));
        for (const int type : {0, 1, 2}) {
            SCOPED_TRACE(::testing::Message() << "width " << width << " type " << type);
            FilterReference sinter = SinterFilter::create(2, false);
            {
                auto locked = sinter->lock();
                locked->setParameter("tileSize", 0.1f, 0.1f);
                locked->setParameter("histogramWidth", float(width)); // also the lemming's column width
                locked->setParameter("lemmingType", float(type));
            }
            const Curves got = curvesOf(sinter, input);
            ASSERT_EQ(Vec2i(histograms.w, histograms.h), Vec2i(got.w, got.h));
            // The loops below step by whole blocks and read column s + width - 1, which would run
            // past the row if a block were cut short.
            ASSERT_EQ(0, got.w % width);

            Curves want(got.w, got.h);
            // Calls the curve code directly on the histograms and writes into want, which has to
            // be of the histogram's size already. The constants 20, 2, 0 and 0 are not set on the
            // filter, so its defaults must agree with them.
            sinterCurves(histograms.px.data(), histograms.w, histograms.h, float(width), 20.0f,
                         lemmingSettings(float(width), histograms.w, 2.0f, 0.0f, 0.0f, float(type)), want.px.data());
            EXPECT_LE(maxDifference(want, got), 1);
            for (int y = 0; y < got.h; ++y)
                for (int s = 0; s < got.w; s += width)
                    for (int c = 0; c < 4; ++c) {
                        // Type 1 fixes the last column of each tile's curve at 255 and type 2 the
                        // first column at 0, in alpha as well as in the colours. Type 0 pins
                        // neither end and is covered by the comparison above.
                        if (type == 1) {
                            ASSERT_EQ(255, got.at(s + width - 1, y)[c]) << s << "," << y;
                        } else if (type == 2) {
                            ASSERT_EQ(0, got.at(s, y)[c]) << s << "," << y;
                        }
                    }
        }
    }
}

TEST_F(SinterComposites, TransferResultsSendTheImageThroughItsOwnCurves)
{
    const auto input = tiledImage<PfRGB8>(photoLike(300, 200), 100);
    // Builds the curves separately, so that the transfer filter below can repeat by hand what the
    // composite does inside. The tile size must be the same on all three filters, or pixels would
    // be looked up in the wrong tile's curve.
    FilterReference curveFilter = SinterFilter::create(2, false);
    curveFilter->lock()->setParameter("tileSize", 0.1f, 0.1f);
    const auto curves = resultOf(curveFilter, {input});

    // Mode -3 is expected to act like mode 1 and give the one-channel result.
    for (const int resultMode : {0, 1, -3}) {
        SCOPED_TRACE(resultMode);
        FilterReference sinter = SinterFilter::create(resultMode, false);
        sinter->lock()->setParameter("tileSize", 0.1f, 0.1f);
        FilterReference transfer = TileTransferFunctionFilterCPU::create(0, resultMode == 0 ? 0 : 1, false);
        transfer->lock()->setParameter("tileSize", 0.1f, 0.1f);
        const auto got = resultOf(sinter, {input});
        const auto want = resultOf(transfer, {input, curves});
        ASSERT_EQ(Vec2i(300, 200), got->size());
        if (resultMode == 0) {
            ASSERT_EQ(PfRGBA32F, got->source()->pixelFormat());
            // Exact equality, without a tolerance: the composite has to do the same arithmetic as
            // its two stages run one after the other.
            EXPECT_TRUE(readFloats(want) == readFloats(got));
        } else {
            ASSERT_EQ(PfRed32F, got->source()->pixelFormat());
            EXPECT_TRUE((readImage<PfRed32F, float, 1>(want) == readImage<PfRed32F, float, 1>(got)));
        }
    }
}

TEST_F(SinterComposites, DualSinterBlendsTheInputWithBothSinterResults)
{
    FilterReference dual = DualSinterFilter::create(0, false);
    EXPECT_EQ((std::vector<std::string>{"originalWeight", "sourceWeight_0", "sigma2_0", "tileSize_0", "sourceWeight_1",
                                        "sigma2_1", "tileSize_1"}),
              parameterNames(dual));
    const PlainImage<float, 4> img = randomRgba(160, 120, 3, 0.05f, 0.95f);
    const auto input = floatImage(img, 64);

    // The original alone comes back unchanged.
    dual->lock()->setParameter("originalWeight", 1.0f);
    // With weight 1 and the others at 0 the blend is img * 1 / 1, which leaves the floats exactly
    // as they were.
    EXPECT_TRUE(img == readFloats(resultOf(dual, {input})));

    // A normalised blend of the input and the two sinter results, each with its own settings.
    {
        auto locked = dual->lock();
        locked->setParameter("originalWeight", 0.5f);
        locked->setParameter("sourceWeight_0", 0.25f);
        locked->setParameter("sourceWeight_1", 1.0f);
        locked->setParameter("sigma2_0", 5.0f);
        locked->setParameter("tileSize_0", 0.1f, 0.1f);
        locked->setParameter("tileSize_1", 0.2f, 0.2f);
    }
    // Reference filters with the settings of the two sources. sigma2_1 was left alone above, so s1
    // keeps its own default too, and the two defaults have to be equal.
    FilterReference s0 = SinterFilter::create(0, false), s1 = SinterFilter::create(0, false);
    s0->lock()->setParameter("sigma2", 5.0f);
    s0->lock()->setParameter("tileSize", 0.1f, 0.1f);
    s1->lock()->setParameter("tileSize", 0.2f, 0.2f);
    const FloatImage a = readFloats(resultOf(s0, {input})), b = readFloats(resultOf(s1, {input}));
    const FloatImage got = readFloats(resultOf(dual, {input}));
    ASSERT_EQ(img.px.size(), got.px.size());
    float moved = 0.0f;
    for (size_t i = 0; i < got.px.size(); ++i) {
        // 1.75 is the sum of the weights, 0.5 + 0.25 + 1. Samples of 0.4, 0.8 and 0.6 would give
        // (0.2 + 0.2 + 0.6) / 1.75, about 0.571.
        const float want = (0.5f * img.px[i] + 0.25f * a.px[i] + 1.0f * b.px[i]) / 1.75f;
        ASSERT_NEAR(want, got.px[i], 1e-5f) << i;
        moved = std::max(moved, std::fabs(got.px[i] - img.px[i]));
    }
    // If the sinter results were equal to the input, the comparison above would pass without
    // showing a blend, so some sample must have moved clearly.
    EXPECT_GT(moved, 0.05f);
}

TEST_F(SinterComposites, DualSinterWithoutWeightsShowsTheInput)
{
    // All three weights at their declared default 0: nothing to normalise by.
    FilterReference dual = DualSinterFilter::create(1, false);
    const PlainImage<float, 4> img = randomRgba(90, 70, 4);
    EXPECT_TRUE(img == readFloats(resultOf(dual, {floatImage(img, 64)})));
    // A weight given and taken back again.
    dual->lock()->setParameter("sourceWeight_1", 0.5f);
    // The sum of weights is exactly 0 again, so the earlier blend must leave no trace.
    dual->lock()->setParameter("sourceWeight_1", 0.0f);
    EXPECT_TRUE(img == readFloats(resultOf(dual, {floatImage(img, 64)})));
}

TEST_F(SinterComposites, DualSinterOfCurveImagesShowsTheInput)
{
    // Curve images are not of the input's size; blending them with it is refused, not attempted.
    FilterReference dual = DualSinterFilter::create(2, false);
    // The weights add up to 1, so here the input does not come back for lack of a divisor as in
    // the test before.
    dual->lock()->setParameter("originalWeight", 0.5f);
    dual->lock()->setParameter("sourceWeight_0", 0.5f);
    const PlainImage<float, 4> img = randomRgba(90, 70, 5);
    EXPECT_TRUE(img == readFloats(resultOf(dual, {floatImage(img, 64)})));
}
