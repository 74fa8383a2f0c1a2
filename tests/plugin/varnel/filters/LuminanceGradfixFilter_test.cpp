/*
 * Checks that a single filter doing luma and gradient fix in one job gives exactly the same 16-bit
 * values as two filters run one after the other. chained() builds the reference result, setUp()
 * gives both sides the same parameters, and the test runs the pair over one synthetic picture in
 * several pixel formats and tilings. Tile size and GPU switch are global state, set before any
 * filter is made.
 */
#include "plugin/varnel/filters/LuminanceGradfixFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "filtering/GPUAutoSwitchFilter.h"
#include "filters/GradfixFilterCPU.h"
#include "imaging/ImageSource.h"
#include "plugin/varnel/filters/LuminanceFilterCPU.h"

#include "../../../filters/TiledImageFixture.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using oru::filters::test::readImage;
using oru::filters::test::tiledImage;

namespace oru::varnel {
namespace {

using filtering::FilterReference;
using math::Vec2i;

// In the 64 x 64 tiles set below this makes 4 x 3 tiles, the last column 38 wide and the last row
// 22 high, so partial tiles are covered as well.
constexpr int W = 230, H = 150;

void setUp(const FilterReference& f, float originalWidth) {
    auto locked = f->lock();
    locked->setParameter("numberOfTimesteps", 2.0f);
    locked->setParameter("deltaT", 7.0f);
    locked->setParameter("equalizeKappa", 0.12f);
    locked->setParameter("equalizeGamma", 0.45f);
    locked->setParameter("originalWidth", originalWidth);
}

// The luma filter's stored result, then the gradient fix of it.
std::vector<uint16_t> chained(const Image::Ptr& input, float originalWidth) {
    // Both references stay in scope until readImage has returned, so the filters outlive the
    // reading of their images.
    FilterReference luma = (new LuminanceFilterCPU(false))->sharedFromThis();
    FilterReference fix = (new filtering::GradfixFilterCPU(2, 1, true))->sharedFromThis();
    setUp(fix, originalWidth);
    const Image::Ptr levels = luma->lock()->createImageSource({input});
    return readImage<PfRed16, uint16_t, 1>(fix->lock()->createImageSource({input, levels})).px;
}

TEST(LuminanceGradfixFilter, OneJobGivesTheGradientFixOfTheStoredLuma) {
    const Vec2i savedTile = ImageSource::cpuTileSize();
    ImageSource::setCpuTileSize(Vec2i(64, 64));
    filtering::GPUAutoSwitchFilter::setGlobalGPUFiltering(false);

    // Soft gradients, an edge and noise, so that the equalising fix has work in every tile.
    PlainImage<uint16_t, 3> rgb16(W, H);
    // A fixed seed keeps the picture the same from run to run.
    std::mt19937 rng(3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c)
                rgb16.at(x, y)[c] = uint16_t(std::min<unsigned>(
                    65535u, (x > 120 ? 40000u : 9000u) + unsigned(110 * y + 40 * x + 900 * c) + unsigned(rng() % 2500)));
    PlainImage<uint8_t, 3> rgb8(W, H);
    PlainImage<uint16_t, 4> rgba16(W, H);
    PlainImage<float, 4> rgbaF(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            for (int c = 0; c < 3; ++c) {
                const uint16_t v = rgb16.at(x, y)[c];
                // Keeps the high byte: 40000 becomes 156.
                rgb8.at(x, y)[c] = uint8_t(v >> 8);
                rgba16.at(x, y)[c] = v;
                // A few samples past the range, which the stored luma limits and the fix's own does not.
                rgbaF.at(x, y)[c] = float(v) / 65535.0f * ((x + y) % 97 == 0 ? 1.3f : 1.0f);
            }
            rgba16.at(x, y)[3] = 65535;
            rgbaF.at(x, y)[3] = 1.0f;
        }

    // The input tile sizes all differ from the filter's 64, so its tiles have to be put together
    // from several input tiles or cut from a larger one; 256 holds the whole picture in one tile.
    // The last entry claims an original width of 460 for a picture 230 wide.
    const struct {
        const char* name;
        Image::Ptr image;
        float originalWidth;
    } inputs[] = {
        {"16-bit RGB", tiledImage<PfRGB16>(rgb16, 80), float(W)},
        {"8-bit RGB", tiledImage<PfRGB8>(rgb8, 256), float(W)},
        {"16-bit RGBA", tiledImage<PfRGBA16>(rgba16, 50), float(W)},
        {"float RGBA", tiledImage<PfRGBA32F>(rgbaF, 48), float(W)},
        {"16-bit RGB as a level of a picture twice as wide", tiledImage<PfRGB16>(rgb16, 70), 2.0f * W},
    };
    for (const auto& in : inputs) {
        SCOPED_TRACE(in.name);
        // A new filter for each input, so no state of the previous format can carry over.
        FilterReference fused = (new LuminanceGradfixFilter(2, true))->sharedFromThis();
        setUp(fused, in.originalWidth);
        const Image::Ptr result = fused->lock()->createImageSource({in.image});
        ASSERT_EQ(PfRed16, result->source()->pixelFormat());
        const std::vector<uint16_t> got = readImage<PfRed16, uint16_t, 1>(result).px;
        // Whole pixel vectors are compared without a tolerance, so a single level of difference
        // anywhere fails.
        EXPECT_EQ(chained(in.image, in.originalWidth), got);
    }

    filtering::GPUAutoSwitchFilter::setGlobalGPUFiltering(true);
    ImageSource::setCpuTileSize(savedTile);
}

} // namespace
} // namespace oru::varnel
