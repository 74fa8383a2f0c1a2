#include "imaging/ImageDataConversion.h"

#include <cstring>

#include "assert/Assert.h"
#include "imaging/PixelFormat.h"
#include "imaging/PixelFormatConvert.h"

namespace oru::imaging {

namespace {

using convert::Layout;

using Loop = void (*)(void* dst, std::size_t dstStride, const void* src, std::size_t srcStride,
                      std::size_t width, std::size_t height);

template <class D, Layout DL, class S, Layout SL>
void loop(void* dst, std::size_t dstStride, const void* src, std::size_t srcStride, std::size_t width,
          std::size_t height)
{
    convert::convertPixels<D, DL, S, SL>(static_cast<D*>(dst), dstStride, static_cast<const S*>(src),
                                         srcStride, width, height);
}

// Every known word maps to a sample type and a layout; one switch per side, resolved once per call.
#define ORU_PF_CASES(X)                                                                                      \
    X(PfLum8, std::uint8_t, Layout::Lum)                                                                     \
    X(PfLum16, std::uint16_t, Layout::Lum)                                                                   \
    X(PfLum32, std::uint32_t, Layout::Lum)                                                                   \
    X(PfLum16F, Half, Layout::Lum)                                                                           \
    X(PfLum32F, float, Layout::Lum)                                                                          \
    X(PfRed8, std::uint8_t, Layout::Red)                                                                     \
    X(PfRed16, std::uint16_t, Layout::Red)                                                                   \
    X(PfRed32, std::uint32_t, Layout::Red)                                                                   \
    X(PfRed16F, Half, Layout::Red)                                                                           \
    X(PfRed32F, float, Layout::Red)                                                                          \
    X(PfAlpha8, std::uint8_t, Layout::Red)                                                                   \
    X(PfAlpha16, std::uint16_t, Layout::Red)                                                                 \
    X(PfAlpha32, std::uint32_t, Layout::Red)                                                                 \
    X(PfAlpha16F, Half, Layout::Red)                                                                         \
    X(PfAlpha32F, float, Layout::Red)                                                                        \
    X(PfRGB8, std::uint8_t, Layout::RGB)                                                                     \
    X(PfRGB16, std::uint16_t, Layout::RGB)                                                                   \
    X(PfRGB32, std::uint32_t, Layout::RGB)                                                                   \
    X(PfRGB16F, Half, Layout::RGB)                                                                           \
    X(PfRGB32F, float, Layout::RGB)                                                                          \
    X(PfRGBA8, std::uint8_t, Layout::RGBA)                                                                   \
    X(PfRGBA16, std::uint16_t, Layout::RGBA)                                                                 \
    X(PfRGBA32, std::uint32_t, Layout::RGBA)                                                                 \
    X(PfRGBA16F, Half, Layout::RGBA)                                                                         \
    X(PfRGBA32F, float, Layout::RGBA)                                                                        \
    X(PfBGRA8, std::uint8_t, Layout::BGRA)

template <class D, Layout DL> Loop sourceLoop(std::int32_t srcFormat)
{
    switch (srcFormat) {
#define ORU_SRC_CASE(pf, T, L)                                                                               \
    case pf:                                                                                                 \
        return &loop<D, DL, T, L>;
        ORU_PF_CASES(ORU_SRC_CASE)
#undef ORU_SRC_CASE
    default:
        ORU_ASSERT(false);
        return nullptr;
    }
}

Loop findLoop(std::int32_t dstFormat, std::int32_t srcFormat)
{
    switch (dstFormat) {
#define ORU_DST_CASE(pf, T, L)                                                                               \
    case pf:                                                                                                 \
        return sourceLoop<T, L>(srcFormat);
        ORU_PF_CASES(ORU_DST_CASE)
#undef ORU_DST_CASE
    default:
        ORU_ASSERT(false);
        return nullptr;
    }
}

} // namespace

bool convertImageData(const ImageDataDesc& dst, void* dstData, const ImageDataDesc& src, const void* srcData)
{
    const bool sizesMatch = ORU_VERIFY(dst.width == src.width && dst.height == src.height);
    const bool buffersGiven = ORU_VERIFY(dstData && srcData);
    if (!sizesMatch || !buffersGiven)
        return false;

    if (dst.pixelFormat == src.pixelFormat) {
        const std::uint64_t sampleBytes =
            RAW_PF_EXTRACT_BITS_PER_CHANNEL(static_cast<std::uint32_t>(dst.pixelFormat)) / 8;
        if (dst.stride == src.stride) {
            const std::uint64_t bytes = sampleBytes * dst.height * dst.stride;
            if (bytes)
                std::memcpy(dstData, srcData, bytes);
        } else {
            // Differing strides: a whole block would run past the shorter buffer.
            const std::uint64_t rowBytes =
                sampleBytes * dst.width *
                RAW_PF_EXTRACT_NUM_CHANNELS(static_cast<std::uint32_t>(dst.pixelFormat));
            for (std::uint64_t y = 0; y < dst.height && rowBytes; ++y)
                std::memcpy(static_cast<char*>(dstData) + y * dst.stride * sampleBytes,
                            static_cast<const char*>(srcData) + y * src.stride * sampleBytes, rowBytes);
        }
        return true;
    }

    // An unknown word is a caller's fault; report it as a failure rather than leave the
    // destination unwritten behind a success.
    const Loop handler = findLoop(dst.pixelFormat, src.pixelFormat);
    if (!handler)
        return false;
    handler(dstData, dst.stride, srcData, src.stride, src.width, src.height);
    return true;
}

} // namespace oru::imaging
