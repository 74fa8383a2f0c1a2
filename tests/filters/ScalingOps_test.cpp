/*
 * Copies pixel rectangles between tiled images with copyRegion, then reads the target back and
 * compares it with the plain image that the source grid was built from. The cases cover rectangles
 * that cross tile borders, samples that must arrive bit for bit, and rectangles that are empty or
 * of unequal size. For the last group an AssertRecorder collects the reports, so a test can check
 * both the message and what was written.
 */
#include "filters/ScalingOps.h"

#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "imaging/AssertRecorder.h"
#include "imaging/ScalingTestImage.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using oru::filters::copyRegion;
using oru::math::Recti;
using oru::math::Vec2i;

namespace {

// The second corner is exclusive: (5, 7) to (14, 10) spans 9 x 3 pixels. The four-number Recti
// used further down takes origin and size instead.
Recti corners(int x0, int y0, int x1, int y1)
{
    return Recti(Vec2i(x0, y0), Vec2i(x1, y1));
}

} // namespace

TEST(CopyRegionTest, MovesARectangleAcrossTilesToAnotherPlace)
{
    auto img = randomImage<std::uint16_t, 3>(20, 20, 1);
    auto src = gridOf(img, 4);
    auto dst = makeGrid<std::uint16_t, 3>(10, 10, 4);
    copyRegion<std::uint16_t, 3>(readOnlyCopy(src), corners(5, 7, 14, 10), dst, corners(1, 6, 10, 9));
    auto out = readGrid(dst, 4, corners(1, 6, 10, 9));
    // Source columns 5 to 13 lie in tile columns 1 to 3 but land in target tile columns 0 to 2, so
    // the tile borders cut the two sides at different places. Six bytes are one pixel of three
    // 16-bit samples.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(0, std::memcmp(out.at(x, y), img.at(5 + x, 7 + y), 6)) << x << "," << y;

    auto one = makeGrid<std::uint16_t, 3>(2, 2, 4);
    copyRegion<std::uint16_t, 3>(readOnlyCopy(src), corners(3, 3, 4, 4), one, corners(1, 1, 2, 2));
    EXPECT_EQ(0, std::memcmp(one(0, 0)->pixelAt(1, 1), img.at(3, 3), 6));
}

TEST(CopyRegionTest, SamplesArriveAsStoredBitPatterns)
{
    PlainImage<float, 1> f(3, 1);
    std::uint32_t bits[3] = {0x7FC12345u, 0x80000000u, 0x7F800001u}; // NaN payload, -0, signalling NaN
    std::memcpy(f.px.data(), bits, sizeof bits);
    auto fd = makeGrid<float, 1>(3, 1, 4);
    copyRegion<float, 1>(readOnlyCopy(gridOf(f, 4)), Recti(0, 0, 3, 1), fd, Recti(0, 0, 3, 1));
    // Compared as bytes, because as floats a NaN would not equal itself and -0 would pass for +0.
    EXPECT_EQ(0, std::memcmp(fd(0, 0)->pixelAt(0, 0), bits, sizeof bits));

    PlainImage<Half, 4> h(1, 1);
    h.px = {Half{0x7C00}, Half{0xFC00}, Half{0x7E01}, Half{0x8000}};
    auto hd = makeGrid<Half, 4>(1, 1, 4);
    copyRegion<Half, 4>(readOnlyCopy(gridOf(h, 4)), Recti(0, 0, 1, 1), hd, Recti(0, 0, 1, 1));
    EXPECT_EQ(0, std::memcmp(hd(0, 0)->pixelAt(0, 0), h.px.data(), 8));
}

TEST(CopyRegionTest, BadRectanglesAreReported)
{
    AssertRecorder rec;
    auto src = gridOf(randomImage<std::uint8_t, 4>(4, 4, 2), 4);
    auto dst = gridOf(PlainImage<std::uint8_t, 4>(5, 4), 8);
    copyRegion<std::uint8_t, 4>(readOnlyCopy(src), Recti(0, 0, 4, 4), dst, Recti(0, 0, 0, 4));
    EXPECT_EQ(rec.count("\"!dstRect.empty()\""), 1);
    // The target still equals a fresh image, so the empty rectangle wrote nothing.
    EXPECT_EQ(readGrid(dst, 8, Recti(0, 0, 5, 4)), (PlainImage<std::uint8_t, 4>(5, 4)));
    rec.clear();
    copyRegion<std::uint8_t, 4>(readOnlyCopy(src), Recti(0, 0, 4, 4), dst, Recti(0, 0, 5, 4));
    EXPECT_EQ(rec.count("\"(dstRect.width() == srcRect.width()) && (dstRect.height() == srcRect.height())\""), 1);
    // Only the common part is copied: the fifth column stays as it was.
    EXPECT_EQ(readGrid(dst, 8, Recti(0, 0, 4, 4)), readGrid(src, 4, Recti(0, 0, 4, 4)));
    EXPECT_EQ(readGrid(dst, 8, Recti(4, 0, 1, 4)), (PlainImage<std::uint8_t, 4>(1, 4)));
}
