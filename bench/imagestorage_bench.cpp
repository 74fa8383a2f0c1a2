// Tile paths that move pixels: a raw storage switching formats (one conversion, one new buffer)
// and a region assembled from the tiles of a source, with and without a border outside the image.
// ORU_BENCH_UNMANAGED=1 keeps the pixels on the heap instead of in the paging image memory.
#include <cstdint>
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "BenchContext.h"
#include "imaging/ImageData.h"
#include "imaging/ImageSource.h"
#include "imaging/ImageStorageManager.h"
#include "imaging/ManagedMemorySwitch.h"
#include "imaging/RawImageStorage.h"

using namespace oru::imaging;
using oru::math::Recti;
using oru::math::Vec2i;

namespace {

using RawPtr = oru::util::SharedPtr<RawImageStorage>;

RawPtr filledStorage(int w, int h)
{
    RawPtr raw = oru::util::staticPointerCast<RawImageStorage>((new RawImageStorage(w, h, {}))->selfPointer());
    auto v = raw->getDataTargetRGBA8();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 4; ++x)
            v->line(y)[x] = static_cast<std::uint8_t>(x * 7 + y);
    return raw;
}

// Each read of another format drops the cached copy and converts anew.
void BM_RawStorageFormatSwitch(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    RawPtr raw = filledStorage(side, side);
    bool toFloat = true;
    for (auto _ : state) {
        if (toFloat)
            benchmark::DoNotOptimize(raw->getDataRGBA32F()->data());
        else
            benchmark::DoNotOptimize(raw->getDataRGB16()->data());
        toFloat = !toFloat;
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_RawStorageFormatSwitch)->Arg(256)->Arg(1024);

class ReadySource : public ImageSource {
public:
    ReadySource(Vec2i size, int tile) : ImageSource(size, PfRGBA8), _layout(size, Vec2i(tile, tile), Vec2i(0, 0), size)
    {
        _tiles.resize(static_cast<std::uint64_t>(_layout.tileCount.x), static_cast<std::uint64_t>(_layout.tileCount.y));
        for (int r = 0; r < _layout.tileCount.y; ++r)
            for (int c = 0; c < _layout.tileCount.x; ++c) {
                const Recti tr = tileRect(c, r);
                ImageTile::Ptr t = ImageTile::create(Vec2i(tr.width(), tr.height()), PfRGBA8);
                t->getDataTargetRGBA8();
                _tiles(c, r) = t;
            }
    }
    TileLayout tileLayout() const override { return _layout; }
    ImageTile::Ptr computeTile(std::int32_t c, std::int32_t r) override { return _tiles(c, r); }

private:
    TileLayout _layout;
    ImageTileGrid _tiles;
};

void BM_RegionFromTiles(benchmark::State& state)
{
    ImageSource::Ptr source = (new ReadySource(Vec2i(2048, 2048), 256))->selfPointer();
    const bool border = state.range(0) != 0;
    const Recti region = border ? Recti(Vec2i(-64, -64), Vec2i(960, 960)) : Recti(Vec2i(100, 100), Vec2i(1124, 1124));
    for (auto _ : state)
        benchmark::DoNotOptimize(source->createTileFromRegion(region, false, {}).get());
    state.SetItemsProcessed(state.iterations() * region.width() * region.height());
}
BENCHMARK(BM_RegionFromTiles)->Arg(0)->Arg(1);

} // namespace

int main(int argc, char** argv)
{
    if (std::getenv("ORU_BENCH_UNMANAGED"))
        setManagedMemoryEnabled(false);
    if (const int status = oru::bench::initialize(&argc, argv); status >= 0)
        return status;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
