/*
 * Runs HistogramFilter on small images whose bin counts can be worked out by hand, and reads the
 * result back as a row of 1024 float pixels. A pixel of that row is one bin, with red, green, blue
 * and luminance counts in its four channels. The first two tests pin down scaling, roots, bin
 * edges and value ranges with literal numbers. The last compares whole rows, so that tile size,
 * pixel format and cropping are shown to leave the counts alone.
 */
#include "filters/HistogramFilter.h"

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "TiledImageFixture.h"
#include "imaging/AssertRecorder.h"
#include "imaging/Half.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using namespace oru::filters::test;
using oru::filtering::FilterReference;
using oru::filtering::HistogramFilter;

namespace {

using Row = PlainImage<float, 4>;

// The setup callback runs before createImageSource, so the image is made with the parameters
// already in place; without a callback the filter keeps its defaults, which normalise. A wrong
// size is reported but does not stop the read that follows.
Row histogram(const Image::Ptr& image, const std::function<void(oru::filtering::Filter&)>& setup = {})
{
    FilterReference filter = (new HistogramFilter())->sharedFromThis();
    if (setup)
        setup(*filter->lock());
    const auto result = filter->lock()->createImageSource({image});
    EXPECT_EQ(oru::math::Vec2i(1024, 1), result->size());
    return readImage<PfRGBA32F, float, 4>(result);
}

// EXPECT_FLOAT_EQ allows four units in the last place, so thirds and roots need not match bit for
// bit. The bin number in the message tells which of several calls failed.
void expectPixel(const Row& row, int i, float r, float g, float b, float l)
{
    const float* p = row.at(i, 0);
    EXPECT_FLOAT_EQ(r, p[0]) << "bin " << i;
    EXPECT_FLOAT_EQ(g, p[1]) << "bin " << i;
    EXPECT_FLOAT_EQ(b, p[2]) << "bin " << i;
    EXPECT_FLOAT_EQ(l, p[3]) << "bin " << i;
}

} // namespace

TEST(HistogramFilterTest, CountsNormalisesAndTakesRoots)
{
    PlainImage<std::uint8_t, 3> img(2, 2);
    std::fill_n(img.at(1, 1), 3, 255); // three black pixels and one white
    const auto image = tiledImage<PfRGB8>(img, 2);

    const Row normalised = histogram(image);
    // Black puts 3 into bin 0 and white puts 1 into bin 255, in each channel. Dividing by the
    // largest count, 3, gives 1 and 1/3.
    expectPixel(normalised, 0, 1, 1, 1, 1);
    expectPixel(normalised, 255, 1.0f / 3, 1.0f / 3, 1.0f / 3, 1.0f / 3);
    for (int i = 256; i < 1024; ++i)
        ASSERT_EQ(0.0f, normalised.at(i, 0)[0]) << i;

    const Row counts = histogram(image, [](auto& f) {
        f.setParameter("normalize", 0.0f);
        f.setParameter("enableRGB", 0.0f); // not read
    });
    expectPixel(counts, 0, 3, 3, 3, 3);
    expectPixel(counts, 255, 1, 1, 1, 1);

    // The root is taken after normalising: 1 / 3 becomes about 0.577. Bin 0 could not show this,
    // as the root of 1 is 1.
    const float root = std::sqrt(1.0f / 3);
    expectPixel(histogram(image, [](auto& f) { f.setParameter("sqrt", 1.0f); }), 255, root, root, root, root);

    // Luminance against its own maximum.
    PlainImage<std::uint8_t, 3> red(3, 1);
    // Leaves two red pixels and one black one. Green and blue then have 3 in bin 0, which is the
    // maximum the three colours share, so red gets 2/3 in bin 255 and 1/3 in bin 0. Luminance has
    // 2 in bin 76 and 1 in bin 0, and against its own maximum of 2 these become 1 and 0.5.
    for (int x = 0; x < 3; ++x)
        red.at(x, 0)[0] = 255;
    red.at(2, 0)[0] = 0;
    const Row lum = histogram(tiledImage<PfRGB8>(red, 4), [](auto& f) { f.setParameter("normalizeLumSeparately", 1.0f); });
    expectPixel(lum, 255, 2.0f / 3, 0, 0, 0);
    expectPixel(lum, 76, 0, 0, 0, 1); // 0.299 * 256, truncated
    expectPixel(lum, 0, 1.0f / 3, 1, 1, 0.5f);
}

