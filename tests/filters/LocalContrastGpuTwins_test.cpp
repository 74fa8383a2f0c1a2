// The GLSL twins of the local-contrast filters through the shader filter framework on Mesa, each
// against its CPU twin on the same sources within half-float precision.

#include "filters/ColumnIdentityScaleFilter.h"
#include "filters/ColumnIdentityScaleFilterCPU.h"
#include "filters/DivideFilter.h"
#include "filters/DivideFilterCPU.h"
#include "filters/LSCBrightenShadowsFilter.h"
#include "filters/LSCBrightenShadowsFilterCPU.h"
#include "filters/TileTransferFullResolutionFilter.h"
#include "filters/TileTransferFullResolutionFilterCPU.h"
#include "filters/TileTransferFunctionFilter.h"
#include "filters/TileTransferFunctionFilterCPU.h"

#include "LocalContrastFilterFixture.h"
#include "filtering/CPUFilterTestSupport.h"
#include "gpu/GpuTestSupport.h"
#include "gpu/Renderer.h"
#include "gpu/TextureImageStorage.h"
#include "gpu/gl2/FramebufferObject.h"
#include "imaging/ImageStorageManager.h"
#include "thread/JobDispatcher.h"

#include "gpu/GpuFilterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using namespace oru;
using namespace oru::filtering;
using namespace oru::filters::test;
using imaging::Image;
using math::Vec2i;

// Each comparison test builds a CPU and a GPU filter with the same arguments and passes both, with
// shared sources, to expectTwinsAgree, which configures, runs and compares them.
class LocalContrastGpuTwins : public oru::test::GpuFilterTest
{
protected:
    void SetUp() override
    {
        // A skip raised in the base SetUp returns from that function alone, so it has to be
        // checked here before going on.
        GpuFilterTest::SetUp();
        if (IsSkipped())
            return;
        // Several patches per image, so patch origins and curve margins matter.
        imaging::ImageSource::setGpuTileSize(Vec2i(128, 128));
    }

    // Both twins over the same sources, read as RGBA floats (one-channel results in the first).
    void expectTwinsAgree(const FilterReference& cpu, const FilterReference& gpu, const Filter::ImageList& sources,
                          float tolerance, int channels = 4, const std::function<void(Filter&)>& setup = {})
    {
        // An empty function tests false and leaves the defaults; otherwise the same settings go to
        // both filters before either one runs.
        if (setup) {
            setup(*cpu->lock());
            setup(*gpu->lock());
        }
        const FloatImage c = requestFloats(resultOf(cpu, sources));
        const FloatImage g = requestFloats(resultOf(gpu, sources));
        // The loops below index both images with the CPU result's size, so a mismatch has to end
        // the comparison first.
        ASSERT_EQ(c.w, g.w);
        ASSERT_EQ(c.h, g.h);
        int off = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                for (int k = 0; k < channels; ++k) {
                    const float want = c.at(x, y)[k];
                    // The tolerance is absolute up to magnitude 1 and relative above it: at 4e-3 a
                    // value of 0.5 may be off by 0.004, a value of 10 by 0.04.
                    off += std::fabs(g.at(x, y)[k] - want) > tolerance * std::max(1.0f, std::fabs(want));
                    // Stops at the first pixel out of tolerance. The assertion leaves this helper
                    // but not the calling test, whose later comparisons still run.
                    ASSERT_LE(off, 0) << "pixel " << x << "," << y << " channel " << k << ": cpu " << want
                                      << " gpu " << g.at(x, y)[k];
                }
    }
};

} // namespace

TEST_F(LocalContrastGpuTwins, ColumnIdentityScaleAndDivide)
{
    const auto a = floatImage(randomRgba(320, 40, 1), 100);
    // Divisors start at 0.1, which keeps this comparison away from division by zero. The two
    // sources are also cut into tiles of different sizes, so their tile borders do not line up.
    const auto b = floatImage(randomRgba(320, 40, 2, 0.1f, 1.0f), 90);
    expectTwinsAgree(ColumnIdentityScaleFilterCPU::create(false), ColumnIdentityScaleFilterGPU::create(false), {a},
                     2e-3f);
    expectTwinsAgree(DivideFilterCPU::create(false), DivideFilterGPU::create(false), {a, b}, 2e-3f);
}

