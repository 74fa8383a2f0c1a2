#include "metadata/MetaDataParser.h"

#include "metadata/MetaDataParserFixture.h"
#include "metadata/MetadataFixtures.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define ORU_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORU_TEST_ASAN 1
#endif
#endif
#ifdef ORU_TEST_ASAN
// The sanitizer runtime's own count; g++ ships the runtime but not this header.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace oru::metadata;
using oru::binary_parse::ByteArrayCursor;
using oru::test::Bytes;
using oru::test::Entry;
using oru::test::TiffBuilder;
using oru::test::MetaDataParserTest;
using oru::test::asExifBlock;

namespace {


// Heap bytes in use now: what a parser still holds after its read shows here.
uint64_t heapInUse()
{
#ifdef ORU_TEST_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

// A TIFF structure whose EXIF directory has `entries` entries of one type, tags from `firstTag` on
// (the same tag for all when `sameTag`), each pointing at the one value that follows the directory.
std::vector<uint8_t> repeatedValueTiff(uint32_t entries, uint16_t firstTag, bool sameTag, uint16_t type,
                                       const std::vector<uint8_t>& value)
{
    const uint32_t exif = 8 + 2 + 12 + 4;
    const uint32_t valueAt = exif + 2 + 12 * entries + 4;
    Bytes b(false);
    b.text("II").u16(42).u32(8);
    b.u16(1).u16(34665).u16(4).u32(1).u32(exif).u32(0);
    b.u16(entries);
    const uint32_t count = type == 3 ? uint32_t(value.size() / 2) : uint32_t(value.size());
    for (uint32_t i = 0; i < entries; ++i)
        b.u16(sameTag ? firstTag : firstTag + i).u16(type).u32(count).u32(valueAt);
    b.u32(0).append(value);
    return b.data();
}

std::vector<uint8_t> asJpeg(const std::vector<uint8_t>& tiff)
{
    Bytes j(true);
    j.u16(0xFFD8).append(oru::test::jpegSegment(0xFFE1, asExifBlock(tiff)).data());
    j.u16(0xFFDA).u16(2).zeros(16).u16(0xFFD9);
    return j.data();
}

} // namespace

TEST_F(MetaDataParserTest, SampleJpegIntoXmpNames)
{
    ASSERT_EQ(parse(oru::test::sampleJpegHeader()), 0);
    EXPECT_EQ(parser.fileType(), FileJpeg);
    const std::pair<const char*, const char*> expected[] = {
        {"tiff:Orientation", "6"}, // the packet's 1 does not override the EXIF value
        {"xmp:ModifyDate", "2013-06-01T12:00:00"},
        {"exif:DateTimeOriginal", "2013-06-01T12:00:00.45"},
        {"exif:Flash/exif:Fired", "True"},
        {"exif:Flash/exif:Mode", "3"},
        {"exif:ColorSpace", "1"},
        {"exif:GPSVersionID", "2.2.0.0"},
        {"exif:GPSLatitude", "48,51.50000N"},
        {"exif:GPSLongitude", "2,21.00000E"},
        {"exif:GPSTimeStamp", "2013-06-01T12:34:56.3"},
        {"xmp:Rating", "5"},
        {"dc:creator", "Ann\x1F"
                       "Bo"},
        {"dc:title", "Harbour"},
        {"dc:subject", "sky\x1F"
                       "sea"}, // every repeated keyword dataset counts
    };
    for (const auto& [name, v] : expected)
        EXPECT_EQ(value(name), v) << name;
    EXPECT_FALSE(parser.properties().count("exif:GPSLatitudeRef"));

    std::vector<uint8_t> icc = parser.iccProfile();
    EXPECT_EQ(std::string(icc.begin(), icc.end()), "ABCDEFGH") << "chunks joined in file order";
    std::vector<uint8_t> buf(7);
    EXPECT_EQ(parser.copyIccProfile(buf.data(), 7), 10);
    EXPECT_EQ(buf, std::vector<uint8_t>(7, 0));
}

TEST_F(MetaDataParserTest, ProbeAndByteOrder)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        int result;
        MetadataFileType type;
    };
    const Case cases[] = {
        {{}, 5, FileUnknown},
        {{0x49, 0x49, 0x2A}, 5, FileUnknown},
        {{0xFF, 0xD8}, 0, FileJpeg},
        {{'F', 'O', 'V', 'b', 0, 0}, 6, FileX3f},
        {{0x89, 'P', 'N', 'G', 13, 10, 26, 10}, 5, FileUnknown},
    };
    for (const Case& c : cases)
    {
        MetaDataParser p;
        EXPECT_EQ(p.parseMemory(c.bytes.empty() ? (const void*)"" : c.bytes.data(), c.bytes.size()), c.result);
        EXPECT_EQ(p.fileType(), c.type);
    }
    EXPECT_EQ(MetaDataParser().parseMemory(nullptr, 4), 4);
    EXPECT_EQ(MetaDataParser().parseFile("/nonexistent/file.jpg"), 4);

    for (auto [first, big] : {std::pair<uint8_t, bool>{0x00, true}, {0x78, false}})
    {
        MetaDataParser p;
        std::vector<uint8_t> mrw = {first, 'M', 'R', first == 0 ? uint8_t('M') : uint8_t('I')};
        mrw.resize(40, 0);
        p.parseMemory(mrw.data(), mrw.size());
        EXPECT_EQ(p.fileType(), FileMrw);
        EXPECT_EQ(p.bigEndian(), big);
    }
}

