#pragma once
// Converts an RGB or RGBA image from one colour profile to another on the CPU: the filter samples
// the profile-to-profile transform on a colour cube once, and every tile interpolates its pixels
// trilinearly in that cube. The output mode can change the pixel format on the way.

#include "filtering/GenericCPUFilter.h"
#include "icc/ColorProfile.h"
#include "imaging/PixelFormat.h"
#include "sync/Mutex.h"

#include <memory>

namespace oru::icc {
class ColorCube;
}

namespace oru::filtering {

// The sampled transforms of one pair of profiles, made on first use and shared by every tile of
// every image of the filter: sampling costs as much as converting a large tile.
class ColorCubeCache {
public:
    ColorCubeCache(icc::ColorProfile::Ptr source, icc::ColorProfile::Ptr destination);
    // The cube of `samples` points per axis; empty without both profiles.
    std::shared_ptr<const icc::ColorCube> cube(std::int32_t samples);

private:
    icc::ColorProfile::Ptr _source;
    icc::ColorProfile::Ptr _destination;
    sync::Mutex _mutex;
    std::shared_ptr<const icc::ColorCube> _small;
    std::shared_ptr<const icc::ColorCube> _large;
    std::int32_t _smallSamples = 0;
    std::int32_t _largeSamples = 0;
};

// The output mode that makes ColorManagementFilterCPU produce pf: 1 RGBA8, 2 RGBA16, 3 RGB8,
// 4 RGB16, 0 (the input's own format) for every other one.
std::int32_t colorManagementOutputMode(imaging::PixelFormat pf);

class ColorManagementFilterCPU : public GenericCPUFilter {
public:
    class ImageSource;
    class Task;

    // Mode 0 (and above 6) keeps the input's format; 1 to 4 as colorManagementOutputMode; 5 and 6
    // give 8 or 16 bits with the input's three or four channels.
    ColorManagementFilterCPU(const icc::ColorProfile::Ptr& source, const icc::ColorProfile::Ptr& destination,
                             bool cachesTiles, std::int32_t outputMode);

    math::Vec2i resultSize(const ImageList& sources) const override;
    // The input's own tile size, so result tiles line up with input tiles.
    math::Vec2i maxTileSize(const ImageList& sources) const override;
    // No image for modes 5 and 6 on an input of other than three or four channels.
    imaging::Image::Ptr createImageSource(const ImageList& sources) override;

    std::int32_t outputMode() const { return _outputMode; }
    // The format the mode gives for an input of format pf; PfInvalid when it gives none.
    static imaging::PixelFormat resultPixelFormat(std::int32_t mode, imaging::PixelFormat pf);

private:
    icc::ColorProfile::Ptr _source;
    icc::ColorProfile::Ptr _destination;
    std::int32_t _outputMode;
    std::shared_ptr<ColorCubeCache> _cubes;
};

class ColorManagementFilterCPU::ImageSource : public GenericCPUFilter::ImageSource {
public:
    ImageSource(const FilterReference& filter, const math::Vec2i& size, const Filter::ImageList& sources,
                const math::Vec2i& tileSize, imaging::PixelFormat pixelFormat, const icc::ColorProfile::Ptr& source,
                const icc::ColorProfile::Ptr& destination, std::int32_t outputMode,
                std::shared_ptr<ColorCubeCache> cubes);

    FilterTask::Ptr createTask(const FilterTaskInfo& info) override;
    // The input at the destination's own position.
    math::Recti collectSourceTiles(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                                   const math::Recti& dst, imaging::TileIndexSet& tiles) override;

private:
    icc::ColorProfile::Ptr _sourceProfile;
    icc::ColorProfile::Ptr _destinationProfile;
    std::int32_t _outputMode;
    std::shared_ptr<ColorCubeCache> _cubes;
};

class ColorManagementFilterCPU::Task : public GenericCPUFilter::Task {
public:
    Task(FilterImageSource* source, const TaskInfo& info, const icc::ColorProfile::Ptr& sourceProfile,
         const icc::ColorProfile::Ptr& destinationProfile, std::int32_t outputMode,
         std::shared_ptr<ColorCubeCache> cubes);

    void compute(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUSourceTileMap>& sourceTiles,
                 const FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                 const std::vector<math::Vec2i>& sourceOffsets) override;

private:
    template <std::uint32_t PF>
    void apply(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUSourceTileMap>& sourceTiles);

    icc::ColorProfile::Ptr _sourceProfile;
    icc::ColorProfile::Ptr _destinationProfile;
    std::int32_t _outputMode;
    std::shared_ptr<ColorCubeCache> _cubes;
};

} // namespace oru::filtering
