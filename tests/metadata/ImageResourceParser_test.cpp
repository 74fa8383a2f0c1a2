#include "metadata/MetaDataParser.h"

#include "metadata/MetaDataParserFixture.h"
#include "metadata/MetadataFixtures.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace image_resource_parser_test {

using namespace oru::metadata;
using oru::binary_parse::ByteArrayCursor;
using oru::test::asExifBlock;
using oru::test::Bytes;
using oru::test::TiffBuilder;
using oru::test::MetaDataParserTest;

namespace {

// An IPTC dataset of record 2: marker, record, dataset number, length, text.
void addDataset(std::vector<uint8_t>& out, uint8_t dataset, const std::string& text)
{
    out.insert(out.end(), {0x1C, 2, dataset, uint8_t(text.size() >> 8), uint8_t(text.size())});
    out.insert(out.end(), text.begin(), text.end());
}

std::vector<uint8_t> iptcRecord(const std::vector<std::pair<uint8_t, std::string>>& datasets)
{
    std::vector<uint8_t> out;
    for (const auto& [dataset, text] : datasets)
        addDataset(out, dataset, text);
    return out;
}

std::vector<uint8_t> jpegWithIptc(const std::vector<uint8_t>& iptc)
{
    Bytes ps(true);
    ps.text("Photoshop 3.0").u8(0).text("8BIM").u16(1028).u16(0).u32(uint32_t(iptc.size())).append(iptc);
    if (iptc.size() % 2)
        ps.u8(0);
    Bytes j(true);
    j.u16(0xFFD8).append(oru::test::jpegSegment(0xFFED, ps.data()).data());
    j.u16(0xFFDA).u16(2).zeros(16).u16(0xFFD9);
    return j.data();
}

// A TIFF whose only entry is an IPTC record (tag 33723).
std::vector<uint8_t> tiffWithIptc(const std::vector<uint8_t>& iptc)
{
    Bytes b(false);
    b.text("II")
        .u16(42)
        .u32(8)
        .u16(1)
        .u16(33723)
        .u16(7)
        .u32(uint32_t(iptc.size()))
        .u32(8 + 2 + 12 + 4)
        .u32(0);
    return b.append(iptc).data();
}

std::string keyword(int i)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "kw%07d", i);
    return buf;
}

} // namespace

