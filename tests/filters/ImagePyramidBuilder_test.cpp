/*
 * Builds image pyramids and checks their level sizes, pixel values, formats and progress reports.
 * Plain pyramids are compared with sizes and means worked out here. Linear pyramids are compared
 * with a slower road to the same result: apply gamma to the whole image, compute it, then halve it
 * with buildImagePyramid. That makes the plain builder the reference for the linear one, so a
 * failure in both kinds of test is best traced from the plain kind.
 */
#include "filters/ImagePyramidBuilder.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "TiledImageFixture.h"
#include "filtering/FilteringUtilities.h"
#include "filters/ScalingOperations.h"
#include "imaging/AssertRecorder.h"
#include "imaging/ImagingException.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using namespace oru::filters;
using namespace oru::filters::test;
using oru::math::Recti;
using oru::math::Vec2i;

namespace {

// The function captures this, so the log has to outlive the function and stay where it is; a
// copied or moved log would not receive the values.
struct ProgressLog {
    std::vector<double> values;
    ProgressFunction function()
    {
        return ProgressFunction([this](double p) { values.push_back(p); });
    }
};

std::vector<Vec2i> levelSizes(const ImagePyramid::Ptr& p)
{
    std::vector<Vec2i> sizes;
    for (int i = 0; i < p->levelCount(); ++i)
        sizes.push_back(p->getLevel(i)->size());
    return sizes;
}

} // namespace

TEST(ImagePyramidBuilderTest, PyramidHalvesDownToOnePixelWithProgressShares)
{
    const auto image = tiledImage<PfRGB16>(randomImage<std::uint16_t, 3>(1000, 700, 41), 256);
    ProgressLog log;
    const auto pyramid = buildImagePyramid<PfRGB16>(image, log.function());
    // Sides are halved and rounded up: 175 gives 88, 11 gives 6 and 3 gives 2. Rounding down would
    // lose the last odd row or column.
    const std::vector<Vec2i> expected{{1000, 700}, {500, 350}, {250, 175}, {125, 88}, {63, 44}, {32, 22},
                                      {16, 11},    {8, 6},     {4, 3},     {2, 2},    {1, 1}};
    EXPECT_EQ(expected, levelSizes(pyramid));
    // Compares pointers: level 0 is the input image object itself, not a copy of it.
    EXPECT_EQ(image.get(), pyramid->getLevel(0).get());
    for (int i = 1; i < pyramid->levelCount(); ++i)
        EXPECT_EQ(PfRGB16, pyramid->getLevel(i)->source()->pixelFormat());
    ASSERT_FALSE(log.values.empty());
    EXPECT_EQ(0.0, log.values.front());
    // Progress may repeat a value but never go back.
    for (std::size_t i = 1; i < log.values.size(); ++i)
        EXPECT_LE(log.values[i - 1], log.values[i]);
    // Level 1 ends at its share; the shares of all levels add up to just over 1.
    EXPECT_NEAR(1.0, log.values.back(), 1e-4);

    struct Case {
        Vec2i size;
        std::vector<Vec2i> levels;
    };
    // A side that has reached 1 stays there while the other goes on: 1 x 4, 1 x 2, 1 x 1. The list
    // ends at 1 x 1 and does not repeat it.
    const Case cases[] = {{{1, 1}, {{1, 1}}}, {{5, 3}, {{5, 3}, {3, 2}, {2, 1}, {1, 1}}}, {{1, 4}, {{1, 4}, {1, 2}, {1, 1}}}};
    for (const Case& k : cases) {
        ProgressLog small;
        const auto p = buildImagePyramid<PfRGBA8>(tiledImage<PfRGBA8>(PlainImage<std::uint8_t, 4>(k.size.x, k.size.y), 4),
                                                  small.function());
        EXPECT_EQ(k.levels, levelSizes(p));
        // A single pixel leaves no level to build, so the opening 0.0 is the one report and no
        // final 1 follows.
        if (k.size == Vec2i(1, 1)) {
            EXPECT_EQ(std::vector<double>{0.0}, small.values);
        }
    }
}

TEST(ImagePyramidBuilderTest, PyramidLevelsAreMeansOfTheLevelAbove)
{
    const auto img = randomImage<std::uint8_t, 1>(6, 4, 42);
    const auto p = buildImagePyramid<PfRed8>(tiledImage<PfRed8>(img, 4), ProgressFunction());
    const auto level1 = readImage<PfRed8, std::uint8_t, 1>(p->getLevel(1));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Mean of a 2 x 2 block, truncated and not rounded: a sum of 7 gives 7 >> 2 = 1. Both
            // sides of the 6 x 4 image are even, so no block reaches past the edge.
            const int sum = img.at(2 * x, 2 * y)[0] + img.at(2 * x + 1, 2 * y)[0] + img.at(2 * x, 2 * y + 1)[0] +
                            img.at(2 * x + 1, 2 * y + 1)[0];
            EXPECT_EQ(sum >> 2, level1.at(x, y)[0]) << x << "," << y;
        }
}

