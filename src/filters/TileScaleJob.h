#pragma once
// The job that computes one tile of a scaled image source: it reads the finished source tiles
// under the tile's source rectangle as one grid of pixel buffers and resamples that rectangle onto
// a new tile of the target's size and pixel format.

#include <cstdint>

#include "filters/ScaledImageSource.h"
#include "imaging/ImageSourceJobs.h"
#include "imaging/ImageTile.h"
#include "imaging/TileGrid.h"
#include "math/Rect.h"
#include "math/Vec.h"

namespace oru::filtering {

class ScaledImageSource::TileScaleJob : public imaging::ImageSourceJob {
public:
    TileScaleJob();
    TileScaleJob(const TileScaleJob& other) = default;

    // Class, target, version, region, destination; the source tiles and sourceRect are not
    // compared, so two jobs for one scaled tile merge.
    std::int32_t compare(const thread::DependentJob& other) const override;
    thread::DependentJob* clone() const override { return new TileScaleJob(*this); }
    // Pool when every source tile has CPU pixels, else the GL thread, which can read them back.
    std::int32_t precondition() override;
    std::uint64_t resultMemorySize() const override;
    text::FastString description() const override;
    // Throws ImagingException for a missing source tile or an unsupported pixel format.
    void compute() override;

    imaging::ImageTile::Ptr getResult() const;

    // Tile index, in the image's layout, of the supplier grid's cell (0, 0).
    math::Vec2i sourceTilesOffset{0, 0};
    imaging::TileSupplierGrid sourceTileGrid;
    // The produced tile in the scaled image.
    math::Recti region;
    imaging::ImageTile::Ptr result;
    bool destinationIsGpu = false;
    // Result of the transfer check of precondition: 0 all tiles in CPU memory, 1 some are not.
    std::int32_t transferStatus = 0;
    // The source pixels of region, measured from the top-left pixel of the grid's first tile.
    math::Recti sourceRect;
};

} // namespace oru::filtering
