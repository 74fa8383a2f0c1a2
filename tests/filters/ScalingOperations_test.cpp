#include "filters/ScalingOperations.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "TiledImageFixture.h"
#include "imaging/AssertRecorder.h"
#include "imaging/ImagingException.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using namespace oru::filters;
using namespace oru::filters::test;
using oru::math::Recti;
using oru::math::Vec2i;

namespace {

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
    ASSERT_EQ(5, p->levelCount());
    for (int i = 0; i < p->levelCount(); ++i)
        EXPECT_EQ(PfRGB32F, p->getLevel(i)->source()->pixelFormat()) << i;
    const auto level0 = readImage<PfRGB32F, float, 3>(p->getLevel(0));
    EXPECT_FLOAT_EQ(img.at(3, 2)[0] / 255.0f, level0.at(3, 2)[0]);
}

TEST(ScalingOperationsTest, GammaPyramidIsReducedInLinearLightAndComesBackInTheInputFormat)
{
    const auto image = tiledImage<PfRGBA8>(constantImage<std::uint8_t, 4>(20, 12, 128), 8);
    ProgressLog log;
    const auto p = createScaledImagePyramid(image, 2.2f, 2.2f, log.function());
    ASSERT_EQ(6, p->levelCount());
    for (int i = 0; i < p->levelCount(); ++i) {
        ASSERT_EQ(PfRGBA8, p->getLevel(i)->source()->pixelFormat());
        for (auto v : readImage<PfRGBA8, std::uint8_t, 4>(p->getLevel(i)).px)
            ASSERT_NEAR(128, v, 1) << i;
    }
    ASSERT_GE(log.values.size(), 2u);
    EXPECT_DOUBLE_EQ(0.2, log.values.front());
    EXPECT_EQ(1.0, log.values.back());
    for (std::size_t i = 0; i + 1 < log.values.size(); ++i)
        EXPECT_LE(log.values[i], 0.8 + 1e-4);
}

TEST(ScalingOperationsTest, EmptyImagesAreRefused)
{
    const auto image = tiledImage<PfRGB8>(PlainImage<std::uint8_t, 3>(4, 4), 4);
    const Image::Ptr empty(new Image(image->source(), Recti(0, 0, 0, 4)));
    EXPECT_THROW(createScaledImagePyramid(empty, 1.0f, 1.0f, ProgressFunction()), ImagingException);
    EXPECT_THROW(scaleImage(image, Vec2i(0, 2), 2.2f, 2.2f), ImagingException);
    EXPECT_THROW(scaleToPreferredSize(empty, Vec2i(2, 2), 2.2f, 2.2f, ProgressFunction()), ImagingException);
    EXPECT_THROW(scaleToPreferredSize(image, Vec2i(2, 0), 2.2f, 2.2f, ProgressFunction()), ImagingException);
}

TEST(ScalingOperationsTest, ScaleImageResamplesToTheExactSizeInTheInputFormat)
{
    const auto image = tiledImage<PfRGB16>(constantImage<std::uint16_t, 3>(90, 70, 30000), 32);
    const auto scaled = scaleImage(image, Vec2i(25, 17), 2.2f, 2.2f);
    ASSERT_EQ(Vec2i(25, 17), scaled->size());
    ASSERT_EQ(PfRGB16, scaled->source()->pixelFormat());
    for (auto v : readImage<PfRGB16, std::uint16_t, 3>(scaled).px)
        ASSERT_NEAR(30000, v, 20);
    const auto direct = scaleImageDirect(image, Vec2i(25, 17), 2.2f, 2.2f);
    EXPECT_EQ(Vec2i(25, 17), direct->size());
    EXPECT_EQ(PfRGB16, direct->source()->pixelFormat());

    // A linear float input stays in float and needs no gamma filter.
    const auto linear = tiledImage<PfRGB32F>(constantImage<float, 3>(50, 40, 0.25f), 16);
    const auto out = scaleImage(linear, Vec2i(10, 9), 1.0f, 1.0f);
    EXPECT_EQ(PfRGB32F, out->source()->pixelFormat());
    for (float v : readImage<PfRGB32F, float, 3>(out).px)
        ASSERT_FLOAT_EQ(0.25f, v);

    AssertRecorder asserts;
    scaleImage(tiledImage<PfRGB8>(constantImage<std::uint8_t, 3>(8, 8, 9), 8), Vec2i(4, 4), 1.0f, 1.0f);
    EXPECT_EQ(1, asserts.count("linear_input"));
}

TEST(ScalingOperationsTest, PreferredSizeFitsTheImageAndKeepsTwiceTheFitWhenThereIsRoom)
{
    struct Case {
        Vec2i size, preferred, target;
    };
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
        EXPECT_EQ(std::vector<double>{1.0}, log.values);
        for (auto v : readImage<PfRGB8, std::uint8_t, 3>(out).px)
            ASSERT_NEAR(200, v, 1);
    }
    const auto small = tiledImage<PfRGB8>(constantImage<std::uint8_t, 3>(80, 60, 1), 64);
    ProgressLog log;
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
    for (float v : readImage<PfRGB32F, float, 3>(out).px)
        ASSERT_NEAR(1.5f, v, 1e-5f);
    AssertRecorder asserts;
    scaleImageBicubic(tiledImage<PfRGB8>(constantImage<std::uint8_t, 3>(8, 8, 9), 8), Vec2i(3, 3), 1.0f, 1.0f);
    EXPECT_EQ(1, asserts.count("linear_input"));
}
