/*
 * Pixels cross here between RGBA bytes and the 32-bit words of GdiBitmap, in both directions.
 * imageToBitmap fetches an image's data as one tile and leaves the packing to imageDataToBitmap,
 * while iconToImage goes the other way and builds alpha from a mask. Nothing is kept between
 * calls, and empty sizes or missing data yield null.
 */
#include "gui/x11/ImageFunctions.h"

#include "assert/Assert.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"

#include <algorithm>

namespace oru::gui {

std::shared_ptr<GdiBitmap> imageToBitmap(const util::SharedPtr<imaging::Image>& image)
{
    if (!image)
        return nullptr;
    const math::Vec2i size = image->size();
    if (size.x <= 0 || size.y <= 0)
        return nullptr;
    const Recti whole(math::Vec2i(0, 0), size);
    const imaging::ImageTile::Ptr tile = image->createTileFromRegion(whole, false, imaging::RequestHandleCallback());
    if (!tile)
        return nullptr;
    const auto data = tile->getDataRGBA8();
    if (!data)
        return nullptr;
    // The size comes from the delivered data, not from the image, so the bitmap has exactly the
    // rows and columns the tile gave.
    return imageDataToBitmap(*data, Recti(math::Vec2i(0, 0), math::Vec2i(data->width(), data->height())));
}

std::shared_ptr<GdiBitmap> imageDataToBitmap(const imaging::ImageData<std::uint8_t, 4>& data, const Recti& rect)
{
    const std::int32_t w = rect.width(), h = rect.height();
    if (w <= 0 || h <= 0)
        return nullptr;
    auto bitmap = std::make_shared<GdiBitmap>();
    bitmap->width = w;
    bitmap->height = h;
    bitmap->pixels.assign(std::size_t(w) * std::size_t(h), 0);
    // The source's part that lies in the bitmap; the rest stays transparent black.
    const std::int32_t cw = std::min(w, data.width()), ch = std::min(h, data.height());
    for (std::int32_t y = 0; y < ch; ++y) {
        const std::uint8_t* in = data.line(y);
        std::uint32_t* out = &bitmap->pixels[std::size_t(y) * std::size_t(w)];
        for (std::int32_t x = 0; x < cw; ++x, in += 4) {
            const std::uint32_t a = in[3];
            // Premultiplied with a shift, as the system's bitmaps expect it.
            const std::uint32_t r = (in[0] * a) >> 8, g = (in[1] * a) >> 8, b = (in[2] * a) >> 8;
            // With alpha 128, a red of 200 becomes 200 * 128 >> 8 = 100, and the word for pure red
            // is 0x80640000.
            out[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return bitmap;
}

util::SharedPtr<imaging::Image> iconToImage(const GdiMaskBitmap* mask, const GdiBitmap* color)
{
    if (!ORU_VERIFY(mask))
        return {};
    const std::int32_t w = mask->width;
    const std::int32_t h = color ? mask->height : mask->height / 2;
    // A row needs its bits rounded up to whole bytes: 17 pixels take (17 + 7) / 8 = 3 bytes.
    if (w <= 0 || h <= 0 || mask->bytesPerRow < (w + 7) / 8)
        return {};
    // Without colour the XOR mask follows the AND mask's h rows.
    const std::size_t rows = color ? std::size_t(h) : std::size_t(h) * 2;
    // Checked once here because the bit lambda below indexes the mask without a test of its own.
    if (mask->bits.size() < rows * std::size_t(mask->bytesPerRow))
        return {};
    if (color) {
        if (!ORU_VERIFY(color->width == w && color->height == h))
            return {};
        if (color->pixels.size() < std::size_t(w) * std::size_t(h))
            return {};
    }
    const auto bit = [&](std::size_t row, std::int32_t x) {
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 of the row, shifted down by
        // 5.
        const std::uint8_t byte = mask->bits[row * std::size_t(mask->bytesPerRow) + std::size_t(x / 8)];
        return (byte >> (7 - x % 8)) & 1;
    };
    auto data = imaging::ImageData<std::uint8_t, 4>::create(w, h);
    for (std::int32_t y = 0; y < h; ++y) {
        std::uint8_t* out = data->line(y);
        for (std::int32_t x = 0; x < w; ++x, out += 4) {
            // A set AND bit means the screen shows through, so it becomes alpha 0; the colour
            // word's own alpha byte is not used.
            out[3] = bit(std::size_t(y), x) ? 0 : 255;
            if (color) {
                const std::uint32_t p = color->pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)];
                out[0] = std::uint8_t(p >> 16);
                out[1] = std::uint8_t(p >> 8);
                out[2] = std::uint8_t(p);
            } else {
                const std::uint8_t v = bit(std::size_t(h + y), x) ? 255 : 0;
                out[0] = out[1] = out[2] = v;
            }
        }
    }
    return imaging::Image::fromImageData(data);
}

} // namespace oru::gui
