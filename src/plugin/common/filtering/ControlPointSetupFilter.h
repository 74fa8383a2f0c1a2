#pragma once
// Turns a filter's control points into a small parameter image that other filters read like any
// image. This base declares the input, the four handle parameters every point has, which input
// tiles a point needs (its 3 x 3 neighbourhood) and one result per pyramid level; the derived
// class gives the image size, its extra handle parameters and the task writing the pixels.

#include "filtering/GenericCPUFilter.h"

#include <cstdint>
#include <vector>

namespace oru::plugin_common {

class ControlPointSetupFilter : public filtering::GenericCPUFilter
{
public:
    class ImageSource;

    ControlPointSetupFilter(uint64_t maxHandleCount, bool cacheTiles);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
    imaging::ImagePyramid::Ptr createResultImagePyramid(const PyramidList& sources) override;
    // Without control points the input is never requested.
    bool usesSource(const filtering::FilterData& data, const std::vector<math::Vec2i>& sourceSizes,
                    int32_t i) const override;

    // Makes the derived class's image source.
    virtual util::SharedPtr<imaging::ImageSource> createSource(const filtering::FilterReference& filter,
                                                               const math::Vec2i& size, const ImageList& sources,
                                                               const math::Vec2i& tileSize) = 0;

    // The centre of a handle as the tasks use it: each component limited to [0, 1].
    static void clampedCenter(const filtering::FilterData& data, uint64_t handle, float& u, float& v);
};

class ControlPointSetupFilter::ImageSource : public filtering::GenericCPUFilter::ImageSource
{
public:
    using filtering::GenericCPUFilter::ImageSource::ImageSource;

    // The input tiles holding the in-image pixels of every handle's 3 x 3 neighbourhood; the
    // rectangle reaches from the origin to the far corner of the farthest of them.
    math::Recti collectSourceTiles(const filtering::FilterData& data, const std::vector<math::Vec2i>& sourceSizes,
                                   int32_t i, const math::Recti& dst, imaging::TileIndexSet& tiles) override;

    // The same for a layout; independent of the destination tile.
    static math::Recti neighbourhoodTiles(const filtering::FilterData& data, const imaging::TileLayout& layout,
                                          imaging::TileIndexSet& tiles);
};

} // namespace oru::plugin_common
