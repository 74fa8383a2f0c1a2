#pragma once
// Tile jobs between the jobs that produce a source's tiles and the job that reads them: a memory
// transfer makes the tiles available in CPU or GPU memory; a tile assembly builds one tile for an
// arbitrary rectangle, mirroring the image where the rectangle reaches outside it.

#include <cstdint>
#include <map>
#include <vector>

#include "imaging/ImageSourceJobs.h"
#include "imaging/ImageStorage.h"
#include "imaging/PixelFormat.h"
#include "imaging/TileGrid.h"
#include "imaging/TileLayout.h"
#include "math/Rect.h"
#include "util/BlockPool.h"
#include "util/Function.h"

namespace oru::imaging {
class RawImageStorage;
}

namespace oru::jobs {

class MemoryTransferJob : public imaging::ImageSourceJob {
public:
    using TransferFunction = util::Function1<imaging::ImageStorage::Ptr, const imaging::ImageTile::Ptr&>;
    // Made by the thousand for each request: their nodes come from the block pool.
    using SupplierMap = std::map<math::Vec2i, imaging::TileSupplier, imaging::TileIndexLess,
                                 util::PoolAllocator<std::pair<const math::Vec2i, imaging::TileSupplier>>>;
    using TileMap = std::map<math::Vec2i, imaging::ImageTile::Ptr, imaging::TileIndexLess,
                             util::PoolAllocator<std::pair<const math::Vec2i, imaging::ImageTile::Ptr>>>;

    MemoryTransferJob();
    MemoryTransferJob(const MemoryTransferJob& other) = default;
    ~MemoryTransferJob() override;

    std::int32_t compare(const thread::DependentJob& other) const override;
    thread::DependentJob* clone() const override { return new MemoryTransferJob(*this); }
    // NoRun when every tile already holds the destination's storage, else the GL thread. Collects
    // the tiles (and CPU storages) for the consumers on the way, so the executor asks once.
    std::int32_t precondition() override;
    text::FastString description() const override;
    void compute() override;

    // Installs the default transfer function for the destination. Every creator calls it first.
    void setDestinationMemoryType(bool gpu);
    bool destinationIsGpu() const { return _destinationIsGpu; }
    // 0 when every tile holds the destination's storage, else 2 (GPU) or 1 (CPU).
    std::int32_t checkSourceTiles();
    // The tile the job holds under index; empty (after an assertion) when it holds none.
    static imaging::ImageTile::Ptr transferredTile(const util::SharedPtr<MemoryTransferJob>& job,
                                                   const math::Vec2i& index);

    SupplierMap sourceTiles;
    TransferFunction transferFunction;
    TileMap sourceTilesCopy;
    std::vector<util::SharedPtr<imaging::RawImageStorage>> heldStorages;

protected:
    // Classes first, then target, version, and the destination (GPU first).
    std::int32_t compareHead(const thread::DependentJob& other, bool* decided) const;
    imaging::ImageStorage::Ptr transfer(const imaging::ImageTile::Ptr& tile);

    bool _destinationIsGpu = false;
};

class TileAssemblyJob : public MemoryTransferJob {
public:
    TileAssemblyJob();
    TileAssemblyJob(const TileAssemblyJob& other) = default;
    ~TileAssemblyJob() override;

    std::int32_t compare(const thread::DependentJob& other) const override;
    thread::DependentJob* clone() const override { return new TileAssemblyJob(*this); }
    std::int32_t precondition() override;
    std::uint64_t resultMemorySize() const override;
    text::FastString description() const override;
    void compute() override;

    imaging::ImageTile::Ptr getResult() const;

    math::Vec2i sourceTilesOffset{0, 0};
    imaging::TileSupplierGrid sourceTileGrid;
    math::Recti rect;
    imaging::ImageTile::Ptr result;
    imaging::TileLayout layout;
    imaging::PixelFormat pixelFormat = imaging::PfInvalid;
    util::SharedPtr<imaging::RawImageStorage> resultStorage;
};

// The tile of rect (which may reach outside the image) of source, from its tiles through the
// supplier grid whose cell (0, 0) is tile sourceTilesOffset. Outside the image the image is
// mirrored at its borders, the edge pixels shown twice. Reads and writes the tile cache when the
// source uses it.
imaging::ImageTile::Ptr assembleTile(const util::SharedPtr<imaging::ImageSource>& source,
                                     const imaging::TileLayout& layout, imaging::PixelFormat pixelFormat,
                                     const math::Recti& rect, const imaging::TileSupplierGrid& sourceTiles,
                                     const math::Vec2i& sourceTilesOffset, std::uint64_t version);

} // namespace oru::jobs
