/*
 * Checks how image buffers are laid out and shared, and how rectangles are copied between them,
 * plain or mirrored. Strides are counted in samples, not bytes, and every row carries padding that
 * copies must leave alone. Crops are views into the same buffer, while clones have pixels of their
 * own. AssertCounter watches the assertion callback, so a test can require an empty rectangle to
 * pass silently and an oversized one to be reported and clipped.
 */
#include "imaging/ImageData.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "assert/Assert.h"
#include "imaging/Half.h"
#include "imaging/ImageDataOps.h"

using namespace oru::imaging;
using oru::math::Recti;
using oru::math::Vec2i;

namespace {

// Counts assertion reports so tests can tell a reported precondition from a silent one.
struct AssertCounter
{
    // Static because the callback is a lambda without captures. The constructor resets it and the
    // destructor removes the callback, so two counters must not be alive at once.
    static inline int count = 0;
    AssertCounter()
    {
        count = 0;
        oru::setAssertionCallback([](const char*, int, void*) { ++count; }, nullptr);
    }
    ~AssertCounter() { oru::setAssertionCallback(nullptr, nullptr); }
};

using RGB8 = ImageData<std::uint8_t, 3>;
using RGBA8 = ImageData<std::uint8_t, 4>;
using Lum8 = ImageData<std::uint8_t, 1>;

// Gives neighbouring samples different values. The + 1 keeps the first sample from being 0, so
// copied pixels stand out from cleared memory; the largest value for 10 x 10 pixels, 183, still
// fits 8 bits.
template <class Img> void fill(Img& img)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            for (int c = 0; c < Img::NumChannels; ++c)
                img.pixelAt(x, y)[c] = static_cast<typename Img::DataType>(y * 16 + x * 4 + c + 1);
}

TEST(ImageData, StridePadsRowsTo32Bytes)
{
    struct Case
    {
        unsigned width, bytes, channels;
        std::uint64_t stride;
    };
    // A row is padded to a multiple of 32 bytes that also holds whole pixels, then expressed in
    // samples. Ten RGB8 pixels take 30 bytes but get 96, the smallest multiple of both 32 and 3.
    // Five pixels of three 4-byte samples take 60 bytes, get 96 as well, and so have a stride of
    // 24.
    const Case cases[] = {{10, 1, 3, 96},   {33, 1, 3, 192}, {1, 1, 1, 32},  {1, 1, 4, 32},
                          {100, 1, 4, 416}, {9, 2, 1, 16},   {17, 2, 1, 32}, {5, 2, 4, 32},
                          {256, 2, 3, 768}, {3, 4, 4, 16},   {9, 4, 1, 16},  {5, 4, 3, 24}};
    for (const Case& c : cases)
        EXPECT_EQ(RGB8::computeStride(c.width, c.bytes, c.channels, 32), c.stride)
            << c.width << " " << c.bytes << " " << c.channels;
}

TEST(ImageData, AllocatedRowsAreAlignedAndPadded)
{
    auto img = ImageData<float, 4>::createShared(3, 2);
    // Three pixels of four floats take 48 bytes, padded to 64, which is 16 floats. Pointer steps
    // between rows use the same unit.
    EXPECT_EQ(img->stride(), 16u);
    EXPECT_EQ(img->line(1), img->line(0) + 16);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(img->data()) % 32, 0u);
    auto half = ImageData<Half, 3>::createShared(10, 1);
    EXPECT_EQ(half->stride(), 48u);
}

TEST(ImageData, WrapsCallerMemoryWithGivenOrDefaultStride)
{
    std::vector<std::uint8_t> mem(20 * 3, 7);
    {
        RGB8 given(5, 3, mem.data(), 20, false);
        EXPECT_EQ(given.stride(), 20u);
        EXPECT_EQ(given.line(2), mem.data() + 40);
        // A stride of 0 asks for the computed one, 96 here. With a single row the view needs just
        // the 15 bytes of its five pixels, so the 60-byte vector is large enough.
        RGB8 computed(5, 1, mem.data(), 0, false);
        EXPECT_EQ(computed.stride(), 96u);
    }
    EXPECT_EQ(mem[0], 7); // untouched after the views are gone
    // With ownership the array is released by the view (the sanitizer build sees a leak otherwise).
    RGB8 owner(2, 2, new std::uint8_t[2 * 96], 0, true);
}

TEST(ImageData, CropAndCloneRect)
{
    auto img = RGB8::createShared(10, 10);
    fill(*img);
    const std::uint8_t* origin = img->pixelAt(2, 3);
    // Cloned before the crop, because afterwards the same rectangle would be counted from the
    // cropped corner.
    std::unique_ptr<RGB8> clone(img->cloneRect(Recti(2, 3, 3, 4)));
    img->crop(Recti(2, 3, 3, 4));
    EXPECT_EQ(img->width(), 3);
    EXPECT_EQ(img->height(), 4);
    EXPECT_EQ(img->stride(), 96u);
    // Cropping moves the data pointer to pixel (2, 3) and keeps the stride; no pixel is moved.
    EXPECT_EQ(img->data(), origin);
    ASSERT_EQ(clone->width(), 3);
    ASSERT_EQ(clone->height(), 4);
    EXPECT_EQ(clone->stride(), 96u);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(std::memcmp(clone->line(y), img->line(y), 9), 0);
    // Writing to the clone must not show up in the image, which proves that the two have separate
    // pixels.
    clone->pixelAt(0, 0)[0] = 0;
    EXPECT_NE(img->pixelAt(0, 0)[0], 0);
    // A second crop is relative to the first.
    img->crop(Recti(1, 1, 1, 1));
    // One row down is 96 samples and one pixel to the right is 3.
    EXPECT_EQ(img->data(), origin + 96 + 3);
}

