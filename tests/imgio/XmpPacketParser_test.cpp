#include "imgio/MetaDataParser.h"

#include "imgio/XmpHelper.h"

#include "MetadataFixtures.h"
#include "debug/ILogWriter.h"
#include "debug/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace xmp_packet_parser_test {

using namespace oru::metadata;
using oru::test::Bytes;
using oru::test::TiffBuilder;

namespace {

// The deepest nesting read.
constexpr int kBound = 256;

class XmpPacketParserTest : public ::testing::Test
{
protected:
    static std::string value(const MetaDataParser& parser, const std::string& name)
    {
        std::string v;
        parser.value(name, v);
        return v;
    }
};

const std::string kHead =
    "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
    "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
    "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmlns:t='http://t.example/'"
    " xmp:Rating='4'>";
const std::string kTail = "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";

// A rating beside structures nested so that the packet's elements reach `depth` levels, with
// `blank` before each structure's attribute and the description's first.
std::string nestedPacket(int depth, const std::string& blank = " ")
{
    const int structures = depth - 4; // x:xmpmeta, rdf:RDF, rdf:Description and the innermost field
    std::string p = kHead;
    p.replace(p.find(" rdf:about="), 1, blank);
    for (int i = 0; i < structures; ++i)
        p += "<t:s" + blank + "rdf:parseType='Resource'>";
    p += "<t:v>deep</t:v>";
    for (int i = 0; i < structures; ++i)
        p += "</t:s>";
    return p + kTail;
}

std::vector<uint8_t> tiffWith(const std::string& packet)
{
    TiffBuilder t(false);
    t.directory({{271, 2, 8, TiffBuilder::ascii("Gullcam")},
                 {700, 7, uint32_t(packet.size()), std::vector<uint8_t>(packet.begin(), packet.end())}});
    return t.bytes().data();
}

// The limits the XMP helper runs under for one test, and the defaults again after it.
struct HelperLimits
{
    HelperLimits(std::uint64_t megabytes, unsigned seconds)
    {
        XmpHelperLimits limits;
        limits.memoryBytes = megabytes << 20;
        limits.seconds = seconds;
        setXmpHelperLimits(limits);
    }
    ~HelperLimits() { resetXmpHelperLimits(); }
};

std::string properties(int n)
{
    std::string p = kHead;
    for (int i = 0; i < n; ++i)
        p += "<t:v" + std::to_string(i) + ">1</t:v" + std::to_string(i) + ">";
    return p + kTail;
}

} // namespace

