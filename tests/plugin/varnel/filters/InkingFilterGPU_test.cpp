// The inking twins on Mesa: the GPU twin, fed the same picture, parameter image and handles as the
// CPU twin, gives the same mask within half-float tolerance, over several tiles of both sizes.

#include "plugin/varnel/filters/InkingFilter.h"
#include "plugin/varnel/filters/InkingFilterCPU.h"

#include "../../../filters/TiledImageFixture.h"
#include "gpu/GpuFilterTestSupport.h"
#include "thread/JobDispatcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <random>
#include <vector>

namespace oru::varnel {

namespace inking_filter_gpu_test {

using namespace oru::imaging;
using namespace oru::imaging::test;
using oru::filters::test::readImage;
using oru::filters::test::tiledImage;

namespace {

constexpr int W = 150, H = 100;

struct Point {
    float activated, inking, cx, cy, k, offset;
    float key[3] = {0, 0, 0};
};

// The colour key the conversion stores for an RGB colour in [0, 1].
void keyOf(float r, float g, float b, float* key) {
    key[0] = 1.4691f * r + 0.63115f * g + 0.3348f * b;
    key[1] = -0.6856f * g - 4.2318f * b;
    key[2] = -2.1159f * g - 0.7152f * b;
}

PlainImage<float, 4> parameterImage(const std::vector<Point>& points) {
    PlainImage<float, 4> img(kParameterImageWidth, kParameterImageHeight);
    for (size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        const int row = static_cast<int>(i);
        img.at(2, row)[0] = p.activated;
        img.at(2, row)[1] = p.inking;
        float* c3 = img.at(3, row);
        c3[0] = p.cx, c3[1] = p.cy, c3[2] = p.k, c3[3] = p.offset;
        for (int c = 0; c < 3; ++c) img.at(4, row)[c] = p.key[c];
    }
    return img;
}

// Smooth colour ramps with a block of noise: both the colour and the distance terms vary.
PlainImage<uint16_t, 4> picture() {
    PlainImage<uint16_t, 4> img(W, H);
    std::mt19937 rng(11);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint16_t* p = img.at(x, y);
            if (x > 100 && y > 60) {
                for (int c = 0; c < 3; ++c) p[c] = uint16_t(rng() % 65536);
            } else {
                p[0] = uint16_t(x * 65535 / (W - 1));
                p[1] = uint16_t(y * 65535 / (H - 1));
                p[2] = uint16_t((x + y) * 65535 / (W + H - 2));
            }
            p[3] = 65535;
        }
    return img;
}

class InkingFilterGPUTest : public oru::test::GpuFilterTest {
protected:
    void SetUp() override {
        oru::test::GpuFilterTest::SetUp();
        if (IsSkipped()) return;
        _cpuTile = ImageSource::cpuTileSize();
        ImageSource::setCpuTileSize(math::Vec2i(64, 64));
        ImageSource::setGpuTileSize(math::Vec2i(64, 64));
    }
    void TearDown() override {
        if (_cpuTile.x) ImageSource::setCpuTileSize(_cpuTile);
        oru::test::GpuFilterTest::TearDown();
    }

    // One twin's mask: as many handles as points, whatever their place (the rows are the points).
    static PlainImage<float, 4> mask(filtering::Filter* twin, const std::vector<Point>& points,
                                     const Image::Ptr& input) {
        filtering::FilterReference ref = twin->sharedFromThis();
        for (size_t i = 0; i < points.size(); ++i) ref->lock()->addHandle();
        const Image::Ptr params = tiledImage<PfRGBA32F>(parameterImage(points), 128);
        return readImage<PfRGBA32F, float, 4>(ref->lock()->createImageSource({input, params}));
    }

    math::Vec2i _cpuTile{0, 0};
};

TEST_F(InkingFilterGPUTest, AgreesWithTheCpuTwin) {
    // Input tiles of 48 make every 64-pixel result tile gather several input tiles.
    const Image::Ptr input = tiledImage<PfRGBA16>(picture(), 48);
    Point red{1, 1, 20, 30, 0.5f, 1}, blue{1, 0, 120, 80, 0.2f, 3}, farInk{1, 1, 140, 5, 2, 40},
        grey{1, 0, 0, 0, 0, 60}, off{0, 1, 75, 50, 0, 1};
    keyOf(1, 0.2f, 0.1f, red.key);
    keyOf(0.1f, 0.3f, 1, blue.key);
    keyOf(0.5f, 0.5f, 0.5f, grey.key);
    keyOf(0.9f, 0.1f, 0.9f, farInk.key);
    const struct {
        const char* what;
        std::vector<Point> points;
    } cases[] = {
        {"one inking point", {red}},
        {"one plain point", {blue}},
        {"inking and plain points", {red, blue}},
        {"several of each, one off", {red, off, blue, farInk, grey}},
        {"no colour key, distance only", {{1, 1, 75, 50, 1, 1}, {1, 0, 10, 90, 1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto gpu = mask(new InkingFilterGPU(false), c.points, input);
        const auto cpu = mask(new InkingFilterCPU(false), c.points, input);
        ASSERT_EQ(gpu.w, W);
        ASSERT_EQ(gpu.h, H);
        float largest = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    const float g = gpu.at(x, y)[ch], e = cpu.at(x, y)[ch];
                    ASSERT_NEAR(g, e, 1e-3f + std::fabs(e) * 1e-3f) << x << "," << y << ":" << ch;
                    if (ch == 0) {
                        largest = std::max(largest, e);
                    }
                }
        // The mask is not trivially flat where inking points exist.
        if (c.points[0].inking != 0) {
            EXPECT_GT(largest, 0.5f);
        }
    }
}

// Only the renderer is loaded: nobody marked a GL thread. The thread holding the context becomes
// the GL thread, so the request made there runs the shader's GL jobs instead of waiting for ever.
class InkingOnTheRenderersThread : public oru::test::LoadedRenderer {};

TEST_F(InkingOnTheRenderersThread, TileRequestsRunTheirGLJobs) {
    const char* resources = std::getenv("ORU_RESOURCES");
    if (!resources) GTEST_SKIP() << "ORU_RESOURCES is not set";
    gl().setSearchPaths({text::FastString((std::string(resources) + "/shaders").c_str())});
    ASSERT_TRUE(thread::defaultJobDispatcher()->isGLThread());
    // Black: the colour keys of 0 match every pixel.
    PlainImage<uint16_t, 4> black(20, 10);
    filtering::FilterReference ref = (new InkingFilterGPU(false))->sharedFromThis();
    ref->lock()->addHandle();
    ref->lock()->addHandle();
    const Image::Ptr out = ref->lock()->createImageSource(
        {tiledImage<PfRGBA16>(black, 16), tiledImage<PfRGBA32F>(parameterImage({{1, 1, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1}}), 128)});
    const auto mask = readImage<PfRGBA32F, float, 4>(out);
    // Two points of equal weight, one inking: one half everywhere.
    EXPECT_NEAR(mask.at(0, 0)[0], 0.5f, 1e-3f);
    EXPECT_NEAR(mask.at(19, 9)[0], 0.5f, 1e-3f);
}

} // namespace
} // namespace inking_filter_gpu_test

} // namespace oru::varnel
