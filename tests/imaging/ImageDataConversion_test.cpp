/*
 * Checks convertImageData() in two ways: over all pairs of the listed pixel formats with samples
 * that are zero or full scale, and with chosen values whose results are compared exactly. The pair
 * test places logical channels in memory by layout, converts, and reads them back through the
 * destination's layout. The value tests go through run() and samples(), which wrap one tightly
 * packed row. Strides are counted in samples, not bytes, throughout. One test changes the
 * process's shared SIMD setting for a moment and has to put it back.
 */
#include "imaging/ImageDataConversion.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/Half.h"
#include "imaging/PixelFormat.h"
#include "math/IntrinsicsSupport.h"

using namespace oru::imaging;

namespace {

// ---------------------------------------------------------------------------------------------
// Every pair of the 26 words, checked symbolically: each sample is either zero or full scale, so
// the expected result follows from the channel rule alone and holds for every pair of types.

enum class Lay
{
    // Lum and Red both hold one sample and differ as sources: Lum spreads it over r, g and b,
    // while Red fills r and leaves g and b zero.
    Lum,
    Red,
    RGB,
    RGBA,
    BGRA
};
// Ties a format word to the layout the test expects for it, so that the expectation does not come
// from the converter itself.
struct Fmt
{
    std::int32_t pf;
    Lay lay;
};
// The alpha words are listed as Red on purpose: their single sample is read from and written to
// the red channel, not the alpha channel.
const Fmt kFormats[] = {
    {PfLum8, Lay::Lum},     {PfLum16, Lay::Lum},    {PfLum32, Lay::Lum},    {PfLum16F, Lay::Lum},
    {PfLum32F, Lay::Lum},   {PfRed8, Lay::Red},     {PfRed16, Lay::Red},    {PfRed32, Lay::Red},
    {PfRed16F, Lay::Red},   {PfRed32F, Lay::Red},   {PfAlpha8, Lay::Red},   {PfAlpha16, Lay::Red},
    {PfAlpha32, Lay::Red},  {PfAlpha16F, Lay::Red}, {PfAlpha32F, Lay::Red}, {PfRGB8, Lay::RGB},
    {PfRGB16, Lay::RGB},    {PfRGB32, Lay::RGB},    {PfRGB16F, Lay::RGB},   {PfRGB32F, Lay::RGB},
    {PfRGBA8, Lay::RGBA},   {PfRGBA16, Lay::RGBA},  {PfRGBA32, Lay::RGBA},  {PfRGBA16F, Lay::RGBA},
    {PfRGBA32F, Lay::RGBA}, {PfBGRA8, Lay::BGRA},
};

// Size of one sample, not of a pixel: PfRGB16 gives 2.
unsigned sampleBytes(std::int32_t pf)
{
    return RAW_PF_EXTRACT_BITS_PER_CHANNEL(pf) / 8;
}
unsigned channels(std::int32_t pf)
{
    return RAW_PF_EXTRACT_NUM_CHANNELS(pf);
}

// Bit pattern of full scale in the low bits of the result: 1.0 for half and float, all ones for
// integers.
std::uint32_t fullScaleBits(std::int32_t pf)
{
    const unsigned bits = RAW_PF_EXTRACT_BITS_PER_CHANNEL(pf);
    if (RAW_PF_EXTRACT_TYPE(pf) == RAW_PF_FLOAT)
        return bits == 16 ? 0x3C00u : 0x3F800000u;
    // The 32-bit case stands apart because shifting a 32-bit one by 32 places is undefined. For 8
    // bits the shift gives 256 - 1 = 255.
    return bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}

// Logical pixel: r, g, b, a as 0/1 (zero / full scale); hasA says whether alpha exists.
struct Logical
{
    int r, g, b, a;
};

// Memory order of a layout's samples, as logical channel indices (0 r, 1 g, 2 b, 3 a).
std::vector<int> memoryOrder(Lay lay)
{
    // The same list serves both directions: for a source it says which logical value to store at
    // each place, for a destination which one to expect there.
    switch (lay) {
    case Lay::Lum:
    case Lay::Red:
        return {0};
    case Lay::RGB:
        return {0, 1, 2};
    case Lay::RGBA:
        return {0, 1, 2, 3};
    case Lay::BGRA:
        return {2, 1, 0, 3};
    }
    // No enumerator gets here; the return covers a value outside the enum.
    return {};
}

// The channel rule, written from the table of conventions.
Logical expected(Lay dst, Lay src, Logical s)
{
    // The result is a full logical pixel whatever the destination is; the caller picks the
    // channels that exist through memoryOrder(). A Red source at full scale gives 1, 0, 0 with
    // alpha 1.
    Logical out{};
    int r = s.r, g = s.g, b = s.b;
    if (src == Lay::Lum)
        g = b = s.r;
    else if (src == Lay::Red)
        g = b = 0;
    const bool srcHasAlpha = src == Lay::RGBA || src == Lay::BGRA;
    out.r = r;
    out.g = g;
    out.b = b;
    // A source without alpha counts as opaque, so even its all-zero pixel gets full-scale alpha.
    out.a = srcHasAlpha ? s.a : 1;
    (void)dst;
    return out;
}

TEST(ImageDataConversion, EveryPairFollowsTheChannelRule)
{
    // Five pixels: only r, only g, only b, only a at full scale, then all zero. One-channel
    // sources use full scale and zero for their single sample.
    const Logical pixels[] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}};
    // With a second row, a wrong stride lands on the wrong samples instead of passing unnoticed.
    const std::uint64_t width = 5, height = 2;
    for (const Fmt& d : kFormats) {
        for (const Fmt& s : kFormats) {
            const unsigned sc = channels(s.pf), dc = channels(d.pf);
            const unsigned sb = sampleBytes(s.pf), db = sampleBytes(d.pf);
            // The two paddings differ, one sample against three, so mixing up the strides shows.
            // For RGB16 as destination the row has 15 samples and the stride is 18, which leaves
            // bytes 30 to 35 of each row as padding.
            const std::uint64_t srcStride = width * sc + 1, dstStride = width * dc + 3;
            // Neither fill pattern is zero or full scale, so a padding sample read as a pixel, or
            // a pixel left unwritten, fails the comparison.
            std::vector<std::uint8_t> src(srcStride * height * sb, 0x5A);
            std::vector<std::uint8_t> dst(dstStride * height * db, 0xAB);
            const auto srcOrder = memoryOrder(s.lay);
            for (std::uint64_t y = 0; y < height; ++y)
                for (std::uint64_t x = 0; x < width; ++x)
                    for (unsigned c = 0; c < sc; ++c) {
                        const Logical& p = pixels[x];
                        const int logicalValues[4] = {p.r, p.g, p.b, p.a};
                        // Pixel 2 has only b set. For a BGRA8 source the order starts with channel
                        // 2, so its first byte becomes 0xFF and the other three become 0.
                        const std::uint32_t v = logicalValues[srcOrder[c]] ? fullScaleBits(s.pf) : 0;
                        // Copies the first sb bytes of a 32-bit value, which are its low bytes on
                        // a little-endian machine; the read-back below relies on the same order.
                        std::memcpy(&src[((y * srcStride) + x * sc + c) * sb], &v, sb);
                    }
            ImageDataDesc dd{d.pf, dstStride, width, height};
            ImageDataDesc sd{s.pf, srcStride, width, height};
            ASSERT_TRUE(convertImageData(dd, dst.data(), sd, src.data()));

            const auto dstOrder = memoryOrder(d.lay);
            for (std::uint64_t y = 0; y < height; ++y) {
                for (std::uint64_t x = 0; x < width; ++x) {
                    const Logical e = expected(d.lay, s.lay, pixels[x]);
                    const int ev[4] = {e.r, e.g, e.b, e.a};
                    for (unsigned c = 0; c < dc; ++c) {
                        // Cleared first because a narrow sample overwrites only part of it, and
                        // the leftover bytes would spoil the comparison.
                        std::uint32_t got = 0;
                        std::memcpy(&got, &dst[((y * dstStride) + x * dc + c) * db], db);
                        const std::uint32_t want = ev[dstOrder[c]] ? fullScaleBits(d.pf) : 0;
                        ASSERT_EQ(got, want) << std::hex << "dst " << d.pf << " src " << s.pf << " pixel "
                                             << x << " channel " << c;
                    }
                }
                // Row padding keeps its old contents.
                for (std::uint64_t i = width * dc * db; i < dstStride * db; ++i)
                    ASSERT_EQ(dst[y * dstStride * db + i], 0xAB) << "dst " << d.pf << " src " << s.pf;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Value rules, bit for bit.

template <class D, class S>
std::vector<D> run(std::int32_t dstPf, std::int32_t srcPf, const std::vector<S>& src, unsigned width)
{
    // Converts a single row without padding. The source must hold width times its channel count of
    // samples, since its size is passed as the stride and nothing here checks it against the
    // width.
    const unsigned dc = channels(dstPf);
    std::vector<D> dst(width * dc);
    ImageDataDesc dd{dstPf, width * dc, width, 1};
    ImageDataDesc sd{srcPf, static_cast<std::uint64_t>(src.size()), width, 1};
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns a vector.
    EXPECT_TRUE(convertImageData(dd, dst.data(), sd, src.data()));
    return dst;
}

// One-channel conversion of a list of samples.
template <class D, class S>
std::vector<D> samples(std::int32_t dstPf, std::int32_t srcPf, const std::vector<S>& src)
{
    // The sample count doubles as the pixel width, so both words must have one channel; a wider
    // source word would make the converter read past the list.
    return run<D>(dstPf, srcPf, src, static_cast<unsigned>(src.size()));
}

// Lets a test name a float that lies a single step from a round value, where a decimal literal
// would be hard to read.
float fbits(std::uint32_t b)
{
    return std::bit_cast<float>(b);
}
// Comparing bits tells neighbouring floats apart exactly and also separates -0 from +0.
std::uint32_t bitsOf(float f)
{
    return std::bit_cast<std::uint32_t>(f);
}
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(ImageDataConversion, NarrowingIntegersTruncates)
{
    // The rule is a division by 257 that drops the remainder, not taking the high byte: 256 gives
    // 0 where the high byte would be 1, and 65534 gives 254 where it would be 255.
    EXPECT_EQ((samples<std::uint8_t, std::uint16_t>(PfLum8, PfLum16, {0, 256, 257, 65534, 65535})),
              (std::vector<std::uint8_t>{0, 0, 1, 254, 255}));
    // Here the divisor is 4294967295 / 255 = 16843009, so one less still gives 0.
    EXPECT_EQ((samples<std::uint8_t, std::uint32_t>(PfLum8, PfLum32, {16843008u, 16843009u, 4294967295u})),
              (std::vector<std::uint8_t>{0, 1, 255}));
    // From 32 to 16 bits the divisor is 65537.
    EXPECT_EQ((samples<std::uint16_t, std::uint32_t>(PfRed16, PfLum32, {65536u, 65537u, 4294967295u})),
              (std::vector<std::uint16_t>{0, 1, 65535}));
}

TEST(ImageDataConversion, WideningIntegersRepeatsTheBits)
{
    // Repeating the byte equals multiplying by 257: 0x12 becomes 0x1212, and 255 reaches exactly
    // 65535.
    EXPECT_EQ((samples<std::uint16_t, std::uint8_t>(PfLum16, PfLum8, {0, 0x12, 255})),
              (std::vector<std::uint16_t>{0, 0x1212, 65535}));
    EXPECT_EQ((samples<std::uint32_t, std::uint8_t>(PfLum32, PfLum8, {0x12, 255})),
              (std::vector<std::uint32_t>{0x12121212u, 4294967295u}));
    EXPECT_EQ((samples<std::uint32_t, std::uint16_t>(PfLum32, PfLum16, {1, 65535})),
              (std::vector<std::uint32_t>{65537u, 4294967295u}));
    // Widened and narrowed back, every value comes back unchanged.
    std::vector<std::uint8_t> all8(256);
    for (int i = 0; i < 256; ++i)
        all8[i] = static_cast<std::uint8_t>(i);
    // Widening multiplies by the very number that narrowing divides by, so no remainder arises and
    // all 256 bytes must survive.
    const auto w16 = samples<std::uint16_t>(PfLum16, PfLum8, all8);
    EXPECT_EQ(samples<std::uint8_t>(PfLum8, PfLum16, w16), all8);
    const auto w32 = samples<std::uint32_t>(PfLum32, PfLum8, all8);
    EXPECT_EQ(samples<std::uint8_t>(PfLum8, PfLum32, w32), all8);
    // A selection around both ends, the middle, and the step where the high byte first changes.
    std::vector<std::uint16_t> some16 = {0, 1, 2, 257, 32767, 32768, 65534, 65535};
    const auto w = samples<std::uint32_t>(PfLum32, PfLum16, some16);
    EXPECT_EQ(samples<std::uint16_t>(PfLum16, PfLum32, w), some16);
}

TEST(ImageDataConversion, FloatIntoUnsignedRoundsInSinglePrecision)
{
    // NaN and everything negative go to 0, everything from 1 up to full scale. The three bit
    // patterns probe the rounding: the first times 255 is just below 128.5 and becomes 128.5 in
    // single precision.
    const std::vector<float> in = {kNaN,
                                   -kNaN,
                                   -0.0f,
                                   -1.0f,
                                   -kInf,
                                   1.0f,
                                   2.0f,
                                   kInf,
                                   0.5f,
                                   fbits(0x3F010101u),
                                   fbits(0x3B008080u),
                                   fbits(0x3F7FFFFFu)};
    // Scaled values have a half added and are cut off, so 0.5 gives 127.5 and then 128. 0x3B008080
    // times 255 is slightly under 0.5, yet adding the half reaches 1.0 in single precision, hence
    // the 1; computing in double would give 0.
    EXPECT_EQ(samples<std::uint8_t>(PfLum8, PfLum32F, in),
              (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 255, 255, 255, 128, 129, 1, 255}));
    EXPECT_EQ(samples<std::uint16_t>(PfLum16, PfLum32F, in),
              (std::vector<std::uint16_t>{0, 0, 0, 0, 0, 65535, 65535, 65535, 32768, 33025, 128, 65535}));
    // The same values as three RGBA pixels into RGB, the savers' path: the same rule, alpha dropped.
    EXPECT_EQ(run<std::uint8_t>(PfRGB8, PfRGBA32F, in, 3),
              (std::vector<std::uint8_t>{0, 0, 0, 0, 255, 255, 128, 129, 1}));
    // Entries 3, 7 and 11 of the list sit in the alpha places and are therefore absent: -1,
    // infinity and the value just below 1.
    EXPECT_EQ(run<std::uint16_t>(PfRGB16, PfRGBA32F, in, 3),
              (std::vector<std::uint16_t>{0, 0, 0, 0, 65535, 65535, 32768, 33025, 128}));
    // The scale for 32 bits is 2^32, so 0.5 gives 2147483648 and the largest float below 1 gives
    // 2^32 - 256 = 4294967040. From 1.0 up the product no longer fits and saturates.
    EXPECT_EQ((samples<std::uint32_t, float>(
                  PfLum32, PfLum32F,
                  {1.0f, 1.5f, kInf, fbits(0x3F7FFFFFu), -0.5f, -0.0f, -kInf, kNaN, 0.5f, 0.25f})),
              (std::vector<std::uint32_t>{4294967295u, 4294967295u, 4294967295u, 4294967040u, 0, 0, 0, 0,
                                          2147483648u, 1073741824u}));
}

// Rows of float RGBA into 8- and 16-bit RGB, long enough for the sixteen-lane path and with a tail,
// in blocks with strides wider than the rows: every sample as the one-channel rule gives it, and the
// same with the vector kernels switched off.
template <class D> void checkSaverRows(std::int32_t rgbPf, std::int32_t lumPf)
{
    // 37 pixels make two groups of sixteen and a tail of five. In samples, a source row is 148
    // long in a stride of 156, a destination row 111 in a stride of 116.
    const unsigned width = 37, height = 3, srcStride = width * 4 + 8, dstStride = width * 3 + 5;
    std::vector<float> src(srcStride * height, 7.0f);
    const float specials[] = {kNaN, -kNaN, -0.0f, -1.0f, -kInf, 1.0f, 2.0f, kInf, 0.5f, fbits(0x3F7FFFFFu)};
    // The sample type alone sets the scale, so D has to match both format words passed in.
    const float full = sizeof(D) == 1 ? 255.0f : 65535.0f;
    // A fixed seed keeps the data the same in every run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned i = 0; i < width * 4; ++i) {
            // The product is meant to wrap modulo 2^32, which is well defined for unsigned
            // arithmetic.
            seed = seed * 1664525u + 1013904223u;
            // A whole step of the destination scale, from 0 to 255 or from 0 to 65535; the
            // remainder keeps it in range.
            const float k = float((seed >> 16 & 0xFFFF) % (unsigned(full) + 1));
            // Values near the steps of the scale and the halves between them, some out of range.
            const float v = (seed & 3u) == 0   ? specials[(seed >> 8) % 10]
                            : (seed & 3u) == 1 ? (k + 0.5f) / full
                                               : k / full * (1.0f + float(int(seed >> 4 & 7) - 3) * 1e-7f);
            src[y * srcStride + i] = v;
        }
    auto convert = [&] {
        // Each call starts from a freshly filled buffer, so two results can be compared whole,
        // padding included.
        std::vector<D> dst(dstStride * height, D(0xAB));
        EXPECT_TRUE(convertImageData({rgbPf, dstStride, width, height}, dst.data(),
                                     {PfRGBA32F, srcStride, width, height}, src.data()));
        return dst;
    };
    const std::vector<D> lanes = convert();
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x)
            for (unsigned c = 0; c < 3; ++c) {
                const float v = src[y * srcStride + 4 * x + c];
                // The reference converts the same value alone, through the one-channel words, so
                // position in the row and the neighbouring samples must not affect the result.
                EXPECT_EQ(lanes[y * dstStride + 3 * x + c], samples<D>(lumPf, PfLum32F, std::vector<float>{v})[0])
                    << "row " << y << " pixel " << x << " channel " << c << " value " << v;
            }
        for (unsigned i = width * 3; i < dstStride; ++i)
            EXPECT_EQ(lanes[y * dstStride + i], D(0xAB)) << "padding of row " << y;
    }
    // This is a reference to state shared by the whole process, so a copy is kept for restoring
    // it.
    oru::math::IntrinsicsSupport& simd = oru::math::intrinsicsSupport();
    const oru::math::IntrinsicsSupport saved = simd;
    simd.setLimitLevel(2);
    // A non-fatal check matters here: a fatal one would return before the setting is restored and
    // leave later tests running with the lower limit.
    EXPECT_EQ(convert(), lanes);
    simd = saved;
}

