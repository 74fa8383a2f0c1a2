/*
 * Checks the filter that turns curve parameters into a 256 by 1 texture without any input image.
 * Each test sets parameters on a new filter, creates the image and reads back one value per pixel,
 * once all four channels are known to be equal. Pixel x stands for the input x / 255. The tests
 * cover the plain ramp, the black and white points, gamma and extra nodes, and finally that an
 * image already created follows later parameter changes.
 */
#include "filters/CurveToTextureFilter2.h"

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "TiledImageFixture.h"
#include "imaging/Half.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using namespace oru::filters::test;
using oru::filtering::CurveToTextureFilter2;
using oru::filtering::FilterReference;

namespace {

std::vector<float> curveOf(const FilterReference& filter)
{
    const auto image = filter->lock()->createImageSource({});
    EXPECT_EQ(PfRGBA16F, image->source()->pixelFormat());
    EXPECT_EQ(oru::math::Vec2i(256, 1), image->size());
    const auto px = readImage<PfRGBA16F, Half, 4>(image);
    std::vector<float> v;
    for (int x = 0; x < 256; ++x) {
        const Half* p = px.at(x, 0);
        EXPECT_TRUE(p[0] == p[1] && p[0] == p[2] && p[0] == p[3]) << x;
        v.push_back(halfToFloat(p[0]));
    }
    return v;
}

FilterReference makeFilter(const std::function<void(oru::filtering::Filter&)>& setup)
{
    FilterReference f = (new CurveToTextureFilter2(true))->sharedFromThis();
    // Whatever lock() returns lives until the end of this statement, so it is still held while
    // setup runs.
    setup(*f->lock());
    return f;
}

// Going through the 16-bit format and back gives the ramp the same rounding as the texture, which
// allows exact comparison.
float rampAt(int x) { return halfToFloat(floatToHalf(x / 255.0f)); }

} // namespace

TEST(CurveToTextureFilter2Test, DefaultsAndDisabledCurvesGiveTheRamp)
{
    auto withNode = [](oru::filtering::Filter& f) {
        f.setParameter("numPoints", 3.0f);
        f.setParameter("point2", 0.5f, 0.9f);
        f.setParameter("gamma", 0.7f);
    };
    const FilterReference filters[] = {
        makeFilter([](oru::filtering::Filter&) {}),
        makeFilter([&](oru::filtering::Filter& f) { withNode(f); f.setParameter("enable", 0.0f); }),
        makeFilter([&](oru::filtering::Filter& f) { withNode(f); f.setParameter("enable", 0.5f); }),
    };
    for (const auto& f : filters) {
        const auto c = curveOf(f);
        EXPECT_EQ(0.0f, c[0]);
        EXPECT_EQ(1.0f, c[255]);
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(rampAt(x), c[x]) << x;
    }
}

TEST(CurveToTextureFilter2Test, LevelsGammaAndNodes)
{
    // Levels alone: y = by + (wy - by) u.
    auto levels = curveOf(makeFilter([](oru::filtering::Filter& f) {
        // point0 is the white point and point1 the black point, each as input then output. For x =
        // 128, u is about 0.503 and the output about 0.503 as well.
        f.setParameter("point0", 0.8f, 0.9f);
        f.setParameter("point1", 0.2f, 0.1f);
        f.setParameter("point2", 0.5f, 1.0f); // not in use
    }));
    for (int x = 0; x < 256; ++x) {
        const float u = std::clamp((x / 255.0f - 0.2f) / 0.6f, 0.0f, 1.0f);
        ASSERT_NEAR(0.1f + 0.8f * u, levels[x], 1e-3f) << x;
    }

    // Black point x on the white point x: u = 0.5 everywhere.
    for (float v : curveOf(makeFilter([](oru::filtering::Filter& f) {
             // With equal inputs the levels formula would divide by zero. The filter uses u = 0.5
             // for every pixel instead, halfway between the outputs 0 and 1.
             f.setParameter("point0", 0.4f, 1.0f);
             f.setParameter("point1", 0.4f, 0.0f);
         })))
        ASSERT_NEAR(0.5f, v, 1e-3f);

    // Gamma 1 darkens with the exponent 10, -1 lightens with 0.1; tiny outputs become exactly 0.
    const auto dark = curveOf(makeFilter([](oru::filtering::Filter& f) { f.setParameter("gamma", 1.0f); }));
    const auto light = curveOf(makeFilter([](oru::filtering::Filter& f) { f.setParameter("gamma", -1.0f); }));
    EXPECT_NEAR(std::pow(128 / 255.0f, 10.0f), dark[128], 1e-4f);
    EXPECT_NEAR(std::pow(128 / 255.0f, 0.1f), light[128], 1e-3f);
    // A 16-bit float can hold values down to about 6e-8, so this zero comes from a cutoff in the
    // filter and not from the format. The cutoff lies between 2.6e-7 and 2.4e-6.
    EXPECT_EQ(0.0f, dark[56]); // (56/255)^10 is about 2.6e-7
    EXPECT_GT(dark[70], 0.0f);  // about 2.4e-6

    // "numPoints" truncates: 2.9 ignores the node, 3 passes through it.
    auto node = [](float n) {
        return makeFilter([n](oru::filtering::Filter& f) {
            f.setParameter("numPoints", n);
            f.setParameter("point2", 0.5f, 0.9f);
        });
    };
    EXPECT_NEAR(rampAt(128), curveOf(node(2.9f))[128], 1e-3f);
    const auto bent = curveOf(node(3.0f));
    // The node's input 0.5 falls between pixels 127 and 128, at 127.5 / 255, so their mean is
    // compared.
    EXPECT_NEAR(0.9f, (bent[127] + bent[128]) / 2, 5e-3f);
}

TEST(CurveToTextureFilter2Test, ParameterChangesRecomputeTheImage)
{
    FilterReference filter = makeFilter([](oru::filtering::Filter& f) { f.setParameter("point2", 0.5f, 0.9f); });
    // The image is created once and read again after each change, so stale cached pixels would
    // fail the later checks.
    const auto image = filter->lock()->createImageSource({});
    EXPECT_NEAR(rampAt(128), halfToFloat(readImage<PfRGBA16F, Half, 4>(image).at(128, 0)[0]), 1e-3f);
    // The node was set from the start but stays unused until the count reaches 3.
    filter->lock()->setParameter("numPoints", 3.0f);
    EXPECT_NEAR(0.9f, halfToFloat(readImage<PfRGBA16F, Half, 4>(image).at(128, 0)[0]), 1e-2f);
    filter->lock()->setParameter("point0", 1.0f, 0.5f); // output top lowered
    EXPECT_NEAR(0.5f, halfToFloat(readImage<PfRGBA16F, Half, 4>(image).at(255, 0)[0]), 1e-3f);
}
