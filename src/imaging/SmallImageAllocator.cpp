/*
 * Copies small pixel blocks into large RGBA8 tiles and hands out sub-images of them. The allocator
 * tries its large images in list order and appends a new one when none has room; a large image
 * tries its rows in order and then opens a new row under the last. Each handed-out image carries a
 * release function that gives its block back. Locks are taken in one order, the allocator's mutex
 * before a large image's, and a release takes only the latter. The log operators at the end turn
 * images into text through one process-wide formatter.
 */
#include "imaging/SmallImageAllocator.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "imaging/PixelFormat.h"
#include "imaging/RawImageStorage.h"

#include <mutex>

namespace oru::imaging {

SmallImageAllocator::Row::Blocks::iterator SmallImageAllocator::Row::allocate(std::int32_t w, std::int32_t h)
{
    if (h > available)
        return invalidBlock();
    if (blocks.empty()) {
        if (w > width)
            return invalidBlock();
        used = h;
        return blocks.insert(blocks.end(), Block{0, 0, w, h});
    }
    // First fit in the gaps after each block; the space left of the first block is never used.
    for (auto it = blocks.begin(); it != blocks.end(); ++it) {
        // The list stays sorted by x because a new block goes in right before next. In a row 100
        // wide with blocks at 0..30 and 50..80, w = 20 lands at 30..50, while w = 25 finds gaps of
        // only 20 and 20 and fails.
        auto next = std::next(it);
        const std::int32_t x = it->x1;
        const std::int32_t end = next == blocks.end() ? width : next->x0;
        if (end - x >= w) {
            used = std::max(used, h);
            return blocks.insert(next, Block{x, 0, x + w, h});
        }
    }
    return invalidBlock();
}

SmallImageAllocator::PackedImage::PackedImage(const math::Vec2i& size)
    : _size(size), _tile(ImageTile::create(size, PfRGBA8)), _image(Image::fromTile(_tile))
{
}

SmallImageAllocator::PackedImage::~PackedImage()
{
    sync::ScopedLock lock(_mutex);
    // The release function of each stored block holds a shared pointer to this object, so no block
    // should be left when the last owner goes.
    ORU_ASSERT(empty());
    _rows.clear();
}

// Takes no lock itself: callers hold _mutex. No rows means no blocks, since release drops empty
// rows from the end.
bool SmallImageAllocator::PackedImage::empty() const
{
    return _rows.empty();
}

Image::Ptr SmallImageAllocator::PackedImage::allocate(const util::SharedPtr<ImageData<std::uint8_t, 4>>& data,
                                                      Info* info)
{
    sync::ScopedLock lock(_mutex);
    const std::int32_t w = data->width(), h = data->height();
    if (_size.x < w || _size.y < h)
        return Image::Ptr();
    if (_rows.empty()) {
        _rows.push_back(std::make_unique<Row>(0, _size.y, _size.x));
        Row* row = _rows.back().get();
        auto b = row->allocate(w, h);
        if (!ORU_VERIFY(b != row->invalidBlock())) {
            _rows.pop_back();
            return Image::Ptr();
        }
        return store(row, b, data, info);
    }
    for (auto& row : _rows) {
        auto b = row->allocate(w, h);
        if (b != row->invalidBlock())
            return store(row.get(), b, data, info);
    }
    Row* last = _rows.back().get();
    // Height left under the tallest block the last row has held since it was last empty. With a
    // large image 256 high and a last row at y = 40 with used = 24, rest is 192 and the new row
    // starts at y = 64.
    const std::int32_t rest = _size.y - last->y - last->used;
    if (rest < h)
        return Image::Ptr();
    // Closes the old last row at its used height; otherwise a taller block could later be placed
    // there and overlap the new row.
    last->available = last->used;
    _rows.push_back(std::make_unique<Row>(last->y + last->used, rest, _size.x));
    Row* row = _rows.back().get();
    auto b = row->allocate(w, h);
    if (!ORU_VERIFY(b != row->invalidBlock()))
        return Image::Ptr();
    return store(row, b, data, info);
}

Image::Ptr SmallImageAllocator::PackedImage::store(Row* row, Row::Blocks::iterator b,
                                                   const util::SharedPtr<ImageData<std::uint8_t, 4>>& data, Info* info)
{
    ORU_ASSERT(data->width() == b->width());
    ORU_ASSERT(data->height() == b->height());
    // Block coordinates are relative to their row, so the row's y is added to get a place in the
    // large image.
    const math::Recti rect(math::Vec2i(b->x0, row->y + b->y0), math::Vec2i(b->x1, row->y + b->y1));
    auto target = _tile->getDataTargetRGBA8();
    target->copyRectFrom(rect.mins, data, math::Recti(0, 0, data->width(), data->height()));
    // The release function holds the large image, so it stays valid even past its allocator.
    std::shared_ptr<PackedImage> self = shared_from_this();
    // The captured row pointer and iterator stay valid until the release: rows are held by
    // unique_ptr, so growth of the vector does not move them, list iterators survive changes to
    // other blocks, and a row that still has a block is not removed.
    Image::Ptr result = _image->subImage(rect, util::Function0<void>([self, row, b] { self->release(row, b); }));
    if (info)
        info->rect = rect;
    return result;
}

void SmallImageAllocator::PackedImage::release(Row* row, Row::Blocks::iterator b)
{
    sync::ScopedLock lock(_mutex);
    row->blocks.erase(b);
    // Only rows at the end are dropped. A row emptied in the middle keeps its y and height for
    // reuse, and goes once all rows below it are gone.
    if (!_rows.empty() && _rows.back().get() == row) {
        while (!_rows.empty() && _rows.back()->blocks.empty())
            _rows.pop_back();
    }
}

void SmallImageAllocator::PackedImage::dump() const
{
    sync::ScopedLock lock(_mutex);
    for (const auto& row : _rows)
        for (const auto& b : row->blocks) {
            const math::Recti rect(math::Vec2i(b.x0, row->y + b.y0), math::Vec2i(b.x1, row->y + b.y1));
            if (Image::Ptr sub = _image->subImage(rect))
                ORU_LOG(debug::LogInfo, "block (%*x%*): %*") % b.width() % b.height() % sub;
        }
}

SmallImageAllocator::SmallImageAllocator(const math::Vec2i& imageSize) : _imageSize(imageSize) {}

SmallImageAllocator::~SmallImageAllocator()
{
    sync::ScopedLock lock(_mutex);
    _images.remove_if([](const std::shared_ptr<PackedImage>& p) {
        sync::ScopedLock inner(p->_mutex);
        return p->empty();
    });
    ORU_ASSERT(_images.empty());
    _images.clear();
}

Image::Ptr SmallImageAllocator::allocate(const util::SharedPtr<ImageData<std::uint8_t, 4>>& data, Info* info)
{
    sync::ScopedLock lock(_mutex);
    if (!ORU_VERIFY(data->width() <= _imageSize.x && data->height() <= _imageSize.y))
        return Image::Ptr();
    std::int32_t k = 0;
    for (auto it = _images.begin(); it != _images.end(); ++it) {
        ++k;
        if (Image::Ptr ret = (*it)->allocate(data, info)) {
            for (auto after = std::next(it); after != _images.end();) {
                bool isEmpty;
                {
                    // This lock must end before the erase, which may destroy the large image,
                    // whose destructor locks the same mutex. The allocator's own mutex keeps new
                    // blocks out in between.
                    sync::ScopedLock inner((*after)->_mutex);
                    isEmpty = (*after)->empty();
                }
                after = isEmpty ? _images.erase(after) : std::next(after);
            }
            if (info)
                info->image = k;
            return ret;
        }
    }
    _images.push_back(std::make_shared<PackedImage>(_imageSize));
    Image::Ptr ret = _images.back()->allocate(data, info);
    if (info)
        info->image = static_cast<std::int32_t>(_images.size());
    ORU_ASSERT(ret);
    return ret;
}

std::vector<Image::Ptr> SmallImageAllocator::images() const
{
    sync::ScopedLock lock(_mutex);
    std::vector<Image::Ptr> out;
    for (const auto& p : _images)
        out.push_back(p->image());
    return out;
}

namespace {

std::mutex formatterMutex;
ImageFormatter& formatterSlot()
{
    static ImageFormatter formatter;
    return formatter;
}

ImageFormatter currentFormatter()
{
    // Returns a copy, so the formatter runs without this mutex held.
    std::lock_guard<std::mutex> lock(formatterMutex);
    return formatterSlot();
}

} // namespace

void setImageFormatter(const ImageFormatter& formatter)
{
    std::lock_guard<std::mutex> lock(formatterMutex);
    formatterSlot() = formatter;
}

text::FormatStream operator%(const text::FormatStream& f, const util::SharedPtr<ImageData<std::uint8_t, 4>>& data)
{
    const ImageFormatter formatter = currentFormatter();
    if (!formatter || !data)
        return f;
    return f.add(formatter(data, PfRGBA8));
}

text::FormatStream operator%(const text::FormatStream& f, const Image::Ptr& image)
{
    const ImageFormatter formatter = currentFormatter();
    // The tile is only made when someone will read it: making it is a blocking request.
    if (!formatter || !image)
        return f;
    const math::Vec2i size = image->size();
    ImageTile::Ptr tile = image->createTileFromRegion(math::Recti(0, 0, size.x, size.y), false, {});
    if (!tile)
        return f;
    return f.add(formatter(tile->getDataRGBA8(), PfRGBA8));
}

} // namespace oru::imaging
