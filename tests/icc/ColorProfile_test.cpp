/*
 * Checks the built-in colour profiles down to single bytes, opening profiles from memory and from
 * files, and the cubes that convert between two profiles. The helpers read the raw ICC layout or
 * use Little CMS directly, so the expected values don't come from the class under test. Two ways
 * of opening are covered: the from functions log a failure and return an empty pointer, while the
 * create functions throw. Cubes are checked against an exact identity grid, against the library's
 * own transform and, where no transform exists, against zeros.
 */
#include "icc/ColorProfile.h"

#include "exception/Exception.h"
#include "icc/ColorCube.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using oru::icc::ColorProfile;
using oru::icc::StandardColorProfile;

// ICC numbers are stored with the highest byte first. Each byte is widened before its shift, as
// shifting a plain int by 24 could run into the sign bit. The caller must make sure that four
// bytes follow the position.
uint32_t be32(const std::vector<unsigned char>& d, size_t at)
{
    return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
}

// Finds a tag's data block through the tag directory.
size_t tagOffset(const std::vector<unsigned char>& d, const char* sig)
{
    // The tag count follows the 128-byte header. From byte 132 on, each directory entry takes 12
    // bytes: signature, offset and size, four bytes each. A missing tag gives 0, which can't be a
    // real offset because the header is there.
    const uint32_t n = be32(d, 128);
    for (uint32_t i = 0; i < n; ++i)
        if (std::string(reinterpret_cast<const char*>(&d[132 + 12 * i]), 4) == sig)
            return be32(d, 132 + 12 * i + 4);
    return 0;
}

// Takes over the handle and closes it, so the caller must not use it afterwards.
std::vector<unsigned char> saveToMemory(cmsHPROFILE p)
{
    cmsUInt32Number n = 0;
    // Without a buffer the library only reports the size needed; the second call then fills a
    // buffer of that size.
    cmsSaveProfileToMem(p, nullptr, &n);
    std::vector<unsigned char> bytes(n);
    cmsSaveProfileToMem(p, bytes.data(), &n);
    cmsCloseProfile(p);
    return bytes;
}

struct TempFile
{
    std::string path;
    explicit TempFile(const std::vector<unsigned char>& bytes)
    {
        char name[] = "/tmp/oru_icc_XXXXXX";
        // Creates the file and writes its unique name over the X's, so the path can only be copied
        // afterwards.
        const int fd = mkstemp(name);
        path = name;
        if (!bytes.empty()) {
            EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        }
        close(fd);
    }
    ~TempFile() { std::remove(path.c_str()); }
};

// The numbers are raw 16.16 fixed-point values as they stand in the profile: 0x00026666 is 2 +
// 26214 / 65536, about 2.4, and 0x6F94 is 28564 / 65536, about 0.436.
struct BuiltIn
{
    StandardColorProfile which;
    size_t size;
    const char* description;
    uint32_t rXYZ[3];
    uint32_t chad0;
    uint32_t trcGamma;
};

TEST(ColorProfile, BuiltInProfilesCarryTheirFixedBytes)
{
    const BuiltIn table[] = {
        {oru::icc::SRGB, 592, "sRGB built-in", {0x6F94, 0x38EE, 0x0390}, 0x00010C4A, 0x00026666},
        {oru::icc::ADOBE_RGB_1998, 648, "compatible with the Adobe RGB (1998) ICC profile",
         {0x9C11, 0x4FA0, 0x04FC}, 0x00010C4A, 0x00023300},
        {oru::icc::PROPHOTO_RGB, 624, "compatible with ProPhoto RGB", {0xCC2C, 0x49BC, 0}, 0x0001000C, 0x0001CCCD},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.description);
        auto p = ColorProfile::fromStandard(row.which);
        ASSERT_TRUE(p);
        const auto& d = p->data();
        ASSERT_EQ(d.size(), row.size);
        EXPECT_EQ(be32(d, 0), row.size);
        EXPECT_EQ(std::string(d.begin() + 4, d.begin() + 8), "lcms");
        EXPECT_EQ(be32(d, 8), 0x04300000u);
        EXPECT_EQ(std::string(d.begin() + 12, d.begin() + 24), "mntrRGB XYZ ");
        // 2015-03-03 15:47:22
        const unsigned char date[12] = {0x07, 0xDF, 0, 3, 0, 3, 0, 15, 0, 47, 0, 22};
        // A creation time taken from the clock would make the bytes differ from run to run, and
        // equality between profiles depends on them.
        EXPECT_TRUE(std::equal(date, date + 12, d.begin() + 24));
        EXPECT_EQ(be32(d, 128), 11u);
        // The first data block starts right behind the directory: 132 + 11 * 12 = 264.
        EXPECT_EQ(tagOffset(d, "desc"), 264u);
        const size_t r = tagOffset(d, "rXYZ");
        // The values come after a four-byte type signature and four reserved bytes, hence the 8.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(be32(d, r + 8 + 4 * i), row.rXYZ[i]);
        EXPECT_EQ(be32(d, tagOffset(d, "chad") + 8), row.chad0);
        // Red and blue point to one shared curve block instead of each storing a copy.
        EXPECT_EQ(tagOffset(d, "rTRC"), tagOffset(d, "bTRC"));
        // A parametric curve has its function type and two more reserved bytes after the first
        // eight, so its first parameter, the exponent, is at 12.
        EXPECT_EQ(be32(d, tagOffset(d, "gTRC") + 12), row.trcGamma);
        EXPECT_EQ(p->description(), oru::text::FastString(row.description));
        EXPECT_TRUE(p->isUsableAsOutput());
    }
}