TEST_F(LocalContrastGpuTwins, TileTransferAtCurveSize)
{
    // 300 x 200, tileSize 0.1: 9 x 6 tiles of 36 pixels, 16 entries each.
    const auto input = floatImage(randomRgba(300, 200, 3), 128);
    // 300 / 36 and 200 / 36 round up to 9 and 6 tiles. Each tile owns 16 neighbouring entries of a
    // row, so the image is 144 x 6.
    FloatImage curves(9 * 16, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9 * 16; ++x) {
            const float v = float(x % 16) / 15.0f;
            // The bump is scaled by v * (1 - v), so each curve still starts at 0 and ends at 1 and
            // departs from the identity by at most 0.15 / 4 = 0.0375. The integer division x / 16
            // gives the tile, whose phase makes neighbouring curves differ.
            curves.at(x, y)[0] = std::clamp(v + 0.15f * std::sin(float(x / 16 + y)) * v * (1 - v), 0.0f, 1.0f);
        }
    const auto curveImage = floatImage(curves, 64);
    auto setup = [](Filter& f) {
        f.setParameter("tileSize", 0.1f, 0.1f);
        f.setParameter("histogramWidth", 16.0f);
    };
    // Output 1 yields a single channel, so one channel is compared there and four for output 0.
    for (int mode : {0, 2})
        for (int output : {1, 0})
            expectTwinsAgree(TileTransferFunctionFilterCPU::create(mode, output, false),
                             TileTransferFunctionFilterGPU::create(mode, output, false), {input, curveImage}, 4e-3f,
                             output == 1 ? 1 : 4, setup);
}

TEST_F(LocalContrastGpuTwins, TileTransferAtFullResolutionOnAHalfSizePreview)
{
    // Curves of a 600 x 400 original (17 x 12 tiles of 36) applied to its 300 x 200 preview.
    const auto input = floatImage(randomRgba(300, 200, 4), 128);
    // 600 / 36 and 400 / 36 round up to 17 and 12 tiles, here with 32 entries each.
    FloatImage curves(17 * 32, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 17 * 32; ++x) {
            const float v = float(x % 32) / 31.0f;
            curves.at(x, y)[0] = std::clamp(v + 0.2f * std::cos(float(x / 32 * 3 + y)) * v * (1 - v), 0.0f, 1.0f);
        }
    const auto curveImage = floatImage(curves, 100);
    auto setup = [](Filter& f) {
        // The curve grid belongs to the original, so both twins need its size; from the 300 x 200
        // input alone they could not tell that a 36-pixel tile covers 18 preview pixels.
        f.setParameter("originalWidth", 600.0f);
        f.setParameter("originalHeight", 400.0f);
        f.setParameter("tileSize", 0.05f, 0.05f);
        f.setParameter("histogramWidth", 32.0f);
    };
    for (int options : {0, 2}) {
        // The CPU twin stores 16-bit integers, the GPU twin half floats.
        expectTwinsAgree(TileTransferFullResolutionFilterCPU::create(options, 1, false),
                         TileTransferFullResolutionFilterGPU::create(options, 1, false), {input, curveImage}, 2e-3f, 1,
                         setup);
        // The same options with four-channel output, compared in all channels at twice the
        // tolerance.
        expectTwinsAgree(TileTransferFullResolutionFilterCPU::create(options, 0, false),
                         TileTransferFullResolutionFilterGPU::create(options, 0, false), {input, curveImage}, 4e-3f, 4,
                         setup);
    }
}

TEST_F(LocalContrastGpuTwins, BrightenShadows)
{
    const auto input = floatImage(randomRgba(200, 150, 5), 128);
    imaging::test::PlainImage<float, 1> lsc(200, 150);
    // Local values rise along the diagonal from 0 to 348 / 350, just under 1, so the whole range
    // of the second source is used.
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x)
            lsc.at(x, y)[0] = float(x + y) / 350.0f;
    const auto local = tiledImage<imaging::PfRed32F>(lsc, 64);
    // Alpha is left out of the comparison: three channels are checked.
    expectTwinsAgree(LSCBrightenShadowsFilterCPU::create(false), LSCBrightenShadowsFilterGPU::create(false),
                     {input, local}, 4e-3f, 3, [](Filter& f) { f.setParameter("strength", 0.7f); });
}

TEST_F(LocalContrastGpuTwins, SwitchesServeTheGpuTwinWhenFilteringIsAvailable)
{
    // The switch state is static and outlives a single filter, so it is reset before the test and
    // again at its end to keep other tests from inheriting it.
    GPUAutoSwitchFilter::resetSwitchesForTesting();
    FilterReference f = TileTransferFullResolutionFilter::create(2, 1, false);
    if (!GPUAutoSwitchFilter::isGPUFilteringAvailable())
        GTEST_SKIP() << "the renderer does not offer GPU filtering";
    const auto input = floatImage(randomRgba(64, 48, 6), 64);
    const auto curves = floatImage(randomRgba(64, 1, 7), 64);
    // The pixel format shows which twin produced the result, half floats for the GPU and 16-bit
    // integers for the CPU, so random curves will do and no pixel is read.
    EXPECT_EQ(imaging::PfRed16F, resultOf(f, {input, curves})->source()->pixelFormat());
    {
        // The inner block releases this lock before resultOf takes its own on the same filter.
        auto locked = f->lock();
        static_cast<GPUAutoSwitchFilter*>(locked.get())->switchTo(false);
    }
    EXPECT_EQ(imaging::PfRed16, resultOf(f, {input, curves})->source()->pixelFormat());
    GPUAutoSwitchFilter::resetSwitchesForTesting();
}
