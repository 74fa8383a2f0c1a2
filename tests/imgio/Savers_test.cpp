/*
 * Saves small computed images as JPEG, TIFF and PNG into a temporary folder and reads the files
 * back to compare pixels, profile and properties. The program's own loaders do most of the
 * reading; libjpeg, libtiff and exiftool serve as independent readers, so that a mistake shared by
 * a saver and its loader still shows. The fixture supplies the folder, a profile and a new
 * metadata set per call, and makes the storage manager before any image is built. Other tests
 * cover failed saves, refused formats and path forms. The last ones send handwritten XMP packets
 * through a TIFF directory and then through the savers.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ImgioTestUtil.h"
#include "JpegTestUtil.h"
#include "filesystem/RandomAccessFile.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageStorageManager.h"
#include <lcms2.h>
#include <tiffio.h>

#include "binary_parse/ByteArrayCursor.h"
#include "icc/ColorProfile.h"
#include "imaging/PixelFormat.h"
#include "imgio/ExportData.h"
#include "imgio/ImageIOException.h"
#include "imgio/JpegLoader.h"
#include "imgio/JpegSaver.h"
#include "imgio/Metadata.h"
#include "imgio/PngLoader.h"
#include "imgio/PngSaver.h"
#include "imgio/TiffLoader.h"
#include "imgio/TiffSaver.h"
#include "metadata/MetaData.h"
#include "metadata/MetadataFixtures.h"
#include "metadata/XmpFrames.h"
#include "support/TestLogWriter.h"

namespace savers_test {

namespace test = oru::imgio::test;
using namespace oru;
using namespace oru::imgio;
using math::Vec2i;

namespace {

// The pattern is computed for 8 bits and moved up by `shift`: 0 for bytes, 8 to fill the high byte
// of 16-bit samples. At x = 10, y = 5, k = 2 it is 40 + 10 + 120 = 170, or 170 << 8 = 43520 in 16
// bits. The JPEG round trip repeats this formula to know the expected colours, so the two must
// change together.
template <class T> imaging::Image::Ptr makeImage(int w, int h, int shift)
{
    auto data = imaging::ImageData<T, 3>::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                data->line(y)[x * 3 + k] = static_cast<T>(((x * 4 + y * 2 + k * 60) % 256) << shift);
    return imaging::Image::fromImageData(data);
}

// An image whose pixels can never be had, as after a cancelled or failed tile request.
class UnavailableSource : public imaging::ImageSource {
public:
    UnavailableSource() : ImageSource(Vec2i(32, 32), imaging::PfRGB8) {}
    imaging::TileLayout tileLayout() const override
    {
        return imaging::TileLayout(Vec2i(32, 32), Vec2i(32, 32), Vec2i(0, 0), Vec2i(32, 32));
    }
    // Gives a null tile for every region asked for. A saver finds out only when it fetches pixels,
    // by which time the save is already under way.
    imaging::ImageTile::Ptr createTileFromRegion(const math::Recti&, bool, const imaging::RequestHandleCallback&) override
    {
        return {};
    }
};

// A missing file reads as an empty string, which differs from the "old" the tests look for.
std::string readText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// An sRGB profile padded with a long description to more than one JPEG marker can carry.
ColorProfilePtr largeProfile()
{
    // The 70,000 characters of the description alone exceed the 65,519 profile bytes that fit in
    // one JPEG marker, so any saver must split this profile.
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    const std::string text(70000, 'x');
    cmsMLUsetASCII(mlu, "en", "US", text.c_str());
    cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    // Saved twice: the first call, without a buffer, only reports the size; the second fills a
    // buffer of that size.
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    return util::constPointerCast<icc::ColorProfile>(icc::ColorProfile::fromMemory(bytes.data(), bytes.size()));
}

// "Tag: value" lines of exiftool for the given tag arguments; empty when exiftool is missing.
std::string exiftool(const std::string& args, const std::string& path)
{
    // With -s given twice exiftool prints the bare tag name, a colon and the value without
    // padding, so tests can search for exact text such as "Rating: 3". The "--" ends the options,
    // and error output is dropped to keep the test log readable.
    const std::string command = "exiftool -s -s " + args + " -- '" + path + "' 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return {};
    std::string out;
    char buf[256];
    // Reads pieces of at most 255 characters and joins them, so a line of any length comes back
    // whole, such as the one listing 10,000 keywords.
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    pclose(p);
    return out;
}

// The preset text makes a key that get() does not fill stand out in a failure message and keeps it
// apart from a value that is really empty.
std::string value(const Metadata& m, const char* key)
{
    text::FastString v("(absent)");
    m.get(text::FastString(key), v);
    return v.toStdString();
}

class SaversTest : public ::testing::Test {
protected:
    // The program makes the storage manager before any worker uses it; so do the tests.
    SaversTest() { imaging::ImageStorageManager::instance(); }
    test::TempDir dir;
    ColorProfilePtr profile =
        util::constPointerCast<icc::ColorProfile>(icc::ColorProfile::fromStandard(icc::ADOBE_RGB_1998));
    // Makes a new set on each call, so a test may add to its own without changing another's.
    MetadataPtr metadata()
    {
        MetadataPtr m(new Metadata);
        m->set(text::FastString("xmp:Rating"), text::FastString("3"));
        m->set(text::FastString("tiff:Make"), text::FastString("Maker"));
        m->set(text::FastString("exif:DateTimeOriginal"), text::FastString("2013-06-01T12:00:00"));
        // Wrong on purpose: the test images are far smaller. The JPEG round trip checks that this
        // width does not reach the saved file.
        m->set(text::FastString("tiff:ImageWidth"), text::FastString("4000"));
        return m;
    }
};

} // namespace

TEST_F(SaversTest, JpegRoundTripKeepsSizeProfileAndCloseColours)
{
    auto image = makeImage<std::uint8_t>(48, 40, 0);
    const std::string path = dir.file("out.jpg");
    std::vector<double> progress;
    // The quality is 80, so the pixels come back close but not equal; the profile and the
    // properties must come back exactly.
    EXPECT_EQ(JpegSaver::create(image, profile, metadata(), 80)
                  ->save(path.c_str(), imaging::PfRGB8, [&](double v) { progress.push_back(v); }),
              0);
    EXPECT_FALSE(progress.empty());
    filesystem::RandomAccessFileStd f(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    JpegLoader loader(&f);
    ASSERT_TRUE(loader.readHeader());
    ASSERT_TRUE(loader.colorProfile());
    EXPECT_EQ(loader.colorProfile()->data(), profile->data());
    EXPECT_EQ(value(*loader.metadata(), "xmp:Rating"), "3");
    // An independent reader sees the XMP, the EXIF date, the profile, and the saved size.
    const std::string tags = exiftool("-XMP:Rating -EXIF:DateTimeOriginal -ICC_Profile:ProfileDescription "
                                      "-XMP-tiff:ImageWidth", path);
    // An empty answer means that exiftool gave nothing, so these checks are left out and the rest
    // of the test still runs.
    if (!tags.empty()) {
        EXPECT_NE(tags.find("Rating: 3"), std::string::npos) << tags;
        // The property was set in XMP's form, "2013-06-01T12:00:00"; EXIF writes the same moment
        // with colons in the date and a blank before the time.
        EXPECT_NE(tags.find("DateTimeOriginal: 2013:06:01 12:00:00"), std::string::npos) << tags;
        EXPECT_NE(tags.find("ProfileDescription: "), std::string::npos) << tags;
        EXPECT_EQ(tags.find("ImageWidth: 4000"), std::string::npos) << tags;
    }
    auto back = loader.load();
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), Vec2i(48, 40));
    const auto px = test::readAll(*back);
    // JPEG loses detail, most of all where the pattern wraps: at y = 0, k = 2 it falls from 252 at
    // x = 33 to 0 at x = 34. So the test bounds the mean difference over all 48 * 40 * 3 = 5760
    // samples and not the difference of each one.
    double diff = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x)
            for (int k = 0; k < 3; ++k)
                diff += std::abs(px[(static_cast<std::size_t>(y) * 48 + x) * 3 + k] - ((x * 4 + y * 2 + k * 60) % 256));
    EXPECT_LT(diff / (48 * 40 * 3), 8.0);
    // Nothing is left beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
}

TEST_F(SaversTest, JpegCarriesAProfileLargerThanOneMarker)
{
    const ColorProfilePtr large = largeProfile();
    ASSERT_TRUE(large);
    // Guards the test itself: a segment holds 65,533 bytes after its length field, and the ICC
    // header takes 14 of them. A profile of 65,519 bytes or less would fit one marker and prove
    // nothing about splitting.
    ASSERT_GT(large->data().size(), 65519u);
    const std::string path = dir.file("large.jpg");
    ASSERT_EQ(JpegSaver::create(makeImage<std::uint8_t>(16, 16, 0), large, {}, 80)->save(path.c_str(), imaging::PfRGB8, {}),
              0);
    filesystem::RandomAccessFileStd f(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    JpegLoader loader(&f);
    ASSERT_TRUE(loader.readHeader());
    ASSERT_TRUE(loader.colorProfile());
    // Equal only if the saver numbered the pieces properly and the loader joined them in order
    // without losing a byte.
    EXPECT_EQ(loader.colorProfile()->data(), large->data());
}

namespace {

// The comment segments of a JPEG file, as libjpeg alone reads them.
std::vector<std::string> jpegComments(const std::string& path)
{
    std::vector<std::string> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    // Must come before jpeg_read_header: libjpeg drops comment markers unless told beforehand to
    // keep them. 0xFFFF is the longest length it can be asked to keep, so no comment is cut.
    jpeg_save_markers(&d, JPEG_COM, 0xFFFF);
    jpeg_read_header(&d, TRUE);
    // libjpeg lists the saved markers in file order, and each string is built from the stored
    // length, so a NUL inside a comment does not end it.
    for (jpeg_saved_marker_ptr m = d.marker_list; m; m = m->next)
        if (m->marker == JPEG_COM)
            out.emplace_back(reinterpret_cast<const char*>(m->data), m->data_length);
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    return out;
}

} // namespace

// A photograph's comments survive opening and saving, byte for byte and in order, also when the
// metadata packet is written into the saved file afterwards.
TEST_F(SaversTest, JpegKeepsTheSourceFilesComments)
{
    // The second comment holds a byte that is not valid UTF-8 and a NUL. Its length of 22 is given
    // outright, because a string made from the literal alone would stop at the NUL after 11
    // characters.
    const std::vector<std::string> comments = {"Shot on the north ridge, 6:40",
                                               std::string("raw \xff bytes\0 and a NUL", 22)};
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    const std::string source = dir.file("commented.jpg");
    FILE* out = std::fopen(source.c_str(), "wb");
    ASSERT_TRUE(out);
    jpeg_stdio_dest(&c, out);
    c.image_width = 24;
    c.image_height = 16;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    // libjpeg takes extra markers only between this call and the first scanline, so the comments
    // are written right after it and before the loop over the rows.
    jpeg_start_compress(&c, TRUE);
    for (const std::string& text : comments)
        jpeg_write_marker(&c, JPEG_COM, reinterpret_cast<const JOCTET*>(text.data()), unsigned(text.size()));
    std::vector<JSAMPLE> row(24 * 3, 128);
    while (c.next_scanline < c.image_height) {
        JSAMPROW rp = row.data();
        jpeg_write_scanlines(&c, &rp, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(out);
    // Checks the handmade source first, so that a later mismatch can be blamed on the loader or
    // the saver.
    ASSERT_EQ(jpegComments(source), comments);

    MetadataPtr loaded;
    {
        filesystem::RandomAccessFileStd f(source.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
        JpegLoader loader(&f);
        ASSERT_TRUE(loader.readHeader());
        loaded = loader.metadata();
    }
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->comments(), comments);
    // Changes a property so that the saved file needs a metadata packet of its own, and the rating
    // read back at the end shows that it was written. Rewriting the file for that packet is the
    // step that could lose the comments.
    loaded->set("xmp:Rating", "4");

    const std::string saved = dir.file("saved.jpg");
    ASSERT_EQ(JpegSaver::create(makeImage<std::uint8_t>(24, 16, 0), {}, loaded, 90)->save(saved.c_str(), imaging::PfRGB8, {}),
              0);
    // Compares the whole list, so a comment that is lost, doubled, reordered or cut at its NUL
    // fails here.
    EXPECT_EQ(jpegComments(saved), comments);
    filesystem::RandomAccessFileStd f(saved.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    JpegLoader again(&f);
    ASSERT_TRUE(again.readHeader());
    EXPECT_EQ(value(*again.metadata(), "xmp:Rating"), "4");

    // A file without comments gains none.
    const std::string plain = dir.file("plain.jpg");
    ASSERT_EQ(JpegSaver::create(makeImage<std::uint8_t>(8, 8, 0), {}, metadata(), 90)->save(plain.c_str(), imaging::PfRGB8, {}),
              0);
    EXPECT_TRUE(jpegComments(plain).empty());
}

TEST_F(SaversTest, TiffRoundTripsArePixelExact)
{
    // One way of writing the file: `tiled` is 1 for tiles and 0 for strips, and `wide` selects
    // 16-bit samples over 8-bit ones.
    struct Case {
        const char* name;
        int compression;
        int tiled;
        bool wide;
    };
    const Case cases[] = {
        {"lzw strips 8", TiffSaver::Lzw, 0, false},
        {"lzw strips 16", TiffSaver::Lzw, 0, true},
        {"deflate tiles 8", TiffSaver::Deflate, 1, false},
        {"deflate tiles 16", TiffSaver::Deflate, 1, true},
        {"plain strips 8", TiffSaver::None, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 300 x 70 takes two 256-wide tiles, the second cut.
        auto image = c.wide ? makeImage<std::uint16_t>(300, 70, 8) : makeImage<std::uint8_t>(300, 70, 0);
        const std::uint32_t pf = c.wide ? imaging::PfRGB16 : imaging::PfRGB8;
        const std::string path = dir.file("out.tif");
        // Every round writes to the same name, so from the second case on the save also replaces
        // an existing file.
        ASSERT_EQ(TiffSaver::create(image, profile, metadata(), c.compression, c.tiled)->save(path.c_str(), pf, {}), 0);
        filesystem::RandomAccessFileStd f(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
        TiffLoader loader(&f);
        ASSERT_TRUE(loader.readHeader());
        ASSERT_TRUE(loader.colorProfile());
        EXPECT_EQ(loader.colorProfile()->data(), profile->data());
        EXPECT_EQ(value(*loader.metadata(), "tiff:Make"), "Maker");
        EXPECT_EQ(value(*loader.metadata(), "xmp:Rating"), "3");
        auto back = loader.load();
        ASSERT_TRUE(back);
        // The loader must report the depth that was asked for: a 16-bit image read back as 8 bits
        // would fail here before its pixels are compared.
        EXPECT_EQ(back->pixelFormat(), static_cast<imaging::PixelFormat>(pf));
        EXPECT_EQ(test::readAll(*back), test::readAll(*image->source()));
    }
}

// The target already holds "old" when the save fails for want of pixels. The JPEG and the TIFF
// saver must both throw, leave that content alone and remove what they had begun to write.
TEST_F(SaversTest, FailedSaveKeepsTheOldFileAndLeavesNoTwin)
{
    auto image = imaging::Image::create((new UnavailableSource())->selfPointer());
    for (const char* name : {"old.jpg", "old.tif"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        test::writeFile(path, {'o', 'l', 'd'});
        if (std::string(name).ends_with(".jpg")) {
            EXPECT_THROW(JpegSaver::create(image, {}, {}, 80)->save(path.c_str(), imaging::PfRGB8, {}), oru::Exception);
        } else {
            EXPECT_THROW(TiffSaver::create(image, {}, {}, TiffSaver::Lzw, 0)->save(path.c_str(), imaging::PfRGB8, {}),
                         oru::Exception);
        }
        EXPECT_EQ(readText(path), "old");
    }
    // Two entries are the two old files, one for each format; a third would be something a failed
    // save left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 2);
}

TEST_F(SaversTest, UnwritableTargetsAndUnwritableFormats)
{
    auto image = makeImage<std::uint8_t>(8, 8, 0);
    // A target that cannot be created is reported by the return value -1, whereas a pixel format
    // without a writer, tried below, is reported by an exception. Callers have to handle both.
    EXPECT_EQ(JpegSaver::create(image, {}, {}, 80)->save("/nonexistent-dir/x.jpg", imaging::PfRGB8, {}), -1);
    EXPECT_EQ(TiffSaver::create(image, {}, {}, 0, 0)->save("/nonexistent-dir/x.tif", imaging::PfRGB8, {}), -1);
    // Half-float and 32-bit integer rows have no writer: refused, not fatal.
    for (std::uint32_t pf : {std::uint32_t(imaging::PfRGBA16F), std::uint32_t(imaging::PfRGB16F),
                             std::uint32_t(imaging::PfRGB32)})
        EXPECT_THROW(TiffSaver::create(image, {}, {}, 0, 0)->save(dir.file("h.tif").c_str(), pf, {}), ImageIOException);
    // The refusal must not leave a file behind under the target's name.
    EXPECT_FALSE(std::filesystem::exists(dir.file("h.tif")));
}

// ExportData hands out rows through an accessor that must match its pixel format. The matching one
// returns the very pointer the callback gave, a wrong one ends the process, and an empty callback
// gives a null row. The deadly call runs in a child process, so the test itself goes on.
TEST(ExportDataDeathTest, WrongAccessorEndsTheProgram)
{
    std::uint8_t row[3] = {1, 2, 3};
    detail::ExportData<imaging::PfRGB8> rows([&]() -> const void* { return row; });
    EXPECT_EQ(rows.nextRowU8(), row);
    EXPECT_DEATH(rows.nextRowU16(), "");
    detail::ExportData<imaging::PfRGBA32F> none{util::Function0<const void*>()};
    EXPECT_EQ(none.nextRowF32(), nullptr);
}

// The print resolution reaches the saved file's own fields: the TIFF's resolution tags, the
// JPEG's JFIF density.
TEST_F(SaversTest, PrintResolutionIsCarriedIntoTheSavedFields)
{
    // The resolution as text in the metadata, with what the TIFF tags and the JFIF header should
    // then say. `x` is used for both axes.
    struct Case {
        const char* x;
        const char* unit; // nullptr: absent, which is inches
        float tiffX;
        int tiffUnit;
        int jfifUnit;
        int jfifX;
    };
    // The forms are a fraction, a plain number without a unit, and centimetres. 1181100/10000 is
    // 118.11 per centimetre, which is 300 per inch. The TIFF keeps the fraction, but JFIF
    // densities are whole numbers, so the JPEG holds 118. The unit codes differ too: centimetre is
    // 3 in TIFF and 2 in JFIF.
    const Case cases[] = {
        {"300/1", "2", 300.0f, RESUNIT_INCH, 1, 300},
        {"96", nullptr, 96.0f, RESUNIT_INCH, 1, 96},
        {"1181100/10000", "3", 118.11f, RESUNIT_CENTIMETER, 2, 118},
    };
    auto image = makeImage<std::uint8_t>(32, 16, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        MetadataPtr m(new Metadata);
        m->set(text::FastString("tiff:XResolution"), text::FastString(c.x));
        m->set(text::FastString("tiff:YResolution"), text::FastString(c.x));
        if (c.unit)
            m->set(text::FastString("tiff:ResolutionUnit"), text::FastString(c.unit));
        const std::string tif = dir.file("r.tif"), jpg = dir.file("r.jpg");
        ASSERT_EQ(TiffSaver::create(image, {}, m, TiffSaver::Lzw, 0)->save(tif.c_str(), imaging::PfRGB8, {}), 0);
        ASSERT_EQ(JpegSaver::create(image, {}, m, 90)->save(jpg.c_str(), imaging::PfRGB8, {}), 0);

        // Read with libtiff directly, because the test is about the tags in the file and not about
        // what TiffLoader makes of them.
        TIFF* t = TIFFOpen(tif.c_str(), "r");
        ASSERT_TRUE(t);
        // TIFFGetField takes untyped pointers, so these types must fit the tags: float for the
        // resolutions, 16 bits for the unit.
        float x = 0, y = 0;
        std::uint16_t unit = 0;
        EXPECT_TRUE(TIFFGetField(t, TIFFTAG_XRESOLUTION, &x));
        EXPECT_TRUE(TIFFGetField(t, TIFFTAG_YRESOLUTION, &y));
        EXPECT_TRUE(TIFFGetField(t, TIFFTAG_RESOLUTIONUNIT, &unit));
        TIFFClose(t);
        EXPECT_NEAR(x, c.tiffX, 1e-3);
        EXPECT_NEAR(y, c.tiffX, 1e-3);
        EXPECT_EQ(unit, c.tiffUnit);

        const test::JpegHeader header = test::readJpegHeader(jpg);
        EXPECT_EQ(header.densityUnit, c.jfifUnit);
        EXPECT_EQ(header.xDensity, c.jfifX);
        EXPECT_EQ(header.yDensity, c.jfifX);
    }
}

// Tiles that are not multiples of 16 cannot be TIFF tiles: the saver writes 256-pixel tiles
// instead of failing, and the file holds the image exactly.
TEST_F(SaversTest, TiledSaveOfOddSourceTilesFallsBackTo256)
{
    auto image = makeImage<std::uint8_t>(300, 70, 0);
    // A precondition of the test: if the source's tile width were a multiple of 16, the saver
    // could keep it and the fallback would not be tried.
    ASSERT_NE(image->tileLayout().tileSize.x % 16, 0);
    const std::string path = dir.file("odd.tif");
    ASSERT_EQ(TiffSaver::create(image, {}, {}, TiffSaver::Deflate, 1)->save(path.c_str(), imaging::PfRGB8, {}), 0);
    TIFF* t = TIFFOpen(path.c_str(), "r");
    ASSERT_TRUE(t);
    std::uint32_t tw = 0, th = 0;
    EXPECT_TRUE(TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw));
    EXPECT_TRUE(TIFFGetField(t, TIFFTAG_TILELENGTH, &th));
    TIFFClose(t);
    // libtiff reports the tile size really written. A TIFF tile's sides must be multiples of 16,
    // and 256 is. The image is 300 x 70, so it takes two tiles across and one down, with much of
    // both unused; the comparison below shows that the padding does not come back as pixels.
    EXPECT_EQ(tw, 256u);
    EXPECT_EQ(th, 256u);
    filesystem::RandomAccessFileStd f(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    TiffLoader loader(&f);
    ASSERT_TRUE(loader.readHeader());
    auto back = loader.load();
    ASSERT_TRUE(back);
    EXPECT_EQ(test::readAll(*back), test::readAll(*image->source()));
}

} // namespace savers_test

namespace savers_test {

// Every form of output path a person may type: relative ones in folders of one or more letters,
// the current folder, absolute ones, blanks and letters beyond ASCII. The metadata goes in after
// the pixels, through the same path.
TEST_F(SaversTest, EveryRelativeAndAbsolutePathFormIsWrittenWithItsMetadata)
{
    // The current folder belongs to the whole process. It is remembered here and put back at the
    // end, so that later tests do not run inside this test's folder.
    const std::filesystem::path oldCwd = std::filesystem::current_path();
    const std::filesystem::path root = dir.file("paths");
    std::filesystem::create_directories(root);
    std::filesystem::current_path(root);
    const std::string absolute = (root / "abs" / "r").string();
    // The folders are made beforehand, since the test is about how a path is understood and not
    // about creating its parents.
    const char* folders[] = {"a", "ab", "a b", "ü", "abs"};
    for (const char* folder : folders)
        std::filesystem::create_directories(root / folder);
    // "./r" and "r" name the same file, so the second also saves over an existing one.
    // "./a/../ab/q" steps through one folder into another, and "a//r2" has a doubled separator.
    // The remaining forms cover a blank, letters beyond ASCII and a full path.
    const std::string forms[] = {"a/r",     "./r", "r",           "ab/r", absolute,
                                 "a b/r s", "ü/é", "./a/../ab/q", "a//r2"};
    auto image = makeImage<std::uint8_t>(32, 24, 0);
    for (const std::string& form : forms) {
        for (const char* extension : {".jpg", ".tif"}) {
            const std::string path = form + extension;
            // Starts as a failure, so a save that throws and assigns nothing also fails the check
            // for 0 below.
            int result = -1;
            if (std::string(extension) == ".jpg")
                EXPECT_NO_THROW(
                    result =
                        JpegSaver::create(image, {}, metadata(), 80)->save(path.c_str(), imaging::PfRGB8, {}))
                    << path;
            else
                EXPECT_NO_THROW(result = TiffSaver::create(image, {}, metadata(), TiffSaver::None, 0)
                                             ->save(path.c_str(), imaging::PfRGB8, {}))
                    << path;
            EXPECT_EQ(result, 0) << path;
            ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
            filesystem::RandomAccessFileStd f(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
            if (std::string(extension) == ".jpg") {
                JpegLoader loader(&f);
                ASSERT_TRUE(loader.readHeader()) << path;
                EXPECT_EQ(value(*loader.metadata(), "xmp:Rating"), "3") << path;
            } else {
                TiffLoader loader(&f);
                ASSERT_TRUE(loader.readHeader()) << path;
                EXPECT_EQ(value(*loader.metadata(), "xmp:Rating"), "3") << path;
            }
        }
    }
    // No twin or temporary file is left beside any of them.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        EXPECT_EQ(entry.path().filename().string().find(".saving-"), std::string::npos) << entry.path();
    std::filesystem::current_path(oldCwd);
}

// A list past the bounds is cut where the saved file gets its metadata, with one warning line, and
// the photograph's other metadata and its profile are written as always. The XMP toolkit's export of
// the list into the file's IPTC costs the square of its length: uncut, 100,000 keywords took minutes.
TEST_F(SaversTest, AListPastTheBoundsIsCutOnSaveAndTheRestIsKept)
{
    MetadataPtr m = metadata();
    m->set(text::FastString("dc:title"), text::FastString("Harbour at dawn"));
    std::vector<std::string> keywords;
    // Counting from 0 up to and including the bound makes one item too many: with a bound of
    // 10,000 the list runs from k0 to k10000, which is 10,001 keywords.
    for (std::uint64_t i = 0; i <= oru::metadata::kMaxArrayItems; ++i)
        keywords.push_back("k" + std::to_string(i));
    m->setValue(text::FastString("dc:subject"), oru::metadata::PropertyValue::list(keywords));
    auto image = makeImage<std::uint8_t>(32, 24, 0);
    for (const char* name : {"cut.jpg", "cut.tif"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        const bool jpeg = std::string(name).find(".jpg") != std::string::npos;
        // Made anew for each format, so the counts below belong to this save alone.
        oru::test::TestLogWriter log;
        if (jpeg)
            ASSERT_EQ(JpegSaver::create(image, profile, m, 80)->save(path.c_str(), imaging::PfRGB8, {}), 0);
        else
            ASSERT_EQ(TiffSaver::create(image, profile, m, TiffSaver::None, 0)
                          ->save(path.c_str(), imaging::PfRGB8, {}),
                      0);
        EXPECT_EQ(log.countContaining("Metadata written without what passes its bounds: "
                                      "dc:subject: 10000 of 10001 items kept"),
                  1u);
        // The first count checks the exact words; this broader one makes sure that no second line
        // mentions the bounds in other words.
        EXPECT_EQ(log.countContaining("bounds"), 1u);

        filesystem::RandomAccessFileStd f(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
        // Declared outside the branches because the loaders have different types, while the checks
        // after them are the same for both formats.
        MetadataPtr back;
        ColorProfilePtr backProfile;
        if (jpeg) {
            JpegLoader l(&f);
            ASSERT_TRUE(l.readHeader());
            back = l.metadata();
            backProfile = l.colorProfile();
        } else {
            TiffLoader l(&f);
            ASSERT_TRUE(l.readHeader());
            back = l.metadata();
            backProfile = l.colorProfile();
        }
        EXPECT_EQ(value(*back, "dc:title"), "Harbour at dawn");
        EXPECT_EQ(value(*back, "xmp:Rating"), "3");
        EXPECT_EQ(value(*back, "tiff:Make"), "Maker");
        EXPECT_EQ(value(*back, "exif:DateTimeOriginal"), "2013-06-01T12:00:00");
        ASSERT_TRUE(backProfile);
        EXPECT_EQ(backProfile->data(), profile->data());
        // What was saved already lies within the bounds, so reading it back must not report a cut
        // of its own.
        EXPECT_EQ(back->leftOut(), "");
        const std::int64_t bound = std::int64_t(oru::metadata::kMaxArrayItems);
        // A JPEG carries a list this long in extended XMP segments, which this reader leaves out.
        if (!jpeg) {
            // The list reads back as one string with \x1F between items, so 10,000 items have
            // 9,999 separators, hence the + 1. The last one being k9999 shows that the cut took
            // the end of the list and not its beginning.
            const std::string subject = value(*back, "dc:subject");
            EXPECT_EQ(std::count(subject.begin(), subject.end(), '\x1F') + 1, bound);
            EXPECT_EQ(subject.substr(subject.rfind('\x1F') + 1), "k9999");
        }
        // Asked for both formats, so the JPEG's list, which the loader above does not give back,
        // is counted here by another reader.
        const std::string listed = exiftool("-m -XMP-dc:Subject", path);
        if (!listed.empty()) {
            EXPECT_EQ(listed.rfind("Subject: k0, k1, ", 0), 0u) << listed.substr(0, 40);
            // Items are separated by a comma and a blank, so the count starts at one and grows
            // with each separator; moving on by 2 steps past the one just found. No keyword
            // contains that pair, so the count is exact.
            std::int64_t items = 1;
            for (std::size_t at = listed.find(", "); at != std::string::npos; at = listed.find(", ", at + 2))
                ++items;
            EXPECT_EQ(items, bound);
        }
    }
}

} // namespace savers_test

namespace savers_test {

namespace {

// Opens one rdf:Description, declares the prefixes the tests use and sets a rating of 4. A test
// puts its properties after it and closes with kPacketTail; the rating then shows whether the rest
// of the packet survived.
const std::string kPacketHead =
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
    "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'"
    " xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmlns:exif='http://ns.adobe.com/exif/1.0/'"
    " xmlns:xmpMM='http://ns.adobe.com/xap/1.0/mm/' "
    "xmlns:stEvt='http://ns.adobe.com/xap/1.0/sType/ResourceEvent#'"
    " xmlns:mwg-rs='http://www.metadataworkinggroup.com/schemas/regions/'"
    " xmlns:stArea='http://ns.adobe.com/xmp/sType/Area#' xmp:Rating='4'>";
const std::string kPacketTail = "</rdf:Description></rdf:RDF></x:xmpmeta>";

// One entry of a history list with three fields. The number goes only into the instance ID, so
// that an entry can be recognised after others have been cut.
std::string event(int i)
{
    return "<rdf:li rdf:parseType='Resource'><stEvt:action>saved</stEvt:action><stEvt:instanceID>id" +
           std::to_string(i) + "</stEvt:instanceID><stEvt:when>2024-01-01T10:00:00</stEvt:when></rdf:li>";
}

// The metadata a file with only `packet` in its TIFF directory gives.
MetadataPtr readPacket(const std::string& packet)
{
    // Builds a TIFF directory in memory with two entries: the text "Maker", 6 bytes with its
    // closing NUL, and the packet with its own length. The metadata thus enters through the
    // program's usual reader and is not set property by property.
    oru::test::TiffBuilder t(false);
    t.directory({{271, 2, 6, oru::test::TiffBuilder::ascii("Maker")},
                 {700, 7, uint32_t(packet.size()), std::vector<uint8_t>(packet.begin(), packet.end())}});
    const std::vector<uint8_t> bytes = t.bytes().data();
    MetadataPtr m(new Metadata);
    binary_parse::ByteArrayCursor c(bytes.data(), bytes.size());
    // EXPECT and not ASSERT, here and in saveAndLoad: a failed ASSERT returns without a value,
    // which a function returning a pointer cannot do.
    EXPECT_TRUE(readMetadataFromByteArray(*m, c, text::FastString()));
    return m;
}

// Saves a small image with the metadata in the format the extension names, then reads the file
// with that format's loader. Anything other than .jpg and .tif is treated as PNG. The metadata
// returned is used after the loader and the file are gone.
MetadataPtr saveAndLoad(const MetadataPtr& m, const std::string& path)
{
    auto image = makeImage<std::uint8_t>(32, 24, 0);
    const std::string ext = path.substr(path.rfind('.'));
    if (ext == ".jpg")
        EXPECT_EQ(JpegSaver::create(image, {}, m, 80)->save(path.c_str(), imaging::PfRGB8, {}), 0);
    else if (ext == ".tif")
        EXPECT_EQ(
            TiffSaver::create(image, {}, m, TiffSaver::None, 0)->save(path.c_str(), imaging::PfRGB8, {}), 0);
    else
        EXPECT_EQ(PngSaver::create(image, {}, m)->save(path.c_str(), imaging::PfRGB8, {}), 0);
    filesystem::RandomAccessFileStd f(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    // One generic lambda serves the three loader types, as it needs only readHeader() and
    // metadata(). The header is read first, since that is where the loader meets the metadata.
    auto read = [](auto& loader) {
        EXPECT_TRUE(loader.readHeader());
        return loader.metadata();
    };
    if (ext == ".jpg") {
        JpegLoader l(&f);
        return read(l);
    }
    if (ext == ".tif") {
        TiffLoader l(&f);
        return read(l);
    }
    PngLoader l(&f);
    return read(l);
}

// (item path, value) of a tree property's nodes that carry a value.
std::vector<std::pair<std::string, std::string>> treeOf(const Metadata& m, const char* key)
{
    // A key that is absent or does not hold a tree gives an empty list, so a structure flattened
    // into plain text fails the comparison. Nodes without a value, such as the item "[1]" that
    // only holds the fields of a structure, are left out.
    std::vector<std::pair<std::string, std::string>> out;
    const oru::metadata::PropertyValue* v = m.value(FastString(key));
    if (v && v->kind == oru::metadata::ValueKind::Tree)
        for (const auto& n : v->nodes)
            if (!n.value.empty())
                out.emplace_back(n.path, n.value);
    return out;
}

using Texts = std::vector<std::pair<std::string, std::string>>;

} // namespace

// What a photographer wrote in XMP comes out of every saver as written: each language its own item
// with the default first and none repeated or made up, lists of structures as structures (nested
// ones too), and GPS held only in XMP as its coordinates; the EXIF and IPTC blocks take the
// default text once.
TEST_F(SaversTest, LanguagesStructuresAndGpsOfTheXmpComeOutAsWritten)
{
    // The packet covers three shapes: texts in several languages, a list of flat structures, and a
    // list inside a structure whose items hold a further structure. The coordinates stand in XMP
    // only, so the EXIF block must get them from there.
    const MetadataPtr source = readPacket(
        kPacketHead +
        "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Red kite</rdf:li><rdf:li "
        "xml:lang='de'>Rotmilan</rdf:li>"
        "</rdf:Alt></dc:title>"
        "<dc:rights><rdf:Alt><rdf:li xml:lang='x-default'>(c) R.S.</rdf:li><rdf:li xml:lang='de'>(c) R.S. "
        "DE</rdf:li>"
        "</rdf:Alt></dc:rights>"
        "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>Kite</rdf:li><rdf:li "
        "xml:lang='de'>Milan</rdf:li>"
        "<rdf:li xml:lang='fr'>Milan royal</rdf:li></rdf:Alt></dc:description>"
        "<xmpMM:History><rdf:Seq>" +
        event(1) + event(2) +
        "</rdf:Seq></xmpMM:History>"
        "<mwg-rs:Regions rdf:parseType='Resource'><mwg-rs:RegionList><rdf:Bag><rdf:li "
        "rdf:parseType='Resource'>"
        "<mwg-rs:Name>Anna</mwg-rs:Name><mwg-rs:Area rdf:parseType='Resource'><stArea:x>0.25</stArea:x>"
        "</mwg-rs:Area></rdf:li></rdf:Bag></mwg-rs:RegionList></mwg-rs:Regions>"
        "<exif:GPSLatitude>52,30.978N</exif:GPSLatitude><exif:GPSLongitude>13,22.662E</exif:GPSLongitude>" +
        kPacketTail);
    // Each language takes two nodes: the text, and its language code as a qualifier below it. A
    // repeated or invented language would add nodes and break the comparison.
    const Texts title = {
        {"[1]", "Red kite"}, {"[1]/?xml:lang", "x-default"}, {"[2]", "Rotmilan"}, {"[2]/?xml:lang", "de"}};
    const Texts rights = {
        {"[1]", "(c) R.S."}, {"[1]/?xml:lang", "x-default"}, {"[2]", "(c) R.S. DE"}, {"[2]/?xml:lang", "de"}};
    const Texts history = {{"[1]/stEvt:action", "saved"},
                           {"[1]/stEvt:instanceID", "id1"},
                           {"[1]/stEvt:when", "2024-01-01T10:00:00"},
                           {"[2]/stEvt:action", "saved"},
                           {"[2]/stEvt:instanceID", "id2"},
                           {"[2]/stEvt:when", "2024-01-01T10:00:00"}};
    // The regions are a structure that holds a list, so the path starts with a field name and the
    // item number comes after it; in the history above the list itself is the property, and its
    // paths start with the number.
    const Texts regions = {{"/mwg-rs:RegionList[1]/mwg-rs:Name", "Anna"},
                           {"/mwg-rs:RegionList[1]/mwg-rs:Area/stArea:x", "0.25"}};
    // Checks the parsed source before any save, so that a fault in reading the packet is not
    // blamed on a saver.
    EXPECT_EQ(treeOf(*source, "dc:title"), title);
    EXPECT_EQ(value(*source, "exif:GPSLatitude"), "52,30.978N");
    for (const char* name : {"languages.jpg", "languages.tif", "languages.png"}) {
        SCOPED_TRACE(name);
        const MetadataPtr back = saveAndLoad(source, dir.file(name));
        EXPECT_EQ(treeOf(*back, "dc:title"), title);
        EXPECT_EQ(treeOf(*back, "dc:rights"), rights);
        // Three languages with two nodes each, the text and its code, make 6.
        EXPECT_EQ(treeOf(*back, "dc:description").size(), 6u);
        EXPECT_EQ(treeOf(*back, "xmpMM:History"), history);
        EXPECT_EQ(treeOf(*back, "mwg-rs:Regions"), regions);
        EXPECT_EQ(value(*back, "xmp:Rating"), "4");
        // JPEG and TIFF give them back from the EXIF block, PNG from its XMP.
        EXPECT_EQ(value(*back, "exif:GPSLatitude").substr(0, 9), "52,30.978");
        // The last letter is the hemisphere. Without it the longitude could no longer be told from
        // one to the west.
        EXPECT_EQ(value(*back, "exif:GPSLongitude").back(), 'E');
        if (std::string(name).find(".png") == std::string::npos) {
            // The EXIF and IPTC blocks: the default text once.
            EXPECT_EQ(exiftool("-EXIF:Copyright -IPTC:CopyrightNotice -IPTC:ObjectName", dir.file(name)),
                      "Copyright: (c) R.S.\nCopyrightNotice: (c) R.S.\nObjectName: Red kite\n");
        }
        EXPECT_EQ(back->leftOut(), "");
    }
}

// A list of structures past the bound keeps its first items whole and says what it cut; the
// rest of the packet is kept.
TEST_F(SaversTest, AListOfStructuresPastTheBoundKeepsItsFirstItems)
{
    // The loop runs from 1 to one past the bound, so the IDs match the item numbers in the paths,
    // which also count from 1, and exactly one entry is too many.
    const int bound = int(oru::metadata::kMaxArrayItems);
    std::string events;
    for (int i = 1; i <= bound + 1; ++i)
        events += event(i);
    const MetadataPtr m = readPacket(kPacketHead + "<xmpMM:History><rdf:Seq>" + events +
                                     "</rdf:Seq></xmpMM:History>" + kPacketTail);
    EXPECT_EQ(value(*m, "xmp:Rating"), "4");
    // The cut happens while the packet is read, not on a save, and is reported in leftOut(). The
    // rating checked just before shows that the rest of the packet was still taken.
    EXPECT_NE(m->leftOut().find("xmpMM:History: 10000 of 10001 items kept"), std::string::npos)
        << m->leftOut();
    const Texts history = treeOf(*m, "xmpMM:History");
    // Each kept entry has three nodes with a value, so 10,000 entries give 30,000. An ASSERT,
    // because the lines below look at the end of the list and need it to be filled.
    ASSERT_EQ(history.size(), std::size_t(bound) * 3);
    // The very last node is the third field of entry 10000 and the one before it is that entry's
    // ID. Together they show that the last entry kept is whole and that the one dropped was the
    // 10,001st.
    EXPECT_EQ(history.back(), Texts::value_type("[10000]/stEvt:when", "2024-01-01T10:00:00"));
    EXPECT_EQ(history[history.size() - 2].second, "id10000");
}

} // namespace savers_test