TEST_F(MetaDataParserTest, ExifBlockLeavesTheJpegBigEndian)
{
    std::vector<uint8_t> jpeg = oru::test::sampleJpegHeader();
    ASSERT_EQ(parse(jpeg), 0);
    EXPECT_TRUE(parser.bigEndian()) << "the little-endian EXIF walk restores the JPEG's order";
}

TEST_F(MetaDataParserTest, TiffChainSlotsAndLimits)
{
    TiffBuilder t(true);
    uint32_t d0 = t.directory({{256, 3, 1, t.u16({6000})}, {257, 4, 1, t.u32({4000})}, {271, 2, 4, TiffBuilder::ascii("Cam")},
                               {324, 4, 200000, t.u32({0})}});
    uint32_t d1 = t.directory({{256, 3, 1, t.u16({160})}, {274, 3, 1, t.u16({8})}});
    uint32_t d2 = t.directory({{14, 14, 1, t.u32({0})}, {259, 3, 1, t.u16({7})}});
    (void)d0;
    t.link(0, d1);
    t.link(1, d2);
    ASSERT_EQ(parse(t.bytes().data()), 0);
    EXPECT_EQ(parser.imageSlot(0).width, 6000u);
    EXPECT_EQ(parser.imageSlot(0).height, 4000u);
    EXPECT_TRUE(parser.imageSlot(0).tileOffsets.empty());
    EXPECT_EQ(parser.imageSlot(1).width, 160u);
    EXPECT_EQ(parser.imageSlot(1).orientation, 8u);
    EXPECT_EQ(parser.imageSlot(2).compression, 7u) << "the unsupported type-14 entry before it is skipped";
    EXPECT_EQ(value("tiff:ImageWidth"), "6000");
    EXPECT_EQ(value("tiff:Make"), "Cam");
    EXPECT_EQ(parser.mainDirectories().size(), 3u);
    uint32_t width = 0;
    EXPECT_TRUE(parser.mainDirectories()[0].unsignedValue(256, width));
    EXPECT_EQ(width, 6000u);
}

// libtiff writes the Exif and GPS pointers with the IFD type (13), a LONG that points at a
// directory: they are followed as LONG pointers are. They were stepped over, the directories' tags
// lost. Another tag of that type is no value of its own.
TEST_F(MetaDataParserTest, PointersOfTheIfdTypeAreFollowed)
{
    for (const uint16_t type : {4, 13}) {
        SCOPED_TRACE(type);
        TiffBuilder t(true);
        t.directory({{271, 2, 6, TiffBuilder::ascii("Drone")},
                     {34665, type, 1, t.u32({0})},
                     {34853, type, 1, t.u32({0})},
                     {42016, 13, 1, t.u32({8})}});
        t.patch(8 + 2 + 12 + 8, t.directory({{37396, 3, 2, t.u16({320, 256})}, {40961, 3, 1, t.u16({65535})}}));
        t.patch(8 + 2 + 24 + 8, t.directory({{0, 1, 4, {2, 3, 0, 0}}}));
        MetaDataParser tiff;
        const std::vector<uint8_t> bytes = t.bytes().data();
        ASSERT_EQ(tiff.parseMemory(bytes.data(), bytes.size()), 0);
        const auto valueOf = [&tiff](const std::string& name) {
            std::string v;
            tiff.value(name, v);
            return v;
        };
        EXPECT_EQ(valueOf("exif:SubjectArea"), "320\x1f" "256");
        EXPECT_EQ(valueOf("exif:ColorSpace"), "65535");
        EXPECT_EQ(valueOf("exif:GPSVersionID"), "2.3.0.0");
        EXPECT_EQ(valueOf("exif:ImageUniqueID"), "");
    }
}

