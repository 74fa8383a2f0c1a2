/*
 * Checks the local contrast filters that are built from several stages. Each test runs the
 * composite once and then rebuilds its result from the single stages, tile histograms, curves,
 * transfer function and shadow brightening, giving both the same tile size and sigma. Parameter
 * names are compared as well, because they show which stages a given mode exposes. The fixture
 * holds the filters to the CPU while a test runs.
 */
#include "filters/LSCFilter.h"

#include "filters/LSCBrightenShadowsFilter.h"
#include "filters/LSCBrightenShadowsFilterCPU.h"
#include "filters/LocalContrastCurves.h"
#include "filters/TileHistogramFilter.h"
#include "filters/TileTransferFunctionFilterCPU.h"

#include "LocalContrastFilterFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace oru;
using namespace oru::imaging;
using namespace oru::imaging::test;
using namespace oru::filters::test;
using namespace oru::filtering;
using oru::math::Vec2i;

namespace {

// The composites are checked on their CPU twins, whatever renderer another test left behind.
class LocalContrastComposites : public ::testing::Test
{
protected:
    // GPU filtering is a process-wide switch, so it is set before each test and reset after it;
    // otherwise the outcome would depend on which tests ran earlier.
    void SetUp() override { GPUAutoSwitchFilter::setGlobalGPUFiltering(false); }
    void TearDown() override { GPUAutoSwitchFilter::resetSwitchesForTesting(); }
};

// tileSize has two components and gets the same value for both. Composite and reference have to
// use equal values, or their tiles do not line up.
void setLsc(const FilterReference& f, float tileSize, float sigma)
{
    auto locked = f->lock();
    locked->setParameter("tileSize", tileSize, tileSize);
    locked->setParameter("sigma2", sigma);
}

} // namespace

TEST_F(LocalContrastComposites, CurveImageIsTheBlurredMeanOfTheTileHistograms)
{
    const auto input = tiledImage<PfRGB8>(photoLike(400, 300), 128);
    FilterReference lsc = LSCFilter::create(true, 2);
    setLsc(lsc, 0.05f, 7.0f);
    EXPECT_EQ((std::vector<std::string>{"histogramWidth", "sigma2", "tileSize", "rgbMode", "structureStrength",
                                        "structureSpread"}),
              parameterNames(lsc));
    const FloatImage curves = readFloats(resultOf(lsc, {input}));

    // The same histograms on their own, through the curve stages of the kernels.
    FilterReference h = TileHistogramGSSwitchFilter::create(false, PfRGBA8, DefaultHistogramMetrics());
    // Must match the tile size given to setLsc above. The sigma of 7 is handed directly to
    // localContrastCurves instead.
    h->lock()->setParameter("tileSize", 0.05f, 0.05f);
    const FloatImage histograms = readFloats(resultOf(h, {input}));
    // Diagonal 500: 25-pixel tiles, 16 x 12 of them.
    ASSERT_EQ(Vec2i(16 * 64, 12), Vec2i(curves.w, curves.h));
    // Each tile takes 64 columns, one for each histogram bin, so 16 tiles across give 1024
    // columns, and the 12 rows of tiles give 12 rows. Equal sizes are required before the two
    // buffers are compared by index.
    ASSERT_EQ(Vec2i(histograms.w, histograms.h), Vec2i(curves.w, curves.h));
    std::vector<float> want(histograms.px.size());
    localContrastCurves(histograms.px.data(), histograms.w, histograms.h, 64.0f, 7.0f, want.data());
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_NEAR(want[i], curves.px[i], 3e-3f) << i;
    for (float v : curves.px)
        ASSERT_TRUE(v >= 0.0f && v <= 1.0f);

    // The structure parameters only reach the transfer stage, which this mode does not show.
    lsc->lock()->setParameter("structureStrength", 7.0f);
    EXPECT_TRUE(curves == readFloats(resultOf(lsc, {input})));
}

