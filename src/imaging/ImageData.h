#pragma once
// Typed view of a rectangle of pixels in CPU memory: C interleaved samples of type T per pixel,
// rows `stride` samples apart. The memory is described by a small record that either owns an
// aligned allocation or refers to the caller's memory (a locked managed block, scratch memory).

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "assert/Assert.h"
#include "math/Rect.h"
#include "util/SharedPtr.h"

namespace oru::imaging {

// Row length in samples: the smallest multiple of the alignment unit (a whole number of pixels
// spanning `alignment` bytes, or three times that for three channels) that holds the row.
std::uint64_t computeImageStride(std::uint32_t width, std::uint32_t bytesPerSample, std::uint32_t channels,
                                 std::uint32_t alignment);

namespace detail {
void* allocateAligned(std::uint64_t bytes);
void freeAligned(void* p);
} // namespace detail

template <class T> struct ImageDataBuffer
{
    T* data;
    std::uint64_t stride;
    std::int32_t height;
    std::int32_t count; // not atomic: one ImageData per record
    bool owned;
    bool aligned;

    ~ImageDataBuffer()
    {
        if (!owned)
            return;
        if (aligned)
            detail::freeAligned(data);
        else
            delete[] data;
    }
};

template <class T, int C> class ImageData
{
public:
    using DataType = T;
    static constexpr int NumChannels = C;
    using Ptr = util::SharedPtr<ImageData>;

    static std::uint64_t computeStride(std::uint32_t width, std::uint32_t bytesPerSample,
                                       std::uint32_t channels, std::uint32_t alignment)
    {
        return computeImageStride(width, bytesPerSample, channels, alignment);
    }

    static Ptr createShared(std::int32_t width, std::int32_t height)
    {
        return Ptr(new ImageData(width, height));
    }
    // Same as createShared; both names are in use.
    static Ptr create(std::int32_t width, std::int32_t height) { return createShared(width, height); }
    static Ptr createOnBuffer(std::int32_t width, std::int32_t height, T* src, std::uint64_t stride,
                              bool takeOwnership)
    {
        return Ptr(new ImageData(width, height, src, stride, takeOwnership));
    }

    // Allocates rows padded to 32 bytes; the memory is not cleared.
    ImageData(std::int32_t width, std::int32_t height)
    {
        ORU_ASSERT(width > 0);
        ORU_ASSERT(height > 0);
        _width = std::max(width, 1);
        _height = std::max(height, 1);
        _stride = computeStride(static_cast<std::uint32_t>(_width), sizeof(T), C, 32);
        T* ptr = static_cast<T*>(
            detail::allocateAligned(_stride * static_cast<std::uint64_t>(_height) * sizeof(T)));
        if (!ptr) {
            ORU_ASSERT(ptr);
            throw std::bad_alloc();
        }
        _buffer = new ImageDataBuffer<T>{ptr, _stride, _height, 1, true, true};
        _data = ptr;
    }

    // Wraps the caller's memory; stride 0 takes the padded default. A given stride is used as is.
    ImageData(std::int32_t width, std::int32_t height, T* src, std::uint64_t stride, bool takeOwnership)
    {
        ORU_ASSERT(width > 0);
        ORU_ASSERT(height > 0);
        ORU_ASSERT(src);
        _width = std::max(width, 0);
        _height = std::max(height, 0);
        _stride = stride ? stride : computeStride(static_cast<std::uint32_t>(_width), sizeof(T), C, 32);
        _buffer = new ImageDataBuffer<T>{src, _stride, _height, 1, takeOwnership, false};
        _data = src;
    }

    ~ImageData()
    {
        if (--_buffer->count <= 0)
            delete _buffer;
    }

    ImageData(const ImageData&) = delete;
    ImageData& operator=(const ImageData&) = delete;

    std::int32_t width() const { return _width; }
    std::int32_t height() const { return _height; }
    std::uint64_t stride() const { return _stride; }
    T* data() { return _data; }
    const T* data() const { return _data; }

    T* line(std::int32_t ln) { return _data + checkedLine(ln) * _stride; }
    const T* line(std::int32_t ln) const { return _data + checkedLine(ln) * _stride; }

    T* pixelAt(std::int32_t x, std::int32_t y) { return _data + pixelOffset(x, y); }
    const T* pixelAt(std::int32_t x, std::int32_t y) const { return _data + pixelOffset(x, y); }

    // Restricts this view in place; same memory, same stride.
    void crop(const math::Recti& rect)
    {
        const math::Recti r = clampRect(rect);
        _data = pixelAt(r.mins.x, r.mins.y);
        _width = r.maxs.x - r.mins.x;
        _height = r.maxs.y - r.mins.y;
    }

    // A new buffer with its own padded stride holding a copy of rect; the caller owns it.
    ImageData* cloneRect(const math::Recti& rect) const
    {
        const math::Recti r = clampRect(rect);
        const std::int32_t w = r.maxs.x - r.mins.x, h = r.maxs.y - r.mins.y;
        ImageData* out = new ImageData(w, h);
        for (std::int32_t y = 0; y < std::min(h, out->_height); ++y)
            std::memcpy(out->line(y), pixelAt(r.mins.x, r.mins.y + y),
                        static_cast<std::size_t>(std::min(w, out->_width)) * C * sizeof(T));
        return out;
    }

    // Straight copy of srcrect of src to dst in this buffer, one block per row.
    void copyRectFrom(const math::Vec2i& dst, const util::SharedPtr<ImageData>& src,
                      const math::Recti& srcrect)
    {
        if (srcrect.empty())
            return;
        math::Recti s = srcrect;
        math::Vec2i d = dst;
        const bool ok1 = ORU_VERIFY(srcrect.xmin() >= 0 && srcrect.xmax() <= src->width());
        const bool ok2 = ORU_VERIFY(srcrect.ymin() >= 0 && srcrect.ymax() <= src->height());
        const bool ok3 = ORU_VERIFY(dst.x >= 0 && dst.x + srcrect.width() <= _width);
        const bool ok4 = ORU_VERIFY(dst.y >= 0 && dst.y + srcrect.height() <= _height);
        if (!(ok1 && ok2 && ok3 && ok4)) {
            // Clip both sides so that nothing outside either buffer is touched.
            const math::Recti target =
                math::Recti(d.x, d.y, s.width(), s.height()) & math::Recti(0, 0, _width, _height);
            const math::Recti source = s & math::Recti(0, 0, src->width(), src->height());
            const math::Vec2i lo(std::max(target.mins.x - d.x, source.mins.x - s.mins.x),
                                 std::max(target.mins.y - d.y, source.mins.y - s.mins.y));
            const math::Vec2i hi(std::min(target.maxs.x - d.x, source.maxs.x - s.mins.x),
                                 std::min(target.maxs.y - d.y, source.maxs.y - s.mins.y));
            if (lo.x >= hi.x || lo.y >= hi.y)
                return;
            d = math::Vec2i(d.x + lo.x, d.y + lo.y);
            s = math::Recti(math::Vec2i(s.mins.x + lo.x, s.mins.y + lo.y),
                            math::Vec2i(s.mins.x + hi.x, s.mins.y + hi.y));
        }
        const std::size_t rowBytes = static_cast<std::size_t>(s.width()) * C * sizeof(T);
        for (std::int32_t y = s.ymin(); y < s.ymax(); ++y)
            std::memcpy(line(d.y + (y - s.ymin())) + static_cast<std::size_t>(d.x) * C,
                        src->line(y) + static_cast<std::size_t>(s.xmin()) * C, rowBytes);
    }

private:
    std::uint64_t checkedLine(std::int32_t ln) const
    {
        if (!ORU_VERIFY(ln >= 0 && ln < _height))
            ln = std::clamp(ln, 0, std::max(_height - 1, 0));
        return static_cast<std::uint64_t>(ln);
    }

    std::uint64_t pixelOffset(std::int32_t x, std::int32_t y) const
    {
        if (!ORU_VERIFY(x >= 0 && x < _width))
            x = std::clamp(x, 0, std::max(_width - 1, 0));
        if (!ORU_VERIFY(y >= 0 && y < _height))
            y = std::clamp(y, 0, std::max(_height - 1, 0));
        return static_cast<std::uint64_t>(y) * _stride + static_cast<std::uint64_t>(x) * C;
    }

    // Checks rect against this view and clips it (normalised) when the check fails.
    math::Recti clampRect(const math::Recti& rect) const
    {
        const bool okx = ORU_VERIFY(rect.mins.x >= 0 && rect.maxs.x <= _width);
        const bool oky = ORU_VERIFY(rect.mins.y >= 0 && rect.maxs.y <= _height);
        math::Recti r(math::Vec2i(std::min(rect.mins.x, rect.maxs.x), std::min(rect.mins.y, rect.maxs.y)),
                      rect.maxs);
        if (!okx || !oky) {
            r.mins.x = std::clamp(r.mins.x, 0, _width);
            r.mins.y = std::clamp(r.mins.y, 0, _height);
            r.maxs.x = std::clamp(r.maxs.x, r.mins.x, _width);
            r.maxs.y = std::clamp(r.maxs.y, r.mins.y, _height);
        }
        return r;
    }

    std::int32_t _width = 0;
    std::int32_t _height = 0;
    std::uint64_t _stride = 0;
    ImageDataBuffer<T>* _buffer = nullptr;
    T* _data = nullptr;
};

} // namespace oru::imaging
