/*
 * Checks grain made in two ways: by two chained filters, where the first puts a table value in the
 * fourth channel and the second blurs it and mixes it into the colour, and by GrainFilter, which
 * does both in one pass. ExpectedGrain works out the first stage for a pixel from the table and
 * the position hash, while twoStageGrain is the reference for the single pass. GPU filtering, the
 * CPU tile size and the lane limit are process-wide: the tests set them before a filter runs, and
 * the guards and the GPU fixture reset them afterwards.
 */
#include "filters/GrainPrecalculateFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filtering/GPUAutoSwitchFilter.h"
#include "gpu/GpuFilterTestSupport.h"

#include "TiledImageFixture.h"
#include "filters/GrainBlurAndMixFilter.h"
#include "filters/GrainLookupTables.h"
#include "filters/SixteenLanes.h"
#include "imaging/ImagePyramid.h"
#include "imaging/ImageSource.h"
#include "math/FastMath.h"
#include "util/AssertionRecorder.h"

namespace grain_precalculate_filter_test {

using namespace oru::imaging;
using namespace oru::imaging::test;
using namespace oru::filters::test;
using oru::filtering::FilterReference;
using oru::filtering::GrainFilter;
using oru::filtering::GrainPrecalculateFilter;
using oru::math::Vec2i;

namespace {

// The member initialiser reads the current size, so a guard declared before setCpuTileSize keeps
// the old value. The destructor restores it also when a failed ASSERT returns early.
struct TileSizeGuard
{
    Vec2i saved = ImageSource::cpuTileSize();
    ~TileSizeGuard() { ImageSource::setCpuTileSize(saved); }
};

// The filters' GPU parts switch on whenever an earlier test of the program found a GPU and left GPU
// filtering on, also with no renderer loaded now: tests of the CPU grain turn it off first.
void onTheCpu()
{
    oru::filtering::GPUAutoSwitchFilter::setGlobalGPUFiltering(false);
}

// Creates an F, sets its parameters by name and returns the result for the one input. The
// picture's width over originalWidth decides the level: 70 pixels with 140 is a half-width level,
// and an originalWidth of 0 leaves the grain at zero. The height passed is the picture's own.
template <class F> Image::Ptr run(const Image::Ptr& image, float strength, float originalWidth, float softness = 0.0f)
{
    FilterReference filter = (new F(false))->sharedFromThis();
    auto f = filter->lock();
    f->setParameter("originalWidth", originalWidth);
    f->setParameter("originalHeight", float(image->size().y));
    // Softness acts on the blur; the check lets the helper also run a filter that has no such
    // slider.
    if (f->hasParameter("grainSliderSoftness"))
        f->setParameter("grainSliderSoftness", softness);
    f->setParameter("grainSliderStrength", strength);
    return f->createImageSource({image});
}

// The grain a pixel must get: the table entry of its luminance row at the column its position hashes to.
struct ExpectedGrain
{
    // Four floats for each of 512 x 512 entries, of which only the first is read.
    std::vector<float> table = std::vector<float>(std::size_t(512) * 512 * 4);
    ExpectedGrain(float strength, float levelWidth, float originalWidth)
    {
        oru::filtering::fillBinomialLookupTable(strength, levelWidth, originalWidth, table.data(), 512 * 4);
    }
    float at(int x, int y, float r, float g, float b) const
    {
        const float L = 0.299f * r + 0.587f * g + 0.114f * b;
        // Rounds to the nearest row: a luminance of 0.5 gives 255.5 + 0.5, row 256. Without the
        // clamp a luminance of 1.75 would ask for row 894, past the end of the table.
        const int row = std::clamp(int(std::floor(L * 511.0f + 0.5f)), 0, 511);
        // Nine bits of the hash pick one of the 512 draws in the row. x and y are positions in the
        // whole image, so the expected grain knows nothing of tiles.
        const unsigned column = oru::math::pixelHashInRow(oru::math::rowHash(y), x) & 511u;
        return table[(std::size_t(row) * 512 + column) * 4];
    }
};

} // namespace

TEST(GrainPrecalculateFilter, KeepsTheColourAndPutsTheTableGrainInTheFourthChannel)
{
    onTheCpu();
    auto img = randomImage<std::uint8_t, 4>(70, 50, 21);
    img.at(3, 4)[0] = img.at(3, 4)[1] = img.at(3, 4)[2] = 0;   // black: row 0
    img.at(5, 6)[0] = img.at(5, 6)[1] = img.at(5, 6)[2] = 255; // white: row 511
    const auto result = run<GrainPrecalculateFilter>(tiledImage<PfRGBA8>(img, 32), 420, 140);
    ASSERT_EQ(PfRGBA8, result->source()->pixelFormat());
    const auto out = readImage<PfRGBA8, std::uint8_t, 4>(result);
    // The level is half the original width: four times the grains of full resolution.
    const ExpectedGrain grain(420, 70, 140);
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            const std::uint8_t* s = img.at(x, y);
            const std::uint8_t* o = out.at(x, y);
            ASSERT_EQ(s[0], o[0]);
            ASSERT_EQ(s[1], o[1]);
            ASSERT_EQ(s[2], o[2]);
            const float g = grain.at(x, y, s[0] / 255.0f, s[1] / 255.0f, s[2] / 255.0f);
            // Scales to 8 bits, adds a half and cuts, so a grain of 0.5 becomes 127.5 + 0.5 = 128.
            // Equality is exact: a neighbouring row or column would soon show up among the 3500
            // pixels.
            ASSERT_EQ(std::uint8_t(std::clamp(g, 0.0f, 1.0f) * 255.0f + 0.5f), o[3]) << x << "," << y;
        }
    // Row 0 has probability 0 and row 511 probability 1, so these two results are certain whatever
    // column the hash picks.
    EXPECT_EQ(0, out.at(3, 4)[3]);
    EXPECT_EQ(255, out.at(5, 6)[3]);
}

