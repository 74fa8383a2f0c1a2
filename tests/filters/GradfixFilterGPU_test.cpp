/*
 * Compares the GPU gradient filter with the CPU kernel, patch by patch, and its declared
 * parameters and rectangles with what the CPU filter and the margin rule give. The first test
 * renders a picture, then looks up in the image source which patches each tile was made of and
 * runs gradfixComputeTile over the same area for each. Working with the GPU's own patches matters,
 * because a different margin could change the pixels near a patch border. The second test needs no
 * pixels and checks declarations and rectangle arithmetic.
 */
#include "filters/GradfixFilterGPU.h"

#include "TiledImageFixture.h"
#include "gpu/GpuFilterTestSupport.h"
#include "filters/Gradfix.h"
#include "filters/GradfixFilterCPU.h"
#include "imaging/AssertRecorder.h"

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

class GradfixFilterGPUTest : public oru::test::GpuFilterTest {};

constexpr int W = 150, H = 100;

struct Images {
    PlainImage<std::uint16_t, 4> input{W, H};
    PlainImage<std::uint16_t, 1> luma{W, H};
    PlainImage<float, 4> colour{W, H};
    Images()
    {
        std::mt19937 rng(2);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // The largest v is 48000 + 11880 + 2499 = 62379. With 4000 added for the third
                // channel that makes 66379, so the clamp below is needed: without it the level
                // would wrap to 843.
                const int v = (x > 80 ? 48000 : 14000) + 120 * y + int(rng() % 2500);
                for (int c = 0; c < 3; ++c)
                    input.at(x, y)[c] = std::uint16_t(std::min(65535, v + 2000 * c));
                input.at(x, y)[3] = 65535;
                luma.at(x, y)[0] = std::uint16_t(18000 + v / 3);
                // Colours stay between about 0.3 and 0.78, so nothing depends on how values
                // outside 0 to 1 are treated.
                for (int c = 0; c < 3; ++c)
                    colour.at(x, y)[c] = 0.2f + 0.5f * float(v) / 65535.0f + 0.05f * float(c);
                colour.at(x, y)[3] = 1.0f;
            }
    }
};

TEST_F(GradfixFilterGPUTest, EveryPatchMatchesTheCpuKernelOnThatPatchsArea)
{
    // Small tiles split the 150 by 100 picture into several patches; it has to be set before the
    // image source is created.
    imaging::ImageSource::setGpuTileSize(Vec2i(64, 64));
    const Images im;
    struct Case {
        int modifierMode, channelMode;
        float deltaT;
    };
    for (const Case c : {Case{1, 1, 1.0f}, Case{0, 0, 3.0f}, Case{3, 1, 4.0f}}) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.modifierMode << " channels " << c.channelMode);
        FilterReference f = (new GradfixFilterGPU(c.modifierMode, c.channelMode, false))->sharedFromThis();
        f->lock()->setParameter("deltaT", c.deltaT);
        f->lock()->setParameter("originalWidth", 2.0f * W); // a level at half the original size
        f->lock()->setParameter("strength", 0.8f);
        // The second source depends on the channel mode: one luminance channel for mode 1, colour
        // for mode 0. Tiles of 50 and 64 give the two sources different seams.
        const auto result = f->lock()->createImageSource(
            {filters::test::tiledImage<imaging::PfRGBA16>(im.input, 50),
             c.channelMode == 1 ? filters::test::tiledImage<imaging::PfRed16>(im.luma, 64)
                                : filters::test::tiledImage<imaging::PfRGBA32F>(im.colour, 64)});
        ASSERT_EQ(c.channelMode == 1 ? imaging::PfRed16F : imaging::PfRGBA16F, result->source()->pixelFormat());
        // Both result formats are read as four floats; in luminance mode only channel 0 is
        // compared.
        const auto got = filters::test::readImage<imaging::PfRGBA32F, float, 4>(result);

        // The number of steps and the band modifiers are not set on the filter, so these values
        // must equal its defaults.
        GradfixSettings s;
        s.modifierMode = c.modifierMode, s.timesteps = 2, s.deltaT = c.deltaT;
        if (c.modifierMode == 3)
            s.a = 1.5f, s.b = 20.0f * 0.003921569f, s.c = 15.0f, s.d = 255.0f * 0.003921569f;
        s.resultWidth = W, s.originalWidth = 2.0f * W;
        // The patch list is reached through the concrete source type, hence the cast and the check
        // before it is used.
        auto* source = dynamic_cast<TiledFilter::ImageSource*>(result->source().get());
        ASSERT_NE(nullptr, source);
        const imaging::TileLayout layout = result->tileLayout();
        int patches = 0;
        for (int r = 0; r < layout.tileCount.y; ++r)
            for (int col = 0; col < layout.tileCount.x; ++col)
                for (const auto& st : source->tileEntry(col, r)->subTiles) {
                    ++patches;
                    // The rectangle the patch read from source 0 becomes the kernel's work area,
                    // so both solve over the same pixels.
                    const Recti area = st.info.sources[0].tile;
                    // dstRect is relative to its tile and tilePos moves it into the image: a patch
                    // starting at (0, 0) in a tile at (64, 0) starts at (64, 0) here.
                    const Recti dst(st.info.dstRect.mins + st.info.tilePos, st.info.dstRect.maxs + st.info.tilePos);
                    GradfixWorkArea work;
                    work.input = im.input.at(area.mins.x, area.mins.y);
                    work.inputStride = std::int64_t(W) * 4;
                    work.inputLayout = GradfixInput::Rgba16;
                    // The cast gives both branches a common type, as pointers to 16-bit integers
                    // and to floats have none of their own.
                    work.processed = c.channelMode == 1 ? static_cast<const void*>(im.luma.at(area.mins.x, area.mins.y))
                                                        : im.colour.at(area.mins.x, area.mins.y);
                    work.processedStride = c.channelMode == 1 ? W : std::int64_t(W) * 4;
                    work.rect = area;
                    const int channels = c.channelMode == 1 ? 1 : 4;
                    std::vector<std::uint16_t> luma(std::size_t(dst.width()) * dst.height());
                    std::vector<float> colour(std::size_t(dst.width()) * dst.height() * 4);
                    ASSERT_TRUE(gradfixComputeTile(s, c.channelMode, 0.8f, work, dst,
                                                   channels == 1 ? static_cast<void*>(luma.data()) : colour.data(),
                                                   std::int64_t(dst.width()) * channels));
                    for (int y = dst.mins.y; y < dst.maxs.y; ++y)
                        for (int x = dst.mins.x; x < dst.maxs.x; ++x) {
                            const std::size_t i = std::size_t(y - dst.mins.y) * dst.width() + (x - dst.mins.x);
                            for (int k = 0; k < channels; ++k) {
                                // The kernel writes luminance as 16-bit levels while the picture
                                // was read as floats, so it is scaled to 0 to 1 first. Colour
                                // needs no scaling.
                                const float e = channels == 1 ? luma[i] / 65535.0f : colour[i * 4 + k];
                                // The tolerance is about one step of an 8-bit scale, or 262 of
                                // 65535 levels.
                                ASSERT_NEAR(e, got.at(x, y)[k], 4e-3f) << x << "," << y << ":" << k;
                            }
                        }
                }
        // Makes sure the loops compared something: an empty patch list would otherwise pass
        // unnoticed.
        EXPECT_GT(patches, 4);
    }
}

