/*
 * Runs the column blur, identity scale and divide filters through the image framework, with tiled
 * inputs, and checks the pixels read back. The blur is held against the row kernel applied to
 * whole rows, the others against values worked out from the pixel position or the inputs. Tile
 * sizes are mostly chosen so that tile borders fall inside columns, where a filter that worked
 * with tile-local positions would give wrong results. Tolerances are wider than in the kernel
 * tests because the blur result is read from 16-bit floats.
 */
#include "filters/ColumnBlurFilter.h"
#include "filters/ColumnFilterKernels.h"
#include "filters/ColumnIdentityScaleFilterCPU.h"
#include "filters/DivideFilterCPU.h"

#include "LocalContrastFilterFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace oru;
using namespace oru::filters::test;
using namespace oru::filtering;
using oru::imaging::PfRGBA16F;
using oru::math::Vec2i;

TEST(ColumnFiltersTest, BlurThroughTheFrameworkMatchesTheRowKernelInEveryMode)
{
    // 48-bin columns: 256-pixel output tiles and 100-pixel input tiles both cut columns, so the
    // source rectangle must widen to whole columns on both sides.
    const int w = 480, h = 5;
    // Ten columns of 48 fill the width. An output tile starting at 256 begins inside the column
    // 240..287, so its source must start at 240, not at 256.
    const FloatImage img = randomRgba(w, h, 7);
    const auto input = floatImage(img, 100);
    for (int mode : {0, 1, 2})
        for (bool left : {false, true}) {
            FilterReference f = left ? ColumnLeftBlurFilterCPU::create(false, mode) : ColumnBlurFilterCPU::create(false, mode);
            f->lock()->setParameter("histogramWidth", 48.0f);
            // The value reaches the kernel as its plain sigma, as the call below with 6.5 shows;
            // it is not a square despite the parameter's name.
            f->lock()->setParameter("sigma2", 6.5f);
            auto result = resultOf(f, {input});
            ASSERT_EQ(PfRGBA16F, result->source()->pixelFormat());
            const FloatImage out = readFloats(result);
            std::vector<float> want(size_t(w) * 4);
            for (int y = 0; y < h; ++y) {
                ASSERT_TRUE(columnBlurRow(mode, left, 48.0f, 6.5f, img.at(0, y), 0, w, want.data(), 0, w));
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < 4; ++c)
                        ASSERT_NEAR(want[size_t(x) * 4 + size_t(c)], out.at(x, y)[c], 1e-3f)
                            << "mode " << mode << " left " << left << " at " << x << "," << y << "." << c;
            }
        }
}

TEST(ColumnFiltersTest, BlurNeverReadsAcrossAColumn)
{
    // A constant row: the in-column Gaussian keeps it, the padded one loses weight at column ends.
    FloatImage flat(128, 1);
    for (float& v : flat.px)
        v = 0.5f;
    const auto input = floatImage(flat, 64);
    // No width is set here, so the checks at pixels 63 and 64 rest on a default column width of
    // 64.
    FilterReference inColumn = ColumnBlurFilterCPU::create(false, 1);
    const FloatImage kept = readFloats(resultOf(inColumn, {input}));
    for (int x = 0; x < 128; ++x)
        ASSERT_NEAR(0.5f, kept.at(x, 0)[0], 1e-3f) << x;
    const FloatImage padded = readFloats(resultOf(ColumnBlurFilterCPU::create(false, 0), {input}));
    // The first and last bins of a column each have part of their window outside it, and the
    // padded mode counts that part as black.
    EXPECT_LT(padded.at(0, 0)[0], 0.45f);
    EXPECT_LT(padded.at(63, 0)[0], 0.45f);
    EXPECT_LT(padded.at(64, 0)[0], 0.45f);

    // A bright first column does not leak into the second.
    FloatImage step(128, 1);
    for (int x = 0; x < 64; ++x)
        step.at(x, 0)[0] = 1.0f;
    const FloatImage split = readFloats(resultOf(inColumn, {floatImage(step, 128)}));
    // Exact equality holds because the second column contains only zeros, so no rounding can arise
    // unless a tap crosses the border.
    EXPECT_EQ(0.0f, split.at(64, 0)[0]);
    EXPECT_NEAR(1.0f, split.at(63, 0)[0], 1e-3f);
}

TEST(ColumnFiltersTest, IdentityScaleMultipliesEachBinByItsCentre)
{
    FloatImage ones(192, 2);
    for (float& v : ones.px)
        v = 1.0f;
    FilterReference f = ColumnIdentityScaleFilterCPU::create(false);
    // Input tiles of 100 cut the 64-wide columns, so the bin must follow from the image position:
    // x = 100 is bin 36 and gives 36.5 / 64, about 0.570.
    const FloatImage out = readFloats(resultOf(f, {floatImage(ones, 100)}));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 192; ++x) {
            ASSERT_NEAR(float(x % 64 + 0.5) / 64.0f, out.at(x, y)[0], 1e-3f) << x;
            ASSERT_EQ(1.0f, out.at(x, y)[3]);
        }
    // 0.0078125 is a power of two, which a 16-bit float holds exactly, so no tolerance is needed.
    EXPECT_EQ(0.0078125f, out.at(64, 0)[1]);
}

TEST(ColumnFiltersTest, DivideClampsTheQuotientOfEveryChannel)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // numerator, denominator, quotient
    const float cases[][3] = {{0.5f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, {0.3f, 0.6f, 0.5f},
                              {-0.2f, 0.5f, 0.0f}, {2.0f, 0.5f, 1.0f}, {nan, 0.5f, 0.0f}};
    const int n = int(std::size(cases));
    FloatImage num(n, 1), den(n, 1);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c) {
            num.at(i, 0)[c] = cases[i][0];
            den.at(i, 0)[c] = cases[i][1];
        }
    FilterReference f = DivideFilterCPU::create(false);
    // The numerator comes first in the input list. The two inputs use different tile sizes, 4 and
    // 3, so their tile borders do not line up.
    const FloatImage out = readFloats(resultOf(f, {floatImage(num, 4), floatImage(den, 3)}));
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c)
            ASSERT_NEAR(cases[i][2], out.at(i, 0)[c], 1e-3f) << i << "." << c;

    // Equal inputs give a quotient just below 1.
    FloatImage same(1, 1);
    for (float& v : same.px)
        v = 0.25f;
    // Here 0.25 / 0.25001 is about 0.99996. A result of exactly 1 would mean that the small
    // addition to the denominator was lost.
    const FloatImage q = readFloats(resultOf(f, {floatImage(same, 1), floatImage(same, 1)}));
    EXPECT_LT(q.at(0, 0)[0], 1.0f);
    EXPECT_GT(q.at(0, 0)[0], 0.999f);
}
