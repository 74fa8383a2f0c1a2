/*
 * Converts a rectangle of pixels from one storage format to another. Equal format words mean a
 * byte copy; otherwise two nested switches turn the pair of words into a pointer to one loop,
 * which then runs over the whole image. On x86-64 the loops from float RGBA to 8- and 16-bit RGB
 * are replaced by versions that take sixteen pixels at a time with AVX-512 and hand the rest of
 * each row to the generic converter. Strides count samples, not bytes.
 */
#include "imaging/ImageDataConversion.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "assert/Assert.h"
#include "imaging/PixelFormat.h"
#include "imaging/PixelFormatConvert.h"
#include "math/IntrinsicsSupport.h"

namespace oru::imaging {

namespace {

using convert::Layout;

using Loop = void (*)(void* dst, std::size_t dstStride, const void* src, std::size_t srcStride,
                      std::size_t width, std::size_t height);

// Casts the untyped pointers and forwards to convertPixels. Every instantiation has the signature
// Loop, which lets the switches below return any of them as a plain function pointer. The buffers
// must really hold samples of D and S.
template <class D, Layout DL, class S, Layout SL>
void loop(void* dst, std::size_t dstStride, const void* src, std::size_t srcStride, std::size_t width,
          std::size_t height)
{
    convert::convertPixels<D, DL, S, SL>(static_cast<D*>(dst), dstStride, static_cast<const S*>(src),
                                         srcStride, width, height);
}

#if defined(__x86_64__)

// GCC 12's AVX-512 headers fill the unused merge operand of their intrinsics from a self-initialised
// variable and then warn about it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// Word k of sixteen RGB pixels out of sixteen RGBA ones (two operands of 32 words): channel k % 3
// of pixel k / 3.
struct RgbPicks
{
    // The aligned loads of both rows require the 64-byte alignment. Only 48 entries are filled;
    // the last 16 of the second row stay 0, and the words they pick are never stored.
    alignas(64) std::uint16_t at[2][32];
    constexpr RgbPicks() : at{}
    {
        // For k = 7 the word is channel 1 of pixel 2, so at[0][7] = 4 * 2 + 1 = 9. An index of 32
        // or more selects from the second operand: k = 24 gives 32, the first word of pixel 8.
        for (int k = 0; k < 48; ++k)
            at[k / 32][k % 32] = std::uint16_t(4 * (k / 3) + k % 3);
    }
};
constexpr RgbPicks kRgbPicks{};

// Float RGBA into 8- or 16-bit RGB, what savers ask of a computed picture, sixteen pixels at a time:
// the value rule of every sample in lanes (NaN and below zero to 0, above one to 1, times full scale
// plus a half, truncated; the narrowing moves keep the low bits), the alpha dropped by word permutes.
// Returns how many pixels it converted.
template <class D>
[[gnu::target("avx2,avx512f,avx512bw")]] std::size_t rgbaFloatToRgbSixteen(D* d, const float* s, std::size_t width)
{
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f);
    const __m512 scale = _mm512_set1_ps(sizeof(D) == 1 ? 255.0f : 65535.0f), half = _mm512_set1_ps(0.5f);
    const __m512i first = _mm512_load_si512(kRgbPicks.at[0]), rest = _mm512_load_si512(kRgbPicks.at[1]);
    std::size_t x = 0;
    for (; x + 16 <= width; x += 16) {
        __m256i words[4];
        for (int k = 0; k < 4; ++k) {
            __m512 v = _mm512_loadu_ps(s + 4 * x + 16 * static_cast<std::size_t>(k));
            // The ordered compare is false for NaN, so its lane is zeroed here. This has to come
            // before the upper limit, because NaN fails that compare too and would become 1.
            v = _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(v, zero, _CMP_GT_OQ), v);
            v = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(v, one, _CMP_LT_OQ), one, v);
            // A sample of 0.5 becomes 0.5 * 255 + 0.5 = 128. The narrowing must keep the low bits:
            // a signed saturating one would cut 65535 to 32767.
            words[k] = _mm512_cvtepi32_epi16(_mm512_cvttps_epi32(_mm512_add_ps(_mm512_mul_ps(v, scale), half)));
        }
        // Each words[k] holds four pixels, so a covers pixels 0 to 7 and b pixels 8 to 15, the
        // operand order the pick table counts on.
        const __m512i a = _mm512_inserti64x4(_mm512_castsi256_si512(words[0]), words[1], 1);
        const __m512i b = _mm512_inserti64x4(_mm512_castsi256_si512(words[2]), words[3], 1);
        const __m512i lo = _mm512_permutex2var_epi16(a, first, b), hi = _mm512_permutex2var_epi16(a, rest, b);
        if constexpr (sizeof(D) == 1) {
            // The two stores write 32 + 16 = 48 samples, exactly sixteen RGB pixels; the upper
            // half of hi is dropped.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 3 * x), _mm512_cvtepi16_epi8(lo));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * x + 32),
                             _mm256_castsi256_si128(_mm512_cvtepi16_epi8(hi)));
        } else {
            _mm512_storeu_si512(d + 3 * x, lo);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 3 * x + 32), _mm512_castsi512_si256(hi));
        }
    }
    return x;
}

