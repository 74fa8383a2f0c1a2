// The gradient fix works in tiles twice as wide as the preferred size: on a photograph its result
// stays within a few levels of the one the preferred tiles gave, and only near their seams.

#include "PhotoPixels.h"
#include "TiledImageFixture.h"
#include "filters/Gradfix.h"
#include "filters/GradfixFilterCPU.h"
#include "imaging/ImageSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace oru;
using namespace oru::filtering;
using imaging::test::PlainImage;
using math::Recti;
using math::Vec2i;

constexpr int Preferred = 256;

// The photograph as 16-bit RGB (v * 257), or an empty picture.
PlainImage<std::uint16_t, 3> photo16(const char* name)
{
    Vec2i size;
    const std::vector<std::uint8_t> bytes = test_photos::rgb8(name, size);
    if (bytes.empty())
        return PlainImage<std::uint16_t, 3>(0, 0);
    PlainImage<std::uint16_t, 3> out(size.x, size.y);
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x * 3; ++x)
            out.at(0, y)[x] = std::uint16_t(bytes[std::size_t(y) * std::size_t(size.x) * 3 + std::size_t(x)] * 257);
    return out;
}

// The kernel over tiles of the preferred size, each on its own margin rectangle.
std::vector<std::uint16_t> preferredTiles(const PlainImage<std::uint16_t, 3>& input,
                                          const PlainImage<std::uint16_t, 1>& processed, const GradfixSettings& s)
{
    const int w = input.w, h = input.h;
    std::vector<std::uint16_t> out(std::size_t(w) * std::size_t(h));
    for (int ty = 0; ty < h; ty += Preferred)
        for (int tx = 0; tx < w; tx += Preferred) {
            const Recti dst(Vec2i(tx, ty), Vec2i(std::min(tx + Preferred, w), std::min(ty + Preferred, h)));
            const Recti area = gradfixInputRect(s.deltaT, float(s.timesteps), Vec2i(w, h), dst);
            GradfixWorkArea work;
            work.input = input.at(area.mins.x, area.mins.y);
            work.inputStride = std::int64_t(w) * 3;
            work.inputLayout = GradfixInput::Rgb16;
            work.processed = processed.at(area.mins.x, area.mins.y);
            work.processedStride = w;
            work.rect = area;
            EXPECT_TRUE(gradfixComputeTile(s, 1, 0.0f, work, dst, &out[std::size_t(ty) * std::size_t(w) + tx], w));
        }
    return out;
}

TEST(GradfixWideTiles, StayWithinAFewLevelsOfThePreferredTilesOnAPhotograph)
{
    // The preferred size for this test alone, also when an assertion ends it early.
    struct TileSizeScope {
        Vec2i saved = imaging::ImageSource::cpuTileSize();
        TileSizeScope() { imaging::ImageSource::setCpuTileSize(Vec2i(Preferred, Preferred)); }
        ~TileSizeScope() { imaging::ImageSource::setCpuTileSize(saved); }
    } tileSize;
    EXPECT_EQ(Vec2i(2 * Preferred, Preferred), gradfixTileSize(Vec2i(Preferred, Preferred)));

    const PlainImage<std::uint16_t, 3> input = photo16("Kite.jpg");
    ASSERT_GT(input.w, 2 * Preferred);
    const int w = input.w, h = input.h;
    // The processed luminance as the conversion's two kinds give it: the luma itself (the fine
    // structure's equalising fix) and a transfer that lifts the shadows (the sinters' repair).
    PlainImage<std::uint16_t, 1> luma(w, h), lifted(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint16_t* p = input.at(x, y);
            const float l = (0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]) / 65535.0f;
            luma.at(x, y)[0] = std::uint16_t(std::lround(l * 65535.0f));
            lifted.at(x, y)[0] = std::uint16_t(std::lround(std::sqrt(l) * 65535.0f));
        }

    const struct {
        const char* name;
        int mode;
        float deltaT;
        const PlainImage<std::uint16_t, 1>& processed;
    } cases[] = {{"repair", 0, 3.0f, lifted}, {"equalise", 2, 7.0f, luma}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GradfixSettings s;
        s.modifierMode = c.mode;
        s.timesteps = 2;
        s.deltaT = c.deltaT;
        s.equalizeKappa = 0.12f;
        s.equalizeGamma = 0.45f;
        s.resultWidth = w;
        s.originalWidth = float(w);
        const std::vector<std::uint16_t> before = preferredTiles(input, c.processed, s);

        FilterReference f = (new GradfixFilterCPU(c.mode, 1, false))->sharedFromThis();
        {
            auto locked = f->lock();
            locked->setParameter("numberOfTimesteps", 2.0f);
            locked->setParameter("deltaT", c.deltaT);
            locked->setParameter("equalizeKappa", 0.12f);
            locked->setParameter("equalizeGamma", 0.45f);
            locked->setParameter("originalWidth", float(w));
        }
        const std::vector<std::uint16_t> now =
            filters::test::readImage<imaging::PfRed16, std::uint16_t, 1>(
                f->lock()->createImageSource({filters::test::tiledImage<imaging::PfRGB16>(input, Preferred),
                                              filters::test::tiledImage<imaging::PfRed16>(c.processed, Preferred)}))
                .px;
        ASSERT_EQ(before.size(), now.size());

        // Only columns near a seam the wide tiles no longer have (at 256, 768, ...) may move.
        int largest = 0, farthest = 0;
        std::size_t moved = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
                const int d = std::abs(int(before[i]) - int(now[i]));
                if (d == 0)
                    continue;
                ++moved;
                largest = std::max(largest, d);
                const int r = ((x - Preferred) % (2 * Preferred) + 2 * Preferred) % (2 * Preferred);
                farthest = std::max(farthest, std::min(r, 2 * Preferred - r));
            }
        // Seen: the repair moves 0.4 % of the pixels by at most 11 levels, up to 22 columns from a
        // seam; the equalising fix 2.5 % by at most 35, up to 35 columns away.
        EXPECT_GT(moved, 0u);
        EXPECT_LT(moved, before.size() / 20);
        EXPECT_LE(largest, 64);
        EXPECT_LE(farthest, 4 * gradfixMargin(c.deltaT, 2.0f));
    }
}

} // namespace
