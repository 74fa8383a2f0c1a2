#include <gtest/gtest.h>

#include "ImgioTestUtil.h"
#include "JpegTestUtil.h"
#include "filesystem/RandomAccessFile.h"
#include "imaging/PixelFormat.h"
#include "imgio/JpegLoader.h"

using namespace oru;
using namespace oru::imgio;
using math::Vec2i;

namespace {

bool orientationSix(filesystem::RandomAccessFile&, LoaderProperties& props)
{
    props["tiff:Orientation"] = "6";
    return true;
}

struct ReaderScope {
    explicit ReaderScope(StreamMetadataReader r) { setStreamMetadataReader(r); }
    ~ReaderScope() { setStreamMetadataReader(nullptr); }
};

class JpegLoaderTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string put(const std::vector<std::uint8_t>& bytes)
    {
        const std::string path = dir.file("x.jpg");
        test::writeFile(path, bytes);
        return path;
    }
};

} // namespace

TEST_F(JpegLoaderTest, OrientationSixLoadsRotatedAndEqualToLibjpegDecode)
{
    test::GpuTileSize tiles(16);
    ReaderScope reader(orientationSix);
    const std::vector<std::uint8_t> icc(1000, 0x5A);
    const auto file = test::encodeJpeg(37, 21, 3, icc);
    filesystem::RandomAccessFileStd f(put(file).c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    JpegLoader loader(&f);
    ASSERT_TRUE(loader.readHeader());
    const LoaderProperties p = loader.properties();
    EXPECT_EQ(p.at("tiff:ImageWidth"), "37");
    EXPECT_EQ(p.at("tiff:ImageLength"), "21");
    EXPECT_EQ(p.at("tiff:Orientation"), "1");
    EXPECT_EQ(p.at("tiff:SamplesPerPixel"), "3");
    EXPECT_EQ(p.at("tiff:PhotometricInterpretation"), "6");
    EXPECT_EQ(loader.colorProfileBytes(), icc);

    auto img = loader.load();
    ASSERT_TRUE(img);
    ASSERT_EQ(img->size(), Vec2i(21, 37));
    EXPECT_EQ(img->pixelFormat(), imaging::PfRGB8);
    int w, h, comps;
    const auto ref = test::decodeJpeg(file, w, h, comps);
    const auto px = test::readAll(*img);
    // Turned 90 degrees clockwise: output (x, y) is source (y, H - 1 - x).
    int mismatches = 0;
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < h; ++x)
            for (int k = 0; k < 3; ++k)
                mismatches += px[(static_cast<std::size_t>(y) * h + x) * 3 + k] !=
                              ref[(static_cast<std::size_t>(h - 1 - x) * w + y) * 3 + k];
    EXPECT_EQ(mismatches, 0);
}

TEST_F(JpegLoaderTest, GreyLoadsAsLum8WithoutProfile)
{
    const auto file = test::encodeJpeg(9, 1, 1, std::vector<std::uint8_t>(100, 1));
    filesystem::RandomAccessFileStd f(put(file).c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    JpegLoader loader(&f);
    ASSERT_TRUE(loader.readHeader());
    EXPECT_EQ(loader.properties().at("tiff:SamplesPerPixel"), "1");
    EXPECT_EQ(loader.properties().at("tiff:PhotometricInterpretation"), "0");
    EXPECT_TRUE(loader.colorProfileBytes().empty());
    std::vector<double> progress;
    auto img = loader.load([&](double v) { progress.push_back(v); });
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixelFormat(), imaging::PfLum8);
    EXPECT_EQ(progress, std::vector<double>{0.0});
    int w, h, comps;
    EXPECT_EQ(test::readAll(*img), test::decodeJpeg(file, w, h, comps));
}

TEST_F(JpegLoaderTest, RefusesWhatItCannotLoad)
{
    const std::vector<std::vector<std::uint8_t>> files = {
        test::encodeJpeg(8, 8, 4),                       // CMYK
        {0xFF, 0xD8, 0xFF},                              // signature only
        std::vector<std::uint8_t>(64, 0x42),             // not a JPEG
    };
    for (const auto& bytes : files) {
        filesystem::RandomAccessFileStd f(put(bytes).c_str(), filesystem::RandomAccessFileStd::ReadOnly);
        JpegLoader loader(&f);
        EXPECT_FALSE(loader.readHeader());
        EXPECT_FALSE(loader.load());
    }
    JpegLoader none(nullptr);
    EXPECT_FALSE(none.readHeader());
}

TEST_F(JpegLoaderTest, TruncatedDataStillLoadsWithTheRowsItHas)
{
    auto file = test::encodeJpeg(64, 64, 3);
    file.resize(file.size() / 2);
    filesystem::RandomAccessFileStd f(put(file).c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    JpegLoader loader(&f);
    ASSERT_TRUE(loader.readHeader());
    auto img = loader.load();
    ASSERT_TRUE(img);
    EXPECT_EQ(img->size(), Vec2i(64, 64));
    EXPECT_FALSE(loader.load()); // one load per loader
}
