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

} // namespace tiff_strips_test
