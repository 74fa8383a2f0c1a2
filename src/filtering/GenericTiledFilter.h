#pragma once
// The tiled filter for filters that may read any area of their sources (as a GLSL program does):
// every source area a patch reads must fit one GPU texture. The tiling prefers patches that read
// whole source tiles, then covers what is left with the largest uncovered rectangles.

#include "filtering/TiledFilter.h"
#include "util/Function.h"

#include <vector>

namespace oru::filtering {

class GenericTiledFilter : public TiledFilter
{
public:
    class ImageSource;

    using TiledFilter::TiledFilter;
};

class GenericTiledFilter::ImageSource : public TiledFilter::ImageSource
{
public:
    ImageSource(const FilterReference& filter, const math::Vec2i& size, const Filter::ImageList& sources,
                const math::Vec2i& tileSize, imaging::PixelFormat pixelFormat, Mode mode);

    void createTiling(const FilterData& data, const math::Vec2i& imageSize) override;
    // Adds the sub-tiles of one destination rectangle, cut so that every source area fits; returns
    // the rectangle actually added (empty when nothing was).
    math::Recti addPatch(const FilterData& data, const math::Recti& dstrect);
    // Destination rectangles aligned to the tile grids of all used sources.
    void alignedCandidates(const FilterData& data, std::vector<math::Recti>& out);
    // In (0, 1]: how fully rect uses the source tiles it touches.
    float sourceTileUsage(const FilterData& data, const math::Recti& rect);

    void setMaxTileSize(const math::Vec2i& size) { _maxTileSize = size; }
    // The largest patch this source may make: maxSupportedSize() unless the source knows better.
    virtual math::Vec2i patchSizeLimit() const { return maxSupportedSize(); }

    // The largest texture, asked once per process on the first patch: (1024, 1024) unless the GPU
    // layer installed a provider (the renderer's maximal texture size) before.
    static void setMaxSupportedSizeProvider(const util::Function0<math::Vec2i>& provider);
    static math::Vec2i maxSupportedSize();
    // Forgets the size asked, so that the next patch asks again (tests).
    static void resetMaxSupportedSize();

private:
    math::Vec2i _maxTileSize{1024, 1024};
};

} // namespace oru::filtering
