/*
 * Checks the float resampler at two levels: the index and weight table with its row kernel, then
 * whole tiled images that are scaled or halved. Table cases fill the table's own input line, run
 * interpolateRow and compare the output line with values worked out by hand or with a second run.
 * Tiling cases compare a picture cut into small tiles with the same picture in one tile, so a seam
 * that leaks into the result shows as a difference.
 */
#include "filters/FloatResampling.h"

#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "exception/Exception.h"
#include "imaging/AssertRecorder.h"
#include "math/IntrinsicsSupport.h"
#include "TiledImageFixture.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using namespace oru::filters;
using namespace oru::filters::test;
using oru::math::Recti;
using oru::math::Vec2i;

namespace {

// One channel through a table: lane 0 of each pixel.
std::vector<float> resampleLine(const std::vector<float>& in, int m)
{
    ResampleTable t = computeResampleTable(static_cast<int>(in.size()), m);
    // Pixels are four floats wide, so sample i sits at 4 * i. Lanes 1 to 3 are not filled, which
    // does no harm because only lane 0 is read back.
    for (std::size_t i = 0; i < in.size(); ++i)
        t.inputLine[4 * i] = in[i];
    interpolateRow(t.inputLine.get(), t.outputLine.get(), t.n, t.m, t.lowWeight.get(), t.highWeight.get(),
                   t.lowIndex.get(), t.highIndex.get());
    std::vector<float> out(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i)
        out[static_cast<std::size_t>(i)] = t.outputLine[4 * static_cast<std::size_t>(i)];
    return out;
}

// Forces the scalar path for one scope. The flag belongs to a shared instance, so the destructor
// puts the old value back; otherwise later tests would run scalar as well.
struct ScalarOnly {
    bool saved = false;
    ScalarOnly() { saved = oru::math::IntrinsicsSupport::instance().limitScalar; oru::math::IntrinsicsSupport::instance().limitScalar = true; }
    ~ScalarOnly() { oru::math::IntrinsicsSupport::instance().limitScalar = saved; }
};

} // namespace

TEST(ResampleTableTest, TwoTapsOnPixelCentres)
{
    // Output pixel i samples the input at (i + 0.5) * n / m - 0.5. For 5 to 2 that is 0.75 and
    // 3.25, which a ramp returns as its values. For 2 to 4 the first position is -0.25, outside
    // the row, so the edge pixel 4 comes back unchanged.
    struct Case {
        std::vector<float> in;
        int m;
        std::vector<float> out;
    } cases[] = {
        {{0, 1, 2, 3, 4}, 2, {0.75f, 3.25f}},
        {{2, 4, 8, 16}, 2, {3, 12}},                      // halving: (in0 + in1) / 2, (in2 + in3) / 2
        {{4, 8}, 4, {4, 5, 7, 8}},                        // enlarging: edges through equal indices
        {{1, 5, 9}, 1, {5}},                              // middle pixel
        {{1, 5, 9, 13}, 1, {7}},                          // mean of pixels 1 and 2
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, resampleLine(c.in, c.m)) << c.in.size() << " -> " << c.m;

    // Even at equal sizes the weights are not exactly 1 and 0, so a pass through this table would
    // mix in a trace of the next pixel.
    const ResampleTable t = computeResampleTable(7, 7);
    EXPECT_EQ(1, t.lowIndex[1]);
    EXPECT_EQ(2, t.highIndex[1]);
    EXPECT_FLOAT_EQ(0.99999988f, t.lowWeight[1]);
    EXPECT_NEAR(0.00000012f, t.highWeight[1], 1e-9f);
    for (const float* p : {t.lowWeight.get(), t.highWeight.get(), t.inputLine.get(), t.outputLine.get()})
        EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(p) % 32);
}

TEST(ResampleTableTest, ScalarFormGivesTheVectorFormsBits)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-3.0f, 3.0f);
    // From 37 pixels, 23 narrows and 61 widens; both counts are odd, so pixels handled in pairs
    // leave one over.
    for (int m : {23, 61}) {
        ResampleTable t = computeResampleTable(37, m);
        for (int i = 0; i < 4 * 37; ++i)
            t.inputLine[static_cast<std::size_t>(i)] = d(rng);
        // Each run overwrites the same output line, hence the copy that is returned.
        auto run = [&] {
            interpolateRow(t.inputLine.get(), t.outputLine.get(), t.n, t.m, t.lowWeight.get(), t.highWeight.get(),
                           t.lowIndex.get(), t.highIndex.get());
            return std::vector<float>(t.outputLine.get(), t.outputLine.get() + 4 * m);
        };
        const std::vector<float> vec = run();
        std::vector<float> scalar;
        {
            ScalarOnly off;
            scalar = run();
        }
        // Comparing bytes also tells -0 from +0, which a float comparison would take as equal.
        EXPECT_EQ(0, std::memcmp(vec.data(), scalar.data(), vec.size() * sizeof(float))) << m;
    }
}

TEST(ResampleFloatTest, SameSizeIsTheSameImage)
{
    const auto image = tiledImage<PfRGB32F>(randomImage<float, 3>(6, 5, 1), 4);
    // The pointers are compared: an unchanged size hands back the input image itself, not an equal
    // copy.
    EXPECT_EQ(image.get(), resampleFloat<3>(image, Vec2i(6, 5)).get());
}