// Whatever a packet makes the toolkit do, it does it in the helper within its limits: a packet the
// toolkit reads cheaply is read, however it is shaped, and one that passes the limits or the bounds
// on the toolkit's tree is left out as a whole with the reason, while the file's other metadata is
// read as if it had no packet.
TEST_F(XmpPacketParserTest, PacketsAreReadWithinTheHelpersLimitsOrLeftOutWithTheReason)
{
    std::string namespaces = kHead;
    for (int i = 0; i <= 1000; ++i)
        namespaces += "<t:s" + std::to_string(i) + " xmlns:q" + std::to_string(i) + "='http://q.example/" +
                      std::to_string(i) + "/' rdf:parseType='Resource'><q" + std::to_string(i) + ":v>1</q" +
                      std::to_string(i) + ":v></t:s" + std::to_string(i) + ">";
    namespaces += kTail;
    std::string cdata = nestedPacket(440000);
    cdata = kHead + "<t:n><![CDATA[" +
            cdata.substr(kHead.size(), cdata.size() - kHead.size() - kTail.size()) + "]]></t:n>" + kTail;
    std::string repaired = kHead;
    repaired.replace(repaired.find(" xmp:Rating='4'"), 15, " xmp:Rating='4' xmp:Rating='5'");
    for (int i = 0; i < 200; ++i)
        repaired +=
            "<t:v" + std::to_string(i) + ">" + std::string(18000, '>') + "</t:v" + std::to_string(i) + ">";
    repaired += kTail;
    struct Case
    {
        const char* what;
        std::string packet;
        std::uint64_t megabytes;
        unsigned seconds;
        const char* leftOut; // its beginning; empty when the packet is read
    };
    const Case cases[] = {
        {"nested 257 deep", nestedPacket(kBound + 1), 512, 10, ""},
        {"4 Mi '>' in one text", kHead + "<t:n>" + std::string(4 << 20, '>') + "</t:n>" + kTail, 128, 10,
         "t:n: a text of 4096 KB left out"},
        {"nested 440,000 deep inside a CDATA section", cdata, 128, 10, "t:n: a text of"},
        {"a repeated rating before 200 texts of 18,000 '>'", repaired, 128, 10, ""},
        {"300,000 properties, 64 MB", properties(300000), 64, 10,
         "the XMP packet but its xmp:Rating, as the XMP helper went over its memory (64 MB)"},
        {"300,000 properties, 1 s", properties(300000), 1024, 1,
         "the XMP packet but its xmp:Rating, as the XMP helper went over its time (1 s)"},
        {"nested 440,000 deep", nestedPacket(440000), 512, 10,
         "the XMP packet but its xmp:Rating, as the XMP helper "},
        {"1,001 namespaces", namespaces, 512, 10,
         "the XMP packet but its xmp:Rating, as it declares more than 1000 namespaces"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HelperLimits limits(c.megabytes, c.seconds);
        const std::vector<uint8_t> file = tiffWith(c.packet);
        MetaDataParser parser;
        ASSERT_EQ(parser.parseMemory(file.data(), file.size()), 0);
        EXPECT_EQ(value(parser, "tiff:Make"), "Gullcam");
        // What the photographer wrote comes through a packet left out.
        EXPECT_EQ(value(parser, "xmp:Rating"), "4");
        EXPECT_EQ(parser.leftOut().substr(0, std::string(c.leftOut).size()), c.leftOut) << parser.leftOut();
    }
}

// A packet in UTF-16, either byte order, with or without its byte order mark, is read as the toolkit
// reads it, in a file and handed over alone.
TEST_F(XmpPacketParserTest, UTF16PacketsAreRead)
{
    const std::string text = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                             "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                             "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                             "rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title><rdf:Alt>"
                             "<rdf:li xml:lang='x-default'>Harbour at dawn</rdf:li></rdf:Alt></dc:title>"
                             "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    auto utf16 = [&text](bool bigEndian, bool mark) {
        std::string out = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
        for (char c : text) {
            out += bigEndian ? std::string(1, '\0') + c : std::string(1, c) + '\0';
        }
        return out;
    };
    for (const bool bigEndian : {false, true})
        for (const bool mark : {false, true}) {
            SCOPED_TRACE(std::string(bigEndian ? "big" : "little") + "-endian" + (mark ? ", marked" : ""));
            const std::string packet = utf16(bigEndian, mark);
            MetaDataParser alone;
            EXPECT_EQ(alone.loadXMPData(packet), 0);
            EXPECT_EQ(value(alone, "dc:title"), "Harbour at dawn");
            const std::vector<uint8_t> file = tiffWith(packet);
            MetaDataParser inFile;
            ASSERT_EQ(inFile.parseMemory(file.data(), file.size()), 0);
            EXPECT_EQ(value(inFile, "dc:title"), "Harbour at dawn");
            EXPECT_EQ(inFile.leftOut(), "");
        }
}

// A packet in UTF-32, either byte order, with or without its mark, is read as UTF-8, which the
// toolkit takes; one with a unit that is no character is named, and the file's other metadata kept.
// Such packets used to be left out without a word.
TEST_F(XmpPacketParserTest, UTF32PacketsAreReadOrNamed)
{
    const std::u32string text =
        U"<?xpacket begin='\uFEFF' id='W5M0MpCehiHzreSzNTczkc9d'?>"
        U"<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
        U"xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
        U"rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title><rdf:Alt>"
        U"<rdf:li xml:lang='x-default'>Harbour at dawn \u00E9 \U0001F985</rdf:li></rdf:Alt>"
        U"</dc:title></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    auto utf32 = [](const std::u32string& t, bool bigEndian, bool mark) {
        std::string out;
        for (char32_t c : (mark ? U"\uFEFF" : U"") + t)
            for (int i = 0; i < 4; ++i)
                out += char(c >> (bigEndian ? 24 - 8 * i : 8 * i) & 0xFF);
        return out;
    };
    const std::string title = "Harbour at dawn \xC3\xA9 \xF0\x9F\xA6\x85";
    for (const bool bigEndian : {false, true})
        for (const bool mark : {false, true}) {
            SCOPED_TRACE(std::string(bigEndian ? "big" : "little") + "-endian" + (mark ? ", marked" : ""));
            const std::string packet = utf32(text, bigEndian, mark);
            MetaDataParser alone;
            EXPECT_EQ(alone.loadXMPData(packet), 0);
            EXPECT_EQ(value(alone, "dc:title"), title);
            const std::vector<uint8_t> file = tiffWith(packet);
            MetaDataParser inFile;
            ASSERT_EQ(inFile.parseMemory(file.data(), file.size()), 0);
            EXPECT_EQ(value(inFile, "dc:title"), title);
            EXPECT_EQ(inFile.leftOut(), "");
        }
    std::u32string broken = text;
    broken[10] = char32_t(0x110000);
    const std::vector<uint8_t> file = tiffWith(utf32(broken, false, false));
    MetaDataParser parser;
    ASSERT_EQ(parser.parseMemory(file.data(), file.size()), 0);
    EXPECT_EQ(value(parser, "tiff:Make"), "Gullcam");
    EXPECT_EQ(value(parser, "dc:title"), "");
    EXPECT_EQ(parser.leftOut(),
              "an XMP packet, as its UTF-32 text holds the unit 00110000, which is no character, at byte 40");
}