TEST_F(LocalContrastComposites, LuminanceResultsSendTheImageThroughItsOwnCurves)
{
    const auto img = photoLike(300, 200);
    const auto input = tiledImage<PfRGB8>(img, 100);
    FilterReference curveFilter = LSCFilter::create(false, -1); // negative: the curve image too
    setLsc(curveFilter, 0.1f, 5.0f);
    const auto curves = floatImage(readFloats(resultOf(curveFilter, {input})), 64);

    // Result mode 0 corresponds to the transfer filter's first argument 1, and mode 1 to 2. The
    // curves come from a filter of their own with the same settings, so equality shows that the
    // composite feeds the picture through exactly those curves.
    for (int resultMode : {0, 1}) {
        FilterReference lsc = LSCFilter::create(false, resultMode);
        setLsc(lsc, 0.1f, 5.0f);
        auto result = resultOf(lsc, {input});
        ASSERT_EQ(PfRed32F, result->source()->pixelFormat());
        FilterReference transfer = TileTransferFunctionFilterCPU::create(resultMode == 1 ? 2 : 1, 1, false);
        transfer->lock()->setParameter("tileSize", 0.1f, 0.1f);
        const auto want = readImage<PfRed32F, float, 1>(resultOf(transfer, {input, curves}));
        const auto got = readImage<PfRed32F, float, 1>(result);
        ASSERT_TRUE(want == got) << resultMode;
    }
}

TEST_F(LocalContrastComposites, FillLightWithAGivenLocalContrastImage)
{
    // With the second argument false the filter expects the local contrast from outside, as a
    // second source named lsc, and strength is its one parameter.
    FilterReference fill = FillLightFilter::create(false, false);
    {
        // The block ends the shared lock before the filter is locked again to set the strength.
        auto locked = fill->lockShared();
        ASSERT_EQ(2u, locked->sourceCount());
        EXPECT_EQ("inputImage", std::string(locked->getSourceName(0).c_str()));
        EXPECT_EQ("lsc", std::string(locked->getSourceName(1).c_str()));
    }
    EXPECT_EQ(std::vector<std::string>{"strength"}, parameterNames(fill));
    fill->lock()->setParameter("strength", 0.9f);

    const auto img = randomImage<std::uint16_t, 3>(120, 90, 5);
    // A diagonal ramp from 0 to (119 + 89) / 210 = 0.99, so nearly the full range of map values is
    // used and none falls outside it.
    PlainImage<float, 1> lsc(120, 90);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x)
            lsc.at(x, y)[0] = float(x + y) / 210.0f;
    const auto input = tiledImage<PfRGB16>(img, 64);
    const auto local = tiledImage<PfRed32F>(lsc, 50);
    FilterReference direct = LSCBrightenShadowsFilterCPU::create(false);
    direct->lock()->setParameter("strength", 0.9f);
    EXPECT_TRUE((readImage<PfRGB16, std::uint16_t, 3>(resultOf(direct, {input, local})) ==
                 readImage<PfRGB16, std::uint16_t, 3>(resultOf(fill, {input, local}))));
}

TEST_F(LocalContrastComposites, FillLightBuildsItsOwnLocalContrast)
{
    FilterReference fill = FillLightFilter::create(false, true);
    // With the second argument true the contrast stage is inside the filter: its parameters appear
    // ahead of strength, and the picture is the only source left.
    EXPECT_EQ((std::vector<std::string>{"histogramWidth", "sigma2", "tileSize", "rgbMode", "strength"}),
              parameterNames(fill));
    EXPECT_EQ(1u, fill->lockShared()->sourceCount());
    setLsc(fill, 0.1f, 5.0f);

    const auto input = tiledImage<PfRGB8>(photoLike(200, 150), 64);
    FilterReference lsc = LSCFilter::create(false, 0);
    setLsc(lsc, 0.1f, 5.0f);
    // Spreads the one-channel contrast over four-channel pixels and fills just the first channel,
    // the one that carries the contrast.
    const auto local = floatImage(
        [&] {
            const auto l = readImage<PfRed32F, float, 1>(resultOf(lsc, {input}));
            FloatImage f(l.w, l.h);
            for (size_t i = 0; i < l.px.size(); ++i)
                f.px[i * 4] = l.px[i];
            return f;
        }(),
        64);
    // Neither this filter nor the composite is given a strength, so the comparison also relies on
    // both having the same default.
    FilterReference direct = LSCBrightenShadowsFilterCPU::create(false);
    const auto want = readImage<PfRGB8, std::uint8_t, 3>(resultOf(direct, {input, local}));
    const auto got = readImage<PfRGB8, std::uint8_t, 3>(resultOf(fill, {input}));
    ASSERT_TRUE(want == got);
    // Dark parts are lifted.
    EXPECT_GT(got.at(20, 120)[0], photoLike(200, 150).at(20, 120)[0]);
}