TEST(ColorProfile, EqualityFollowsTheBytes)
{
    auto a = ColorProfile::fromStandard(oru::icc::SRGB);
    auto b = ColorProfile::fromStandard(oru::icc::SRGB);
    auto c = ColorProfile::fromStandard(oru::icc::ADOBE_RGB_1998);
    ASSERT_TRUE(a && b && c);
    // Two separate objects, so the equality below can't come from comparing pointers.
    EXPECT_NE(a.get(), b.get());
    EXPECT_TRUE(*a == *b);
    EXPECT_TRUE(*a != *c);

    auto pro = ColorProfile::fromStandard(oru::icc::PROPHOTO_RGB);
    TempFile file(pro->data());
    auto loaded = ColorProfile::fromFile(oru::text::FastString(file.path.c_str()));
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(*loaded == *pro);
    auto copy = ColorProfile::fromMemory(pro->data().data(), pro->data().size());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->data(), pro->data());
    EXPECT_TRUE(*copy == *pro);
}

TEST(ColorProfile, FailuresAreLoggedAndAnsweredEmpty)
{
    oru::test::TestLogWriter log;
    EXPECT_FALSE(ColorProfile::fromStandard(StandardColorProfile(3)));
    EXPECT_FALSE(ColorProfile::fromStandard(StandardColorProfile(-1)));
    EXPECT_EQ(log.countContaining("Invalid enum value for StandardColorProfile: 3"), 1u);
    EXPECT_EQ(log.countContaining("Invalid enum value for StandardColorProfile: -1"), 1u);

    EXPECT_FALSE(ColorProfile::fromFile("/nonexistent/profile.icc"));
    EXPECT_EQ(log.countContaining("Could not open file /nonexistent/profile.icc."), 1u);

    TempFile empty({});
    // The file exists but holds no bytes, which is logged with a different message from a file
    // that can't be opened.
    EXPECT_FALSE(ColorProfile::fromFile(oru::text::FastString(empty.path.c_str())));
    EXPECT_EQ(log.countContaining("Could not read color profile file"), 1u);

    // A damaged embedded profile: cut short, and with a garbled tag directory.
    auto good = ColorProfile::fromStandard(oru::icc::SRGB)->data();
    // 200 bytes keep the header and the first five directory entries whole; the sixth is cut and
    // all tag data is gone.
    std::vector<unsigned char> cut(good.begin(), good.begin() + 200);
    std::vector<unsigned char> garbled = good;
    // Overwrites exactly the eleven directory entries. The count before them stays, so the reader
    // still expects eleven tags.
    for (size_t i = 132; i < 264; ++i)
        garbled[i] = 0xFF;
    std::vector<unsigned char> noise(300, 0x5A);
    // The counts below expect exactly one record, so earlier ones must go first.
    log.clear();
    EXPECT_FALSE(ColorProfile::fromMemory(noise.data(), noise.size()));
    EXPECT_EQ(log.countContaining("Could not read color profile."), 1u);
    // The library reads tags lazily, so a damaged profile may open; using it must still fail softly.
    auto srgb = ColorProfile::fromStandard(oru::icc::SRGB);
    for (const auto* bytes : {&cut, &garbled}) {
        log.clear();
        auto damaged = ColorProfile::fromMemory(bytes->data(), bytes->size());
        // Both outcomes are accepted: refused with one log record, or opened and then still able
        // to give a description and a cube.
        if (!damaged) {
            EXPECT_EQ(log.countContaining("Could not read color profile."), 1u);
            continue;
        }
        EXPECT_FALSE(damaged->description().empty());
        auto cube = ColorProfile::transformCube(*srgb, *damaged, {2, 2, 2});
        EXPECT_TRUE(cube);
    }
    EXPECT_FALSE(ColorProfile::fromMemory(nullptr, 0));

    EXPECT_THROW(ColorProfile::createFromStandard(StandardColorProfile(7)), oru::Exception);
    EXPECT_THROW(ColorProfile::createFromMemory(noise.data(), noise.size()), oru::Exception);
    try {
        ColorProfile::createFromFile("/nonexistent/x.icc");
        // Reached only if nothing was thrown.
        FAIL();
    } catch (const oru::Exception& e) {
        EXPECT_STREQ(e.what(), "Could not open given color profile : '/nonexistent/x.icc'");
    }
    EXPECT_TRUE(ColorProfile::createFromStandard(oru::icc::SRGB));
}

