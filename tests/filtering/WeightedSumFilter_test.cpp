// Weighted sums: exact 8-bit sums and means, which sources are fetched, when a source is passed
// through, the stage chain for more than 16 sources (each source weighted once), and the GLSL twin
// against the CPU twin on Mesa.

#include "filtering/WeightedSumFilter.h"

#include "CPUFilterTestSupport.h"
#include "filtering/FilteringUtilities.h"
#include "gpu/GpuTestSupport.h"
#include "gpu/Renderer.h"
#include "gpu/gl2/FramebufferObject.h"
#include "imaging/AssertRecorder.h"
#include "imaging/TilingImageSource.h"
#include "thread/JobDispatcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace oru;
using namespace oru::filtering;
using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

using Value = std::function<int(int x, int y, int c)>;

// An image of format PF (8 or 16 bits per channel) in square tiles.
template <std::uint32_t PF>
imaging::Image::Ptr makeImage(Vec2i size, int tileSize, const Value& value)
{
    using T = typename imaging::PixelFormatTraits<PF>::DataType;
    constexpr int C = imaging::PixelFormatTraits<PF>::NumChannels;
    const imaging::TileLayout layout(size, Vec2i(tileSize, tileSize), Vec2i(0, 0), size);
    imaging::ImageTileGrid grid(uint64_t(layout.tileCount.x), uint64_t(layout.tileCount.y));
    for (int r = 0; r < layout.tileCount.y; ++r)
        for (int c = 0; c < layout.tileCount.x; ++c) {
            const Recti rect = layout.tileRect(c, r);
            auto tile = ImageTile::create(Vec2i(rect.width(), rect.height()), static_cast<imaging::PixelFormat>(PF));
            auto data = tile->getOrCreateRawImageStorage()->template getDataTarget<PF>();
            // The value function gets image coordinates, so a pattern runs on unbroken from tile
            // to tile. Its int is cast to T without a check, so it must fit the channel type.
            for (int y = 0; y < rect.height(); ++y)
                for (int x = 0; x < rect.width(); ++x)
                    for (int ch = 0; ch < C; ++ch)
                        data->line(y)[x * C + ch] = T(value(rect.mins.x + x, rect.mins.y + y, ch));
            grid(uint64_t(c), uint64_t(r)) = tile;
        }
    return imaging::Image::create(imaging::TilingImageSource::create(size, Vec2i(tileSize, tileSize), grid,
                                                                     static_cast<imaging::PixelFormat>(PF)));
}

// The tile's pixels in format PF, read back from wherever the tile holds them.
template <std::uint32_t PF>
auto viewOf(const ImageTile::Ptr& tile)
{
    // The accessors return different types, so the branch is chosen at compile time. A format not
    // named here is read as RGBA32F; the GPU test uses this to read its RGBA16F result as floats.
    if constexpr (PF == imaging::PfRGBA8)
        return tile->getDataRGBA8();
    else if constexpr (PF == imaging::PfRGB16)
        return tile->getDataRGB16();
    else if constexpr (PF == imaging::PfRGBA16)
        return tile->getDataRGBA16();
    else
        return tile->getDataRGBA32F();
}

// Every pixel of the computed image through the format's view, checked against expected(x, y, c).
template <std::uint32_t PF>
void expectImage(const imaging::Image::Ptr& image, const std::function<double(int, int, int)>& expected, double tolerance)
{
    constexpr int C = imaging::PixelFormatTraits<PF>::NumChannels;
    // A failed ASSERT leaves only this helper, and the calling test runs on with the failure
    // recorded.
    ASSERT_TRUE(image);
    imaging::ImageTileGrid grid = cputest::requestAll(image);
    const imaging::TileLayout layout = image->source()->tileLayout();
    for (int row = 0; row < layout.tileCount.y; ++row)
        for (int col = 0; col < layout.tileCount.x; ++col) {
            const ImageTile::Ptr& tile = grid(uint64_t(col), uint64_t(row));
            ASSERT_TRUE(tile);
            const Recti rect = layout.tileRect(col, row) & Recti(layout.imageSize);
            auto data = viewOf<PF>(tile);
            ASSERT_TRUE(data);
            for (int y = 0; y < rect.height(); ++y)
                for (int x = 0; x < rect.width(); ++x)
                    for (int c = 0; c < C; ++c)
                        ASSERT_NEAR(double(data->line(y)[x * C + c]), expected(rect.mins.x + x, rect.mins.y + y, c),
                                    tolerance)
                            << "pixel " << rect.mins.x + x << "," << rect.mins.y + y << " channel " << c;
        }
}