TEST_F(MetaDataParserTest, DamagedStructuresEndWithTheirCode)
{
    {
        TiffBuilder t(false);
        t.directory({{274, 3, 1, t.u16({1})}});
        t.link(0, 8); // back to itself
        EXPECT_EQ(MetaDataParser().parseMemory(t.bytes().data().data(), t.bytes().size()), 3);
    }
    {
        TiffBuilder t(false);
        t.directory({{274, 3, 1, t.u16({1})}});
        t.patch(4, 100000); // IFD0 beyond the data
        EXPECT_EQ(MetaDataParser().parseMemory(t.bytes().data().data(), t.bytes().size()), 7);
    }
    {
        TiffBuilder t(false);
        t.directory({});
        t.link(0, 8);
        EXPECT_EQ(MetaDataParser().parseMemory(t.bytes().data().data(), t.bytes().size()), 0)
            << "an empty IFD0 ends the walk before the next field";
    }
    {
        // Two EXIF pointers in one parse.
        TiffBuilder t(true);
        t.directory({{34665, 4, 1, t.u32({0})}});
        uint32_t e1 = t.directory({{40961, 3, 1, t.u16({1})}});
        uint32_t d1 = t.directory({{34665, 4, 1, t.u32({0})}});
        uint32_t e2 = t.directory({{40961, 3, 1, t.u16({2})}});
        t.patch(8 + 2 + 8, e1);
        t.patch(d1 + 2 + 8, e2);
        t.link(0, d1);
        EXPECT_EQ(MetaDataParser().parseMemory(t.bytes().data().data(), t.bytes().size()), 3);
    }
}

TEST_F(MetaDataParserTest, DeepPointerChainsStopAtTheDepthLimit)
{
    // Each directory points to the next through tag 29249, which keeps its kind: only the depth
    // limit bounds the recursion.
    TiffBuilder t(true);
    const int depth = 200;
    std::vector<uint32_t> offsets;
    for (int i = 0; i < depth; ++i)
        offsets.push_back(t.directory({{29249, 4, 1, t.u32({0})}}));
    for (int i = 0; i + 1 < depth; ++i)
        t.patch(offsets[size_t(i)] + 2 + 8, offsets[size_t(i) + 1]);
    EXPECT_EQ(parse(t.bytes().data()), 7);
}

TEST_F(MetaDataParserTest, JpegSegmentEdgeCases)
{
    Bytes j(true);
    j.u16(0xFFD8).append(oru::test::jpegSegment(0xFFE2, Bytes(true).text("ICC_PROFILE").u8(0).data()).data());
    EXPECT_EQ(parse(j.data()), 4) << "an ICC segment shorter than its header";

    Bytes plain(true);
    plain.u16(0xFFD8).append(oru::test::jpegSegment(0xFFE1, Bytes(true).text("nothing here").data()).data());
    MetaDataParser p;
    EXPECT_EQ(p.parseMemory(plain.data().data(), plain.size()), 0);
    EXPECT_TRUE(p.properties().empty());
}