// Repeated keywords, by-lines and categories join in the order of the record; other repeated
// datasets keep their first text.
TEST_F(MetaDataParserTest, IptcRecordsIntoValues)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> record;
        int result;
        std::vector<std::pair<const char*, std::string>> expected;
    };
    std::vector<uint8_t> cutShort = iptcRecord({{25, "sky"}, {25, "sea"}});
    cutShort.insert(cutShort.end(), {0x1C, 2, 25, 0});
    const Case cases[] = {
        {"one keyword", iptcRecord({{25, "sky"}}), 0, {{"dc:subject", "sky"}}},
        {"several keywords",
         iptcRecord({{25, "sky"}, {25, "sea"}, {25, "sun"}}),
         0,
         {{"dc:subject", "sky\x1F"
                         "sea\x1F"
                         "sun"}}},
        {"a blank keyword between",
         iptcRecord({{25, "sky"}, {25, "  "}, {25, "sea"}}),
         0,
         {{"dc:subject", "sky\x1F"
                         "sea"}}},
        {"interleaved lists and titles",
         iptcRecord({{80, "Ann"},
                     {5, "Bay"},
                     {20, "Sea"},
                     {80, "Bo"},
                     {5, "Cove"},
                     {12, "04000000"},
                     {20, "Sky"},
                     {12, "13000000"},
                     {80, "Cy"}}),
         0,
         {{"dc:creator", "Ann\x1F"
                         "Bo\x1F"
                         "Cy"},
          {"dc:title", "Bay"},
          {"photoshop:SupplementalCategories", "Sea\x1F"
                                               "Sky"},
          {"Iptc4xmpCore:SubjectCode", "04000000\x1F"
                                       "13000000"}}},
        {"a placeholder caption yields",
         iptcRecord({{120, "DIGITAL CAMERA"}, {120, "Harbour at dusk"}}),
         0,
         {{"dc:description", "Harbour at dusk"}}},
        {"date and time created make one date, whichever comes first",
         iptcRecord({{60, "102030+0200"}, {55, "20240506"}}),
         0,
         {{"photoshop:DateCreated", "2024-05-06T10:20:30+02:00"}}},
        {"a time without its zone",
         iptcRecord({{55, "20240506"}, {60, "102030"}}),
         0,
         {{"photoshop:DateCreated", "2024-05-06T10:20:30"}}},
        {"an unknown day ends the date",
         iptcRecord({{55, "20240500"}}),
         0,
         {{"photoshop:DateCreated", "2024-05"}}},
        {"a date in no form of the record's stays as read",
         iptcRecord({{55, "2024-05-06"}, {60, "102030"}}),
         0,
         {{"photoshop:DateCreated", "2024-05-06"}}},
        {"a record cut short keeps what it read",
         cutShort,
         7,
         {{"dc:subject", "sky\x1F"
                         "sea"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MetaDataParser p;
        EXPECT_EQ(p.readIptcDatasets(ByteArrayCursor(c.record.data(), c.record.size()), 0), c.result);
        for (const auto& [name, v] : c.expected) {
            std::string got;
            p.value(name, got);
            EXPECT_EQ(got, v) << name;
        }
    }

    // A time XMP cannot hold on its date is named.
    for (const auto& [record, words] :
         {std::pair{iptcRecord({{55, "20240500"}, {60, "102030+0200"}}),
                    "its IPTC time created (102030+0200), as its date created is no whole date (20240500)"},
          {iptcRecord({{60, "102030"}}), "its IPTC time created (102030), as its date created is missing"}}) {
        MetaDataParser p;
        EXPECT_EQ(p.readIptcDatasets(ByteArrayCursor(record.data(), record.size()), 0), 0);
        EXPECT_EQ(p.leftOut(), words);
    }

    // A second record adds nothing to the lists of the first.
    MetaDataParser p;
    const std::vector<uint8_t> first = iptcRecord({{25, "sky"}, {25, "sea"}});
    const std::vector<uint8_t> second = iptcRecord({{25, "sun"}});
    ASSERT_EQ(p.readIptcDatasets(ByteArrayCursor(first.data(), first.size()), 0), 0);
    ASSERT_EQ(p.readIptcDatasets(ByteArrayCursor(second.data(), second.size()), 0), 0);
    std::string got;
    p.value("dc:subject", got);
    EXPECT_EQ(got, "sky\x1F"
                   "sea");
}

// Many thousand keywords, from a JPEG's resource block and from a TIFF's IPTC tag: every one is
// kept up to the bound of items a list may carry, each list counted on its own, and the store sees
// each byte about once (rebuilding the joined text per keyword made it see the square of the record).
TEST_F(MetaDataParserTest, LongKeywordRunsJoinInLinearWork)
{
    struct Case
    {
        const char* what;
        int keywords;
        int byLines; // each after a keyword
        bool tiff;
        const char* leftOut;
    };
    const Case cases[] = {
        {"resource block", 4000, 0, false, ""},
        {"TIFF tag, past the bound", 120000, 0, true, "dc:subject: 10000 of 120000 items kept"},
        {"keywords and by-lines past the bound", 12000, 10001, true,
         "dc:creator: 10000 of 10001 items kept; dc:subject: 10000 of 12000 items kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> record;
        std::string all;
        int kept = 0;
        for (int i = 0; i < c.keywords; ++i) {
            addDataset(record, 25, keyword(i));
            if (i < c.byLines)
                addDataset(record, 80, keyword(i));
            if (uint64_t(kept) < kMaxArrayItems && all.size() + 1 + keyword(i).size() <= kMaxPropertyBytes) {
                all += (i ? "\x1F" : "") + keyword(i);
                ++kept;
            }
        }
        const std::vector<uint8_t> file = c.tiff ? tiffWithIptc(record) : jpegWithIptc(record);
        MetaDataParser p;
        ASSERT_EQ(p.parseMemory(file.data(), file.size()), 0);
        std::string got;
        p.value("dc:subject", got);
        EXPECT_EQ(got.size(), all.size());
        EXPECT_TRUE(got == all) << "the joined keywords differ";
        EXPECT_EQ(std::count(got.begin(), got.end(), '\x1F') + 1, kept);
        p.value("dc:creator", got);
        EXPECT_EQ(c.byLines ? std::count(got.begin(), got.end(), '\x1F') + 1 : 0,
                  std::min<int64_t>(c.byLines, int64_t(kMaxArrayItems)));
        EXPECT_EQ(p.leftOut().substr(0, std::string(c.leftOut).size()), c.leftOut);
        EXPECT_LT(p.propertyBytesStored(), 4 * record.size());
    }
}

// A damaged IPTC record, in a JPEG's image resources or a TIFF's tag, costs its datasets from the
// damage on and nothing else: the keywords before it stay, and so do the EXIF block and the XMP
// packet, whichever comes after it in the file; the note says where and why. The record is read
// within its resource or tag, never past it. A dataset longer than its record once took the bytes
// after it as its text and the datasets after it without a word, and a TIFF's record past the end
// of the file cost all the metadata.
TEST_F(MetaDataParserTest, ADamagedIptcRecordCostsItsDatasetsFromTheDamageOn)
{
    constexpr uint32_t kPastTheEnd = 0x7FFFFF00;
    const std::vector<uint8_t> record = iptcRecord({{25, "sky"}, {25, "sea"}, {90, "Town"}, {105, "Head"}});
    const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                               "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                               "rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title><rdf:Alt>"
                               "<rdf:li xml:lang='x-default'>Dusk</rdf:li></rdf:Alt></dc:title>"
                               "</rdf:Description></rdf:RDF></x:xmpmeta>";
    const size_t city = 16, headline = 25; // where the two datasets begin in the record
    // City's length past the record; or a record whose size ends inside Headline's head.
    std::vector<uint8_t> longCity = record;
    longCity[city + 3] = 4;
    const std::vector<uint8_t> none;
    // The record and, when given, the record's size; the XMP packet after the record, the Make
    // before it.
    auto jpeg = [&](const std::vector<uint8_t>& iptc, size_t size) {
        TiffBuilder exif(true);
        exif.directory({{271, 2, 4, TiffBuilder::ascii("Gul")}});
        Bytes j(true);
        j.u16(0xFFD8).append(oru::test::jpegSegment(0xFFE1, asExifBlock(exif.bytes().data())).data());
        Bytes ps(true);
        ps.text("Photoshop 3.0").u8(0).text("8BIM").u16(1028).u16(0).u32(uint32_t(size)).append(iptc);
        j.append(oru::test::jpegSegment(0xFFED, ps.data()).data());
        Bytes xmp(true);
        xmp.text("http://ns.adobe.com/xap/1.0/").u8(0).text(packet);
        j.append(oru::test::jpegSegment(0xFFE1, xmp.data()).data());
        j.u16(0xFFDA).u16(2).zeros(16).u16(0xFFD9);
        return j.data();
    };
    // The XMP packet before the record, the Exif directory after it.
    auto tiff = [&](const std::vector<uint8_t>& iptc, size_t size, uint32_t place = 0) {
        TiffBuilder t(true);
        t.directory({{271, 2, 4, TiffBuilder::ascii("Gul")},
                     {700, 1, uint32_t(packet.size()), std::vector<uint8_t>(packet.begin(), packet.end())},
                     {33723, 7, uint32_t(size), iptc},
                     {34665, 4, 1, t.u32({0})}});
        const uint32_t exif = t.directory({{33434, 5, 1, t.u32({1, 250})}});
        t.patch(8 + 2 + 12 * 3 + 8, exif);
        if (place != 0)
            t.patch(8 + 2 + 12 * 2 + 8, place);
        return t.bytes().data();
    };
    const std::string damaged = "what its IPTC record holds from where it is damaged on (";
    const struct
    {
        const char* what;
        std::vector<uint8_t> file;
        std::vector<const char*> gone;
        std::string leftOut;
    } cases[] = {
        {"a JPEG's dataset longer than its record",
         jpeg(longCity, longCity.size()),
         {"photoshop:City", "photoshop:Headline"},
         damaged + "at photoshop:City: its value runs past the end of the record)"},
        {"a TIFF's dataset longer than its record",
         tiff(longCity, longCity.size()),
         {"photoshop:City", "photoshop:Headline"},
         damaged + "at photoshop:City: its value runs past the end of the record)"},
        {"a JPEG's record ending inside a dataset's head",
         jpeg(record, headline + 3),
         {"photoshop:Headline"},
         damaged + "it ends inside the head of a dataset)"},
        {"a TIFF's record ending inside a dataset's head",
         tiff(record, headline + 3),
         {"photoshop:Headline"},
         damaged + "it ends inside the head of a dataset)"},
        {"a TIFF's record past the end of the file",
         tiff(record, record.size(), kPastTheEnd),
         {"dc:subject", "photoshop:City", "photoshop:Headline"},
         "its IPTC record, as it lies past the end of the file"},
    };
    const std::map<std::string, std::string> all = {{"dc:subject", "sky\x1Fsea"},
                                                    {"photoshop:City", "Town"},
                                                    {"photoshop:Headline", "Head"},
                                                    {"tiff:Make", "Gul"},
                                                    {"dc:title", "Dusk"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MetaDataParser p;
        EXPECT_EQ(p.parseMemory(c.file.data(), c.file.size()), 0);
        for (const auto& [name, want] : all) {
            const bool gone = std::find_if(c.gone.begin(), c.gone.end(), [&name = name](const char* g) {
                                  return name == g;
                              }) != c.gone.end();
            std::string got;
            p.value(name, got);
            EXPECT_EQ(got, gone ? "" : want) << name;
        }
        if (c.file[0] != 0xFF) {
            std::string exposure;
            p.value("exif:ExposureTime", exposure);
            EXPECT_EQ(exposure, "1/250");
        }
        EXPECT_EQ(p.leftOut(), c.leftOut);
    }

    // A sound TIFF whose image resources, the record in them, are the last bytes of the file: the
    // resources end with their tag's value, no damage. They once cost all the metadata.
    Bytes resources(true);
    resources.text("8BIM").u16(1028).u16(0).u32(uint32_t(record.size())).append(record);
    TiffBuilder t(true);
    t.directory({{271, 2, 4, TiffBuilder::ascii("Gul")}, {34377, 7, uint32_t(resources.size()), resources.data()}});
    EXPECT_EQ(parse(t.bytes().data()), 0);
    EXPECT_EQ(value("tiff:Make"), "Gul");
    EXPECT_EQ(value("photoshop:Headline"), "Head");
    EXPECT_EQ(parser.leftOut(), "");
}

} // namespace image_resource_parser_test
