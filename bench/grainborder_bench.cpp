// Film grain and a textured image border over a 24-megapixel picture, computed whole on the CPU.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "filtering/FilteringUtilities.h"
#include "filters/FloatResampling.h"
#include "filters/GrainPrecalculateFilter.h"
#include "filters/ImageBorderFilter.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"

using namespace oru::imaging;
using oru::filtering::FilterReference;
using oru::math::Vec2i;

namespace {

constexpr int Width = 6000, Height = 4000, Tile = 1024;

// The format is a template argument because the typed data access and the channel count need it at
// compile time.
template <std::uint32_t PF> oru::util::SharedPtr<Image> makeImage(int w, int h, unsigned seed)
{
    // Rounds up so that a partial tile still gets its place: 6000 x 4000 makes 6 columns and 4
    // rows, the last column 880 pixels wide and the last row 928 high.
    const int cols = (w + Tile - 1) / Tile, rows = (h + Tile - 1) / Tile;
    ImageTileGrid grid(cols, rows);
    // One generator runs through all tiles in order, so a seed gives the same picture every time,
    // but a change to the tile size or the loop order changes the pixels.
    std::mt19937 rng(seed);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            auto t = ImageTile::createTile(Vec2i(std::min(Tile, w - c * Tile), std::min(Tile, h - r * Tile)),
                                           static_cast<PixelFormat>(PF));
            auto d = t->getOrCreateRawImageStorage()->getDataTarget<PF>();
            for (int y = 0; y < d->height(); ++y) {
                auto* row = d->pixelAt(0, y);
                // Fills every channel, alpha included; the cast keeps the low bits of each 32-bit
                // draw.
                for (int x = 0; x < d->width() * PixelFormatTraits<PF>::NumChannels; ++x)
                    row[x] = static_cast<typename PixelFormatTraits<PF>::DataType>(rng());
            }
            grid(c, r) = t;
        }
    return oru::filters::imageFromTileGrid(Vec2i(w, h), Vec2i(Tile, Tile), grid, static_cast<PixelFormat>(PF));
}

void BM_GrainRgb16(benchmark::State& state)
{
    // Static, so the picture is built once even if the library calls this function repeatedly.
    static const auto image = makeImage<PfRGB16>(Width, Height, 1);
    FilterReference grain = (new oru::filtering::GrainFilter(false))->sharedFromThis();
    grain->lock()->setParameter("originalWidth", float(Width));
    grain->lock()->setParameter("originalHeight", float(Height));
    grain->lock()->setParameter("grainSliderStrength", 300.0f);
    for (auto _ : state) {
        // No parameter changes between passes, so this call takes the place of the change that
        // would make the grain out of date.
        grain->lock()->invalidate();
        // The temporary from lock() lives to the end of the statement, and so through the whole
        // computation.
        benchmark::DoNotOptimize(oru::filtering::computeWholeImage(grain->lock()->createImageSource({image})));
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(Width) * Height);
}

void BM_TexturedBorderRgb16(benchmark::State& state)
{
    static const auto image = makeImage<PfRGB16>(Width, Height, 2);
    static const auto texture = makeImage<PfRGBA8>(1024, 1024, 3);
    FilterReference border = (new oru::filtering::ImageBorderFilterCPU(false, false))->sharedFromThis();
    border->lock()->setParameter("borderType", 5.0f);
    border->lock()->setParameter("borderRandom", 17.0f);
    // The photograph comes first in the list, and the one texture fills the six places after it.
    for (auto _ : state)
        benchmark::DoNotOptimize(oru::filtering::computeWholeImage(
            border->lock()->createImageSource({image, texture, texture, texture, texture, texture, texture})));
    state.SetItemsProcessed(state.iterations() * std::int64_t(Width) * Height);
}

} // namespace

BENCHMARK(BM_GrainRgb16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TexturedBorderRgb16)->Unit(benchmark::kMillisecond)->UseRealTime();
