/*
 * Checks pixel format words against tables: the fields packed into them, the sizes derived from
 * those fields, their text form, and which conversions count as lossless. The compile-time traits
 * are checked with static assertions in between.
 */
#include "imaging/PixelFormat.h"

#include <gtest/gtest.h>

#include "text/FastString.h"
#include "text/Format.h"

using namespace oru::imaging;

namespace {

TEST(PixelFormat, WordsDecomposeIntoTheirFields)
{
    struct Row
    {
        std::int32_t pf;
        unsigned type, bits, channels, bytes;
        const char* text;
    };
    // Columns are the format, its type code, bits per channel, channel count, bytes per pixel and
    // text. The bytes follow from the fields: PfRGB16F has 3 channels of 16 bits, so 6 bytes. Type
    // 1 ends in "u" and type 2 in "f". PfBGRA8 prints its channel letters in reverse, and
    // PfInvalid has every field at 0.
    const Row rows[] = {
        {PfLum8, 1, 8, 1, 1, "L8u"},          {PfLum16, 1, 16, 1, 2, "L16u"},
        {PfLum32, 1, 32, 1, 4, "L32u"},       {PfLum16F, 2, 16, 1, 2, "L16f"},
        {PfLum32F, 2, 32, 1, 4, "L32f"},      {PfRGB8, 1, 8, 3, 3, "RGB8u"},
        {PfRGB16, 1, 16, 3, 6, "RGB16u"},     {PfRGB32, 1, 32, 3, 12, "RGB32u"},
        {PfRGB16F, 2, 16, 3, 6, "RGB16f"},    {PfRGB32F, 2, 32, 3, 12, "RGB32f"},
        {PfRGBA8, 1, 8, 4, 4, "RGBA8u"},      {PfRGBA16, 1, 16, 4, 8, "RGBA16u"},
        {PfRGBA32, 1, 32, 4, 16, "RGBA32u"},  {PfRGBA16F, 2, 16, 4, 8, "RGBA16f"},
        {PfRGBA32F, 2, 32, 4, 16, "RGBA32f"}, {PfBGRA8, 1, 8, 4, 4, "ABGR8u"},
        {PfRed8, 1, 8, 1, 1, "R8u"},          {PfRed16, 1, 16, 1, 2, "R16u"},
        {PfRed32, 1, 32, 1, 4, "R32u"},       {PfRed16F, 2, 16, 1, 2, "R16f"},
        {PfRed32F, 2, 32, 1, 4, "R32f"},      {PfAlpha8, 1, 8, 1, 1, "A8u"},
        {PfAlpha32F, 2, 32, 1, 4, "A32f"},    {PfInvalid, 0, 0, 0, 0, "0?"},
    };
    for (const Row& r : rows) {
        // All rows share the same checks, so the trace is what names the failing format.
        SCOPED_TRACE(r.text);
        EXPECT_EQ(RAW_PF_EXTRACT_TYPE(r.pf), r.type);
        EXPECT_EQ(RAW_PF_EXTRACT_BITS_PER_CHANNEL(r.pf), r.bits);
        EXPECT_EQ(RAW_PF_EXTRACT_NUM_CHANNELS(r.pf), r.channels);
        EXPECT_EQ(bytesPerPixel(r.pf), r.bytes);
        // 7 by 3 pixels are 21 pixels, with no padding at the end of a row.
        EXPECT_EQ(bufferSize(7, 3, r.pf), 21u * r.bytes);
        EXPECT_EQ(pixelFormatToString(r.pf).toStdString(), r.text);
    }
    static_assert(PixelFormatTraits<PfRGBA16F>::NumChannels == 4);
    static_assert(std::is_same_v<PixelFormatTraits<PfRGBA16F>::DataType, Half>);
    static_assert(std::is_same_v<PixelFormatTraits<PfRed32>::DataType, std::uint32_t>);
    static_assert(std::is_same_v<PixelFormatDataType<TYPE_UINT16>::Type, std::uint16_t>);
}

TEST(PixelFormat, LosslessConversion)
{
    struct Case
    {
        std::int32_t from, to;
        bool lossless;
    };
    // A channel may be added (PfRGB8 to PfRGBA8) but not dropped, and PfLum16 does not fit PfLum8.
    // Single-channel red and luminance convert into each other, and so do the two channel orders.
    const Case cases[] = {
        {PfRGBA16, PfRGBA16, true},  {PfRGB8, PfRGBA8, true},     {PfRGBA8, PfRGB8, false},
        {PfRGBA8, PfRGBA32F, false}, {PfRGBA32F, PfRGBA16, true}, {PfRGBA32F, PfRGBA8, false},
        {PfRGBA16F, PfRGBA8, true},  {PfLum16, PfLum8, false},    {PfRed16, PfRGBA16, true},
        {PfRed8, PfLum8, true},      {PfBGRA8, PfRGBA8, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isLosslessConversion(c.from, c.to), c.lossless)
            << pixelFormatToString(c.from).toStdString() << " -> " << pixelFormatToString(c.to).toStdString();
}

TEST(PixelFormat, PrintsInItsTextFormInFormattedTexts)
{
    // The constant is passed directly and must print as text, not as its number.
    EXPECT_EQ((oru::text::makeStringBufferFormat("format %*") % PfBGRA8).str().toStdString(),
              "format ABGR8u");
}

} // namespace