// An array past the bounds keeps its first items and a text too long to keep is left out, while the
// rest of the packet is read. A list of 100,000 items or more, nested so that the toolkit reads it,
// used to make the whole packet vanish: title, rating and all.
TEST_F(XmpPacketParserTest, ArraysAndTextsPastTheBoundsAreCutAndTheRestIsKept)
{
    const std::string dc = " xmlns:dc='http://purl.org/dc/elements/1.1/'";
    const std::string title =
        "<dc:title" + dc +
        "><rdf:Alt><rdf:li xml:lang='x-default'>Harbour at dawn</rdf:li></rdf:Alt></dc:title>";
    auto keywords = [&dc](int bags, int itemsEach) {
        std::string p = "<dc:subject" + dc + "><rdf:Bag>";
        for (int b = 0; b < bags; ++b) {
            p += itemsEach ? "<rdf:li><rdf:Bag>" : "";
            for (int i = 0; i < std::max(itemsEach, 1); ++i)
                p += "<rdf:li>k" + std::to_string(b * std::max(itemsEach, 1) + i) + "</rdf:li>";
            p += itemsEach ? "</rdf:Bag></rdf:li>" : "";
        }
        return p + "</rdf:Bag></dc:subject>";
    };
    struct Case
    {
        const char* what;
        std::string body;
        int keywords; // kept
        const char* leftOut;
    };
    const Case cases[] = {
        // Kept as the bags they are, as many whole as a list's nodes allow (each bag with its 256).
        {"a bag of 400 bags of 256 keywords", keywords(400, 256), 194 * 256,
         "dc:subject: 194 of 400 items kept"},
        {"a bag of one keyword more than the bound", keywords(int(kMaxArrayItems) + 1, 0),
         int(kMaxArrayItems), "dc:subject: 10000 of 10001 items kept"},
        {"a note one byte too long",
         "<t:note>" + std::string(kMaxPropertyBytes + 1, 'n') + "</t:note>" + keywords(3, 0), 3,
         "t:note: a text of 1025 KB left out"},
        {"a bag at the bound", keywords(int(kMaxArrayItems), 0), int(kMaxArrayItems), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MetaDataParser parser;
        ASSERT_EQ(parser.loadXMPData(kHead + title + c.body + kTail), 0);
        EXPECT_EQ(value(parser, "xmp:Rating"), "4");
        EXPECT_EQ(value(parser, "dc:title"), "Harbour at dawn");
        const std::string subject = value(parser, "dc:subject");
        const PropertyValue* stored =
            parser.properties().count("dc:subject") ? &parser.properties().at("dc:subject") : nullptr;
        const std::vector<XmpNode> nodes = stored ? stored->nodes : std::vector<XmpNode>();
        if (stored && stored->kind == ValueKind::Tree) {
            EXPECT_EQ(
                std::count_if(nodes.begin(), nodes.end(), [](const XmpNode& n) { return !n.value.empty(); }),
                c.keywords);
            EXPECT_EQ(nodes[2].path + "=" + nodes[2].value, "[1][1]=k0");
        } else {
            EXPECT_EQ(std::count(subject.begin(), subject.end(), '\x1F') + 1, c.keywords);
            EXPECT_EQ(subject.substr(0, 6), "k0\x1F"
                                            "k1\x1F");
        }
        EXPECT_EQ(value(parser, "t:note"), "");
        EXPECT_EQ(parser.leftOut().substr(0, std::string(c.leftOut).size()), c.leftOut);
    }
}

} // namespace xmp_packet_parser_test
