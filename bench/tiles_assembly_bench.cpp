// Tile assembly: one 512 x 512 RGBA8 tile copied from the 256-pixel tiles under it, inside the
// image and at a corner where two of its borders are mirrored.

#include <benchmark/benchmark.h>

#include "imaging/ImageData.h"
#include "imaging/ImageSource.h"
#include "imaging/ImageStorageManager.h"
#include "imaging/MemoryTransferJob.h"

using namespace oru;
using namespace oru::imaging;

namespace {

// Times jobs::assembleTile alone, with the tiles it reads computed beforehand. ReadySource fills
// its whole tile grid in the constructor and hands it out as suppliers that just return a finished
// tile. assemble() builds the source, suppliers and layout once, then repeats the same rectangle
// in the timed loop. The two benchmarks differ only in where that rectangle lies.
class ReadySource : public ImageSource {
public:
    explicit ReadySource(math::Vec2i size)
        : ImageSource(size, PfRGBA8), _layout(size, math::Vec2i(256, 256), math::Vec2i(0, 0), size),
          _tiles(std::uint64_t(_layout.tileCount.x), std::uint64_t(_layout.tileCount.y))
    {
        for (int r = 0; r < _layout.tileCount.y; ++r)
            for (int c = 0; c < _layout.tileCount.x; ++c) {
                const math::Recti tr = tileRect(c, r);
                ImageTile::Ptr t = ImageTile::create(math::Vec2i(tr.width(), tr.height()), PfRGBA8);
                auto v = t->getDataTargetRGBA8();
                // Walks bytes, not pixels, hence the factor 4. The sum wraps at 256: x = 255 and y
                // = 3 store 2.
                for (int y = 0; y < tr.height(); ++y)
                    for (int x = 0; x < tr.width() * 4; ++x)
                        v->line(y)[x] = std::uint8_t(x + y);
                _tiles(std::uint64_t(c), std::uint64_t(r)) = t;
            }
        _useTileCache = false;
    }
    TileLayout tileLayout() const override { return _layout; }
    TileSupplierGrid suppliers() const
    {
        TileSupplierGrid g(_tiles.columns(), _tiles.rows());
        for (std::uint64_t r = 0; r < _tiles.rows(); ++r)
            for (std::uint64_t c = 0; c < _tiles.columns(); ++c) {
                ImageTile::Ptr t = _tiles(c, r);
                // Captures the pointer by value, so each supplier keeps its own tile reference
                // after the loop variable is gone.
                g(c, r) = TileSupplier([t] { return t; });
            }
        return g;
    }

private:
    // Must stay declared before _tiles, whose initializer reads _layout.tileCount.
    TileLayout _layout;
    ImageTileGrid _tiles;
};

void assemble(benchmark::State& state, const math::Recti& rect)
{
    ImageSource::Ptr source((new ReadySource(math::Vec2i(1024, 1024)))->selfPointer());
    // The downcast is valid because source was created as a ReadySource just above.
    const TileSupplierGrid grid = static_cast<ReadySource&>(*source).suppliers();
    const TileLayout layout = source->tileLayout();
    for (auto _ : state) {
        ImageTile::Ptr t = jobs::assembleTile(source, layout, PfRGBA8, rect, grid, math::Vec2i(0, 0), 0);
        benchmark::DoNotOptimize(t.get());
    }
    // For a 512 x 512 rectangle this counts 1,048,576 bytes per iteration, the size of the output
    // tile.
    state.SetBytesProcessed(state.iterations() * std::int64_t(rect.width()) * rect.height() * 4);
}

// Spans pixels 100 to 611 on both axes, so it draws on tile columns and rows 0 to 2, nine tiles in
// all.
void BM_AssembleInside(benchmark::State& state) { assemble(state, math::Recti(math::Vec2i(100, 100), math::Vec2i(612, 612))); }
void BM_AssembleMirroredCorner(benchmark::State& state)
{
    // 200 of the 512 columns and rows lie left of and above the image; the other 312 come from
    // tile columns and rows 0 and 1.
    assemble(state, math::Recti(math::Vec2i(-200, -200), math::Vec2i(312, 312)));
}
BENCHMARK(BM_AssembleInside)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AssembleMirroredCorner)->Unit(benchmark::kMicrosecond);

} // namespace
