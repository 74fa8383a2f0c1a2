/*
 * Checks the CPU gradient filter by running its kernel, gradfixComputeTile, directly on plain
 * row-major images and comparing the results with what the filter delivers through the tile
 * framework. The expected picture is put together in reference() from the same output tiles and
 * margin rectangles the filter uses, which makes exact equality possible. The filter side goes
 * through makeFilter, then createImageSource, then readImage. Settings given to the kernel must
 * mirror the filter's parameters, including those a test leaves at their defaults.
 */
#include "filters/GradfixFilterCPU.h"

#include "TiledImageFixture.h"
#include "filters/Gradfix.h"
#include "imaging/AssertRecorder.h"
#include "imaging/ImageSource.h"
#include "imaging/PixelFormatConvert.h"
#include "math/IntrinsicsSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <type_traits>
#include <vector>

namespace {

using namespace oru;
using namespace oru::filtering;
using imaging::test::PlainImage;
using math::Recti;
using math::Vec2i;

// Neither side is a multiple of 64, so source tiles of that size are cut short at the right and
// bottom borders.
constexpr int W = 150, H = 100, Tile = 64;
// The filter's own tiles over that preferred size.
const Vec2i FixTile = gradfixTileSize(Vec2i(Tile, Tile));

// The preferred CPU tile size is static state of ImageSource. It is set before each test, because
// the filter derives its own tiles from it and reference() counts on FixTile, and put back
// afterwards for the other tests.
class GradfixFilterCPUTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _saved = imaging::ImageSource::cpuTileSize();
        imaging::ImageSource::setCpuTileSize(Vec2i(Tile, Tile));
    }
    void TearDown() override { imaging::ImageSource::setCpuTileSize(_saved); }

    Vec2i _saved;
};

// Input: soft gradients with a hard edge; processed: a flattened, shifted copy of its luminance.
struct Fixture {
    PlainImage<std::uint16_t, 4> input{W, H};
    PlainImage<std::uint16_t, 1> processed{W, H};
    Fixture()
    {
        // A fixed seed, and a plain remainder instead of a distribution, give the same picture
        // with every standard library.
        std::mt19937 rng(11);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // The step at x = 71 is 38000 levels high. The largest v is 50000 + 8910 + 2999 =
                // 61909, so the third channel peaks at 64909 and the clamp below is just a guard.
                const int v = (x > 70 ? 50000 : 12000) + 90 * y + int(rng() % 3000);
                for (int c = 0; c < 3; ++c)
                    input.at(x, y)[c] = std::uint16_t(std::min(65535, v + 1500 * c));
                input.at(x, y)[3] = 65535;
                // A third of the contrast remains: the step shrinks to about 12667 levels, and the
                // values stay below 40637. This is the gradient loss the filter has to work on.
                processed.at(x, y)[0] = std::uint16_t(20000 + v / 3);
            }
    }
};

// Two time steps are set here, so each GradfixSettings that is compared with this filter needs
// timesteps = 2. Channel mode 1 yields one luminance channel, 0 yields colour. Parameters not set
// here keep the filter's defaults.
FilterReference makeFilter(int modifierMode, int channelMode, float deltaT, float originalWidth)
{
    FilterReference f = (new GradfixFilterCPU(modifierMode, channelMode, true))->sharedFromThis();
    f->lock()->setParameter("numberOfTimesteps", 2.0f);
    f->lock()->setParameter("deltaT", deltaT);
    f->lock()->setParameter("originalWidth", originalWidth);
    return f;
}

// The kernel run tile by tile over the same margin rectangles from plain row-major images.
template <class T, int C>
std::vector<std::uint16_t> reference(const PlainImage<T, C>& input, GradfixInput layout,
                                     const PlainImage<std::uint16_t, 1>& processed, const GradfixSettings& s)
{
    std::vector<std::uint16_t> out(std::size_t(W) * H);
    for (int ty = 0; ty < H; ty += FixTile.y)
        for (int tx = 0; tx < W; tx += FixTile.x) {
            // Tiles at the right and bottom are clipped to the image, so the kernel is not asked
            // for pixels beyond it.
            const Recti dst(Vec2i(tx, ty), Vec2i(std::min(tx + FixTile.x, W), std::min(ty + FixTile.y, H)));
            // The margin depends on deltaT and the number of steps. The kernel gets just this
            // area, so another rectangle could change the pixels near its rim.
            const Recti area = gradfixInputRect(s.deltaT, float(s.timesteps), Vec2i(W, H), dst);
            GradfixWorkArea work;
            // Both pointers address the first pixel of the margin rectangle, not of the image,
            // while the strides span whole image rows. Strides count samples, not bytes: 150 * 4 =
            // 600 for RGBA.
            work.input = input.at(area.mins.x, area.mins.y);
            work.inputStride = std::int64_t(W) * C;
            work.inputLayout = layout;
            work.processed = processed.at(area.mins.x, area.mins.y);
            work.processedStride = W;
            work.rect = area;
            // The 1 and 0.0f are channel mode and strength. The output pointer starts at the
            // tile's corner in the full picture, so the tiles join without a copy. EXPECT is used
            // because ASSERT cannot return from a function with a result.
            EXPECT_TRUE(gradfixComputeTile(s, 1, 0.0f, work, dst, &out[std::size_t(ty) * W + tx], W));
        }
    return out;
}

