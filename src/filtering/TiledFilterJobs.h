#pragma once
// The jobs of a tiled filter's tile request: the source areas of the patches put together from
// source tiles, and the filter jobs running the tiling's tasks (one per sub-tile or per tile).

#include "filtering/TiledFilter.h"
#include "imaging/ImageSourceJobs.h"
#include "imaging/TileGrid.h"
#include "imaging/TileLayout.h"

#include <map>
#include <vector>

namespace oru::filtering {

// One source area (region coordinates, possibly reaching outside the region, where the region is
// mirrored at its edges) assembled into one CPU tile from the source tiles under it.
class TiledFilterAreaJob : public imaging::ImageSourceJob
{
public:
    TiledFilterAreaJob() { setTag("TAsmb"); }
    TiledFilterAreaJob(const TiledFilterAreaJob& other) = default;

    std::int32_t compare(const thread::DependentJob& other) const override;
    thread::DependentJob* clone() const override { return new TiledFilterAreaJob(*this); }
    std::int32_t precondition() override { return 3; }
    std::uint64_t resultMemorySize() const override;
    text::FastString description() const override;
    void compute() override;

    imaging::ImageTile::Ptr result() const { return _result; }

    math::Recti regionRect;               // the region of the source image source
    math::Recti area;                     // in region coordinates
    imaging::TileLayout layout;           // the source's region layout
    imaging::PixelFormat pixelFormat = imaging::PfInvalid;
    std::map<math::Vec2i, imaging::TileSupplier, imaging::TileIndexLess> tiles; // region-grid index -> supplier

private:
    imaging::ImageTile::Ptr _result;
};

class TiledFilterJobBase : public imaging::ImageSourceJob
{
public:
    TiledFilterJobBase() { setTag("TFlt"); }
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
