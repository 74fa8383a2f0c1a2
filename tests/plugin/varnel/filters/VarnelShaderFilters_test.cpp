// The GLSL twins of the luminance, inking and toning filters against their CPU twins on Mesa, run
// through the tile framework; results are half floats, so they agree to about 11 significant bits.

#include "plugin/varnel/filters/InkingFilter.h"
#include "plugin/varnel/filters/LuminanceFilter.h"
#include "plugin/varnel/filters/LuminanceFilterCPU.h"
#include "plugin/varnel/filters/ToningFilterCPU.h"
#include "plugin/varnel/filters/ToningFilterGPU.h"

#include "../../../filters/TiledImageFixture.h"
#include "gpu/GpuTestSupport.h"
#include "gpu/gl2/FramebufferObject.h"
#include "imaging/ImageSource.h"
#include "thread/JobDispatcher.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace oru::imaging;
using namespace oru::imaging::test;
using oru::filters::test::readImage;
using oru::filters::test::tiledImage;

namespace oru::varnel {
namespace varnel_shader_filters_test {

// Runs shader filters on a live renderer and compares them pixel by pixel with their CPU twins.
// The CPU and GPU tile sizes belong to ImageSource and not to a test, so SetUp saves and shrinks
// them and TearDown puts them back. The tests build a chart, pass it through both twins and read
// both results back as plain images; the last test renders nothing and only asks two shader nodes
// how rectangles map between their inputs and output.
class VarnelShaderFilters : public oru::test::LoadedRenderer {
protected:
    void SetUp() override {
        // Saved first: a skipped test still runs TearDown, which must not leave empty tile sizes behind.
        _cpuTile = ImageSource::cpuTileSize();
        _gpuTile = ImageSource::gpuTileSize();
        oru::test::LoadedRenderer::SetUp();
        std::string root;
        if (const char* resources = std::getenv("ORU_RESOURCES"))
            root = resources;
        else if (const char* data = std::getenv("ORU_TEST_DATA"))
            root = std::string(data) + "/../../resources";
        else
            GTEST_SKIP() << "neither ORU_RESOURCES nor ORU_TEST_DATA is set";
        // Reached only when a resource root was found, because GTEST_SKIP returns from SetUp.
        // ORU_RESOURCES wins over ORU_TEST_DATA; with the latter at /a/b/c the root becomes
        // /a/b/c/../../resources, which is /a/resources.
        gl().setSearchPaths({text::FastString((root + "/shaders").c_str())});
        // Tile requests made here run their GL jobs on this thread.
        thread::defaultJobDispatcher()->setGLThread();
        // Small enough that the 90 by 70 charts span several tiles: 3 by 3 at 32 pixels and 2 by 2
        // at 64. With one tile for the whole chart, mistakes at tile seams would not show.
        ImageSource::setCpuTileSize(math::Vec2i(32, 32));
        ImageSource::setGpuTileSize(math::Vec2i(64, 64));
    }
    void TearDown() override {
        ImageSource::setCpuTileSize(_cpuTile);
        ImageSource::setGpuTileSize(_gpuTile);
        // TearDown also runs after a skip or a failed SetUp, so the renderer is checked before
        // gl() is used.
        if (gpu::renderer()) {
            gl().clearShaderCache();
            gpu::FramebufferObject::unbind(gpu::FBO_Bind_Draw);
            gpu::FramebufferObject::unbind(gpu::FBO_Bind_Read);
        }
        // The base class goes last, the reverse of SetUp, because the cleanup above still uses the
        // renderer.
        oru::test::LoadedRenderer::TearDown();
    }

