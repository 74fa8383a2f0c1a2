#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "../imaging/AssertRecorder.h"
#include "ImgioTestUtil.h"
#include "imaging/PixelFormat.h"
#include "imgio/DataKeeper.h"
#include "imgio/ScanlineConverter.h"

namespace scanline_converter_test {

namespace test = oru::imgio::test;
using namespace oru;
using namespace oru::imgio;
using math::Vec2i;

namespace {

// Source pixel (c, r) of an RGB8 image is (c, r, 99).
imaging::ImageSource::Ptr convert(unsigned index, Vec2i size, std::uint32_t pf = imaging::PfRGB8)
{
    auto conv = detail::createScanlineConverter(index, size, pf);
    const std::uint32_t bpp = detail::bytesPerPixel(pf);
    for (int r = 0; r < size.y; ++r) {
        std::uint8_t* row = nullptr;
        const std::uint64_t n = conv->scanlineBuffer(r, row);
        EXPECT_EQ(n, static_cast<std::uint64_t>(size.x) * bpp);
        for (int c = 0; c < size.x; ++c)
            for (std::uint32_t b = 0; b < bpp; ++b)
                row[c * bpp + b] = static_cast<std::uint8_t>(b == 0 ? c : b == 1 ? r : 99 + b);
        conv->commitScanline();
    }
    return conv->createImage();
}

} // namespace

TEST(ScanlineConverter, EveryOrientationMapsEveryPixelAcrossTiles)
{
    test::GpuTileSize tiles(2);
    const int W = 5, H = 3;
    // Output (x, y) takes source (c, r), from the orientation table.
    struct Case {
        unsigned index;
        int (*c)(int x, int y);
        int (*r)(int x, int y);
    };
    const Case cases[] = {
        {0, [](int x, int) { return x; }, [](int, int y) { return y; }},
        {1, [](int x, int) { return W - 1 - x; }, [](int, int y) { return y; }},
        {2, [](int x, int) { return W - 1 - x; }, [](int, int y) { return H - 1 - y; }},
        {3, [](int x, int) { return x; }, [](int, int y) { return H - 1 - y; }},
        {4, [](int, int y) { return y; }, [](int x, int) { return x; }},
        {5, [](int, int y) { return y; }, [](int x, int) { return H - 1 - x; }},
        {6, [](int, int y) { return W - 1 - y; }, [](int x, int) { return H - 1 - x; }},
        {7, [](int, int y) { return W - 1 - y; }, [](int x, int) { return x; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.index);
        auto img = convert(k.index, Vec2i(W, H));
        ASSERT_TRUE(img);
        const Vec2i out = k.index >= 4 ? Vec2i(H, W) : Vec2i(W, H);
        ASSERT_EQ(img->size(), out);
        EXPECT_EQ(img->tileLayout().tileSize, Vec2i(2, 2));
        const auto px = test::readAll(*img);
        for (int y = 0; y < out.y; ++y)
            for (int x = 0; x < out.x; ++x) {
                const std::size_t o = (static_cast<std::size_t>(y) * out.x + x) * 3;
                EXPECT_EQ(px[o], k.c(x, y)) << x << "," << y;
                EXPECT_EQ(px[o + 1], k.r(x, y)) << x << "," << y;
                EXPECT_EQ(px[o + 2], 101);
            }
    }
}

TEST(ScanlineConverter, BlocksOfRowsGiveTheSameImageAsSingleRows)
{
    // Bands of 256 rows (or columns) of 8-byte pixels: the larger blocks are written on the pool.
    test::GpuTileSize tiles(256);
    const Vec2i size(600, 520);
    const std::size_t rowBytes = static_cast<std::size_t>(size.x) * 8;
    std::vector<std::uint8_t> source(rowBytes * size.y);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    // A few single rows, then blocks that start and end inside bands and cross their edges.
    const int blocks[] = {0, 3, 37, 300, 1, 0, 179};
    for (unsigned index = 0; index < 8; ++index) {
        SCOPED_TRACE(index);
        auto rows = detail::createScanlineConverter(index, size, imaging::PfRGBA16);
        auto blockwise = detail::createScanlineConverter(index, size, imaging::PfRGBA16);
        for (int r = 0; r < size.y; ++r) {
            std::uint8_t* row = nullptr;
            rows->scanlineBuffer(r, row);
            std::memcpy(row, source.data() + r * rowBytes, rowBytes);
            rows->commitScanline();
        }
        int r = 0;
        for (int n : blocks) {
            if (n == 1) {
                std::uint8_t* row = nullptr;
                blockwise->scanlineBuffer(r, row);
                std::memcpy(row, source.data() + r * rowBytes, rowBytes);
                blockwise->commitScanline();
            } else {
                blockwise->commitScanlines(r, n, source.data() + r * rowBytes, rowBytes);
            }
            r += n;
        }
        ASSERT_EQ(r, size.y);
        EXPECT_TRUE(test::readAll(*blockwise->createImage()) == test::readAll(*rows->createImage()));
    }
}

TEST(ScanlineConverter, JobAlongsideRunsOnceAndItsErrorReachesTheCaller)
{
    // A block large enough for the pool, one too small for it, and one without rows.
    test::GpuTileSize tiles(256);
    const Vec2i size(600, 300);
    const std::size_t rowBytes = static_cast<std::size_t>(size.x) * 8;
    std::vector<std::uint8_t> source(rowBytes * size.y, 5);
    auto conv = detail::createScanlineConverter(0, size, imaging::PfRGBA16);
    struct Block {
        int first, count;
    };
    for (const Block b : {Block{0, 256}, Block{256, 10}, Block{266, 0}}) {
        SCOPED_TRACE(b.count);
        std::atomic<int> runs{0};
        conv->commitScanlines(b.first, b.count, source.data() + b.first * rowBytes, rowBytes, [&] { ++runs; });
        EXPECT_EQ(runs.load(), 1);
        EXPECT_THROW(conv->commitScanlines(b.first, b.count, source.data() + b.first * rowBytes, rowBytes,
                                           [] { throw std::runtime_error("read failed"); }),
                     std::runtime_error);
    }
}

TEST(ScanlineConverter, TileGridFollowsGpuTileSize)
{
    test::GpuTileSize tiles(1024);
    auto conv = detail::createScanlineConverter(5, Vec2i(3000, 2000), imaging::PfRGB8);
    // Only geometry is checked here: no rows are committed, unreached tiles come out zeroed.
    auto img = conv->createImage();
    ASSERT_TRUE(img);
    EXPECT_EQ(img->size(), Vec2i(2000, 3000));
    EXPECT_EQ(img->tileLayout().tileCount, Vec2i(2, 3));
    EXPECT_EQ(img->tileLayout().tileRect(1, 2).width(), 976);
    EXPECT_EQ(img->tileLayout().tileRect(1, 2).height(), 952);

    auto small = convert(0, Vec2i(7, 5));
    EXPECT_EQ(small->tileLayout().tileCount, Vec2i(1, 1));
    EXPECT_EQ(small->tileLayout().tileSize, Vec2i(7, 5));
}

TEST(ScanlineConverter, BgraKeepsChannelOrderAndOnePixelImages)
{
    for (unsigned index = 0; index < 8; ++index) {
        auto img = convert(index, Vec2i(1, 1), imaging::PfBGRA8);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->pixelFormat(), imaging::PfBGRA8);
        EXPECT_EQ(test::readAll(*img), (std::vector<std::uint8_t>{0, 0, 101, 102}));
    }
}

TEST(ScanlineConverter, IndexAboveSevenAssertsAndStaysUnrotated)
{
    imaging::test::AssertRecorder asserts;
    auto img = convert(8, Vec2i(4, 2));
    EXPECT_EQ(asserts.count("false"), 1);
    EXPECT_EQ(img->size(), Vec2i(4, 2));
    EXPECT_EQ(test::readAll(*img)[3], 1); // pixel (1, 0) keeps its place
}

TEST(ScanlineConverter, FormatWithoutLineWriterFailsAtFirstCommit)
{
    imaging::test::AssertRecorder asserts;
    for (std::uint32_t pf : {std::uint32_t(imaging::PfLum16), std::uint32_t(imaging::PfRed32)}) {
        auto conv = detail::createScanlineConverter(0, Vec2i(2, 2), pf);
        std::uint8_t* row = nullptr;
        conv->scanlineBuffer(0, row);
        EXPECT_THROW(
            {
                try {
                    conv->commitScanline();
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), "Invalid format requested");
                    throw;
                }
            },
            std::runtime_error);
    }
}

