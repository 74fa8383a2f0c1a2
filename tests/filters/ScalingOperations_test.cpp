/*
 * Tests the scaling operations on whole images: pyramids, exact sizes, preferred sizes and bicubic
 * scaling. Most tests use constant images, because averaging in linear light and converting back
 * must return the same value, so size, format, range and progress can be checked without a
 * reference picture. The bicubic path is held to more: its result must match, bit for bit, a chain
 * of gamma conversion, halving and the bicubic filter that is built here. Recorded assertions and
 * exceptions cover input that does not fit the call.
 */
#include "filters/ScalingOperations.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "TiledImageFixture.h"
#include "filtering/FilteringUtilities.h"
#include "imaging/AssertRecorder.h"
#include "imaging/ImageSource.h"
#include "imaging/ImagingException.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using namespace oru::filters;
using namespace oru::filters::test;
using oru::math::Recti;
using oru::math::Vec2i;

namespace {

// The returned function keeps a pointer to this log, so the log must stay in place for as long as
// the function may be called.
struct ProgressLog {
    std::vector<double> values;
    ProgressFunction function()
    {
        return ProgressFunction([this](double p) { values.push_back(p); });
    }
};

template <class T, int C> PlainImage<T, C> constantImage(int w, int h, T v)
{
    PlainImage<T, C> img(w, h);
    for (auto& s : img.px)
        s = v;
    return img;
}

} // namespace

TEST(ScalingOperationsTest, PyramidOfAFormatWithoutBuilderHasOneFormatOnEveryLevel)
{
    AssertRecorder asserts;
    const auto img = randomImage<std::uint8_t, 1>(9, 5, 43);
    const auto p = createScaledImagePyramid(tiledImage<PfLum8>(img, 4), 1.0f, 1.0f, ProgressFunction());
    EXPECT_EQ(1, asserts.count("Pixel format not handled! Defaulting to PfRGB32F"));
    // Five levels fit halving that rounds up until one pixel is left: the widths are 9, 5, 3, 2
    // and 1.
    ASSERT_EQ(5, p->levelCount());
    for (int i = 0; i < p->levelCount(); ++i)
        EXPECT_EQ(PfRGB32F, p->getLevel(i)->source()->pixelFormat()) << i;
    const auto level0 = readImage<PfRGB32F, float, 3>(p->getLevel(0));
    // Level 0 is converted as well, not passed on as it came: the 8-bit grey value appears divided
    // by 255 in the first float channel.
    EXPECT_FLOAT_EQ(img.at(3, 2)[0] / 255.0f, level0.at(3, 2)[0]);
}

TEST(ScalingOperationsTest, GammaPyramidIsReducedInLinearLightAndComesBackInTheInputFormat)
{
    const auto image = tiledImage<PfRGBA8>(constantImage<std::uint8_t, 4>(20, 12, 128), 8);
    ProgressLog log;
    const auto p = createScaledImagePyramid(image, 2.2f, 2.2f, log.function());
    // Widths 20, 10, 5, 3, 2 and 1. Rounding down would skip the 3 and give five levels.
    ASSERT_EQ(6, p->levelCount());
    for (int i = 0; i < p->levelCount(); ++i) {
        ASSERT_EQ(PfRGBA8, p->getLevel(i)->source()->pixelFormat());
        // One step of tolerance allows for the way into linear float and back to 8 bits. The
        // fourth channel is checked like the others.
        for (auto v : readImage<PfRGBA8, std::uint8_t, 4>(p->getLevel(i)).px)
            ASSERT_NEAR(128, v, 1) << i;
    }
    // Guards front and back below, which must not be called on an empty vector.
    ASSERT_GE(log.values.size(), 2u);
    EXPECT_DOUBLE_EQ(0.2, log.values.front());
    EXPECT_EQ(1.0, log.values.back());
    // Leaves out the last report. The ones before it stay within 0.8, apart from a small rounding
    // margin, and only the end of the work reports 1.
    for (std::size_t i = 0; i + 1 < log.values.size(); ++i)
        EXPECT_LE(log.values[i], 0.8 + 1e-4);
}

TEST(ScalingOperationsTest, EmptyImagesAreRefused)
{
    const auto image = tiledImage<PfRGB8>(PlainImage<std::uint8_t, 3>(4, 4), 4);
    // One side of length zero is enough to make an image empty; its height is still 4.
    const Image::Ptr empty(new Image(image->source(), Recti(0, 0, 0, 4)));
    EXPECT_THROW(createScaledImagePyramid(empty, 1.0f, 1.0f, ProgressFunction()), ImagingException);
    EXPECT_THROW(scaleImage(image, Vec2i(0, 2), 2.2f, 2.2f), ImagingException);
    EXPECT_THROW(scaleToPreferredSize(empty, Vec2i(2, 2), 2.2f, 2.2f, ProgressFunction()), ImagingException);
    EXPECT_THROW(scaleToPreferredSize(image, Vec2i(2, 0), 2.2f, 2.2f, ProgressFunction()), ImagingException);
}