TEST(ImageDataConversion, SaverRowsOfFloatRgbaFollowTheRuleOfEverySample)
{
    checkSaverRows<std::uint16_t>(PfRGB16, PfLum16);
    checkSaverRows<std::uint8_t>(PfRGB8, PfLum8);
}

TEST(ImageDataConversion, HalfSourcesWidenExactly)
{
    // In order: 1, 0.5, the largest finite half 65504, plus and minus infinity, a NaN, and the
    // smallest subnormal 2^-24. Into bytes they follow the same clamping as floats.
    const std::vector<Half> in = {{0x3C00}, {0x3800}, {0x7BFF}, {0x7C00}, {0xFC00}, {0x7E00}, {0x0001}};
    EXPECT_EQ(samples<std::uint8_t>(PfLum8, PfLum16F, in),
              (std::vector<std::uint8_t>{255, 128, 255, 255, 0, 0, 0}));
    // 0x3BFF is 1 - 2^-11, so scaling by 2^32 gives 2^32 - 2^21 = 0xFFE00000 with no rounding.
    EXPECT_EQ((samples<std::uint32_t, Half>(PfRed32, PfRed16F, {{0x3C00}, {0x3BFF}})),
              (std::vector<std::uint32_t>{4294967295u, 0xFFE00000u}));
    // A float destination does not clamp: infinity and NaN pass through, and the subnormal becomes
    // an ordinary float.
    const auto f = samples<float>(PfLum32F, PfLum16F, in);
    EXPECT_EQ(f[3], kInf);
    EXPECT_TRUE(std::isnan(f[5]));
    EXPECT_EQ(bitsOf(f[6]), bitsOf(5.9604645e-8f));
}

