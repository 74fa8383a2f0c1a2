#include "metadata/MetaDataParser.h"

#include "metadata/XmpHelper.h"

#include "metadata/MetadataFixtures.h"
#include "util/Md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace jpeg_segment_parser_test {

using namespace oru::metadata;
using oru::test::Bytes;
using oru::test::TiffBuilder;

namespace {

const std::string kRdf =
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
    "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
    "xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
    "xmlns:xmpNote='http://ns.adobe.com/xmp/note/'";
const std::string kEnd = "</rdf:Description></rdf:RDF></x:xmpmeta>";

// The extended packet: keywords, a long description, and a title that the main packet's must win over.
std::string extendedPacket()
{
    std::string p = kRdf + "><dc:subject><rdf:Bag>";
    for (int i = 0; i < 3; ++i)
        p += "<rdf:li>keyword " + std::to_string(i) + "</rdf:li>";
    p += "</rdf:Bag></dc:subject><dc:description><rdf:Alt><rdf:li xml:lang='x-default'>" +
         std::string(3000, 'd') +
         "</rdf:li></rdf:Alt></dc:description><dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Not this"
         "</rdf:li></rdf:Alt></dc:title>";
    return p + kEnd;
}

std::string guidOf(const std::string& packet)
{
    std::string text = oru::util::bufferMd5(packet.data(), int32_t(packet.size())).toString();
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

std::string mainPacket(const std::string& guid)
{
    return "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>" + kRdf +
           " xmp:Rating='4' xmpNote:HasExtendedXMP='" + guid +
           "'><dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Harbour</rdf:li></rdf:Alt></dc:title>" + kEnd +
           "<?xpacket end='w'?>";
}

struct Part
{
    std::string guid;
    uint32_t fullLength;
    uint32_t offset;
    std::string bytes;
};

std::vector<uint8_t> extensionSegment(const Part& p)
{
    Bytes b(true);
    b.text("http://ns.adobe.com/xmp/extension/")
        .u8(0)
        .text(p.guid)
        .u32(p.fullLength)
        .u32(p.offset)
        .text(p.bytes);
    return oru::test::jpegSegment(0xFFE1, b.data()).data();
}

// A JPEG's header: its main packet and the extension parts, those listed in `before` ahead of it.
std::vector<uint8_t> jpeg(const std::string& main, const std::vector<Part>& parts, size_t before = 0)
{
    Bytes j(true);
    j.u16(0xFFD8);
    for (size_t i = 0; i < before; ++i)
        j.append(extensionSegment(parts[i]));
    Bytes xmp(true);
    xmp.text("http://ns.adobe.com/xap/1.0/").u8(0).text(main);
    j.append(oru::test::jpegSegment(0xFFE1, xmp.data()).data());
    for (size_t i = before; i < parts.size(); ++i)
        j.append(extensionSegment(parts[i]));
    j.u16(0xFFDA).u16(2);
    return j.data();
}

} // namespace

// The extended XMP packet of a JPEG, which the XMP rules split over APP1 segments when a packet does
// not fit one, is joined in the order of its offsets and read beside the main packet; a packet whose
// parts cannot be joined is named in what the read left out, and the main packet stays.
TEST(JpegSegmentParserTest, ExtendedXmpIsJoinedByItsOffsetsOrNamedWhenItCannotBe)
{
    const std::string extended = extendedPacket();
    const std::string guid = guidOf(extended);
    const uint32_t n = uint32_t(extended.size());
    const uint32_t third = n / 3;
    auto part = [&](uint32_t from, uint32_t to, const std::string& g = std::string()) {
        return Part{g.empty() ? guid : g, n, from, extended.substr(from, to - from)};
    };
    std::string altered = extended.substr(third, third);
    altered[0] = altered[0] == 'x' ? 'y' : 'x';
    const std::string other = guidOf("another packet");
    struct Case
    {
        const char* what;
        std::vector<uint8_t> file;
        bool joined;
        std::string leftOut;
    };
    const Case cases[] = {
        {"in order", jpeg(mainPacket(guid), {part(0, third), part(third, 2 * third), part(2 * third, n)}),
         true, ""},
        {"out of order, one before the main packet",
         jpeg(mainPacket(guid), {part(2 * third, n), part(0, third), part(third, 2 * third)}, 1), true, ""},
        {"a part missing", jpeg(mainPacket(guid), {part(0, third), part(2 * third, n)}), false,
         "the extended XMP packet, as its bytes " + std::to_string(third) + " to " +
             std::to_string(2 * third) + " of " + std::to_string(n) + " are in no part"},
        {"the last part missing", jpeg(mainPacket(guid), {part(0, third), part(third, 2 * third)}), false,
         "the extended XMP packet, as its bytes " + std::to_string(2 * third) + " to " + std::to_string(n) +
             " of " + std::to_string(n) + " are in no part"},
        {"parts of another GUID", jpeg(mainPacket(guid), {part(0, third, other), part(third, n, other)}),
         false,
         "extended XMP parts of no packet here (2, GUID " + other +
             "); the extended XMP packet, as none of its parts is in the file (GUID " + guid + ")"},
        {"overlapping parts", jpeg(mainPacket(guid), {part(0, 2 * third), part(third, n)}), false,
         "the extended XMP packet, as its parts overlap at byte " + std::to_string(third) + " of " +
             std::to_string(n)},
        {"a part altered",
         jpeg(mainPacket(guid), {part(0, third), Part{guid, n, third, altered}, part(2 * third, n)}), false,
         "the extended XMP packet, as its parts do not give the packet its GUID names (" + guid + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MetaDataParser parser;
        ASSERT_EQ(parser.parseMemory(c.file.data(), c.file.size()), 0);
        std::string title, rating, subject, description, note;
        parser.value("dc:title", title);
        parser.value("xmp:Rating", rating);
        parser.value("dc:subject", subject);
        parser.value("dc:description", description);
        parser.value("xmpNote:HasExtendedXMP", note);
        EXPECT_EQ(title, "Harbour");
        EXPECT_EQ(rating, "4");
        EXPECT_EQ(note, "");
        EXPECT_EQ(subject, c.joined ? "keyword 0\x1Fkeyword 1\x1Fkeyword 2" : "");
        EXPECT_EQ(description, c.joined ? std::string(3000, 'd') : "");
        EXPECT_EQ(parser.leftOut(), c.leftOut);
    }

    // A main packet that no helper reads names no GUID: parts that give their own still bring their
    // photographer's fields, the keywords here.
    XmpHelperLimits missing;
    missing.program = "/nonexistent/oru_xmp_helper";
    setXmpHelperLimits(missing);
    const std::vector<uint8_t> file =
        jpeg(mainPacket(guid), {part(2 * third, n), part(0, third), part(third, 2 * third)});
    MetaDataParser parser;
    const int parsed = parser.parseMemory(file.data(), file.size());
    resetXmpHelperLimits();
    ASSERT_EQ(parsed, 0);
    std::string title, subject;
    parser.value("dc:title", title);
    parser.value("dc:subject", subject);
    EXPECT_EQ(title, "Harbour");
    EXPECT_EQ(subject, "keyword 0\x1Fkeyword 1\x1Fkeyword 2");
}

// An EXIF block past one segment's 64 KB, as the XMP toolkit writes a long description into it, goes
// on in the "Exif" segments after the first, each without a TIFF header: read whole, it keeps the
// camera and the description, and the packet after it is read too. It used to cost the file all its
// metadata: a text of more than 99,999 bytes, or the cut block, ended the read.
TEST(JpegSegmentParserTest, AnExifBlockOverSeveralSegmentsIsReadWhole)
{
    const std::string description(150000, 'd');
    TiffBuilder t(true);
    t.directory({{270, 2, uint32_t(description.size() + 1), TiffBuilder::ascii(description)},
                 {271, 2, 8, TiffBuilder::ascii("Gullcam")}});
    const std::vector<uint8_t> block = t.bytes().data();
    Bytes j(true);
    j.u16(0xFFD8);
    for (size_t at = 0; at < block.size(); at += 65000) {
        Bytes exif(true);
        exif.text("Exif").zeros(2).append(std::vector<uint8_t>(
            block.begin() + long(at), block.begin() + long(std::min(block.size(), at + 65000))));
        j.append(oru::test::jpegSegment(0xFFE1, exif.data()).data());
    }
    Bytes xmp(true);
    xmp.text("http://ns.adobe.com/xap/1.0/").u8(0).text(mainPacket(""));
    j.append(oru::test::jpegSegment(0xFFE1, xmp.data()).data());
    j.u16(0xFFDA).u16(2);
    MetaDataParser parser;
    ASSERT_EQ(parser.parseMemory(j.data().data(), j.size()), 0);
    std::string make, text, title;
    parser.value("tiff:Make", make);
    parser.value("dc:description", text);
    parser.value("dc:title", title);
    EXPECT_EQ(make, "Gullcam");
    EXPECT_EQ(text, description);
    EXPECT_EQ(title, "Harbour");
    EXPECT_EQ(parser.leftOut(), "");
}

// A damaged EXIF block costs what it holds past the damage, and a packet the toolkit cannot read is
// left out: each is named, and the file's other segments are read. Either used to go without a
// word, a damaged block with all the file's metadata.
TEST(JpegSegmentParserTest, ADamagedBlockOrPacketIsNamedAndTheRestRead)
{
    TiffBuilder t(true);
    t.directory({{271, 2, 8, TiffBuilder::ascii("Gullcam")}, {34665, 4, 1, t.u32({100000})}});
    Bytes damaged(true);
    damaged.text("Exif").zeros(2).append(t.bytes().data());
    TiffBuilder sound(true);
    sound.directory({{271, 2, 8, TiffBuilder::ascii("Gullcam")}});
    Bytes exif(true);
    exif.text("Exif").zeros(2).append(sound.bytes().data());
    auto file = [](const Bytes& block, const std::string& packet) {
        Bytes j(true);
        j.u16(0xFFD8).append(oru::test::jpegSegment(0xFFE1, block.data()).data());
        Bytes xmp(true);
        xmp.text("http://ns.adobe.com/xap/1.0/").u8(0).text(packet);
        j.append(oru::test::jpegSegment(0xFFE1, xmp.data()).data());
        Bytes iptc(true);
        iptc.u8s({0x1C, 2, 90}).u16(4).text("Town");
        Bytes ps(true);
        ps.text("Photoshop 3.0")
            .u8(0)
            .text("8BIM")
            .u16(1028)
            .u16(0)
            .u32(uint32_t(iptc.size()))
            .append(iptc.data());
        j.append(oru::test::jpegSegment(0xFFED, ps.data()).data());
        // Resource blocks need a few bytes after them: the scan and the end of the image.
        j.u16(0xFFDA).u16(2).zeros(8).u16(0xFFD9);
        return j.data();
    };
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* title;
        const char* leftOut; // from its start
    };
    const Case cases[] = {
        {"a damaged EXIF block", file(damaged, mainPacket("")), "Harbour",
         "the Exif directory of its EXIF block, as it lies past the end of the file"},
        {"an unreadable packet", file(exif, "<x:xmpmeta><rdf:RDF"), "",
         "an XMP packet, as the XMP toolkit cannot read it ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MetaDataParser parser;
        ASSERT_EQ(parser.parseMemory(c.bytes.data(), c.bytes.size()), 0);
        std::string make, title, city;
        parser.value("tiff:Make", make);
        parser.value("dc:title", title);
        parser.value("photoshop:City", city);
        EXPECT_EQ(make, "Gullcam");
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(city, "Town");
        EXPECT_EQ(parser.leftOut().substr(0, std::string(c.leftOut).size()), c.leftOut) << parser.leftOut();
    }
}

// A phone's EXIF block damaged in its GPS directory (a latitude of a type no reader knows, a date
// stamp that is no date) keeps no half position and no time without its date, and its note says in
// words where it is damaged and what went. The longitude alone once came through, "(error 1)".
TEST(JpegSegmentParserTest, ADamagedBlockKeepsWholeGroupsAndSaysWhyInWords)
{
    TiffBuilder t(true);
    t.directory({{271, 2, 6, TiffBuilder::ascii("Phone")}, {34853, 4, 1, t.u32({0})}});
    const uint32_t gps = t.directory({{1, 2, 2, TiffBuilder::ascii("N")},
                                      {2, 0, 3, t.u32({56, 1, 9, 1, 2158, 100})},
                                      {3, 2, 2, TiffBuilder::ascii("E")},
                                      {4, 5, 3, t.u32({10, 1, 12, 1, 2954, 100})},
                                      {7, 5, 3, t.u32({12, 1, 34, 1, 56, 1})},
                                      {29, 2, 8, TiffBuilder::ascii("2019:10")}});
    t.patch(8 + 2 + 12 + 8, gps);
    Bytes block(true);
    block.text("Exif").zeros(2).append(t.bytes().data());
    Bytes j(true);
    j.u16(0xFFD8)
        .append(oru::test::jpegSegment(0xFFE1, block.data()).data())
        .u16(0xFFDA)
        .u16(2)
        .zeros(8)
        .u16(0xFFD9);
    MetaDataParser parser;
    ASSERT_EQ(parser.parseMemory(j.data().data(), j.size()), 0);
    for (const char* name : {"exif:GPSLatitude", "exif:GPSLongitude", "exif:GPSTimeStamp"})
        EXPECT_EQ(parser.properties().count(name), 0u) << name;
    std::string make;
    parser.value("tiff:Make", make);
    EXPECT_EQ(make, "Phone");
    EXPECT_EQ(
        parser.leftOut(),
        "what the GPS directory of its EXIF block holds from where it is damaged on (at exif:GPSDateStamp: a "
        "date in it cannot be read); the GPS time, as its date cannot be read; the GPS position of the EXIF "
        "block, as it lacks its latitude");
}

// A GPS directory cut by the end of its segment: the bytes after it are the next segment's, and
// never entries of the directory (here a comment's head and bytes, which read as an entry of a
// value of 128 MB). The note names the directory's end, as for a TIFF or a PNG; it named the value
// budget ("values repeat bytes read already") and read entries out of the next segment.
TEST(JpegSegmentParserTest, AGpsDirectoryCutByTheEndOfItsSegmentEndsThere)
{
    TiffBuilder t(true);
    t.directory({{271, 2, 6, TiffBuilder::ascii("Phone")}, {34853, 4, 1, t.u32({0})}});
    const uint32_t gps = t.directory({{0, 1, 4, {2, 2, 0, 0}},
                                      {1, 2, 2, TiffBuilder::ascii("N")},
                                      {2, 5, 3, t.u32({56, 1, 9, 1, 21, 1})},
                                      {3, 2, 2, TiffBuilder::ascii("E")},
                                      {4, 5, 3, t.u32({10, 1, 12, 1, 29, 1})}});
    t.patch(8 + 2 + 12 + 8, gps);
    Bytes block(true);
    block.text("Exif").zeros(2);
    const std::vector<uint8_t>& tiff = t.bytes().data();
    block.append(std::vector<uint8_t>(tiff.begin(), tiff.begin() + gps + 2 + 12 * 2));
    Bytes j(true);
    j.u16(0xFFD8)
        .append(oru::test::jpegSegment(0xFFE1, block.data()).data())
        .append(oru::test::jpegSegment(0xFFFE, Bytes(true).u32(0x01000000).u32(8).data()).data())
        .u16(0xFFDA)
        .u16(2)
        .zeros(8)
        .u16(0xFFD9);
    MetaDataParser parser;
    ASSERT_EQ(parser.parseMemory(j.data().data(), j.size()), 0);
    std::string make;
    parser.value("tiff:Make", make);
    EXPECT_EQ(make, "Phone");
    EXPECT_EQ(
        parser.leftOut(),
        "what the GPS directory of its EXIF block holds from where it is damaged on (at an entry that lies "
        "past the end: it ends before a directory or a value it points at); the GPS position of the EXIF "
        "block, as it lacks its latitude and its longitude");
}

} // namespace jpeg_segment_parser_test

namespace jpeg_segment_parser_test {

// An EXIF block's Exif, GPS and first directories each cost what they hold from their damage on, in
// a JPEG's segment and in a PNG's block alike: a damaged Exif directory keeps the GPS directory
// after it, and damage in the first directory keeps its tags and the directories whose pointers came
// before it, also where the data ends inside it; the note names the directory. A JPEG's block once
// went from the damage on, the GPS position after a damaged Exif directory with it, and all of it
// where the data ended inside the first directory; a PNG's block went whole; damage in the second
// directory was said to be in the first.
TEST(JpegSegmentParserTest, ADamagedDirectoryOfAnExifBlockCostsWhatItHoldsFromTheDamageOn)
{
    constexpr uint32_t kPastTheEnd = 0x7FFFFF00;
    // The first directory last, so that the data can end inside it after the others.
    TiffBuilder t(true);
    const uint32_t exif = t.directory({{33434, 5, 1, t.u32({1, 250})},
                                       {36867, 2, 20, TiffBuilder::ascii("2019:10:12 12:34:56")},
                                       {42036, 2, 5, TiffBuilder::ascii("Lens")}});
    const uint32_t gps = t.directory({{1, 2, 2, TiffBuilder::ascii("N")},
                                      {2, 5, 3, t.u32({56, 1, 9, 1, 2158, 100})},
                                      {3, 2, 2, TiffBuilder::ascii("E")},
                                      {4, 5, 3, t.u32({10, 1, 12, 1, 2954, 100})}});
    const uint32_t ifd0 = t.directory({{271, 2, 4, TiffBuilder::ascii("Gul")},
                                       {34665, 4, 1, t.u32({exif})},
                                       {34853, 4, 1, t.u32({gps})},
                                       {50735, 2, 6, TiffBuilder::ascii("12345")}});
    // A second directory, as a thumbnail's would be, with one value.
    const uint32_t ifd1 = t.directory({{282, 5, 1, t.u32({72, 1})}});
    t.link(2, ifd1);
    t.patch(4, ifd0);
    const std::vector<uint8_t> sound = t.bytes().data();
    auto entry = [](uint32_t dir, uint32_t j) { return size_t(dir) + 2 + 12 * j; };
    auto patched = [&](size_t at, uint32_t value) {
        TiffBuilder b(true);
        b.bytes().append(sound);
        b.patch(at, value);
        return b.bytes().data();
    };
    std::vector<uint8_t> cut(sound.begin(), sound.begin() + long(entry(ifd0, 3) + 6));
    const std::string inTheFirst =
        "what the EXIF block holds from where it is damaged on (in its first directory at ";
    const struct
    {
        const char* what;
        std::vector<uint8_t> block;
        bool dataEnds; // with the block
        std::vector<const char*> gone;
        std::string leftOut; // END stands for what the data is: the file or the block
    } cases[] = {
        {"the Exif directory at a value past the end",
         patched(entry(exif, 1) + 8, kPastTheEnd),
         false,
         {"exif:DateTimeOriginal", "aux:Lens"},
         "what the Exif directory of its EXIF block holds from where it is damaged on (at "
         "exif:DateTimeOriginal: it ends before a directory or a value it points at)"},
        {"the Exif directory's place past the end",
         patched(entry(ifd0, 1) + 8, kPastTheEnd),
         false,
         {"exif:ExposureTime", "exif:DateTimeOriginal", "aux:Lens"},
         "the Exif directory of its EXIF block, as it lies past the end of END"},
        {"the first directory at a value past the end, after its pointers",
         patched(entry(ifd0, 3) + 8, kPastTheEnd),
         false,
         {"aux:SerialNumber"},
         inTheFirst + "aux:SerialNumber: it ends before a directory or a value it points at)"},
        {"the second directory at a value past the end",
         patched(entry(ifd1, 0) + 8, kPastTheEnd),
         false,
         {},
         "what the EXIF block holds from where it is damaged on (in its second directory at tiff:XResolution: "
         "it ends before a directory or a value it points at)"},
        {"the data ending inside the first directory",
         cut,
         true,
         {"aux:SerialNumber"},
         inTheFirst + "an entry that lies past the end: it ends before a directory or a value it points at)"},
    };
    const char* const all[] = {"tiff:Make",        "exif:ExposureTime", "exif:DateTimeOriginal", "aux:Lens",
                               "exif:GPSLatitude", "exif:GPSLongitude", "aux:SerialNumber"};
    for (const auto& c : cases)
        for (const bool png : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (png ? " in a PNG's block" : " in a JPEG"));
            Bytes block(true);
            block.text("Exif").zeros(2).append(c.block);
            Bytes data(true);
            if (png) {
                data = block;
            } else {
                // The segment's length is the sound block's: the data may end before it.
                data.u16(0xFFD8).u16(0xFFE1).u16(uint32_t(6 + sound.size() + 2)).append(block.data());
                if (!c.dataEnds)
                    data.u16(0xFFDA).u16(2).zeros(8).u16(0xFFD9);
            }
            MetaDataParser parser;
            EXPECT_EQ(parser.parseMemory(data.data().data(), data.size()), 0);
            for (const char* name : all) {
                const bool gone = std::find_if(c.gone.begin(), c.gone.end(), [name](const char* g) {
                                      return std::string(g) == name;
                                  }) != c.gone.end();
                EXPECT_EQ(parser.properties().count(name), gone ? 0u : 1u) << name;
            }
            std::string leftOut = c.leftOut;
            if (const size_t end = leftOut.find("END"); end != std::string::npos)
                leftOut.replace(end, 3, png ? "the block" : "the file");
            EXPECT_EQ(parser.leftOut(), leftOut);
        }
}

} // namespace jpeg_segment_parser_test
