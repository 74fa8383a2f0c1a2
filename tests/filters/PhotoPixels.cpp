/*
 * Decodes a JPEG of the sample folder into a tiled image and flattens the tiles into one gapless
 * RGB array. The header is read first, then the whole picture, and each tile is copied row by row
 * to its place.
 */
#include "PhotoPixels.h"

#include "BuildPaths.h"
#include "filesystem/RandomAccessFile.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"
#include "imgio/JpegLoader.h"

#include <algorithm>
#include <string>

namespace oru::test_photos {

std::vector<std::uint8_t> rgb8(const char* name, math::Vec2i& size)
{
    const std::string path = std::string(ORU_SAMPLE_PHOTOS_DIR) + "/" + name;
    filesystem::RandomAccessFileStd file(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    imgio::JpegLoader loader(&file);
    // A failed header read returns before `size` is written, so a caller must test the array for
    // emptiness before using the size.
    if (!loader.readHeader())
        return {};
    const imaging::Image::Ptr image = imaging::Image::create(loader.load(imgio::ProgressFunction()));
    size = image->size();
    std::vector<std::uint8_t> out(std::size_t(size.x) * std::size_t(size.y) * 3);
    const imaging::TileLayout layout = image->tileLayout();
    for (int r = 0; r < layout.tileCount.y; ++r)
        for (int c = 0; c < layout.tileCount.x; ++c) {
            const auto tile = image->getTile(c, r, false, nullptr, imaging::RequestHandleCallback());
            const auto data = tile->getRawImageStorage()->getData<imaging::PfRGB8>();
            const math::Recti full = layout.tileRect(c, r);
            // The tile is cut to the image, which keeps the copy inside `out` when a tile's
            // rectangle reaches past the right or bottom edge.
            const math::Recti rect = full & math::Recti(size);
            for (int y = rect.mins.y; y < rect.maxs.y; ++y)
                std::copy_n(data->pixelAt(rect.mins.x - full.mins.x, y - full.mins.y), rect.width() * 3,
                            &out[(std::size_t(y) * std::size_t(size.x) + std::size_t(rect.mins.x)) * 3]);
        }
    return out;
}

} // namespace oru::test_photos