TEST(DataKeeper, StorageTakesRequestedFormatAndStridesInBytes)
{
    auto lum = imaging::ImageTile::createTile(Vec2i(3, 2), imaging::PfLum8);
    auto red = imaging::ImageTile::createTile(Vec2i(3, 2), imaging::PfRed8);
    createDataKeeper({lum}, imaging::PfLum8);
    createDataKeeper({red}, imaging::PfRed8);
    EXPECT_EQ(lum->getRawImageStorage()->getCurrentPixelFormat(), imaging::PfLum8);
    EXPECT_EQ(red->getRawImageStorage()->getCurrentPixelFormat(), imaging::PfRed8);

    auto rgb16 = imaging::ImageTile::createTile(Vec2i(100, 4), imaging::PfRGB16);
    auto keeper = createDataKeeper({rgb16}, imaging::PfRGB16);
    const std::uint64_t stride = keeper->lineStride(0);
    EXPECT_GE(stride, 600u);
    EXPECT_EQ(stride % 2, 0u);
    EXPECT_EQ(keeper->linePointer(0, 2) - keeper->linePointer(0, 0), static_cast<std::ptrdiff_t>(2 * stride));
    EXPECT_EQ(keeper->tileSize(0), Vec2i(100, 4));
    EXPECT_EQ(createDataKeeper({}, imaging::PfRGB8)->tileCount(), 0u);
}

} // namespace scanline_converter_test
