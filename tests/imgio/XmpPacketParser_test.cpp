#include "imgio/MetaDataParser.h"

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

struct LogCapture : oru::debug::ILogWriter
{
    LogCapture() { oru::debug::addLogWriter(this); }
    ~LogCapture() override { oru::debug::removeLogWriter(this); }
    void write(const char*, int, int, const char* text) override { text_ += std::string(text) + "\n"; }
    std::string text_;
};

class XmpPacketParserTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { MetaDataParser::startToolkit(); }
    static void TearDownTestSuite() { MetaDataParser::stopToolkit(); }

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

std::vector<uint8_t> jpegWith(const std::string& packet)
{
    Bytes j(true);
    j.u16(0xFFD8);
    Bytes exif(true);
    exif.text("Exif").zeros(2).append(oru::test::sampleExifTiff());
    j.append(oru::test::jpegSegment(0xFFE1, exif.data()).data());
    Bytes xmp(true);
    xmp.text("http://ns.adobe.com/xap/1.0/").u8(0).text(packet);
    j.append(oru::test::jpegSegment(0xFFE1, xmp.data()).data());
    return j.data();
}

std::vector<uint8_t> tiffWith(const std::string& packet)
{
    TiffBuilder t(false);
    t.directory({{271, 2, 8, TiffBuilder::ascii("Gullcam")},
                 {700, 7, uint32_t(packet.size()), std::vector<uint8_t>(packet.begin(), packet.end())}});
    return t.bytes().data();
}

} // namespace

// A packet nested past the bound would take the toolkit's recursive parse through the stack: it is
// left out as a whole, and the file's other metadata is read as if it had no packet. The toolkit
// reads a control character or DEL as a blank, and so must the bound.
TEST_F(XmpPacketParserTest, NestingPastTheBoundLeavesThePacketOutAndKeepsTheRest)
{
    struct Container
    {
        const char* name;
        std::vector<uint8_t> (*wrap)(const std::string&);
        const char* key;
        const char* keyValue;
    };
    const Container containers[] = {{"JPEG", jpegWith, "tiff:Orientation", "6"},
                                    {"TIFF", tiffWith, "tiff:Make", "Gullcam"}};
    const std::string blanks[] = {" ", "\x01", std::string(1, '\0'), "\x0b", "\x7f"};
    for (const Container& c : containers)
        for (const std::string& blank : blanks)
            for (int depth : {kBound, kBound + 1, 440000}) {
                // The deep packet that crashed the toolkit, once per kind of byte.
                if (depth > kBound + 1 && (blank == " " || c.name != std::string("TIFF")))
                    continue;
                SCOPED_TRACE(std::string(c.name) + " nested " + std::to_string(depth) + ", blank " +
                             std::to_string(int(blank[0])));
                const std::vector<uint8_t> file = c.wrap(nestedPacket(depth, blank));
                MetaDataParser parser;
                ASSERT_EQ(parser.parseMemory(file.data(), file.size()), 0);
                EXPECT_EQ(value(parser, c.key), c.keyValue);
                const bool read = depth <= kBound;
                EXPECT_EQ(value(parser, "xmp:Rating"), read ? "4" : "");
                EXPECT_EQ(parser.leftOut(),
                          read ? "" : "the XMP packet, as its elements nest deeper than 256 levels");
            }
}

// Packets whose parse or walk would cost the toolkit far more than their size: too deep, too many
// properties side by side (also spread over prefixes of one namespace, or over many namespaces),
// paths of long names; and their real-sized counterparts, which are read.
TEST_F(XmpPacketParserTest, PacketsThatWouldCostTheSquareOfTheirSizeAreLeftOut)
{
    auto properties = [](int n, int prefixes, bool oneNamespace) {
        std::string d = "<rdf:Description rdf:about=''";
        for (int k = 0; k < prefixes; ++k)
            d += " xmlns:sq" + std::to_string(k) + "='http://side.example/" +
                 (oneNamespace ? "" : std::to_string(k)) + "'";
        d += ">";
        for (int i = 0; i < n; ++i) {
            const std::string name = "sq" + std::to_string(i % prefixes) + ":v" + std::to_string(i);
            d += "<" + name + ">1</" + name + ">";
        }
        return d + "</rdf:Description>";
    };
    auto packetOf = [](const std::string& descriptions) {
        return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
               "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>" +
               descriptions + "</rdf:RDF></x:xmpmeta>";
    };
    auto longNames = [](int depth, size_t nameLength) {
        const std::string name = "t:" + std::string(nameLength, 'n');
        std::string p = kHead;
        for (int i = 0; i < depth; ++i)
            p += "<" + name + " rdf:parseType='Resource'>";
        for (int i = 0; i < depth; ++i)
            p += "</" + name + ">";
        return p + kTail;
    };
    auto bag = [](int items) {
        std::string p = kHead + "<t:ancestors><rdf:Bag>";
        for (int i = 0; i < items; ++i)
            p += "<rdf:li>xmp.did:" + std::to_string(i) + "</rdf:li>";
        return p + "</rdf:Bag></t:ancestors>" + kTail;
    };
    struct Case
    {
        const char* what;
        std::string packet;
        const char* key;
        const char* why; // empty when the packet is read
    };
    const Case cases[] = {
        {"nested 100,000 deep", nestedPacket(100000), "xmp:Rating", "nest deeper than 256 levels"},
        {"20,000 properties of one namespace", packetOf(properties(20000, 1, true)), "sq0:v0",
         "side by side"},
        {"20,000 properties under 200 prefixes of one namespace", packetOf(properties(20000, 200, true)),
         "sq0:v0", "side by side"},
        {"20,000 namespaces of one property each", packetOf(properties(20000, 20000, false)), "sq0:v0",
         "side by side"},
        {"200 levels of 4 KB names", longNames(200, 4096), "xmp:Rating", "paths would take more than 64 MB"},
        {"300 properties of one namespace", packetOf(properties(300, 1, true)), "sq0:v0", ""},
        {"a bag of 20,000 items", bag(20000), "xmp:Rating", ""},
        {"a bag of 200,000 items", bag(200000), "xmp:Rating", "side by side"},
        {"200 levels of short names", longNames(200, 8), "xmp:Rating", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        MetaDataParser parser;
        EXPECT_EQ(parser.loadXMPData(c.packet), 0);
        if (*c.why) {
            EXPECT_EQ(value(parser, c.key), "");
            EXPECT_NE(log.text_.find(std::string("XMP packet left out: ")), std::string::npos) << log.text_;
            EXPECT_NE(log.text_.find(c.why), std::string::npos) << log.text_;
        } else
            EXPECT_NE(value(parser, c.key), "") << log.text_;
    }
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
        {"a bag of 400 bags of 256 keywords", keywords(400, 256), int(kMaxArrayItems),
         "dc:subject: 10000 of 102400 items kept"},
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
        EXPECT_EQ(std::count(subject.begin(), subject.end(), '\x1F') + 1, c.keywords);
        EXPECT_EQ(subject.substr(0, 6), "k0\x1F"
                                        "k1\x1F");
        EXPECT_EQ(value(parser, "t:note"), "");
        EXPECT_EQ(parser.leftOut().substr(0, std::string(c.leftOut).size()), c.leftOut);
    }
}

} // namespace xmp_packet_parser_test