TEST(HistogramFilterTest, BinEdgesAndRanges)
{
    // Float values: the maximum falls into the last bin, out-of-range and NaN values clamp.
    PlainImage<float, 3> img(4, 1);
    // With four bins 0.5 goes to bin 0.5 * 4 = 2. 1.0 would give 4 and is held at bin 3, while -3
    // and NaN both end in bin 0, hence the 2 there.
    const float values[4] = {0.5f, 1.0f, -3.0f, std::nanf("")};
    for (int x = 0; x < 4; ++x)
        std::fill_n(img.at(x, 0), 3, values[x]);
    const auto image = tiledImage<PfRGB32F>(img, 4);
    const Row row = histogram(image, [](auto& f) {
        f.setParameter("normalize", 0.0f);
        f.setParameter("histogramWidth", 4.0f);
    });
    expectPixel(row, 0, 2, 2, 2, 2);
    expectPixel(row, 2, 1, 1, 1, 1);
    expectPixel(row, 3, 1, 1, 1, 1);

    // 2.7 gives two bins; everything after them is zero.
    const Row two = histogram(image, [](auto& f) { f.setParameter("histogramWidth", 2.7f); });
    // Bin 1 takes 0.5 (0.5 * 2 = 1) and 1.0, bin 0 takes -3 and NaN. Both hold two pixels, so both
    // normalise to 1.
    expectPixel(two, 1, 1, 1, 1, 1);
    expectPixel(two, 0, 1, 1, 1, 1);
    for (int i = 2; i < 1024; ++i)
        ASSERT_EQ(0.0f, two.at(i, 0)[1]) << i;

    // A shifted range: [2, 4) over four bins puts 3.0 into bin 2.
    std::fill_n(img.at(0, 0), 3, 3.0f);
    // (3 - 2) / (4 - 2) * 4 = 2. The other three pixels, 1.0, -3 and NaN, lie below the range or
    // have no order, and gather in bin 0.
    const Row shifted = histogram(tiledImage<PfRGB32F>(img, 4), [](auto& f) {
        f.setParameter("normalize", 0.0f);
        f.setParameter("histogramWidth", 4.0f);
        f.setParameter("minValue", 2.0f);
        f.setParameter("maxValue", 4.0f);
    });
    expectPixel(shifted, 2, 1, 1, 1, 1);
    expectPixel(shifted, 0, 3, 3, 3, 3);

    // Outside the declared range the bins are bounded by the row.
    AssertRecorder asserts;
    const Row wide = histogram(image, [](auto& f) { f.setParameter("histogramWidth", 5000.0f); });
    EXPECT_GE(asserts.count("HistogramFilter.cpp"), 1);
    // The value also shows that the bin count itself is limited to 1024: 0.5 then falls into bin
    // 512. Were it scaled by 5000 and clamped afterwards, it would join 1.0 in the last bin, which
    // would read 1 and not 0.5.
    expectPixel(wide, 1023, 0.5f, 0.5f, 0.5f, 0.5f); // 1.0 against the two pixels of bin 0
}

TEST(HistogramFilterTest, TilesFormatsAndSubImagesAgree)
{
    const auto img = randomImage<std::uint16_t, 4>(70, 50, 7);
    PlainImage<float, 4> asFloat(70, 50);
    PlainImage<Half, 4> asHalf(70, 50);
    for (std::size_t i = 0; i < img.px.size(); ++i) {
        // Values a half float holds exactly, so both formats see the same numbers.
        const float v = halfToFloat(floatToHalf(img.px[i] / 65535.0f));
        asFloat.px[i] = v;
        asHalf.px[i] = floatToHalf(v);
    }
    const Row f = histogram(tiledImage<PfRGBA32F>(asFloat, 16));
    // Exact equality of all bins, across formats and across tiles of 16, 32 and 70 pixels, the
    // last of which holds the whole image. Counts may not depend on the order in which tiles are
    // visited.
    EXPECT_EQ(f.px, histogram(tiledImage<PfRGBA16F>(asHalf, 32)).px);
    EXPECT_EQ(f.px, histogram(tiledImage<PfRGBA32F>(asFloat, 70)).px);

    // A sub-image counts only its own pixels.
    const auto counts = [](auto& flt) { flt.setParameter("normalize", 0.0f); };
    // The rectangle starts at 5, 7, off the 16-pixel tile grid, so tiles are cut at its edges.
    // Counting whole tiles would bring in neighbouring pixels.
    const Row part = histogram(tiledImage<PfRGBA32F>(asFloat, 16)->subImage(oru::math::Recti(5, 7, 30, 20)), counts);
    const Row alone = histogram(tiledImage<PfRGBA32F>(cropped(asFloat, oru::math::Recti(5, 7, 30, 20)), 16), counts);
    EXPECT_EQ(alone.px, part.px);
    float total = 0;
    // Adds up the luminance channel, where a pixel is counted once: 30 * 20 = 600. Whole numbers
    // this small are exact in a float, so plain equality holds.
    for (int i = 0; i < 1024; ++i)
        total += part.at(i, 0)[3];
    EXPECT_EQ(600.0f, total);
}
