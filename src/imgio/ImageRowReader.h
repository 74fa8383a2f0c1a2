#pragma once
// Pulls the rows of an image in one of the export formats, one band of tile height at a time,
// converted from whatever the tiles hold. Used by the savers to feed their writers.

#include <cstdint>
#include <vector>

#include "imaging/Image.h"
#include "imgio/ExportData.h"
#include "util/Function.h"

namespace oru::imgio::detail {

class ImageRowReader
{
public:
    // format: one of RGB8, RGB16, RGB32F, RGBA8, RGBA16, RGBA32F (and the half-float ones, whose
    // rows no writer can take).
    ImageRowReader(const imaging::Image::Ptr& image, std::uint32_t format, util::Function1<void, double> progress);

    // The next row, or null after the last one or when a region could not be had.
    const void* nextRow();
    util::Function0<const void*> producer() { return [this]() { return nextRow(); }; }
    int rowsDelivered() const { return _next; }

    // Copies rect of the image, converted to the format, into dst rows `stride` bytes apart.
    // False when the region could not be computed.
    static bool readRegion(const imaging::Image& image, const math::Recti& rect, std::uint32_t format,
                           std::uint8_t* dst, std::size_t stride);

private:
    bool loadBand(int y0);

    imaging::Image::Ptr _image;
    std::uint32_t _format;
    std::size_t _rowBytes;
    int _bandHeight;
    int _bandStart = -1;
    int _bandRows = 0;
    int _next = 0;
    std::vector<std::uint8_t> _band;
    util::Function1<void, double> _progress;
};

} // namespace oru::imgio::detail