TEST_F(MetaDataParserTest, PacketTheToolkitRejectsIsRepairedAndTheRestKept)
{
    // A property written twice, as some editors do: the toolkit refuses the whole packet, and the
    // repaired packet keeps the first.
    const std::string packet =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>"
        "<xmp:Rating>5</xmp:Rating><xmp:Rating>5</xmp:Rating></rdf:Description></rdf:RDF></x:xmpmeta>";
    ASSERT_EQ(MetaDataParser().loadXMPData(packet), 0) << "the packet alone is read";
    Bytes j(true);
    j.u16(0xFFD8);
    Bytes exif(true);
    exif.text("Exif").zeros(2).append(oru::test::sampleExifTiff());
    j.append(oru::test::jpegSegment(0xFFE1, exif.data()).data());
    Bytes xmp(true);
    xmp.text("http://ns.adobe.com/xap/1.0/").u8(0).text(packet);
    j.append(oru::test::jpegSegment(0xFFE1, xmp.data()).data());
    Bytes icc(true);
    icc.text("ICC_PROFILE").u8(0).u8(1).u8(1).text("ABCD");
    j.append(oru::test::jpegSegment(0xFFE2, icc.data()).data());
    ASSERT_EQ(parse(j.data()), 0);
    EXPECT_EQ(value("tiff:Orientation"), "6");
    EXPECT_EQ(value("exif:DateTimeOriginal"), "2013-06-01T12:00:00.45");
    EXPECT_EQ(value("xmp:Rating"), "5");
    std::vector<uint8_t> profile = parser.iccProfile();
    EXPECT_EQ(std::string(profile.begin(), profile.end()), "ABCD");
}

TEST_F(MetaDataParserTest, ResourceBlocksWithFillByteAndLimits)
{
    Bytes iptc(true);
    iptc.u8s({0x1C, 2, 5}).u16(4).text("Bay!");
    Bytes res(true);
    res.text("8BIM").u16(1000).u16(0).u32(3).text("abc").u8(0); // odd size and one fill byte
    res.text("8BIM").u16(1028).u16(0).u32(uint32_t(iptc.size())).append(iptc.data());
    res.text("8BIM").u16(1001).u16(0).u32(70000);
    Bytes j(true);
    j.u16(0xFFD8).append(oru::test::jpegSegment(0xFFED, Bytes(true).text("Photoshop 3.0").u8(0).append(res.data()).data()).data());
    ASSERT_EQ(parse(j.data()), 0);
    EXPECT_EQ(value("dc:title"), "Bay!");

    // Resources that end the data: the "8BIM" test after the last block cannot be read.
    MetaDataParser tail;
    Bytes r2(false);
    r2.text("8BIM").u16(1000).u16(0).u32(2).text("ab");
    EXPECT_EQ(tail.readResourceBlocks(ByteArrayCursor(r2.data().data(), r2.size()), 0), 7);
}

TEST_F(MetaDataParserTest, XmpPacketArraysAndQualifiers)
{
    const std::string packet =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
        "<dc:subject><rdf:Bag><rdf:li>a</rdf:li><rdf:li>b</rdf:li></rdf:Bag></dc:subject>"
        "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>T</rdf:li></rdf:Alt></dc:title>"
        "</rdf:Description></rdf:RDF></x:xmpmeta>";
    ASSERT_EQ(parser.loadXMPData(packet), 0);
    EXPECT_EQ(value("dc:subject"), "a\x1F" "b");
    EXPECT_EQ(value("dc:title"), "T");
    // A packet no one can read costs the read nothing else, and is named.
    MetaDataParser broken;
    EXPECT_EQ(broken.loadXMPData("<x:xmpmeta>broken"), 0);
    EXPECT_EQ(broken.leftOut().rfind("an XMP packet, as the XMP toolkit cannot read it (", 0), 0u) << broken.leftOut();
    EXPECT_EQ(MetaDataParser().loadXMPData("no packet here"), 0);
}

TEST_F(MetaDataParserTest, ParseFileMapsTheFile)
{
    char path[] = "/tmp/oru_metadata_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> jpeg = oru::test::sampleJpegHeader();
    ASSERT_EQ(write(fd, jpeg.data(), jpeg.size()), ssize_t(jpeg.size()));
    close(fd);
    EXPECT_EQ(parser.parseFile(path), 0);
    EXPECT_EQ(value("tiff:Orientation"), "6");
    std::remove(path);
}