TEST(GrainPrecalculateFilter, FormatsGainAnAlphaAndFloatsStayUnclamped)
{
    onTheCpu();
    // Three channels gain the grain channel; single channels count as grey.
    const auto rgb = randomImage<std::uint16_t, 3>(20, 10, 2);
    const auto a = run<GrainPrecalculateFilter>(tiledImage<PfRGB16>(rgb, 16), 300, 20);
    ASSERT_EQ(PfRGBA16, a->source()->pixelFormat());
    const auto ao = readImage<PfRGBA16, std::uint16_t, 4>(a);
    EXPECT_EQ(rgb.at(7, 3)[2], ao.at(7, 3)[2]);

    PlainImage<std::uint8_t, 1> grey(8, 8);
    // The last of the 64 samples is 63 * 4 = 252, so no value wraps.
    for (std::size_t i = 0; i < grey.px.size(); ++i)
        grey.px[i] = std::uint8_t(i * 4);
    const auto b = run<GrainPrecalculateFilter>(tiledImage<PfRed8>(grey, 8), 300, 8);
    ASSERT_EQ(PfRGBA8, b->source()->pixelFormat());
    const auto bo = readImage<PfRGBA8, std::uint8_t, 4>(b);
    const ExpectedGrain expected(300, 8, 8);
    // Sample 5 * 8 + 6 = 46 holds 184, whose luminance falls on row 369.
    const std::uint8_t v = grey.at(6, 5)[0];
    EXPECT_EQ(v, bo.at(6, 5)[1]);
    EXPECT_EQ(std::uint8_t(expected.at(6, 5, v / 255.0f, v / 255.0f, v / 255.0f) * 255.0f + 0.5f), bo.at(6, 5)[3]);

    PlainImage<float, 4> hdr(4, 4);
    // The incoming fourth sample is 1.75 as well, so the 1.0 expected there below can only be new
    // grain.
    for (std::size_t i = 0; i < hdr.px.size(); ++i)
        hdr.px[i] = 1.75f;
    const auto c = readImage<PfRGBA32F, float, 4>(run<GrainPrecalculateFilter>(tiledImage<PfRGBA32F>(hdr, 4), 300, 4));
    EXPECT_EQ(1.75f, c.at(2, 2)[0]);
    EXPECT_NEAR(1.0f, c.at(2, 2)[3], 1e-6f); // above white: the last row
}

