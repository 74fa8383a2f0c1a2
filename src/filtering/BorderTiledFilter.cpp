/*
 * Cuts the output into patches along the first source's tile grid, so that a tile's interior is
 * computed from that tile alone and the strips around tile borders are handled apart. createTiling
 * derives the destination rectangles from border() and clips them to the image. addPatch then
 * drops the empty ones and has every source read the same rectangle.
 */
#include "filtering/BorderTiledFilter.h"

#include <algorithm>

namespace oru::filtering {

void BorderTiledFilter::ImageSource::createTiling(const FilterData& data, const math::Vec2i& imageSize)
{
    resetTiles(imageSize);
    const std::vector<math::Vec2i> sizes = sourceSizes();
    const int32_t W = imageSize.x, H = imageSize.y;
    const math::Recti image(imageSize);
    // With no sources the filter's own layout supplies the grid.
    const imaging::TileLayout L = _sources.empty() ? _layout : _sources[0].layout;
    const int32_t cols = L.tileCount.x, rows = L.tileCount.y;

    for (int32_t j = 0; j < rows; ++j)
        for (int32_t k = 0; k < cols; ++k) {
            const math::Recti t = L.tileRect(k, j);
            addPatch(data, t, getOutputRect(data, sizes, 0, t) & image, sizes);
        }

    const math::Vec2i b = border(data);
    auto seam = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        const math::Recti s(math::Vec2i(std::max(x0, 0), std::max(y0, 0)), math::Vec2i(std::min(x1, W), std::min(y1, H)));
        if (!s.empty())
            addPatch(data, getInputRect(data, sizes, 0, s), s, sizes);
    };
    // Column -1 yields the half seam at the left image edge. With a border of 2 and a tile
    // spanning x 0 to 256, the seam covers 254 to 258; a column -1 that ends at 0 gives -2 to 2,
    // clipped to 0 to 2.
    if (b.x > 0)
        for (int32_t j = 0; j < rows; ++j)
            for (int32_t k = -1; k < cols; ++k) {
                const math::Recti t = L.tileRect(k, j);
                seam(t.maxs.x - b.x, t.mins.y + b.y, t.maxs.x + b.x, t.maxs.y - b.y);
            }
    if (b.y > 0)
        for (int32_t j = -1; j < rows; ++j)
            for (int32_t k = 0; k < cols; ++k) {
                const math::Recti t = L.tileRect(k, j);
                seam(t.mins.x + b.x, t.maxs.y - b.y, t.maxs.x - b.x, t.maxs.y + b.y);
            }
    // When one border is 0, the other direction's seams already run the full tile length, so no
    // corner is left over.
    if (b.x > 0 && b.y > 0)
        for (int32_t j = -1; j < rows; ++j)
            for (int32_t k = -1; k < cols; ++k) {
                const math::Recti t = L.tileRect(k, j);
                seam(t.maxs.x - b.x, t.maxs.y - b.y, t.maxs.x + b.x, t.maxs.y + b.y);
            }
}

void BorderTiledFilter::ImageSource::addPatch(const FilterData& data, const math::Recti& sourceRect, const math::Recti& d,
                                              const std::vector<math::Vec2i>&)
{
    if (d.empty())
        return;
    appendSubTiles(data, d, std::vector<math::Recti>(_sources.size(), sourceRect));
}

} // namespace oru::filtering