TEST(ImageDataConversion, UnsignedIntoFloatUsesTheNearestReciprocal)
{
    // 128 is a power of two, so the product shows the mantissa of the rounded 1/255 unchanged. A
    // reciprocal one step lower would end in 80 instead of 81.
    EXPECT_EQ(bitsOf((samples<float, std::uint8_t>(PfLum32F, PfLum8, {128})[0])), 0x3F008081u);
    EXPECT_EQ((samples<float, std::uint8_t>(PfLum32F, PfLum8, {255})[0]), 1.0f);
    // The same trick for 1/65535, with 32768 as the power of two.
    EXPECT_EQ(bitsOf((samples<float, std::uint16_t>(PfLum32F, PfLum16, {32768})[0])), 0x3F000080u);
    EXPECT_EQ((samples<float, std::uint16_t>(PfLum32F, PfLum16, {65535})[0]), 1.0f);
    // Floats just below 2^32 are 256 apart. 0xFFFFFF7F is 129 below 2^32 and rounds down to 2^32 -
    // 256; 0xFFFFFF80 is the exact middle and goes to the even neighbour 2^32, which gives 1.0.
    const auto f = samples<float, std::uint32_t>(PfLum32F, PfLum32,
                                                 {0xFFFFFF7Fu, 0xFFFFFF80u, 0x7FFFFFFFu, 0x80000000u});
    EXPECT_EQ(f[0], 0.99999994f);
    EXPECT_EQ(f[1], 1.0f);
    EXPECT_EQ(f[2], 0.5f);
    EXPECT_EQ(f[3], 0.5f);
}

