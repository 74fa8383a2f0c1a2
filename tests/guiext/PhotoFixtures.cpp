/*
 * Turns a JPEG into one flat RGB8 buffer and makes simple test pictures from such a buffer or from
 * a constant. Loading reads the header, builds a tiled image and copies each tile's visible rows
 * into place; a failed header or a tile in another format gives an empty pointer.
 */
#include "PhotoFixtures.h"

#include "BuildPaths.h"
#include "filesystem/RandomAccessFile.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"
#include "imgio/JpegLoader.h"

#include <algorithm>
#include <cstring>

namespace oru::guiext::test {

std::string samplePhotoPath(const char* name)
{
    return std::string(ORU_SAMPLE_PHOTOS_DIR) + "/" + name;
}

RGB8::Ptr loadPhoto(const std::string& path)
{
    // Declared before the loader, which is given its address, so it outlives the loader.
    filesystem::RandomAccessFileStd file(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    imgio::JpegLoader loader(&file);
    if (!loader.readHeader())
        return {};
    const imaging::Image::Ptr image = imaging::Image::create(loader.load(imgio::ProgressFunction()));
    const imaging::TileLayout layout = image->tileLayout();
    auto out = RGB8::create(image->size().x, image->size().y);
    for (int r = 0; r < layout.tileCount.y; ++r)
        for (int c = 0; c < layout.tileCount.x; ++c) {
            const imaging::ImageTile::Ptr tile = image->getTile(c, r, false, nullptr, imaging::RequestHandleCallback());
            if (tile->pixelFormat() != imaging::PfRGB8)
                return {};
            const auto data = tile->getRawImageStorage()->getData<imaging::PfRGB8>();
            // Edge tiles can reach past the image, so the tile is clipped to it before copying.
            const math::Recti rect = layout.tileRect(c, r) & math::Recti(image->size());
            // Tile pixels count from the tile's own corner: with a tile starting at x = 256, image
            // column 256 is its column 0.
            for (int y = rect.mins.y; y < rect.maxs.y; ++y)
                std::memcpy(out->pixelAt(rect.mins.x, y),
                            data->pixelAt(rect.mins.x - layout.tileRect(c, r).mins.x,
                                          y - layout.tileRect(c, r).mins.y),
                            size_t(rect.width()) * 3);
        }
    return out;
}

RGB8::Ptr overExposed(const RGB8& photo, float gain)
{
    auto out = RGB8::create(photo.width(), photo.height());
    for (int y = 0; y < photo.height(); ++y) {
        const std::uint8_t* s = photo.pixelAt(0, y);
        std::uint8_t* d = out->pixelAt(0, y);
        // Adding 0.5 rounds to nearest, and the minimum is taken before the cast because a float
        // too large for a byte has no defined result. At gain 2, 100 gives 200 and 200 gives 255.
        for (int i = 0; i < 3 * photo.width(); ++i)
            d[i] = std::uint8_t(std::min(255.0f, float(s[i]) * gain + 0.5f));
    }
    return out;
}

RGB8::Ptr greyCard(int width, int height, std::uint8_t level)
{
    auto out = RGB8::create(width, height);
    for (int y = 0; y < height; ++y)
        std::memset(out->pixelAt(0, y), level, size_t(width) * 3);
    return out;
}

long long clippedWhitePixels(const RGB8& photo)
{
    long long n = 0;
    for (int y = 0; y < photo.height(); ++y) {
        const std::uint8_t* p = photo.pixelAt(0, y);
        for (int x = 0; x < photo.width(); ++x, p += 3)
            n += p[0] == 255 && p[1] == 255 && p[2] == 255;
    }
    return n;
}

} // namespace oru::guiext::test
