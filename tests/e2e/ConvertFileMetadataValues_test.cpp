// A photograph's values through the conversion program into every output format: a GPS position
// given twice or in a phone's form, EXIF and IPTC texts that hold control characters, a damaged
// EXIF block, TIFF directory or IPTC record and an XMP thumbnail past a JPEG segment. Inputs are
// small gradients tagged here, by exiftool or by hand, and read back by exiftool.

#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/ExiftoolFixture.h"

namespace convert_file_metadata_values_test {

using namespace oru;
using e2e::fs::path;

namespace {

const char* const kOutputs[] = {"out.jpg", "out.tif", "out.png"};

class ConvertFileMetadataValues : public e2e::ExiftoolFolderTest
{
protected:
    ConvertFileMetadataValues() : ExiftoolFolderTest("values") {}

    std::string packetFile(const std::string& name, const std::string& packet)
    {
        std::ofstream(_dir / name, std::ios::binary) << packet;
        return file(name);
    }

    // Every GPS tag of the EXIF block and the XMP packet, even where exiftool would show another.
    std::map<std::string, std::string> gpsTags(const std::string& f)
    {
        return tags(f, {"-GPS:all", "-XMP-exif:all"});
    }

    // The tags `which` of a file ("Group:Tag" -> value), duplicates included.
    std::map<std::string, std::string> tags(const std::string& f, std::vector<std::string> which)
    {
        which.insert(which.begin(), "-a");
        return exiftoolTagsOf(f, which);
    }
};

std::string packet(const std::string& properties)
{
    return "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
           "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
           "xmlns:exif='http://ns.adobe.com/exif/1.0/' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
           "xmlns:xmpGImg='http://ns.adobe.com/xap/1.0/g/img/' xmlns:dc='http://purl.org/dc/elements/1.1/'" +
           properties + "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
}

// Where an output holds its position: the EXIF block's GPS directory in a JPEG or TIFF, the XMP
// packet in a PNG. exiftool's numbers are signed degrees.
void expectPosition(const std::map<std::string, std::string>& tags, const std::string& out, double latitude,
                    double longitude)
{
    const bool png = out.find(".png") != std::string::npos;
    const std::string group = png ? "XMP-exif:" : "GPS:";
    for (const auto& [tag, want] :
         {std::pair<std::string, double>{"GPSLatitude", latitude}, {"GPSLongitude", longitude}}) {
        const auto it = tags.find(group + tag);
        ASSERT_NE(it, tags.end()) << group + tag << " is not in " << out;
        double got = std::atof(it->second.c_str());
        if (!png) {
            const auto ref = tags.find(group + tag + "Ref");
            ASSERT_NE(ref, tags.end()) << tag << "Ref is not in " << out;
            got *= ref->second == "S" || ref->second == "W" ? -1 : 1;
        }
        EXPECT_NEAR(got, want, 1e-5) << group + tag << " of " << out;
    }
}

} // namespace

// A raw converter's or photo manager's TIFF holds its position in the EXIF block and in its XMP
// packet, which comes first in the file: every output carries the block's position, whatever the
// packet says. It once lost both coordinates in JPEG and TIFF and made up a place in PNG.
TEST_F(ConvertFileMetadataValues, APositionInTheExifBlockAndInXmpComesFromTheBlock)
{
    const std::vector<std::string> exif = {"-EXIF:GPSLatitude=56.155995", "-EXIF:GPSLatitudeRef=N",
                                           "-EXIF:GPSLongitude=10.208205", "-EXIF:GPSLongitudeRef=E"};
    const struct
    {
        const char* what;
        const char* input;
        std::vector<std::string> xmp;
    } cases[] = {
        {"the same position",
         "same.tif",
         {"-XMP-exif:GPSLatitude=56.155995 N", "-XMP-exif:GPSLongitude=10.208205 E"}},
        {"a sidecar's other place",
         "other.tif",
         {"-XMP-exif:GPSLatitude=27.34044 S", "-XMP-exif:GPSLongitude=31.89255 E"}},
        {"an XMP latitude alone", "latitude.tif", {"-XMP-exif:GPSLatitude=27.34044 S"}},
        {"a JPEG with both",
         "both.jpg",
         {"-XMP-exif:GPSLatitude=27.34044 S", "-XMP-exif:GPSLongitude=31.89255 E"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = exif;
        args.insert(args.end(), c.xmp.begin(), c.xmp.end());
        const std::string in = input(c.input, args);
        for (const char* out : kOutputs) {
            SCOPED_TRACE(std::string(c.what) + " -> " + out);
            const std::string written = convert(in, out);
            expectPosition(gpsTags(written), written, 56.155995, 10.208205);
        }
    }
}

// A phone writes its position into XMP in degrees, each coordinate with its reference beside it:
// the EXIF block of a JPEG or TIFF output carries it, as it does the XMP form. It once went from
// both without a note.
TEST_F(ConvertFileMetadataValues, APhonesPositionInDegreesReachesTheExifBlock)
{
    const std::string xmp =
        packetFile("phone.xmp", packet(" exif:GPSLatitude='-27.34044' exif:GPSLatitudeRef='S'"
                                       " exif:GPSLongitude='31.89255' exif:GPSLongitudeRef='E'>"));
    for (const char* name : {"phone.jpg", "phone.tif"}) {
        // Degrees with a sign and a reference that agree with it, and without a sign.
        const std::string in = input(name, {"-XMP<=" + xmp});
        for (const char* out : kOutputs) {
            SCOPED_TRACE(std::string(name) + " -> " + out);
            const std::string written = convert(in, out);
            expectPosition(gpsTags(written), written, -27.34044, 31.89255);
        }
    }
    const std::string unsigned_ =
        packetFile("plain.xmp", packet(" exif:GPSLatitude='27.34044' exif:GPSLatitudeRef='S'"
                                       " exif:GPSLongitude='31.89255' exif:GPSLongitudeRef='E'>"));
    const std::string in = input("plain.jpg", {"-XMP<=" + unsigned_});
    const std::string written = convert(in, "plain-out.jpg");
    expectPosition(gpsTags(written), written, -27.34044, 31.89255);
}

// Texts from a camera's EXIF block and a photo manager's IPTC record may hold the bytes that once
// marked a list or a tree inside a stored value, or a DEL: each stays the text it is. A JPEG or TIFF
// keeps it in its block as it was, XMP (which cannot carry such bytes, nor its toolkit a DEL)
// without them, and the note names them. They were lost whole (Make, Model, Headline) or cut (City
// kept "Town"), and a DEL became a space in every block.
TEST_F(ConvertFileMetadataValues, TextsHoldingControlBytesKeepThemInTheirBlocks)
{
    const struct
    {
        const char* name;
        const char* block;
        const char* xmp;
        std::string value;
        std::string inXmp;
        const char* bytes;
    } fields[] = {
        {"tiff:Make", "IFD0:Make", "XMP-tiff:Make",
         "\x1E"
         "Acme",
         "Acme", "0x1E"},
        {"tiff:Model", "IFD0:Model", "XMP-tiff:Model",
         "Cam\x1F"
         "One",
         "CamOne", "0x1F"},
        {"photoshop:Headline", "IPTC:Headline", "XMP-photoshop:Headline",
         "\x1E"
         "Head",
         "Head", "0x1E"},
        {"photoshop:City", "IPTC:City", "XMP-photoshop:City",
         "Bad\x1F"
         "Town",
         "BadTown", "0x1F"},
        {"dc:description", "IFD0:ImageDescription", "XMP-dc:Description",
         "A\x7F"
         "B\x1E"
         "C",
         "ABC", "0x1E, 0x7F"},
        {"photoshop:State", "IPTC:Province-State", "XMP-photoshop:State",
         "Old\x7F"
         "Town",
         "OldTown", "0x7F"},
    };
    std::vector<std::string> args;
    for (const auto& f : fields)
        args.push_back("-" + std::string(f.block) + "=" + f.value);
    for (const char* name : {"texts.jpg", "texts.tif"}) {
        const std::string in = input(name, args);
        for (const char* out : kOutputs) {
            SCOPED_TRACE(std::string(name) + " -> " + out);
            std::string err;
            const std::string written = convert(in, out, &err);
            const bool png = std::string(out) == "out.png";
            for (const auto& f : fields) {
                SCOPED_TRACE(f.name);
                if (!png) {
                    EXPECT_EQ(bytesOf(f.block, written), f.value);
                }
                // A JPEG's and a TIFF's toolkit keeps the camera's Make and Model in EXIF alone.
                const std::string xmp = bytesOf(f.xmp, written);
                if (png || std::string(f.xmp).find("tiff") == std::string::npos)
                    EXPECT_EQ(xmp, f.inXmp);
                else
                    EXPECT_TRUE(xmp.empty() || xmp == f.inXmp) << xmp;
                EXPECT_NE(err.find(std::string(f.name) + " (" + f.bytes + ")"), std::string::npos) << err;
            }
            EXPECT_NE(
                err.find(" in its XMP without the bytes XMP cannot carry (0x7F among them: XML carries it, "
                         "but the XMP toolkit makes every DEL a space)"),
                std::string::npos)
                << err;
            EXPECT_EQ(err.find("its EXIF and IPTC blocks keep them as they were") != std::string::npos, !png)
                << err;
        }
    }
}

// Press software writes the date and the time created as two IPTC datasets, and a GPS receiver
// its seconds with their fraction. XMP holds the date and time as one date, the IPTC record both
// datasets as they were, the GPS directory the fraction.
TEST_F(ConvertFileMetadataValues, DatesAndTimesKeepTheirTimeZoneAndFraction)
{
    const std::string in =
        input("press.jpg", {"-IPTC:DateCreated=2024:05:06", "-IPTC:TimeCreated=10:20:30+02:00",
                            "-GPSTimeStamp=14:27:07.24", "-GPSDateStamp=2024:05:06"});
    for (const char* out : kOutputs) {
        SCOPED_TRACE(out);
        const std::string written = convert(in, out);
        auto t = tags(written, {"-IPTC:all", "-GPS:all", "-XMP:all"});
        EXPECT_EQ(t["XMP-photoshop:DateCreated"], "2024:05:06 10:20:30+02:00");
        if (std::string(out) == "out.png") {
            EXPECT_EQ(t["XMP-exif:GPSDateTime"], "2024:05:06 14:27:07.24");
            continue;
        }
        EXPECT_EQ(t["IPTC:DateCreated"], "2024:05:06");
        EXPECT_EQ(t["IPTC:TimeCreated"], "10:20:30+02:00");
        EXPECT_EQ(t["GPS:GPSTimeStamp"], "14:27:07.24");
    }
}

// A compact camera writes a blank comment as its character code and a fixed length of spaces and
// zero bytes: all padding, so no loss and no note.
TEST_F(ConvertFileMetadataValues, ABlankUserCommentIsNoLoss)
{
    test::TiffBuilder t(false);
    t.directory({{271, 2, 6, test::TiffBuilder::ascii("NIKON")}, {34665, 4, 1, t.u32({0})}});
    std::vector<uint8_t> comment = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
    comment.insert(comment.end(), 114, ' ');
    comment.insert(comment.end(), 3, 0);
    t.patch(8 + 2 + 12 + 8, t.directory({{37510, 7, uint32_t(comment.size()), comment}}));
    const std::string in = jpegWithExif("coolpix.jpg", t);
    for (const char* out : kOutputs) {
        SCOPED_TRACE(out);
        std::string err;
        const std::string written = convert(in, out, &err);
        EXPECT_EQ(err.find("note:"), std::string::npos) << err;
        EXPECT_EQ(tags(written, {"-Make"})["IFD0:Make"] + tags(written, {"-XMP-tiff:Make"})["XMP-tiff:Make"],
                  "NIKON");
    }
}

// A photo manager's TIFF may hold a description of many hundred KB. A JPEG's EXIF block, which the
// XMP toolkit wrote over as many APP1 segments, goes into the one that JPEG readers take: the
// description cut there alone and named, the rest of the block whole, XMP with the whole text.
TEST_F(ConvertFileMetadataValues, AJpegsExifBlockFitsOneSegment)
{
    std::string description;
    while (description.size() < 300000)
        description += "Harbour at dusk, " + std::to_string(description.size()) + ". ";
    std::ofstream(_dir / "description.txt", std::ios::binary) << description;
    const std::string in = input("long.tif", {"-ImageDescription<=" + file("description.txt"), "-Make=Cam",
                                              "-GPSLatitude=56.155995", "-GPSLatitudeRef=N",
                                              "-GPSLongitude=10.208205", "-GPSLongitudeRef=E"});
    std::string err;
    const std::string written = convert(in, "out.jpg", &err);
    const std::string jpeg = e2e::readWholeFile(written);
    size_t exifSegments = 0;
    for (size_t at = 2; at + 10 <= jpeg.size() && uint8_t(jpeg[at]) == 0xFF && uint8_t(jpeg[at + 1]) != 0xDA;
         at += 2 + (size_t(uint8_t(jpeg[at + 2])) << 8 | uint8_t(jpeg[at + 3])))
        exifSegments +=
            uint8_t(jpeg[at + 1]) == 0xE1 && jpeg.compare(at + 4, 6, std::string("Exif\0\0", 6)) == 0;
    EXPECT_EQ(exifSegments, 1u);
    auto t = tags(written, {"-Warning", "-IFD0:Make", "-GPS:GPSLatitude", "-GPS:GPSLongitude"});
    EXPECT_EQ(t.count("ExifTool:Warning"), 0u) << t["ExifTool:Warning"];
    EXPECT_EQ(t["IFD0:Make"], "Cam");
    EXPECT_FALSE(t["GPS:GPSLatitude"].empty());
    EXPECT_FALSE(t["GPS:GPSLongitude"].empty());
    const std::string inExif = bytesOf("IFD0:ImageDescription", written);
    EXPECT_GT(inExif.size(), 60000u);
    EXPECT_EQ(description.compare(0, inExif.size(), inExif), 0);
    EXPECT_EQ(bytesOf("XMP-dc:Description", written), description);
    // The IPTC caption is cut to its own length, named in the same note.
    const std::string inIptc = bytesOf("IPTC:Caption-Abstract", written);
    EXPECT_EQ(description.compare(0, inIptc.size(), inIptc), 0);
    EXPECT_NE(err.find("note: " + written + " is written with dc:description cut to its first " +
                       std::to_string(inExif.size()) + " of " + std::to_string(description.size()) +
                       " bytes in its EXIF block, which a JPEG holds in one segment of 64 KB, and with "
                       "dc:description cut to its first " +
                       std::to_string(inIptc.size()) + " of " + std::to_string(description.size()) +
                       " bytes in its IPTC record, which the XMP toolkit holds to each dataset's length; its "
                       "XMP keeps it whole\n"),
              std::string::npos)
        << err;
}

// The XMP toolkit writes IPTC texts cut to its lengths for each dataset (a caption to 2,000 bytes, a
// headline to 256), once without a word. Each cut is named with what is left of it; XMP keeps the
// whole text, and a text within its length gets no mention. Thousands of keywords put a JPEG's IPTC
// record over several segments, the caption in the last.
TEST_F(ConvertFileMetadataValues, AnIptcTextTheToolkitCutsIsNamed)
{
    struct Text
    {
        std::string xmp, iptc, name;
        size_t length;
    };
    const Text cut[] = {{"XMP-photoshop:Headline", "IPTC:Headline", "photoshop:Headline", 300},
                        {"XMP-dc:Description", "IPTC:Caption-Abstract", "dc:description", 3000}};
    std::vector<std::string> args{"-XMP-photoshop:City=Kyle"};
    for (int i = 1; i <= 4000; ++i)
        args.push_back("-XMP-dc:Subject+=keyword number " + std::to_string(i));
    std::map<std::string, std::string> texts;
    for (const Text& t : cut) {
        std::string text;
        while (text.size() < t.length)
            text += "Kite over the firth " + std::to_string(text.size()) + ". ";
        texts[t.name] = text.substr(0, t.length);
        const std::string holder = file(t.iptc.substr(5) + ".txt");
        std::ofstream(holder, std::ios::binary) << texts[t.name];
        args.push_back("-" + t.xmp + "<=" + holder);
    }
    const std::string in = input("long.tif", args);
    for (const char* out : {"out.jpg", "out.tif"}) {
        SCOPED_TRACE(out);
        std::string err;
        const std::string written = convert(in, out, &err);
        if (std::string(out) == "out.jpg") {
            const std::string jpeg = e2e::readWholeFile(written);
            size_t iptcSegments = 0;
            for (size_t at = 2;
                 at + 4 <= jpeg.size() && uint8_t(jpeg[at]) == 0xFF && uint8_t(jpeg[at + 1]) != 0xDA;
                 at += 2 + (size_t(uint8_t(jpeg[at + 2])) << 8 | uint8_t(jpeg[at + 3])))
                iptcSegments += uint8_t(jpeg[at + 1]) == 0xED;
            EXPECT_GT(iptcSegments, 1u);
        }
        std::string named;
        for (const Text& t : cut) {
            const std::string inIptc = bytesOf(t.iptc, written);
            EXPECT_GT(inIptc.size(), 0u) << t.iptc;
            EXPECT_LT(inIptc.size(), t.length) << t.iptc;
            EXPECT_EQ(texts[t.name].compare(0, inIptc.size(), inIptc), 0) << t.iptc;
            EXPECT_EQ(bytesOf(t.xmp, written), texts[t.name]) << t.xmp;
            named += (named.empty() ? "" : " and ") + t.name + " cut to its first " +
                     std::to_string(inIptc.size()) + " of " + std::to_string(t.length) + " bytes";
        }
        EXPECT_EQ(bytesOf("IPTC:City", written), "Kyle");
        EXPECT_NE(err.find("note: " + written + " is written with " + named +
                           " in its IPTC record, which the XMP toolkit holds to each dataset's length; its "
                           "XMP keeps them whole\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(err.find("City"), std::string::npos) << err;
    }
}

// A phone's EXIF block damaged in its GPS directory: a latitude of two numbers, and a date stamp
// that is no date. The position goes whole, never the longitude alone, and the time with its date;
// the note says in words where the block is damaged and what went. Make, before the damage, stays.
TEST_F(ConvertFileMetadataValues, ADamagedExifBlockKeepsWholeGroups)
{
    test::TiffBuilder t(true);
    t.directory({{271, 2, 6, test::TiffBuilder::ascii("Phone")}, {34853, 4, 1, t.u32({0})}});
    const uint32_t gps = t.directory({
        {0, 1, 4, {2, 2, 0, 0}},
        {1, 2, 2, test::TiffBuilder::ascii("N")},
        {2, 5, 2, t.u32({56, 1, 9, 1})},
        {3, 2, 2, test::TiffBuilder::ascii("E")},
        {4, 5, 3, t.u32({10, 1, 12, 1, 2954, 100})},
        {7, 5, 3, t.u32({12, 1, 34, 1, 56, 1})},
        {29, 2, 8, test::TiffBuilder::ascii("2019:10")},
    });
    t.patch(8 + 2 + 12 + 8, gps);
    const std::string in = jpegWithExif("phone.jpg", t);

    for (const char* out : kOutputs) {
        SCOPED_TRACE(out);
        std::string err;
        const std::string written = convert(in, out, &err);
        auto tags = gpsTags(written);
        for (const auto& [tag, value] : exiftoolTagsOf(written, {}))
            tags.emplace(tag, value);
        for (const char* tag :
             {"GPS:GPSLatitude", "GPS:GPSLongitude", "GPS:GPSLongitudeRef", "GPS:GPSTimeStamp",
              "GPS:GPSDateStamp", "XMP-exif:GPSLatitude", "XMP-exif:GPSLongitude", "XMP-exif:GPSDateTime"})
            EXPECT_EQ(tags.count(tag), 0u) << tag << " = " << (tags.count(tag) ? tags.at(tag) : "");
        EXPECT_EQ(tags.count("IFD0:Make")       ? tags.at("IFD0:Make")
                  : tags.count("XMP-tiff:Make") ? tags.at("XMP-tiff:Make")
                                                : "",
                  "Phone");
        // What damage took is no bound: the note's lead-in names none.
        const std::string note = "note: the metadata of " + in + " is carried without what follows: ";
        EXPECT_NE(
            err.find(note + "what the GPS directory of its EXIF block holds from where it is damaged on"),
            std::string::npos)
            << err;
        for (const char* words : {"(at exif:GPSDateStamp: a date in it cannot be read)",
                                  "the GPS time, as its date cannot be read",
                                  "the GPS position of the EXIF block, as it lacks its latitude"})
            EXPECT_NE(err.find(words), std::string::npos) << err;
        EXPECT_EQ(err.find("(error "), std::string::npos) << err;
    }
}

// A TIFF keeps its EXIF and GPS directories apart from its main directory, and its XMP packet and
// IPTC record in tags of their own: a directory damaged at an entry, or one whose place is past the
// file or that of another, costs what it holds from the damage on, whole groups (a position, a time
// with its date), and the note says which and why. The whole of the metadata once went.
TEST_F(ConvertFileMetadataValues, ADamagedDirectoryOfATiffCostsOnlyWhatItHoldsFromTheDamageOn)
{
    const std::string sound = input(
        "sound.tif",
        {"-Make=Phone", "-ExifIFD:ExposureTime=1/250", "-ExifIFD:DateTimeOriginal=2019:10:12 12:34:56",
         "-ExifIFD:LensModel=Lens", "-GPSLatitude=56.155995", "-GPSLatitudeRef=N", "-GPSLongitude=10.208205",
         "-GPSLongitudeRef=E", "-GPSTimeStamp=12:34:56", "-GPSDateStamp=2019:10:12", "-IPTC:Keywords=harbour",
         "-IPTC:Headline=Head", "-XMP-dc:Title=Dusk", "-XMP-xmp:Rating=4"});
    // Each field as exiftool may name it in any output: EXIF, GPS and IPTC tags or their XMP twins.
    const std::map<std::string, std::vector<std::string>> fields = {
        {"Make", {"Make"}},
        {"ExposureTime", {"ExposureTime"}},
        {"DateTimeOriginal", {"DateTimeOriginal"}},
        {"Lens", {"LensModel", "Lens"}},
        {"Latitude", {"GPSLatitude"}},
        {"Longitude", {"GPSLongitude"}},
        {"GPS time", {"GPSTimeStamp", "GPSDateTime"}},
        {"Keywords", {"Keywords", "Subject"}},
        {"Headline", {"Headline"}},
        {"Title", {"Title"}},
        {"Rating", {"Rating"}},
    };
    constexpr uint32_t kExif = 34665, kGps = 34853, kPastTheEnd = 0x7FFFFF00;
    struct Damage
    {
        uint32_t directory; // the pointer tag of the damaged entry's directory, 0 for IFD0
        uint32_t tag;
        size_t field;   // 4 the count, 8 the value or its offset
        uint32_t value; // 0: the place of the Exif directory
    };
    const struct
    {
        const char* what;
        Damage damage;
        std::vector<std::string> gone;
        std::vector<std::string> words;
    } cases[] = {
        {"the Exif directory at a value past the end",
         {kExif, 36867, 8, kPastTheEnd},
         {"DateTimeOriginal", "Lens"},
         {"what its Exif directory holds from where it is damaged on (at exif:DateTimeOriginal: it ends "
          "before a directory or a value it points at)"}},
        {"the GPS directory at a longitude of more values than the file holds",
         {kGps, 4, 4, 4000},
         {"Latitude", "Longitude", "GPS time"},
         {"what its GPS directory holds from where it is damaged on (at exif:GPSLongitude: ",
          "the GPS position of the EXIF block, as it lacks its longitude"}},
        {"the GPS directory at its date",
         {kGps, 29, 8, kPastTheEnd},
         {"GPS time"},
         {"what its GPS directory holds from where it is damaged on (at exif:GPSDateStamp: ",
          "the GPS time, as its date cannot be read"}},
        {"the Exif directory past the end",
         {0, kExif, 8, kPastTheEnd},
         {"ExposureTime", "DateTimeOriginal", "Lens"},
         {"its Exif directory, as it lies past the end of the file"}},
        {"the GPS directory where the Exif directory is",
         {0, kGps, 8, 0},
         {"Latitude", "Longitude", "GPS time"},
         {"its GPS directory, as its place is that of a directory read already"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        oru::test::TiffFile tiff(e2e::readWholeFile(sound));
        const Damage& d = c.damage;
        const size_t entry = tiff.entry(d.directory, d.tag);
        ASSERT_NE(entry, 0u) << c.what;
        tiff.put32(entry + d.field, d.value ? d.value : tiff.u32(tiff.entry(0, kExif) + 8));
        const std::string in = file("damaged" + std::to_string(n++) + ".tif");
        std::ofstream(in, std::ios::binary) << tiff.bytes();
        for (const char* out : kOutputs) {
            SCOPED_TRACE(std::string(c.what) + " -> " + out);
            std::string err;
            const std::string written = convert(in, out, &err);
            std::set<std::string> names;
            for (const auto& [tag, value] : tags(written, {"-all"}))
                if (tag.compare(0, 10, "Composite:") != 0)
                    names.insert(tag.substr(tag.find(':') + 1));
            for (const auto& [field, aliases] : fields) {
                bool found = false;
                for (const std::string& tag : aliases)
                    found = found || names.count(tag) != 0;
                const bool gone = std::find(c.gone.begin(), c.gone.end(), field) != c.gone.end();
                EXPECT_EQ(found, !gone) << field;
            }
            const std::string note = "note: the metadata of " + in + " is carried without what follows: ";
            EXPECT_NE(err.find(note + c.words.front()), std::string::npos) << err;
            for (const std::string& words : c.words)
                EXPECT_NE(err.find(words), std::string::npos) << err;
            EXPECT_EQ(err.find("note: ", err.find("note: ") + 1), std::string::npos) << "one note: " << err;
        }
    }
}

// An XMP thumbnail of 282 KB, from a TIFF's packet or a JPEG's extended XMP: a JPEG output, whose
// XMP segment cannot hold it and whose toolkit moves it into no extended XMP, says it went; TIFF and
// PNG outputs keep it. It once went from every JPEG without a word.
TEST_F(ConvertFileMetadataValues, AnXmpThumbnailAJpegCannotHoldIsNamed)
{
    std::string image;
    for (int i = 0; image.size() < 282 * 1024; ++i)
        image += "QUJD" + std::to_string(i % 10) + "RUZH";
    image.resize(282 * 1024);
    const std::string xmp = packetFile(
        "thumb.xmp",
        packet("><xmp:Rating>3</xmp:Rating><xmp:Thumbnails><rdf:Alt><rdf:li rdf:parseType='Resource'>"
               "<xmpGImg:format>JPEG</xmpGImg:format><xmpGImg:width>256</xmpGImg:width>"
               "<xmpGImg:height>171</xmpGImg:height><xmpGImg:image>" +
               image + "</xmpGImg:image></rdf:li></rdf:Alt></xmp:Thumbnails>"));
    const std::string tiff = input("thumb.tif", {"-XMP<=" + xmp});
    // exiftool puts a packet past 64 KB into a JPEG's extended XMP when it copies its properties.
    const std::string jpeg = input("thumb.jpg", {"-tagsFromFile", tiff, "-xmp:all"});
    ASSERT_FALSE(exiftoolTagsOf(jpeg, {})["XMP-xmpNote:HasExtendedXMP"].empty());
    for (const std::string& in : {tiff, jpeg})
        for (const char* out : kOutputs) {
            SCOPED_TRACE(in + " -> " + out);
            std::string err;
            const std::string written = convert(in, out, &err);
            const bool kept = !bytesOf("XMP-xmp:ThumbnailImage", written).empty();
            const bool named =
                err.find("is written without xmp:Thumbnails (a JPEG's XMP segment holds 64 KB") !=
                std::string::npos;
            EXPECT_EQ(kept, std::string(out) != "out.jpg") << err;
            EXPECT_EQ(named, !kept) << err;
            EXPECT_EQ(exiftoolTagsOf(written, {})["XMP-xmp:Rating"], "3");
        }
}

namespace {

// The TIFF structure of the EXIF block in a JPEG's APP1 segment or a PNG's eXIf chunk, to damage an
// entry of and put back.
class ExifBlockIn
{
public:
    explicit ExifBlockIn(std::string file) : _file(std::move(file)), tiff(structure(_file, _at, _chunk)) {}

    // The file with the block as `tiff` now holds it.
    std::string file() const
    {
        std::string f = _file;
        f.replace(_at, tiff.bytes().size(), tiff.bytes());
        if (_chunk != std::string::npos) {
            const auto* type = reinterpret_cast<const Bytef*>(f.data() + _chunk);
            const uLong crc = crc32(crc32(0, nullptr, 0), type, uInt(4 + tiff.bytes().size()));
            for (size_t i = 0; i < 4; ++i)
                f[_chunk + 4 + tiff.bytes().size() + i] = char(crc >> (24 - 8 * i));
        }
        return f;
    }

private:
    static std::string structure(const std::string& f, size_t& at, size_t& chunk)
    {
        auto be = [&f](size_t from, size_t n) {
            size_t v = 0;
            for (size_t i = 0; i < n; ++i)
                v = v << 8 | static_cast<unsigned char>(f[from + i]);
            return v;
        };
        chunk = std::string::npos;
        if (f.compare(0, 4, "\x89PNG") == 0) {
            chunk = f.find("eXIf");
            at = chunk + 4;
            return f.substr(at, be(chunk - 4, 4));
        }
        const size_t exif = f.find(std::string("Exif\0\0", 6));
        at = exif + 6;
        return f.substr(at, be(exif - 2, 2) - 8);
    }

    std::string _file;
    size_t _at = 0;
    size_t _chunk = 0;

public:
    oru::test::TiffFile tiff;
};

} // namespace

// A JPEG's and a PNG's EXIF block keep their Exif, GPS and first directories apart as a TIFF does:
// a directory damaged at an entry, or whose place is past the block, costs what it holds from the
// damage on, and the directories after it stay (a position after a damaged Exif directory); damage
// in the first directory costs its tags from there, never the directories whose pointers came
// before it. The note says which and why. A JPEG's block once went from the damage on, a PNG's whole.
TEST_F(ConvertFileMetadataValues, ADamagedDirectoryOfAnExifBlockCostsOnlyWhatItHoldsFromTheDamageOn)
{
    const std::vector<std::string> tagged = {"-Make=Phone",
                                             "-ExifIFD:ExposureTime=1/250",
                                             "-ExifIFD:DateTimeOriginal=2019:10:12 12:34:56",
                                             "-ExifIFD:LensModel=Lens",
                                             "-GPSLatitude=56.155995",
                                             "-GPSLatitudeRef=N",
                                             "-GPSLongitude=10.208205",
                                             "-GPSLongitudeRef=E",
                                             "-GPSTimeStamp=12:34:56",
                                             "-GPSDateStamp=2019:10:12",
                                             "-IFD0:CameraSerialNumber=12345",
                                             "-XMP-dc:Title=Dusk",
                                             "-XMP-xmp:Rating=4"};
    const std::map<std::string, std::vector<std::string>> fields = {
        {"Make", {"Make"}},
        {"ExposureTime", {"ExposureTime"}},
        {"DateTimeOriginal", {"DateTimeOriginal"}},
        {"Lens", {"LensModel", "Lens"}},
        {"Latitude", {"GPSLatitude"}},
        {"Longitude", {"GPSLongitude"}},
        {"GPS time", {"GPSTimeStamp", "GPSDateTime"}},
        {"Serial number", {"SerialNumber", "CameraSerialNumber"}},
        {"Title", {"Title"}},
        {"Rating", {"Rating"}},
    };
    constexpr uint32_t kExif = 34665, kPastTheEnd = 0x7FFFFF00;
    const struct
    {
        const char* what;
        uint32_t directory; // the pointer tag of the damaged entry's directory, 0 for the first
        uint32_t tag;       // whose value's offset goes past the end
        std::vector<std::string> gone;
        std::string words; // from the note's list on
    } cases[] = {
        {"the Exif directory at a value past the end",
         kExif,
         36867,
         {"DateTimeOriginal", "Lens"},
         "what the Exif directory of its EXIF block holds from where it is damaged on (at "
         "exif:DateTimeOriginal: it ends before a directory or a value it points at)"},
        {"the Exif directory past the end",
         0,
         kExif,
         {"ExposureTime", "DateTimeOriginal", "Lens"},
         "the Exif directory of its EXIF block, as it lies past the end of the "},
        {"the first directory at a value past the end, after its pointers",
         0,
         50735,
         {"Serial number"},
         "what the EXIF block holds from where it is damaged on (in its first directory at "
         "aux:SerialNumber: it ends before a directory or a value it points at)"},
    };
    for (const char* format : {"jpg", "png"}) {
        const std::string sound = input(std::string("sound.") + format, tagged);
        int n = 0;
        for (const auto& c : cases) {
            ExifBlockIn block(e2e::readWholeFile(sound));
            const size_t entry = block.tiff.entry(c.directory, c.tag);
            ASSERT_NE(entry, 0u) << c.what << " in " << format;
            block.tiff.put32(entry + 8, kPastTheEnd);
            const std::string in = file("damaged" + std::to_string(n++) + "." + format);
            std::ofstream(in, std::ios::binary) << block.file();
            for (const char* out : kOutputs) {
                SCOPED_TRACE(std::string(c.what) + ": " + format + " -> " + out);
                std::string err;
                const std::string written = convert(in, out, &err);
                std::set<std::string> names;
                for (const auto& [tag, value] : tags(written, {"-all"}))
                    if (tag.compare(0, 10, "Composite:") != 0)
                        names.insert(tag.substr(tag.find(':') + 1));
                for (const auto& [field, aliases] : fields) {
                    bool found = false;
                    for (const std::string& tag : aliases)
                        found = found || names.count(tag) != 0;
                    const bool gone = std::find(c.gone.begin(), c.gone.end(), field) != c.gone.end();
                    EXPECT_EQ(found, !gone) << field;
                }
                const std::string note = "note: the metadata of " + in + " is carried without what follows: ";
                EXPECT_NE(err.find(note + c.words), std::string::npos) << err;
                EXPECT_EQ(err.find("note: ", err.find("note: ") + 1), std::string::npos)
                    << "one note: " << err;
            }
        }
    }
}

// A damaged IPTC record, a dataset longer than the record in a JPEG or a TIFF, costs its datasets
// from the damage on: the keywords before it, the EXIF block and the XMP packet stay, and the note
// says where and why. The long dataset once took the bytes after it as its text and the datasets
// after it without a word.
TEST_F(ConvertFileMetadataValues, ADamagedIptcRecordCostsOnlyItsDatasetsFromTheDamageOn)
{
    const std::vector<std::string> tagged = {
        "-Make=Phone",     "-ExifIFD:ExposureTime=1/250", "-IPTC:Keywords=harbour", "-IPTC:Keywords=dusk",
        "-IPTC:City=Town", "-IPTC:Headline=Head",         "-XMP-dc:Title=Dusk",     "-XMP-xmp:Rating=4"};
    const std::map<std::string, std::vector<std::string>> fields = {
        {"Make", {"Make"}},     {"ExposureTime", {"ExposureTime"}}, {"Keywords", {"Keywords", "Subject"}},
        {"City", {"City"}},     {"Headline", {"Headline"}},         {"Title", {"Title"}},
        {"Rating", {"Rating"}},
    };
    const std::string jpeg = input("sound.jpg", tagged), tiff = input("sound.tif", tagged);
    // City's length, from 4 to 1028, past the end of its record.
    auto longCity = [](std::string f) {
        const size_t city = f.find(std::string("\x1C\x02\x5A\x00\x04Town", 9));
        if (city != std::string::npos)
            f[city + 3] = 4;
        return f;
    };
    const std::string cityWords =
        "what its IPTC record holds from where it is damaged on (at photoshop:City: its value runs past the "
        "end of the record)";
    const struct
    {
        const char* what;
        std::string file, original;
        std::vector<std::string> gone;
        std::string words;
    } cases[] = {
        {"a JPEG's dataset longer than its record",
         longCity(e2e::readWholeFile(jpeg)),
         jpeg,
         {"City", "Headline"},
         cityWords},
        {"a TIFF's dataset longer than its record",
         longCity(e2e::readWholeFile(tiff)),
         tiff,
         {"City", "Headline"},
         cityWords},
    };
    int n = 0;
    for (const auto& c : cases) {
        ASSERT_NE(c.file, e2e::readWholeFile(c.original)) << c.what << ": nothing to damage";
        const std::string in = file("iptc" + std::to_string(n++) + c.original.substr(c.original.size() - 4));
        std::ofstream(in, std::ios::binary) << c.file;
        for (const char* out : kOutputs) {
            SCOPED_TRACE(std::string(c.what) + " -> " + out);
            std::string err;
            const std::string written = convert(in, out, &err);
            std::set<std::string> names;
            for (const auto& [tag, value] : tags(written, {"-all"}))
                if (tag.compare(0, 10, "Composite:") != 0)
                    names.insert(tag.substr(tag.find(':') + 1));
            for (const auto& [field, aliases] : fields) {
                bool found = false;
                for (const std::string& tag : aliases)
                    found = found || names.count(tag) != 0;
                const bool gone = std::find(c.gone.begin(), c.gone.end(), field) != c.gone.end();
                EXPECT_EQ(found, !gone) << field;
            }
            const auto all = tags(written, {"-IPTC:Keywords", "-XMP-dc:Subject"});
            for (const auto& [tag, value] : all)
                EXPECT_EQ(value, "harbour, dusk") << tag;
            const std::string note = "note: the metadata of " + in + " is carried without what follows: ";
            EXPECT_NE(err.find(note + c.words), std::string::npos) << err;
            EXPECT_EQ(err.find("note: ", err.find("note: ") + 1), std::string::npos) << "one note: " << err;
        }
    }
}

} // namespace convert_file_metadata_values_test