TEST(ScalingOperationsTest, ScaleImageResamplesToTheExactSizeInTheInputFormat)
{
    const auto image = tiledImage<PfRGB16>(constantImage<std::uint16_t, 3>(90, 70, 30000), 32);
    // Neither ratio is whole, 90 / 25 = 3.6 and 70 / 17 = about 4.1, so halving alone cannot reach
    // this size.
    const auto scaled = scaleImage(image, Vec2i(25, 17), 2.2f, 2.2f);
    ASSERT_EQ(Vec2i(25, 17), scaled->size());
    ASSERT_EQ(PfRGB16, scaled->source()->pixelFormat());
    for (auto v : readImage<PfRGB16, std::uint16_t, 3>(scaled).px)
        ASSERT_NEAR(30000, v, 20);
    // For the direct variant only size and format are fixed here, not its pixel values.
    const auto direct = scaleImageDirect(image, Vec2i(25, 17), 2.2f, 2.2f);
    EXPECT_EQ(Vec2i(25, 17), direct->size());
    EXPECT_EQ(PfRGB16, direct->source()->pixelFormat());

    // A linear float input stays in float and needs no gamma filter.
    const auto linear = tiledImage<PfRGB32F>(constantImage<float, 3>(50, 40, 0.25f), 16);
    const auto out = scaleImage(linear, Vec2i(10, 9), 1.0f, 1.0f);
    EXPECT_EQ(PfRGB32F, out->source()->pixelFormat());
    for (float v : readImage<PfRGB32F, float, 3>(out).px)
        ASSERT_FLOAT_EQ(0.25f, v);

    // The recorder starts here, so it counts this call alone: 8-bit input with both gammas at 1
    // raises the linear_input assertion once.
    AssertRecorder asserts;
    scaleImage(tiledImage<PfRGB8>(constantImage<std::uint8_t, 3>(8, 8, 9), 8), Vec2i(4, 4), 1.0f, 1.0f);
    EXPECT_EQ(1, asserts.count("linear_input"));
}

TEST(ScalingOperationsTest, PreferredSizeFitsTheImageAndKeepsTwiceTheFitWhenThereIsRoom)
{
    struct Case {
        Vec2i size, preferred, target;
    };
    // The fit is the smaller of the two ratios. For 400x300 into 100x100 it is 0.25, giving 100x75
    // and doubled 200x150. For 150x100 the doubled width of 200 exceeds 150, so the fit itself is
    // used, and its height of 66.7 is cut to 66.
    const Case cases[] = {
        {{400, 300}, {100, 100}, {200, 150}}, // the width limits; twice the fit
        {{150, 100}, {100, 100}, {100, 66}},  // twice would exceed the image
        {{400, 100}, {100, 100}, {200, 50}},
        {{200, 100}, {50, 25}, {100, 50}},    // equal ratios: the height limits
    };
    for (const Case& k : cases) {
        const auto image = tiledImage<PfRGB8>(constantImage<std::uint8_t, 3>(k.size.x, k.size.y, 200), 64);
        ProgressLog log;
        const auto out = scaleToPreferredSize(image, k.preferred, 2.2f, 2.2f, log.function());
        EXPECT_EQ(k.target, out->size()) << k.size.x << "x" << k.size.y;
        EXPECT_EQ(PfRGB8, out->source()->pixelFormat());
        // Progress is reported once, at the end; intermediate steps must not reach the caller.
        EXPECT_EQ(std::vector<double>{1.0}, log.values);
        for (auto v : readImage<PfRGB8, std::uint8_t, 3>(out).px)
            ASSERT_NEAR(200, v, 1);
    }
    const auto small = tiledImage<PfRGB8>(constantImage<std::uint8_t, 3>(80, 60, 1), 64);
    ProgressLog log;
    // An image no larger than the preferred size on either axis is returned as the same object,
    // never enlarged, and without a progress report. The second call covers exact equality.
    EXPECT_EQ(small.get(), scaleToPreferredSize(small, Vec2i(192, 108), 2.2f, 2.2f, log.function()).get());
    EXPECT_EQ(small.get(), scaleToPreferredSize(small, Vec2i(80, 60), 2.2f, 2.2f, log.function()).get());
    EXPECT_TRUE(log.values.empty());
}

TEST(ScalingOperationsTest, BicubicScalingOfLinearInputIsUnclamped)
{
    // A linear float input with values above 1 keeps them.
    const auto linear = tiledImage<PfRGB32F>(constantImage<float, 3>(40, 30, 1.5f), 16);
    const auto out = scaleImageBicubic(linear, Vec2i(15, 11), 1.0f, 1.0f);
    EXPECT_EQ(Vec2i(15, 11), out->size());
    // Clamping to 1 would turn every sample into 1.0, far outside this tolerance.
    for (float v : readImage<PfRGB32F, float, 3>(out).px)
        ASSERT_NEAR(1.5f, v, 1e-5f);
    AssertRecorder asserts;
    scaleImageBicubic(tiledImage<PfRGB8>(constantImage<std::uint8_t, 3>(8, 8, 9), 8), Vec2i(3, 3), 1.0f, 1.0f);
    EXPECT_EQ(1, asserts.count("linear_input"));
}

