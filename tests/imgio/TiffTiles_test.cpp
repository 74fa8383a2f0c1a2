#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <sys/resource.h>
#include <tiffio.h>

#include "imgio/Metadata.h"
#include "support/FreshProcess.h"

#include "ImgioTestUtil.h"
#include "TiffTestUtil.h"
#include "filesystem/RandomAccessFile.h"
#include "imaging/PixelFormat.h"
#include "imgio/TiffLoader.h"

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

} // namespace tiff_tiles_test
