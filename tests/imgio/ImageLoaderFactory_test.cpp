/*
 * Makes small JPEG, PNG and TIFF files with the libraries themselves and checks which loader the
 * factory returns for their bytes, or with what words it refuses them. The helpers return whole
 * files as byte vectors; the TIFF ones go through a temporary directory because they write by
 * path. Both tests then take the same path: write a case's bytes to one file, open it read-only,
 * pass it to the factory, and load the image when a loader comes back. createImageLoader only has
 * to recognise the format, while createPhotographLoader also judges the kind of pixels and reports
 * its reason through a string.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <png.h>
#include <tiffio.h>

#include "ImgioTestUtil.h"
#include "JpegTestUtil.h"
#include "filesystem/RandomAccessFile.h"
#include "imaging/PixelFormat.h"
#include "imgio/ImageLoaderFactory.h"
#include "imgio/ImageLoaderInterface.h"
#include "imgio/JpegLoader.h"
#include "imgio/PngLoader.h"
#include "imgio/TiffLoader.h"

using namespace oru;
using namespace oru::imgio;

namespace {

// A PNG of the colour type, 8 bits per sample (palette entries all grey), at most 4 pixels wide.
std::vector<std::uint8_t> pngOf(int colourType, int width, int height)
{
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng delivers the file in pieces, and the callback appends each one to `out` through the
    // io pointer. That pointer is the address of the local vector, so `out` has to stay in place
    // until the write struct is destroyed.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep d, png_size_t n) {
            auto* o = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            o->insert(o->end(), d, d + n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Two entries are enough because the rows below hold only the values 0 and 1, which are valid
    // palette indices.
    png_color palette[2] = {{0, 0, 0}, {200, 200, 200}};
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, palette, 2);
    png_write_info(png, info);
    // Sixteen bytes cover the widest row allowed here, four pixels of four channels. libpng reads
    // as many bytes as the width and colour type need, so a wider image would read past the array.
    std::uint8_t row[16] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
    for (int y = 0; y < height; ++y)
        png_write_row(png, row);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<std::uint8_t> tinyPng()
{
    return pngOf(PNG_COLOR_TYPE_RGB, 2, 1);
}

// A 2 x 1 RGB image in the byte order the mode names ("l" or "b").
std::vector<std::uint8_t> tinyTiff(const test::TempDir& dir, const char* order)
{
    // The order is part of the name, so the two variants do not overwrite each other in the
    // directory.
    const std::string path = dir.file(std::string("t_") + order + ".tif");
    // The letter after "w" makes libtiff write in that byte order whatever the order of the
    // machine, so both kinds of header are tested everywhere.
    TIFF* t = TIFFOpen(path.c_str(), (std::string("w") + order).c_str());
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
    std::uint8_t row[6] = {1, 2, 3, 4, 5, 6};
    TIFFWriteScanline(t, row, 0, 0);
    // Closing writes the directory and completes the file, so the bytes can be read back only
    // after it.
    TIFFClose(t);
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(ImageLoaderFactory, ChoosesByFirstBytesAndNeedsAReadableHeader)
{
    test::TempDir dir;
    const auto jpeg = test::encodeJpeg(4, 4, 3);
    auto brokenPng = tinyPng();
    // Index 3 is the 'G' of the signature; the first three bytes still match, so a check of only
    // those would accept the file.
    brokenPng[3] = 'X';
    // A TIFF signature is final: the JPEG bytes behind it are never tried.
    std::vector<std::uint8_t> tiffThenJpeg = {'I', 'I', 0x2A, 0x00};
    // The start of the JPEG falls where a TIFF keeps the offset of its first directory. Read as a
    // little-endian number it points far past the end of the file, so the TIFF header cannot be
    // read.
    tiffThenJpeg.insert(tiffThenJpeg.end(), jpeg.begin(), jpeg.end());
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int kind; // 0 none, 1 JPEG, 2 PNG, 3 TIFF
    };
    // The cases that expect no loader fail in two ways: some have no known signature, others have
    // a right signature with nothing readable behind it.
    const Case cases[] = {
        {"jpeg", jpeg, 1},
        {"jpeg signature only", {0xFF, 0xD8, 0xFF}, 0},
        {"two bytes", {0xFF, 0xD8}, 0},
        {"png", tinyPng(), 2},
        {"png with wrong fourth byte", brokenPng, 0},
        {"unreadable tiff", tiffThenJpeg, 0},
        {"mixed byte order letters", {'M', 'I', 0x2A, 0x00, 0, 0, 0, 8}, 0},
        {"little-endian tiff", tinyTiff(dir, "l"), 3},
        {"big-endian tiff", tinyTiff(dir, "b"), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name has no extension and is the same for every case, so nothing but the content can
        // decide the loader.
        const std::string path = dir.file("f");
        test::writeFile(path, c.bytes);
        filesystem::RandomAccessFileStd f(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
        auto loader = createImageLoader(f);
        EXPECT_EQ(static_cast<bool>(loader), c.kind != 0);
        if (c.kind == 1) {
            // A dynamic_cast of a null pointer gives null, so a missing loader fails this check
            // instead of crashing the test.
            EXPECT_TRUE(dynamic_cast<JpegLoader*>(loader.get()));
        }
        if (c.kind == 2) {
            EXPECT_TRUE(dynamic_cast<PngLoader*>(loader.get()));
        }
        if (c.kind == 3) {
            EXPECT_TRUE(dynamic_cast<TiffLoader*>(loader.get()));
        }
        // Recognising the header is not enough: the chosen loader must also decode the picture.
        if (loader) {
            EXPECT_TRUE(loader->load());
        }
    }
}

namespace {

// Gives an empty vector when the file cannot be opened.
std::vector<std::uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 2 x 2 PNG of the colour type.
std::vector<std::uint8_t> pngOfType(int colourType)
{
    return pngOf(colourType, 2, 2);
}

struct TiffForm
{
    // Kept as int because TIFFSetField takes variable arguments, where 16-bit tag values arrive as
    // int.
    int photometric, samples, bits, sampleFormat;
    const char* mode; // "w", or "w8" for BigTIFF
};

std::vector<std::uint8_t> tiffOf(const test::TempDir& dir, const TiffForm& form)
{
    const std::string path = dir.file("form.tif");
    TIFF* t = TIFFOpen(path.c_str(), form.mode);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, form.samples);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, form.bits);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, form.sampleFormat);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, form.photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2);
    // Only a palette file has a colour map: one for 32-bit samples would take 8 GB.
    if (form.photometric == PHOTOMETRIC_PALETTE) {
        // A colour map has one entry for each possible sample value, 256 for 8 bits, and libtiff
        // wants one such array for each of red, green and blue. The same array serves all three.
        std::vector<std::uint16_t> map(std::size_t(1) << form.bits, 0x8000);
        TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
    }
    // Two pixels a row: three 16-bit samples give 2 * 3 * 16 / 8 = 12 bytes. The fill also works
    // for floats, where four bytes of 0x40 are about 3.0.
    std::vector<std::uint8_t> row(std::size_t(2 * form.samples * form.bits / 8), 0x40);
    for (int y = 0; y < 2; ++y)
        TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0);
    TIFFClose(t);
    const std::vector<std::uint8_t> bytes = readBytes(path);
    std::filesystem::remove(path);
    return bytes;
}

} // namespace

// The programs convert RGB photographs of 8 or 16 bits per channel. A PNG of any colour type is made
// RGB on loading, as its loader does for every PNG; a greyscale or palette JPEG or TIFF is refused
// with what the file is and what to do, in one wording. The loaders themselves still read what they
// read for the program's own images.
TEST(ImageLoaderFactory, PhotographsOfKindsTheProgramsDoNotTakeAreNamed)
{
    test::TempDir dir;
    // The common end of most refusals. Comparing whole texts below keeps the wording the same
    // across formats.
    const std::string taken = "; convert it to RGB with 8 or 16 bits per channel first";
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string why; // empty: taken
        std::uint32_t format = 0; // when taken: the pixel format it loads as
    };
    // The one-channel file claims RGB in its photometric tag, so it is refused for its channel
    // count and not as greyscale. BigTIFF has a text of its own, since converting the pixels alone
    // would not make it readable.
    const Case cases[] = {
        {"RGB JPEG", test::encodeJpeg(4, 4, 3), "", imaging::PfRGB8},
        {"greyscale JPEG", test::encodeJpeg(4, 4, 1), "a greyscale JPEG image" + taken},
        {"CMYK JPEG", test::encodeJpeg(4, 4, 4), "a CMYK JPEG image" + taken},
        {"RGB PNG", pngOfType(PNG_COLOR_TYPE_RGB), "", imaging::PfRGB8},
        {"palette PNG", pngOfType(PNG_COLOR_TYPE_PALETTE), "", imaging::PfRGB8},
        {"greyscale PNG", pngOfType(PNG_COLOR_TYPE_GRAY), "", imaging::PfRGB8},
        {"greyscale PNG with alpha", pngOfType(PNG_COLOR_TYPE_GRAY_ALPHA), "", imaging::PfRGBA8},
        {"RGB TIFF", tiffOf(dir, {PHOTOMETRIC_RGB, 3, 16, SAMPLEFORMAT_UINT, "w"}), "", imaging::PfRGB16},
        {"greyscale TIFF", tiffOf(dir, {PHOTOMETRIC_MINISBLACK, 1, 8, SAMPLEFORMAT_UINT, "w"}),
         "a greyscale TIFF image" + taken},
        {"palette TIFF", tiffOf(dir, {PHOTOMETRIC_PALETTE, 1, 8, SAMPLEFORMAT_UINT, "w"}),
         "a palette-colour TIFF image" + taken},
        {"CMYK TIFF", tiffOf(dir, {PHOTOMETRIC_SEPARATED, 4, 8, SAMPLEFORMAT_UINT, "w"}),
         "a CMYK TIFF image" + taken},
        {"floating-point TIFF", tiffOf(dir, {PHOTOMETRIC_RGB, 3, 32, SAMPLEFORMAT_IEEEFP, "w"}),
         "a TIFF image of 32-bit floating-point samples" + taken},
        {"one-channel RGB TIFF", tiffOf(dir, {PHOTOMETRIC_RGB, 1, 8, SAMPLEFORMAT_UINT, "w"}),
         "a TIFF image of 1 channel" + taken},
        {"BigTIFF", tiffOf(dir, {PHOTOMETRIC_RGB, 3, 8, SAMPLEFORMAT_UINT, "w8"}),
         "a BigTIFF file, a kind of TIFF that is not read; save it as JPEG, TIFF (not BigTIFF) or PNG, RGB "
         "with "
         "8 or 16 bits per channel, first"},
        {"neither", {'G', 'I', 'F', '8', '9', 'a', 0, 0}, "not a JPEG, TIFF or PNG image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("f");
        test::writeFile(path, c.bytes);
        filesystem::RandomAccessFileStd f(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
        // A marker that shows both sides of the contract: the reason is left alone on success and
        // replaced on refusal.
        std::string why = "untouched";
        const auto loader = createPhotographLoader(f, &why);
        EXPECT_EQ(static_cast<bool>(loader), c.why.empty());
        if (loader) {
            EXPECT_EQ(why, "untouched");
            const auto image = loader->load();
            ASSERT_TRUE(image);
            EXPECT_EQ(image->pixelFormat(), c.format);
        } else {
            EXPECT_EQ(why, c.why);
        }
    }
    // The same greyscale JPEG that createPhotographLoader refuses above must still get a loader
    // from createImageLoader.
    test::writeFile(dir.file("grey"), test::encodeJpeg(4, 4, 1));
    filesystem::RandomAccessFileStd f(dir.file("grey").c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    EXPECT_TRUE(createImageLoader(f)) << "the loaders still read greyscale files";
}
