#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <sys/resource.h>
#include <tiffio.h>

#include "ImgioTestUtil.h"
#include "TiffTestUtil.h"
#include "filesystem/RandomAccessFile.h"
#include "imaging/PixelFormat.h"
#include "imgio/Metadata.h"
#include "imgio/TiffLoader.h"
#include "support/FreshProcess.h"

namespace tiff_tiles_test {

namespace test = oru::imgio::test;
using namespace oru;
using namespace oru::imgio;
using math::Vec2i;
using test::Layout;
using test::sampleValue;
using test::samplesOf;
using test::lzwZeros;
using test::writeRawTiles;

namespace {

class TiffTilesTest : public test::TiffFileTest {
};

} // namespace

// A tile decodes from its top, and only as far down as the image reaches: JPEG tiles, RGB and
// YCbCr, whose last row of tiles or whose one tile overhangs the image give what libtiff's decode
// of each whole tile gives.
TEST_F(TiffTilesTest, JpegTilesOverhangingTheImageGiveWhatWholeTilesDecodeTo)
{
    test::GpuTileSize tiles(64);
    struct Case
    {
        const char* name;
        int photometric, tile;
    };
    const Case cases[] = {
        {"rgb, the last row of tiles overhangs", PHOTOMETRIC_RGB, 32},
        {"ycbcr, the last row of tiles overhangs", PHOTOMETRIC_YCBCR, 48},
        {"ycbcr, one tile larger than the image", PHOTOMETRIC_YCBCR, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout l;
        l.w = 203;
        l.h = 77;
        l.photometric = c.photometric;
        l.compression = COMPRESSION_JPEG;
        l.tile = c.tile;
        TiffLoader& loader = open(l);
        ASSERT_TRUE(loader.readHeader());
        auto img = loader.load();
        ASSERT_TRUE(img);
        ASSERT_EQ(img->size(), Vec2i(l.w, l.h));
        const std::vector<std::uint8_t> got = test::readAll(*img);
        std::vector<std::uint8_t> whole(got.size());
        TIFF* t = TIFFOpen(dir.file("x.tif").c_str(), "r");
        ASSERT_TRUE(t);
        if (c.photometric == PHOTOMETRIC_YCBCR)
            TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        std::vector<std::uint8_t> tile(static_cast<std::size_t>(TIFFTileSize(t)));
        for (int ty = 0; ty < l.h; ty += l.tile)
            for (int tx = 0; tx < l.w; tx += l.tile) {
                ASSERT_EQ(TIFFReadTile(t, tile.data(), std::uint32_t(tx), std::uint32_t(ty), 0, 0),
                          tmsize_t(tile.size()));
                for (int y = ty; y < std::min(ty + l.tile, l.h); ++y)
                    std::memcpy(&whole[(static_cast<std::size_t>(y) * l.w + tx) * 3],
                                &tile[static_cast<std::size_t>(y - ty) * l.tile * 3],
                                static_cast<std::size_t>(std::min(l.tile, l.w - tx)) * 3);
            }
        TIFFClose(t);
        EXPECT_TRUE(got == whole);
    }
}

// A file of a few KB declaring four LZW tiles of 16384 x 16384 pixels over an image of 65536 x 19,
// each tile's stream giving the 19 rows the image uses: it costs what the image needs, 5 MB, not a
// gigabyte for each tile it declares. Measured as the growth of a fresh process's peak resident
// memory.
void tallTilesLoadWithinTheImagesMemory()
{
    test::TempDir dir;
    const std::vector<std::uint8_t> used = lzwZeros(dir.file("zeros.tif"), 19 * 16384 * 4);
    const std::string path = dir.file("tall.tif");
    writeRawTiles(path, 65536, 19, 16384, COMPRESSION_LZW, {used, used, used, used}, 4);
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    {
        filesystem::RandomAccessFileStd f(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
        TiffLoader loader(&f);
        ASSERT_TRUE(loader.readHeader()) << loader.refusal();
        auto img = loader.load();
        ASSERT_TRUE(img) << loader.refusal();
        ASSERT_EQ(img->size(), Vec2i(65536, 19));
        const std::vector<std::uint8_t> px = test::readAll(*img);
        // Black, and transparent.
        EXPECT_EQ(std::count(px.begin(), px.end(), std::uint8_t(0)), std::ptrdiff_t(px.size()));
    }
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KB more at the peak";
}

TEST(TiffTilesMemory, TilesFarTallerThanTheImageCostWhatTheImageNeeds)
{
    oru::test::runInAFreshProcess(tallTilesLoadWithinTheImagesMemory);
}

TEST_F(TiffTilesTest, TiledFileKeepsTileGridOrTurnsByOrientation)
{
    Layout tiled;
    tiled.w = 300;
    tiled.h = 200;
    tiled.tile = 256;
    TiffLoader& l = open(tiled);
    ASSERT_TRUE(l.readHeader());
    auto img = l.load();
    ASSERT_TRUE(img);
    EXPECT_EQ(img->tileLayout().tileCount, Vec2i(2, 1));
    EXPECT_EQ(img->tileLayout().tileRect(1, 0).width(), 44);
    EXPECT_EQ(img->tileLayout().tileRect(1, 0).height(), 200);

    tiled.w = 40;
    tiled.h = 20;
    tiled.tile = 16;
    tiled.orientation = 6;
    TiffLoader& turned = open(tiled);
    ASSERT_TRUE(turned.readHeader());
    text::FastString orientation;
    ASSERT_TRUE(turned.metadata()->get(text::FastString("tiff:Orientation"), orientation));
    EXPECT_EQ(orientation, text::FastString("1"));
    auto t = turned.load();
    ASSERT_TRUE(t);
    ASSERT_EQ(t->size(), Vec2i(20, 40));
    const auto px = test::readAll(*t);
    // Output (x, y) is source (y, H - 1 - x).
    int bad = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 20; ++x)
            for (int k = 0; k < 3; ++k)
                bad += px[(static_cast<std::size_t>(y) * 20 + x) * 3 + k] != (sampleValue(y, 19 - x, k) & 255);
    EXPECT_EQ(bad, 0);
}

// A tile whose JPEG stream holds fewer rows than the tile (libtiff warns and reports the tile whole)
// is refused with libtiff's words, upright or turned, and never loads with what the buffer held
// before; a bottom tile whose stream holds the rows the image uses of it loads them.
TEST_F(TiffTilesTest, ATileWhoseStreamHoldsFewerRowsThanTheImageUsesIsRefused)
{
    struct Case
    {
        const char* name;
        int height, orientation;
        std::uint32_t tile;
        int rows; // of the stream put in its place
        const char* refusal; // empty: loads
    };
    const char* words = "the image data cannot be decoded: tile ";
    const Case cases[] = {
        {"the centre tile", 96, 1, 4, 16, "5 of 9 cannot be decoded (Improper JPEG strip/tile size, expected 32x32, got 32x16)"},
        {"the centre tile, turned", 96, 6, 4, 16, "5 of 9 cannot be decoded (Improper JPEG strip/tile size, expected 32x32, got 32x16)"},
        {"a bottom tile short of the rows the image uses", 80, 1, 7, 8, "8 of 9 cannot be decoded (Improper JPEG strip/tile size, expected 32x32, got 32x8)"},
        {"a bottom tile holding the rows the image uses", 80, 1, 7, 16, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout l;
        l.w = 96;
        l.h = c.height;
        l.tile = 32;
        l.photometric = PHOTOMETRIC_YCBCR;
        l.compression = COMPRESSION_JPEG;
        l.orientation = c.orientation;
        const std::string sound = dir.file("sound.tif"), damaged = dir.file("short.tif");
        test::writeTiff(sound, l);
        Layout part = l;
        part.w = 32;
        part.h = c.rows;
        part.tile = 0;
        part.rowsPerStrip = c.rows;
        part.orientation = 1;
        const std::string scratch = dir.file("part.tif");
        test::writeTiff(scratch, part, [](int x, int y, int k) { return 250 - x * 2 - y * 3 - k * 40; });
        test::StoredPieces stored = test::storedPieces(sound);
        ASSERT_EQ(stored.pieces.size(), 9u);
        stored.pieces[c.tile] = test::storedPieces(scratch).pieces.at(0);
        test::writeStored(damaged, l, stored);

        TiffLoader& loader = open(damaged);
        ASSERT_TRUE(loader.readHeader()) << loader.refusal();
        auto img = loader.load();
        if (*c.refusal) {
            EXPECT_FALSE(img);
            EXPECT_EQ(loader.refusal(), words + std::string(c.refusal));
            continue;
        }
        ASSERT_TRUE(img) << loader.refusal();
        // The tile's rows in the image are the stream's, the other tiles the sound file's.
        const std::vector<std::uint8_t> got = test::readAll(*img);
        TiffLoader& whole = open(sound);
        ASSERT_TRUE(whole.readHeader());
        auto wholeImg = whole.load();
        ASSERT_TRUE(wholeImg);
        std::vector<std::uint8_t> expected = test::readAll(*wholeImg);
        TIFF* t = TIFFOpen(scratch.c_str(), "r");
        ASSERT_TRUE(t);
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        std::vector<std::uint8_t> strip(static_cast<std::size_t>(32 * c.rows * 3));
        ASSERT_EQ(TIFFReadEncodedStrip(t, 0, strip.data(), tmsize_t(strip.size())), tmsize_t(strip.size()));
        TIFFClose(t);
        const int left = int(c.tile % 3) * 32, top = int(c.tile / 3) * 32;
        for (int y = 0; y < l.h - top; ++y)
            std::memcpy(&expected[(static_cast<std::size_t>(top + y) * l.w + left) * 3],
                        &strip[static_cast<std::size_t>(y) * 32 * 3], 32 * 3);
        EXPECT_TRUE(got == expected);
    }
}

} // namespace tiff_tiles_test