    math::Vec2i _cpuTile, _gpuTile;
};

// Not a multiple of any tile size used with the charts (32, 40, 50, 64), so the last column and
// row of tiles are partial: at 64, 90 splits into 64 + 26 and 70 into 64 + 6.
constexpr int W = 90, H = 70;

// The new object has no owner until sharedFromThis hands out the first reference, so F must
// support that call on a bare pointer.
template <class F> filtering::FilterReference make(bool cacheTiles = false) {
    return (new F(cacheTiles))->sharedFromThis();
}

PlainImage<uint16_t, 4> colourChart() {
    PlainImage<uint16_t, 4> img(W, H);
    // The fixed seed gives the same chart on every call and platform, as the standard defines the
    // output of mt19937.
    std::mt19937 rng(5);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint16_t* p = img.at(x, y);
            if (y < 10) {
                // Grey ramp: the toned part of toning.
                for (int c = 0; c < 3; ++c) p[c] = uint16_t(x * 65535 / (W - 1));
            } else if (y < 20) {
                // Weakly coloured.
                const int g = x * 60000 / (W - 1) + 2000;
                // g runs from 2000 to 62000, so the channels stay within 500 to 63500 and the
                // offsets of 1500 never wrap around in 16 bits.
                p[0] = uint16_t(g + 1500), p[1] = uint16_t(g), p[2] = uint16_t(g - 1500);
            } else {
                for (int c = 0; c < 3; ++c) p[c] = uint16_t(rng() % 65536);
            }
            // Opaque throughout; the toning test turns this into an alpha of exactly 1.
            p[3] = 65535;
        }
    return img;
}

// The allowance is absolute plus a thousandth of the CPU value: with a tolerance of 2e-3, a value
// of 1.0 may differ by 0.003. The relative part follows half floats, whose spacing grows with the
// value. ASSERT macros leave only this helper, so the caller goes on with its next case.
void expectClose(const PlainImage<float, 4>& gpu, const PlainImage<float, 4>& cpu, int channels, float tolerance) {
    ASSERT_EQ(gpu.w, cpu.w);
    ASSERT_EQ(gpu.h, cpu.h);
    for (int y = 0; y < cpu.h; ++y)
        for (int x = 0; x < cpu.w; ++x)
            for (int c = 0; c < channels; ++c)
                ASSERT_NEAR(gpu.at(x, y)[c], cpu.at(x, y)[c], tolerance + std::fabs(cpu.at(x, y)[c]) * 1e-3f)
                    << x << "," << y << ":" << c;
}

TEST_F(VarnelShaderFilters, LuminanceMatchesTheCpuTwin) {
    const PlainImage<uint16_t, 4> chart = colourChart();
    PlainImage<uint8_t, 3> rgb8(W, H);
    // Keeps the high byte, so 65535 becomes 255 and the 8-bit chart shows the same picture as the
    // 16-bit one.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) rgb8.at(x, y)[c] = uint8_t(chart.at(x, y)[c] >> 8);
    // Input tiles of 40 and 50 pixels do not line up with the 32 and 64 pixel tiles set above, so
    // an output tile has to gather from several input tiles.
    for (const Image::Ptr& input : {tiledImage<PfRGBA16>(chart, 40), tiledImage<PfRGB8>(rgb8, 50)}) {
        auto gpuFilter = make<LuminanceFilterGPU>();
        auto cpuFilter = make<LuminanceFilterCPU>();
        const Image::Ptr g = gpuFilter->lock()->createImageSource({input});
        EXPECT_EQ(g->source()->pixelFormat(), PfRGBA16F);
        const auto gpu = readImage<PfRGBA32F, float, 4>(g);
        const auto cpu = readImage<PfRed16, uint16_t, 1>(cpuFilter->lock()->createImageSource({input}));
        // The CPU twin stores 16-bit integers and the GPU twin half floats, hence the division.
        // Just below 1.0 half floats lie about 0.0005 apart, so 1e-3 leaves room for rounding on
        // both sides.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_NEAR(gpu.at(x, y)[0], cpu.at(x, y)[0] / 65535.0f, 1e-3f) << x << "," << y;
    }
}

TEST_F(VarnelShaderFilters, ToningMatchesTheCpuTwin) {
    PlainImage<float, 4> chart(W, H);
    const PlainImage<uint16_t, 4> chart16 = colourChart();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 4; ++c) chart.at(x, y)[c] = chart16.at(x, y)[c] / 65535.0f;
    const Image::Ptr input = tiledImage<PfRGBA32F>(chart, 40);
    struct Setting {
        const char* name;
        float value;
    };
    // The empty case compares the two filters' defaults. The last one switches toning off while a
    // hue and a strength are still set; it asks that the twins agree, not that the picture stays
    // unchanged.
    const std::vector<std::vector<Setting>> cases = {
        {},
        {{"toneHueLow", 30}, {"toneHueHigh", 30}, {"toneStrengthLow", 100}, {"toneStrengthHigh", 100}},
        {{"toneHueLow", 250}, {"toneHueHigh", 40}, {"toneHueBalance", -60}, {"toneStrengthLow", 80},
         {"toneStrengthHigh", 35}},
        {{"toneHueLow", 330}, {"toneHueHigh", 100}, {"toneHueBalance", 70}, {"toneStrengthHigh", 60}},
        {{"ToneFilterEnabled", 0}, {"toneHueLow", 250}, {"toneStrengthLow", 80}},
    };
    for (const auto& settings : cases) {
        // Prints only the number of settings, so a 4 in a failure means the second or the fourth
        // case.
        SCOPED_TRACE(settings.size());
        auto gpuFilter = make<ToningFilterGPU>();
        auto cpuFilter = make<ToningFilterCPU>();
        for (const Setting& s : settings) {
            gpuFilter->lock()->setParameter(s.name, s.value);
            cpuFilter->lock()->setParameter(s.name, s.value);
        }
        const auto gpu = readImage<PfRGBA32F, float, 4>(gpuFilter->lock()->createImageSource({input}));
        const auto cpu = readImage<PfRGBA32F, float, 4>(cpuFilter->lock()->createImageSource({input}));
        // The GPU reads half-float tables: hues to a quarter degree.
        expectClose(gpu, cpu, 4, 2e-3f);
    }
}

