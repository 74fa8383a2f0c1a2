#pragma once

#include <cstdint>

#include "imaging/Half.h"

namespace oru::text {
template <class T> class BasicFastString;
using FastString = BasicFastString<char>;
class FormatStream;
} // namespace oru::text

namespace oru::imaging {

// One 32-bit word per pixel buffer: sample type (bits 0-3), bits per channel (4-11),
// channel count (12-14), channel mask (15-19), reversed colour order (20).
enum PixelFormat : std::int32_t
{
    PfInvalid = 0,

    PfLum8 = 0x81081,
    PfLum16 = 0x81101,
    PfLum32 = 0x81201,
    PfLum16F = 0x81102,
    PfLum32F = 0x81202,

    PfRGB8 = 0x3B081,
    PfRGB16 = 0x3B101,
    PfRGB32 = 0x3B201,
    PfRGB16F = 0x3B102,
    PfRGB32F = 0x3B202,

    PfRGBA8 = 0x7C081,
    PfRGBA16 = 0x7C101,
    PfRGBA32 = 0x7C201,
    PfRGBA16F = 0x7C102,
    PfRGBA32F = 0x7C202,

    PfBGRA8 = 0x17C081,

    PfRed8 = 0x9081,
    PfRed16 = 0x9101,
    PfRed32 = 0x9201,
    PfRed16F = 0x9102,
    PfRed32F = 0x9202,

    // One-channel alpha words: only the pixel conversion accepts them; no storage holds them.
    PfAlpha8 = 0x41081,
    PfAlpha16 = 0x41101,
    PfAlpha32 = 0x41201,
    PfAlpha16F = 0x41102,
    PfAlpha32F = 0x41202,
};

constexpr std::uint32_t RAW_PF_UINT = 1;
constexpr std::uint32_t RAW_PF_FLOAT = 2;

constexpr std::uint32_t RAW_PF_EXTRACT_TYPE(std::uint32_t pf)
{
    return pf & 0xF;
}
constexpr std::uint32_t RAW_PF_EXTRACT_BITS_PER_CHANNEL(std::uint32_t pf)
{
    return (pf >> 4) & 0xFF;
}
constexpr std::uint32_t RAW_PF_EXTRACT_NUM_CHANNELS(std::uint32_t pf)
{
    return (pf >> 12) & 7;
}

// Bytes per channel times channels; every width is a multiple of 8 bits.
constexpr unsigned bytesPerPixel(std::uint32_t pf)
{
    return ((pf >> 7) & 31) * ((pf >> 12) & 7);
}

constexpr std::uint64_t bufferSize(std::uint64_t width, std::uint64_t height, std::uint32_t pf)
{
    return width * bytesPerPixel(pf) * height;
}

text::FastString pixelFormatToString(std::uint32_t pf);

// A pixel format as an argument of a log line or other "%*" text prints in its text form.
text::FormatStream operator%(const text::FormatStream& f, PixelFormat pf);

// Whether data in `source` can be held in `dest` without loss. Masks and order take no part.
bool isLosslessConversion(std::uint32_t source, std::uint32_t dest);

// Sample-type tags for template code.
enum PixelDataTypeTag
{
    TYPE_UINT8,
    TYPE_UINT16,
    TYPE_UINT32,
    TYPE_FLOAT16,
    TYPE_FLOAT32
};

template <int Tag> struct PixelFormatDataType;
template <> struct PixelFormatDataType<TYPE_UINT8>
{
    using Type = std::uint8_t;
};
template <> struct PixelFormatDataType<TYPE_UINT16>
{
    using Type = std::uint16_t;
};
template <> struct PixelFormatDataType<TYPE_UINT32>
{
    using Type = std::uint32_t;
};
template <> struct PixelFormatDataType<TYPE_FLOAT16>
{
    using Type = Half;
};
template <> struct PixelFormatDataType<TYPE_FLOAT32>
{
    using Type = float;
};

namespace detail {
constexpr int dataTypeTag(std::uint32_t pf)
{
    const std::uint32_t bits = RAW_PF_EXTRACT_BITS_PER_CHANNEL(pf);
    if (RAW_PF_EXTRACT_TYPE(pf) == RAW_PF_FLOAT)
        return bits == 16 ? TYPE_FLOAT16 : TYPE_FLOAT32;
    return bits == 8 ? TYPE_UINT8 : bits == 16 ? TYPE_UINT16 : TYPE_UINT32;
}
} // namespace detail

template <std::uint32_t PF> struct PixelFormatTraits
{
    static_assert(PF != PfInvalid, "no traits for PfInvalid");
    static constexpr int NumChannels = static_cast<int>(RAW_PF_EXTRACT_NUM_CHANNELS(PF));
    using DataType = typename PixelFormatDataType<detail::dataTypeTag(PF)>::Type;
};

} // namespace oru::imaging