std::vector<std::uint16_t> run(const FilterReference& f, const Fixture& fx)
{
    // Source tiles of 48 and 80 match neither each other nor the preferred 64, so the filter has
    // to gather its margin rectangles from several tiles with different seams.
    auto result = f->lock()->createImageSource({filters::test::tiledImage<imaging::PfRGBA16>(fx.input, 48),
                                                filters::test::tiledImage<imaging::PfRed16>(fx.processed, 80)});
    EXPECT_EQ(imaging::PfRed16, result->source()->pixelFormat());
    return filters::test::readImage<imaging::PfRed16, std::uint16_t, 1>(result).px;
}

TEST_F(GradfixFilterCPUTest, EveryModifierModeMatchesTheKernelTileByTile)
{
    const Fixture fx;
    struct Case {
        int mode;
        float deltaT;
        float originalWidth;
    };
    // Mode 1 at a reduced level (the original twice as wide) and the graph's settings otherwise.
    for (const Case c : {Case{0, 3.0f, float(W)}, Case{1, 1.0f, 2.0f * W}, Case{2, 7.0f, float(W)}, Case{3, 10.0f, float(W)}}) {
        SCOPED_TRACE(c.mode);
        FilterReference f = makeFilter(c.mode, 1, c.deltaT, c.originalWidth);
        // Sharpening and equalising values are not set on the filter, so the numbers here have to
        // equal its defaults; a changed default in the filter must be followed here.
        GradfixSettings s;
        s.modifierMode = c.mode;
        s.timesteps = 2;
        s.deltaT = c.deltaT;
        s.sharpenStrength = 1.0f;
        s.equalizeKappa = 0.12f;
        s.equalizeGamma = 0.6f;
        // The factor is 1 / 255, so b is about 0.078 and d about 1. These too stand for the
        // filter's own band modifiers, which makeFilter leaves alone.
        if (c.mode == 3)
            s.a = 1.5f, s.b = 20.0f * 0.003921569f, s.c = 15.0f, s.d = 255.0f * 0.003921569f;
        s.resultWidth = W;
        s.originalWidth = c.originalWidth;
        const auto expected = reference(fx.input, GradfixInput::Rgba16, fx.processed, s);
        const auto got = run(f, fx);
        EXPECT_EQ(expected, got);
        EXPECT_NE(fx.processed.px, got); // the steps did change something
    }
}