TEST(GrainPrecalculateFilter, SameGrainForEveryTilingAndNoneWithoutAnOriginalWidth)
{
    onTheCpu();
    TileSizeGuard guard;
    const auto img = randomImage<std::uint16_t, 4>(90, 70, 5);
    // Output tiles are first smaller and then larger than the input's. Equal results need a hash
    // of the position in the image; one of the position in the tile would repeat at every border.
    ImageSource::setCpuTileSize(Vec2i(16, 16));
    const auto a = readImage<PfRGBA16, std::uint16_t, 4>(run<GrainPrecalculateFilter>(tiledImage<PfRGBA16>(img, 32), 350, 90));
    ImageSource::setCpuTileSize(Vec2i(64, 64));
    const auto b = readImage<PfRGBA16, std::uint16_t, 4>(run<GrainPrecalculateFilter>(tiledImage<PfRGBA16>(img, 8), 350, 90));
    EXPECT_TRUE(a == b);

    // 90 / 0 is infinite, which gives no trials, so even bright pixels get 0.
    const auto zero = readImage<PfRGBA16, std::uint16_t, 4>(run<GrainPrecalculateFilter>(tiledImage<PfRGBA16>(img, 32), 350, 0));
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x)
            ASSERT_EQ(0, zero.at(x, y)[3]);
}

TEST(GrainPrecalculateFilter, APyramidGetsOneTableForEachLevelAndStaysAPyramid)
{
    onTheCpu();
    // 20 x 10 halves to 10 x 5, 5 x 3, 3 x 2, 2 x 1 and 1 x 1.
    const Vec2i sizes[] = {{20, 10}, {10, 5}, {5, 3}, {3, 2}, {2, 1}, {1, 1}};
    std::vector<PlainImage<std::uint8_t, 4>> pixels;
    ImagePyramid::ImageList levels;
    // Every level gets random pixels of its own instead of a reduction of the level above, so
    // reading from a wrong level would change the colour and the grain.
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        pixels.push_back(randomImage<std::uint8_t, 4>(sizes[i].x, sizes[i].y, 40u + unsigned(i)));
        levels.push_back(tiledImage<PfRGBA8>(pixels.back(), 8));
    }
    // Recording starts before the filter exists, so that assertions raised while the levels are
    // built or read are counted at the end.
    oru::test::AssertionRecorder asserts;
    FilterReference filter = (new GrainPrecalculateFilter(false))->sharedFromThis();
    auto f = filter->lock();
    f->setParameter("originalWidth", 20.0f);
    f->setParameter("originalHeight", 10.0f);
    f->setParameter("grainSliderStrength", 300.0f);
    const auto result = f->createResultImagePyramid({ImagePyramid::fromLevels(levels)});
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isPyramid());
    ASSERT_EQ(std::int32_t(std::size(sizes)), result->levelCount());
    for (std::size_t i = 0; i < std::size(sizes); ++i)
        EXPECT_EQ(sizes[i], result->getLevel(std::int32_t(i))->size()) << i;
    // Level 1 reads the table made for its own width.
    const auto out = readImage<PfRGBA8, std::uint8_t, 4>(result->getLevel(1));
    // Width 10 of 20 is a half-width level: 4 * 26 = 104 trials at strength 300, where level 0 has
    // 26. A table shared by all levels would give grain in coarser steps.
    const ExpectedGrain grain(300, 10, 20);
    const std::uint8_t* s = pixels[1].at(7, 3);
    const float g = grain.at(7, 3, s[0] / 255.0f, s[1] / 255.0f, s[2] / 255.0f);
    EXPECT_EQ(std::uint8_t(std::clamp(g, 0.0f, 1.0f) * 255.0f + 0.5f), out.at(7, 3)[3]);
    EXPECT_EQ(0u, asserts.count()) << (asserts.count() ? asserts.texts().front() : std::string());
}