TEST_F(MetaDataParserTest, CameraRawContainers)
{
    // CRW heap: one entry with maker and model texts, then a directory that points back at itself.
    Bytes crw(false);
    crw.text("II").u32(14).text("HEAPCCDR");
    size_t heapStart = crw.size();
    crw.text("Maker").u8(0).text("Model").u8(0);              // value at heap offset 0
    uint32_t dirOffset = uint32_t(crw.size() - heapStart);
    crw.u16(1).u16(0x080A).u32(12).u32(0);                    // one entry
    crw.u32(dirOffset);
    MetaDataParser p;
    ASSERT_EQ(p.parseMemory(crw.data().data(), crw.size()), 0);
    std::string make, model;
    p.value("tiff:Make", make);
    p.value("tiff:Model", model);
    EXPECT_EQ(make, "Maker");
    EXPECT_EQ(model, "Model");

    Bytes many(false);
    many.text("II").u32(14).text("HEAPCCDR");
    many.u16(101).zeros(1010).u32(0);
    EXPECT_EQ(MetaDataParser().parseMemory(many.data().data(), many.size()), 1);

    // A sub-heap entry (type 13) pointing at its own heap ends with 3 instead of recursing.
    Bytes loop(false);
    loop.text("II").u32(14).text("HEAPCCDR");
    loop.u16(1).u16(0x300A).u32(16).u32(0).u32(0);
    EXPECT_EQ(MetaDataParser().parseMemory(loop.data().data(), loop.size()), 3);

    // MRW without a quantisation table marker.
    std::vector<uint8_t> mrw = {0, 'M', 'R', 'M'};
    mrw.resize(30, 1);
    MetaDataParser m;
    EXPECT_EQ(m.parseMemory(mrw.data(), mrw.size()), 7);
    std::string thumb;
    m.value("exif:ThumbnailOffset", thumb);
    EXPECT_EQ(thumb, "29");

    // RAF whose raw block offset lies beyond the data.
    Bytes raf(true);
    raf.text("FUJIFILMCCD-RAW").zeros(84 - 15).u32(108).u32(4).zeros(8).u32(5000).u32(10).u16(0xFFD8).u16(0xFFDA).u16(2).zeros(4);
    MetaDataParser r;
    EXPECT_EQ(r.parseMemory(raf.data().data(), raf.size()), 4);
    EXPECT_EQ(r.imageSlot(1).width, 0u);
}

// A camera's EXIF description and copyright, then a packet whose language alternatives hold no
// text of their own: only the language, or nothing. Those count as empty and the EXIF texts stay.
TEST_F(MetaDataParserTest, ALanguageAlternativeHoldingOnlyItsLanguageIsEmpty)
{
    TiffBuilder t(false);
    t.directory({
        {270, 2, 23, TiffBuilder::ascii("OLYMPUS DIGITAL CAMERA")},
        {33432, 2, 12, TiffBuilder::ascii("Ann Example")},
    });
    Bytes block(false);
    block.text("Exif").zeros(2).append(t.bytes().data());
    auto packet = [](const std::string& item) {
        std::string alternatives;
        for (const char* name : {"dc:description", "dc:rights", "dc:title"})
            alternatives += std::string("<") + name + "><rdf:Alt>" + item + "</rdf:Alt></" + name + ">";
        return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
               "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>" +
               alternatives + "</rdf:Description></rdf:RDF></x:xmpmeta>";
    };
    struct Case
    {
        const char* item;
        const char* description;
        const char* rights;
        const char* title;
    };
    const Case cases[] = {
        {"<rdf:li xml:lang='x-default'>x-default</rdf:li>", "OLYMPUS DIGITAL CAMERA", "Ann Example", ""},
        {"<rdf:li xml:lang='en-GB'>en-GB</rdf:li>", "OLYMPUS DIGITAL CAMERA", "Ann Example", ""},
        {"<rdf:li xml:lang='x-default'/>", "OLYMPUS DIGITAL CAMERA", "Ann Example", ""},
        {"<rdf:li xml:lang='x-default'>Gull</rdf:li>", "Gull", "Gull", "Gull"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.item);
        MetaDataParser p;
        ASSERT_EQ(p.parseMemory(block.data().data(), block.size()), 0);
        EXPECT_EQ(p.fileType(), FileExif);
        ASSERT_EQ(p.loadXMPData(packet(c.item)), 0);
        std::string description, rights, title;
        p.value("dc:description", description);
        p.value("dc:rights", rights);
        p.value("dc:title", title);
        EXPECT_EQ(description, c.description);
        EXPECT_EQ(rights, c.rights);
        EXPECT_EQ(title, c.title);
    }
}