TEST(ColorProfile, MissingDescriptionReadsNull)
{
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    // Writing a null pointer removes the tag, which leaves a valid profile without a description.
    cmsWriteTag(p, cmsSigProfileDescriptionTag, nullptr);
    const auto bytes = saveToMemory(p);
    auto profile = ColorProfile::fromMemory(bytes.data(), bytes.size());
    ASSERT_TRUE(profile);
    oru::test::TestLogWriter log;
    // The text "NULL" stands in for the missing description, so callers always get something to
    // show.
    EXPECT_EQ(profile->description(), oru::text::FastString("NULL"));
    EXPECT_EQ(log.countContaining("Unable to get the ICC profile description"), 1u);
}

TEST(ColorProfile, SameProfileGivesTheIdentityGrid)
{
    auto p = ColorProfile::fromStandard(oru::icc::SRGB);
    auto cube = ColorProfile::transformCube(*p, *p, {33, 33, 33});
    for (int r = 0; r < 33; ++r)
        for (int g = 0; g < 33; ++g)
            for (int b = 0; b < 33; ++b) {
                const auto& e = cube->at(r, g, b);
                // Compared with == on purpose: k / 32 is exact in a float, while a trip through
                // curves and matrices would leave rounding errors.
                ASSERT_TRUE(e.r == float(r) / 32.0f && e.g == float(g) / 32.0f && e.b == float(b) / 32.0f);
            }
}

TEST(ColorProfile, SrgbToProPhotoCube)
{
    auto in = ColorProfile::fromStandard(oru::icc::SRGB);
    auto out = ColorProfile::fromStandard(oru::icc::PROPHOTO_RGB);
    auto cube = ColorProfile::transformCube(*in, *out, {17, 17, 17});
    for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
            for (int b = 0; b < 17; ++b) {
                const auto& e = cube->at(r, g, b);
                ASSERT_TRUE(e.r >= 0 && e.r <= 1 && e.g >= 0 && e.g <= 1 && e.b >= 0 && e.b <= 1);
            }
    const auto& black = cube->at(0, 0, 0);
    const auto& white = cube->at(16, 16, 16);
    EXPECT_NEAR(black.r, 0, 1e-4);
    EXPECT_NEAR(black.g, 0, 1e-4);
    EXPECT_NEAR(black.b, 0, 1e-4);
    EXPECT_NEAR(white.r, 1, 1e-3);
    EXPECT_NEAR(white.g, 1, 1e-3);
    EXPECT_NEAR(white.b, 1, 1e-3);

    // Mid-grey exactly as the library maps it on its own.
    cmsHPROFILE a = cmsOpenProfileFromMem(in->data().data(), cmsUInt32Number(in->data().size()));
    cmsHPROFILE b = cmsOpenProfileFromMem(out->data().data(), cmsUInt32Number(out->data().size()));
    // The flag stops the library from swapping the steps for a precalculated approximation. Pixel
    // format, intent and flag all affect the result, which is compared exactly below.
    cmsHTRANSFORM t = cmsCreateTransform(a, TYPE_RGB_FLT, b, TYPE_RGB_FLT, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
    const float grey[3] = {0.5f, 0.5f, 0.5f};
    float expected[3];
    cmsDoTransform(t, grey, expected, 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(a);
    cmsCloseProfile(b);
    // Index 8 of 17 is 8 / 16 = 0.5, so this entry was converted from the same grey, with no
    // interpolation in between.
    const auto& mid = cube->at(8, 8, 8);
    EXPECT_EQ(mid.r, expected[0]);
    EXPECT_EQ(mid.g, expected[1]);
    EXPECT_EQ(mid.b, expected[2]);
    EXPECT_LT(mid.r, 0.5f); // ProPhoto's flatter curve darkens sRGB's mid-grey
}

TEST(ColorProfile, ImpossibleTransformGivesZeroCube)
{
    // A Lab profile opens normally but doesn't take RGB pixels, so the failure comes only when the
    // transform is created.
    const auto bytes = saveToMemory(cmsCreateLab4Profile(nullptr));
    auto lab = ColorProfile::fromMemory(bytes.data(), bytes.size());
    auto rgb = ColorProfile::fromStandard(oru::icc::SRGB);
    ASSERT_TRUE(lab && rgb);
    oru::test::TestLogWriter log;
    auto cube = ColorProfile::transformCube(*rgb, *lab, {2, 3, 4});
    EXPECT_EQ(log.countContaining("Cannot create transform for converting from input profile @"), 1u);
    // The caller still gets a cube of the requested size, not an empty pointer. Three different
    // axis lengths would show up any swap.
    EXPECT_EQ(cube->size(), (oru::icc::ColorCube::Size{2, 3, 4}));
    for (int r = 0; r < 2; ++r)
        for (int g = 0; g < 3; ++g)
            for (int b = 0; b < 4; ++b) {
                const auto& e = cube->at(r, g, b);
                EXPECT_TRUE(e.r == 0 && e.g == 0 && e.b == 0);
            }
}

} // namespace
