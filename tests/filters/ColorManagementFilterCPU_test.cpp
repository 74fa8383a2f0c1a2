/*
 * Converts images between ICC profiles with the CPU colour filter and checks output formats,
 * accuracy and the handling of unsuitable input. The expected colours come from three places: the
 * input itself when both profiles are the same, direct() when they differ, and another run of the
 * filter when two routes must agree exactly. convert() makes a new filter for each call, so
 * sharing between images is tested only where a test holds on to one filter itself. Accuracy
 * limits are looser near black, where interpolation in the cube errs most.
 */
#include "filters/ColorManagementFilterCPU.h"

#include <lcms2.h>

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "TiledImageFixture.h"
#include "icc/ColorProfile.h"
#include "imaging/AssertRecorder.h"
#include "imaging/Half.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using namespace oru::filters::test;
using oru::filtering::ColorManagementFilterCPU;
using oru::filtering::colorManagementOutputMode;
using oru::filtering::FilterReference;
using oru::icc::ColorProfile;

namespace {

Image::Ptr convert(const Image::Ptr& image, const ColorProfile::Ptr& from, const ColorProfile::Ptr& to, int mode)
{
    FilterReference filter = (new ColorManagementFilterCPU(from, to, true, mode))->sharedFromThis();
    return filter->lock()->createImageSource({image});
}

// The reference: one Little CMS transform per pixel, clamped like the cube's samples.
std::vector<float> direct(const ColorProfile& from, const ColorProfile& to, const std::vector<float>& rgb)
{
    // Without optimisation Little CMS evaluates the profiles' own pipeline instead of a resampled
    // one, so the reference does not bring in a second table's interpolation error.
    cmsHTRANSFORM t = cmsCreateTransform(from.handle(), TYPE_RGB_FLT, to.handle(), TYPE_RGB_FLT, INTENT_PERCEPTUAL,
                                         cmsFLAGS_NOOPTIMIZE);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(t);
    std::vector<float> out(rgb.size());
    // The count is in pixels, not floats, hence the division by three.
    cmsDoTransform(t, rgb.data(), out.data(), cmsUInt32Number(rgb.size() / 3));
    cmsDeleteTransform(t);
    for (float& v : out)
        v = std::clamp(v, 0.0f, 1.0f);
    return out;
}

} // namespace

TEST(ColorManagementFilterCPUTest, OutputModesChooseTheFormat)
{
    // The four 8- and 16-bit formats each have a mode that forces them; a float format maps to 0,
    // which leaves the choice to the input.
    EXPECT_EQ(1, colorManagementOutputMode(PfRGBA8));
    EXPECT_EQ(2, colorManagementOutputMode(PfRGBA16));
    EXPECT_EQ(3, colorManagementOutputMode(PfRGB8));
    EXPECT_EQ(4, colorManagementOutputMode(PfRGB16));
    EXPECT_EQ(0, colorManagementOutputMode(PfRGBA32F));

    const auto srgb = ColorProfile::createFromStandard(oru::icc::SRGB);
    const auto rgb8 = tiledImage<PfRGB8>(randomImage<std::uint8_t, 3>(9, 5, 1), 4);
    const auto rgba16 = tiledImage<PfRGBA16>(randomImage<std::uint16_t, 4>(9, 5, 2), 4);
    // Modes 2 and 3 set channels and depth whatever the input is. Modes 5 and 6 set only the
    // depth, so RGBA16 becomes RGBA8 and RGB8 becomes RGB16. The unknown mode 9 keeps the input's
    // format, as 0 does.
    const struct {
        Image::Ptr input;
        int mode;
        PixelFormat expected;
    } cases[] = {{rgb8, 0, PfRGB8}, {rgb8, 2, PfRGBA16}, {rgba16, 5, PfRGBA8}, {rgb8, 6, PfRGB16},
                 {rgb8, 9, PfRGB8}, {rgba16, 3, PfRGB8}};
    for (const auto& c : cases) {
        const auto out = convert(c.input, srgb, srgb, c.mode);
        ASSERT_TRUE(out) << c.mode;
        EXPECT_EQ(c.expected, out->source()->pixelFormat()) << "mode " << c.mode;
        EXPECT_EQ(c.input->size(), out->size());
        EXPECT_EQ(c.input->tileLayout().tileSize, out->tileLayout().tileSize);
    }

    // RGB8 widened to RGBA16 by the same profile: the colours scaled up, alpha opaque.
    const auto wide = readImage<PfRGBA16, std::uint16_t, 4>(convert(rgb8, srgb, srgb, 2));
    const auto narrow = readImage<PfRGB8, std::uint8_t, 3>(rgb8);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x) {
            // 257 is 65535 / 255, so 255 maps to 65535 and 100 to 25700; one step is allowed for
            // rounding.
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(narrow.at(x, y)[c] * 257, wide.at(x, y)[c], 1) << x << "," << y;
            ASSERT_EQ(65535, wide.at(x, y)[3]);
        }
}

