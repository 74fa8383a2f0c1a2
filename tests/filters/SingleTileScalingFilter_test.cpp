/*
 * Runs small images through SingleTileScalingFilter and compares the pixels read back with values
 * worked out by hand or with a second run. Inputs start as plain pixel arrays, become tiled
 * images, pass through scaled() and are read back as plain arrays. The tests cover the linear
 * weights, output spread over several tiles, the value range of integer and float formats, NaN
 * input, and input the filter refuses or computes in another format. Input tiles are chosen large
 * enough to hold the whole image, except where the refusal itself is tested.
 */
#include "filters/SingleTileScalingFilter.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "TiledImageFixture.h"
#include "imaging/AssertRecorder.h"
#include "imaging/Half.h"
#include "imaging/ImageSource.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using namespace oru::filters::test;
using oru::filtering::SingleTileScalingFilter;
using oru::math::Vec2i;

namespace {

// The filter reference is local and ends here, so callers read their pixels from the returned
// image after it has gone. The result can be null, as for an input of more than one tile.
Image::Ptr scaled(const Image::Ptr& image, Vec2i target)
{
    oru::filtering::FilterReference filter = (new SingleTileScalingFilter(target, true))->sharedFromThis();
    return filter->lock()->createImageSource({image});
}

// Fills the image row by row, so {1, 2, 3, 4, 5, 6} at 3 x 2 has 1 2 3 above 4 5 6. The list must
// not hold more than w * h values, as the copy does not check.
PlainImage<float, 1> floatRow(std::initializer_list<float> v, int w, int h)
{
    PlainImage<float, 1> img(w, h);
    std::copy(v.begin(), v.end(), img.px.begin());
    return img;
}

struct ScaleCase {
    const char* what;
    PlainImage<float, 1> input;
    Vec2i target;
    std::vector<float> expected;
};

} // namespace

TEST(SingleTileScalingFilterTest, LinearWeightsAtTheListedSizes)
{
    PlainImage<float, 1> block(8, 8);
    // The remainder applies to y * 17 alone: pixel (1, 1) is 3 + 17 % 5 = 5. The first 2x2 block
    // is then 0, 3, 2, 5 with mean 2.5.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            *block.at(x, y) = float(x * 3 + y * 17 % 5);
    std::vector<float> means;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            float s = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    s += *block.at(2 * x + dx, 2 * y + dy);
            means.push_back(s / 4);
        }
    const float a = 0.2f, b = 1.0f;
    // Output pixel i samples the input at (i + 0.5) * in / out - 0.5, held inside the image. Two
    // samples to four gives -0.25, 0.25, 0.75 and 1.25, so the ends repeat a and b and the inner
    // pixels mix them 3 to 1. Four to one gives 1.5, halfway between 2 and 3.
    const ScaleCase cases[] = {
        {"8x8 to 4x4: the mean of each 2x2 block", block, Vec2i(4, 4), means},
        {"two samples to four", floatRow({a, b}, 2, 1), Vec2i(4, 1), {a, 0.75f * a + 0.25f * b, 0.25f * a + 0.75f * b, b}},
        {"even axis to one: the middle pair averaged", floatRow({1, 2, 3, 4}, 4, 1), Vec2i(1, 1), {2.5f}},
        {"odd axis to one: the middle sample", floatRow({1, 2, 3, 4, 5, 6}, 3, 2), Vec2i(1, 1), {(2.0f + 5.0f) / 2}},
        {"one pixel everywhere", floatRow({0.7f}, 1, 1), Vec2i(3, 2), {0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f}},
    };
    for (const ScaleCase& c : cases) {
        const auto out = readImage<PfRed32F, float, 1>(scaled(tiledImage<PfRed32F>(c.input, 16), c.target));
        // A wrong output size has to stop the test here, since the loop indexes expected by the
        // output's length.
        ASSERT_EQ(c.expected.size(), out.px.size()) << c.what;
        for (std::size_t i = 0; i < out.px.size(); ++i)
            EXPECT_NEAR(c.expected[i], out.px[i], 1e-5f) << c.what << " at " << i;
    }
}

TEST(SingleTileScalingFilterTest, OutputLargerThanATileJoinsWithoutSeams)
{
    const auto img = randomImage<std::uint16_t, 3>(37, 23, 11);
    const auto input = tiledImage<PfRGB16>(img, 64);
    const Vec2i saved = ImageSource::cpuTileSize();
    ImageSource::setCpuTileSize(Vec2i(1024, 1024));
    const auto whole = readImage<PfRGB16, std::uint16_t, 3>(scaled(input, Vec2i(300, 170)));
    // The tile size is a static setting that the output takes up when it is made: 300 x 170 in
    // tiles of 64 x 48 needs 5 x 4 of them.
    ImageSource::setCpuTileSize(Vec2i(64, 48));
    const auto image = scaled(input, Vec2i(300, 170));
    // Put back before the first ASSERT, because a failing ASSERT leaves the test at once and later
    // tests would inherit the small tiles.
    ImageSource::setCpuTileSize(saved);
    ASSERT_EQ(Vec2i(5, 4), image->tileLayout().tileCount);
    EXPECT_EQ(whole.px, (readImage<PfRGB16, std::uint16_t, 3>(image).px));
    EXPECT_EQ(PfRGB16, image->source()->pixelFormat());
}

