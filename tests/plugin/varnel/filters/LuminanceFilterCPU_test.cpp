/*
 * Feeds small tiled pictures of known or random pixels to a CPU filter, reads the result back as
 * one 16-bit channel, and compares it with fixed levels or with lumaToRed16 of the same pixel. The
 * local helper luminance() builds a fresh filter for each picture, and readImage does the pulling
 * of the result. One test also renders the same picture through two input formats and then looks
 * into the input's own tiles, so that picture has to stay alive after the filter has run.
 */
#include "plugin/varnel/filters/LuminanceFilterCPU.h"

#include <gtest/gtest.h>

#include <limits>

#include "imaging/PixelFormatConvert.h"

#include "../../../filters/TiledImageFixture.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using oru::filters::test::readImage;
using oru::filters::test::tiledImage;

namespace oru::varnel {
namespace {

Image::Ptr luminance(const Image::Ptr& image) {
    filtering::FilterReference filter = (new LuminanceFilterCPU(false))->sharedFromThis();
    auto f = filter->lock();
    return f->createImageSource({image});
}

TEST(LuminanceFilterCPU, LumaOfEightSixteenAndFloatInput) {
    PlainImage<uint8_t, 3> rgb8(3, 2);
    // Entry i lands at (i % 3, i / 3), so pure red, entry 2, is read at (2, 0) and the mixed
    // colour, entry 5, at (2, 1).
    const uint8_t px8[6][3] = {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 200, 90}};
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 3; ++c) rgb8.at(i % 3, i / 3)[c] = px8[i][c];
    const Image::Ptr out8 = luminance(tiledImage<PfRGB8>(rgb8, 2));
    EXPECT_EQ(out8->source()->pixelFormat(), PfRGBA16F);
    const auto l8 = readImage<PfRed16, uint16_t, 1>(out8);
    EXPECT_EQ(l8.at(0, 0)[0], 65535);
    EXPECT_EQ(l8.at(1, 0)[0], 0);
    // Red alone weighs 0.299, and 0.299 * 65535 = 19594.97 rounds to 19595.
    EXPECT_EQ(l8.at(2, 0)[0], 19595);
    EXPECT_EQ(l8.at(2, 1)[0], lumaToRed16(10 * 0.003921569f, 200 * 0.003921569f, 90 * 0.003921569f));

    PlainImage<uint16_t, 4> rgba16(1, 1);
    rgba16.at(0, 0)[0] = 65535;
    rgba16.at(0, 0)[1] = rgba16.at(0, 0)[2] = 0;
    rgba16.at(0, 0)[3] = 65535;
    const auto l16 = readImage<PfRed16, uint16_t, 1>(luminance(tiledImage<PfRGBA16>(rgba16, 4)));
    EXPECT_EQ(l16.at(0, 0)[0], 19595);

    // Float luma beyond [0, 1] is limited, not wrapped.
    PlainImage<float, 4> f(3, 1);
    // These give the expected levels 65535, 0 and 0 in turn: NaN has to end at black.
    const float vals[3] = {1.5f, -0.2f, std::numeric_limits<float>::quiet_NaN()};
    for (int x = 0; x < 3; ++x)
        for (int c = 0; c < 4; ++c) f.at(x, 0)[c] = vals[x];
    const auto lf = readImage<PfRed16, uint16_t, 1>(luminance(tiledImage<PfRGBA32F>(f, 4)));
    EXPECT_EQ(lf.at(0, 0)[0], 65535);
    EXPECT_EQ(lf.at(1, 0)[0], 0);
    EXPECT_EQ(lf.at(2, 0)[0], 0);
}

TEST(LuminanceFilterCPU, TiledResultMatchesPerPixelLuma) {
    const auto img = randomImage<uint16_t, 4>(70, 45, 3);
    // The tile size is shared by all CPU sources. It goes back right after the read and before the
    // first ASSERT, so a failing pixel can't leave 32 x 32 behind for other tests.
    const math::Vec2i before = ImageSource::cpuTileSize();
    ImageSource::setCpuTileSize(math::Vec2i(32, 32));
    const auto out = readImage<PfRed16, uint16_t, 1>(luminance(tiledImage<PfRGBA16>(img, 16)));
    ImageSource::setCpuTileSize(before);
    for (int y = 0; y < 45; ++y)
        for (int x = 0; x < 70; ++x) {
            const uint16_t* p = img.at(x, y);
            ASSERT_EQ(out.at(x, y)[0], lumaToRed16(p[0] * 1.5259022e-05f, p[1] * 1.5259022e-05f, p[2] * 1.5259022e-05f))
                << x << "," << y;
        }
}

// A 16-bit RGB picture gives the luma of its float view bit for bit (the vector rows as the plain
// pixels), and its tiles keep no float copy.
TEST(LuminanceFilterCPU, RgbSixteenBitInputGivesTheLumaOfItsFloatView) {
    auto img = randomImage<uint16_t, 3>(70, 45, 5);
    // The ends of the range: white (its luma rounds past 65535), black, and pure primaries.
    const uint16_t ends[4][3] = {{65535, 65535, 65535}, {0, 0, 0}, {65535, 0, 0}, {0, 0, 1}};
    // Overwrites row 1 only; the four colours repeat along x, so each one falls on many different
    // positions within a vector group.
    for (int x = 0; x < 70; ++x)
        for (int c = 0; c < 3; ++c) img.at(x, 1)[c] = ends[x % 4][c];
    PlainImage<float, 4> asFloat(70, 45);
    for (int y = 0; y < 45; ++y)
        for (int x = 0; x < 70; ++x) {
            for (int c = 0; c < 3; ++c) asFloat.at(x, y)[c] = float(img.at(x, y)[c]) * convert::kInv65535;
            asFloat.at(x, y)[3] = 1.0f;
        }
    const Image::Ptr picture = tiledImage<PfRGB16>(img, 16);
    const auto got = readImage<PfRed16, uint16_t, 1>(luminance(picture));
    const auto want = readImage<PfRed16, uint16_t, 1>(luminance(tiledImage<PfRGBA32F>(asFloat, 16)));
    EXPECT_EQ(want.px, got.px);
    // Must follow the filter run above, because only then could a converted copy have been left in
    // the input's tiles.
    const TileLayout layout = picture->tileLayout();
    for (int r = 0; r < layout.tileCount.y; ++r)
        for (int c = 0; c < layout.tileCount.x; ++c)
            EXPECT_EQ(PfInvalid, picture->getTile(c, r, false, nullptr, RequestHandleCallback())
                                     ->getRawImageStorage()
                                     ->getCachedPixelFormat());
}

} // namespace
} // namespace oru::varnel
