/*
 * Works out padded row lengths in samples and supplies the 32-byte-aligned memory that ImageData
 * allocates for itself.
 */
#include "imaging/ImageData.h"

#include <cstdlib>

namespace oru::imaging {

std::uint64_t computeImageStride(std::uint32_t width, std::uint32_t bytesPerSample, std::uint32_t channels,
                                 std::uint32_t alignment)
{
    std::uint64_t d = bytesPerSample ? alignment / bytesPerSample : 0;
    if (d == 0)
        d = 1;
    // Ten pixels of one-byte samples at 32-byte alignment: four channels give e 8, unit 32 and
    // stride 64; three channels keep e at 32, so unit and stride are 96.
    std::uint64_t e = d;
    if ((channels & (channels - 1)) == 0) {
        e = channels ? d / channels : d;
        if (e == 0)
            e = 1;
    }
    const std::uint64_t unit = channels * e;
    if (unit == 0)
        return 0;
    const std::uint32_t samples = width * channels; // formed in 32 bits
    return unit * ((samples + unit - 1) / unit);
}

namespace detail {

void* allocateAligned(std::uint64_t bytes)
{
    void* p = nullptr;
    if (posix_memalign(&p, 32, bytes ? bytes : 32) != 0)
        return nullptr;
    return p;
}

void freeAligned(void* p)
{
    std::free(p);
}

} // namespace detail

} // namespace oru::imaging
