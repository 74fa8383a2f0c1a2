// The switching colour-management filter: the lookup image, and the GPU twin computed through the
// shader filter framework against the CPU twin.

#include "filters/ColorManagementFilter.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "gpu/GpuFilterTestSupport.h"

#include <gtest/gtest.h>

#include "TiledImageFixture.h"
#include "filters/ColorManagementFilterCPU.h"
#include "filters/ColorTransformLookupTable.h"
#include "gpu/GpuTestSupport.h"
#include "gpu/TextureImageStorage.h"
#include "gpu/gl2/FramebufferObject.h"
#include "icc/ColorProfile.h"
#include "imaging/AssertRecorder.h"
#include "imaging/ImageStorageManager.h"
#include "thread/JobDispatcher.h"

using namespace oru;
using namespace oru::imaging;
using namespace oru::imaging::test;
using namespace oru::filters::test;
using namespace oru::filtering;
using math::Recti;
using math::Vec2i;

namespace {

// Gathers an image tile by tile through each tile's RGBA float data, whatever format the tiles are
// stored in, so GPU results can be compared with readImage() output.
PlainImage<float, 4> tilesOf(const Image::Ptr& image)
{
    const TileLayout L = image->tileLayout();
    PlainImage<float, 4> out(image->size().x, image->size().y);
    for (int r = 0; r < L.tileCount.y; ++r)
        for (int c = 0; c < L.tileCount.x; ++c) {
            auto tile = image->getTile(c, r, false, nullptr, RequestHandleCallback());
            auto d = tile->getDataRGBA32F();
            // Cuts edge tiles to the image: with 128-pixel tiles a 300-wide image has a last
            // column starting at 256, of which 44 pixels are copied. Destination rows use image
            // coordinates and source rows start at 0 within the tile.
            const Recti rect = L.tileRect(c, r) & Recti(image->size());
            for (int y = rect.mins.y; y < rect.maxs.y; ++y)
                std::copy_n(d->pixelAt(0, y - rect.mins.y), rect.width() * 4, out.at(rect.mins.x, y));
        }
    return out;
}

} // namespace

TEST(ColorTransformLookupTableTest, SameProfileHoldsTheGrid)
{
    const auto srgb = icc::ColorProfile::createFromStandard(icc::SRGB);
    FilterReference table = (new ColorTransformLookupTable(srgb, srgb))->sharedFromThis();
    const auto image = table->lock()->createImageSource({});
    // The cube is laid out flat: 32 blocks of 32 pixels side by side give the width of 1024, and
    // 32 rows give the third axis.
    ASSERT_EQ(Vec2i(1024, 32), image->size());
    EXPECT_EQ(PfRGBA32F, image->source()->pixelFormat());
    const auto px = readImage<PfRGBA32F, float, 4>(image);
    for (int r = 0; r < 32; ++r)
        for (int g = 0; g < 32; ++g)
            for (int b = 0; b < 32; ++b) {
                // Red picks the row, green the block and blue the pixel within it: g = 2, b = 5 is
                // column 69. Dividing by 31 puts the last sample exactly at 1.
                const float* p = px.at(g * 32 + b, r);
                ASSERT_NEAR(r / 31.0f, p[0], 1e-6f);
                ASSERT_NEAR(g / 31.0f, p[1], 1e-6f);
                ASSERT_NEAR(b / 31.0f, p[2], 1e-6f);
                ASSERT_EQ(1.0f, p[3]);
            }

    // Between profiles: (0, 0) holds converted black and (1023, 31) converted white.
    const auto adobe = icc::ColorProfile::createFromStandard(icc::ADOBE_RGB_1998);
    FilterReference other = (new ColorTransformLookupTable(srgb, adobe))->sharedFromThis();
    const auto conv = readImage<PfRGBA32F, float, 4>(other->lock()->createImageSource({}));
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(0.0f, conv.at(0, 0)[c], 1e-3f);
        EXPECT_NEAR(1.0f, conv.at(1023, 31)[c], 1e-3f);
    }
    // Black and white stay put even in an unconverted table, so one inner colour must differ.
    // Column 500 is g = 15, b = 20.
    EXPECT_NE(px.at(500, 10)[1], conv.at(500, 10)[1]);
}

