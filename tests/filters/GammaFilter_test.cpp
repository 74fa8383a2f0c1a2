/*
 * Checks the gamma filter against its own scalar power function, gammaPow, which is first held to
 * std::pow within a tolerance. From then on most comparisons are exact: the array form must give
 * the scalar's bits, and filtered tiles must give what gammaPow and the store rule yield sample by
 * sample. Images go through applyGamma, which builds a filter for one output format, and are read
 * back through readImage, which makes the tiles run.
 */
#include "filters/GammaFilter.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "TiledImageFixture.h"
#include "imaging/AssertRecorder.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using namespace oru::filters::test;
using oru::filtering::GammaFilter;
using oru::filtering::gammaPow;
using oru::filtering::gammaPowArray;
using oru::math::Vec2i;

namespace {

// The output format is fixed when the filter is constructed, so each call builds a new one. The
// local reference ends on return while callers read tiles later, so the returned image has to work
// without it.
Image::Ptr applyGamma(const Image::Ptr& image, float gamma, PixelFormat out)
{
    oru::filtering::FilterReference filter = (new GammaFilter(out, true))->sharedFromThis();
    filter->lock()->setParameter("gamma", gamma);
    return filter->lock()->createImageSource({image});
}

} // namespace

TEST(GammaFilterTest, PowerCurveFollowsPowfAndBothFormsAgreeBitForBit)
{
    const float cases[][2] = {{0.5f, 2.2f}, {0.25f, 1.0f / 2.2f}, {0.9f, 0.1f}, {0.01f, 10.0f}, {1.0f, 3.0f}, {3.0f, 2.0f}};
    // The tolerance is relative above 1 and absolute below: 3^2 = 9 may be off by 0.0018, whereas
    // 0.01^10 merely has to come out below about 0.0002.
    for (const auto& c : cases)
        EXPECT_NEAR(std::pow(c[0], c[1]), gammaPow(c[0], c[1]), 2e-4f * std::max(1.0f, std::pow(c[0], c[1])))
            << c[0] << "^" << c[1];
    // Integral exponents of the exp2 step (4^1.5 gives y = 3 exactly) split differently in the two
    // forms and must still give the same bits.
    EXPECT_EQ(8.0f, gammaPow(4.0f, 1.5f));
    EXPECT_EQ(gammaPow(-0.5f, 2.0f), gammaPow(0.5f, 2.0f)); // the sign is ignored

    std::mt19937 rng(5);
    // An odd length leaves a remainder after any even number of lanes, so the end of the array is
    // covered too.
    std::vector<float> values(103);
    for (float& v : values)
        v = std::uniform_real_distribution<float>(0.0f, 1.5f)(rng);
    // Fixed values for the special points: 4 meets the exponent 1.5 below and gives the integral
    // case, 0 has no finite logarithm, and 1 and 2 have whole ones.
    values[0] = 4.0f, values[1] = 0.0f, values[2] = 1.0f, values[3] = 2.0f;
    for (float g : {1.5f, 2.2f, 0.4545454f}) {
        std::vector<float> vec = values;
        gammaPowArray(vec.data(), std::int64_t(vec.size()), g);
        // Bits are compared rather than values, so a result of -0 in place of +0 would fail.
        for (std::size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(gammaPow(values[i], g)), std::bit_cast<std::uint32_t>(vec[i]))
                << values[i] << "^" << g;
    }
    // A gamma of exactly 1 leaves the values alone.
    std::vector<float> same = values;
    gammaPowArray(same.data(), std::int64_t(same.size()), 1.0f);
    EXPECT_EQ(values, same);
}

