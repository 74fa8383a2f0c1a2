/*
 * Runs small images through the bicubic downsampling filter and compares the pixels read back with
 * hand-computed weights, with the input itself, or with a second run under other settings. Every
 * result comes from bicubic(), which builds a fresh filter, sets its three parameters and returns
 * an image that is read afterwards. The CPU tile size and the scalar switch outlive a test, so the
 * tests that change them save the old value, read their results, and then put it back.
 */
#include "filters/BiCubicDownSamplingFilter.h"

#include <gtest/gtest.h>

#include "TiledImageFixture.h"
#include "imaging/AssertRecorder.h"
#include "math/IntrinsicsSupport.h"

#include <bit>
#include <cmath>

using namespace oru::imaging;
using namespace oru::imaging::test;
using namespace oru::filters::test;
using oru::filtering::BiCubicDownSamplingFilter;
using oru::math::Vec2i;

namespace {

// original is the size of the full image that the source was halved from, so it may be larger than
// image itself. The filter reference and its lock are local, and callers read the returned image
// after both are gone.
Image::Ptr bicubic(const Image::Ptr& image, Vec2i target, Vec2i original, float clamp)
{
    oru::filtering::FilterReference filter = (new BiCubicDownSamplingFilter(target, false))->sharedFromThis();
    auto f = filter->lock();
    f->setParameter("clamp_result", clamp);
    f->setParameter("originalWidth", float(original.x));
    f->setParameter("originalHeight", float(original.y));
    return f->createImageSource({image});
}

template <std::uint32_t PF, class T, int C> PlainImage<T, C> stepRow(T one)
{
    PlainImage<T, C> img(8, 1);
    for (int x = 0; x < 8; ++x)
        for (int c = 0; c < C; ++c)
            img.at(x, 0)[c] = x < 4 ? T(0) : one;
    return img;
}

} // namespace

// Factor 2: p(2x-1), p(2x), p(2x+1), p(2x+2) weighted -1/16, 9/16, 9/16, -1/16, edges repeated.
TEST(BiCubicDownSamplingFilterTest, HalvingAStepOvershootsOnlyWithoutClamp)
{
    AssertRecorder asserts;
    const auto f32 = tiledImage<PfRGBA32F>(stepRow<PfRGBA32F, float, 4>(1.0f), 8);
    const auto open = readImage<PfRGBA32F, float, 4>(bicubic(f32, Vec2i(4, 1), Vec2i(8, 1), 0.0f));
    // With p0..p3 = 0 and p4..p7 = 1, x = 1 takes p1..p4 and gives -1/16; x = 2 takes p3..p6 and
    // gives 9/16 + 9/16 - 1/16 = 1.0625.
    const float expected[] = {0.0f, -0.0625f, 1.0625f, 1.0f};
    for (int x = 0; x < 4; ++x)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(expected[x], open.at(x, 0)[c]) << x;
    // The same ratio from a larger original two halvings up.
    const auto fromLevel = readImage<PfRGBA32F, float, 4>(bicubic(f32, Vec2i(4, 1), Vec2i(16, 1), 0.0f));
    EXPECT_FLOAT_EQ(-0.0625f, fromLevel.at(1, 0)[0]);

    const auto clamped = readImage<PfRGBA32F, float, 4>(bicubic(f32, Vec2i(4, 1), Vec2i(8, 1), 1.0f));
    const auto rgb8 = readImage<PfRGB8, std::uint8_t, 3>(
        bicubic(tiledImage<PfRGB8>(stepRow<PfRGB8, std::uint8_t, 3>(255), 8), Vec2i(4, 1), Vec2i(8, 1), 0.0f));
    // The undershoot -0.0625 is cut to 0 and the overshoot 1.0625 to 1; unlimited, the latter
    // would be about 271 in a byte.
    const float limited[] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(limited[x], clamped.at(x, 0)[0]) << x;
        EXPECT_EQ(limited[x] * 255, rgb8.at(x, 0)[0]) << x; // integer formats are always limited
    }
    EXPECT_EQ(0, asserts.count("original_size"));
    EXPECT_EQ(0, asserts.count("input_rect"));
}

TEST(BiCubicDownSamplingFilterTest, EqualSizeReproducesTheInputAndTilesJoinWithoutSeams)
{
    const auto img = randomImage<std::uint16_t, 3>(40, 30, 11);
    const auto same = readImage<PfRGB16, std::uint16_t, 3>(bicubic(tiledImage<PfRGB16>(img, 16), Vec2i(40, 30), Vec2i(40, 30), 1.0f));
    EXPECT_TRUE(same == img);

    // A result of several CPU tiles equals one computed in a single tile.
    const auto fimg = randomImage<float, 4>(300, 90, 12);
    const auto source = tiledImage<PfRGBA32F>(fimg, 64);
    // The tile size has to change before each bicubic() call. At 1024 the 170x50 result fits one
    // tile; at 32 it takes 6x2 tiles.
    const Vec2i before = ImageSource::cpuTileSize();
    ImageSource::setCpuTileSize(Vec2i(1024, 1024));
    const auto whole = readImage<PfRGBA32F, float, 4>(bicubic(source, Vec2i(170, 50), Vec2i(300, 90), 0.0f));
    ImageSource::setCpuTileSize(Vec2i(32, 32));
    const auto tiled = readImage<PfRGBA32F, float, 4>(bicubic(source, Vec2i(170, 50), Vec2i(300, 90), 0.0f));
    ImageSource::setCpuTileSize(before);
    EXPECT_TRUE(whole == tiled);
}

TEST(BiCubicDownSamplingFilterTest, ASourceThatIsNoHalvingOfTheOriginalIsReported)
{
    AssertRecorder asserts;
    const auto img = tiledImage<PfRGB32F>(randomImage<float, 3>(7, 4, 13), 8);
    // 16 -> 8 -> 4: n = 2 in x with a 7-pixel source.
    const auto out = bicubic(img, Vec2i(4, 4), Vec2i(16, 4), 0.0f);
    out->getTile(0, 0, false, nullptr, RequestHandleCallback());
    EXPECT_GE(asserts.count("original_size.x == current_size.x"), 1);
    EXPECT_EQ(0, asserts.count("original_size.y == current_size.y"));
}

TEST(BiCubicDownSamplingFilterTest, VectorAndPlainLineFiltersAgreeBitForBit)
{
    auto& simd = oru::math::IntrinsicsSupport::instance();
    if (!simd.hasSse2)
        GTEST_SKIP() << "no SSE2";
    auto img = randomImage<float, 4>(93, 61, 21);
    // Folds the values into -0.2 up to 1.3, so both line filters also meet input outside 0..1.
    for (float& v : img.px)
        v = std::fmod(std::fabs(v), 1.5f) - 0.2f;
    const auto input = tiledImage<PfRGBA32F>(img, 32);
    // Halving 186x121 once, rounding up, gives the 93x61 of the input.
    const Vec2i target(50, 33), original(186, 121); // one halving, then a factor near 1.86
    const bool saved = simd.limitScalar;
    simd.limitScalar = false;
    const auto vector = readImage<PfRGBA32F, float, 4>(bicubic(input, target, original, 0.0f));
    simd.limitScalar = true;
    const auto plain = readImage<PfRGBA32F, float, 4>(bicubic(input, target, original, 0.0f));
    // Restored before the comparison, because a failing ASSERT leaves the test at once. Comparing
    // bits also tells -0 from 0, which == would not.
    simd.limitScalar = saved;
    for (std::size_t i = 0; i < plain.px.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(plain.px[i]), std::bit_cast<std::uint32_t>(vector.px[i])) << i;
}