TEST(ColorManagementFilterCPUTest, SameProfileKeepsEveryColour)
{
    const auto srgb = ColorProfile::createFromStandard(oru::icc::SRGB);
    const auto img8 = randomImage<std::uint8_t, 4>(40, 30, 3);
    // The 8-bit result must match exactly, alpha included: a cube of unchanged colours is linear,
    // so interpolating in it leaves errors far below half a step. The outer parentheses keep the
    // macro from splitting its argument at the template commas.
    EXPECT_EQ(img8.px, (readImage<PfRGBA8, std::uint8_t, 4>(convert(tiledImage<PfRGBA8>(img8, 16), srgb, srgb, 0)).px));

    const auto img16 = randomImage<std::uint16_t, 3>(40, 30, 4);
    const auto out16 = readImage<PfRGB16, std::uint16_t, 3>(convert(tiledImage<PfRGB16>(img16, 16), srgb, srgb, 0));
    for (std::size_t i = 0; i < img16.px.size(); ++i)
        ASSERT_NEAR(img16.px[i], out16.px[i], 1) << i;
}

TEST(ColorManagementFilterCPUTest, CubeAgreesWithDirectTransform)
{
    const auto srgb = ColorProfile::createFromStandard(oru::icc::SRGB);
    const auto adobe = ColorProfile::createFromStandard(oru::icc::ADOBE_RGB_1998);
    auto img = randomImage<float, 4>(50, 40, 5);
    for (float& v : img.px)
        v = std::fmod(std::fabs(v), 1.0f);
    // Out-of-range and NaN components are looked up at the cube's edge.
    img.at(0, 0)[0] = 3.0f, img.at(0, 0)[1] = -1.0f, img.at(0, 0)[2] = std::nanf("");
    const auto out = readImage<PfRGBA32F, float, 4>(convert(tiledImage<PfRGBA32F>(img, 16), srgb, adobe, 0));

    std::vector<float> rgb;
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x)
            for (int c = 0; c < 3; ++c) {
                const float v = img.at(x, y)[c];
                // Gives the reference the same limits as the cube lookup. NaN fails v >= 0 and
                // becomes 0, so the first pixel (3, -1, NaN) is compared as (1, 0, 0).
                rgb.push_back(v >= 0.0f ? std::min(v, 1.0f) : 0.0f);
            }
    const auto ref = direct(*srgb, *adobe, rgb);
    // Trilinear interpolation on 65 samples per axis: the steep start of the target's power curve
    // near black costs a few thousandths there, elsewhere far less.
    float worst = 0;
    double sum = 0;
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            for (int c = 0; c < 3; ++c) {
                // ref holds three floats per pixel, row by row, without alpha: x = 2, y = 1, c = 1
                // in the 50-wide image is (50 + 2) * 3 + 1 = 157.
                const float e = std::fabs(ref[(std::size_t(y) * img.w + x) * 3 + c] - out.at(x, y)[c]);
                worst = std::max(worst, e);
                sum += e;
                // One channel below 1/16 is enough for the looser limit. With 65 samples the
                // cube's cells are 1/64 wide, so this covers the first four cells of each axis.
                const bool nearBlack = std::min({rgb[(std::size_t(y) * img.w + x) * 3], rgb[(std::size_t(y) * img.w + x) * 3 + 1],
                                                 rgb[(std::size_t(y) * img.w + x) * 3 + 2]}) < 1.0f / 16;
                ASSERT_LE(e, nearBlack ? 2e-2f : 2e-3f) << x << "," << y << " channel " << c;
            }
            ASSERT_EQ(img.at(x, y)[3], out.at(x, y)[3]); // alpha copied
        }
    // The mean has a much tighter limit than a single sample, so a small error spread over the
    // whole image is noticed even when each value passes on its own.
    EXPECT_LT(sum / double(img.w * img.h * 3), 3e-4);
    EXPECT_GT(worst, 0.0f); // the profiles do differ

    // 8-bit through the 33-sample cube: within about a step of the direct result, away from black.
    const auto img8 = randomImage<std::uint8_t, 3>(30, 20, 6);
    const auto out8 = readImage<PfRGB8, std::uint8_t, 3>(convert(tiledImage<PfRGB8>(img8, 16), srgb, adobe, 0));
    std::vector<float> rgb8;
    for (auto v : img8.px)
        rgb8.push_back(v / 255.0f);
    const auto ref8 = direct(*srgb, *adobe, rgb8);
    for (std::size_t i = 0; i < ref8.size(); ++i) {
        // Integer division finds the first channel of the pixel that i belongs to: i = 7 gives 6,
        // so channels 6, 7 and 8 are tested together.
        const std::size_t p = i / 3 * 3;
        const bool nearBlack = std::min({rgb8[p], rgb8[p + 1], rgb8[p + 2]}) < 1.0f / 16;
        // The limits are in 8-bit steps and include the rounding of the output, which alone can
        // cost half a step.
        ASSERT_NEAR(ref8[i] * 255.0f, out8.px[i], nearBlack ? 6.0f : 1.5f) << i;
    }
}