TEST(ImageData, CopyRectFromCopiesExactlyTheRectangle)
{
    auto src = RGB8::createShared(4, 3);
    fill(*src);
    auto dst = RGB8::createShared(4, 3);
    // Clears the padding too, so that the check on line(0)[12] below can tell whether a copy ran
    // past the four pixels of a row.
    std::memset(dst->data(), 0, dst->stride() * 3);
    AssertCounter asserts;
    // The target position lies far outside, yet nothing is reported: an empty rectangle ends the
    // call before the range matters.
    dst->copyRectFrom(Vec2i(-50, 70), src, Recti(2, 2, 0, 1)); // empty: no report
    EXPECT_EQ(AssertCounter::count, 0);
    dst->copyRectFrom(Vec2i(2, 1), src, Recti(2, 1, 2, 2)); // ends at both right and bottom edges
    EXPECT_EQ(AssertCounter::count, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(dst->pixelAt(x, y)[c], (x >= 2 && y >= 1) ? src->pixelAt(x, y)[c] : 0);
    EXPECT_EQ(dst->line(0)[12], 0); // row padding untouched
    // Out of range: reported and clipped, nothing outside either buffer touched.
    dst->copyRectFrom(Vec2i(3, 2), src, Recti(0, 0, 4, 3));
    EXPECT_EQ(AssertCounter::count, 2);
    EXPECT_EQ(dst->pixelAt(3, 2)[0], src->pixelAt(0, 0)[0]);
}

TEST(ImageDataOps, CopyRectMirrors)
{
    auto src = RGB8::createShared(3, 3);
    fill(*src);
    auto copyWith = [&](unsigned flags) {
        auto dst = RGB8::createShared(3, 3);
        copyRect<std::uint8_t, 3>(dst, src, Recti(0, 0, 3, 3), Vec2i(0, 0), flags);
        return dst;
    };
    // Bit 2 mirrors columns and bit 4 mirrors rows. Bits 1 and 8 must have no effect, so 1 has to
    // copy like 0 and 8 | 2 like 2.
    for (unsigned flags : {0u, 1u, 2u, 4u, 6u, 8u | 2u}) {
        auto dst = copyWith(flags);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) {
                // In a width of 3 a mirrored column x comes from 2 - x: column 0 from 2, while
                // column 1 stays in place.
                const int sx = (flags & 2) ? 2 - x : x, sy = (flags & 4) ? 2 - y : y;
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(dst->pixelAt(x, y)[c], src->pixelAt(sx, sy)[c]) << flags;
            }
    }
    // A one-pixel-wide rectangle is the same with and without HFlip.
    auto a = RGB8::createShared(1, 3), b = RGB8::createShared(1, 3);
    copyRect<std::uint8_t, 3>(a, src, Recti(1, 0, 1, 3), Vec2i(0, 0), 0);
    copyRect<std::uint8_t, 3>(b, src, Recti(1, 0, 1, 3), Vec2i(0, 0), HFlip);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(a->line(y), b->line(y), 3), 0);
}

TEST(ImageDataOps, MirroredBGRAAndSingleChannelKeepSampleOrder)
{
    auto src = RGBA8::createShared(2, 1);
    const std::uint8_t px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(src->data(), px, 8);
    auto dst = RGBA8::createShared(2, 1);
    copyRect<std::uint8_t, 4>(dst, src, Recti(0, 0, 2, 1), Vec2i(0, 0), HFlip);
    // Mirroring reverses the order of whole pixels; the four samples inside each pixel keep
    // theirs.
    const std::uint8_t want[8] = {5, 6, 7, 8, 1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(dst->data(), want, 8), 0);

    auto lum = Lum8::createShared(3, 1), lumOut = Lum8::createShared(3, 1);
    lum->data()[0] = 1, lum->data()[1] = 2, lum->data()[2] = 3;
    copyRect<std::uint8_t, 1>(lumOut, lum, Recti(0, 0, 3, 1), Vec2i(0, 0), HFlip);
    EXPECT_EQ(lumOut->data()[0], 3);
    EXPECT_EQ(lumOut->data()[2], 1);

    std::uint8_t out[8] = {};
    // A count of 0 must write nothing, so the zeroed output stays as it was.
    copyPixelsReversed<std::uint8_t, 4>(out, px, 0);
    EXPECT_EQ(out[0], 0);
}

TEST(ImageDataOps, CopyRectPreconditions)
{
    AssertCounter asserts;
    auto src = RGB8::createShared(4, 4), dst = RGB8::createShared(2, 2);
    fill(*src);
    copyRect<std::uint8_t, 3>(dst, src, Recti(0, 0, 0, 5), Vec2i(-9, -9), 0); // empty: silent
    EXPECT_EQ(AssertCounter::count, 0);
    // The rectangle ends at 4 in the source and at 2 in the target, exactly the sizes of both. The
    // end is exclusive, so this is still in range.
    copyRect<std::uint8_t, 3>(dst, src, Recti(2, 2, 2, 2), Vec2i(0, 0), 0); // exactly at the edges
    EXPECT_EQ(AssertCounter::count, 0);
    EXPECT_EQ(dst->pixelAt(1, 1)[2], src->pixelAt(3, 3)[2]);
    // Too big for the target: reported, and clipped to what both buffers hold.
    copyRect<std::uint8_t, 3>(dst, src, Recti(0, 0, 4, 4), Vec2i(1, 1), HFlip | VFlip);
    EXPECT_EQ(AssertCounter::count, 2);
    EXPECT_EQ(dst->pixelAt(1, 1)[0], src->pixelAt(3, 3)[0]);
}

} // namespace
