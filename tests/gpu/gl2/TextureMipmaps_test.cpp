/*
 * Checks the CPU box filter that halves an image in place, horizontally, vertically or both ways,
 * with or without a one-texel border. Small images are filled from a function of x and y, halved,
 * and compared with means worked out by hand.
 */
#include "gpu/gl2/TextureMipmaps.h"

#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::gpu;
using namespace oru::gpu::mipmaps;

namespace {

// The value goes into all four channels, so a test may check any one of them. Callers name T
// explicitly, which lets a lambda without captures convert to the function pointer.
template <class T> ImagePtr<T, 4> imageOf(int w, int h, T (*value)(int x, int y))
{
    auto img = imaging::ImageData<T, 4>::createShared(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 4; ++k)
                img->pixelAt(x, y)[k] = value(x, y);
    return img;
}

} // namespace

TEST(TextureMipmaps, BoxMeansDropTheRemainderForIntegersOnly)
{
    // One 2 x 2 block of 1, 2, 2, 2.
    auto bytes = imageOf<std::uint8_t>(2, 2, [](int x, int y) -> std::uint8_t { return x + y == 0 ? 1 : 2; });
    // The sum is 7, so the mean is 1.75: the byte image stores 1, the float image further down
    // keeps the fraction.
    halveWithBorder(*bytes, 0, HalveBoth);
    ASSERT_EQ(bytes->width(), 1);
    ASSERT_EQ(bytes->height(), 1);
    EXPECT_EQ(bytes->pixelAt(0, 0)[0], 1);

    auto floats = imageOf<float>(2, 2, [](int x, int y) -> float { return x + y == 0 ? 1.0f : 2.0f; });
    halveWithBorder(*floats, 0, HalveBoth);
    EXPECT_EQ(floats->pixelAt(0, 0)[3], 1.75f);

    // The sum 131069 does not fit 16 bits, so it needs a wider type. Half of it is 65534.5, stored
    // as 65534.
    auto shorts = imageOf<std::uint16_t>(2, 1, [](int x, int) -> std::uint16_t { return x ? 65535 : 65534; });
    halveWithBorder(*shorts, 0, HalveHorizontal);
    EXPECT_EQ(shorts->pixelAt(0, 0)[1], 65534);
}

TEST(TextureMipmaps, FourByFourChainWithoutBorder)
{
    auto img = imageOf<std::uint8_t>(
        4, 4, [](int x, int y) -> std::uint8_t { return static_cast<std::uint8_t>(10 * y + x); });
    halveWithBorder(*img, 0, HalveBoth);
    ASSERT_EQ(img->width(), 2);
    EXPECT_EQ(img->pixelAt(0, 0)[0], (0 + 1 + 10 + 11) / 4);
    EXPECT_EQ(img->pixelAt(1, 0)[0], (2 + 3 + 12 + 13) / 4);
    EXPECT_EQ(img->pixelAt(0, 1)[0], (20 + 21 + 30 + 31) / 4);
    EXPECT_EQ(img->pixelAt(1, 1)[0], (22 + 23 + 32 + 33) / 4);
    // The second halving works on the results of the first, 5, 7, 25 and 27, and gives 16.
    halveWithBorder(*img, 0, HalveBoth);
    EXPECT_EQ(img->pixelAt(0, 0)[0], (5 + 7 + 25 + 27) / 4);

    auto column = imageOf<float>(1, 4, [](int, int y) -> float { return static_cast<float>(y); });
    // A side of one texel cannot be halved, so only rows are paired: 2 and 3 give 2.5.
    halveWithBorder(*column, 0, HalveVertical);
    ASSERT_EQ(column->width(), 1);
    ASSERT_EQ(column->height(), 2);
    EXPECT_EQ(column->pixelAt(0, 1)[2], 2.5f);
}

TEST(TextureMipmaps, BorderRingIsRefilledFromTheNewEdge)
{
    // A 4 x 4 texture with its one-texel border: work image 6 x 6.
    auto img = imageOf<float>(6, 6, [](int x, int y) -> float { return static_cast<float>(10 * y + x); });
    halveWithBorder(*img, 1, HalveBoth);
    ASSERT_EQ(img->width(), 4);
    ASSERT_EQ(img->height(), 4);
    // The inner texels start at (1, 1), so the first block is 11, 12, 21, 22 with mean 16.5. Old
    // border values such as 0 or 10 must not enter a mean.
    const float c11 = (11 + 12 + 21 + 22) * 0.25f;
    const float c21 = (13 + 14 + 23 + 24) * 0.25f;
    const float c22 = (33 + 34 + 43 + 44) * 0.25f;
    EXPECT_EQ(img->pixelAt(1, 1)[0], c11);
    EXPECT_EQ(img->pixelAt(2, 2)[0], c22);
    EXPECT_EQ(img->pixelAt(0, 1)[0], c11); // left border
    EXPECT_EQ(img->pixelAt(3, 1)[0], c21); // right border
    EXPECT_EQ(img->pixelAt(1, 0)[0], c11); // top border
    EXPECT_EQ(img->pixelAt(3, 3)[0], c22); // corner
    halveWithBorder(*img, 1, HalveBoth);
    // The inner part shrinks from 2 x 2 to 1 x 1, and the border adds one texel on each side.
    EXPECT_EQ(img->width(), 3);
    EXPECT_EQ(img->height(), 3);

    test::AssertionRecorder asserts;
    auto other = imageOf<float>(6, 6, [](int, int) -> float { return 0.0f; });
    // Only widths 0 and 1 are accepted as a border; 2 is reported.
    halveWithBorder(*other, 2, HalveBoth);
    EXPECT_TRUE(asserts.saw("border == 1"));
}