// Slope and offset differ per source, and the offset per channel, so sources and channels can be
// told apart. Example: k = 1, x = 10, y = 5, c = 2 gives 80 + 65 + 122 + 29 = 296, and 296 % 256 =
// 40.
int value8(int k, int x, int y, int c)
{
    return (x * (7 + k) + y * 13 + c * 61 + k * 29) % 256;
}

// 150 by 90 is no multiple of the 64-pixel tile, so the last column and row cover only 22 and 26
// image pixels, and border tiles are tested too.
struct Sources
{
    std::vector<imaging::Image::Ptr> images;
    explicit Sources(int n, Vec2i size = Vec2i(150, 90))
    {
        for (int k = 0; k < n; ++k)
            images.push_back(makeImage<imaging::PfRGBA8>(size, 64, [k](int x, int y, int c) { return value8(k, x, y, c); }));
    }
};

// The lock taken here ends with the function, before resultOf locks the filter again. A source
// past the end of weights keeps the filter's default weight.
FilterReference makeSum(uint64_t n, const std::vector<float>& weights, float normalize)
{
    FilterReference f = (new WeightedSumFilter(n, false))->sharedFromThis();
    auto locked = f->lock();
    locked->setParameter("normalize", normalize);
    for (size_t k = 0; k < weights.size(); ++k)
        locked->setParameter(text::FastString(("sourceWeight" + std::to_string(k)).c_str()), weights[k]);
    return f;
}

imaging::Image::Ptr resultOf(const FilterReference& f, const std::vector<imaging::Image::Ptr>& sources)
{
    return f->lock()->createImageSource(sources);
}

TEST(WeightedSumFilter, EightBitSumsAndMeansToTheNearestInteger)
{
    Sources s(3);
    struct Case
    {
        std::vector<float> w;
        float normalize;
    };
    // The first weights add up to 1, the second to 1.5 and are normalised. At pixel (0, 0),
    // channel 0, the sources hold 0, 29 and 58: the first case gives 7.25 + 29 = 36.25, so 36, the
    // second 43.5 / 1.5 = 29.
    for (const Case& c : {Case{{0.25f, 0.25f, 0.5f}, 0.0f}, Case{{0.5f, 0.5f, 0.5f}, 1.0f}}) {
        SCOPED_TRACE(c.normalize);
        FilterReference f = makeSum(3, c.w, c.normalize);
        EXPECT_EQ(static_cast<WeightedSumFilter*>(f->unsafeGet())->passThroughSource(), -1);
        const float total = c.normalize > 0 ? c.w[0] + c.w[1] + c.w[2] : 1.0f;
        expectImage<imaging::PfRGBA8>(
            resultOf(f, s.images),
            [&](int x, int y, int ch) {
                double v = 0;
                for (int k = 0; k < 3; ++k)
                    v += c.w[size_t(k)] * value8(k, x, y, ch);
                return std::floor(v / total + 0.5);
            },
            // the float sum of 8-bit values rounds like the exact one but for ties
            1.0);
    }
}