TEST(ColorManagementFilterCPUTest, UnsuitableInputsAreRefusedOrComputedAsRgbFloat)
{
    const auto srgb = ColorProfile::createFromStandard(oru::icc::SRGB);
    AssertRecorder asserts;
    // Modes 5 and 6 need three or four channels: no image rather than unwritten tiles.
    const auto grey = tiledImage<PfRed8>(randomImage<std::uint8_t, 1>(8, 8, 7), 8);
    EXPECT_FALSE(convert(grey, srgb, srgb, 5));
    EXPECT_FALSE(convert(grey, srgb, srgb, 6));
    // One recorded assertion for each of the two refused calls.
    EXPECT_EQ(2, asserts.count("ColorManagementFilterCPU.cpp"));

    // Half-float RGBA with mode 0: computed as RGB float, the alpha not carried over.
    asserts.clear();
    PlainImage<Half, 4> half(6, 4);
    // The values are eighths from 0 to 0.75, which a half float holds exactly, so the storage
    // format adds no error to the comparison below.
    for (std::size_t i = 0; i < half.px.size(); ++i)
        half.px[i] = floatToHalf((i % 7) / 8.0f);
    const auto out = convert(tiledImage<PfRGBA16F>(half, 8), srgb, srgb, 0);
    ASSERT_TRUE(out);
    // The 6x4 image fits into one 8-pixel tile, so tile (0, 0) holds all of it and tile
    // coordinates equal image coordinates.
    const auto tile = out->getTile(0, 0, false, nullptr, RequestHandleCallback());
    EXPECT_EQ(PfRGB32F, tile->getRawImageStorage()->getCurrentPixelFormat());
    EXPECT_EQ(1, asserts.count("Pixel format not handled! Defaulting to PfRGB32F"));
    const auto rgb = tile->getRawImageStorage()->getData<PfRGB32F>();
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(halfToFloat(half.at(3, 2)[c]), rgb->pixelAt(3, 2)[c], 1e-5f);
}

// One filter samples its transform once per cube size and shares it between its images: an 8-bit
// image (33 samples per axis) and a float one (65) through one filter, in either order, give what
// a filter of their own gives.
TEST(ColorManagementFilterCPUTest, ImagesOfOneFilterShareItsCubesOfTheirOwnSize)
{
    const auto srgb = ColorProfile::createFromStandard(oru::icc::SRGB);
    const auto adobe = ColorProfile::createFromStandard(oru::icc::ADOBE_RGB_1998);
    const auto in8 = tiledImage<PfRGB8>(randomImage<std::uint8_t, 3>(30, 20, 7), 8);
    auto f = randomImage<float, 3>(30, 20, 8);
    for (float& v : f.px)
        v = std::fmod(std::fabs(v), 1.0f);
    const auto inF = tiledImage<PfRGB32F>(f, 8);
    // The baselines come from convert(), so each has a filter, and therefore a cube, that no other
    // image has used.
    const auto own8 = readImage<PfRGB8, std::uint8_t, 3>(convert(in8, srgb, adobe, 0)).px;
    const auto ownF = readImage<PfRGB32F, float, 3>(convert(inF, srgb, adobe, 0)).px;

    FilterReference shared = (new ColorManagementFilterCPU(srgb, adobe, true, 0))->sharedFromThis();
    const auto through = [&shared](const Image::Ptr& image) { return shared->lock()->createImageSource({image}); };
    // Both images are made before either is read, so the 8-bit image must still find its 33-sample
    // cube after the filter has also served the float one. The last check below makes a further
    // 8-bit image once both sizes have been used.
    const auto first8 = through(in8);
    const auto thenF = through(inF);
    EXPECT_EQ(own8, (readImage<PfRGB8, std::uint8_t, 3>(first8).px));
    EXPECT_EQ(ownF, (readImage<PfRGB32F, float, 3>(thenF).px));
    EXPECT_EQ(own8, (readImage<PfRGB8, std::uint8_t, 3>(through(in8)).px));
}

