#include "metadata/MetaDataParser.h"

#include "metadata/MetadataFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tiff_directory_parser_test {

using namespace oru::metadata;
using oru::test::Entry;
using oru::test::TiffBuilder;

namespace {

// A TIFF of a phone: its Make, and an Exif directory of `exif`.
std::vector<uint8_t> tiffWithExif(const std::vector<Entry>& exif, const std::vector<Entry>& gps = {})
{
    TiffBuilder t(false);
    std::vector<Entry> ifd0 = {{271, 2, 6, TiffBuilder::ascii("Phone")}, {34665, 4, 1, t.u32({0})}};
    if (!gps.empty())
        ifd0.push_back({34853, 4, 1, t.u32({0})});
    t.directory(ifd0);
    t.patch(8 + 2 + 12 + 8, t.directory(exif));
    if (!gps.empty())
        t.patch(8 + 2 + 12 * 2 + 8, t.directory(gps));
    return t.bytes().data();
}

// A TIFF of `big` byte order whose XMP packet (tag 700, UNDEFINED) stands at `at`, past zero bytes
// such as pixels give, its offset written in the file's order or, as some writers do, the other one.
std::vector<uint8_t> tiffWithPacketAt(uint32_t at, bool big, bool offsetSwapped, const std::string& packet)
{
    oru::test::Bytes b(big);
    b.text(big ? "MM" : "II").u16(42).u32(8);
    b.u16(2);
    b.u16(256).u16(3).u32(1).u16(8).u16(0);
    b.u16(700).u16(7).u32(uint32_t(packet.size()));
    oru::test::Bytes offset(big != offsetSwapped);
    offset.u32(at);
    b.append(offset.data());
    b.u32(0);
    std::vector<uint8_t> bytes = b.data();
    bytes.resize(at, 0);
    bytes.insert(bytes.end(), packet.begin(), packet.end());
    return bytes;
}

} // namespace

// A phone's maker note of four bytes stands in its entry, as any value that small does. It was read
// from where its bytes, taken as an offset, pointed: past the end, the Exif directory was called
// damaged there ("tag 37500: a value it points at lies past its end") and lost its entries from the
// maker note on, in whatever order the phone wrote them.
TEST(TiffDirectoryParser, AMakerNoteOfFourBytesIsReadFromItsEntry)
{
    TiffBuilder t(false);
    const Entry lightSource{37384, 3, 1, t.u16({4})};
    const Entry makerNote{37500, 7, 4, {'H', 'W', 0xFF, 0x7F}};
    const Entry sensingMethod{41495, 3, 1, t.u16({2})};
    const struct
    {
        const char* what;
        std::vector<Entry> exif;
    } cases[] = {
        {"in the order of their tags", {lightSource, makerNote, sensingMethod}},
        {"the maker note first", {makerNote, lightSource, sensingMethod}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = tiffWithExif(c.exif);
        MetaDataParser p;
        ASSERT_EQ(p.parseMemory(bytes.data(), bytes.size()), 0);
        std::string light, sensing;
        p.value("exif:LightSource", light);
        p.value("exif:SensingMethod", sensing);
        EXPECT_EQ(light, "4");
        EXPECT_EQ(sensing, "2");
        EXPECT_EQ(p.leftOut(), "");
        const MetaDataParser::MakerNote note = p.makerNote();
        ASSERT_EQ(note.length, 4u);
        EXPECT_EQ(std::vector<uint8_t>(note.bytes, note.bytes + 4), makerNote.value);
    }
}

// A GPS date is kept without its time, and in the forms cameras write it: with a time after it,
// which the GPS time stands over, or before its time in a directory out of order. A date alone was
// called damage ("a date in it cannot be read") and lost; one with a time after it became no date.
TEST(TiffDirectoryParser, AGpsDateIsKeptAloneAndInTheFormsCamerasWrite)
{
    TiffBuilder t(false);
    const Entry version{0, 1, 4, {2, 2, 0, 0}};
    const Entry time{7, 5, 3, t.u32({9, 1, 54, 1, 28, 1})};
    const Entry latitude[] = {{1, 2, 2, TiffBuilder::ascii("N")}, {2, 5, 3, t.u32({48, 1, 51, 1, 30, 1})}};
    const Entry longitude[] = {{3, 2, 2, TiffBuilder::ascii("E")}, {4, 5, 3, t.u32({2, 1, 21, 1, 0, 1})}};
    const Entry date{29, 2, 11, TiffBuilder::ascii("2008:05:08")};
    const Entry dateAndTime{29, 2, 20, TiffBuilder::ascii("2008:05:08 11:54:28")};
    const struct
    {
        const char* what;
        std::vector<Entry> gps;
        const char* gpsTime;
    } cases[] = {
        {"a date alone", {version, date}, "2008-05-08"},
        {"a date beside a position",
         {version, latitude[0], latitude[1], longitude[0], longitude[1], date},
         "2008-05-08"},
        {"a date with a time after it, beside its GPS time",
         {version, time, dateAndTime},
         "2008-05-08T09:54:28"},
        {"a date with a time after it, alone", {version, dateAndTime}, "2008-05-08"},
        {"a date before its time", {version, date, time}, "2008-05-08T09:54:28"},
        {"a date and its time", {version, time, date}, "2008-05-08T09:54:28"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = tiffWithExif({{33434, 5, 1, t.u32({1, 250})}}, c.gps);
        MetaDataParser p;
        ASSERT_EQ(p.parseMemory(bytes.data(), bytes.size()), 0);
        std::string gpsTime;
        p.value("exif:GPSTimeStamp", gpsTime);
        EXPECT_EQ(gpsTime, c.gpsTime);
        EXPECT_EQ(p.properties().count("exif:GPSDateStamp"), 0u);
        EXPECT_EQ(p.leftOut(), "");
    }
}

// A photo manager's labels of 0 in a TIFF's packet whose offset has a zero low byte, as one offset in
// 256 of a TIFF this program wrote has. The offset was read big-endian first: in a little-endian file
// it then pointed into the pixels, at no packet, and the whole packet was lost without a note.
TEST(TiffDirectoryParser, AnXmpPacketIsReadAtItsOffsetInTheFilesByteOrder)
{
    const std::string packet =
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about=''"
        " xmlns:digiKam='http://www.digikam.org/ns/1.0/' digiKam:ColorLabel='0' digiKam:PickLabel='0'/>"
        "</rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    const struct
    {
        const char* what;
        uint32_t at;
        bool big;
        bool offsetSwapped;
    } cases[] = {
        // Read in the other order, 0x10000 is 0x100: inside the file.
        {"little-endian", 0x10000, false, false},
        {"big-endian", 0x10000, true, false},
        // Read in the file's order, 0x1000 is 0x100000: past its end.
        {"little-endian, its offset written big-endian", 0x1000, false, true},
        {"big-endian, its offset written little-endian", 0x1000, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = tiffWithPacketAt(c.at, c.big, c.offsetSwapped, packet);
        MetaDataParser p;
        ASSERT_EQ(p.parseMemory(bytes.data(), bytes.size()), 0);
        std::string color = "<absent>", pick = "<absent>";
        p.value("digiKam:ColorLabel", color);
        p.value("digiKam:PickLabel", pick);
        EXPECT_EQ(color, "0");
        EXPECT_EQ(pick, "0");
        EXPECT_EQ(p.leftOut(), "");
    }
}

} // namespace tiff_directory_parser_test
