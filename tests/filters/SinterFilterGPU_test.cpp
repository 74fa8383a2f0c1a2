// The sinter composites with their GPU twins serving (divide and tile transfer) on Mesa against
// the same composites on the CPU.

#include "filters/DualSinterFilter.h"
#include "filters/SinterFilter.h"

#include "LocalContrastFilterFixture.h"
#include "filtering/CPUFilterTestSupport.h"
#include "filtering/GPUAutoSwitchFilter.h"
#include "gpu/GpuFilterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using namespace oru;
using namespace oru::filtering;
using namespace oru::filters::test;
using imaging::Image;
using math::Vec2i;

class SinterGpu : public oru::test::GpuFilterTest
{
protected:
    void SetUp() override
    {
        GpuFilterTest::SetUp();
        if (IsSkipped())
            return;
        GPUAutoSwitchFilter::setGlobalGPUFiltering(true);
        if (!GPUAutoSwitchFilter::isGPUFilteringAvailable())
            GTEST_SKIP() << "the renderer does not offer GPU filtering";
        // Several patches per image, so patch origins and curve margins matter.
        imaging::ImageSource::setGpuTileSize(Vec2i(128, 128));
    }
    void TearDown() override
    {
        GpuFilterTest::TearDown();
        GPUAutoSwitchFilter::resetSwitchesForTesting();
    }

    // The composite made and run once with the GPU twins serving and once on the CPU.
    void expectGpuMatchesCpu(const std::function<FilterReference()>& make, const util::SharedPtr<Image>& input,
                             int channels, float tolerance, imaging::PixelFormat gpuFormat)
    {
        FilterReference gpu = make();
        const auto gpuImage = resultOf(gpu, {input});
        ASSERT_EQ(gpuFormat, gpuImage->source()->pixelFormat()); // the GPU twins served
        const FloatImage g = requestFloats(gpuImage);
        GPUAutoSwitchFilter::setGlobalGPUFiltering(false);
        FilterReference cpu = make();
        const FloatImage c = requestFloats(resultOf(cpu, {input}));
        GPUAutoSwitchFilter::setGlobalGPUFiltering(true);
        ASSERT_EQ(Vec2i(c.w, c.h), Vec2i(g.w, g.h));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                for (int k = 0; k < channels; ++k)
                    ASSERT_NEAR(c.at(x, y)[k], g.at(x, y)[k], tolerance) << x << "," << y << ":" << k;
    }
};

TEST_F(SinterGpu, CurvesAndTransferResultsAgreeWithTheCpu)
{
    const auto input = floatImage(randomRgba(300, 200, 11, 0.1f, 0.9f), 100);
    for (const int type : {0, 2}) {
        SCOPED_TRACE(type);
        // One 8-bit level: the quotient is a half float either way, rounded to 8 bits for the lemming.
        expectGpuMatchesCpu(
            [type] {
                FilterReference f = SinterFilter::create(2, false);
                f->lock()->setParameter("tileSize", 0.1f, 0.1f);
                f->lock()->setParameter("lemmingType", float(type));
                return f;
            },
            input, 4, 1.01f / 255.0f, imaging::PfRGBA8);
    }
    // A curve entry one level apart moves the luminance by up to 1/255; the colour result re-lit to it
    // by up to twice that.
    for (const int resultMode : {1, 0})
        expectGpuMatchesCpu(
            [resultMode] {
                FilterReference f = SinterFilter::create(resultMode, false);
                f->lock()->setParameter("tileSize", 0.1f, 0.1f);
                return f;
            },
            input, resultMode == 1 ? 1 : 4, (resultMode == 1 ? 1.0f : 2.0f) / 255.0f + 5e-4f,
            resultMode == 1 ? imaging::PfRed16F : imaging::PfRGBA16F);
}

TEST_F(SinterGpu, DualSinterAgreesWithTheCpu)
{
    const auto input = floatImage(randomRgba(200, 150, 12, 0.1f, 0.9f), 100);
    expectGpuMatchesCpu(
        [] {
            FilterReference f = DualSinterFilter::create(0, false);
            auto locked = f->lock();
            locked->setParameter("originalWeight", 0.5f);
            locked->setParameter("sourceWeight_0", 0.5f);
            locked->setParameter("sourceWeight_1", 1.0f);
            locked->setParameter("tileSize_0", 0.1f, 0.1f);
            locked->setParameter("tileSize_1", 0.25f, 0.25f);
            return f;
        },
        input, 4, 2.0f / 255.0f + 5e-4f, imaging::PfRGBA16F);
}

} // namespace
