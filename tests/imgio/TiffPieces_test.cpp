#include <gtest/gtest.h>

#include <cstdio>

#include <tiffio.h>

#include "ImgioTestUtil.h"
#include "TiffTestUtil.h"
#include "filesystem/RandomAccessFile.h"
#include "imaging/PixelFormat.h"
#include "imgio/TiffLoader.h"

namespace tiff_pieces_test {

namespace test = oru::imgio::test;
using namespace oru;
using namespace oru::imgio;
using math::Vec2i;
using test::Layout;
using test::sampleValue;
using test::samplesOf;

namespace {

class TiffPiecesTest : public test::TiffFileTest {
};

} // namespace

// Compressed strips and tiles are decoded side by side, each thread with its own handle, and
// batches of strips overlap with writing the tiles: every layout must still give its samples in
// place, upright or turned.
TEST_F(TiffPiecesTest, StripsAndTilesDecodedSideBySideLandInPlace)
{
    test::GpuTileSize tiles(64);
    struct Case {
        const char* name;
        int w, h, bits, compression, predictor, rowsPerStrip, tile, orientation;
    };
    const Case cases[] = {
        {"lzw 8 one row per strip", 203, 77, 8, COMPRESSION_LZW, 1, 1, 0, 1},
        {"deflate 16 predictor odd strips", 203, 77, 16, COMPRESSION_ADOBE_DEFLATE, 2, 5, 0, 1},
        {"lzw 16 one strip", 203, 77, 16, COMPRESSION_LZW, 1, 77, 0, 1},
        {"uncompressed 16 strips", 203, 77, 16, COMPRESSION_NONE, 1, 3, 0, 1},
        // More strips than one batch holds: the next batch is decoded while one is written.
        {"lzw 8 several batches", 1200, 1500, 8, COMPRESSION_LZW, 1, 16, 0, 1},
        {"deflate 16 tiles, partial edges", 203, 77, 16, COMPRESSION_ADOBE_DEFLATE, 2, 0, 32, 1},
        {"lzw 8 tiles", 203, 77, 8, COMPRESSION_LZW, 1, 0, 16, 1},
        {"uncompressed 16 tiles", 203, 77, 16, COMPRESSION_NONE, 1, 0, 48, 1},
        {"lzw 16 strips turned", 203, 77, 16, COMPRESSION_LZW, 1, 4, 0, 6},
        {"deflate 8 tiles turned", 203, 77, 8, COMPRESSION_ADOBE_DEFLATE, 1, 0, 16, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout l;
        l.w = c.w;
        l.h = c.h;
        l.bits = c.bits;
        l.compression = c.compression;
        l.predictor = c.predictor;
        l.rowsPerStrip = c.rowsPerStrip;
        l.tile = c.tile;
        l.orientation = c.orientation;
        TiffLoader& loader = open(l);
        ASSERT_TRUE(loader.readHeader());
        auto img = loader.load();
        ASSERT_TRUE(img);
        const bool turned = c.orientation == 6;
        const int ow = turned ? c.h : c.w, oh = turned ? c.w : c.h;
        ASSERT_EQ(img->size(), Vec2i(ow, oh));
        const auto s = samplesOf(*img, c.bits / 8);
        const std::uint64_t mask = (1ull << c.bits) - 1;
        int bad = 0;
        for (int oy = 0; oy < oh; ++oy)
            for (int ox = 0; ox < ow; ++ox) {
                // Orientation 6: output (x, y) is source (y, H - 1 - x).
                const int x = turned ? oy : ox, y = turned ? c.h - 1 - ox : oy;
                for (int k = 0; k < 3; ++k)
                    bad += s[(static_cast<std::size_t>(oy) * ow + ox) * 3 + k] !=
                           (static_cast<std::uint64_t>(sampleValue(x, y, k)) & mask);
            }
        EXPECT_EQ(bad, 0);
    }
}

// A strip or tile that libtiff cannot decode fails the load, which says which one and why, in
// every reader: tiles kept as they are or turned, strips decoded side by side or one at a time,
// planes of their own.
TEST_F(TiffPiecesTest, ImageDataThatDoesNotDecodeFailsTheLoadWithWords)
{
    struct Case
    {
        const char* name;
        Layout layout;
        std::uint32_t piece; // whose stored bytes become junk
        const char* words;
    };
    auto layout = [](int compression, int tile, int rowsPerStrip, int orientation, int planar) {
        Layout l;
        l.w = 48;
        l.h = 48;
        l.compression = compression;
        l.tile = tile;
        l.rowsPerStrip = rowsPerStrip;
        l.orientation = orientation;
        l.planar = planar;
        return l;
    };
    const Case cases[] = {
        {"deflate tiles", layout(COMPRESSION_ADOBE_DEFLATE, 16, 0, 1, PLANARCONFIG_CONTIG), 4, "tile 5 of 9"},
        {"deflate tiles, turned", layout(COMPRESSION_ADOBE_DEFLATE, 16, 0, 8, PLANARCONFIG_CONTIG), 4,
         "tile 5 of 9"},
        {"tile data that is not LZW", layout(COMPRESSION_LZW, 16, 0, 1, PLANARCONFIG_CONTIG), 8, "tile 9 of 9"},
        {"LZW strips side by side", layout(COMPRESSION_LZW, 0, 16, 1, PLANARCONFIG_CONTIG), 1, "strip 2 of 3"},
        {"one LZW strip", layout(COMPRESSION_LZW, 0, 48, 1, PLANARCONFIG_CONTIG), 0, "strip 1 of 1"},
        {"deflate planes", layout(COMPRESSION_ADOBE_DEFLATE, 0, 16, 1, PLANARCONFIG_SEPARATE), 7, "strip 8 of 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("damaged.tif");
        writeTiff(path, c.layout);
        std::uint64_t offset = 0, count = 0;
        {
            TIFF* t = TIFFOpen(path.c_str(), "r");
            ASSERT_TRUE(t);
            offset = TIFFGetStrileOffset(t, c.piece);
            count = TIFFGetStrileByteCount(t, c.piece);
            TIFFClose(t);
        }
        FILE* f = std::fopen(path.c_str(), "r+b");
        ASSERT_TRUE(f);
        std::fseek(f, static_cast<long>(offset), SEEK_SET);
        for (std::uint64_t i = 0; i < count; ++i)
            std::fputc(0xFF, f);
        std::fclose(f);

        filesystem::RandomAccessFileStd file(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
        TiffLoader loader(&file);
        ASSERT_TRUE(loader.readHeader()) << loader.refusal();
        EXPECT_FALSE(loader.load());
        const std::string& why = loader.refusal();
        EXPECT_EQ(why.rfind(std::string("the image data cannot be decoded: ") + c.words + " cannot be decoded (", 0),
                  0u)
            << why;
        EXPECT_EQ(why.back(), ')') << "libtiff's words: " << why;
    }
}

// A refusal names each piece by one number, counted from 1: where libtiff's words name the piece,
// they name it by the refusal's number, not by libtiff's count from 0.
TEST_F(TiffPiecesTest, APieceIsNamedByOneNumber)
{
    struct Case
    {
        const char* name;
        int tile, rowsPerStrip;
        const char* refusal;
    };
    const Case cases[] = {
        {"LZW strips", 0, 4, "strip 6 of 16 cannot be decoded (LZWDecode: Strip 6 not terminated with EOI code)"},
        {"LZW tiles", 16, 0, "tile 6 of 12 cannot be decoded (LZWDecode: Tile 6 not terminated with EOI code)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout l;
        l.w = 48;
        l.h = 64;
        l.tile = c.tile;
        l.rowsPerStrip = c.rowsPerStrip;
        const std::string sound = dir.file("sound.tif"), cut = dir.file("cut.tif");
        test::writeTiff(sound, l);
        test::StoredPieces stored = test::storedPieces(sound);
        stored.pieces.at(5).resize(stored.pieces[5].size() / 2);
        test::writeStored(cut, l, stored);
        TiffLoader& loader = open(cut);
        ASSERT_TRUE(loader.readHeader()) << loader.refusal();
        EXPECT_FALSE(loader.load());
        EXPECT_EQ(loader.refusal(), "the image data cannot be decoded: " + std::string(c.refusal));
    }
}

// A strip or tile whose JPEG stream ends before its pixels do (libtiff warns and fills the rest with
// grey) is refused as truncated, naming the piece, decoded side by side or alone; one whose stream
// lacks only its end marker loads as the whole one does.
TEST_F(TiffPiecesTest, APieceWhoseJpegStreamIsCutIsRefusedAsTruncated)
{
    struct Case
    {
        const char* name;
        int tile, height;
        std::uint32_t piece;
        bool markerOnly; // cut only the end marker
        const char* refusal; // empty: loads
    };
    const Case cases[] = {
        {"the last of seven strips", 0, 224, 6, false, "strip 7 of 7 ends inside its JPEG stream"},
        {"one strip", 0, 32, 0, false, "strip 1 of 1 ends inside its JPEG stream"},
        {"a tile", 32, 96, 4, false, "tile 5 of 9 ends inside its JPEG stream"},
        {"a strip without its end marker", 0, 224, 6, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout l;
        l.w = 96;
        l.h = c.height;
        l.tile = c.tile;
        l.rowsPerStrip = 32;
        l.photometric = PHOTOMETRIC_YCBCR;
        l.compression = COMPRESSION_JPEG;
        const std::string sound = dir.file("sound.tif"), cut = dir.file("cut.tif");
        test::writeTiff(sound, l);
        test::StoredPieces stored = test::storedPieces(sound);
        std::vector<std::uint8_t>& piece = stored.pieces.at(c.piece);
        ASSERT_EQ(piece[piece.size() - 1], 0xD9);
        piece.resize(c.markerOnly ? piece.size() - 2 : piece.size() / 2);
        test::writeStored(cut, l, stored);
        TiffLoader& soundLoader = open(sound);
        ASSERT_TRUE(soundLoader.readHeader());
        auto soundImage = soundLoader.load();
        ASSERT_TRUE(soundImage);
        const std::vector<std::uint64_t> soundSamples = samplesOf(*soundImage, 1);
        TiffLoader& loader = open(cut);
        ASSERT_TRUE(loader.readHeader()) << loader.refusal();
        auto img = loader.load();
        EXPECT_EQ(bool(img), !*c.refusal);
        EXPECT_EQ(loader.refusal(), *c.refusal ? "the image data is truncated: " + std::string(c.refusal) : "");
        if (img) {
            EXPECT_TRUE(samplesOf(*img, 1) == soundSamples);
        }
    }
}

} // namespace tiff_pieces_test
