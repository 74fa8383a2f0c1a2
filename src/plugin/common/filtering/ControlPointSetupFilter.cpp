/*
 * Finds which input tiles the control points need and builds one result image per pyramid level.
 * createResultImagePyramid gathers the inputs level by level and passes them to createImageSource,
 * which gets the actual source from the derived class. Later, collectSourceTiles asks
 * neighbourhoodTiles for the tiles, and that takes each position from clampedCenter. Code that
 * reads the pixels has to use the same clamped position, or it would look at pixels whose tiles
 * were not collected.
 */
#include "plugin/common/filtering/ControlPointSetupFilter.h"

#include "assert/Assert.h"

#include <algorithm>

namespace oru::plugin_common {

using math::Recti;
using math::Vec2i;

ControlPointSetupFilter::ControlPointSetupFilter(uint64_t maxHandleCount, bool cacheTiles)
    : filtering::GenericCPUFilter(maxHandleCount, cacheTiles)
{
    addSource("inputImage");
    const float zero2[2] = {0, 0}, one2[2] = {1, 1};
    // The three value arguments are default, minimum and maximum, so a new point sits at (0, 0)
    // and its components range up to 1.
    addHandleParameter("center", 2, zero2, zero2, one2);
    const float zero = 0, one = 1, diameter = 0.2f;
    addHandleParameter("diameter", 1, &diameter, &zero, &one);
    addHandleParameter("activated", 1, &one, &zero, &one);
    addHandleParameter("inking", 1, &zero, &zero, &one);
}

imaging::Image::Ptr ControlPointSetupFilter::createImageSource(const ImageList& sources)
{
    // Only the first source is mandatory; later entries may be null and are passed on as they are.
    if (!ORU_VERIFY(!sources.empty() && sources[0]))
        return {};
    const Vec2i tileSize = maxTileSize(sources);
    const Vec2i size = resultSize(sources);
    util::SharedPtr<imaging::ImageSource> source = createSource(selfReference(), size, sources, tileSize);
    if (!source)
        return {};
    return imaging::Image::create(source);
}

imaging::ImagePyramid::Ptr ControlPointSetupFilter::createResultImagePyramid(const PyramidList& sources)
{
    if (sources.empty() || !sources[0])
        return {};
    // Every level gets its own image, even though all have the same size: each samples its own input.
    const int32_t levels = sources[0]->levelCount();
    imaging::ImagePyramid::ImageList results;
    for (int32_t j = 0; j < levels; ++j) {
        ImageList images;
        // A missing pyramid leaves a null in its slot, so that an image's index still equals its
        // source index.
        for (const auto& p : sources)
            images.push_back(p ? p->getLevel(j) : imaging::Image::Ptr());
        imaging::Image::Ptr result = createImageSource(images);
        // One failed level drops the whole pyramid, so callers never get a result with levels
        // missing in between.
        if (!result)
            return {};
        results.push_back(result);
    }
    if (results.size() == 1)
        return imaging::ImagePyramid::fromImage(results.front());
    return imaging::ImagePyramid::fromImageList(results);
}

bool ControlPointSetupFilter::usesSource(const filtering::FilterData& data, const std::vector<Vec2i>&, int32_t) const
{
    return data.handleCount() != 0;
}

void ControlPointSetupFilter::clampedCenter(const filtering::FilterData& data, uint64_t handle, float& u, float& v)
{
    // Set first, so that a handle without a stored centre reads as (0, 0) instead of leaving the
    // outputs undefined.
    u = v = 0.0f;
    const int32_t pidx = data.handleParameterIndex("center");
    const filtering::FilterData::HandleParameterValue* center = data.handleParameterValues(handle, pidx);
    if (!center)
        return;
    // Values out of range are stored after an assertion; a point must still read only pixels of the image.
    u = std::clamp(center->values[0], 0.0f, 1.0f);
    v = std::clamp(center->values[1], 0.0f, 1.0f);
    // The negated equality also lets NaN in, since NaN equals nothing, not even itself. A
    // component of 1.25 has already become 1 here; a NaN is turned into 0 below, because
    // converting it to an integer pixel position would be undefined.
    if (!(u == center->values[0] && v == center->values[1])) {
        ORU_ASSERT_MSG(false, "clamp(relCenter, Vec2f(0, 0), Vec2f(1.f, 1.f)) == relCenter");
        if (!(u == u)) u = 0.0f;
        if (!(v == v)) v = 0.0f;
    }
}

Recti ControlPointSetupFilter::ImageSource::neighbourhoodTiles(const filtering::FilterData& data,
                                                               const imaging::TileLayout& layout,
                                                               imaging::TileIndexSet& tiles)
{
    const int32_t w = layout.imageSize.x, h = layout.imageSize.y;
    const int32_t tw = layout.tileSize.x, th = layout.tileSize.y;
    Recti rect(Vec2i(0, 0), Vec2i(0, 0));
    if (tw <= 0 || th <= 0)
        return rect;
    for (uint64_t id : data.handleIds()) {
        float u, v;
        clampedCenter(data, id, u, v);
        // First column of the neighbourhood. With w = 100, u = 0.5 gives columns 49 to 51; u = 0
        // gives -1 to 1 and u = 1 gives 99 to 101, of which the bounds check keeps 0 to 1 and 99.
        const int32_t px = static_cast<int32_t>(static_cast<float>(w) * u) - 1;
        const int32_t py = static_cast<int32_t>(static_cast<float>(h) * v) - 1;
        for (int32_t x = px; x <= px + 2; ++x)
            for (int32_t y = py; y <= py + 2; ++y) {
                if (x < 0 || y < 0 || x >= w || y >= h)
                    continue;
                // Rounding down matters for a pixel before the layout's origin: it gives -1 and is
                // skipped below, where plain division would round towards zero and pick tile 0.
                const Vec2i t(imaging::floor_div(x - layout.origin.x, tw), imaging::floor_div(y - layout.origin.y, th));
                if (t.x < 0 || t.y < 0 || t.x >= layout.tileCount.x || t.y >= layout.tileCount.y)
                    continue;
                const Recti r = layout.tileRect(t.x, t.y);
                rect = Recti(Vec2i(std::min(rect.mins.x, r.mins.x), std::min(rect.mins.y, r.mins.y)),
                             Vec2i(std::max(rect.maxs.x, r.maxs.x), std::max(rect.maxs.y, r.maxs.y)));
                tiles.insert(t);
            }
    }
    return rect;
}

Recti ControlPointSetupFilter::ImageSource::collectSourceTiles(const filtering::FilterData& data,
                                                               const std::vector<Vec2i>&, int32_t i, const Recti&,
                                                               imaging::TileIndexSet& tiles)
{
    ORU_ASSERT_MSG(i == 0, "sourceIndex == 0");
    return neighbourhoodTiles(data, sourceLayout(0), tiles);
}

} // namespace oru::plugin_common