TEST(GammaFilterTest, RaisesEverySampleAndConvertsTheFormat)
{
    // The size is no multiple of the 32 pixel tiles, which leaves a last column 6 wide and a last
    // row 13 high.
    const auto img = randomImage<std::uint16_t, 3>(70, 45, 9);
    const auto image = tiledImage<PfRGB16>(img, 32);

    // RGB16 to RGBA float: the power of each channel, alpha 1.
    const auto linear = applyGamma(image, 2.2f, PfRGBA32F);
    ASSERT_EQ(PfRGBA32F, linear->source()->pixelFormat());
    ASSERT_EQ(Vec2i(70, 45), linear->size());
    const auto out = readImage<PfRGBA32F, float, 4>(linear);
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            // The factor is 1 / 65535 as a float. Exact equality needs this multiplication, since
            // dividing by 65535 can round differently.
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(gammaPow(img.at(x, y)[c] * 1.5259022e-05f, 2.2f), out.at(x, y)[c]) << x << "," << y;
            ASSERT_EQ(1.0f, out.at(x, y)[3]);
        }

    // Back to RGB16 with the reciprocal: close to the original, rounded to the nearest step.
    const auto back = readImage<PfRGB16, std::uint16_t, 3>(applyGamma(linear, 1.0f / 2.2f, PfRGB16));
    // The allowance grows with the level, from 2 steps at black to about 28 at 65535, because the
    // error of two power curves in a row is relative.
    for (std::size_t i = 0; i < img.px.size(); ++i)
        ASSERT_NEAR(img.px[i], back.px[i], 2 + img.px[i] * 4e-4) << i;

    // Float values above 1 saturate in an integer format instead of wrapping.
    PlainImage<float, 3> bright(4, 4);
    // 3 * 255 = 765, which would wrap to 253 in eight bits.
    for (float& v : bright.px)
        v = 3.0f;
    const auto clipped = readImage<PfRGB8, std::uint8_t, 3>(applyGamma(tiledImage<PfRGB32F>(bright, 4), 1.0f, PfRGB8));
    for (auto v : clipped.px)
        ASSERT_EQ(255, v);

    // Rows long enough for the wide store: rounding, both saturations and NaN as sample by sample.
    PlainImage<float, 3> edges(37, 3);
    const float specials[] = {-1.0f, -0.0f, 0.0f, 0.5f / 65535.0f, 1.0f, 1.0000001f, 2.0f, std::nanf("")};
    std::mt19937 rng(3);
    // Every fifth sample is a special one, and the eight take turns. As 5 shares no factor with
    // the 3 channels, each special value lands in each channel over the 333 samples.
    for (std::size_t i = 0; i < edges.px.size(); ++i)
        edges.px[i] = i % 5 == 0 ? specials[(i / 5) % 8] : std::uniform_real_distribution<float>(-0.1f, 1.1f)(rng);
    const auto stored = readImage<PfRGB16, std::uint16_t, 3>(applyGamma(tiledImage<PfRGB32F>(edges, 64), 1.0f, PfRGB16));
    for (std::size_t i = 0; i < edges.px.size(); ++i) {
        const float t = edges.px[i] * 65535.0f + 0.5f;
        // Written as !(t >= 0) so that NaN, which fails every ordered comparison, goes to 0 along
        // with the negatives. Both range checks come before int(t), because converting NaN or a
        // value out of range is undefined.
        const int want = !(t >= 0.0f) ? 0 : (t >= 65535.0f ? 65535 : int(t));
        ASSERT_EQ(want, stored.px[i]) << i << ": " << edges.px[i];
    }
}

TEST(GammaFilterTest, FourToThreeChannelsDropsAlphaAndUnknownFormatsAreReported)
{
    // A gamma of 1 keeps the levels exact, so the only change left to see is the lost alpha.
    const auto img = randomImage<std::uint8_t, 4>(20, 10, 3);
    const auto rgb = readImage<PfRGB8, std::uint8_t, 3>(applyGamma(tiledImage<PfRGBA8>(img, 16), 1.0f, PfRGB8));
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(img.at(x, y)[c], rgb.at(x, y)[c]);

    AssertRecorder asserts;
    const auto lum = tiledImage<PfLum8>(randomImage<std::uint8_t, 1>(8, 8, 4), 8);
    // The kernel leaves the tile unwritten; the framework then fails the tile's job.
    EXPECT_ANY_THROW(applyGamma(lum, 2.0f, PfRGB8)->getTile(0, 0, false, nullptr, RequestHandleCallback()));
    // Any exception satisfies the check above; the recorded assert ties the failure to the gamma
    // filter's own source file.
    EXPECT_GE(asserts.count("GammaFilter.cpp"), 1);
}

