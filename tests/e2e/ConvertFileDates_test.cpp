// The dates of a photograph through the conversion program into every output format and through a
// second conversion: GPS dates as cameras write them, the capture time zone a raw converter gives
// only in its XMP, the sub-seconds a sidecar gives apart from their dates. Inputs are small
// gradients tagged here, by exiftool or by hand, and read back by exiftool.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "e2e/ExiftoolFixture.h"

namespace convert_file_dates_test {

using namespace oru;
using test::Entry;
using test::TiffBuilder;

namespace {

class ConvertFileDates : public e2e::ExiftoolFolderTest
{
protected:
    ConvertFileDates() : ExiftoolFolderTest("dates") {}

    std::map<std::string, std::string> tags(const std::string& f)
    {
        return exiftoolTagsOf(f, {"-a", "-EXIF:all", "-XMP:all"});
    }

    // Each output of `in` (jpg, tif, png) and that output converted again into its own format, with
    // the tags exiftool reads from it and what the program said.
    struct Output
    {
        std::string name;
        std::map<std::string, std::string> tags;
        std::string err;
    };
    std::vector<Output> outputs(const std::string& in)
    {
        std::vector<Output> out;
        const std::string stem =
            e2e::fs::path(in).stem().string() + "-" + e2e::fs::path(in).extension().string().substr(1);
        for (const char* format : {"jpg", "tif", "png"}) {
            Output once{stem + "." + format, {}, {}};
            const std::string first = convert(in, once.name, &once.err);
            once.tags = tags(first);
            Output twice{stem + ".2." + format, {}, {}};
            twice.tags = tags(convert(first, twice.name, &twice.err));
            out.push_back(once);
            out.push_back(twice);
        }
        return out;
    }