#pragma GCC diagnostic pop

// The sixteen-pixel function is compiled for AVX-512 whatever the build's own target, so it is
// called only when this returns true.
bool rgbaFloatSixteen()
{
    return math::vectorPathAllows(math::VectorPath::Avx512);
}

// The savers' conversions: each row in lanes as far as it goes, the rest as every pair converts.
template <class D>
void rgbaFloatRows(void* dst, std::size_t dstStride, const void* src, std::size_t srcStride, std::size_t width,
                   std::size_t height)
{
    auto* d = static_cast<D*>(dst);
    const auto* s = static_cast<const float*>(src);
    const bool lanes = rgbaFloatSixteen();
    for (std::size_t y = 0; y < height; ++y, d += dstStride, s += srcStride) {
        // With width 37 the lanes do 32 pixels and the converter gets the other 5, starting at
        // sample 96 of d and 128 of s. Without lanes done is 0 and the converter takes the whole
        // row. Its height is 1 because the outer loop steps the rows.
        const std::size_t done = lanes ? rgbaFloatToRgbSixteen(d, s, width) : 0;
        convert::convertPixels<D, Layout::RGB, float, Layout::RGBA>(d + 3 * done, dstStride, s + 4 * done, srcStride,
                                                                    width - done, 1);
    }
}

// This specialisation and the next must come before sourceLoop, whose switch would otherwise
// instantiate the general template for these pairs first.
template <>
void loop<std::uint16_t, Layout::RGB, float, Layout::RGBA>(void* dst, std::size_t dstStride, const void* src,
                                                           std::size_t srcStride, std::size_t width,
                                                           std::size_t height)
{
    rgbaFloatRows<std::uint16_t>(dst, dstStride, src, srcStride, width, height);
}

template <>
void loop<std::uint8_t, Layout::RGB, float, Layout::RGBA>(void* dst, std::size_t dstStride, const void* src,
                                                          std::size_t srcStride, std::size_t width, std::size_t height)
{
    rgbaFloatRows<std::uint8_t>(dst, dstStride, src, srcStride, width, height);
}

#endif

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

// Takes the destination side as template arguments and picks the source side at run time. The
// alpha words share type and layout with the red ones, so the 26 words lead to 21 distinct loops
// per destination.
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

// The destination word chooses a sourceLoop instantiation, which then chooses by source word. The
// result is null, after an assertion, when either word is missing from the case list.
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

    // Red and alpha words of the same depth count as different here, so they go through a loop
    // although their samples are laid out alike.
    if (dst.pixelFormat == src.pixelFormat) {
        const std::uint64_t sampleBytes =
            RAW_PF_EXTRACT_BITS_PER_CHANNEL(static_cast<std::uint32_t>(dst.pixelFormat)) / 8;
        if (dst.stride == src.stride) {
            // The block takes in the last row's padding too, so both buffers must hold height *
            // stride samples. For 10 x 4 RGBA8 pixels with stride 64 that is 1 * 4 * 64 = 256
            // bytes.
            const std::uint64_t bytes = sampleBytes * dst.height * dst.stride;
            if (bytes)
                std::memcpy(dstData, srcData, bytes);
        } else {
            // Differing strides: a whole block would run past the shorter buffer.
            const std::uint64_t rowBytes =
                sampleBytes * dst.width *
                RAW_PF_EXTRACT_NUM_CHANNELS(static_cast<std::uint32_t>(dst.pixelFormat));
            // The pointers are stepped as bytes, hence the factor sampleBytes on each stride.
            // Padding in the destination keeps its old contents.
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
