#pragma once
// Packs small 8-bit RGBA images into a few large images of one size, in shelves (rows) from top
// to bottom, each a run of rectangles from the left. A handed-out image shows its rectangle of a
// large image; when its last pointer goes, the rectangle is free again.

#include "imaging/Image.h"
#include "math/Rect.h"
#include "text/FastString.h"
#include "text/Format.h"
#include "sync/Mutex.h"
#include "util/Function.h"
#include "util/SharedPtr.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <vector>

namespace oru::imaging {

class ImageTile;
template <class T, int C> class ImageData;

class SmallImageAllocator
{
public:
    struct Block
    {
        std::int32_t x0, y0, x1, y1;
        std::int32_t width() const { return x1 - x0; }
        std::int32_t height() const { return y1 - y0; }
    };

    class Row
    {
    public:
        using Blocks = std::list<Block>;
        Row(std::int32_t y, std::int32_t available, std::int32_t width) : y(y), available(available), width(width) {}
        // The new block, or invalidBlock() when it does not fit.
        Blocks::iterator allocate(std::int32_t w, std::int32_t h);
        Blocks::iterator invalidBlock() { return blocks.end(); }

        std::int32_t y;
        std::int32_t used = 0;
        std::int32_t available;
        std::int32_t width;
        Blocks blocks;
    };

    // Where an allocation went: the rectangle in the large image, and the large image's 1-based
    // position in images().
    struct Info
    {
        math::Recti rect;
        std::int32_t image = 0;
    };

    class PackedImage;

    explicit SmallImageAllocator(const math::Vec2i& imageSize);
    ~SmallImageAllocator();
    SmallImageAllocator(const SmallImageAllocator&) = delete;
    SmallImageAllocator& operator=(const SmallImageAllocator&) = delete;

    // An image of data's size showing the copied pixels; empty when data is larger than the large images.
    Image::Ptr allocate(const util::SharedPtr<ImageData<std::uint8_t, 4>>& data, Info* info = nullptr);
    // The whole image of every large image, in list order.
    std::vector<Image::Ptr> images() const;

private:
    mutable sync::Mutex _mutex;
    math::Vec2i _imageSize;
    // Shared with the release functions of handed-out images, so that a large image outlives the
    // allocator while any of its blocks is still out.
    std::list<std::shared_ptr<PackedImage>> _images;
};

class SmallImageAllocator::PackedImage : public std::enable_shared_from_this<PackedImage>
{
public:
    explicit PackedImage(const math::Vec2i& size);
    ~PackedImage();
    PackedImage(const PackedImage&) = delete;
    PackedImage& operator=(const PackedImage&) = delete;

    Image::Ptr allocate(const util::SharedPtr<ImageData<std::uint8_t, 4>>& data, Info* info);
    bool empty() const;
    const Image::Ptr& image() const { return _image; }
    // Rows and blocks, top to bottom, for the debug listing and tests.
    const std::vector<std::unique_ptr<Row>>& rows() const { return _rows; }
    void dump() const;

private:
    friend class SmallImageAllocator;

    Image::Ptr store(Row* row, Row::Blocks::iterator b, const util::SharedPtr<ImageData<std::uint8_t, 4>>& data,
                     Info* info);
    void release(Row* row, Row::Blocks::iterator b);

    mutable sync::Mutex _mutex;
    math::Vec2i _size;
    util::SharedPtr<ImageTile> _tile;
    Image::Ptr _image;
    std::vector<std::unique_ptr<Row>> _rows;
};

// Pixels to text for log messages (8-bit RGBA data and a pixel-format word). Empty by default.
using ImageFormatter =
    std::function<text::FastString(const util::SharedPtr<ImageData<std::uint8_t, 4>>&, std::int32_t)>;
void setImageFormatter(const ImageFormatter& formatter);

// Adds the image's pixels as text through the formatter; with no formatter the message is
// passed on unchanged.
text::FormatStream operator%(const text::FormatStream& f, const util::SharedPtr<ImageData<std::uint8_t, 4>>& data);
text::FormatStream operator%(const text::FormatStream& f, const Image::Ptr& image);

} // namespace oru::imaging
