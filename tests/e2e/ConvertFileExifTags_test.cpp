// The EXIF tags of today's cameras and phones through the conversion program into every output
// format and through a second conversion: the lens, serial numbers, owner, sensitivity, composite
// image and ambient tags, the structures (device settings, OECF, CFA pattern), the GPS method
// texts; sub-seconds without their date; values in a plainly wrong form. Inputs are small gradients
// whose EXIF block is assembled here, read back by exiftool.

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "e2e/ExiftoolFixture.h"

namespace convert_file_exif_tags_test {

using namespace oru;
using test::Entry;
using test::TiffBuilder;

namespace {


class ConvertFileExifTags : public e2e::ExiftoolFolderTest
{
protected:
    ConvertFileExifTags() : ExiftoolFolderTest("exiftags") {}

    // Every tag of a file ("Group:Tag" -> value, numbers as numbers), duplicates included.
    std::map<std::string, std::string> tags(const std::string& f)
    {
        return exiftoolTagsOf(f, {"-a", "-EXIF:all", "-XMP:all"});
    }
};

bool isPng(const std::string& f) { return f.size() > 4 && f.compare(f.size() - 4, 4, ".png") == 0; }

// exiftool lists an XMP list's items with commas between them, an EXIF tag's values with spaces.
std::string spaced(std::string v)
{
    for (std::size_t at = v.find(", "); at != std::string::npos; at = v.find(", ", at))
        v.erase(at, 1);
    return v;
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// UTF-16, big-endian, each text with its zero unit.
std::vector<uint8_t> utf16(std::initializer_list<const char*> texts)
{
    std::vector<uint8_t> out;
    for (const char* t : texts) {
        for (const char* c = t; *c; ++c)
            out.insert(out.end(), {0, uint8_t(*c)});
        out.insert(out.end(), {0, 0});
    }
    return out;
}

Entry undefinedEntry(uint16_t tag, const std::vector<uint8_t>& value)
{
    return {tag, 7, uint32_t(value.size()), value};
}

// IFD0 of a camera with pointers to an Exif and a GPS directory (its entries 2 and 3).
void cameraDirectories(TiffBuilder& t, const std::vector<Entry>& exif, const std::vector<Entry>& gps)
{
    t.directory({{271, 2, 6, TiffBuilder::ascii("Apple")},
                 {272, 2, 9, TiffBuilder::ascii("iPhone 7")},
                 {34665, 4, 1, t.u32({0})},
                 {34853, 4, 1, t.u32({0})}});
    t.patch(8 + 2 + 12 * 2 + 8, t.directory(exif));
    t.patch(8 + 2 + 12 * 3 + 8, t.directory(gps));
}

} // namespace

// Phones and cameras write the lens, the serial numbers, the owner, how the sensitivity was
// measured, whether the picture is a composite, the place's temperature and pressure, what their
// device settings were and how the GPS found the position. Each comes out of every format as EXIF
// (a JPEG, a TIFF) or XMP (a PNG), and again out of that output. They were lost in every format,
// and what the XMP toolkit took from a PNG's XMP went on the next conversion.
TEST_F(ConvertFileExifTags, CameraLensAndSensorTagsComeThroughEveryFormatAndASecondConversion)
{
    TiffBuilder t(true);
    const auto u16 = [&](std::initializer_list<uint32_t> v) { return t.u16(v); };
    const auto u32 = [&](std::initializer_list<uint32_t> v) { return t.u32(v); };
    const std::vector<uint8_t> oecf = u16({2, 1}) + bytes(std::string("a\0b\0", 4)) +
                                      u32({1, 2, uint32_t(-3), 4});
    const std::vector<uint8_t> sfr = u16({1, 1}) + bytes(std::string("n\0", 2)) + u32({1, 1});
    const std::vector<uint8_t> cfa = u16({2, 2}) + std::vector<uint8_t>{0, 1, 1, 2};
    const std::vector<uint8_t> settings = u16({1, 2}) + utf16({"Mode A", "Wide"});
    const std::vector<uint8_t> exposures =
        u32({1, 2, 3, 4, 1, 4, 1, 8, 1, 8, 1, 16, 1, 16}) + u16({1, 2}) + u32({1, 4, 1, 8});
    cameraDirectories(
        t,
        {undefinedEntry(34856, oecf),
         {34864, 3, 1, u16({2})},
         {34865, 4, 1, u32({401})},
         {34866, 4, 1, u32({402})},
         {34867, 4, 1, u32({403})},
         {36867, 2, 20, TiffBuilder::ascii("2020:01:02 03:04:05")},
         {37396, 3, 4, u16({2015, 1511, 2217, 1330})},
         {37888, 10, 1, u32({43, 2})},
         {37889, 5, 1, u32({40, 1})},
         {37890, 5, 1, u32({1013, 1})},
         {37891, 10, 1, u32({uint32_t(-3), 2})},
         {37892, 5, 1, u32({2, 1})},
         {37893, 10, 1, u32({uint32_t(-30), 1})},
         undefinedEntry(41484, sfr),
         {41492, 3, 2, u16({100, 200})},
         undefinedEntry(41730, cfa),
         {41985, 3, 1, u16({1})},
         undefinedEntry(41995, settings),
         {42032, 2, 10, TiffBuilder::ascii("Ann Owner")},
         {42033, 2, 7, TiffBuilder::ascii("ABC123")},
         {42034, 5, 4, u32({399, 100, 399, 100, 18, 10, 18, 10})},
         {42035, 2, 6, TiffBuilder::ascii("Apple")},
         {42037, 2, 7, TiffBuilder::ascii("L98765")},
         {42080, 3, 1, u16({2})},
         {42081, 3, 2, u16({3, 2})},
         undefinedEntry(42082, exposures),
         {42240, 5, 1, u32({22, 10})}},
        {{0, 1, 4, {2, 3, 0, 0}},
         undefinedEntry(27, bytes(std::string("ASCII\0\0\0GPS", 11))),
         undefinedEntry(28, bytes(std::string("ASCII\0\0\0Lake", 12))),
         {31, 5, 1, u32({5, 1})}});
    const std::string in = jpegWithExif("phone.jpg", t);

    // Each tag as exiftool names it in EXIF and in XMP, with its value; a structure's fields in XMP.
    const struct
    {
        const char* exif;
        std::vector<std::pair<const char*, const char*>> xmp;
        const char* value;
    } expected[] = {
        {"ExifIFD:LensMake", {{"XMP-exifEX:LensMake", "Apple"}}, "Apple"},
        {"ExifIFD:LensInfo", {{"XMP-exifEX:LensInfo", "3.99 3.99 1.8 1.8"}}, "3.99 3.99 1.8 1.8"},
        {"ExifIFD:LensSerialNumber", {{"XMP-exifEX:LensSerialNumber", "L98765"}}, "L98765"},
        {"ExifIFD:SerialNumber", {{"XMP-exifEX:SerialNumber", "ABC123"}}, "ABC123"},
        {"ExifIFD:OwnerName", {{"XMP-exifEX:OwnerName", "Ann Owner"}}, "Ann Owner"},
        {"ExifIFD:SensitivityType", {{"XMP-exifEX:SensitivityType", "2"}}, "2"},
        {"ExifIFD:StandardOutputSensitivity", {{"XMP-exifEX:StandardOutputSensitivity", "401"}}, "401"},
        {"ExifIFD:RecommendedExposureIndex", {{"XMP-exifEX:RecommendedExposureIndex", "402"}}, "402"},
        {"ExifIFD:ISOSpeed", {{"XMP-exifEX:ISOSpeed", "403"}}, "403"},
        {"ExifIFD:CompositeImage", {{"XMP-exifEX:CompositeImage", "2"}}, "2"},
        {"ExifIFD:CompositeImageCount", {{"XMP-exifEX:CompositeImageCount", "3 2"}}, "3 2"},
        {"ExifIFD:CompositeImageExposureTimes",
         {{"XMP-exifEX:CompImageTotalExposurePeriod", "0.5"},
          {"XMP-exifEX:CompImageMinExposureUsed", "0.0625"},
          {"XMP-exifEX:CompImageImagesPerSequence", "2"},
          {"XMP-exifEX:CompImageValues", "0.25 0.125"}},
         "0.5 0.75 0.25 0.125 0.125 0.0625 0.0625 1 2 0.25 0.125"},
        {"ExifIFD:Gamma", {{"XMP-exifEX:Gamma", "2.2"}}, "2.2"},
        {"ExifIFD:AmbientTemperature", {{"XMP-exifEX:AmbientTemperature", "21.5"}}, "21.5"},
        {"ExifIFD:Humidity", {{"XMP-exifEX:Humidity", "40"}}, "40"},
        {"ExifIFD:Pressure", {{"XMP-exifEX:Pressure", "1013"}}, "1013"},
        {"ExifIFD:WaterDepth", {{"XMP-exifEX:WaterDepth", "-1.5"}}, "-1.5"},
        {"ExifIFD:Acceleration", {{"XMP-exifEX:Acceleration", "2"}}, "2"},
        {"ExifIFD:CameraElevationAngle", {{"XMP-exifEX:CameraElevationAngle", "-30"}}, "-30"},
        {"ExifIFD:SubjectArea", {{"XMP-exif:SubjectArea", "2015 1511 2217 1330"}}, "2015 1511 2217 1330"},
        {"ExifIFD:SubjectLocation", {{"XMP-exif:SubjectLocation", "100 200"}}, "100 200"},
        {"ExifIFD:CustomRendered", {{"XMP-exif:CustomRendered", "1"}}, "1"},
        {"ExifIFD:CFAPattern",
         {{"XMP-exif:CFAPatternColumns", "2"}, {"XMP-exif:CFAPatternRows", "2"}, {"XMP-exif:CFAPatternValues", "0 1 1 2"}},
         "2 2 0 1 1 2"},
        {"ExifIFD:DeviceSettingDescription",
         {{"XMP-exif:DeviceSettingDescriptionColumns", "1"},
          {"XMP-exif:DeviceSettingDescriptionRows", "2"},
          {"XMP-exif:DeviceSettingDescriptionSettings", "Mode A Wide"}},
         nullptr},
        {"ExifIFD:Opto-ElectricConvFactor",
         {{"XMP-exif:OECFColumns", "2"},
          {"XMP-exif:OECFRows", "1"},
          {"XMP-exif:OECFNames", "a b"},
          {"XMP-exif:OECFValues", "0.5 -0.75"}},
         nullptr},
        {"ExifIFD:SpatialFrequencyResponse",
         {{"XMP-exif:SpatialFrequencyResponseColumns", "1"}, {"XMP-exif:SpatialFrequencyResponseValues", "1"}},
         nullptr},
        {"GPS:GPSProcessingMethod", {{"XMP-exif:GPSProcessingMethod", "GPS"}}, "GPS"},
        {"GPS:GPSAreaInformation", {{"XMP-exif:GPSAreaInformation", "Lake"}}, "Lake"},
        {"GPS:GPSHPositioningError", {{"XMP-exifEX:GPSHPositioningError", "5"}}, "5"},
    };
    // The structures' bytes, as a JPEG's big-endian block holds them.
    const std::map<std::string, std::vector<uint8_t>> structures = {
        {"DeviceSettingDescription", settings}, {"Opto-ElectricConvFactor", oecf}, {"SpatialFrequencyResponse", sfr}};
    const std::pair<const char*, const char*> chains[] = {{"a.jpg", "b.jpg"}, {"a.jpg", "b.png"},
                                                          {"a.tif", "b.tif"}, {"a.tif", "b.png"},
                                                          {"a.png", "b.png"}, {"a.png", "b.jpg"}};
    for (const auto& [first, second] : chains) {
        const std::string once = convert(in, first);
        const std::string twice = convert(once, std::string(first).substr(2) + "-" + second);
        for (const std::string& out : {once, twice}) {
            SCOPED_TRACE(out);
            auto got = tags(out);
            for (const auto& e : expected) {
                SCOPED_TRACE(e.exif);
                if (isPng(out)) {
                    for (const auto& [tag, value] : e.xmp)
                        EXPECT_EQ(spaced(got[tag]), value) << tag;
                    continue;
                }
                const std::string tag = std::string(e.exif).substr(std::string(e.exif).find(':') + 1);
                if (e.value) {
                    EXPECT_EQ(got[e.exif], e.value);
                } else if (out.find(".jpg") != std::string::npos) {
                    EXPECT_EQ(bytes(bytesOf(tag, out)), structures.at(tag));
                } else {
                    // A TIFF's own byte order.
                    EXPECT_EQ(bytesOf(tag, out).size(), structures.at(tag).size());
                }
            }
        }
    }
}

// The tags a saver writes natively are read back from its own TIFF as from a camera's, whatever
// stands beside them, and their rationals keep the numerator and denominator they came with. libtiff
// gives the TIFF's Exif pointer the IFD type, which the reader stepped over: the next conversion lost
// a drone's subject area and ambient tags and made an uncalibrated colour space sRGB, unless the
// toolkit had rewritten the pointer for a tag of its own. A TIFF wrote each rational as the nearest
// fraction of a float (200/3 as 8738133/131072).
TEST_F(ConvertFileExifTags, NativeTagsComeBackFromTheProgramsOwnTiffExactly)
{
    TiffBuilder t(true);
    t.directory({{271, 2, 6, TiffBuilder::ascii("Drone")}, {34665, 4, 1, t.u32({0})}});
    t.patch(8 + 2 + 12 + 8, t.directory({{37396, 3, 4, t.u16({320, 256, 640, 512})},
                                         {37888, 10, 1, t.u32({uint32_t(-1), 3})},
                                         {37889, 5, 1, t.u32({200, 3})},
                                         {37893, 10, 1, t.u32({1000, 81})},
                                         {40961, 3, 1, t.u16({65535})}}));
    const std::string in = jpegWithExif("drone.jpg", t);
    // exiftool's numbers to ten digits: a float's fraction differs from the seventh on.
    const std::map<std::string, std::string> expected = {{"ExifIFD:SubjectArea", "320 256 640 512"},
                                                         {"ExifIFD:AmbientTemperature", "-0.3333333333"},
                                                         {"ExifIFD:Humidity", "66.66666667"},
                                                         {"ExifIFD:CameraElevationAngle", "12.34567901"},
                                                         {"ExifIFD:ColorSpace", "65535"}};
    const std::pair<const char*, const char*> chains[] = {
        {"a.tif", "b.tif"}, {"a.tif", "b.jpg"}, {"a.tif", "b.png"}, {"a.jpg", "b.tif"}};
    for (const auto& [first, second] : chains) {
        const std::string once = convert(in, first);
        const std::string twice = convert(once, std::string(first).substr(2) + "-" + second);
        for (const std::string& out : {once, twice}) {
            SCOPED_TRACE(out);
            auto got = tags(out);
            if (isPng(out)) {
                EXPECT_EQ(spaced(got["XMP-exif:SubjectArea"]), "320 256 640 512");
                EXPECT_EQ(got["XMP-exif:ColorSpace"], "65535");
                EXPECT_EQ(got["XMP-exifEX:Humidity"], "66.6666666666667");
                continue;
            }
            for (const auto& [tag, value] : expected)
                EXPECT_EQ(got[tag], value) << tag;
        }
    }
}

// The EXIF version written is at least the one its tags need: a composite image's tags came with
// 2.32, and an input that says 2.31 beside them was written as 2.31, which validators reject. An
// older version without them gets 2.31, the version of the time zone tags.
TEST_F(ConvertFileExifTags, TheExifVersionIsOneTheTagsWrittenNeed)
{
    const struct
    {
        const char* what;
        std::vector<Entry> exif;
        const char* version;
    } cases[] = {
        {"a composite image", {undefinedEntry(36864, bytes("0231")), {42080, 3, 1, {0, 2, 0, 0}}}, "0232"},
        {"a composite image's count", {undefinedEntry(36864, bytes("0231")), {42081, 3, 2, {0, 3, 0, 2}}}, "0232"},
        {"no tag of 2.32", {undefinedEntry(36864, bytes("0220")), {37396, 3, 2, {0, 9, 0, 8}}}, "0231"},
    };
    for (const auto& c : cases) {
        TiffBuilder t(true);
        t.directory({{271, 2, 6, TiffBuilder::ascii("Phone")}, {34665, 4, 1, t.u32({0})}});
        t.patch(8 + 2 + 12 + 8, t.directory(c.exif));
        const std::string in = jpegWithExif("version.jpg", t);
        for (const char* first : {"a.jpg", "a.tif"}) {
            const std::string once = convert(in, first);
            const std::string twice = convert(once, std::string("b") + (first + 1));
            for (const std::string& out : {once, twice}) {
                SCOPED_TRACE(std::string(c.what) + " -> " + out);
                EXPECT_EQ(tags(out)["ExifIFD:ExifVersion"], c.version);
            }
        }
    }
}

// Device settings whose bytes are no table of settings (a text, "ipp\0") are named, not read as a
// table of 26992 columns and 28672 rows without a setting.
TEST_F(ConvertFileExifTags, DeviceSettingsThatAreNoTableAreNamed)
{
    TiffBuilder t(true);
    t.directory({{271, 2, 6, TiffBuilder::ascii("Canon")}, {34665, 4, 1, t.u32({0})}});
    t.patch(8 + 2 + 12 + 8, t.directory({undefinedEntry(41995, bytes(std::string("ipp\0", 4)))}));
    const std::string in = jpegWithExif("settings.jpg", t);
    for (const char* out : {"a.png", "a.tif", "a.jpg"}) {
        SCOPED_TRACE(out);
        std::string err;
        auto got = tags(convert(in, out, &err));
        for (const char* tag : {"XMP-exif:DeviceSettingDescriptionColumns", "XMP-exif:DeviceSettingDescriptionRows"})
            EXPECT_EQ(got.count(tag), 0u) << tag << " = " << got[tag];
        EXPECT_NE(err.find("exif:DeviceSettingDescription, as its bytes do not hold the structure of its tag"),
                  std::string::npos)
            << err;
    }
}

// A TIFF holds its modify date in its main directory, the date's sub-seconds in its Exif directory
// and the two as one date in its XMP packet, which it meets between them. The sub-seconds were added
// again to the packet's date, which was then no date: the modify date and its sub-seconds went on
// the next conversion.
TEST_F(ConvertFileExifTags, ATiffsModifyDateKeepsItsSubSecondsThroughASecondConversion)
{
    const std::string in = input("sub.tif", {"-ModifyDate=2020:01:02 03:04:05", "-SubSecTime=37"});
    std::string previous = in;
    for (const char* out : {"once.tif", "twice.tif", "thrice.tif"}) {
        SCOPED_TRACE(out);
        previous = convert(previous, out);
        auto got = tags(previous);
        EXPECT_EQ(got["IFD0:ModifyDate"], "2020:01:02 03:04:05");
        EXPECT_EQ(got["ExifIFD:SubSecTime"], "37");
        EXPECT_EQ(got["XMP-xmp:ModifyDate"], "2020:01:02 03:04:05.37");
    }
}

// A photograph whose EXIF block gives the sub-seconds of a date it does not hold (a camera's
// digitized time beside its original date) gets no date made of them: a JPEG's and a TIFF's EXIF
// block keeps them as they were, through a second conversion too, and a PNG, whose XMP holds
// sub-seconds only within their date, names them. The conversion wrote a digitized date of
// 0000:00:00 00:00:00 into EXIF and XMP, without the sub-seconds.
TEST_F(ConvertFileExifTags, SubSecondsWithoutTheirDateMakeNoDate)
{
    TiffBuilder t(true);
    t.directory({{271, 2, 6, TiffBuilder::ascii("Canon")}, {34665, 4, 1, t.u32({0})}});
    t.patch(8 + 2 + 12 + 8, t.directory({{36867, 2, 20, TiffBuilder::ascii("2020:01:02 03:04:05")},
                                         {37522, 2, 4, TiffBuilder::ascii("122")}}));
    const std::string in = jpegWithExif("digitized.jpg", t);
    for (const char* first : {"a.jpg", "a.tif", "a.png"}) {
        std::string err;
        const std::string once = convert(in, first, &err);
        const std::string twice = convert(once, std::string("b") + (first + 1));
        for (const std::string& out : {once, twice}) {
            SCOPED_TRACE(out);
            auto got = tags(out);
            for (const char* tag : {"ExifIFD:CreateDate", "XMP-xmp:CreateDate", "XMP-exif:DateTimeDigitized"})
                EXPECT_EQ(got.count(tag), 0u) << tag << " = " << got[tag];
            EXPECT_EQ(got[isPng(out) ? "XMP-exif:DateTimeOriginal" : "ExifIFD:DateTimeOriginal"],
                      "2020:01:02 03:04:05");
            if (!isPng(out)) {
                EXPECT_EQ(got["ExifIFD:SubSecTimeDigitized"], "122");
            }
        }
        if (isPng(once)) {
            EXPECT_NE(err.find("without exif:SubSecTimeDigitized (122:"), std::string::npos) << err;
        } else {
            EXPECT_EQ(err.find("note:"), std::string::npos) << err;
        }
    }
}

// Some cameras write a value in a form its tag does not have: a version of four bytes that are no
// digits, a GPS date with dashes, as bytes or as text. Such a value is read as what it plainly is,
// or named. The version's bytes went into XMP as a text without one of them, the note naming that
// byte alone; a GPS date of bytes became a list of dates of nothing, and the GPS time in a JPEG or
// TIFF took the date of the photograph instead of its own.
TEST_F(ConvertFileExifTags, ValuesInAPlainlyWrongFormAreReadAsWhatTheyAreOrNamed)
{
    const auto gpsWithDate = [](const Entry& date) {
        TiffBuilder t(true);
        cameraDirectories(t, {{36867, 2, 20, TiffBuilder::ascii("2021:01:01 09:00:00")}},
                          {{0, 1, 4, {2, 2, 0, 0}}, {7, 5, 3, t.u32({10, 1, 11, 1, 12, 1})}, date});
        return t;
    };
    const std::map<std::string, std::string> gpsDate = {{"GPS:GPSDateStamp", "2020:06:16"},
                                                        {"GPS:GPSTimeStamp", "10:11:12"},
                                                        {"XMP-exif:GPSDateTime", "2020:06:16 10:11:12"}};
    struct Case
    {
        const char* what;
        TiffBuilder exif;
        // Tags of a JPEG or TIFF output ("GPS:...", "ExifIFD:..."), or a PNG's ("XMP-..."): their
        // values, or "" for a tag that is not there.
        std::map<std::string, std::string> tags;
        std::vector<std::string> said, unsaid;
    };
    TiffBuilder version(true);
    version.directory({{271, 2, 6, TiffBuilder::ascii("GoPro")}, {34665, 4, 1, version.u32({0})}});
    version.patch(8 + 2 + 12 + 8,
                  version.directory({undefinedEntry(36864, bytes("0230")), undefinedEntry(40960, {8, 9, 10, 11})}));
    Case cases[] = {
        {"a Flashpix version of bytes 08 09 0A 0B",
         version,
         {{"ExifIFD:FlashpixVersion", "0100"}, {"XMP-exif:FlashpixVersion", ""}, {"XMP-exif:ExifVersion", "0230"}},
         {"exif:FlashpixVersion, as its bytes 08 09 0A 0B are no version"},
         {"(0x0B)"}},
        {"a GPS date of bytes with dashes", gpsWithDate(undefinedEntry(29, bytes("2020-06-16"))), gpsDate, {}, {"note:"}},
        {"a GPS date of text with dashes", gpsWithDate({29, 2, 11, TiffBuilder::ascii("2020-06-16")}), gpsDate, {}, {"note:"}},
    };
    for (Case& c : cases) {
        const std::string in = jpegWithExif("wrong.jpg", c.exif);
        for (const char* out : {"out.jpg", "out.tif", "out.png"}) {
            SCOPED_TRACE(std::string(c.what) + " -> " + out);
            std::string err;
            const std::string written = convert(in, out, &err);
            auto got = tags(written);
            for (const auto& [tag, value] : c.tags)
                if ((tag.rfind("XMP-", 0) == 0) == isPng(written)) {
                    EXPECT_EQ(got[tag], value) << tag;
                }
            for (const std::string& words : c.said)
                EXPECT_NE(err.find(words), std::string::npos) << err;
            for (const std::string& words : c.unsaid)
                EXPECT_EQ(err.find(words), std::string::npos) << err;
        }
    }
}

} // namespace convert_file_exif_tags_test
