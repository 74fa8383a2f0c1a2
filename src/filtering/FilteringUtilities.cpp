#include "filtering/FilteringUtilities.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "imaging/ImagingException.h"
#include "imaging/TilingImageSource.h"

namespace oru::filtering {

imaging::Image::Ptr computeWholeImage(const imaging::Image::Ptr& image)
{
    const imaging::ImageSource::Ptr& source = image->source();
    const imaging::TileLayout layout = source->tileLayout();
    const int32_t src_tile_rows = layout.tileCount.y;
    const int32_t src_tile_cols = layout.tileCount.x;
    if (!ORU_VERIFY(src_tile_rows > 0 && src_tile_cols > 0))
        return imaging::Image::Ptr();

    imaging::TileIndexSet all;
    layout.allTiles(all);
    imaging::ImageTileGrid grid;
    grid.resize(static_cast<uint64_t>(src_tile_cols), static_cast<uint64_t>(src_tile_rows));
    try {
        source->requestTiles(grid, all, false, nullptr, imaging::RequestHandleCallback());
    } catch (const imaging::ImagingException& e) {
        // A failed tile job ends the request; callers get no image rather than one with a hole.
        ORU_LOG(debug::LogError, "Computing a whole image failed: %*") % e.what();
        return imaging::Image::Ptr();
    }

    imaging::ImageSource::Ptr tiles =
        imaging::TilingImageSource::create(source->size(), layout.tileSize, grid, source->pixelFormat());
    if (!tiles) {
        // A tile that did not arrive must not turn into a black patch of a "computed" image.
        ORU_LOG(debug::LogError, "Computing a whole image failed: a tile of %*x%* tiles is missing or malformed")
            % src_tile_cols % src_tile_rows;
        return imaging::Image::Ptr();
    }
    return imaging::Image::create(tiles);
}

imaging::ImagePyramid::Ptr computeWholePyramid(const imaging::ImagePyramid::Ptr& pyramid)
{
    imaging::ImagePyramid::ImageList dst_images;
    for (int32_t i = 0; i < pyramid->levelCount(); ++i)
        dst_images.push_back(computeWholeImage(pyramid->getLevel(i)));
    if (pyramid->isSingleImage()) {
        ORU_ASSERT(dst_images.size() == 1);
        return imaging::ImagePyramid::fromImage(dst_images.front());
    }
    return imaging::ImagePyramid::fromLevels(dst_images);
}

} // namespace oru::filtering