namespace {

// Mode `mode` on `make()`'s image gives what the input converted to POUT by its tiles gives through
// mode 0, and leaves the input tiles without a converted copy.
template <std::uint32_t POUT, class T, int C, class Make>
void expectTileConversionFirst(const Make& make, int mode, const ColorProfile::Ptr& from, const ColorProfile::Ptr& to)
{
    SCOPED_TRACE(::testing::Message() << "mode " << mode);
    const auto input = make();
    // Reading the whole result makes sure the input tiles have been used before their cached
    // format is checked. PfInvalid then means that no converted copy was left on them.
    const auto actual = readImage<POUT, T, C>(convert(input, from, to, mode));
    const auto L = input->tileLayout();
    for (int r = 0; r < L.tileCount.y; ++r)
        for (int c = 0; c < L.tileCount.x; ++c)
            EXPECT_EQ(PfInvalid, input->getTile(c, r, false, nullptr, RequestHandleCallback())
                                     ->getRawImageStorage()
                                     ->getCachedPixelFormat());
    // Uses a second image from make(), because reading it as POUT may convert its tiles, which
    // must not touch the input checked above. make() therefore has to give the same pixels on each
    // call.
    const auto converted = tiledImage<POUT>(readImage<POUT, T, C>(make()), 16);
    EXPECT_EQ((readImage<POUT, T, C>(convert(converted, from, to, 0)).px), actual.px);
}

} // namespace

// The display path: 16-bit and float inputs with 8- and 16-bit outputs, rows whose widths leave tails.
TEST(ColorManagementFilterCPUTest, OtherInputFormatsAreConvertedAsTheirTilesWould)
{
    const auto srgb = ColorProfile::createFromStandard(oru::icc::SRGB);
    const auto adobe = ColorProfile::createFromStandard(oru::icc::ADOBE_RGB_1998);
    auto f = randomImage<float, 4>(37, 21, 11);
    // Values run up to 1.25, so the float input also has components that must be limited before
    // they fit an integer output.
    for (float& v : f.px)
        v = std::fmod(std::fabs(v), 1.25f);
    // At 37x21 with 16-pixel tiles, the last column is 5 pixels wide and the last row 5 high.
    // These are functions rather than images because each of the 16 combinations needs inputs
    // whose tiles have not been read yet.
    const std::function<Image::Ptr()> inputs[] = {
        [] { return tiledImage<PfRGBA16>(randomImage<std::uint16_t, 4>(37, 21, 9), 16); },
        [] { return tiledImage<PfRGB16>(randomImage<std::uint16_t, 3>(37, 21, 10), 16); },
        [&f] { return tiledImage<PfRGBA32F>(f, 16); },
        [] { return tiledImage<PfRGB8>(randomImage<std::uint8_t, 3>(37, 21, 12), 16); },
    };
    for (const auto& make : inputs) {
        expectTileConversionFirst<PfRGBA8, std::uint8_t, 4>(make, 1, srgb, adobe);
        expectTileConversionFirst<PfRGBA16, std::uint16_t, 4>(make, 2, srgb, adobe);
        // For the RGB8 input this mode asks for the format it already has, so the case with
        // nothing to convert is covered too; the same holds for each of the other inputs that
        // matches its output.
        expectTileConversionFirst<PfRGB8, std::uint8_t, 3>(make, 3, srgb, adobe);
        expectTileConversionFirst<PfRGB16, std::uint16_t, 3>(make, 4, srgb, adobe);
    }
}