namespace {

// The grain as two CPU filters chained: the four-channel picture, then the blur and mix of it.
Image::Ptr twoStageGrain(const Image::Ptr& input, float strength, float originalWidth, float softness)
{
    const Image::Ptr precalculated = run<GrainPrecalculateFilter>(input, strength, originalWidth);
    FilterReference mix = (new oru::filtering::GrainBlurAndMixFilterCPU(false))->sharedFromThis();
    auto f = mix->lock();
    f->setParameter("originalWidth", originalWidth);
    f->setParameter("grainSliderSoftness", softness);
    f->setParameter("grainSliderStrength", strength);
    return f->createImageSource({precalculated});
}

// Both results byte for byte (NaN samples included), read in the mix's output format.
template <std::uint32_t OutPF, class T> void expectSameBytes(const Image::Ptr& a, const Image::Ptr& b, const char* what)
{
    // A wrong format ends the helper before samples are read as another type. The ASSERT returns
    // from this helper only, and the calling test goes on.
    ASSERT_EQ(OutPF, a->source()->pixelFormat()) << what;
    ASSERT_EQ(OutPF, b->source()->pixelFormat()) << what;
    const auto x = readImage<OutPF, T, 3>(a), y = readImage<OutPF, T, 3>(b);
    ASSERT_EQ(x.px.size(), y.px.size()) << what;
    // Comparing with == would reject two identical NaNs and accept 0 against -0; memcmp compares
    // the stored bits.
    EXPECT_EQ(0, std::memcmp(x.px.data(), y.px.data(), x.px.size() * sizeof(T))) << what;
}

// Compares GrainFilter with the chained pair for four settings: strengths 300 and 20, each with
// softness 0 and with -60, which widens the blur. InPF must be the format of samples of type T
// with C channels, and OutPF that of three samples of type Out.
template <std::uint32_t InPF, std::uint32_t OutPF, class T, class Out, int C>
void expectOnePassMatchesTwo(const PlainImage<T, C>& img, const char* what)
{
    // Output tiles smaller than the input's, so that the blur's margins cross tiles of both.
    TileSizeGuard guard;
    // Multiples of 24 and 32 first meet at 96, beyond the 70 x 50 pictures used here, so no inner
    // tile borders coincide.
    ImageSource::setCpuTileSize(Vec2i(24, 24));
    const auto input = tiledImage<InPF>(img, 32);
    for (const float strength : {300.0f, 20.0f})
        for (const float softness : {0.0f, -60.0f}) {
            const float width = float(img.w) * 2.0f; // a reduced level: a smaller blur
            expectSameBytes<OutPF, Out>(run<GrainFilter>(input, strength, width, softness),
                                        twoStageGrain(input, strength, width, softness), what);
        }
}

} // namespace

// The grain is computed in one pass; every value must be what the two filters chained give,
// including the rounding of the picture between them in its own sample type. Float RGBA runs in
// lanes of sixteen and eight where the processor has them (24-pixel tiles: one group of each).
TEST(GrainFilter, OnePassGivesTheValuesOfPrecalculationAndMixChained)
{
    onTheCpu();
    auto hdr = randomImage<float, 4>(70, 50, 11); // -0.25 .. 1.25
    // One NaN lies in the first sixteen columns of its 24-pixel tile and the other in the last
    // eight, so that both group widths can meet one.
    hdr.at(5, 5)[1] = std::nanf("");
    hdr.at(20, 7)[0] = std::nanf("");
    // Sets the lane limit back to 16 when the test ends, also if it ends early; the last round
    // would otherwise leave it at 8 for later tests.
    struct Restore {
        ~Restore() { oru::filtering::lanes::limitLaneGroups(16); }
    } restore;
    for (const int lanes : {16, 8}) {
        oru::filtering::lanes::limitLaneGroups(lanes);
        expectOnePassMatchesTwo<PfRGBA32F, PfRGB32F, float, float>(hdr, lanes == 16 ? "RGBA32F, 16 lanes" : "RGBA32F");
    }
    expectOnePassMatchesTwo<PfRGB16, PfRGB16, std::uint16_t, std::uint16_t>(randomImage<std::uint16_t, 3>(70, 50, 12),
                                                                            "RGB16");
    // Red and blue have different luminance weights, so swapping them would change the table row
    // and with it the grain, besides the colour itself.
    expectOnePassMatchesTwo<PfBGRA8, PfRGB8, std::uint8_t, std::uint8_t>(randomImage<std::uint8_t, 4>(70, 50, 13),
                                                                         "BGRA8");
    expectOnePassMatchesTwo<PfRed8, PfRGB8, std::uint8_t, std::uint8_t>(randomImage<std::uint8_t, 1>(70, 50, 14),
                                                                        "Red8");
    // Half floats are mixed in floats; the picture between the stages rounds every sample to halves.
    expectOnePassMatchesTwo<PfRGBA16F, PfRGB16F, Half, Half>(randomImage<Half, 4>(70, 50, 15), "RGBA16F");
}

