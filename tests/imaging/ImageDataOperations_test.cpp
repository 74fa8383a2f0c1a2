/*
 * Checks the 4-channel image helpers: halving, linear and nearest resampling, resizing, alpha
 * scaling and channel swapping, plus the float tile grid functions. The helpers at the top build
 * small images from a formula or a pixel list and read pixels back as ints, so the expected values
 * can be worked out by hand. One-argument halve, the one-axis halvings, unpremultiplyAlpha and
 * swapRedBlue change the image they are given, while createHalved, resize, premultiplyAlpha and
 * the resample functions return their result. A test that still needs the old pixels has to copy
 * them before calling one of the first group.
 */
#include "imaging/ImageDataOperations.h"

#include <gtest/gtest.h>

#include "AssertRecorder.h"

#include <array>

using namespace oru::imaging;
using oru::math::Recti;
using oru::imaging::test::AssertRecorder;

namespace {

using Px = std::array<int, 4>;

// Callers must spell out T: a captureless lambda converts to this function pointer once T is
// known, but T cannot be deduced from a lambda.
template <class T> ImageData4Ptr<T> image(int w, int h, T (*fill)(int x, int y, int c))
{
    auto img = ImageData<T, 4>::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                img->pixelAt(x, y)[c] = fill(x, y, c);
    return img;
}

// Widens the samples to int so that they compare directly with the int arrays written in the
// tests.
Px px(const ImageData4bPtr& img, int x, int y)
{
    const auto* p = img->pixelAt(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// Builds an image one pixel high, as wide as the list is long. Entries are cast to 8 bits, so a
// value above 255 would wrap.
ImageData4bPtr row(std::initializer_list<Px> pixels)
{
    auto img = ImageData<std::uint8_t, 4>::create(int(pixels.size()), 1);
    int x = 0;
    for (const auto& p : pixels) {
        for (int c = 0; c < 4; ++c)
            img->pixelAt(x, 0)[c] = std::uint8_t(p[c]);
        ++x;
    }
    return img;
}

TEST(ImageDataOperations, HalvingTruncatesAndIgnoresOddEdges)
{
    // Samples of pixel (x, y): 1, 2, 3, 3 in the first 2x2 block.
    auto src = image<std::uint8_t>(5, 3, [](int x, int y, int) { return std::uint8_t(x + 2 * y > 2 ? 3 : x + 2 * y + 1); });
    // Integer division makes 5 x 3 into 2 x 1, which leaves out column 4 and row 2. The first
    // block sums to 1 + 2 + 3 + 3 = 9, and its mean of 2.25 is cut to 2.
    auto half = createHalved(src);
    EXPECT_EQ(half->width(), 2);
    EXPECT_EQ(half->height(), 1);
    EXPECT_EQ(half->pixelAt(0, 0)[0], 2); // 9 >> 2

    auto wide = image<std::uint16_t>(4, 2, [](int x, int y, int c) { return std::uint16_t(1000 * x + y + c); });
    // Columns 2 and 3 of row 1 hold 2003 and 3003 in channel 2, so the merged sample is 2503.
    halveHorizontally<std::uint16_t>(wide);
    EXPECT_EQ(wide->width(), 2);
    EXPECT_EQ(wide->pixelAt(1, 1)[2], (2000 + 3000 + 6) >> 1);

    auto tall = image<std::uint8_t>(3, 1, [](int, int, int) { return std::uint8_t(7); });
    // A height of 1 halves to 0: the result is an image without rows, not one clamped to a single
    // row.
    halveVertically<std::uint8_t>(tall);
    EXPECT_EQ(tall->height(), 0);
    EXPECT_EQ(tall->width(), 3);

    // Float samples keep the fraction: 1, 2, 3 and 4 average to 2.5.
    auto f = image<float>(2, 2, [](int x, int y, int) { return float(1 + x + 2 * y); });
    EXPECT_EQ(createHalved(f)->pixelAt(0, 0)[3], 2.5f);
}

TEST(ImageDataOperations, InPlaceHalvingKeepsTheStride)
{
    auto img = image<std::uint8_t>(8, 8, [](int x, int y, int c) { return std::uint8_t(16 * x + 2 * y + c); });
    // Stride and data pointer are noted first because halving in place shrinks width and height
    // but keeps the buffer and its row spacing.
    const auto stride = img->stride();
    const auto* data = img->data();
    halve<std::uint8_t>(img);
    EXPECT_EQ(img->width(), 4);
    EXPECT_EQ(img->height(), 4);
    EXPECT_EQ(img->stride(), stride);
    EXPECT_EQ(img->data(), data);
    // For (1, 1) the four samples are 37, 53, 39 and 55, so the mean is 184 / 4 = 46 = 32 + 8 + 4
    // + 1 + 1. The means are exact, so truncation plays no part here.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) // mean of 2x and 2x+1 columns, 2y and 2y+1 rows
            ASSERT_EQ(img->pixelAt(x, y)[1], 16 * 2 * x + 8 + 2 * 2 * y + 1 + 1);
}

TEST(ImageDataOperations, HalvingIntoTooSmallDestinationStaysInside)
{
    AssertRecorder asserts;
    auto src = image<std::uint8_t>(8, 8, [](int, int, int) { return std::uint8_t(9); });
    auto dst = image<std::uint8_t>(2, 2, [](int, int, int) { return std::uint8_t(0); });
    // Halving 8 x 8 needs 4 x 4 pixels but the target has 2 x 2. The call reports this, keeps the
    // target's size and still fills the pixels that exist.
    halve<std::uint8_t>(dst, src);
    EXPECT_GT(asserts.count(), 0u);
    EXPECT_EQ(dst->width(), 2);
    EXPECT_EQ(dst->pixelAt(1, 1)[0], 9);
}

TEST(ImageDataOperations, ResizeKeepsAspectAndLeavesTheSourceAlone)
{
    auto src = image<std::uint8_t>(640, 480, [](int x, int y, int c) { return std::uint8_t((x + y + c) & 255); });
    // cloneRect returns a raw pointer that the caller owns: this one is deleted by hand below, the
    // later one goes straight into a smart pointer.
    const auto before = src->cloneRect(Recti(0, 0, 640, 480));
    // With the aspect kept, the width decides here: 100 * 480 / 640 = 75 rows.
    auto out = resize(src, 100, 100, true);
    EXPECT_EQ(out->width(), 100);
    EXPECT_EQ(out->height(), 75);
    EXPECT_EQ(src->width(), 640);
    EXPECT_EQ(src->height(), 480);
    for (int y = 0; y < 480; ++y)
        ASSERT_EQ(0, std::memcmp(src->line(y), before->line(y), 640 * 4));
    delete before;

    // The same result as halving a copy twice and resampling 160x120 to 100x75.
    auto copy = ImageData4bPtr(src->cloneRect(Recti(0, 0, 640, 480)));
    halve<std::uint8_t>(copy);
    halve<std::uint8_t>(copy);
    // Two halvings lead from 640x480 to 160x120. A third would give 80 columns, fewer than the 100
    // asked for, so the rest is left to the linear step.
    auto expected = resampleLinear(copy, 100, 75);
    for (int y = 0; y < 75; ++y)
        ASSERT_EQ(0, std::memcmp(out->line(y), expected->line(y), 100 * 4));

    // When the size already fits, resize returns the source itself, so writing to such a result
    // changes the source.
    EXPECT_EQ(resize(src, 640, 480, false).get(), src.get());
    auto stretched = resize(src, 50, 300, false);
    EXPECT_EQ(stretched->width(), 50);
    EXPECT_EQ(stretched->height(), 300);
    auto tallFit = resize(src, 300, 30, true); // relatively narrower target: height decides
    EXPECT_EQ(tallFit->width(), 40);
    EXPECT_EQ(tallFit->height(), 30);
}

TEST(ImageDataOperations, LinearAndNearestResampling)
{
    // Weights for 4 targets from 2 sources: 0, 128, 255, 255 on the first source column.
    auto up = resampleHorizontal(row({{0, 0, 0, 0}, {200, 100, 0, 255}}), 4);
    EXPECT_EQ(px(up, 0, 0), (Px{0, 0, 0, 0}));
    // The expected numbers fit sample * weight / 256, truncated: 200 * 128 / 256 = 100 and 255 *
    // 128 / 256 = 127. Under that divisor the top weight of 255 falls just short of the source,
    // which is why 200 comes out as 199 below.
    EXPECT_EQ(px(up, 1, 0), (Px{100, 50, 0, 127}));
    EXPECT_EQ(px(up, 2, 0), (Px{199, 99, 0, 254}));
    EXPECT_EQ(px(up, 3, 0), (Px{199, 99, 0, 254}));
    // 2 targets from 4 sources: columns 0 and 2 exactly.
    auto down = resampleHorizontal(row({{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {4, 4, 4, 4}}), 2);
    EXPECT_EQ(px(down, 0, 0), (Px{1, 1, 1, 1}));
    EXPECT_EQ(px(down, 1, 0), (Px{3, 3, 3, 3}));
    // A one-pixel source repeats itself.
    auto single = resampleLinear(row({{9, 8, 7, 6}}), 3, 2);
    EXPECT_EQ(px(single, 2, 1), (Px{9, 8, 7, 6}));

    auto column = image<std::uint8_t>(1, 2, [](int, int y, int) { return std::uint8_t(y * 100); });
    auto taller = resampleVertical(column, 4);
    EXPECT_EQ(taller->pixelAt(0, 1)[0], 50);
    // Unlike resize, an unchanged height still yields a separate image.
    auto same = resampleVertical(column, 2);
    EXPECT_NE(same.get(), column.get());
    EXPECT_EQ(same->pixelAt(0, 1)[0], 100);

    auto nearest = resampleNearest(row({{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}}), 2, 1);
    EXPECT_EQ(nearest->pixelAt(0, 0)[0], 1);
    EXPECT_EQ(nearest->pixelAt(1, 0)[0], 3);
}

TEST(ImageDataOperations, AlphaAndChannelExchange)
{
    auto src = row({{200, 100, 50, 128}, {10, 20, 30, 0}});
    auto pre = premultiplyAlpha(src);
    EXPECT_EQ(px(pre, 0, 0), (Px{100, 50, 25, 128}));
    EXPECT_EQ(px(pre, 1, 0), (Px{0, 0, 0, 0}));
    EXPECT_EQ(px(src, 0, 0), (Px{200, 100, 50, 128}));

    // The second argument is the index of the alpha channel. The results fit c * 256 / alpha,
    // truncated: 100 * 256 / 128 = 200, where a factor of 255 would give 199.
    unpremultiplyAlpha(pre, 3);
    EXPECT_EQ(px(pre, 0, 0), (Px{200, 100, 50, 128}));
    auto zero = row({{10, 20, 30, 0}});
    // Zero alpha leaves the pixel as it is, since there is nothing to divide by.
    unpremultiplyAlpha(zero, 3);
    EXPECT_EQ(px(zero, 0, 0), (Px{10, 20, 30, 0}));
    // Alpha first: the other three channels, clamped at 255.
    auto argb = row({{100, 50, 90, 200}});
    unpremultiplyAlpha(argb, 0);
    EXPECT_EQ(px(argb, 0, 0), (Px{100, 128, 230, 255}));

    swapRedBlue(src);
    EXPECT_EQ(px(src, 0, 0), (Px{50, 100, 200, 128}));
}

TEST(ImageDataOperations, TileGridResamplingBothWays)
{
    auto src = image<float>(2, 2, [](int x, int y, int c) { return float(x + 2 * y + c); });
    FloatGrid in(1, 1);
    in(0, 0) = src;
    ConstFloatGrid cin(1, 1);
    cin(0, 0) = src;

    FloatGrid out(1, 1);
    out(0, 0) = ImageData<float, 4>::create(4, 3);
    resampleTileGrid(cin, Recti(0, 0, 2, 2), out, Recti(0, 0, 4, 3));
    const auto& o = out(0, 0);
    EXPECT_FLOAT_EQ(o->pixelAt(0, 0)[0], 0.0f);
    // Column 1 lies halfway between the two source columns, with weight 128 of 255. The weight is
    // applied as a fraction of 255, so the result is slightly above one half.
    EXPECT_FLOAT_EQ(o->pixelAt(1, 0)[0], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(o->pixelAt(3, 2)[0], 3.0f);

    FloatGrid small(1, 1);
    small(0, 0) = ImageData<float, 4>::create(1, 1);
    // Channel 1 of the four source pixels holds 1, 2, 3 and 4, hence 2.5.
    downscaleTileGridByTwo(cin, Recti(0, 0, 2, 2), small, Recti(0, 0, 1, 1));
    EXPECT_FLOAT_EQ(small(0, 0)->pixelAt(0, 0)[1], 2.5f);
}

} // namespace