// Switches GPU filtering back after each test, since the setting is global and would otherwise
// carry over to tests that run later.
class ColorManagementFilterTest : public oru::test::GpuFilterTest
{
protected:
    void TearDown() override
    {
        GpuFilterTest::TearDown();
        GPUAutoSwitchFilter::resetSwitchesForTesting();
    }
};

TEST_F(ColorManagementFilterTest, GpuTwinMatchesCpuTwin)
{
    const auto srgb = icc::ColorProfile::createFromStandard(icc::SRGB);
    const auto prophoto = icc::ColorProfile::createFromStandard(icc::PROPHOTO_RGB);
    auto img = randomImage<float, 4>(300, 200, 8);
    for (float& v : img.px)
        v = std::fmod(std::fabs(v), 1.0f);
    const auto input = tiledImage<PfRGBA32F>(img, 128);

    // Turned on before the availability check and before the filter is made. The usesGPU() check
    // below matters because a filter that fell back to the CPU would make the comparison
    // meaningless.
    GPUAutoSwitchFilter::setGlobalGPUFiltering(true);
    if (!GPUAutoSwitchFilter::isGPUFilteringAvailable())
        GTEST_SKIP() << "no GPU filtering";
    FilterReference filter = (new ColorManagementFilter(srgb, prophoto, false, false, 0))->sharedFromThis();
    ASSERT_TRUE(static_cast<GPUAutoSwitchFilter*>(filter->unsafeGet())->usesGPU());
    const auto gpuImage = filter->lock()->createImageSource({input});
    ASSERT_TRUE(gpuImage);
    EXPECT_EQ(PfRGBA32F, gpuImage->source()->pixelFormat()); // the input's own format
    const auto gpu = tilesOf(gpuImage);

    FilterReference cpuFilter = (new ColorManagementFilterCPU(srgb, prophoto, false, 0))->sharedFromThis();
    // px holds all four channels, so the comparison below covers alpha as well as colour.
    const auto cpu = readImage<PfRGBA32F, float, 4>(cpuFilter->lock()->createImageSource({input}));
    // The 32-sample cube against the 65-sample one, through a half-float render target at most.
    for (std::size_t i = 0; i < cpu.px.size(); ++i)
        ASSERT_NEAR(cpu.px[i], gpu.px[i], 6e-3f) << "sample " << i;
}

TEST(ColorManagementShaderTest, SourceRegions)
{
    const auto srgb = icc::ColorProfile::createFromStandard(icc::SRGB);
    FilterReference table = (new ColorTransformLookupTable(srgb, srgb))->sharedFromThis();
    FilterReference shader = (new ColorManagementShader("filters/ColorManagement", false, false))->sharedFromThis();
    const auto input = tiledImage<PfRGB16>(randomImage<std::uint16_t, 3>(40, 30, 9), 16);
    // The order of the inputs matters: index 0 is the picture and index 1 the lookup table, and
    // the region calls below use the same numbers.
    const auto image = shader->lock()->createImageSource({input, table->lock()->createImageSource({})});
    ASSERT_TRUE(image);
    EXPECT_EQ(PfRGB16, image->source()->pixelFormat());
    EXPECT_EQ(Vec2i(40, 30), image->size());
    auto* source = dynamic_cast<ColorManagementShader::ImageSource*>(image->source().get());
    ASSERT_TRUE(source);
    const std::vector<Vec2i> sizes{Vec2i(40, 30), Vec2i(1024, 32)};
    const Recti dst(8, 4, 10, 10), lookup(0, 0, 1024, 32);
    const auto data = shader->lock();
    // Each output pixel needs just the input pixel at its own place, so the region passes through
    // unchanged. Its colour may fall anywhere in the table, so input 1 is needed whole.
    EXPECT_EQ(dst, source->getInputRect(*data, sizes, 0, dst));
    EXPECT_EQ(lookup, source->getInputRect(*data, sizes, 1, dst));
    // Started only now, so that the count below covers just the next two calls.
    AssertRecorder asserts;
    // There are only two inputs, so index 2 gets an empty region.
    EXPECT_TRUE(source->getInputRect(*data, sizes, 2, dst).empty());
    // The 5x5 region is not passed on: for the table input the answer is the table's full
    // rectangle.
    EXPECT_EQ(lookup, source->getOutputRect(*data, sizes, 1, Recti(0, 0, 5, 5)));
    EXPECT_EQ(2, asserts.count("ColorManagementFilter.cpp"));
}
