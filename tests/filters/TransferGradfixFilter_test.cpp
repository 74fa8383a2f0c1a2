/*
 * Checks that one fused filter gives exactly the same 16-bit pixels as the full-resolution tile
 * transfer followed by a separate gradient fix. chained produces the expected values by passing
 * the first filter's result to the second, and the test then runs the fused filter with the same
 * parameters on the same input and curves. Four inputs that differ in format, size or tiling are
 * combined with two settings. The fixture fixes the CPU tile size and turns GPU filtering off for
 * both runs.
 */
#include "filters/TransferGradfixFilter.h"

#include "LocalContrastFilterFixture.h"
#include "filters/GradfixFilterCPU.h"
#include "filters/TileTransfer.h"
#include "filters/TileTransferFullResolutionFilterCPU.h"
#include "imaging/ImageSource.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace oru;
using namespace oru::filtering;
using namespace oru::filters::test;
using imaging::test::PlainImage;
using math::Vec2i;

constexpr int W = 300, H = 200, HW = 64;

class TransferGradfixFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tile size is a static setting shared with other tests, so it is kept here and put
        // back in TearDown; without that, later tests would run with 64 x 64 tiles.
        _savedTile = imaging::ImageSource::cpuTileSize();
        imaging::ImageSource::setCpuTileSize(Vec2i(64, 64));
        GPUAutoSwitchFilter::setGlobalGPUFiltering(false);
    }
    void TearDown() override
    {
        GPUAutoSwitchFilter::setGlobalGPUFiltering(true);
        imaging::ImageSource::setCpuTileSize(_savedTile);
    }

    Vec2i _savedTile;
};

// modifierMode goes to the constructor of the gradient fix, options to that of the transfer, and
// deltaT is set as a parameter. The fused filter receives all three.
struct Setting {
    int modifierMode, options;
    float deltaT;
};

// A free function, not the fixture's SetUp. It serves both the separate gradient fix and the fused
// filter, so the two cannot drift apart in their parameters.
void setUp(const FilterReference& f, const Setting& s, Vec2i original)
{
    auto locked = f->lock();
    locked->setParameter("numberOfTimesteps", 2.0f);
    locked->setParameter("deltaT", s.deltaT);
    locked->setParameter("sharpenStrength", 1.5f);
    locked->setParameter("originalWidth", float(original.x));
}

// The tile size of 0.05 and the histogram width have to agree with the grid and the curves image
// built in the test, since the curves are laid out for exactly these values.
void setUpTransfer(const FilterReference& f, Vec2i original)
{
    auto locked = f->lock();
    locked->setParameter("originalWidth", float(original.x));
    locked->setParameter("originalHeight", float(original.y));
    locked->setParameter("tileSize", 0.05f, 0.05f);
    locked->setParameter("histogramWidth", float(HW));
    locked->setParameter("structureStrength", 4.0f);
    locked->setParameter("structureSpread", 1.05f);
}

// The transfer at full resolution, then the gradient fix of its stored 16-bit result.
std::vector<std::uint16_t> chained(const Setting& s, Vec2i original, const imaging::Image::Ptr& input,
                                   const imaging::Image::Ptr& curves)
{
    FilterReference transfer = TileTransferFullResolutionFilterCPU::create(s.options, 1, false);
    setUpTransfer(transfer, original);
    FilterReference gradfix = (new GradfixFilterCPU(s.modifierMode, 1, true))->sharedFromThis();
    setUp(gradfix, s, original);
    // The gradient fix takes the untouched input first and the transferred levels second; the
    // transfer takes the same input with the curves.
    const auto levels = resultOf(transfer, {input, curves});
    return readImage<imaging::PfRed16, std::uint16_t, 1>(resultOf(gradfix, {input, levels})).px;
}

