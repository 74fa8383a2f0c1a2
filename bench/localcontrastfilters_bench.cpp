// The local-contrast filter classes on a 24-megapixel photograph (6000 x 4000 in 256-pixel tiles),
// computed through the filter framework as a conversion requests them: the curve image of the
// local-contrast composite, the tile transfers at curve size and at full resolution, and the full
// resolution transfer with the gradient fix of its result.

#include "filters/FloatResampling.h"
#include "filters/GradfixFilterCPU.h"
#include "filters/LSCFilter.h"
#include "filters/TileHistogramFilter.h"
#include "filters/TileTransferFullResolutionFilterCPU.h"
#include "filters/TileTransferFunctionFilterCPU.h"
#include "filters/TransferGradfixFilter.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"
#include "imaging/TileRequestTaskMerger.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

namespace {

using namespace oru;
using namespace oru::filtering;
using imaging::Image;
using math::Vec2i;

constexpr int kW = 6000, kH = 4000, kTile = 256;

template <std::uint32_t PF, class Fill> util::SharedPtr<Image> makeImage(int w, int h, int tile, Fill fill)
{
    const int cols = (w + tile - 1) / tile, rows = (h + tile - 1) / tile;
    imaging::ImageTileGrid grid(cols, rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            auto t = imaging::ImageTile::createTile(Vec2i(std::min(tile, w - c * tile), std::min(tile, h - r * tile)),
                                                    static_cast<imaging::PixelFormat>(PF));
            auto d = t->getOrCreateRawImageStorage()->template getDataTarget<PF>();
            for (int y = 0; y < d->height(); ++y)
                for (int x = 0; x < d->width(); ++x)
                    fill(c * tile + x, r * tile + y, d->pixelAt(x, y));
            grid(c, r) = t;
        }
    return filters::imageFromTileGrid(Vec2i(w, h), Vec2i(tile, tile), grid, static_cast<imaging::PixelFormat>(PF));
}

// A synthetic photograph: smooth gradients with texture, 8 bits per channel.
const util::SharedPtr<Image>& photo()
{
    static const util::SharedPtr<Image> image = makeImage<imaging::PfRGB8>(kW, kH, kTile, [](int x, int y, std::uint8_t* p) {
        p[0] = std::uint8_t((x / 24 + y / 31) & 255);
        p[1] = std::uint8_t(((x ^ y) >> 3) & 255);
        p[2] = std::uint8_t((x * 3 + y) >> 6 & 255);
    });
    return image;
}

// Smooth curves for the 42 x 28 tiles of the photograph at "tileSize" 0.02, 64 entries each.
const util::SharedPtr<Image>& curves()
{
    static const util::SharedPtr<Image> image =
        makeImage<imaging::PfRGBA32F>(42 * 64, 28, kTile, [](int x, int y, float* p) {
            const float v = float(x % 64) / 63.0f;
            const int t = x / 64 + y * 42;
            p[0] = p[1] = p[2] = std::clamp(v + 0.1f * float(t % 7 - 3) * v * (1 - v), 0.0f, 1.0f);
            p[3] = 1.0f;
        });
    return image;
}

void requestAll(const util::SharedPtr<Image>& image)
{
    imaging::TileIndexSet all;
    image->source()->tileLayout().allTiles(all);
    imaging::ImageTileGrid grid;
    imaging::TileRequestTaskMerger::create()->requestTiles(image->source(), all, {}, {}, &grid, nullptr);
    benchmark::DoNotOptimize(grid.columns());
}

// Histograms, column blurs and the divide: the whole curve image, from fresh histograms each time.
void BM_LocalContrastCurveImage(benchmark::State& state)
{
    const auto& input = photo();
    FilterReference lsc = LSCFilter::create(false, 2);
    const auto result = lsc->lock()->createImageSource({input});
    for (auto _ : state) {
        state.PauseTiming();
        input->source()->outdate();
        state.ResumeTiming();
        requestAll(result);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}
BENCHMARK(BM_LocalContrastCurveImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TileTransferAtCurveSize(benchmark::State& state)
{
    FilterReference f = TileTransferFunctionFilterCPU::create(int32_t(state.range(0)), 1, false);
    const auto result = f->lock()->createImageSource({photo(), curves()});
    for (auto _ : state)
        requestAll(result);
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}
BENCHMARK(BM_TileTransferAtCurveSize)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TileTransferFullResolution(benchmark::State& state)
{
    FilterReference f = TileTransferFullResolutionFilterCPU::create(int32_t(state.range(0)), 1, false);
    {
        auto locked = f->lock();
        locked->setParameter("originalWidth", float(kW));
        locked->setParameter("originalHeight", float(kH));
    }
    const auto result = f->lock()->createImageSource({photo(), curves()});
    for (auto _ : state)
        requestAll(result);
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}
BENCHMARK(BM_TileTransferFullResolution)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A sinter's last two steps: arg 0 one job per tile (the transfer worked out over the fix's work
// area), arg 1 the transfer's tiles stored and then read by the fix. Neither caches its tiles.
void BM_TransferThenGradfix(benchmark::State& state)
{
    auto setUp = [](const FilterReference& f) {
        auto locked = f->lock();
        locked->setParameter("originalWidth", float(kW));
        if (locked->hasParameter("originalHeight"))
            locked->setParameter("originalHeight", float(kH));
        if (locked->hasParameter("deltaT")) {
            locked->setParameter("numberOfTimesteps", 2.0f);
            locked->setParameter("deltaT", 3.0f);
        }
    };
    util::SharedPtr<Image> result;
    FilterReference fused, transfer, fix;
    if (state.range(0) == 0) {
        fused = (new TransferGradfixFilterCPU(0, 0, false))->sharedFromThis();
        setUp(fused);
        result = fused->lock()->createImageSource({photo(), curves()});
    } else {
        transfer = TileTransferFullResolutionFilterCPU::create(0, 1, false);
        fix = (new GradfixFilterCPU(0, 1, false))->sharedFromThis();
        setUp(transfer);
        setUp(fix);
        const auto levels = transfer->lock()->createImageSource({photo(), curves()});
        result = fix->lock()->createImageSource({photo(), levels});
    }
    for (auto _ : state)
        requestAll(result);
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}
BENCHMARK(BM_TransferThenGradfix)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