TEST(ResampleFloatTest, FiveToTwoAlongARow)
{
    PlainImage<float, 1> img(5, 1);
    // With tiles of 4 the row breaks between pixels 3 and 4, and the second result, 0.75 * 3 +
    // 0.25 * 4 = 3.25, needs both sides of that seam.
    img.px = {0, 1, 2, 3, 4};
    const auto out = resampleFloat<1>(tiledImage<PfRed32F>(img, 4), Vec2i(2, 1));
    EXPECT_EQ(PfRed32F, out->source()->pixelFormat());
    EXPECT_EQ((std::vector<float>{0.75f, 3.25f}), (readImage<PfRed32F, float, 1>(out).px));
}

TEST(ResampleFloatTest, TilingDoesNotChangeTheResult)
{
    // Widening one way and narrowing the other, across tiles, against the image in a single tile.
    const auto rgb = randomImage<float, 3>(10, 9, 2);
    const auto one = readImage<PfRGB32F, float, 3>(resampleFloat<3>(tiledImage<PfRGB32F>(rgb, 64), Vec2i(7, 13)));
    const auto out = resampleFloat<3>(tiledImage<PfRGB32F>(rgb, 4), Vec2i(7, 13));
    EXPECT_EQ(Vec2i(7, 13), out->size());
    EXPECT_TRUE((readImage<PfRGB32F, float, 3>(out) == one));

    // Here the height stays at 6 and the width alone changes.
    const auto grey = randomImage<float, 1>(9, 6, 3);
    const auto g1 = readImage<PfRed32F, float, 1>(resampleFloat<1>(tiledImage<PfRed32F>(grey, 64), Vec2i(4, 6)));
    const auto g4 = resampleFloat<1>(tiledImage<PfRed32F>(grey, 4), Vec2i(4, 6));
    EXPECT_TRUE((readImage<PfRed32F, float, 1>(g4) == g1));
    // The tile is asked for its own format, as the source could announce one format and deliver
    // another.
    const auto tile = g4->getTile(0, 0, false, nullptr, RequestHandleCallback());
    EXPECT_EQ(PfRed32F, tile->pixelFormat());

    // A sub-image that starts inside a tile gives what its own pixels give.
    const auto big = randomImage<float, 4>(16, 12, 4);
    // The corner (3, 2) lies inside the first 4 by 4 tile, so offsets within a tile have to be
    // respected.
    const Recti sub(3, 2, 9, 7);
    const auto whole = readImage<PfRGBA32F, float, 4>(resampleFloat<4>(tiledImage<PfRGBA32F>(cropped(big, sub), 64), Vec2i(5, 11)));
    const auto part = resampleFloat<4>(tiledImage<PfRGBA32F>(big, 4)->subImage(sub), Vec2i(5, 11));
    EXPECT_TRUE((readImage<PfRGBA32F, float, 4>(part) == whole));
}

TEST(ResampleFloatTest, NonPositiveTargetIsAnError)
{
    AssertRecorder rec;
    const auto image = tiledImage<PfRGB32F>(randomImage<float, 3>(4, 4, 1), 4);
    // One bad axis is enough: the height of 3 is valid, the width of 0 is not.
    EXPECT_THROW(resampleFloat<3>(image, Vec2i(0, 3)), oru::Exception);
    EXPECT_EQ(1, rec.count("dstSize.x > 0 && dstSize.y > 0"));
}

TEST(DownscaleByHalvingTest, HalvesWhileTheTargetIsReached)
{
    // Odd sizes round up when halved: 599 becomes 300 and still reaches the target, while 598
    // would become 299 and is left alone. Since 1 rounds up to 1 again, a target of (1, 1) or
    // below needs the stop at one pixel.
    struct Case {
        Vec2i in, target, out;
    } cases[] = {
        {{1000, 700}, {300, 300}, {500, 350}},
        {{599, 599}, {300, 300}, {300, 300}},
        {{598, 598}, {300, 300}, {598, 598}},
        {{5, 3}, {1, 1}, {1, 1}},   // stops at one pixel
        {{6, 4}, {0, -2}, {1, 1}},
    };
    for (const Case& c : cases) {
        const auto image = tiledImage<PfRed32F>(PlainImage<float, 1>(c.in.x, c.in.y), 256);
        const auto out = downscaleByHalving(image, c.target, 1);
        EXPECT_EQ(c.out, out->size()) << c.in.x << "x" << c.in.y;
        // Without a halving step the input image itself is returned.
        if (c.out == c.in) {
            EXPECT_EQ(image.get(), out.get());
        }
    }
}

TEST(DownscaleByHalvingTest, HalvingIsTheMeanOfNeighbours)
{
    PlainImage<float, 3> img(4, 2);
    for (std::size_t i = 0; i < img.px.size(); ++i)
        img.px[i] = static_cast<float>(i);
    const auto out = readImage<PfRGB32F, float, 3>(downscaleByHalving(tiledImage<PfRGB32F>(img, 2), Vec2i(2, 1), 3));
    ASSERT_EQ(2, out.w);
    ASSERT_EQ(1, out.h);
    // Pixel (0, 0): the mean of (0,0), (1,0), (0,1), (1,1), channel 0 = (0 + 3 + 12 + 15) / 4.
    EXPECT_EQ(7.5f, out.at(0, 0)[0]);
    EXPECT_THROW(downscaleByHalving(tiledImage<PfRGB32F>(img, 2), Vec2i(1, 1), 2), oru::Exception);
}