TEST_F(TransferGradfixFilterTest, OneJobGivesTheTransferThenTheGradientFix)
{
    // A photograph-like picture with fine noise, so that the fix has edges to repair.
    const PlainImage<std::uint8_t, 3> base = photoLike(W, H);
    PlainImage<std::uint16_t, 3> rgb16(W, H);
    // The fixed seed repeats the same noise on each run, so a differing pixel can be found again.
    std::mt19937 rng(5);
    // Multiplying by 257 spreads 8 bits over 16, as 255 * 257 = 65535. The noise of 0 to 399 can
    // then pass the top, for example 254 * 257 + 399 = 65677, which would wrap in 16 bits without
    // the min.
    for (size_t i = 0; i < rgb16.px.size(); ++i)
        rgb16.px[i] = std::uint16_t(std::min<unsigned>(65535u, base.px[i] * 257u + unsigned(rng() % 400)));
    PlainImage<std::uint8_t, 3> rgb8(W, H);
    FloatImage rgbaF(W, H);
    for (size_t i = 0; i < size_t(W) * H; ++i) {
        for (size_t c = 0; c < 3; ++c) {
            rgb8.px[i * 3 + c] = std::uint8_t(rgb16.px[i * 3 + c] >> 8);
            rgbaF.px[i * 4 + c] = float(rgb16.px[i * 3 + c]) / 65535.0f;
        }
        rgbaF.px[i * 4 + 3] = 1.0f;
    }
    // Half size, as the editor's screen levels see the picture.
    PlainImage<std::uint16_t, 3> half(W / 2, H / 2);
    // Takes every second pixel of every second row without averaging: half-size pixel (3, 2) is
    // full-size pixel (6, 4).
    for (int y = 0; y < H / 2; ++y)
        for (int x = 0; x < W / 2; ++x)
            std::copy_n(rgb16.at(2 * x, 2 * y), 3, half.at(x, y));

    FullResolutionSettings grid;
    grid.originalWidth = W, grid.originalHeight = H;
    grid.tileSizeX = grid.tileSizeY = 0.05f;
    const FullTileGrid g = fullTileGrid(grid);
    // lastX and lastY are indices, hence the + 1. Each tile column gets HW = 64 pixels in a row of
    // the curves image, and each tile row gets one such row.
    const auto curves = floatImage(randomRgba((g.lastX + 1) * HW, g.lastY + 1, 9), 50);

    // The tile sizes 80, 256, 48 and 70 all differ from the CPU tile size of 64 set by the
    // fixture. The half-size picture still runs with the full 300 x 200 as its original size.
    const struct {
        const char* name;
        imaging::Image::Ptr image;
    } inputs[] = {
        {"16-bit RGB", tiledImage<imaging::PfRGB16>(rgb16, 80)},
        {"8-bit RGB", tiledImage<imaging::PfRGB8>(rgb8, 256)},
        {"float RGBA", floatImage(rgbaF, 48)},
        {"16-bit RGB at half size", tiledImage<imaging::PfRGB16>(half, 70)},
    };
    // The sinters' repair, and the structure's sharpening of its shaped curve.
    for (const Setting s : {Setting{0, 0, 3.0f}, Setting{1, 2, 1.0f}})
        for (const auto& in : inputs) {
            SCOPED_TRACE(std::string(in.name) + ", modifier mode " + std::to_string(s.modifierMode));
            // The separate filters run before the recorder below exists, so an assertion they
            // raise is not counted against the fused filter.
            const std::vector<std::uint16_t> want = chained(s, Vec2i(W, H), in.image, curves);
            FilterReference fused = (new TransferGradfixFilter(s.modifierMode, s.options, true))->sharedFromThis();
            setUp(fused, s, Vec2i(W, H));
            setUpTransfer(fused, Vec2i(W, H));
            // The fused filter declares no channel to read: it takes the luminance without a complaint.
            oru::test::AssertionRecorder asserts;
            const auto result = resultOf(fused, {in.image, curves});
            // The format is asserted first because readImage copies the tiles' memory as 16-bit
            // red without checking it.
            ASSERT_EQ(imaging::PfRed16, result->source()->pixelFormat());
            const std::vector<std::uint16_t> got = readImage<imaging::PfRed16, std::uint16_t, 1>(result).px;
            EXPECT_EQ(0u, asserts.count()) << (asserts.count() ? asserts.texts()[0] : "");
            ASSERT_EQ(want.size(), got.size());
            size_t differing = 0, first = 0;
            // The postfix increment runs only on a mismatch, so first is set when the count was
            // still 0, and the loop goes on to count the rest.
            for (size_t i = 0; i < want.size(); ++i)
                if (want[i] != got[i] && differing++ == 0)
                    first = i;
            // Turns the index into x and y by the input's width: at width 300, index 310 is
            // reported as 10,1.
            EXPECT_EQ(0u, differing) << "first at " << first % in.image->size().x << ","
                                     << first / in.image->size().x;
        }
}

} // namespace
