#pragma once
// The tiled filter for filters that need a fixed border of source pixels around every destination
// pixel, all sources sharing the first source's geometry. The tiling follows the first source's
// tile grid: one patch per tile interior, then the seams between neighbouring tiles, the corners
// where four meet, and the half seams and corners along the image edges.

#include "filtering/TiledFilter.h"

namespace oru::filtering {

class BorderTiledFilter : public TiledFilter
{
public:
    class ImageSource;

    using TiledFilter::TiledFilter;
};

class BorderTiledFilter::ImageSource : public TiledFilter::ImageSource
{
public:
    using TiledFilter::ImageSource::ImageSource;

    void createTiling(const FilterData& data, const math::Vec2i& imageSize) override;
    // Source pixels a destination pixel needs on each side (x, y).
    virtual math::Vec2i border(const FilterData& data) = 0;

    // The sub-tiles of destination rectangle d, all reading sourceRect from every used source.
    void addPatch(const FilterData& data, const math::Recti& sourceRect, const math::Recti& d,
                  const std::vector<math::Vec2i>& sourceSizes);
};

} // namespace oru::filtering