TEST(SingleTileScalingFilterTest, IntegerExtremesStayAndFloatsAreNotLimited)
{
    PlainImage<std::uint8_t, 4> bytes(5, 3);
    PlainImage<std::uint16_t, 1> words(5, 3);
    PlainImage<Half, 4> halves(5, 3);
    PlainImage<float, 3> floats(5, 3);
    for (int i = 0; i < 15; ++i) {
        const bool high = i % 5 < 2; // two bright columns, three dark ones
        std::fill_n(&bytes.px[i * 4], 4, high ? 255 : 0);
        words.px[i] = high ? 65535 : 0;
        std::fill_n(&halves.px[i * 4], 4, floatToHalf(high ? 3.0f : -1.0f));
        std::fill_n(&floats.px[i * 3], 3, high ? 5.0f : -2.0f);
    }
    const Vec2i target(11, 7);
    const auto b = readImage<PfRGBA8, std::uint8_t, 4>(scaled(tiledImage<PfRGBA8>(bytes, 8), target));
    const auto w = readImage<PfRed16, std::uint16_t, 1>(scaled(tiledImage<PfRed16>(words, 8), target));
    const auto h = readImage<PfRGBA16F, Half, 4>(scaled(tiledImage<PfRGBA16F>(halves, 8), target));
    const auto f = readImage<PfRGB32F, float, 3>(scaled(tiledImage<PfRGB32F>(floats, 8), target));
    for (int y = 0; y < target.y; ++y) {
        // The outermost sample points, about -0.27 and 4.27, fall beyond the first and last column
        // centres, so both ends show an unmixed input value.
        EXPECT_EQ(255, b.at(0, y)[3]);
        EXPECT_EQ(0, b.at(10, y)[0]);
        EXPECT_EQ(65535, w.at(0, y)[0]);
        EXPECT_EQ(0, w.at(10, y)[0]);
        // Both 3 and -1 are exact as half floats, so equality can be asked for; they also lie
        // outside 0 to 1 and would show a clamp.
        EXPECT_EQ(3.0f, halfToFloat(h.at(0, y)[1]));
        EXPECT_EQ(-1.0f, halfToFloat(h.at(10, y)[2]));
        EXPECT_NEAR(5.0f, f.at(0, y)[0], 1e-5f);
        EXPECT_NEAR(-2.0f, f.at(10, y)[2], 1e-5f);
        // At x = 4 the sample point is 4.5 * 5 / 11 - 0.5 = 1.545, which mixes columns 1 and 2 to
        // about 0.455 * 5 - 0.545 * 2 = 1.18. Linear weights cannot leave the range of their
        // inputs.
        for (int x = 0; x < target.x; ++x) // between the taps
            ASSERT_TRUE(f.at(x, y)[1] >= -2.0f - 1e-5f && f.at(x, y)[1] <= 5.0f + 1e-5f) << x;
    }
}

TEST(SingleTileScalingFilterTest, NanTapPoisonsEvenAtWeightZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Three samples to one: the middle one with weight 1, the NaN beside it with weight 0.
    const auto one = readImage<PfRed32F, float, 1>(scaled(tiledImage<PfRed32F>(floatRow({1, 2, nan}, 3, 1), 4), Vec2i(1, 1)));
    // A zero weight does not drop the tap: 0 * NaN is NaN, and so is the sum.
    EXPECT_TRUE(std::isnan(one.px[0]));
    const auto four = readImage<PfRed32F, float, 1>(scaled(tiledImage<PfRed32F>(floatRow({1, nan}, 2, 1), 4), Vec2i(4, 1)));
    // The first output pixel is held at the left sample and stays free of the NaN; the second
    // takes a quarter of it.
    EXPECT_EQ(1.0f, four.px[0]);
    EXPECT_TRUE(std::isnan(four.px[1]));
}

TEST(SingleTileScalingFilterTest, InputOverTwoTilesGivesNoImageAndOtherFormatsComputeAsRgbFloat)
{
    AssertRecorder asserts;
    // 20 pixels in tiles of 16 make two tiles across, which yields a null image and one report.
    EXPECT_FALSE(scaled(tiledImage<PfRGB8>(randomImage<std::uint8_t, 3>(20, 8, 2), 16), Vec2i(4, 4)));
    EXPECT_EQ(1, asserts.count("SingleTileScalingFilter.cpp"));

    asserts.clear();
    PlainImage<std::uint8_t, 1> lum(4, 4);
    for (std::size_t i = 0; i < lum.px.size(); ++i)
        lum.px[i] = static_cast<std::uint8_t>(i * 10);
    const auto image = scaled(tiledImage<PfLum8>(lum, 8), Vec2i(2, 2));
    ASSERT_TRUE(image);
    const auto tile = image->getTile(0, 0, false, nullptr, RequestHandleCallback());
    EXPECT_EQ(PfRGB32F, tile->getRawImageStorage()->getCurrentPixelFormat());
    EXPECT_EQ(1, asserts.count("Pixel format not handled! Defaulting to PfRGB32F"));
    // The luminance is read as grey RGB: pixel (0, 0) is the mean of samples 0, 1, 4 and 5.
    const auto rgb = tile->getRawImageStorage()->getData<PfRGB32F>();
    // The integer part is exact, 100 / 4 = 25, and only then is it scaled to 25 / 255, about
    // 0.098.
    EXPECT_NEAR((0 + 10 + 40 + 50) / 4 / 255.0f, rgb->pixelAt(0, 0)[1], 1e-5f);
}