namespace {

// What the bicubic scaling computed before it read tiles itself: the image in float linear light,
// halved, then the bicubic filter.
template <std::uint32_t PF, class T, int C>
oru::util::SharedPtr<Image> filterBicubic(const oru::util::SharedPtr<Image>& image, Vec2i target, float gamma, bool clamp)
{
    // A gamma of 1 means the samples are already linear, so the image is used without conversion.
    const auto work = gamma == 1.0f ? image : oru::filtering::computeWholeImage(applyGammaToFloat(image, gamma));
    const auto reduced = downscaleByHalving(work, target, C);
    auto filter = createBiCubicDownSamplingFilter(target);
    auto locked = filter->lock();
    // The parameters have to be set before createImageSource, which builds the result from this
    // locked filter.
    locked->setParameter("clamp_result", clamp ? 1.0f : 0.0f);
    // The filter runs on the halved image but is told the size from before the halving.
    locked->setParameter("originalWidth", static_cast<float>(image->size().x));
    locked->setParameter("originalHeight", static_cast<float>(image->size().y));
    return oru::filtering::computeWholeImage(locked->createImageSource({reduced}));
}

template <std::uint32_t PF, class T, int C, std::uint32_t FloatPF>
void expectSameAsFilter(Vec2i size, Vec2i target, int tile, float gamma, bool clamp)
{
    // The helper runs many times from one loop, so the trace adds sizes, tile, gamma and clamp to
    // a failure message.
    SCOPED_TRACE(testing::Message() << size.x << "x" << size.y << " -> " << target.x << "x" << target.y << " tile "
                                    << tile << " gamma " << gamma << " clamp " << clamp);
    const auto image = tiledImage<PF>(randomImage<T, C>(size.x, size.y, 7), tile);
    const auto expected = readImage<FloatPF, float, C>(filterBicubic<PF, T, C>(image, target, gamma, clamp));
    const auto actual = scaleImageBicubicLinear(image, target, gamma, clamp);
    ASSERT_EQ(target, actual->size());
    ASSERT_EQ(static_cast<PixelFormat>(FloatPF), actual->source()->pixelFormat());
    // Exact equality of floats: even a changed order of additions in the scaling can break it,
    // though the picture would look the same.
    EXPECT_TRUE(expected == (readImage<FloatPF, float, C>(actual)));
}

} // namespace

TEST(ScalingOperationsTest, BicubicScalingEqualsTheBicubicFilterBitForBit)
{
    // Reductions without halvings (16-bit samples then go through their decode table), with
    // halvings first, and enlargements; tiles smaller than the image and taller than one band of
    // destination rows; unclamped linear float with samples outside [0, 1].
    const struct
    {
        // The first case reduces by about 1.4 and 1.5, below a factor of 2. In the third the width
        // shrinks by more than 2 and the height by 1.3, so the axes are treated differently. The
        // last shrinks by over 30 on both axes.
        Vec2i size, target;
        int tile;
    } cases[] = {
        {{300, 260}, {211, 171}, 128},
        {{300, 260}, {70, 47}, 64},
        {{300, 260}, {140, 200}, 96},
        {{120, 90}, {250, 181}, 256},
        {{97, 61}, {3, 2}, 32},
    };
    // Results in several tiles of their own, each taller than one band.
    struct TileSize
    {
        // The member initialiser runs before the constructor's body and so stores the old size.
        // The destructor puts it back however the test ends, since this setting is static and
        // would carry over into other tests.
        Vec2i saved = ImageSource::cpuTileSize();
        TileSize() { ImageSource::setCpuTileSize(Vec2i(96, 96)); }
        ~TileSize() { ImageSource::setCpuTileSize(saved); }
    } tileSize;
    for (const auto& c : cases) {
        // The calls mix gamma and clamping across integer and float samples with 3 and 4 channels.
        // The float formats use gamma 1 and so take the path without conversion.
        expectSameAsFilter<PfRGB16, std::uint16_t, 3, PfRGB32F>(c.size, c.target, c.tile, 1.8f, true);
        expectSameAsFilter<PfRGBA16, std::uint16_t, 4, PfRGBA32F>(c.size, c.target, c.tile, 2.2f, false);
        expectSameAsFilter<PfRGB8, std::uint8_t, 3, PfRGB32F>(c.size, c.target, c.tile, 2.2f, true);
        expectSameAsFilter<PfRGB32F, float, 3, PfRGB32F>(c.size, c.target, c.tile, 1.0f, false);
        expectSameAsFilter<PfRGBA32F, float, 4, PfRGBA32F>(c.size, c.target, c.tile, 1.0f, true);
    }
}