TEST(GrainFilter, NoGrainPassesThePictureThroughAndAnyOtherStrengthAddsGrain)
{
    onTheCpu();
    const auto img = randomImage<std::uint8_t, 4>(40, 30, 8);
    const auto input = tiledImage<PfRGBA8>(img, 16);
    FilterReference filter = (new GrainFilter(false))->sharedFromThis();
    auto f = filter->lock();
    // Built fresh, the filter computes its graph even at its default strength of 500.
    EXPECT_EQ(PfRGB8, f->createImageSource({input})->source()->pixelFormat());

    // Once parameters have been set, 500 returns the input's own format and pixels, fourth channel
    // included. The check of the fresh filter must therefore come first.
    f->setParameter("originalWidth", 40.0f);
    f->setParameter("grainSliderStrength", 500.0f);
    const auto through = f->createImageSource({input});
    EXPECT_EQ(PfRGBA8, through->source()->pixelFormat());
    // The inner parentheses keep the preprocessor from taking the commas between the template
    // arguments as separators of macro arguments.
    EXPECT_TRUE((readImage<PfRGBA8, std::uint8_t, 4>(through) == img));

    // grainMixSettings still gives a mix strength of 0 at 499.9, so the colour alone would prove
    // little; the three-channel format shows that the graph ran.
    f->setParameter("grainSliderStrength", 499.9f);
    EXPECT_EQ(PfRGB8, f->createImageSource({input})->source()->pixelFormat());
}

TEST(GrainFilter, TilesAreCachedOnceWhenTheFiltersCacheTheirTiles)
{
    onTheCpu();
    const auto img = randomImage<std::uint8_t, 3>(40, 30, 9);
    const auto input = tiledImage<PfRGB8>(img, 16);
    // The reference comes from a filter built with false, and both variants built with true are
    // held to its pixels.
    const auto expected = readImage<PfRGB8, std::uint8_t, 3>(run<GrainFilter>(input, 300, 40));
    oru::test::AssertionRecorder asserts;
    for (const bool through : {false, true}) {
        const FilterReference filters[] = {(new GrainFilter(true))->sharedFromThis(),
                                           (new oru::filtering::GrainFilterCPUWithTable(true))->sharedFromThis()};
        for (const FilterReference& filter : filters) {
            auto f = filter->lock();
            f->setParameter("originalWidth", 40.0f);
            f->setParameter("originalHeight", 30.0f);
            f->setParameter("grainSliderStrength", through ? 500.0f : 300.0f);
            const auto result = f->createImageSource({input});
            // Both rounds give RGB8, for different reasons: the graph puts out three channels, and
            // at 500 the input already has this format.
            ASSERT_EQ(PfRGB8, result->source()->pixelFormat());
            // The pixels are read at strength 500 too, although they are not compared there, so
            // that the recorder also covers that reading.
            const auto out = readImage<PfRGB8, std::uint8_t, 3>(result);
            // expected holds grain of strength 300 and says nothing about the round at 500.
            if (!through) {
                EXPECT_TRUE(out == expected);
            }
        }
    }
    EXPECT_EQ(0u, asserts.count()) << (asserts.count() ? asserts.texts().front() : std::string());
}

