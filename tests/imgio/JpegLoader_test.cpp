#include <gtest/gtest.h>

#include "ImgioTestUtil.h"
#include "JpegTestUtil.h"
#include "filesystem/RandomAccessFile.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/PixelFormat.h"
#include "icc/ColorProfile.h"
#include "imgio/JpegLoader.h"
#include "imgio/JpegSaver.h"
#include "imgio/Metadata.h"

// In oru::test, beside this file's helpers in oru::imgio::test: each named in full.
#include "support/TestLogWriter.h"

using namespace oru;
using namespace oru::imgio;
using math::Vec2i;

namespace {

std::vector<std::uint8_t> exifWithOrientation(unsigned orientation)
{
    // Little-endian TIFF header and one directory holding only the orientation.
    const auto o = static_cast<std::uint8_t>(orientation);
    return {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, o, 0, 0, 0, 0, 0, 0, 0};
}

std::string value(const Metadata& m, const char* key)
{
    text::FastString v("(absent)");
    m.get(text::FastString(key), v);
    return v.toStdString();
}

class JpegLoaderTest : public ::testing::Test {
protected:
    imgio::test::TempDir dir;
    std::string put(const std::vector<std::uint8_t>& bytes)
    {
        const std::string path = dir.file("x.jpg");
        imgio::test::writeFile(path, bytes);
        return path;
    }
};

} // namespace