// Thousands of entries that point at one large value: the directory keeps where the value is, not a
// copy per entry, in each container that carries an EXIF block.
TEST_F(MetaDataParserTest, EntriesSharingOneValueHoldItOnce)
{
    const uint32_t entries = 3000;
    std::vector<uint8_t> value(16 << 10);
    for (size_t i = 0; i < value.size(); ++i)
        value[i] = uint8_t(i * 7);
    const std::vector<uint8_t> tiff = repeatedValueTiff(entries, 2000, false, 7, value);
    const std::pair<const char*, std::vector<uint8_t>> containers[] = {
        {"TIFF", tiff}, {"JPEG APP1", asJpeg(tiff)}, {"PNG eXIf", asExifBlock(tiff)}};
    for (const auto& [name, bytes] : containers) {
        SCOPED_TRACE(name);
        const uint64_t before = heapInUse();
        MetaDataParser p;
        ASSERT_EQ(p.parseMemory(bytes.data(), bytes.size()), 0);
        const uint64_t held = heapInUse() - before;
        EXPECT_LT(held, 16 * bytes.size())
            << "a copy per entry would hold " << uint64_t(entries) * value.size();

        const TiffDirectory& exif = p.exifDirectory();
        EXPECT_EQ(exif.tagOrder().size(), entries);
        for (uint32_t tag : {2000u, 2000u + entries - 1}) {
            std::vector<uint8_t> read;
            ASSERT_TRUE(exif.bytesOf(tag, read)) << tag;
            EXPECT_EQ(read, value) << tag;
            uint64_t position = 0, length = 0;
            ASSERT_TRUE(exif.valueLocation(tag, 7, position, length));
            EXPECT_EQ(length, value.size());
            EXPECT_TRUE(std::equal(value.begin(), value.end(), bytes.begin() + std::ptrdiff_t(position)));
        }
    }
}

