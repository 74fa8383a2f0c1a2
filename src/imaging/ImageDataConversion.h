#pragma once

#include <cstdint>

namespace oru::imaging {

// One side of a pixel conversion; the pixels travel separately. The stride counts samples of
// the format's own sample type.
struct ImageDataDesc
{
    std::int32_t pixelFormat = 0;
    std::uint64_t stride = 0;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

// Re-encodes a rectangle between any two of the 21 storage formats and the five alpha words.
// False when the sizes differ, a buffer is missing, or a format word is unknown (nothing is
// written then). Equal words copy the whole height x stride block, row padding included.
bool convertImageData(const ImageDataDesc& dst, void* dstData, const ImageDataDesc& src, const void* srcData);

} // namespace oru::imaging