TEST(GammaFilterTest, GreyRowsGiveTheSameBitsAsColouredOnes)
{
    // Grey float rows (as the monochrome conversion writes them) take one power per pixel; a single
    // coloured pixel, or -0 beside +0, sends its row the per-channel way. Both must agree with gammaPow.
    PlainImage<float, 4> img(45, 6);
    std::mt19937 rng(11);
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            // Values reach 1.2, whose power is about 1.49, so the RGB16 pass below meets
            // saturation as well.
            const float v = std::uniform_real_distribution<float>(0.0f, 1.2f)(rng);
            float* p = img.at(x, y);
            p[0] = p[1] = p[2] = v;
            p[3] = y == 4 ? 0.5f : 1.0f;
        }
    // Row 2 is grey but for this pixel, so a shortcut decided from the first pixels alone would
    // give a wrong green here.
    img.at(17, 2)[1] = 0.25f;
    // -0 and +0 compare equal as floats but differ in bits, so grey by value and grey by bits part
    // ways in row 3.
    img.at(3, 3)[0] = -0.0f, img.at(3, 3)[1] = img.at(3, 3)[2] = 0.0f;
    for (PixelFormat pf : {PfRGBA32F, PfRGB16}) {
        const auto out = applyGamma(tiledImage<PfRGBA32F>(img, 32), 2.2f, pf);
        if (pf == PfRGBA32F) {
            const auto o = readImage<PfRGBA32F, float, 4>(out);
            // Alpha is included: in RGBA output it takes the power too, so the 0.5 of row 4
            // becomes about 0.22 while 1 stays 1.
            for (int y = 0; y < img.h; ++y)
                for (int x = 0; x < img.w; ++x)
                    for (int c = 0; c < 4; ++c)
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(gammaPow(img.at(x, y)[c], 2.2f)),
                                  std::bit_cast<std::uint32_t>(o.at(x, y)[c]))
                            << x << "," << y << "," << c;
        } else {
            const auto o = readImage<PfRGB16, std::uint16_t, 3>(out);
            for (int y = 0; y < img.h; ++y)
                for (int x = 0; x < img.w; ++x)
                    for (int c = 0; c < 3; ++c) {
                        // The power comes first, then scaling, rounding and saturation, all in
                        // float as in the store.
                        const float t = gammaPow(img.at(x, y)[c], 2.2f) * 65535.0f + 0.5f;
                        const int want = !(t >= 0.0f) ? 0 : (t >= 65535.0f ? 65535 : int(t));
                        ASSERT_EQ(want, o.at(x, y)[c]) << x << "," << y << "," << c;
                    }
        }
    }
}

TEST(GammaFilterTest, HalfFloatSourcesGiveWhatTheirFloatValuesGive)
{
    // Toned previews reach the gamma stage as half floats; they were left unwritten (a checkerboard).
    PlainImage<Half, 4> half(37, 9);
    PlainImage<float, 4> wide(37, 9);
    std::mt19937 rng(5);
    for (int y = 0; y < half.h; ++y)
        for (int x = 0; x < half.w; ++x)
            for (int c = 0; c < 4; ++c) {
                // The random value is rounded to a half first and widened from there, so both
                // images hold exactly the same numbers.
                const Half h = floatToHalf(std::uniform_real_distribution<float>(0.0f, 1.1f)(rng));
                half.at(x, y)[c] = h;
                wide.at(x, y)[c] = halfToFloat(h);
            }
    for (PixelFormat pf : {PfRGB8, PfRGBA32F}) {
        const auto a = applyGamma(tiledImage<PfRGBA16F>(half, 16), 2.2f, pf);
        const auto b = applyGamma(tiledImage<PfRGBA32F>(wide, 16), 2.2f, pf);
        if (pf == PfRGB8) {
            const auto oa = readImage<PfRGB8, std::uint8_t, 3>(a), ob = readImage<PfRGB8, std::uint8_t, 3>(b);
            // Works on the whole picture at once because readImage returns rows without padding: 3
            // bytes a pixel here, 16 for four floats below.
            ASSERT_EQ(0, std::memcmp(oa.at(0, 0), ob.at(0, 0), std::size_t(oa.w) * oa.h * 3));
        } else {
            const auto oa = readImage<PfRGBA32F, float, 4>(a), ob = readImage<PfRGBA32F, float, 4>(b);
            ASSERT_EQ(0, std::memcmp(oa.at(0, 0), ob.at(0, 0), std::size_t(oa.w) * oa.h * 16));
        }
    }
}