TEST(ImageDataConversion, HalfDestinations)
{
    const auto fromFloat =
        samples<Half, float>(PfLum16F, PfLum32F, {65504.0f, 65520.0f, 1e6f, -1e6f, -0.0f, 1e-10f, 3e-8f});
    // 65520 is the first value that rounds past the largest finite half, and negative zero loses
    // its sign.
    const std::uint16_t want[] = {0x7BFF, 0x7C00, 0x7C00, 0xFC00, 0x0000, 0x0000, 0x0001};
    for (std::size_t i = 0; i < fromFloat.size(); ++i)
        EXPECT_EQ(fromFloat[i].bits, want[i]) << i;
    // The integer is scaled to 0..1 before narrowing: 1 becomes 2^-32 and vanishes, while 255
    // becomes nearly 2^-24 and rounds to the smallest subnormal.
    const auto fromU32 = samples<Half, std::uint32_t>(PfRed16F, PfLum32, {1u, 255u, 0xFFFFFFFFu});
    EXPECT_EQ(fromU32[0].bits, 0x0000);
    EXPECT_EQ(fromU32[1].bits, 0x0001);
    EXPECT_EQ(fromU32[2].bits, 0x3C00);
    // Negative and out-of-range floats are not clamped on the way into half.
    EXPECT_EQ((samples<Half, float>(PfLum16F, PfLum32F, {-2.0f})[0].bits), 0xC000);
    const std::uint16_t nanBits = samples<Half, float>(PfLum16F, PfLum32F, {kNaN})[0].bits;
    EXPECT_EQ(nanBits & 0x7C00, 0x7C00);
    // Half into half keeps the bit patterns, even of a NaN and a negative zero.
    const auto copy = run<Half, Half>(PfRGB16F, PfLum16F, {{0x8000}, {0x7E01}}, 2);
    // Sample 0 is red of the first pixel, sample 4 green of the second. Going through float and
    // back would turn 0x8000 into 0, so the pattern must be copied as it is.
    EXPECT_EQ(copy[0].bits, 0x8000);
    EXPECT_EQ(copy[4].bits, 0x7E01);
}

