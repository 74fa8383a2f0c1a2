/*
 * Works on the raw bits of a format word, to print it and to compare two of them. The stream
 * operator prints the same text that direct callers get, while the conversion test reads just
 * type, width and channel count.
 */
#include "imaging/PixelFormat.h"

#include "assert/Assert.h"
#include "text/FastString.h"
#include "text/Format.h"

namespace oru::imaging {

// Letters come first, then the width, then the type: PfRGB16F gives "RGB16f", and PfBGRA8, whose
// table is walked backwards, gives "ABGR8u".
text::FastString pixelFormatToString(std::uint32_t pf)
{
    struct Letter
    {
        std::uint32_t mask;
        const char* text;
    };
    static constexpr Letter letters[] = {
        {0x8000, "R"}, {0x10000, "G"}, {0x20000, "B"}, {0x40000, "A"}, {0x80000, "L"},
    };
    const std::uint32_t mask = pf & 0x1F8000;
    // The reversed flag turns the whole table round, which puts alpha first for BGRA.
    const bool reversed = (pf >> 20) & 1;
    std::string out;
    for (int i = 0; i < 5; ++i) {
        const Letter& l = letters[reversed ? 4 - i : i];
        if (mask & l.mask)
            out += l.text;
    }
    out += std::to_string(RAW_PF_EXTRACT_BITS_PER_CHANNEL(pf));
    const std::uint32_t type = RAW_PF_EXTRACT_TYPE(pf);
    out += type == RAW_PF_FLOAT ? "f" : type == RAW_PF_UINT ? "u" : "?";
    return text::FastString(out);
}

text::FormatStream operator%(const text::FormatStream& f, PixelFormat pf)
{
    return f % pixelFormatToString(static_cast<std::uint32_t>(pf));
}

bool isLosslessConversion(std::uint32_t source, std::uint32_t dest)
{
    ORU_ASSERT(source != PfInvalid && dest != PfInvalid);
    const std::uint32_t srcType = RAW_PF_EXTRACT_TYPE(source), dstType = RAW_PF_EXTRACT_TYPE(dest);
    const std::uint32_t srcBits = RAW_PF_EXTRACT_BITS_PER_CHANNEL(source);
    const std::uint32_t dstBits = RAW_PF_EXTRACT_BITS_PER_CHANNEL(dest);
    if (RAW_PF_EXTRACT_NUM_CHANNELS(dest) < RAW_PF_EXTRACT_NUM_CHANNELS(source))
        return false;
    // The uint code (1) is below the float code (2), so a uint source is turned down for a float
    // destination at any width.
    if (srcType < dstType)
        return false;
    if (srcType == dstType && srcBits > dstBits)
        return false;
    // A float source passes with up to twice the integer width: 16 bits into 8 return true, 32
    // into 8 false.
    if (srcType == RAW_PF_FLOAT && dstType == RAW_PF_UINT && srcBits > 2 * dstBits)
        return false;
    return true;
}

} // namespace oru::imaging