TEST(GrainFilter, GrainOfAFlatGreyIsUnbiasedAndRepeatsExactly)
{
    onTheCpu();
    // One grey means one table row, 256, so all 12288 pixels draw from the same 512 entries. The
    // original width of 128 below makes this a full-resolution level.
    PlainImage<std::uint16_t, 3> flat(128, 96);
    for (auto& s : flat.px)
        s = 32768;
    const auto input = tiledImage<PfRGB16>(flat, 64);
    const auto a = readImage<PfRGB16, std::uint16_t, 3>(run<GrainFilter>(input, 200, 128));
    const auto b = readImage<PfRGB16, std::uint16_t, 3>(run<GrainFilter>(input, 200, 128));
    EXPECT_TRUE(a == b);

    double sum = 0, sq = 0;
    const double n = double(flat.w) * flat.h;
    for (int y = 0; y < flat.h; ++y)
        for (int x = 0; x < flat.w; ++x) {
            const double v = a.at(x, y)[0] / 65535.0;
            ASSERT_EQ(a.at(x, y)[0], a.at(x, y)[2]); // grey stays grey
            sum += v;
            sq += v * v;
        }
    const double mean = sum / n, sd = std::sqrt(sq / n - mean * mean);
    // A single draw spreads by 0.13, so the mean of 512 draws has a standard error near 0.006, and
    // 0.02 is more than three of them.
    EXPECT_NEAR(0.5, mean, 0.02); // 512 draws per table row
    // Strength 200: 15 grains per pixel, spread sqrt(0.25 / 15) = 0.13 before the blur narrows it.
    EXPECT_GT(sd, 0.04);
    EXPECT_LT(sd, 0.13);
}

namespace {

class GrainGPU : public oru::test::GpuFilterTest
{
protected:
    void TearDown() override
    {
        // The switch would carry over into later tests. It goes off before the base class takes
        // down its own part.
        oru::filtering::GPUAutoSwitchFilter::setGlobalGPUFiltering(false);
        oru::test::GpuFilterTest::TearDown();
    }
};

// Mean and standard deviation of one channel over a whole picture.
struct Stats
{
    double mean = 0, sd = 0;
};

// Reads the green channel only, which is enough for a grey picture whose channels stay equal. The
// deviation is the root of the mean of squares less the squared mean, summed in doubles because
// the two terms lie close together.
Stats statsOf(const PlainImage<float, 4>& img)
{
    double sum = 0, sq = 0;
    const double n = double(img.w) * img.h;
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            sum += img.at(x, y)[1];
            sq += double(img.at(x, y)[1]) * img.at(x, y)[1];
        }
    return {sum / n, std::sqrt(sq / n - (sum / n) * (sum / n))};
}

} // namespace

TEST_F(GrainGPU, GrainOnTheGPUHasTheStatisticsOfTheCPUGrain)
{
    // The GPU places grain by a repeating noise table, so only the statistics must agree.
    PlainImage<float, 4> flat(300, 200);
    for (auto& s : flat.px)
        s = 0.4f;
    const auto input = tiledImage<PfRGBA32F>(flat, 128);
    onTheCpu();
    // The CPU result is reduced to two numbers before GPU filtering is switched on, so none of it
    // can be computed under the other setting.
    const Stats cpu = statsOf(readImage<PfRGBA32F, float, 4>(run<GrainFilter>(input, 200, 300)));
    oru::filtering::GPUAutoSwitchFilter::setGlobalGPUFiltering(true);
    // Without this check a second run on the CPU would agree with the first and the test would
    // pass without having tested the GPU.
    ASSERT_TRUE(oru::filtering::GPUAutoSwitchFilter::isGPUFilteringAvailable());
    const Stats gpu = statsOf(readImage<PfRGBA32F, float, 4>(run<GrainFilter>(input, 200, 300)));
    EXPECT_NEAR(cpu.mean, gpu.mean, 0.01);
    EXPECT_NEAR(cpu.sd, gpu.sd, 0.15 * cpu.sd);
    // The tolerance for sd shrinks with the CPU spread, so two results without grain would agree;
    // this lower limit rules that out.
    EXPECT_GT(gpu.sd, 0.02);
}

} // namespace grain_precalculate_filter_test
