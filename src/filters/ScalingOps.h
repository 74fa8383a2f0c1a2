#pragma once
// Whole-image scaling operations over tile grids of pixel views.

#include <cstdint>
#include <cstring>
#include <string>

#include "assert/Assert.h"
#include "exception/Exception.h"
#include "imaging/Half.h"
#include "imaging/Image.h"
#include "imaging/ImageScalingOps.h"
#include "imaging/ImageTile.h"
#include "imaging/PixelIterator.h"
#include "imaging/RawImageStorage.h"
#include "math/Rect.h"

namespace oru::filters {

// The pixels of source tile t; `operation` opens the error when the source cannot deliver the tile.
inline util::SharedPtr<imaging::RawImageStorage> sourceStorage(imaging::Image& image, const math::Vec2i& t,
                                                               const char* operation)
{
    imaging::ImageTile::Ptr in = image.getTile(t.x, t.y, false, nullptr, imaging::RequestHandleCallback());
    util::SharedPtr<imaging::RawImageStorage> storage = in ? in->getRawImageStorage() : nullptr;
    if (!storage)
        throw Exception(std::string(operation) + ": source tile (" + std::to_string(t.x) + ", " +
                        std::to_string(t.y) + ") could not be delivered");
    return storage;
}

// Copies a rectangle into one of the same size, sample for sample as stored bit patterns, so NaN
// payloads and negative zeros arrive unchanged. The rectangles may lie anywhere in their grids.
// Callers instantiate it for the formats they copy: compiling it for every format in the library
// cost half a minute of every sanitizer build for formats that nothing copied.
template <class T, int C>
void copyRegion(const imaging::ConstImageDataGrid<T, C>& src, const math::Recti& srcRect,
                const imaging::ImageDataGrid<T, C>& dst, const math::Recti& dstRect)
{
    ORU_ASSERT(!dstRect.empty());
    ORU_ASSERT((dstRect.width() == srcRect.width()) && (dstRect.height() == srcRect.height()));
    if (dstRect.empty() || srcRect.empty())
        return;
    // After a size mismatch only the part both rectangles have is copied.
    const std::int32_t width = std::min(dstRect.width(), srcRect.width());
    const std::int32_t height = std::min(dstRect.height(), srcRect.height());
    imaging::PixelOutputIterator<T, C> out = imaging::makeOutputIterator<T, C>(dst, dstRect);
    imaging::PixelInputIterator<T, C> in = imaging::makeInputIterator<T, C>(src, srcRect);
    imaging::PixelIteratorBase* its[2] = {&out, &in};
    const std::int32_t steps[2] = {1, 1};
    for (std::int32_t y = 0; y < height; ++y) {
        out.moveTo(0, y);
        in.moveTo(0, y);
        for (std::int64_t x = 0; x < width;) {
            const std::int64_t n = imaging::detail::commonRun(width - x, its, steps, 2);
            T* o = out.pixel();
            const T* i = in.pixel();
            const std::ptrdiff_t io = out.memoryDirection() * C, ii = in.memoryDirection() * C;
            for (std::int64_t k = 0; k < n; ++k, o += io, i += ii)
                std::memmove(o, i, sizeof(T) * C);
            if (n > 1) {
                out.quickAdvance(n - 1);
                in.quickAdvance(n - 1);
            }
            x += n;
            out.moveRight(1);
            in.moveRight(1);
        }
    }
}

} // namespace oru::filters
