#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>

#include <tiffio.h>

#include "CutFiles.h"
#include "ImgioTestUtil.h"
#include "JpegTestUtil.h"
#include "TiffTestUtil.h"
#include "debug/ILogWriter.h"
#include "debug/Log.h"
#include "filesystem/RandomAccessFile.h"
#include "imaging/PixelFormat.h"
#include "imgio/ImageIOException.h"
#include "imgio/Metadata.h"
#include "imgio/TiffLoader.h"

namespace tiff_loader_test {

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

class TiffLoaderTest : public test::TiffFileTest {
};

} // namespace

namespace {

// A 64 x 64 RGB file of sampleValue, in four strips or two tiles, classic or BigTIFF, whose
// directory also holds `entries` unknown tags that all point at one value of `valueBytes` bytes.
std::vector<std::uint8_t> tagBomb(bool bigEndian, bool bigTiff, bool tiled, int entries,
                                  std::uint32_t valueBytes)
{
    struct Field
    {
        std::uint16_t tag, type;
        std::vector<std::uint64_t> values;
        std::uint64_t at = 0; // where values too long for the entry are
    };
    const std::uint32_t pieces = tiled ? 2 : 4, pieceBytes = 64 * 64 * 3 / pieces;
    std::vector<Field> fields = {{256, 3, {64}}, {257, 3, {64}}, {258, 3, {8, 8, 8}}, {259, 3, {1}},
                                 {262, 3, {2}},  {277, 3, {3}},  {284, 3, {1}}};
    if (tiled)
        fields.insert(fields.end(), {{322, 3, {32}}, {323, 3, {64}}, {324, 4, {}}, {325, 4, {}}});
    else
        fields.insert(fields.end(), {{273, 4, {}}, {278, 3, {16}}, {279, 4, {}}});
    std::sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.tag < b.tag; });
    const unsigned inlineBytes = bigTiff ? 8 : 4;
    auto typeSize = [](std::uint16_t type) { return type == 3 ? 2u : 4u; };
    std::uint64_t at = (bigTiff ? 16 + 8 + 8 : 8 + 2 + 4) + (fields.size() + entries) * (bigTiff ? 20 : 12);
    for (Field& f : fields) {
        if (f.values.empty())
            f.values.resize(pieces);
        if (f.values.size() * typeSize(f.type) > inlineBytes) {
            f.at = at;
            at += f.values.size() * typeSize(f.type);
        }
    }
    const std::uint64_t pixelsAt = at, valueAt = pixelsAt + std::uint64_t(pieces) * pieceBytes;
    for (Field& f : fields)
        for (std::uint32_t i = 0; i < pieces; ++i)
            if (f.tag == 273 || f.tag == 324)
                f.values[i] = pixelsAt + std::uint64_t(i) * pieceBytes;
            else if (f.tag == 279 || f.tag == 325)
                f.values[i] = pieceBytes;

    std::vector<std::uint8_t> b;
    auto put = [&](std::uint64_t v, unsigned n) {
        for (unsigned i = 0; i < n; ++i)
            b.push_back(std::uint8_t(v >> 8 * (bigEndian ? n - 1 - i : i)));
    };
    b.insert(b.end(), 2, bigEndian ? 'M' : 'I');
    if (bigTiff) {
        put(43, 2), put(8, 2), put(0, 2), put(16, 8);
        put(fields.size() + entries, 8);
    } else {
        put(42, 2), put(8, 4);
        put(fields.size() + entries, 2);
    }
    for (const Field& f : fields) {
        put(f.tag, 2), put(f.type, 2), put(f.values.size(), inlineBytes);
        if (f.at) {
            put(f.at, inlineBytes);
            continue;
        }
        for (std::uint64_t v : f.values)
            put(v, typeSize(f.type));
        b.resize(b.size() + inlineBytes - f.values.size() * typeSize(f.type));
    }
    for (int i = 0; i < entries; ++i)
        put(10000 + i, 2), put(7, 2), put(valueBytes, inlineBytes), put(valueAt, inlineBytes);
    put(0, inlineBytes);
    for (const Field& f : fields)
        for (std::uint64_t v : f.at ? f.values : std::vector<std::uint64_t>{})
            put(v, typeSize(f.type));
    for (std::uint32_t p = 0; p < pieces; ++p)
        for (int y = 0; y < (tiled ? 64 : 16); ++y)
            for (int x = 0; x < (tiled ? 32 : 64); ++x)
                for (int k = 0; k < 3; ++k)
                    b.push_back(std::uint8_t(tiled ? sampleValue(int(p) * 32 + x, y, k)
                                                   : sampleValue(x, int(p) * 16 + y, k)));
    for (std::uint32_t i = 0; i < valueBytes; ++i)
        b.push_back(std::uint8_t(i * 7));
    return b;
}