// Values read again and again, beyond the block's own size, are left out with one line that says
// so; a sound file's values, each read once, never reach that.
TEST_F(MetaDataParserTest, ValuesReadAgainPastTheBlocksSizeAreLeftOut)
{
    std::vector<uint8_t> text(4 << 10, 'a');
    text.back() = 0;
    std::vector<uint8_t> iptc;
    for (int i = 0; i < 400; ++i)
        iptc.insert(iptc.end(), {0x1C, 2, 25, 0, 5, 'w', 'o', 'r', 'd', '0'});
    struct Case
    {
        const char* what;
        uint16_t tag;
        uint16_t type;
        std::vector<uint8_t> value;
        const char* property;
        std::string expected;
    };
    const Case cases[] = {
        {"a described text", 270, 2, text, "dc:description", std::string(text.size() - 1, 'a')},
        {"an IPTC record", 33723, 7, iptc, "dc:subject", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> block = repeatedValueTiff(2000, c.tag, true, c.type, c.value);
        oru::test::TestLogWriter log;
        MetaDataParser p;
        ASSERT_EQ(p.parseMemory(block.data(), block.size()), 0);
        std::string v;
        p.value(c.property, v);
        EXPECT_FALSE(v.empty());
        if (!c.expected.empty()) {
            EXPECT_EQ(v, c.expected);
        }
        EXPECT_EQ(log.countContaining("directory entries left out"), 1u);
    }

    oru::test::TestLogWriter log;
    ASSERT_EQ(parse(oru::test::sampleJpegHeader()), 0);
    EXPECT_EQ(log.countContaining("left out"), 0u);
}

// Tile lists of repeated entries grow only to the length one entry may have.
TEST_F(MetaDataParserTest, RepeatedTileListsStopAtOneEntrysLimit)
{
    std::vector<uint8_t> offsets;
    for (uint32_t i = 0; i < 1000; ++i)
        offsets.insert(offsets.end(), {uint8_t(i), uint8_t(i >> 8), 0, 0});
    // 150 entries of 1000 offsets each, in IFD0 of a TIFF: entries follow the header directly.
    const uint32_t entries = 150;
    const uint32_t valueAt = 8 + 2 + 12 * entries + 4;
    Bytes b(false);
    b.text("II").u16(42).u32(8).u16(entries);
    for (uint32_t i = 0; i < entries; ++i)
        b.u16(324).u16(4).u32(1000).u32(valueAt);
    b.u32(0).append(offsets);
    ASSERT_EQ(parse(b.data()), 0);
    const std::vector<uint32_t>& list = parser.imageSlot(0).tileOffsets;
    ASSERT_EQ(list.size(), 100000u);
    EXPECT_EQ(list[999], 999u);
    EXPECT_EQ(list[1000], 0u);
}

// A TIFF's XMP packet (tag 700) comes before its GPS directory: the position is the EXIF block's
// whatever the packet says, and a packet's alone, in either of its forms, where the block has none.
// The block's degrees once joined the packet's coordinate as a list of numbers.
TEST_F(MetaDataParserTest, ATiffsPositionIsItsExifBlocksWhateverItsPacketSays)
{
    auto packet = [](const std::string& attributes) {
        return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
               "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
               "<rdf:Description rdf:about='' xmlns:exif='http://ns.adobe.com/exif/1.0/'" +
               attributes + "/></rdf:RDF></x:xmpmeta>";
    };
    auto tiff = [](const std::string& xmp, bool withGps) {
        TiffBuilder t(false);
        const std::vector<uint8_t> bytes(xmp.begin(), xmp.end());
        std::vector<Entry> ifd0 = {{256, 3, 1, t.u16({8})}, {700, 1, uint32_t(bytes.size()), bytes}};
        if (withGps)
            ifd0.push_back({34853, 4, 1, t.u32({0})});
        t.directory(ifd0);
        if (withGps) {
            const uint32_t gps = t.directory({{1, 2, 2, TiffBuilder::ascii("N")},
                                              {2, 5, 3, t.u32({56, 1, 9, 1, 2158, 100})},
                                              {3, 2, 2, TiffBuilder::ascii("E")},
                                              {4, 5, 3, t.u32({10, 1, 12, 1, 2954, 100})}});
            t.patch(8 + 2 + 12 * 2 + 8, gps);
        }
        return t.bytes().data();
    };
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* latitude;
        const char* longitude;
    } cases[] = {
        {"another place in the packet",
         tiff(packet(" exif:GPSLatitude='27,20.42640S' exif:GPSLongitude='31,53.55300E'"), true),
         "56,9.35967N", "10,12.49233E"},
        {"a latitude alone in the packet", tiff(packet(" exif:GPSLatitude='27,20.42640S'"), true),
         "56,9.35967N", "10,12.49233E"},
        {"a phone's degrees, in a packet alone",
         tiff(packet(" exif:GPSLatitude='56.155995' exif:GPSLatitudeRef='N' exif:GPSLongitude='10.208205'"
                     " exif:GPSLongitudeRef='E'"),
              false),
         "56,9.35970N", "10,12.49230E"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MetaDataParser p;
        ASSERT_EQ(p.parseMemory(c.bytes.data(), c.bytes.size()), 0);
        std::string latitude, longitude;
        p.value("exif:GPSLatitude", latitude);
        p.value("exif:GPSLongitude", longitude);
        EXPECT_EQ(latitude, c.latitude);
        EXPECT_EQ(longitude, c.longitude);
        EXPECT_EQ(p.properties().count("exif:GPSLatitudeRef"), 0u);
        EXPECT_EQ(p.leftOut(), "");
    }
}

// A TIFF's damaged interoperability, GPS or Exif directory costs what it holds from the damage on,
// in whole groups, and the read goes on in the directory that points at it, as it does in a JPEG's
// EXIF block. A time whose date lay past the damage goes with it, never to be written on a day of
// nothing; a file that repeats a pointer to nothing is named in a few words, and every directory is
// still read once.
TEST_F(MetaDataParserTest, ADamagedDirectoryOfATiffCostsWhatItHoldsFromTheDamageOn)
{
    constexpr uint32_t kPastTheEnd = 0x7FFFFF00;
    // A GPS directory whose map datum (between its time and its date) lies past the end.
    auto gpsDirectory = [](TiffBuilder& t) {
        const uint32_t gps = t.directory({{1, 2, 2, TiffBuilder::ascii("N")},
                                          {2, 5, 3, t.u32({56, 1, 9, 1, 2158, 100})},
                                          {3, 2, 2, TiffBuilder::ascii("E")},
                                          {4, 5, 3, t.u32({10, 1, 12, 1, 2954, 100})},
                                          {7, 5, 3, t.u32({12, 1, 34, 1, 56, 1})},
                                          {18, 2, 8, TiffBuilder::ascii("WGS-84 ")},
                                          {29, 2, 11, TiffBuilder::ascii("2019:10:12")}});
        t.patch(gps + 2 + 12 * 5 + 8, kPastTheEnd);
        return gps;
    };
    auto gpsTiff = [&](bool jpeg) {
        TiffBuilder t(true);
        t.directory({{271, 2, 6, TiffBuilder::ascii("Phone")}, {34853, 4, 1, t.u32({0})}});
        t.patch(8 + 2 + 12 + 8, gpsDirectory(t));
        if (!jpeg)
            return t.bytes().data();
        Bytes block(true);
        block.text("Exif").zeros(2).append(t.bytes().data());
        Bytes j(true);
        j.u16(0xFFD8).append(oru::test::jpegSegment(0xFFE1, block.data()).data());
        j.u16(0xFFDA).u16(2).u16(0xFFD9);
        return j.data();
    };
    auto interoperabilityTiff = [] {
        TiffBuilder t(false);
        t.directory({{271, 2, 6, TiffBuilder::ascii("Phone")}, {34665, 4, 1, t.u32({0})}});
        const uint32_t exif = t.directory({{33434, 5, 1, t.u32({1, 250})},
                                           {40965, 4, 1, t.u32({0})},
                                           {42036, 2, 5, TiffBuilder::ascii("Lens")}});
        // The last directory of the file, which claims more entries than the file holds.
        const uint32_t interoperability = t.directory({{1, 2, 4, TiffBuilder::ascii("R98")}});
        t.patch(8 + 2 + 12 + 8, exif);
        t.patch(exif + 2 + 12 + 8, interoperability);
        std::vector<uint8_t> bytes = t.bytes().data();
        bytes[interoperability + 1] = 40;
        return bytes;
    };
    auto pointersToNothingTiff = [] {
        TiffBuilder t(false);
        std::vector<Entry> entries = {{271, 2, 6, TiffBuilder::ascii("Phone")}};
        for (int i = 0; i < 7; ++i)
            entries.push_back({34853, 4, 1, t.u32({kPastTheEnd})});
        t.directory(entries);
        return t.bytes().data();
    };
    const std::string gpsWords = "at exif:GPSMapDatum: it ends before a directory or a value it points at";
    const std::string nothing = "its GPS directory, as it lies past the end of the file; ";
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<const char*> kept, gone;
        std::string leftOut;
    } cases[] = {
        {"a TIFF's GPS directory damaged between its time and its date",
         gpsTiff(false),
         {"tiff:Make", "exif:GPSLatitude", "exif:GPSLongitude"},
         {"exif:GPSTimeStamp", "exif:GPSMapDatum"},
         "what its GPS directory holds from where it is damaged on (" + gpsWords +
             "); the GPS time, as its date cannot be read"},
        {"the same GPS directory in a JPEG's EXIF block",
         gpsTiff(true),
         {"tiff:Make", "exif:GPSLatitude", "exif:GPSLongitude"},
         {"exif:GPSTimeStamp", "exif:GPSMapDatum"},
         "what the GPS directory of its EXIF block holds from where it is damaged on (" + gpsWords +
             "); the GPS time, as its date cannot be read"},
        {"an interoperability directory damaged in the Exif directory",
         interoperabilityTiff(),
         {"tiff:Make", "exif:ExposureTime", "aux:Lens"},
         {},
         "what its interoperability directory holds from where it is damaged on (at an entry that lies "
         "past the end: it ends before a directory or a value it points at)"},
        {"seven GPS pointers to nothing",
         pointersToNothingTiff(),
         {"tiff:Make"},
         {},
         nothing + nothing + nothing + nothing + "what 3 more damaged directories hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MetaDataParser p;
        ASSERT_EQ(p.parseMemory(c.bytes.data(), c.bytes.size()), 0);
        for (const char* name : c.kept)
            EXPECT_EQ(p.properties().count(name), 1u) << name;
        for (const char* name : c.gone)
            EXPECT_EQ(p.properties().count(name), 0u) << name;
        EXPECT_EQ(p.leftOut(), c.leftOut);
        EXPECT_FALSE(p.leftOutOnlyByBounds());
    }
}