TEST_F(GradfixFilterGPUTest, DeclaresWhatTheCpuTwinDeclaresAndKeepsBorderEdges)
{
    for (int mode : {0, 3}) {
        FilterReference gpu = (new GradfixFilterGPU(mode, 1, false))->sharedFromThis();
        FilterReference cpu = (new GradfixFilterCPU(mode, 1, false))->sharedFromThis();
        auto g = gpu->lock();
        auto c = cpu->lock();
        auto* raw = dynamic_cast<GradfixFilterGPU*>(g.get());
        ASSERT_NE(nullptr, raw);
        ASSERT_EQ(c->getParameterCount(), g->getParameterCount());
        // Names are compared index by index, so the order counts as well as the set.
        for (int32_t i = 0; i < c->getParameterCount(); ++i)
            EXPECT_EQ(c->getParameterName(i), g->getParameterName(i));
        // The binding must exist in band mode and be absent in mode 0.
        EXPECT_EQ(mode == 3, raw->uniformBindings().count({1, "modifier_B"}) == 1);
    }

    auto* raw = new GradfixFilterGPU(0, 1, false);
    // Holds a reference to the filter while the test goes on through the raw pointer.
    FilterReference f = raw->sharedFromThis();
    raw->setParameter("deltaT", 10.0f); // margin 20 with two steps
    const PlainImage<std::uint16_t, 4> img(300, 200);
    const PlainImage<std::uint16_t, 1> luma(300, 200);
    const auto result = raw->createImageSource({filters::test::tiledImage<imaging::PfRGBA16>(img, 100),
                                                filters::test::tiledImage<imaging::PfRed16>(luma, 100)});
    auto* source = dynamic_cast<GradfixFilterGPU::ImageSource*>(result->source().get());
    ASSERT_NE(nullptr, source);
    const std::vector<Vec2i> sizes{Vec2i(300, 200), Vec2i(300, 200)};
    // The margin of 20 is added on all four sides: 100 - 20 = 80, 50 - 20 = 30, 200 + 20 = 220 and
    // 150 + 20 = 170, all within the 300 by 200 image.
    EXPECT_EQ(Recti(Vec2i(80, 30), Vec2i(220, 170)), source->getInputRect(*raw, sizes, 1, Recti(Vec2i(100, 50), Vec2i(200, 150))));
    // Sides on the image border keep their edge, the others lose the margin.
    EXPECT_EQ(Recti(Vec2i(0, 40), Vec2i(260, 200)), source->getOutputRect(*raw, sizes, 0, Recti(Vec2i(0, 20), Vec2i(280, 200))));
    imaging::test::AssertRecorder asserts;
    // There are two sources, so index 2 is out of range: the answer is an empty rectangle and
    // exactly one assert.
    EXPECT_TRUE(source->getInputRect(*raw, sizes, 2, Recti(Vec2i(0, 0), Vec2i(10, 10))).empty());
    EXPECT_EQ(1u, asserts.count());
}

} // namespace
