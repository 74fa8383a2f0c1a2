#include <gtest/gtest.h>

#include <tiffio.h>

#include "ImgioTestUtil.h"
#include "TiffTestUtil.h"
#include "filesystem/RandomAccessFile.h"
#include "imaging/PixelFormat.h"
#include "imgio/TiffLoader.h"

namespace tiff_strips_test {

namespace test = oru::imgio::test;
using namespace oru;
using namespace oru::imgio;
using math::Vec2i;
using test::Layout;
using test::sampleValue;
using test::samplesOf;

namespace {

class TiffStripsTest : public test::TiffFileTest {
};

} // namespace

TEST_F(TiffStripsTest, YCbCrStripsGiveRightColoursForWidthsOffTheSubsampling)
{
    // 5 x 4, 2 x 2 subsampling: rows are padded to 3 blocks, so the second block row starts at
    // block 3. Y differs per block row; neutral chroma makes every pixel grey at its Y.
    const std::string path = dir.file("y.tif");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 5);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 4);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4);
    std::vector<std::uint8_t> data;
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 3; ++bx) {
            const std::uint8_t y = static_cast<std::uint8_t>(40 + by * 100 + bx * 20);
            data.insert(data.end(), {y, y, y, y, 128, 128});
        }
    TIFFWriteRawStrip(t, 0, data.data(), static_cast<tmsize_t>(data.size()));
    TIFFClose(t);
    filesystem::RandomAccessFileStd f(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    TiffLoader l(&f);
    ASSERT_TRUE(l.readHeader());
    auto img = l.load();
    ASSERT_TRUE(img);
    const auto px = test::readAll(*img);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(px[(static_cast<std::size_t>(y) * 5 + x) * 3 + k], 40 + (y / 2) * 100 + (x / 2) * 20, 2)
                    << x << "," << y;
}

// A strip whose JPEG stream holds fewer rows than the strip (libtiff warns and reports the strip
// whole) is refused with libtiff's words, whether strips are decoded side by side or one alone,
// where it loaded with black rows as a sound photograph.
TEST_F(TiffStripsTest, AStripWhoseStreamHoldsFewerRowsIsRefused)
{
    struct Case
    {
        const char* name;
        int height;
        std::uint32_t strip;
        const char* refusal;
    };
    const Case cases[] = {
        {"the middle one of three", 96, 1, "strip 2 of 3 cannot be decoded (Improper JPEG strip/tile size, expected 96x32, got 96x16)"},
        {"one strip", 32, 0, "strip 1 of 1 cannot be decoded (Improper JPEG strip/tile size, expected 96x32, got 96x16)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout l;
        l.w = 96;
        l.h = c.height;
        l.rowsPerStrip = 32;
        l.photometric = PHOTOMETRIC_YCBCR;
        l.compression = COMPRESSION_JPEG;
        const std::string sound = dir.file("sound.tif"), damaged = dir.file("short.tif");
        test::writeTiff(sound, l);
        Layout part = l;
        part.h = 16;
        part.rowsPerStrip = 16;
        const std::string scratch = dir.file("part.tif");
        test::writeTiff(scratch, part);
        test::StoredPieces stored = test::storedPieces(sound);
        stored.pieces.at(c.strip) = test::storedPieces(scratch).pieces.at(0);
        test::writeStored(damaged, l, stored);

        TiffLoader& loader = open(damaged);
        ASSERT_TRUE(loader.readHeader()) << loader.refusal();
        EXPECT_FALSE(loader.load());
        EXPECT_EQ(loader.refusal(), "the image data cannot be decoded: " + std::string(c.refusal));
    }
}

} // namespace tiff_strips_test
