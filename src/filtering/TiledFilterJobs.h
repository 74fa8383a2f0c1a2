#pragma once
// The filter jobs of a tiled filter's tile request, running the tiling's tasks (one per sub-tile or
// per tile) once the tile-assembly jobs have put the patches' source areas together.

#include "filtering/TiledFilter.h"
#include "imaging/ImageSourceJobs.h"
#include "imaging/TileGrid.h"
#include "imaging/TileLayout.h"

#include <map>
#include <vector>

namespace oru::filtering {

class TiledFilterJobBase : public imaging::ImageSourceJob
{
public:
    TiledFilterJobBase() { setTag(text::FastString("TFlt", text::FastString::Borrow)); }
    TiledFilterJobBase(const TiledFilterJobBase& other) = default;

    std::int32_t compare(const thread::DependentJob& other) const override;
    std::int32_t precondition() override { return gpuFlag() ? 2 : 3; }

    imaging::ImageTile::Ptr dstTile;
    TiledFilter::Task::Ptr task;
    util::SharedPtr<FilterData> filterData;
    imaging::TileLayout layout;

protected:
    // True when the tile cache held the tile: its pixels are then in dstTile.
    bool takeCachedTile();
    void checkResult() const;
    text::FastString describe(const char* format) const;
    // The supplier's tile, checked against the source's use.
    static imaging::ImageTile::Ptr fetch(const imaging::TileSupplier& supplier, bool used);
};

class TiledFilterSubtileJob : public TiledFilterJobBase
{
public:
    thread::DependentJob* clone() const override { return new TiledFilterSubtileJob(*this); }
    std::uint64_t resultMemorySize() const override;
    text::FastString description() const override;
    void compute() override;

    std::vector<imaging::TileSupplier> sources;
};

class TiledFilterTileJob : public TiledFilterJobBase
{
public:
    thread::DependentJob* clone() const override { return new TiledFilterTileJob(*this); }
    std::uint64_t resultMemorySize() const override;
    text::FastString description() const override;
    void compute() override;

    std::vector<std::vector<imaging::TileSupplier>> sources;
};

} // namespace oru::filtering