// The input's luminance is read straight from its tiles: every layout, through tiles whose seams
// fall at odd places inside the margin rectangles, gives what the kernel computes from a plain copy.
TEST_F(GradfixFilterCPUTest, EveryInputLayoutReadFromTilesMatchesThePlainPicture)
{
    const Fixture fx;
    PlainImage<std::uint8_t, 3> rgb8(W, H);
    PlainImage<std::uint16_t, 3> rgb16(W, H);
    PlainImage<float, 4> rgbaF(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 4; ++c) {
                const std::uint16_t v = fx.input.at(x, y)[c];
                if (c < 3) {
                    // Eight bits keep the high byte only, so this layout has its own expected
                    // picture, as each of the others has.
                    rgb8.at(x, y)[c] = std::uint8_t(v >> 8);
                    rgb16.at(x, y)[c] = std::uint16_t(v ^ std::uint16_t(x * 7 + y)); // odd values too
                }
                // Out of range and negative levels pass through the luminance unclamped.
                rgbaF.at(x, y)[c] = c == 3 ? 1.0f : float(v) / 50000.0f - (x % 9 == 0 ? 0.1f : 0.0f);
            }
    GradfixSettings s;
    s.timesteps = 2, s.deltaT = 3.0f, s.resultWidth = W, s.originalWidth = float(W);
    FilterReference f = makeFilter(0, 1, 3.0f, float(W));
    // The pixel format has to be a compile-time constant for tiledImage, and a lambda's argument
    // is not one. It therefore travels in the type of pf and is read back through decltype.
    auto check = [&](const char* name, const auto& plain, GradfixInput layout, auto pf) {
        constexpr std::uint32_t PF = decltype(pf)::value;
        // Computed once, before any limit is set, so the one-pixel form is measured against the
        // kernel at its normal level.
        const auto expected = reference(plain, layout, fx.processed, s);
        // Guards against an empty success: if the kernel just copied the processed image, every
        // comparison below would say little.
        EXPECT_NE(fx.processed.px, expected) << name;
        // Eight lanes where the processor has them, and one pixel at a time.
        math::IntrinsicsSupport& simd = math::intrinsicsSupport();
        // simd refers to the shared instance, while saved is a copy of its whole state to put back
        // after each run.
        const math::IntrinsicsSupport saved = simd;
        // Tiles of 37 and 48 cut the picture at different places; 150 holds it in one tile, as a
        // case without seams.
        for (const int limit : {-1, 0})
            for (const int tile : {37, 48, 150}) {
                simd.setLimitLevel(limit);
                // The processed image's seams fall elsewhere.
                const auto processed = filters::test::tiledImage<imaging::PfRed16>(fx.processed, tile + 11);
                const auto got = filters::test::readImage<imaging::PfRed16, std::uint16_t, 1>(
                    f->lock()->createImageSource({filters::test::tiledImage<PF>(plain, tile), processed}));
                // Restored after readImage, which has run the tiles by then, and before the check,
                // so a failure leaves no limit behind.
                simd = saved;
                EXPECT_EQ(expected, got.px) << name << " in tiles of " << tile << " limit " << limit;
            }
    };
    check("rgb8", rgb8, GradfixInput::Rgb8, std::integral_constant<std::uint32_t, imaging::PfRGB8>());
    check("rgb16", rgb16, GradfixInput::Rgb16, std::integral_constant<std::uint32_t, imaging::PfRGB16>());
    check("rgba16", fx.input, GradfixInput::Rgba16, std::integral_constant<std::uint32_t, imaging::PfRGBA16>());
    check("rgba32f", rgbaF, GradfixInput::Rgba32F, std::integral_constant<std::uint32_t, imaging::PfRGBA32F>());
}

TEST_F(GradfixFilterCPUTest, NoTimeStepOrUnsetWidthPassesTheProcessedLuminanceThrough)
{
    const Fixture fx;
    // With deltaT = 0 there is nothing to solve, and the processed levels must come back exactly,
    // without a rounding step.
    EXPECT_EQ(fx.processed.px, run(makeFilter(0, 1, 0.0f, float(W)), fx));

    // Created after the first run, so the count below belongs to the unset width alone. That case
    // gives the same picture but is reported as an error.
    imaging::test::AssertRecorder asserts;
    EXPECT_EQ(fx.processed.px, run(makeFilter(1, 1, 1.0f, 0.0f), fx));
    EXPECT_GT(asserts.count(), 0u);
}

TEST_F(GradfixFilterCPUTest, DeclaresBandModifiersOnlyInBandMode)
{
    FilterReference band = makeFilter(3, 1, 1.0f, 1.0f), repair = makeFilter(0, 1, 1.0f, 1.0f);
    // A negative index means the parameter is not declared.
    EXPECT_GE(band->lock()->parameterIndex("modifier_D"), 0);
    EXPECT_LT(repair->lock()->parameterIndex("modifier_A", false), 0);
    EXPECT_EQ(2u, repair->lock()->sourceCount());
}

