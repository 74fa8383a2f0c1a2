#pragma once
// An image source over one ready tile: an existing tile, or pixel data copied into a new tile.
// The whole image is that one tile.

#include <cstdint>

#include "imaging/ImageSource.h"

namespace oru::imaging {

template <class T, int C> class ImageData;

class SimpleImageSource : public ImageSource {
public:
    explicit SimpleImageSource(const ImageTile::Ptr& tile);
    explicit SimpleImageSource(const util::SharedPtr<ImageData<std::uint8_t, 4>>& data);  // PfRGBA8
    explicit SimpleImageSource(const util::SharedPtr<ImageData<std::uint16_t, 4>>& data); // PfRGBA16
    explicit SimpleImageSource(const util::SharedPtr<ImageData<std::uint8_t, 1>>& data);  // PfRed8
    explicit SimpleImageSource(const util::SharedPtr<ImageData<std::uint8_t, 3>>& data);  // PfRGB8
    explicit SimpleImageSource(const util::SharedPtr<ImageData<std::uint16_t, 3>>& data); // PfRGB16
    explicit SimpleImageSource(const util::SharedPtr<ImageData<float, 3>>& data);         // PfRGB32F
    explicit SimpleImageSource(const util::SharedPtr<ImageData<float, 4>>& data);         // PfRGBA32F
    // format: PfRed32F or PfLum32F.
    SimpleImageSource(const util::SharedPtr<ImageData<float, 1>>& data, PixelFormat format);

    TileLayout tileLayout() const override { return _layout; }
    void requestTiles(ImageTileGrid& grid, const TileIndexSet& tiles, bool fastFallback, TileVersionGrid* versions,
                      const RequestHandleCallback& onHandle) override;
    ImageTile::Ptr computeTile(std::int32_t column, std::int32_t row) override;

    const ImageTile::Ptr& tile() const { return _tile; }

private:
    ImageTile::Ptr _tile;
    TileLayout _layout;
};

} // namespace oru::imaging
