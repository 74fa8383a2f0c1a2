#pragma once
// Conversions between toolkit images and the 32-bit bitmaps of menu item images, cursors and drag
// cursors on the software side of the window system.

#include "gui/GuiGeometry.h"
#include "util/SharedPtr.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace oru::imaging {
class Image;
template <class T, int C> class ImageData;
} // namespace oru::imaging

namespace oru::gui {

// Top-down rows of premultiplied words 0xAARRGGBB (bytes blue, green, red, alpha), `width` words a row.
struct GdiBitmap
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;
};

// A monochrome bitmap: bit (7 - x mod 8) of byte x / 8 of a row, rows `bytesPerRow` apart.
struct GdiMaskBitmap
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bytesPerRow = 0;
    std::vector<std::uint8_t> bits;
};

// Null for a null image or when no bitmap can be made.
std::shared_ptr<GdiBitmap> imageToBitmap(const util::SharedPtr<imaging::Image>& image);
std::shared_ptr<GdiBitmap> imageDataToBitmap(const imaging::ImageData<std::uint8_t, 4>& data, const Recti& rect);
// An icon's AND mask and 32-bit colour bitmap (or none: the mask then stacks the AND mask above
// the XOR mask, and the image is half its height) as an RGBA8 image.
util::SharedPtr<imaging::Image> iconToImage(const GdiMaskBitmap* mask, const GdiBitmap* color);

} // namespace oru::gui