    // Checks `expected` ("Group:Tag" -> value, "" for a tag that is not there) in the outputs whose
    // format holds the group: XMP- groups in a PNG, the others in a JPEG or TIFF; and that nothing
    // was said.
    void expectEverywhere(const std::string& in, const std::map<std::string, std::string>& expected)
    {
        for (const Output& o : outputs(in)) {
            SCOPED_TRACE(o.name);
            const bool png = o.name.size() > 4 && o.name.compare(o.name.size() - 4, 4, ".png") == 0;
            for (const auto& [tag, value] : expected)
                if ((tag.rfind("XMP-", 0) == 0) == png) {
                    const auto found = o.tags.find(tag);
                    EXPECT_EQ(found == o.tags.end() ? "" : found->second, value) << tag;
                }
            EXPECT_EQ(o.err.find("note:"), std::string::npos) << o.err;
        }
    }
};

} // namespace

// A GPS date without its time (a photo server's test image, a camera that writes the day alone,
// beside a position or not) was called damage ("a date in it cannot be read") and lost; given to the
// XMP toolkit as it is, the JPEG and TIFF got a time of 00:00:00 nobody took. A GPS date with a
// time after it ("2008:05:08 09:54:28", as a real camera writes it) became no date, and the JPEG and
// TIFF lost it and its GPS time without a word.
TEST_F(ConvertFileDates, GpsDatesInTheFormsCamerasWriteAreKept)
{
    TiffBuilder t(true);
    const Entry version{0, 1, 4, {2, 2, 0, 0}};
    const std::vector<Entry> position = {{1, 2, 2, TiffBuilder::ascii("N")},
                                         {2, 5, 3, t.u32({48, 1, 51, 1, 30, 1})},
                                         {3, 2, 2, TiffBuilder::ascii("E")},
                                         {4, 5, 3, t.u32({2, 1, 21, 1, 0, 1})}};
    const Entry time{7, 5, 3, t.u32({9, 1, 54, 1, 28, 1})};
    const Entry date{29, 2, 11, TiffBuilder::ascii("2008:05:08")};
    struct Case
    {
        const char* what;
        std::vector<Entry> gps;
        std::map<std::string, std::string> tags;
    };
    const std::map<std::string, std::string> dateAlone = {
        {"GPS:GPSDateStamp", "2008:05:08"}, {"GPS:GPSTimeStamp", ""}, {"XMP-exif:GPSDateTime", "2008:05:08"}};
    std::map<std::string, std::string> besidePosition = dateAlone;
    besidePosition.insert(
        {{"GPS:GPSLatitude", "48.8583333333333"}, {"XMP-exif:GPSLatitude", "48.8583333333333"}});
    const Case cases[] = {
        {"a date alone", {version, date}, dateAlone},
        {"a date beside a position",
         {version, position[0], position[1], position[2], position[3], date},
         besidePosition},
        {"a date with a time after it",
         {version, time, {29, 2, 20, TiffBuilder::ascii("2008:05:08 09:54:28")}},
         {{"GPS:GPSDateStamp", "2008:05:08"},
          {"GPS:GPSTimeStamp", "09:54:28"},
          {"XMP-exif:GPSDateTime", "2008:05:08 09:54:28"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TiffBuilder exif(true);
        exif.directory({{271, 2, 6, TiffBuilder::ascii("Canon")}, {34853, 4, 1, exif.u32({0})}});
        exif.patch(8 + 2 + 12 + 8, exif.directory(c.gps));
        expectEverywhere(jpegWithExif("gps.jpg", exif), c.tags);
    }
}

// A raw converter's export gives the capture time zone only in its XMP packet
// ("2010-12-12T12:41:35.00+01:00"), where its EXIF block has the same moment without it. The EXIF
// block's date is kept and takes the packet's zone: OffsetTimeOriginal was missing from a JPEG and a
// TIFF (beside the modify and digitized dates' zones), and a PNG's date was written without it. A
// TIFF meets the packet before the Exif directory, a JPEG after it; a zone of the EXIF block's own
// stands over the packet's in either.
TEST_F(ConvertFileDates, TheCaptureTimeZoneOfThePacketReachesTheDateOfTheExifBlock)
{
    const std::vector<std::string> exported = {"-EXIF:DateTimeOriginal=2010:12:12 12:41:35",
                                               "-EXIF:SubSecTimeOriginal=00",
                                               "-XMP-exif:DateTimeOriginal=2010:12:12 12:41:35.00+01:00"};
    std::vector<std::string> ownZone = exported;
    ownZone.push_back("-EXIF:OffsetTimeOriginal=+02:00");
    const struct
    {
        const char* name;
        std::vector<std::string> tags;
        const char* zone;
    } cases[] = {{"export.jpg", exported, "+01:00"},
                 {"export.tif", exported, "+01:00"},
                 {"own-zone.jpg", ownZone, "+02:00"},
                 {"own-zone.tif", ownZone, "+02:00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectEverywhere(input(c.name, c.tags),
                         {{"ExifIFD:DateTimeOriginal", "2010:12:12 12:41:35"},
                          {"ExifIFD:OffsetTimeOriginal", c.zone},
                          {"XMP-exif:DateTimeOriginal", std::string("2010:12:12 12:41:35.00") + c.zone}});
    }
}

// A sidecar's XMP gives a date's sub-seconds apart (exif:SubSecTime, SubSecTimeOriginal and
// SubSecTimeDigitized beside the dates): they go into their dates, as the EXIF block's do, and so
// into every format. They were lost from every output without a word.
TEST_F(ConvertFileDates, ASidecarsSubSecondsGoIntoTheirDates)
{
    const std::string sidecar = file("sidecar.xmp");
    std::ofstream(sidecar)
        << "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
           "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
           "<rdf:Description rdf:about='' xmlns:exif='http://ns.adobe.com/exif/1.0/' "
           "xmlns:xmp='http://ns.adobe.com/xap/1.0/'>"
           "<xmp:ModifyDate>2011-01-02T10:20:30</xmp:ModifyDate><exif:SubSecTime>25</exif:SubSecTime>"
           "<exif:DateTimeOriginal>2010-12-12T12:41:35+01:00</exif:DateTimeOriginal>"
           "<exif:SubSecTimeOriginal>47</exif:SubSecTimeOriginal>"
           "<xmp:CreateDate>2010-12-12T12:41:36</xmp:CreateDate><exif:SubSecTimeDigitized>75</"
           "exif:SubSecTimeDigitized>"
           "</rdf:Description></rdf:RDF></x:xmpmeta>";
    for (const char* name : {"sidecar.jpg", "sidecar.png"}) {
        SCOPED_TRACE(name);
        const std::string in = input(name, {"-xmp<=" + sidecar});
        expectEverywhere(in, {{"IFD0:ModifyDate", "2011:01:02 10:20:30"},
                              {"ExifIFD:SubSecTime", "25"},
                              {"ExifIFD:SubSecTimeOriginal", "47"},
                              {"ExifIFD:OffsetTimeOriginal", "+01:00"},
                              {"ExifIFD:SubSecTimeDigitized", "75"},
                              {"XMP-xmp:ModifyDate", "2011:01:02 10:20:30.25"},
                              {"XMP-exif:DateTimeOriginal", "2010:12:12 12:41:35.47+01:00"},
                              {"XMP-xmp:CreateDate", "2010:12:12 12:41:36.75"},
                              {"XMP-exif:SubSecTimeOriginal", ""}});
    }
}

} // namespace convert_file_dates_test