TEST_F(JpegLoaderTest, OrientationSixLoadsRotatedAndEqualToLibjpegDecode)
{
    imgio::test::GpuTileSize tiles(16);
    const auto profile = icc::ColorProfile::fromStandard(icc::ADOBE_RGB_1998);
    const auto file = imgio::test::encodeJpeg(37, 21, 3, profile->data(), exifWithOrientation(6));
    filesystem::RandomAccessFileStd f(put(file).c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    JpegLoader loader(&f);
    ASSERT_TRUE(loader.readHeader());
    const MetadataPtr m = loader.metadata();
    ASSERT_TRUE(m);
    EXPECT_EQ(value(*m, "tiff:ImageWidth"), "37");
    EXPECT_EQ(value(*m, "tiff:ImageLength"), "21");
    EXPECT_EQ(value(*m, "tiff:Orientation"), "1");
    EXPECT_EQ(value(*m, "tiff:SamplesPerPixel"), "3");
    EXPECT_EQ(value(*m, "tiff:PhotometricInterpretation"), "6");
    // The caller's copy is its own.
    m->set(text::FastString("tiff:ImageWidth"), text::FastString("1"));
    EXPECT_EQ(value(*loader.metadata(), "tiff:ImageWidth"), "37");
    ASSERT_TRUE(loader.colorProfile());
    EXPECT_EQ(loader.colorProfile()->data(), profile->data());

    auto img = loader.load();
    ASSERT_TRUE(img);
    ASSERT_EQ(img->size(), Vec2i(21, 37));
    EXPECT_EQ(img->pixelFormat(), imaging::PfRGB8);
    int w, h, comps;
    const auto ref = imgio::test::decodeJpeg(file, w, h, comps);
    const auto px = imgio::test::readAll(*img);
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
    const auto file = imgio::test::encodeJpeg(9, 1, 1, icc::ColorProfile::fromStandard(icc::SRGB)->data());
    filesystem::RandomAccessFileStd f(put(file).c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    JpegLoader loader(&f);
    ASSERT_TRUE(loader.readHeader());
    EXPECT_EQ(value(*loader.metadata(), "tiff:SamplesPerPixel"), "1");
    EXPECT_EQ(value(*loader.metadata(), "tiff:PhotometricInterpretation"), "0");
    EXPECT_FALSE(loader.colorProfile());
    std::vector<double> progress;
    auto img = loader.load([&](double v) { progress.push_back(v); });
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixelFormat(), imaging::PfLum8);
    EXPECT_EQ(progress, std::vector<double>{0.0});
    int w, h, comps;
    EXPECT_EQ(imgio::test::readAll(*img), imgio::test::decodeJpeg(file, w, h, comps));
}

TEST_F(JpegLoaderTest, TallPhotographLoadsBlockByBlockAsLibjpegDecodesIt)
{
    // 3 KB rows: blocks of a few hundred rows, ending inside and across bands of 256-row tiles.
    imgio::test::GpuTileSize tiles(256);
    const auto file = imgio::test::encodeJpeg(1024, 1500, 3);
    filesystem::RandomAccessFileStd f(put(file).c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    JpegLoader loader(&f);
    ASSERT_TRUE(loader.readHeader());
    std::vector<double> progress;
    auto img = loader.load([&](double v) { progress.push_back(v); });
    ASSERT_TRUE(img);
    ASSERT_EQ(progress.size(), 1500u);
    EXPECT_DOUBLE_EQ(progress.back(), 1499.0 / 1500.0);
    int w, h, comps;
    EXPECT_TRUE(imgio::test::readAll(*img) == imgio::test::decodeJpeg(file, w, h, comps));
}

// A frame header declaring 30000 x 30000 pixels over the data of an 8 x 8 image.
std::vector<std::uint8_t> hugeFrameInTinyFile()
{
    auto file = imgio::test::encodeJpeg(8, 8, 3);
    for (std::size_t i = 0; i + 8 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xC0) {
            file[i + 5] = file[i + 7] = 30000 >> 8;
            file[i + 6] = file[i + 8] = 30000 & 0xFF;
            break;
        }
    return file;
}

TEST_F(JpegLoaderTest, RefusesWhatItCannotLoad)
{
    const std::vector<std::vector<std::uint8_t>> files = {
        hugeFrameInTinyFile(),
        imgio::test::encodeJpeg(8, 8, 4),                       // CMYK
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

// Image data libjpeg cannot decode whole (cut short, a bad Huffman code, a marker inside the scan)
// fails the load with its words, where libjpeg would fill the rest with grey; stray bytes before
// the end marker, which many cameras write, do not.
TEST_F(JpegLoaderTest, ImageDataThatDoesNotDecodeFailsTheLoadWithWords)
{
    const auto whole = imgio::test::encodeJpeg(64, 64, 3);
    std::size_t scan = 0;
    for (std::size_t i = 0; i + 1 < whole.size(); ++i)
        if (whole[i] == 0xFF && whole[i + 1] == 0xDA) {
            scan = i + 2 + (std::size_t(whole[i + 2]) << 8 | whole[i + 3]);
            break;
        }
    ASSERT_GT(scan, 0u);
    const std::size_t mid = scan + (whole.size() - scan) / 3;
    auto changed = [&](std::size_t at, std::size_t drop, std::vector<std::uint8_t> put) {
        std::vector<std::uint8_t> b(whole.begin(), whole.begin() + std::ptrdiff_t(at));
        b.insert(b.end(), put.begin(), put.end());
        b.insert(b.end(), whole.begin() + std::ptrdiff_t(std::min(at + drop, whole.size())), whole.end());
        return b;
    };
    // Set bits only (each FF stuffed with its 00): no code of the file's tables is that long.
    std::vector<std::uint8_t> ones;
    for (int i = 0; i < 32; ++i)
        ones.insert(ones.end(), {0xFF, 0x00});
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> file;
        const char* refusal; // empty: loads
    };
    const Case cases[] = {
        {"cut in half", std::vector<std::uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2)),
         "the file is truncated"},
        {"bad Huffman code", changed(mid, 64, ones),
         "the image data cannot be decoded (Corrupt JPEG data: bad Huffman code)"},
        {"a marker inside the scan", changed(mid, 0, {0xFF, 0xC4}),
         "the image data cannot be decoded (Corrupt JPEG data: premature end of data segment)"},
        {"stray bytes before the end", changed(whole.size() - 2, 0, {0, 0, 0}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        filesystem::RandomAccessFileStd f(put(c.file).c_str(), filesystem::RandomAccessFileStd::ReadOnly);
        JpegLoader loader(&f);
        ASSERT_TRUE(loader.readHeader());
        auto img = loader.load();
        EXPECT_EQ(!img, *c.refusal != 0);
        EXPECT_EQ(loader.refusal(), c.refusal);
        if (img)
            EXPECT_EQ(img->size(), Vec2i(64, 64));
        EXPECT_FALSE(loader.load()); // one load per loader
    }
}

// A file whose image data is whole loads with the pixels of the whole file whether its end marker
// is there or not, in every coding, a progression that never sends the lowest bits included; one
// cut inside a scan, its last row of blocks too, or between two scans, is refused as truncated, in
// arithmetic coding too, where libjpeg reads zeros past the end without a word.
TEST_F(JpegLoaderTest, OnlyAnEndMarkerMayBeMissing)
{
    using imgio::test::JpegCoding;
    const std::pair<const char*, JpegCoding> codings[] = {
        {"baseline", JpegCoding::Baseline},
        {"progressive", JpegCoding::Progressive},
        {"a scan per component", JpegCoding::ScanPerComponent},
        {"arithmetic", JpegCoding::Arithmetic},
        {"arithmetic progressive", JpegCoding::ArithmeticProgressive},
        {"a progression without the lowest bits", JpegCoding::Unrefined},
    };
    auto load = [&](const std::vector<std::uint8_t>& bytes, std::string& refusal) {
        filesystem::RandomAccessFileStd f(put(bytes).c_str(), filesystem::RandomAccessFileStd::ReadOnly);
        JpegLoader loader(&f);
        EXPECT_TRUE(loader.readHeader());
        auto img = loader.load();
        refusal = loader.refusal();
        return img ? imgio::test::readAll(*img) : std::vector<std::uint8_t>();
    };
    for (const auto& [name, coding] : codings) {
        SCOPED_TRACE(name);
        const auto whole = imgio::test::encodeJpeg(96, 80, 3, {}, {}, coding);
        ASSERT_EQ(whole[whole.size() - 2], 0xFF);
        ASSERT_EQ(whole[whole.size() - 1], 0xD9);
        // FF DA outside a segment starts a scan: within coded data FF is followed by 00 or a restart.
        std::vector<std::size_t> scans;
        for (std::size_t i = 0; i + 1 < whole.size(); ++i)
            if (whole[i] == 0xFF && whole[i + 1] == 0xDA)
                scans.push_back(i);
        ASSERT_FALSE(scans.empty());
        const std::size_t lastData = scans.back() + 2 + (std::size_t(whole[scans.back() + 2]) << 8 | whole[scans.back() + 3]);
        auto cut = [&](std::size_t size) { return std::vector<std::uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(size)); };
        std::string refusal;
        const std::vector<std::uint8_t> pixels = load(whole, refusal);
        ASSERT_EQ(pixels.size(), std::size_t(96 * 80 * 3)) << refusal;
        for (std::size_t drop : {2, 1}) {
            SCOPED_TRACE(drop == 2 ? "without FF D9" : "without D9");
            EXPECT_TRUE(load(cut(whole.size() - drop), refusal) == pixels) << refusal;
        }
        EXPECT_TRUE(load(cut((lastData + whole.size() - 2) / 2), refusal).empty()) << "cut inside the last scan";
        EXPECT_EQ(refusal, "the file is truncated");
        // 80 rows are five rows of blocks: a tenth of the scan lies in the last one.
        EXPECT_TRUE(load(cut(whole.size() - 2 - (whole.size() - 2 - lastData) / 10), refusal).empty())
            << "cut inside the last row of blocks";
        EXPECT_EQ(refusal, "the file is truncated");
        if (scans.size() > 1) {
            EXPECT_TRUE(load(cut(scans.back()), refusal).empty()) << "cut before the last scan";
            EXPECT_EQ(refusal, "the file is truncated");
        }
    }
}

// An arithmetic-coded file whose last rows are flat takes its end zeros over several rows of blocks
// (the encoder leaves off the zero bytes of a flat stretch): without its end marker it loads as the
// whole file does, where its data's end came rows before the last.
TEST_F(JpegLoaderTest, AnArithmeticFileEndingFlatLoadsWithoutItsEndMarker)
{
    using imgio::test::JpegCoding;
    for (JpegCoding coding : {JpegCoding::Arithmetic, JpegCoding::ArithmeticProgressive}) {
        const auto whole = imgio::test::encodeJpeg(96, 160, 3, {}, {}, coding, 64);
        std::vector<std::vector<std::uint8_t>> pixels;
        for (std::size_t drop : {0, 2}) {
            const std::vector<std::uint8_t> bytes(whole.begin(), whole.end() - std::ptrdiff_t(drop));
            filesystem::RandomAccessFileStd f(put(bytes).c_str(), filesystem::RandomAccessFileStd::ReadOnly);
            JpegLoader loader(&f);
            ASSERT_TRUE(loader.readHeader());
            auto img = loader.load();
            ASSERT_TRUE(img) << loader.refusal();
            pixels.push_back(imgio::test::readAll(*img));
        }
        EXPECT_TRUE(pixels[0] == pixels[1]);
    }
}

// A file that ends inside a long segment has its early end said once, not once for every piece of
// the segment skipped past it.
TEST_F(JpegLoaderTest, DataEndingInsideASegmentIsSaidOnce)
{
    const auto whole = imgio::test::encodeJpeg(8, 8, 3);
    // SOI, then an APP15 segment declaring 60,000 bytes of which 100 are there.
    std::vector<std::uint8_t> file(whole.begin(), whole.begin() + 2);
    file.insert(file.end(), {0xFF, 0xEF, 0xEA, 0x60});
    file.resize(file.size() + 100, 0x55);
    filesystem::RandomAccessFileStd f(put(file).c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    JpegLoader loader(&f);
    oru::test::TestLogWriter log;
    EXPECT_FALSE(loader.readHeader() && loader.load());
    EXPECT_EQ(log.countContaining("Jpeg error when reading"), 1u);
}

// A JFIF density stands in for a print resolution the EXIF block does not give; a bare aspect
// ratio is none.
TEST_F(JpegLoaderTest, JfifDensityBecomesThePrintResolution)
{
    struct Case {
        std::uint8_t unit;
        const char* x;
        const char* resolutionUnit;
    };
    for (const Case& c : {Case{1, "96/1", "2"}, Case{2, "96/1", "3"}, Case{0, "(absent)", "(absent)"}}) {
        SCOPED_TRACE(int(c.unit));
        std::vector<std::uint8_t> bytes = imgio::test::encodeJpeg(8, 8, 3);
        // SOI, then the JFIF APP0 segment: unit at byte 13, densities at 14 and 16.
        ASSERT_EQ(bytes[3], 0xE0);
        bytes[13] = c.unit;
        bytes[14] = 0, bytes[15] = 96, bytes[16] = 0, bytes[17] = 96;
        filesystem::RandomAccessFileStd f(put(bytes).c_str(), filesystem::RandomAccessFileStd::ReadOnly);
        JpegLoader loader(&f);
        ASSERT_TRUE(loader.readHeader());
        EXPECT_EQ(value(*loader.metadata(), "tiff:XResolution"), c.x);
        EXPECT_EQ(value(*loader.metadata(), "tiff:YResolution"), c.x);
        EXPECT_EQ(value(*loader.metadata(), "tiff:ResolutionUnit"), c.resolutionUnit);
    }
}

// Every comment segment comes back in file order, a long one whole; empty ones hold nothing.
TEST_F(JpegLoaderTest, CommentSegmentsAreKeptInOrder)
{
    std::vector<std::string> comments;
    for (int i = 0; i < 3000; ++i)
        comments.push_back(std::string(1, static_cast<char>('a' + i % 26)));
    comments.insert(comments.begin() + 10, "");
    comments.push_back(std::string(65000, 'z'));
    comments.push_back("last");
    auto metadata = MetadataPtr(new Metadata);
    metadata->setComments(comments);
    auto data = imaging::ImageData<std::uint8_t, 3>::create(8, 8);
    const std::string path = dir.file("comments.jpg");
    ASSERT_EQ(JpegSaver::create(imaging::Image::fromImageData(data), {}, metadata, 90)
                  ->save(text::FastString(path.c_str()), imaging::PfRGB8, {}),
              0);
    comments.erase(comments.begin() + 10);
    filesystem::RandomAccessFileStd f(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    JpegLoader loader(&f);
    ASSERT_TRUE(loader.readHeader());
    EXPECT_EQ(loader.metadata()->comments(), comments);
    EXPECT_TRUE(loader.load());
}