TEST(ImageDataConversion, ChannelExamples)
{
    // Luminance is simply the red sample; green and blue are not weighed in.
    EXPECT_EQ((run<std::uint8_t, std::uint8_t>(PfLum8, PfRGB8, {10, 20, 30}, 1)),
              (std::vector<std::uint8_t>{10}));
    // Red is the third byte of BGRA, so 3 is taken and widened: 3 * 257 = 771.
    EXPECT_EQ((run<std::uint16_t, std::uint8_t>(PfLum16, PfBGRA8, {1, 2, 3, 4}, 1)),
              (std::vector<std::uint16_t>{771}));
    // Red and Lum sources part ways here: the same 0x80 fills only red in this check, and all
    // three colours in the next.
    EXPECT_EQ((run<std::uint16_t, std::uint8_t>(PfRGBA16, PfRed8, {0x80}, 1)),
              (std::vector<std::uint16_t>{0x8080, 0, 0, 0xFFFF}));
    EXPECT_EQ((run<std::uint16_t, std::uint8_t>(PfRGBA16, PfLum8, {0x80}, 1)),
              (std::vector<std::uint16_t>{0x8080, 0x8080, 0x8080, 0xFFFF}));
    EXPECT_EQ((run<std::uint8_t, std::uint8_t>(PfRGB8, PfAlpha8, {7}, 1)),
              (std::vector<std::uint8_t>{7, 0, 0}));
    // The destination's single sample comes from red, 1 * 257, although the source has an alpha of
    // 4.
    EXPECT_EQ((run<std::uint16_t, std::uint8_t>(PfAlpha16, PfRGBA8, {1, 2, 3, 4}, 1)),
              (std::vector<std::uint16_t>{257}));
    EXPECT_EQ((run<std::uint8_t, std::uint8_t>(PfBGRA8, PfRGB8, {10, 20, 30}, 1)),
              (std::vector<std::uint8_t>{30, 20, 10, 255}));
    EXPECT_EQ((run<std::uint8_t, std::uint8_t>(PfRGBA8, PfBGRA8, {1, 2, 3, 4}, 1)),
              (std::vector<std::uint8_t>{3, 2, 1, 4}));
    // Widening and the missing alpha together: 1 and 2 are multiplied by 65537, and alpha is
    // filled to full scale.
    EXPECT_EQ((run<std::uint32_t, std::uint16_t>(PfRGBA32, PfRGB16, {1, 2, 65535}, 1)),
              (std::vector<std::uint32_t>{65537u, 131074u, 4294967295u, 4294967295u}));
    EXPECT_EQ((run<std::uint8_t, std::uint16_t>(PfRGBA8, PfLum16, {65535}, 1)),
              (std::vector<std::uint8_t>{255, 255, 255, 255}));
    // 514 / 257 = 2, which lands in the third byte because red is stored there.
    EXPECT_EQ((run<std::uint8_t, std::uint16_t>(PfBGRA8, PfRed16, {514}, 1)),
              (std::vector<std::uint8_t>{0, 0, 2, 255}));
    // 1000 / 257 is a little under 4 and is cut to 3; the full-scale alpha of the source plays no
    // part.
    EXPECT_EQ((run<std::uint8_t, std::uint16_t>(PfAlpha8, PfRGBA16, {1000, 0, 0, 65535}, 1)),
              (std::vector<std::uint8_t>{3}));
    // 0.25 * 65535 = 16383.75, which rounds to 16384.
    EXPECT_EQ((run<std::uint16_t, float>(PfLum16, PfRGB32F, {0.25f, 0.5f, 1.0f}, 1)),
              (std::vector<std::uint16_t>{16384}));
    EXPECT_EQ((run<float, std::uint8_t>(PfLum32F, PfRGBA8, {10, 20, 30, 40}, 1))[0], 0.039215688f);
    EXPECT_EQ((run<float, std::uint8_t>(PfLum32F, PfBGRA8, {30, 20, 10, 40}, 1))[0], 0.039215688f);
    // Taking the expected value from a one-channel conversion leaves only the placement of the
    // channels to be checked below.
    const float f = samples<float, std::uint16_t>(PfLum32F, PfLum16, {1234})[0];
    EXPECT_EQ((run<float, std::uint16_t>(PfRGBA32F, PfRed16, {1234}, 1)),
              (std::vector<float>{f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ((run<float, std::uint16_t>(PfRGBA32F, PfLum16, {1234}, 1)),
              (std::vector<float>{f, f, f, 1.0f}));
}

TEST(ImageDataConversion, EqualWordsCopyTheWholeBlockIncludingPadding)
{
    // Two rows with a stride of 7 samples, of which the two RGB pixels use 6; the seventh is
    // padding.
    std::vector<std::uint16_t> src(2 * 7), dst(2 * 7, 0);
    // Values start at 1, so no source sample matches the zeroed destination by chance.
    for (std::size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<std::uint16_t>(i + 1);
    ImageDataDesc d{PfRGB16, 7, 2, 2};
    ASSERT_TRUE(convertImageData(d, dst.data(), d, src.data()));
    // Equal words copy the padding too, unlike a conversion between different words, which leaves
    // the destination's padding alone.
    EXPECT_EQ(dst, src);
}

TEST(ImageDataConversion, RefusesBadCallsWithoutWriting)
{
    // The source has no zero byte and the destination nothing else, so copied source bytes would
    // show up in the loops below.
    std::uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8}, dst[8] = {};
    // Unequal sizes, even for equal words.
    EXPECT_FALSE(convertImageData({PfRGBA8, 8, 2, 1}, dst, {PfRGBA8, 8, 1, 1}, src));
    // Null buffers are refused on either side, for equal words as well as for different ones.
    EXPECT_FALSE(convertImageData({PfRGBA8, 4, 1, 1}, nullptr, {PfRGBA8, 4, 1, 1}, src));
    EXPECT_FALSE(convertImageData({PfRGBA8, 4, 1, 1}, dst, {PfRGB8, 4, 1, 1}, nullptr));
    // Unknown words fail instead of reporting success over an unwritten buffer.
    EXPECT_FALSE(convertImageData({0x12345, 4, 1, 1}, dst, {PfRGBA8, 4, 1, 1}, src));
    EXPECT_FALSE(convertImageData({PfRGBA8, 4, 1, 1}, dst, {PfInvalid, 4, 1, 1}, src));
    // This runs before the accepted calls, so any write found here comes from a call that was
    // refused.
    for (std::uint8_t b : dst)
        EXPECT_EQ(b, 0);
    // Two invalid words of equal size are equal words: zero bytes copied.
    EXPECT_TRUE(convertImageData({PfInvalid, 4, 1, 1}, dst, {PfInvalid, 4, 1, 1}, src));
    // Empty rectangles with known words write nothing and succeed.
    EXPECT_TRUE(convertImageData({PfRGBA8, 4, 0, 1}, dst, {PfRGB8, 3, 0, 1}, src));
    // Zero width and zero height are tried separately, since either alone makes the rectangle
    // empty.
    EXPECT_TRUE(convertImageData({PfRGBA8, 4, 1, 0}, dst, {PfRGB8, 3, 1, 0}, src));
    // Checked again because the last three calls report success and still must not touch the
    // buffer.
    for (std::uint8_t b : dst)
        EXPECT_EQ(b, 0);
}

} // namespace
