/*
 * Serves an image row by row out of a buffer that holds one band, a strip of the full width and at
 * most one tile high. When the current band is used up, nextRow has loadBand fetch the next one
 * through readRegion, which also converts it. A region that fails gives null just as the end does,
 * so only rowsDelivered tells the two apart.
 */
#include "imgio/ImageRowReader.h"

#include <algorithm>
#include <cstring>

#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"
#include "imgio/ScanlineConverter.h"

namespace oru::imgio::detail {

using math::Recti;

namespace {

template <std::uint32_t PF>
bool copyOut(imaging::ImageTile& tile, std::uint8_t* dst, std::size_t stride, std::size_t rowBytes)
{
    auto storage = tile.getRawImageStorage();
    if (!storage)
        return false;
    auto view = storage->getData<PF>();
    if (!view)
        return false;
    for (int y = 0; y < view->height(); ++y)
        std::memcpy(dst + static_cast<std::size_t>(y) * stride, view->line(y), rowBytes);
    return true;
}

} // namespace

// With 1000 rows and tiles 256 high, the bands start at rows 0, 256, 512 and 768, and the last
// holds 232 rows.
ImageRowReader::ImageRowReader(const imaging::Image::Ptr& image, std::uint32_t format,
                               util::Function1<void, double> progress)
    : _image(image), _format(format), _rowBytes(static_cast<std::size_t>(image->size().x) * bytesPerPixel(format)),
      _bandHeight(std::max(1, std::min(image->tileLayout().tileSize.y, image->size().y))), _progress(std::move(progress))
{
}

bool ImageRowReader::readRegion(const imaging::Image& image, const Recti& rect, std::uint32_t format, std::uint8_t* dst,
                                std::size_t stride)
{
    imaging::ImageTile::Ptr tile = image.createTileFromRegion(rect, false, {});
    // copyOut takes rect.width() pixels from each line, so a tile of another size is turned away
    // before anything is copied.
    if (!tile || tile->size() != math::Vec2i(rect.width(), rect.height()))
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(rect.width()) * bytesPerPixel(format);
    switch (format) {
#define ORU_CASE(name)                                                                             \
    case imaging::Pf##name: return copyOut<imaging::Pf##name>(*tile, dst, stride, rowBytes);
        ORU_CASE(RGB8) ORU_CASE(RGB16) ORU_CASE(RGB16F) ORU_CASE(RGB32F) ORU_CASE(RGBA8) ORU_CASE(RGBA16)
        ORU_CASE(RGBA16F) ORU_CASE(RGBA32F) ORU_CASE(RGB32) ORU_CASE(RGBA32)
#undef ORU_CASE
    default: return false;
    }
}

bool ImageRowReader::loadBand(int y0)
{
    const int h = std::min(_bandHeight, _image->size().y - y0);
    _band.resize(_rowBytes * static_cast<std::size_t>(h));
    if (!readRegion(*_image, Recti(0, y0, _image->size().x, h), _format, _band.data(), _rowBytes))
        return false;
    // Set only after a successful read: on failure _next still lies outside the recorded band, so
    // another call tries the same band again.
    _bandStart = y0;
    _bandRows = h;
    return true;
}

const void* ImageRowReader::nextRow()
{
    if (_next >= _image->size().y)
        return nullptr;
    if (_bandStart < 0 || _next >= _bandStart + _bandRows) {
        if (!loadBand(_next))
            return nullptr;
        // Reported as a band loads, before its rows go out, so the last value stays below 1.
        if (_progress)
            _progress(static_cast<double>(_next) / _image->size().y);
    }
    const void* row = _band.data() + static_cast<std::size_t>(_next - _bandStart) * _rowBytes;
    ++_next;
    return row;
}

} // namespace oru::imgio::detail
