/*
 * Tests PngSaver by saving a generated 16-bit RGB image and examining the file that results.
 * Pixels are read back through PngLoader, while the embedded profile is read with libpng directly,
 * so that check does not depend on the project's own reader. Profiles are built in memory with
 * Little CMS, one that PNG can carry and others that it cannot.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <lcms2.h>

#include "ImgioTestUtil.h"
#include "filesystem/RandomAccessFile.h"
#include "icc/ColorProfile.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/PixelFormat.h"
#include "imgio/ImageIOException.h"
#include "imgio/Metadata.h"
#include "imgio/PngLoader.h"
#include "imgio/PngSaver.h"

namespace png_saver_test {

namespace test = oru::imgio::test;
using namespace oru;
using namespace oru::imgio;

namespace {

// The samples depend on position and channel, so a swapped row, column or channel shows. At 9 x 4
// the largest is 16000 + 2100 + 18000 = 36100, within 16 bits.
imaging::Image::Ptr makeImage(int w, int h)
{
    auto data = imaging::ImageData<std::uint16_t, 3>::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                data->line(y)[x * 3 + k] = static_cast<std::uint16_t>(x * 2000 + y * 700 + k * 9000);
    return imaging::Image::fromImageData(data);
}

// Takes over the handle: it is closed here and the caller must not use it again. The first save
// call measures, the second writes.
std::vector<std::uint8_t> saveProfile(cmsHPROFILE h)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(h, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(h, bytes.data(), &size);
    cmsCloseProfile(h);
    return bytes;
}

// An sRGB profile whose header names another colour space, as an editor leaves behind.
std::vector<std::uint8_t> profileBytes(cmsColorSpaceSignature space)
{
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    // Changes the colour space field of the header alone; the tags remain those of an RGB profile.
    // The expected refusals thus rest on what the header says.
    cmsSetColorSpace(h, space);
    return saveProfile(h);
}

// A wide-gamut RGB profile (AdobeRGB-like primaries, gamma 2.2), not sRGB.
std::vector<std::uint8_t> wideGamutProfile()
{
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    // Freed once, though all three channels share it; the profile has its own copy.
    cmsFreeToneCurve(gamma);
    return saveProfile(h);
}

ColorProfilePtr profileOf(const std::vector<std::uint8_t>& bytes)
{
    return util::constPointerCast<icc::ColorProfile>(icc::ColorProfile::createFromMemory(bytes.data(), bytes.size()));
}

// The iCCP chunk's bytes as libpng reads them; empty when the file has none.
std::vector<std::uint8_t> iccOfFile(const std::string& path)
{
    std::vector<std::uint8_t> out;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this has to precede the reading calls. After
    // such a jump the block is skipped and control goes on to the clean-up, which both paths
    // share.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        png_charp name = nullptr;
        int compression = 0;
        png_bytep icc = nullptr;
        png_uint_32 size = 0;
        // The pointer refers to memory owned by info, so the bytes are copied before the read
        // struct is destroyed.
        if (png_get_iCCP(png, info, &name, &compression, &icc, &size))
            out.assign(icc, icc + size);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return out;
}

} // namespace

// JPEG and TIFF carry whatever profile the photograph brought; PNG takes an RGB profile only. A
// profile it cannot carry costs the profile, never the file.
TEST(PngSaver, AProfileOfAnotherColourSpaceIsLeftOutAndTheImageWritten)
{
    test::TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> profile;
        const char* leftOut; // part of the reason, or null when the profile goes in
    };
    const Case cases[] = {
        {"rgb", wideGamutProfile(), nullptr},
        {"cmyk", profileBytes(cmsSigCmykData), "CMYK profile"},
        {"grey", profileBytes(cmsSigGrayData), "GRAY profile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".png");
        auto saver = PngSaver::create(makeImage(9, 4), profileOf(c.profile), MetadataPtr());
        // Saving returns 0 even when the profile is dropped; profileLeftOut is where the caller
        // learns of it.
        ASSERT_EQ(saver->save(text::FastString(path.c_str()), imaging::PfRGB16, {}), 0);
        if (c.leftOut) {
            EXPECT_NE(saver->profileLeftOut().find(c.leftOut), std::string::npos) << saver->profileLeftOut();
            EXPECT_TRUE(iccOfFile(path).empty());
        } else {
            EXPECT_EQ(saver->profileLeftOut(), "");
            // A profile that goes in must be stored unchanged, byte for byte.
            EXPECT_EQ(iccOfFile(path), c.profile);
        }
        filesystem::RandomAccessFileStd file(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
        PngLoader loader(&file);
        ASSERT_TRUE(loader.readHeader());
        auto source = loader.load();
        ASSERT_TRUE(source);
        // Sample 2 of pixel (8, 0), the last of the first row: index 26, value 16000 + 18000 =
        // 34000. It has to hold with and without a profile.
        EXPECT_EQ(test::u16(test::readAll(*source), 3 * 8 + 2), 8 * 2000 + 9000 * 2);
    }
}

// An unsupported pixel format is reported by an exception and not by the return value, and no file
// may be left at the path afterwards.
TEST(PngSaver, FormatsWithoutAPngLayoutAreRefused)
{
    test::TempDir dir;
    const std::string path = dir.file("x.png");
    EXPECT_THROW(PngSaver::create(makeImage(4, 4), {}, {})->save(text::FastString(path.c_str()), imaging::PfLum8, {}),
                 ImageIOException);
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace png_saver_test