TEST_F(VarnelShaderFilters, TableAndParameterImageRectangles) {
    PlainImage<float, 4> table(64, 64), params(8, 99);
    PlainImage<uint16_t, 4> picture(300, 200);
    const Image::Ptr tableImage = tiledImage<PfRGBA32F>(table, 64);
    const Image::Ptr input = tiledImage<PfRGBA16>(picture, 100);
    auto toning = make<ToningFilterShader>();
    auto inking = make<InkingShader>();
    const Image::Ptr t = toning->lock()->createImageSource({input, tableImage, tableImage});
    const Image::Ptr i = inking->lock()->createImageSource({input, tiledImage<PfRGBA32F>(params, 128)});
    auto* ts = dynamic_cast<filtering::TiledFilter::ImageSource*>(t->source().get());
    auto* is = dynamic_cast<filtering::TiledFilter::ImageSource*>(i->source().get());
    ASSERT_TRUE(ts && is);
    // Copied out, because the shared lock ends with this statement. The inking source below is
    // asked with the same data.
    const filtering::FilterData data = *toning->lockShared();
    // The sizes of the toning node's three inputs. The inking checks reuse them, yet expect 8 by
    // 99 for source 1, so that rectangle does not come from this list.
    const std::vector<math::Vec2i> sizes{{300, 200}, {64, 64}, {64, 64}};
    const math::Recti dst(10, 20, 74, 84), whole(0, 0, 300, 200);
    EXPECT_EQ(ts->getInputRect(data, sizes, 0, dst), dst);
    EXPECT_EQ(ts->getInputRect(data, sizes, 2, dst), math::Recti(0, 0, 64, 64));
    // Any table entry can affect any pixel, so a complete table yields the whole 300 by 200
    // output, while the picture, source 0, maps one to one.
    EXPECT_EQ(ts->getOutputRect(data, sizes, 1, math::Recti(0, 0, 64, 64)), whole);
    EXPECT_EQ(is->getInputRect(data, sizes, 1, dst), math::Recti(0, 0, 8, 99));
    EXPECT_EQ(is->getOutputRect(data, sizes, 1, math::Recti(-1, 0, 9, 100)), whole);
    // Created only now, so the count starts after the valid requests; it is a running total, first
    // 2 and finally 4.
    oru::test::AssertionRecorder asserts;
    EXPECT_TRUE(ts->getOutputRect(data, sizes, 1, math::Recti(0, 0, 32, 64)).empty());
    EXPECT_TRUE(ts->getInputRect(data, sizes, 3, dst).empty());
    EXPECT_EQ(asserts.count(), 2u);
    // A part of the parameter image gives nothing without an assertion; source 2 asserts twice.
    EXPECT_TRUE(is->getOutputRect(data, sizes, 1, math::Recti(0, 0, 8, 50)).empty());
    EXPECT_EQ(asserts.count(), 2u);
    EXPECT_TRUE(is->getInputRect(data, sizes, 2, dst).empty());
    EXPECT_EQ(asserts.count(), 4u);
}

} // namespace varnel_shader_filters_test
} // namespace oru::varnel
