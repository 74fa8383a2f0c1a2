#pragma once
// Row-to-tile conversion: decoders deliver source rows top row first, and each row is written
// straight into the tiles of the final image, turned by the TIFF orientation on the way.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "math/Vec.h"
#include "util/SharedPtr.h"

namespace oru::imaging {
class ImageSource;
}

namespace oru::imgio::detail {

class TilingScanlineInterface
{
public:
    TilingScanlineInterface() = default;
    TilingScanlineInterface(const TilingScanlineInterface&) = delete;
    TilingScanlineInterface& operator=(const TilingScanlineInterface&) = delete;
    virtual ~TilingScanlineInterface() = default;

    // Sets data to the row buffer for source row `row` and returns its size in bytes.
    virtual std::uint64_t scanlineBuffer(int row, std::uint8_t*& data) = 0;
    virtual std::uint64_t scanlineSize() const = 0;
    virtual void commitScanline() = 0;
    // Commits `count` consecutive source rows from `firstRow` on, read from `data` with rows
    // `stride` bytes apart, without the row buffer. The tiles a block of rows reaches are written
    // in parallel on the default pool; `data` is only read, and no longer once this returns.
    // `alongside`, when given, runs once meanwhile on one of the threads (a decoder reading its
    // next block), and has ended when this returns; so have its exceptions, thrown here.
    virtual void commitScanlines(int firstRow, int count, const std::uint8_t* data, std::size_t stride,
                                 const std::function<void()>& alongside = {}) = 0;
    // Tiles that no committed row reached are handed out zero-filled.
    virtual util::SharedPtr<imaging::ImageSource> createImage() = 0;
};

// orientationIndex: TIFF orientation minus 1; above 7 asserts and gives the unrotated variant.
std::unique_ptr<TilingScanlineInterface> createScanlineConverter(unsigned orientationIndex, const math::Vec2i& size,
                                                                 const std::uint32_t& pixelFormat);

// Runs work(i) for every i below items, on the default pool's workers and on the calling thread
// (only there unless parallel); each item is claimed by one thread, every task has ended when
// this returns, and the first exception of an item is thrown here.
void forEachItem(std::uint64_t items, bool parallel, const std::function<void(std::uint64_t)>& work);

// Bytes of one packed pixel of the format.
std::uint32_t bytesPerPixel(std::uint32_t pixelFormat);

} // namespace oru::imgio::detail