// A file that counts the bytes read from it and reads nothing past `cap` of them, so that a read
// without bound ends there rather than in gigabytes.
class CountingFile final : public filesystem::RandomAccessFile
{
public:
    CountingFile(filesystem::RandomAccessFile& file, std::uint64_t cap) : _file(file), _cap(cap) {}
    bool size(std::uint64_t* size) override { return _file.size(size); }
    bool flush() override { return false; }
    std::uint64_t read(std::uint64_t count, void* dst) override
    {
        if (read_ + count > _cap) {
            capped = true;
            return 0;
        }
        const std::uint64_t n = _file.read(count, dst);
        read_ += n;
        return n;
    }
    std::uint64_t write(std::uint64_t, const void*) override { return 0; }
    bool seek(std::int64_t offset, int origin) override { return _file.seek(offset, origin); }
    bool tell(std::uint64_t* position) override { return _file.tell(position); }

    std::uint64_t read_ = 0;
    bool capped = false;

private:
    filesystem::RandomAccessFile& _file;
    std::uint64_t _cap;
};

struct LogCapture : debug::ILogWriter
{
    LogCapture() { debug::addLogWriter(this); }
    ~LogCapture() override { debug::removeLogWriter(this); }
    void write(const char*, int, int, const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

} // namespace

TEST_F(TiffLoaderTest, StripsPlanarAndTilesLoadTheirSamples)
{
    test::GpuTileSize tiles(4);
    struct Case {
        const char* name;
        Layout layout;
        std::uint32_t pf;
    };
    Layout planar;
    planar.planar = PLANARCONFIG_SEPARATE;
    planar.bits = 16;
    Layout oneRow;
    oneRow.rowsPerStrip = 1;
    oneRow.compression = COMPRESSION_NONE;
    Layout tiled;
    tiled.w = 40;
    tiled.h = 20;
    tiled.tile = 16;
    tiled.compression = COMPRESSION_ADOBE_DEFLATE;
    tiled.bits = 16;
    Layout grey;
    grey.samples = 1;
    const Case cases[] = {
        {"lzw strips", Layout{}, imaging::PfRGB8},
        {"one row per strip", oneRow, imaging::PfRGB8},
        {"planar 16", planar, imaging::PfRGB16},
        {"tiled deflate 16", tiled, imaging::PfRGB16},
        {"one sample", grey, imaging::PfRed8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiffLoader& l = open(c.layout);
        ASSERT_TRUE(l.readHeader());
        auto img = l.load();
        ASSERT_TRUE(img);
        EXPECT_EQ(img->pixelFormat(), static_cast<imaging::PixelFormat>(c.pf));
        ASSERT_EQ(img->size(), Vec2i(c.layout.w, c.layout.h));
        const auto s = samplesOf(*img, c.layout.bits / 8);
        const std::uint64_t mask = (1ull << c.layout.bits) - 1;
        int bad = 0;
        for (int y = 0; y < c.layout.h; ++y)
            for (int x = 0; x < c.layout.w; ++x)
                for (int k = 0; k < c.layout.samples; ++k)
                    bad += s[(static_cast<std::size_t>(y) * c.layout.w + x) * c.layout.samples + k] !=
                           (static_cast<std::uint64_t>(sampleValue(x, y, k)) & mask);
        EXPECT_EQ(bad, 0);
    }
}

// The first directory of a tiled RGB file of 8 bits, its tiles all pointing at one empty LZW stream.
std::vector<std::uint8_t> tiledHeader(std::uint32_t w, std::uint32_t h, std::uint32_t tw, std::uint32_t th)
{
    std::vector<std::uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&](std::uint32_t v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const std::uint32_t entries = 11, bitsAt = 8 + 2 + 12 * entries + 4, dataAt = bitsAt + 6;
    const std::uint32_t tiles[][4] = {{256, 4, 1, w},      {257, 4, 1, h},  {258, 3, 3, bitsAt},
                                      {259, 3, 1, 5},      {262, 3, 1, 2},  {277, 3, 1, 3},
                                      {284, 3, 1, 1},      {322, 4, 1, tw}, {323, 4, 1, th},
                                      {324, 4, 1, dataAt}, {325, 4, 1, 3}};
    u16(entries);
    for (const auto& t : tiles) {
        u16(t[0]);
        u16(t[1]);
        u32(t[2]);
        u32(t[3]);
    }
    u32(0);
    u16(8), u16(8), u16(8);
    // Clear code and end of information.
    b.insert(b.end(), {0x80, 0x40, 0x40});
    return b;
}

// A tile is decoded whole across: tiles far wider than their image are refused with words before
// any decoding; the usual tile sizes over a small image load.
TEST_F(TiffLoaderTest, TilesFarLargerThanTheImageAreRefusedWithWords)
{
    for (const auto& [tw, th] :
         {std::pair<std::uint32_t, std::uint32_t>{1u << 20, 16}, {1u << 17, 1u << 16}}) {
        SCOPED_TRACE(testing::Message() << tw << " x " << th);
        const std::string path = dir.file("wide.tif");
        test::writeFile(path, tiledHeader(16, 16, tw, th));
        filesystem::RandomAccessFileStd f(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
        TiffLoader wide(&f);
        EXPECT_FALSE(wide.readHeader());
        EXPECT_EQ(wide.refusal(), "the header declares tiles of " + std::to_string(tw) + " x " +
                                      std::to_string(th) +
                                      " pixels, far larger than its image of 16 x 16 pixels");
    }

    Layout small;
    small.w = 20;
    small.h = 10;
    small.bits = 16;
    small.tile = 512;
    TiffLoader& loader = open(small);
    ASSERT_TRUE(loader.readHeader());
    auto img = loader.load();
    ASSERT_TRUE(img);
    const auto s = samplesOf(*img, 2);
    int bad = 0;
    for (int y = 0; y < small.h; ++y)
        for (int x = 0; x < small.w; ++x)
            for (int k = 0; k < 3; ++k)
                bad += s[(static_cast<std::size_t>(y) * small.w + x) * 3 + k] !=
                       std::uint64_t(sampleValue(x, y, k));
    EXPECT_EQ(bad, 0);
}

TEST_F(TiffLoaderTest, AssociatedAlphaIsUndoneUnassociatedKept)
{
    const auto pixel = [](int, int, int k) { return std::array<int, 4>{100, 50, 25, 128}[static_cast<std::size_t>(k)]; };
    Layout rgba;
    rgba.w = 2;
    rgba.h = 2;
    rgba.samples = 4;
    struct Case {
        int extra;
        int tile;
        std::vector<std::uint8_t> expect;
    };
    const Case cases[] = {
        {EXTRASAMPLE_ASSOCALPHA, 0, {199, 100, 50, 128}},
        {EXTRASAMPLE_UNASSALPHA, 0, {100, 50, 25, 128}},
        {EXTRASAMPLE_UNASSALPHA, 16, {199, 100, 50, 128}}, // tiles always un-premultiply
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.extra << " tile " << c.tile);
        rgba.extraSamples = c.extra;
        rgba.tile = c.tile;
        TiffLoader& l = open(rgba, pixel);
        ASSERT_TRUE(l.readHeader());
        auto img = l.load();
        ASSERT_TRUE(img);
        EXPECT_EQ(img->pixelFormat(), imaging::PfRGBA8);
        const auto px = test::readAll(*img);
        EXPECT_EQ(std::vector<std::uint8_t>(px.begin(), px.begin() + 4), c.expect);
    }
}

TEST_F(TiffLoaderTest, RefusalsAndUnsupportedFormats)
{
    for (int photometric : {PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_SEPARATED}) {
        Layout l;
        l.photometric = photometric;
        l.samples = photometric == PHOTOMETRIC_SEPARATED ? 4 : 1;
        EXPECT_FALSE(open(l).readHeader());
    }
    Layout floatGrey;
    floatGrey.samples = 1;
    floatGrey.bits = 32;
    floatGrey.sampleFormat = SAMPLEFORMAT_IEEEFP;
    TiffLoader& l = open(floatGrey);
    ASSERT_TRUE(l.readHeader());
    EXPECT_THROW(l.load(), ImageIOException);

    const std::string junk = dir.file("junk.tif");
    test::writeFile(junk, {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F});
    filesystem::RandomAccessFileStd f(junk.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    TiffLoader bad(&f);
    EXPECT_FALSE(bad.readHeader());
    EXPECT_FALSE(bad.load());
}

// A layout the readers of strips and tiles do not read is refused at the header, named as such,
// in every codec; the same samples in strips load.
TEST_F(TiffLoaderTest, LayoutsNotReadAreRefusedByName)
{
    const std::string planes = "a TIFF image in tiles of separate planes, a layout that cannot be read here; save "
                               "it in strips, or with the samples of each pixel together (RGBRGB), first";
    const std::string ycbcr = "a TIFF image in tiles of YCbCr samples without JPEG compression, a layout that "
                              "cannot be read here; save it as RGB, or in strips, first";
    struct Case
    {
        const char* name;
        int planar, photometric, compression;
        const std::string& refusal;
    };
    const Case cases[] = {
        {"planes, uncompressed", PLANARCONFIG_SEPARATE, PHOTOMETRIC_RGB, COMPRESSION_NONE, planes},
        {"planes, LZW", PLANARCONFIG_SEPARATE, PHOTOMETRIC_RGB, COMPRESSION_LZW, planes},
        {"planes, Deflate", PLANARCONFIG_SEPARATE, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, planes},
        {"planes, JPEG", PLANARCONFIG_SEPARATE, PHOTOMETRIC_RGB, COMPRESSION_JPEG, planes},
        {"YCbCr, LZW", PLANARCONFIG_CONTIG, PHOTOMETRIC_YCBCR, COMPRESSION_LZW, ycbcr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout l;
        l.w = 40;
        l.h = 24;
        l.tile = 16;
        l.planar = c.planar;
        l.photometric = c.photometric;
        l.compression = c.compression;
        TiffLoader& tiled = open(l);
        EXPECT_FALSE(tiled.readHeader());
        EXPECT_EQ(tiled.refusal(), c.refusal);
        if (c.photometric == PHOTOMETRIC_RGB) {
            l.tile = 0;
            l.rowsPerStrip = 8;
            TiffLoader& strips = open(l);
            ASSERT_TRUE(strips.readHeader()) << strips.refusal();
            EXPECT_TRUE(strips.load()) << strips.refusal();
        }
    }
}

TEST_F(TiffLoaderTest, DamagedDirectoryAndStripAreRefusedOrLoadInBounds)
{
    Layout l;
    l.w = 64;
    l.h = 64;
    l.rowsPerStrip = 64;
    const std::string path = dir.file("d.tif");
    writeTiff(path, l);
    std::vector<std::uint8_t> bytes;
    {
        FILE* fp = std::fopen(path.c_str(), "rb");
        std::uint8_t b[4096];
        std::size_t n;
        while ((n = std::fread(b, 1, sizeof b, fp)) > 0)
            bytes.insert(bytes.end(), b, b + n);
        std::fclose(fp);
    }
    for (std::size_t i = 40; i < 400 && i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    test::writeFile(path, bytes);
    filesystem::RandomAccessFileStd f(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    TiffLoader loader(&f);
    // Damaged data may be refused or load in part; it must never crash or read out of bounds.
    if (loader.readHeader()) {
        auto img = loader.load();
        if (img) {
            EXPECT_EQ(img->size(), Vec2i(64, 64));
        }
    }
}

TEST_F(TiffLoaderTest, HeadersDeclaringFarMoreImageThanTheFileHoldsAreRefused)
{
    const char* root = std::getenv("ORU_TEST_DATA");
    ASSERT_TRUE(root);
    // 32768 x 32768 pixels in four tiles, all pointing at a few bytes (plain and Deflate).
    for (const char* name : {"tiled-huge-image-tiny-file.tif", "tiled-huge-image-tiny-deflate-file.tif"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(root) + "/imgio/regressions/" + name;
        filesystem::RandomAccessFileStd f(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
        TiffLoader hostile(&f);
        EXPECT_FALSE(hostile.readHeader());
    }

    // A large plain file cut to a third is refused before any strip is read, naming the first strip
    // it ends in: its directory comes first here, as many writers put it, so the cut takes only
    // pixel data.
    const std::uint32_t w = 2400, h = 2400, rps = 16, strips = h / rps, stripBytes = w * 3 * rps;
    std::vector<std::uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&](std::uint32_t v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    const std::uint32_t entries = 10, extra = 8 + 2 + 12 * entries + 4;
    const std::uint32_t offsetsAt = extra + 6, countsAt = offsetsAt + 4 * strips, dataAt = countsAt + 4 * strips;
    u16(entries);
    const std::uint32_t tags[entries][4] = {{256, 4, 1, w},          {257, 4, 1, h},        {258, 3, 3, extra},
                                            {259, 3, 1, 1},          {262, 3, 1, 2},        {273, 4, strips, offsetsAt},
                                            {277, 3, 1, 3},          {278, 4, 1, rps},      {279, 4, strips, countsAt},
                                            {284, 3, 1, 1}};
    for (const auto& t : tags) {
        u16(t[0]);
        u16(t[1]);
        u32(t[2]);
        u32(t[3]);
    }
    u32(0);
    u16(8), u16(8), u16(8);
    for (std::uint32_t i = 0; i < strips; ++i)
        u32(dataAt + i * stripBytes);
    for (std::uint32_t i = 0; i < strips; ++i)
        u32(stripBytes);
    b.resize(b.size() + std::size_t(stripBytes) * strips / 3, 7);
    const std::string path = dir.file("cut.tif");
    test::writeFile(path, b);
    filesystem::RandomAccessFileStd f(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    TiffLoader cut(&f);
    EXPECT_FALSE(cut.readHeader());
    const std::uint32_t cutStrip = std::uint32_t((b.size() - dataAt) / stripBytes);
    EXPECT_EQ(cut.refusal(), "the file is truncated: it ends before the image data of strip " +
                                 std::to_string(cutStrip + 1) + " of " + std::to_string(strips));
    EXPECT_FALSE(cut.load());
}

// Image data that cannot decode to the image its header declares is refused with words before any
// of it is decoded or a buffer of its size is made: a compression this libtiff lacks, a file too
// small for the image under its codec's best ratio, a tile whose bytes are too few for it.
TEST_F(TiffLoaderTest, ImageDataThatCannotGiveItsImageIsRefusedBeforeDecoding)
{
    const std::vector<std::uint8_t> junk(12500, 0x5A);
    const std::vector<std::vector<std::uint8_t>> quarters = {junk, junk, junk, junk};
    const std::vector<std::uint8_t> zeros = lzwZeros(dir.file("zeros.tif"), 1024 * 1024 * 3);
    struct Case
    {
        const char* name;
        std::uint32_t size, tile;
        int compression;
        std::vector<std::vector<std::uint8_t>> tiles;
        std::string refusal; // its beginning
    };
    const Case cases[] = {
        {"compression 513", 32768, 16384, 513, quarters,
         "a TIFF image in compression 513, which cannot be decoded here; save it uncompressed or with LZW, "
         "Deflate or JPEG compression first"},
        {"compression 50002", 32768, 16384, 50002, quarters, "a TIFF image in compression 50002, which cannot"},
        {"LZW, 50 KB for 32768 x 32768 pixels", 32768, 16384, COMPRESSION_LZW, quarters,
         "the image data cannot be decoded: tile 1 of 4 holds 12500 bytes, too few for its 16384 x 16384 pixels"},
        {"LZW, one tile of 3 bytes", 2048, 1024, COMPRESSION_LZW, {zeros, zeros, {1, 2, 3}, zeros},
         "the image data cannot be decoded: tile 3 of 4 holds 3 bytes, too few for its 1024 x 1024 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("x.tif");
        writeRawTiles(path, c.size, c.size, c.tile, c.compression, c.tiles);
        filesystem::RandomAccessFileStd f(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
        TiffLoader loader(&f);
        EXPECT_FALSE(loader.readHeader());
        EXPECT_EQ(loader.refusal().rfind(c.refusal, 0), 0u) << loader.refusal();
    }

    // Sound tiles of the same sizes load.
    const std::string path = dir.file("sound.tif");
    writeRawTiles(path, 2048, 2048, 1024, COMPRESSION_LZW, {zeros, zeros, zeros, zeros});
    filesystem::RandomAccessFileStd f(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    TiffLoader sound(&f);
    ASSERT_TRUE(sound.readHeader()) << sound.refusal();
    EXPECT_TRUE(sound.load()) << sound.refusal();
}

// libtiff keeps a copy of every value it reads with a directory: thousands of entries pointing at
// one large value would have it copy that value thousands of times (gigabytes from a file of a
// megabyte). Such entries are left out with one warning, and the image still loads; a few entries
// sharing a small value are all read.
TEST_F(TiffLoaderTest, EntriesRepeatingOneValueAreLeftOutAndThePixelsLoad)
{
    struct Case
    {
        bool bigEndian, bigTiff, tiled;
        int entries;
        std::uint32_t valueBytes;
        int leftOut;
    };
    const Case cases[] = {
        {false, false, false, 1000, 100000, 999}, {true, false, true, 1000, 100000, 999},
        {false, true, true, 1000, 100000, 999},   {true, true, false, 1000, 100000, 999},
        {false, false, false, 100, 200, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.bigEndian ? "MM " : "II ") << (c.bigTiff ? "BigTIFF " : "TIFF ")
                     << (c.tiled ? "tiles " : "strips ") << c.entries << " x " << c.valueBytes);
        const std::vector<std::uint8_t> bytes =
            tagBomb(c.bigEndian, c.bigTiff, c.tiled, c.entries, c.valueBytes);
        const std::string path = dir.file("bomb.tif");
        test::writeFile(path, bytes);
        filesystem::RandomAccessFileStd f(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
        CountingFile counted(f, 32 * bytes.size());
        LogCapture log;
        {
            TiffLoader loader(&counted);
            ASSERT_TRUE(loader.readHeader());
            auto img = loader.load();
            ASSERT_TRUE(img);
            ASSERT_EQ(img->size(), Vec2i(64, 64));
            const auto s = samplesOf(*img, 1);
            int bad = 0;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    for (int k = 0; k < 3; ++k)
                        bad += s[(static_cast<std::size_t>(y) * 64 + x) * 3 + k] !=
                               std::uint8_t(sampleValue(x, y, k));
            EXPECT_EQ(bad, 0);
        }
        // The metadata reader and each libtiff handle (the loader's, a decoding thread's) read the
        // file about once each.
        EXPECT_FALSE(counted.capped);
        EXPECT_LT(counted.read_, 6 * bytes.size());
        std::vector<std::string> said;
        for (const std::string& line : log.lines)
            if (line.rfind("TIFF: ", 0) == 0)
                said.push_back(line);
        if (c.leftOut == 0) {
            EXPECT_TRUE(said.empty());
        } else {
            ASSERT_EQ(said.size(), 1u);
            EXPECT_NE(said[0].find(" " + std::to_string(c.leftOut) + " directory entries left out"),
                      std::string::npos)
                << said[0];
        }
        // libtiff's warning about each unknown entry comes once with a count, not once per entry.
        EXPECT_LT(log.lines.size(), 16u);
    }
}

// A file that ends inside a strip is refused as truncated before any strip is read, naming the
// strip by the file's size and the strip's place, where libtiff's read failed with its own row and
// scanline numbers; the same strips with the whole file load.
TEST_F(TiffLoaderTest, AFileEndingInsideAStripIsRefusedAsTruncatedNamingTheStrip)
{
    const auto strips = test::cutTiffStrips(dir.file("scratch.tif"), COMPRESSION_LZW);
    ASSERT_EQ(strips.size(), 7u);
    const std::vector<std::uint8_t> whole = test::directoryFirstTiff(64, 224, 32, COMPRESSION_LZW, strips);
    std::vector<std::uint8_t> inThird = whole;
    std::size_t fromEnd = strips[3].size() + strips[4].size() + strips[5].size() + strips[6].size();
    inThird.resize(whole.size() - fromEnd - strips[2].size() / 3);
    const std::pair<std::vector<std::uint8_t>, const char*> cases[] = {
        {whole, ""},
        {test::tiffCutInItsLastStrip(dir.file("scratch.tif")), "the file is truncated: it ends inside strip 7 of 7"},
        {inThird, "the file is truncated: it ends inside strip 3 of 7"},
    };
    for (const auto& [bytes, refusal] : cases) {
        SCOPED_TRACE(refusal);
        const std::string path = dir.file("cut.tif");
        test::writeFile(path, bytes);
        TiffLoader& loader = open(path);
        EXPECT_EQ(loader.readHeader(), !*refusal);
        EXPECT_EQ(loader.refusal(), refusal);
        if (!*refusal) {
            auto img = loader.load();
            ASSERT_TRUE(img) << loader.refusal();
            EXPECT_EQ(img->size(), Vec2i(64, 224));
        }
    }
}

} // namespace tiff_loader_test