TEST_F(GradfixFilterCPUTest, ColourResultAtStrengthZeroIsTheProcessedColour)
{
    const Fixture fx;
    // Alpha is set to 0.25 on purpose: the result must have 1, which shows that the filter writes
    // alpha itself and does not pass it on.
    PlainImage<float, 4> colour(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 4; ++c)
                colour.at(x, y)[c] = c == 3 ? 0.25f : fx.input.at(x, y)[c] / 65535.0f * 0.8f;
    FilterReference f = makeFilter(0, 0, 3.0f, float(W));
    f->lock()->setParameter("strength", 0.0f);
    auto result = f->lock()->createImageSource({filters::test::tiledImage<imaging::PfRGBA16>(fx.input, 48),
                                                filters::test::tiledImage<imaging::PfRGBA32F>(colour, 64)});
    // The result is stored as half floats. Between 0.5 and 1 their step is about 0.0005, which is
    // why the colours are compared with a tolerance of 0.001.
    EXPECT_EQ(imaging::PfRGBA16F, result->source()->pixelFormat());
    const auto out = filters::test::readImage<imaging::PfRGBA32F, float, 4>(result);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(colour.at(x, y)[c], out.at(x, y)[c], 1e-3f) << x << "," << y;
            ASSERT_EQ(1.0f, out.at(x, y)[3]);
        }

    // Full strength re-lights the colours to the solved luminance: compare with the kernel at one tile.
    f->lock()->setParameter("strength", 1.0f);
    const auto relit = filters::test::readImage<imaging::PfRGBA32F, float, 4>(
        f->lock()->createImageSource({filters::test::tiledImage<imaging::PfRGBA16>(fx.input, 48),
                                      filters::test::tiledImage<imaging::PfRGBA32F>(colour, 64)}));
    GradfixSettings s;
    s.timesteps = 2, s.deltaT = 3.0f, s.resultWidth = W, s.originalWidth = float(W);
    // The first tile touches the image's corner, so its margin rectangle starts at (0, 0) as well.
    // That is why the pointers below can be taken from pixel (0, 0).
    const Recti dst(0, 0, FixTile.x, FixTile.y);
    const Recti area = gradfixInputRect(3.0f, 2.0f, Vec2i(W, H), dst);
    GradfixWorkArea work;
    work.input = fx.input.at(0, 0), work.inputStride = std::int64_t(W) * 4, work.inputLayout = GradfixInput::Rgba16;
    // In colour mode the processed image has four floats a pixel, so its stride is four times the
    // width, and so is that of the output.
    work.processed = colour.at(0, 0), work.processedStride = std::int64_t(W) * 4, work.rect = area;
    std::vector<float> expected(std::size_t(FixTile.x) * FixTile.y * 4);
    ASSERT_TRUE(gradfixComputeTile(s, 0, 1.0f, work, dst, expected.data(), FixTile.x * 4));
    for (int y = 0; y < FixTile.y; ++y)
        for (int x = 0; x < FixTile.x; ++x)
            for (int c = 0; c < 4; ++c) {
                const float e = expected[(std::size_t(y) * FixTile.x + x) * 4 + c];
                ASSERT_NEAR(e, relit.at(x, y)[c], 1e-3f * std::max(1.0f, e)) << x << "," << y; // half floats
            }
}

// A 16-bit RGB picture is read as it is: the result is the one its float view gave, bit for bit, and
// the picture's tiles are left without a converted float copy.
TEST_F(GradfixFilterCPUTest, RgbSixteenBitPictureGivesTheResultOfItsFloatView)
{
    const Fixture fx;
    PlainImage<std::uint16_t, 3> rgb(W, H);
    PlainImage<float, 4> asFloat(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            for (int c = 0; c < 3; ++c) {
                // Odd values as well: v / 65535 and the conversion's product differ for some.
                rgb.at(x, y)[c] = std::uint16_t(fx.input.at(x, y)[c] ^ std::uint16_t(x * 7 + y));
                // The product is formed with the constant of the format conversion, so the float
                // picture holds the very bits a converted tile would; a division would break the
                // exact comparison.
                asFloat.at(x, y)[c] = float(rgb.at(x, y)[c]) * imaging::convert::kInv65535;
            }
            asFloat.at(x, y)[3] = 1.0f;
        }
    for (const int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        FilterReference f = makeFilter(mode, 1, mode == 2 ? 7.0f : 3.0f, float(W));
        // Held in a variable because its tiles are looked at again after the filter has read them.
        const auto picture = filters::test::tiledImage<imaging::PfRGB16>(rgb, 48);
        const auto processed = filters::test::tiledImage<imaging::PfRed16>(fx.processed, 80);
        const auto got = filters::test::readImage<imaging::PfRed16, std::uint16_t, 1>(
            f->lock()->createImageSource({picture, processed}));
        const auto want = filters::test::readImage<imaging::PfRed16, std::uint16_t, 1>(f->lock()->createImageSource(
            {filters::test::tiledImage<imaging::PfRGBA32F>(asFloat, 48), processed}));
        EXPECT_EQ(want.px, got.px);
        // Checked after the run, as before it no tile could have been converted. PfInvalid as the
        // cached format means that no second copy is held.
        const imaging::TileLayout layout = picture->tileLayout();
        for (int r = 0; r < layout.tileCount.y; ++r)
            for (int c = 0; c < layout.tileCount.x; ++c)
                EXPECT_EQ(imaging::PfInvalid, picture->getTile(c, r, false, nullptr, imaging::RequestHandleCallback())
                                                  ->getRawImageStorage()
                                                  ->getCachedPixelFormat());
    }
}

} // namespace
