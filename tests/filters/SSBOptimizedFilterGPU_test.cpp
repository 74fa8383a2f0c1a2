/*
 * Compares the GPU smoothing filter with its CPU twin on a picture whose tiles need several
 * patches. The other tests check its region arithmetic in both directions, the exception for a
 * program that cannot be built, and the parameters of the filter that joins the two twins. Each
 * test keeps its filter alive through a FilterReference while it uses a raw pointer or the image
 * source.
 */
#include "filters/SSBOptimizedFilterGPU.h"

#include "TiledImageFixture.h"
#include "gpu/GpuFilterTestSupport.h"
#include "filters/SSBOptimizedFilter.h"
#include "filters/SSBOptimizedFilterCPU.h"
#include "imaging/AssertRecorder.h"
#include "imaging/ImagingException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

namespace ssb_optimized_filter_gpu_test {

namespace {

using namespace oru;
using namespace oru::filtering;
using imaging::test::PlainImage;
using math::Recti;
using math::Vec2i;

class SSBOptimizedFilterGPUTest : public oru::test::GpuFilterTest {};

PlainImage<std::uint16_t, 3> pattern(int w, int h)
{
    std::mt19937 rng(5);
    PlainImage<std::uint16_t, 3> img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                // Bands 150 pixels wide. The remainder is taken before the subtraction, so x = 300
                // gives 50000 - 2700 = 47300. In the 2000 x 40 picture the dark bands stay at or
                // below 20059 and the bright ones at or above 32459, so each border between bands
                // is a real edge.
                const int base = (x / 150) % 2 ? 10000 + 40 * y + 3000 * c : 50000 - 9 * x % 20000;
                img.at(x, y)[c] = std::uint16_t(std::clamp(base + int(rng() % 2500), 0, 65535));
            }
    return img;
}

TEST_F(SSBOptimizedFilterGPUTest, TilesWiderThanOnePatchAreWrittenEverywhereAndMatchTheCpuTwin)
{
    // A GPU tile of 900 reads 900 + 2 * 84 > 1024 source pixels inside the image: two patches.
    imaging::ImageSource::setGpuTileSize(Vec2i(900, 900));
    // The width gives tile 1 a full margin on both sides: it covers columns 900 to 1800 and reads
    // 816 to 1884, or 1068 pixels. Tile 0 reads only up to 984, which fits one patch.
    const auto img = pattern(2000, 40);
    const auto input = filters::test::tiledImage<imaging::PfRGB16>(img, 256);

    FilterReference cpu = (new SSBOptimizedFilterCPU(false))->sharedFromThis();
    // The scalar path has the same reach of 84 as the GPU filter; the vector path reads 96 and
    // works in fixed point.
    cpu->lock()->setParameter("forceNoSimd", 1.0f);
    const auto expected =
        filters::test::readImage<imaging::PfRGB16, std::uint16_t, 3>(cpu->lock()->createImageSource({input}));

    FilterReference gpu = (new SSBOptimizedFilterGPU(false, imaging::PfRGBA16F))->sharedFromThis();
    const auto result = gpu->lock()->createImageSource({input});
    ASSERT_EQ(imaging::PfRGBA16F, result->source()->pixelFormat());
    const auto got = filters::test::readImage<imaging::PfRGBA32F, float, 4>(result);
    auto* source = dynamic_cast<TiledFilter::ImageSource*>(result->source().get());
    // Tile 1 is the one that needs two patches. The entry is tested for null before its sub-tiles
    // are counted.
    ASSERT_TRUE(source && source->tileEntry(1, 0));
    EXPECT_GT(source->tileEntry(1, 0)->subTiles.size(), 1u);

    // Every pixel, so an unwritten part of a tile shows.
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(expected.at(x, y)[c] / 65535.0f, got.at(x, y)[c], 3e-3f) << x << "," << y << ":" << c;
}

TEST_F(SSBOptimizedFilterGPUTest, RegionsGrowByThreePassReachAndKeepTheImageBorder)
{
    auto* raw = new SSBOptimizedFilterGPU(false, imaging::PfRGBA16F);
    FilterReference filter = raw->sharedFromThis();
    const PlainImage<std::uint16_t, 3> img(600, 400);
    const auto result = raw->createImageSource({filters::test::tiledImage<imaging::PfRGB16>(img, 128)});
    auto* source = dynamic_cast<SSBOptimizedFilterGPU::ImageSource*>(result->source().get());
    ASSERT_NE(nullptr, source);
    const std::vector<Vec2i> sizes{Vec2i(600, 400)};
    const Recti interior(200, 100, 100, 100);
    // 84 pixels more on every side: 200 - 84 = 116, 100 - 84 = 16, 300 + 84 = 384 and 200 + 84 =
    // 284.
    const Recti grown(Vec2i(116, 16), Vec2i(384, 284));
    EXPECT_EQ(grown, source->getInputRect(*raw, sizes, 0, interior));
    // The way back: from a region that was read, the part whose pixels have their complete
    // surroundings.
    EXPECT_EQ(interior, source->getOutputRect(*raw, sizes, 0, grown));
    const Recti corner(Vec2i(550, 0), Vec2i(600, 50));
    const Recti clipped = source->getInputRect(*raw, sizes, 0, corner);
    // Right and top already lie on the image border and stay at 600 and 0. Left and bottom grow to
    // 550 - 84 = 466 and 50 + 84 = 134.
    EXPECT_EQ(Recti(Vec2i(466, 0), Vec2i(600, 134)), clipped);
    // Only the sides inside the image may shrink again. Cutting 84 from the right and top as well
    // would leave the pixels along the image border without output.
    EXPECT_EQ(Recti(Vec2i(550, 0), Vec2i(600, 50)), source->getOutputRect(*raw, sizes, 0, clipped));
}

TEST_F(SSBOptimizedFilterGPUTest, ProgramThatDoesNotCompileNamesItsKeyAndSourceCount)
{
    // With no folder to find the source in, `stepShader` below cannot get a program and has to
    // throw.
    gl().setSearchPaths({text::FastString("/nonexistent-shader-folder")});
    imaging::test::AssertRecorder asserts;
    FilterReference filter = (new SSBOptimizedFilterGPU(false, imaging::PfRGBA16F))->sharedFromThis();
    auto* raw = dynamic_cast<SSBOptimizedFilterGPU*>(filter->lock().get());
    try {
        raw->stepShader(1);
        FAIL() << "no exception";
    } catch (const imaging::ImagingException& e) {
        EXPECT_EQ(2, e.code());
        EXPECT_EQ(std::string("Could not compile & link shader for: filters/blur_ssb_optimized with 1 sources"),
                  std::string(e.what()));
    }
}

TEST_F(SSBOptimizedFilterGPUTest, SwitchOffersOneDeclarationAndEitherTwinsResult)
{
    // Recording starts before the filter is constructed, so an assertion raised by its constructor
    // is counted.
    imaging::test::AssertRecorder asserts;
    auto* raw = new SSBOptimizedFilter(true);
    FilterReference filter = raw->sharedFromThis();
    EXPECT_EQ(0u, asserts.count()); // the twins agree
    EXPECT_EQ(1u, raw->sourceCount());
    EXPECT_GE(raw->parameterIndex("forceNoSimd"), 0);

    // Together with the index found above, this makes `forceNoSimd` the one parameter on offer.
    EXPECT_EQ(1, raw->getParameterCount());
}

} // namespace

} // namespace ssb_optimized_filter_gpu_test