TEST(WeightedSumFilter, PassThroughAndFetchedSources)
{
    struct Case
    {
        const char* name;
        std::vector<float> w;
        float normalize;
        int passThrough;
        std::vector<bool> fetched;
    };
    // A weight of 0 keeps a source from being fetched, whatever normalize says. Passing through
    // also needs the one remaining weight to act as 1: normalised, 0.7 / 0.7 = 1, but otherwise
    // the pixels must be scaled, so the answer is -1 although only source 1 is fetched.
    const Case cases[] = {
        {"one weight, normalised", {0, 0.7f, 0}, 1, 1, {false, true, false}},
        {"one weight not 1, plain", {0, 0.7f, 0}, 0, -1, {false, true, false}},
        {"one weight of 1", {0, 1, 0}, 0, 1, {false, true, false}},
        {"two weights", {0.3f, 0, 0.6f}, 1, -1, {true, false, true}},
        {"1e-8 counts as 0", {1e-8f, 1, 0}, 0, 1, {false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterReference f = makeSum(3, c.w, c.normalize);
        auto* sum = static_cast<WeightedSumFilter*>(f->unsafeGet());
        EXPECT_EQ(sum->passThroughSource(), c.passThrough);
        // Three sources fit into one stage, so stage 0 sees them all under their own indices. The
        // unchecked cast relies on a stage being a GPUAutoSwitchFilter.
        auto stage = static_cast<GPUAutoSwitchFilter*>(sum->stage(0)->unsafeGet());
        auto cpu = stage->cpuFilter()->lockShared();
        const std::vector<Vec2i> sizes(3, Vec2i(10, 10));
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(cpu->usesSource(*cpu, sizes, k), bool(c.fetched[size_t(k)])) << "source " << k;
    }
    // Not passed through: 0.7 times source 1.
    Sources s(3);
    expectImage<imaging::PfRGBA8>(resultOf(makeSum(3, {0, 0.7f, 0}, 0), s.images),
                                  [](int x, int y, int c) { return std::floor(0.7 * value8(1, x, y, c) + 0.5); }, 1.0);
}

TEST(WeightedSumFilter, IntegerKernelsClampAndAllZeroWeightsGiveZero)
{
    // 65535 + 65535 = 131070 must clamp to 65535; cut to its low 16 bits it would be 65534, which
    // the tolerance of 0 rejects.
    auto white = makeImage<imaging::PfRGB16>(Vec2i(40, 30), 16, [](int, int, int) { return 65535; });
    expectImage<imaging::PfRGB16>(resultOf(makeSum(2, {1, 1}, 0), {white, white}), [](int, int, int) { return 65535.0; },
                                  0.0);
    // Normalising weights that add up to 0 would divide by 0. The filter is expected to assert and
    // give 0, so the recorder must be in place before the image is computed.
    imaging::test::AssertRecorder asserts;
    expectImage<imaging::PfRGB16>(resultOf(makeSum(2, {0, 0}, 1), {white, white}), [](int, int, int) { return 0.0; }, 0.0);
    EXPECT_GT(asserts.count("!isZero(sumWeights)"), 0);
}

TEST(WeightedSumFilter, StageChainWeightsEverySourceOnce)
{
    struct Count
    {
        uint64_t sources, stages;
    };
    // The counts fit a first stage of 16 sources and later stages that each take 15 more beside
    // the result so far: 31 = 16 + 15 needs 2 stages, 32 needs 3, and 61 = 16 + 3 * 15 needs 4.
    for (const Count c : {Count{1, 1}, Count{16, 1}, Count{17, 2}, Count{31, 2}, Count{32, 3}, Count{61, 4}}) {
        FilterReference f = (new WeightedSumFilter(c.sources, false))->sharedFromThis();
        auto* sum = static_cast<WeightedSumFilter*>(f->unsafeGet());
        EXPECT_EQ(sum->stageCount(), c.stages) << c.sources << " sources";
        EXPECT_EQ(sum->sourceCount(), c.sources);
        EXPECT_EQ(uint64_t(sum->getParameterCount()), c.sources + 1);
    }

    // 20 constant 16-bit sources: the chain's result equals the one-stage sum, plain and normalised.
    const int n = 20;
    std::vector<imaging::Image::Ptr> images;
    std::vector<float> weights;
    // Every third weight is 0, so both stages have a source to skip. The largest value, 19 * 1000
    // + 150 = 19150, fits 16 bits.
    for (int k = 0; k < n; ++k) {
        images.push_back(makeImage<imaging::PfRGBA16>(Vec2i(30, 20), 16, [k](int, int, int c) { return 1000 * k + 50 * c; }));
        weights.push_back(k % 3 == 0 ? 0.0f : 0.01f * float(k));
    }
    // In channel 0 the plain sum is 16510 and the weights total 1.27, so the mean is 13000.
    // Counting even source 1 twice would add 0.01 * 1000 = 10 to the plain sum, well past the
    // tolerance of 2.
    double plain[4] = {}, total = 0;
    for (int k = 0; k < n; ++k) {
        total += weights[size_t(k)];
        for (int c = 0; c < 4; ++c)
            plain[c] += weights[size_t(k)] * (1000 * k + 50 * c);
    }
    for (float normalize : {0.0f, 1.0f}) {
        SCOPED_TRACE(normalize);
        FilterReference f = makeSum(n, weights, normalize);
        expectImage<imaging::PfRGBA16>(
            resultOf(f, images), [&](int, int, int c) { return normalize > 0 ? plain[c] / total : plain[c]; }, 2.0);
    }

    // One weight in use in the second stage: that source is passed through.
    std::vector<float> one(n, 0.0f);
    // Source 18 is past the first stage's 16, so the answer has to be its index among all sources,
    // not its place within the second stage.
    one[18] = 1.0f;
    FilterReference f = makeSum(n, one, 0);
    EXPECT_EQ(static_cast<WeightedSumFilter*>(f->unsafeGet())->passThroughSource(), 18);
}

TEST(WeightedSumFilter, SourcesOfDifferentSizesGiveNoResult)
{
    // Every source is read at the destination's coordinates, so a smaller one is refused: no image,
    // never a crash while the combined filter lays out its proxy.
    auto big = makeImage<imaging::PfRGBA8>(Vec2i(60, 40), 16, [](int, int, int) { return 10; });
    auto small = makeImage<imaging::PfRGBA8>(Vec2i(30, 20), 16, [](int, int, int) { return 20; });
    imaging::test::AssertRecorder asserts;
    EXPECT_FALSE(resultOf(makeSum(2, {0.5f, 0.5f}, 1), {big, small}));
}

class WeightedSumGpuTest : public test::LoadedRenderer
{
protected:
    void SetUp() override
    {
        test::LoadedRenderer::SetUp();
        // The shaders are looked up under this folder. A skip in SetUp keeps the test body from
        // running, but TearDown still runs.
        const char* resources = std::getenv("ORU_RESOURCES");
        if (!resources)
            GTEST_SKIP() << "ORU_RESOURCES is not set";
        gl().setSearchPaths({text::FastString((std::string(resources) + "/shaders").c_str())});
        thread::defaultJobDispatcher()->setGLThread();
    }
    void TearDown() override
    {
        // There may be no renderer after a skipped or failed SetUp. Shaders and framebuffer
        // bindings are dropped before the base TearDown, while the renderer still exists.
        if (gpu::renderer()) {
            gl().clearShaderCache();
            gpu::FramebufferObject::unbind(gpu::FBO_Bind_Draw);
            gpu::FramebufferObject::unbind(gpu::FBO_Bind_Read);
        }
        test::LoadedRenderer::TearDown();
    }
};

TEST_F(WeightedSumGpuTest, GlslTwinMatchesTheCpuTwin)
{
    Sources s(3, Vec2i(200, 120));
    for (float normalize : {0.0f, 1.0f}) {
        SCOPED_TRACE(normalize);
        const std::vector<float> w{0.2f, 0.0f, 0.45f};
        FilterReference gpu = (new WeightedSumFilterGPU(3, false))->sharedFromThis();
        {
            // The inner block gives the lock back before resultOf locks the same filter.
            auto locked = gpu->lock();
            locked->setParameter("normalize", normalize);
            for (int k = 0; k < 3; ++k)
                locked->setParameter(text::FastString(("sourceWeight" + std::to_string(k)).c_str()), w[size_t(k)]);
        }
        const float total = normalize > 0 ? 0.65f : 1.0f;
        // RGBA16F result against the exact sum of the 8-bit inputs in [0, 1].
        imaging::Image::Ptr out = resultOf(gpu, s.images);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->source()->pixelFormat(), imaging::PfRGBA16F);
        // The expected values come from the formula, not from a run of the CPU filter. At pixel
        // (0, 0), channel 0, sources 0 and 2 hold 0 and 58: 0.45 * 58 / 255 is about 0.102, and
        // divided by 0.65 about 0.157. The tolerance is about half an 8-bit step, 1 / 255 =
        // 0.0039.
        expectImage<imaging::PfRGBA32F>(
            out,
            [&](int x, int y, int c) {
                return (w[0] * value8(0, x, y, c) + w[2] * value8(2, x, y, c)) / 255.0 / total;
            },
            2e-3);
    }
}

} // namespace
