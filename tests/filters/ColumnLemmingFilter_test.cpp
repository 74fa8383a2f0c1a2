/*
 * Compares the tiled lemming filter, byte for byte, with one call of the row code over the whole
 * image. Both sides start from the same generated picture and the same setting, so a difference
 * can only come from how the filter splits the work into patches. The column widths include ones
 * that do not fit the 64-pixel tiles, one wider than the image and one that leaves a cut last
 * column. The tile size is shared, process-wide state, so the fixture replaces it before each test
 * and puts it back afterwards.
 */
#include "filters/ColumnLemmingFilter.h"

#include "TiledImageFixture.h"
#include "filters/ColumnLemming.h"
#include "imaging/AssertRecorder.h"
#include "imaging/ImageSource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace oru;
using namespace oru::filtering;
using imaging::test::PlainImage;
using math::Recti;
using math::Vec2i;

class ColumnLemmingFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old size must be read before the new one is set, or TearDown would restore 64 by 64
        // for the tests that follow.
        _saved = imaging::ImageSource::cpuTileSize();
        imaging::ImageSource::setCpuTileSize(Vec2i(64, 64));
    }
    void TearDown() override { imaging::ImageSource::setCpuTileSize(_saved); }

    Vec2i _saved;
};

// Rising curves with jumps and dips, different per channel and row.
PlainImage<std::uint8_t, 4> curves(int w, int h)
{
    // The fixed seed gives the same picture on every run. The ramp restarts every 37 pixels, so
    // its drops fall at varying places inside the columns.
    std::mt19937 rng(7);
    PlainImage<std::uint8_t, 4> img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                const int jump = rng() % 9 == 0 ? int(rng() % 120) : 0;
                // The clamp is needed: channel 3 can reach 36 * 5 + 119 = 299, which would wrap to
                // 43 in a byte.
                img.at(x, y)[c] = std::uint8_t(std::min(255, (x % 37) * (c + 2) + jump));
            }
    return img;
}

// The tables fill this by position, so the field order matters. A nonzero maxDeriv replaces both
// left and right limits; with 0 they apply separately.
struct Setting {
    float columnWidth, maxDeriv, left, right, type;
};

PlainImage<std::uint8_t, 4> reference(const PlainImage<std::uint8_t, 4>& img, const Setting& p)
{
    PlainImage<std::uint8_t, 4> out(img.w, img.h);
    const LemmingSettings s = lemmingSettings(p.columnWidth, img.w, p.maxDeriv, p.left, p.right, p.type);
    const Recti all(Vec2i(img.w, img.h));
    // Source and destination both cover the full image, so no column is split between calls. The
    // strides are in bytes, four per pixel.
    lemmingRect(s, img.px.data(), std::int64_t(img.w) * 4, all, out.px.data(), std::int64_t(img.w) * 4, all);
    return out;
}

PlainImage<std::uint8_t, 4> filtered(const PlainImage<std::uint8_t, 4>& img, const Setting& p)
{
    FilterReference f = (new ColumnLemmingFilter(true))->sharedFromThis();
    f->lock()->setParameter("columnWidth", p.columnWidth);
    f->lock()->setParameter("maxDeriv", p.maxDeriv);
    f->lock()->setParameter("maxDerivLeft", p.left);
    f->lock()->setParameter("maxDerivRight", p.right);
    f->lock()->setParameter("lemmingType", p.type);
    auto result = f->lock()->createImageSource({filters::test::tiledImage<imaging::PfRGBA8>(img, 64)});
    EXPECT_EQ(imaging::PfRGBA8, result->source()->pixelFormat());
    EXPECT_EQ(Vec2i(img.w, img.h), result->size());
    return filters::test::readImage<imaging::PfRGBA8, std::uint8_t, 4>(result);
}

TEST_F(ColumnLemmingFilterTest, PatchesAcrossColumnSeamsGiveTheWholeImageResult)
{
    // Columns of 48 against tiles of 64, so patches are widened to whole columns.
    const auto img = curves(192, 70);
    const Setting table[] = {
        {48, 2, 0, 0, 0},   {48, 0, 0.5f, 3, 0}, {48, 0, 0, 0, 0},  {48, 1, 0, 0, 1},
        {48, 0, 4, 0.25f, 2}, {64, 2, 0, 0, 1},  {1, 2, 0, 0, 2},
    };
    for (const Setting& p : table) {
        SCOPED_TRACE(::testing::Message() << p.columnWidth << " " << p.maxDeriv << " " << p.type);
        const auto got = filtered(img, p);
        EXPECT_TRUE(reference(img, p) == got);
        for (int y = 0; y < img.h; ++y) {
            // The pinned ends: white at every column's last sample (type 1), black at its first (type 2).
            if (p.type == 1) {
                ASSERT_EQ(255, got.at(int(p.columnWidth) - 1, y)[2]);
            }
            if (p.type == 2) {
                // This is the first sample of the second column, x = 48 for the wide setting,
                // which lies inside the first tile rather than at its edge.
                ASSERT_EQ(0, got.at(int(p.columnWidth), y)[3]);
            }
        }
    }
}

TEST_F(ColumnLemmingFilterTest, WideColumnsAndACutLastColumnStayInsideTheImage)
{
    // A column wider than 64 with a pinned end, and a last column cut by the image edge.
    const auto img = curves(150, 20);
    // Against a width of 150, 2048 shrinks to a single column, 100 leaves a last column of 50
    // pixels and 64 leaves one of 22.
    for (const Setting& p : {Setting{2048, 2, 0, 0, 1}, Setting{100, 1, 0, 0, 2}, Setting{64, 2, 0, 0, 0}}) {
        SCOPED_TRACE(p.columnWidth);
        imaging::test::AssertRecorder asserts;
        const auto expected = reference(img, p);
        EXPECT_TRUE(expected == filtered(img, p));
        if (p.columnWidth == 2048) {
            for (int y = 0; y < img.h; ++y)
                ASSERT_EQ(255, expected.at(149, y)[0]); // one column as wide as the image
        }
    }
}

} // namespace