TEST(ImagePyramidBuilderTest, AnEmptyImageIsRefused)
{
    const auto image = tiledImage<PfRGB8>(PlainImage<std::uint8_t, 3>(4, 4), 4);
    // The source has valid 4 x 4 pixels; only the rectangle laid over it has no rows. The refusal
    // therefore has to look at the image's own size.
    const Image::Ptr empty(new Image(image->source(), Recti(0, 0, 4, 0)));
    EXPECT_THROW(buildImagePyramid<PfRGB8>(empty, ProgressFunction()), ImagingException);
}

TEST(ImagePyramidBuilderTest, ProgressRangeMapsIntoItsOuterCallback)
{
    ProgressLog log;
    // 0.2 + 0.5 * (0.8 - 0.2) = 0.5. The next call has an empty outer callback, which must be
    // accepted, and adds nothing to the log.
    mapProgressRange(0.2, 0.8, log.function(), 0.5);
    mapProgressRange(0.2, 0.8, ProgressFunction(), 0.5);
    EXPECT_EQ(std::vector<double>{0.5}, log.values);
}

namespace {

// The pyramid buildLinearPyramid must equal: the whole image in linear light, then halved.
template <std::uint32_t PF, std::uint32_t Float, class T, int C>
void expectLinearPyramidAsReference(int w, int h, int tile, float gamma)
{
    const auto image = tiledImage<PF>(randomImage<T, C>(w, h, 7), tile);
    ProgressLog log;
    const auto pyramid = buildLinearPyramid(image, gamma, log.function());
    const auto linear = oru::filtering::computeWholeImage(applyGammaToFloat(image, gamma));
    const auto reference = buildImagePyramid<Float>(linear, ProgressFunction());
    // Fatal, because the loop below uses the reference's level count to index both pyramids.
    ASSERT_EQ(levelSizes(reference), levelSizes(pyramid));
    for (int i = 0; i < reference->levelCount(); ++i) {
        ASSERT_EQ(Float, pyramid->getLevel(i)->source()->pixelFormat()) << i;
        const auto got = readImage<Float, float, C>(pyramid->getLevel(i));
        const auto want = readImage<Float, float, C>(reference->getLevel(i));
        // Compares the bytes of the whole level, so the last bit of each float counts. A change in
        // the order of additions in either builder can fail here even if the result is as accurate
        // as before.
        ASSERT_EQ(0, std::memcmp(got.at(0, 0), want.at(0, 0), sizeof(float) * C * got.w * got.h))
            << w << "x" << h << " level " << i;
    }
    ASSERT_FALSE(log.values.empty());
    for (std::size_t i = 1; i < log.values.size(); ++i)
        EXPECT_LE(log.values[i - 1], log.values[i]);
    EXPECT_NEAR(1.0, log.values.back(), 1e-4);
}

} // namespace

TEST(ImagePyramidBuilderTest, LinearPyramidFromIntegersEqualsHalvingTheLinearImage)
{
    // Odd sizes and tiles that do not divide them: the last column and row repeat at every level.
    expectLinearPyramidAsReference<PfRGB16, PfRGB32F, std::uint16_t, 3>(301, 203, 64, 2.2f);
    expectLinearPyramidAsReference<PfRGBA8, PfRGBA32F, std::uint8_t, 4>(97, 130, 32, 1.8f);
    // The smallest case that still has a level to build: one row, which is repeated to fill the
    // block, giving 1 x 1.
    expectLinearPyramidAsReference<PfRGB16, PfRGB32F, std::uint16_t, 3>(2, 1, 16, 2.2f);
    // Float input and gamma 1 take the plain road and agree all the same.
    expectLinearPyramidAsReference<PfRGB16, PfRGB32F, std::uint16_t, 3>(40, 30, 16, 1.0f);
}

TEST(ImagePyramidBuilderTest, AnOddSideThatIsAWholeNumberOfTilesAsksOnlyForTilesThatExist)
{
    // Halving an odd side repeats its last row or column, one past the image: where the side is a
    // whole number of tiles, that row or column lies in no tile at all.
    oru::imaging::test::AssertRecorder asserts;
    // 130 x 65 in tiles of 65 is two tiles side by side. Row 64 is the last, and its partner in
    // the block, row 65, would be in a second row of tiles that does not exist. In the next call
    // both 27 and 81 are odd multiples of the tile, so columns and rows are affected together.
    expectLinearPyramidAsReference<PfRGB16, PfRGB32F, std::uint16_t, 3>(130, 65, 65, 2.2f);
    expectLinearPyramidAsReference<PfRGBA8, PfRGBA32F, std::uint8_t, 4>(27, 81, 27, 1.0f);
    EXPECT_EQ(asserts.count(), 0u);
}
