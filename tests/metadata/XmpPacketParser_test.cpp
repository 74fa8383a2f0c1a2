#include "metadata/MetaDataParser.h"

#include "metadata/XmpHelper.h"

#include "debug/ILogWriter.h"
#include "debug/Log.h"
#include "metadata/MetadataFixtures.h"
#include "util/Md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <sys/stat.h>
#include <unistd.h>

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

// A stand-in for the helper, a shell script in a folder of its own, used until the end of the scope.
struct StandIn
{
    explicit StandIn(const std::string& script, unsigned seconds = 60)
    {
        char name[] = "/tmp/oru_xmp_packet_test_XXXXXX";
        folder = ::mkdtemp(name);
        XmpHelperLimits limits;
        limits.seconds = seconds;
        limits.program = folder + "/" + kXmpHelperName;
        std::ofstream(limits.program) << "#!/bin/sh\n" << script << "\n";
        ::chmod(limits.program.c_str(), 0755);
        setXmpHelperLimits(limits);
    }
    ~StandIn()
    {
        resetXmpHelperLimits();
        std::filesystem::remove_all(folder);
    }
    std::string folder;
};

// The real helper, killed on the read of a packet (a read of nothing it answers).
std::string killedOnRead()
{
    return "if [ \"${11}\" = read ] && [ -n \"$(head -c 1)\" ]; then kill -9 $$; fi\nexec '" + xmpHelperPath() +
           "' \"$@\"";
}

const std::string kRdfHead = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                             "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>";
const std::string kNamespaces =
    " xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:xmp='http://ns.adobe.com/xap/1.0/'"
    " xmlns:exif='http://ns.adobe.com/exif/1.0/' xmlns:lr='http://ns.adobe.com/lightroom/1.0/'"
    " xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/'";

std::string alt(const std::string& name, const std::vector<std::pair<std::string, std::string>>& texts)
{
    std::string p = "<" + name + "><rdf:Alt>";
    for (const auto& [lang, text] : texts)
        p += "<rdf:li xml:lang='" + lang + "'>" + text + "</rdf:li>";
    return p + "</rdf:Alt></" + name + ">";
}

std::string list(const std::string& name, const char* kind, const std::vector<std::string>& items)
{
    std::string p = "<" + name + "><rdf:" + kind + ">";
    for (const std::string& item : items)
        p += "<rdf:li>" + item + "</rdf:li>";
    return p + "</rdf:" + kind + "></" + name + ">";
}

std::vector<std::string> numbered(const std::string& stem, int n)
{
    std::vector<std::string> items;
    for (int i = 1; i <= n; ++i)
        items.push_back(stem + std::to_string(i));
    return items;
}

// A text in several languages as the store holds it: "lang=text" each, in order; a plain text as it is.
std::string languages(const MetaDataParser& parser, const std::string& name)
{
    const auto found = parser.properties().find(name);
    if (found == parser.properties().end())
        return "";
    if (found->second.kind != ValueKind::Tree)
        return found->second.joined();
    const std::vector<XmpNode>& nodes = found->second.nodes;
    std::string out;
    for (std::size_t i = 1; i + 1 < nodes.size(); i += 2)
        out += (out.empty() ? "" : " ") + nodes[i + 1].value + "=" + nodes[i].value;
    return out;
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

// A packet the toolkit cannot read as it stands keeps what the repair can read of it, names what the
// repair left out, and where the repair keeps nothing still gives the photographer's fields (read with
// the prefixes as written where the packet never declares them). Such packets used to lose all their
// XMP without a word: the toolkit's object, once it had failed one parse, read the next as empty.
TEST_F(XmpPacketParserTest, APacketTheToolkitRefusesIsRepairedOrGivesThePhotographersFields)
{
    const std::string body = alt("dc:title", {{"x-default", "Harbour at dawn"}, {"de", "Hafen im Morgengrauen"}}) +
                             list("dc:subject", "Bag", {"harbour", "dawn", "boats"});
    struct Case
    {
        const char* what;
        std::string packet;
        const char* title; // its languages, as `languages` gives them, or its text
        const char* leftOut;
    };
    const Case cases[] = {
        {"an attribute of an undeclared prefix on x:xmpmeta, as older tools write",
         "<x:xmpmeta xmlns:x='adobe:ns:meta/' x:xmptk='XMP toolkit 2.9.1-13' iX:version='1.0'><rdf:RDF "
         "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about=''" +
             kNamespaces + " xmp:Rating='4'>" + body + "</rdf:Description></rdf:RDF></x:xmpmeta>",
         "x-default=Harbour at dawn de=Hafen im Morgengrauen", ""},
        {"a document type whose entity the title uses",
         "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><!DOCTYPE x:xmpmeta [<!ENTITY place 'Harbour'>]>" +
             kRdfHead + "<rdf:Description rdf:about=''" + kNamespaces + " xmp:Rating='4'>" +
             alt("dc:title", {{"x-default", "&place; at dawn"}}) +
             list("dc:subject", "Bag", {"harbour", "dawn", "boats"}) + "</rdf:Description></rdf:RDF></x:xmpmeta>",
         "", "dc:title (unreadable) of an XMP packet, which the XMP toolkit cannot read as it stands (DOCTYPE is "
             "not allowed)"},
        {"every property of an undeclared prefix",
         kRdfHead + "<rdf:Description rdf:about=''><xmp:Rating>4</xmp:Rating>" + body +
             "</rdf:Description></rdf:RDF></x:xmpmeta>",
         "x-default=Harbour at dawn de=Hafen im Morgengrauen", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool alone : {true, false}) {
            SCOPED_TRACE(alone ? "given alone" : "in a TIFF");
            MetaDataParser parser;
            const std::vector<uint8_t> file = tiffWith(c.packet);
            ASSERT_EQ(alone ? parser.loadXMPData(c.packet) : parser.parseMemory(file.data(), file.size()), 0);
            EXPECT_EQ(value(parser, "xmp:Rating"), "4");
            EXPECT_EQ(value(parser, "dc:subject"), "harbour\x1F"
                                                   "dawn\x1F"
                                                   "boats");
            EXPECT_EQ(languages(parser, "dc:title"), c.title);
            EXPECT_EQ(parser.leftOut(), c.leftOut);
        }
    }
}

namespace {

// A JPEG whose EXIF block holds `exifEntries`, whose IPTC record holds `datasets` (key, text) and
// whose XMP segment holds `packet`.
std::vector<uint8_t> jpegOf(const std::vector<oru::test::Entry>& exifEntries,
                            const std::vector<std::pair<uint8_t, std::string>>& datasets, const std::string& packet)
{
    Bytes j(true);
    j.u16(0xFFD8);
    TiffBuilder exifTiff(false);
    exifTiff.directory(exifEntries);
    Bytes exif(true);
    exif.text("Exif").zeros(2).append(exifTiff.bytes().data());
    j.append(oru::test::jpegSegment(0xFFE1, exif.data()).data());
    Bytes iptc(true);
    for (const auto& [key, text] : datasets)
        iptc.u8s({0x1C, 2, key}).u16(uint32_t(text.size())).text(text);
    Bytes ps(true);
    ps.text("Photoshop 3.0").u8(0).text("8BIM").u16(1028).u16(0).u32(uint32_t(iptc.size())).append(iptc.data());
    j.append(oru::test::jpegSegment(0xFFED, ps.data()).data());
    Bytes xmp(true);
    xmp.text("http://ns.adobe.com/xap/1.0/").u8(0).text(packet);
    j.append(oru::test::jpegSegment(0xFFE1, xmp.data()).data());
    j.u16(0xFFDA).u16(2).zeros(16).u16(0xFFD9);
    return j.data();
}

// A camera JPEG a photo manager tagged: the camera's placeholder description in EXIF, older IPTC
// keywords, title and city, then the XMP packet with the photographer's own, several in several
// languages.
std::vector<uint8_t> taggedCameraJpeg()
{
    std::vector<std::pair<uint8_t, std::string>> datasets;
    for (const std::string& keyword : numbered("old", 12))
        datasets.emplace_back(25, keyword);
    datasets.emplace_back(5, "Old title");
    datasets.emplace_back(90, "Oldtown");
    const std::string packet =
        kRdfHead + "<rdf:Description rdf:about=''" + kNamespaces + " xmp:Rating='5' photoshop:City='Kyle'>" +
        alt("dc:title", {{"de", "Rotmilan"}, {"fr", "Milan royal"}, {"x-default", "Red kite"}}) +
        alt("dc:description", {{"x-default", "A kite over the moor"}, {"de", "Ein Milan über dem Moor"}}) +
        alt("dc:rights", {{"x-default", "R. S."}}) + list("dc:subject", "Bag", numbered("kw", 20)) +
        list("dc:creator", "Seq", {"R. S."}) + "</rdf:Description></rdf:RDF></x:xmpmeta>";
    return jpegOf({{270, 2, 23, TiffBuilder::ascii("OLYMPUS DIGITAL CAMERA")},
                   {271, 2, 8, TiffBuilder::ascii("Gullcam")}},
                  datasets, packet);
}

} // namespace

// A helper killed on a photograph's read gives the photographer's fields as a whole read of the packet
// does: every language of a text, and the packet's values over the camera's placeholder and the older
// IPTC record. The fallback used to keep the default language alone and let EXIF and IPTC win.
TEST_F(XmpPacketParserTest, AHelperKilledOnAReadKeepsThePhotographersFieldsAsAWholeReadDoes)
{
    const std::vector<uint8_t> file = taggedCameraJpeg();
    MetaDataParser whole;
    ASSERT_EQ(whole.parseMemory(file.data(), file.size()), 0);
    ASSERT_EQ(whole.leftOut(), "");
    EXPECT_EQ(languages(whole, "dc:title"), "x-default=Red kite fr=Milan royal de=Rotmilan");
    MetaDataParser fallback;
    {
        StandIn helper(killedOnRead());
        ASSERT_EQ(fallback.parseMemory(file.data(), file.size()), 0);
    }
    for (const char* name : {"dc:title", "dc:description", "dc:rights", "dc:subject", "dc:creator",
                             "photoshop:City", "xmp:Rating", "tiff:Make"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(whole.properties().count(name));
        ASSERT_TRUE(fallback.properties().count(name));
        EXPECT_EQ(fallback.properties().at(name), whole.properties().at(name));
    }
    EXPECT_EQ(fallback.leftOut(), "the XMP packet but its xmp:Rating, photoshop:City, dc:title, dc:description, "
                                  "dc:rights, dc:subject and dc:creator, as the XMP helper ended on signal 9 (Killed)");
}

namespace {

// A JPEG with the camera's software in EXIF, an older IPTC city, country and by-line, and `packet`.
std::vector<uint8_t> jpegOverOlderRecords(const std::string& packet)
{
    return jpegOf({{271, 2, 8, TiffBuilder::ascii("Gullcam")}, {305, 2, 11, TiffBuilder::ascii("Gullcam 1.0")}},
                  {{80, "Old Byline"}, {90, "Bordeaux"}, {101, "Spain"}}, packet);
}

} // namespace

// A packet the toolkit refuses keeps at least what a helper killed on it keeps, the packet's values
// over the older EXIF and IPTC ones as on a whole read: prefixes a web editor uses without declaring
// them are read as the namespaces they are known under, and what the repair still leaves out comes
// from the photographer's fields where they hold it. Those properties used to be left out, and the
// older IPTC city, by-line and EXIF software took their place.
TEST_F(XmpPacketParserTest, APacketTheToolkitRefusesKeepsWhatAKilledHelpersReadKeeps)
{
    const std::string dc = " xmlns:dc='http://purl.org/dc/elements/1.1/'";
    const std::string fields = list("lr:hierarchicalSubject", "Bag", {"Places|Lacanau"}) +
                               "<photoshop:City>Lacanau</photoshop:City><photoshop:Country>France</photoshop:Country>";
    struct Case
    {
        const char* what;
        std::string packet;
        std::map<std::string, std::string> values; // besides rating, label, city, country and hierarchy
        const char* leftOut;
    };
    const Case cases[] = {
        {"prefixes used without a declaration",
         kRdfHead + "<rdf:Description rdf:about=''" + dc +
             " xmp:Rating='4' xmp:Label='Red' xmp:CreatorTool='Web editor'>" + fields +
             "<photoshop:Credit>R. S.</photoshop:Credit>" + list("dc:creator", "Seq", {"R. S."}) +
             "</rdf:Description></rdf:RDF></x:xmpmeta>",
         {{"xmp:CreatorTool", "Web editor"}, {"photoshop:Credit", "R. S."}, {"dc:creator", "R. S."}},
         ""},
        {"a document type whose entity one creator uses",
         "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><!DOCTYPE x:xmpmeta [<!ENTITY who 'A. B.'>]>" +
             kRdfHead + "<rdf:Description rdf:about=''" + kNamespaces +
             " xmp:Rating='4' xmp:Label='Red'>" + fields + list("dc:creator", "Seq", {"&who;", "R. S."}) +
             "</rdf:Description></rdf:RDF></x:xmpmeta>",
         {{"dc:creator", "R. S."}},
         "dc:creator (its items that use an entity of the document type) of an XMP packet, which the XMP "
         "toolkit cannot read as it stands (DOCTYPE is not allowed)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = jpegOverOlderRecords(c.packet);
        MetaDataParser refused;
        ASSERT_EQ(refused.parseMemory(file.data(), file.size()), 0);
        MetaDataParser killed;
        {
            StandIn helper(killedOnRead());
            ASSERT_EQ(killed.parseMemory(file.data(), file.size()), 0);
        }
        std::map<std::string, std::string> values = c.values;
        values.insert({{"xmp:Rating", "4"},
                       {"xmp:Label", "Red"},
                       {"photoshop:City", "Lacanau"},
                       {"photoshop:Country", "France"},
                       {"lr:hierarchicalSubject", "Places|Lacanau"}});
        for (const auto& [name, v] : values) {
            EXPECT_EQ(value(refused, name), v) << name;
            if (name != "xmp:CreatorTool" && name != "photoshop:Credit") {
                EXPECT_EQ(value(killed, name), v) << name << " (the killed helper's read)";
            }
        }
        EXPECT_EQ(value(refused, "tiff:Make"), "Gullcam");
        EXPECT_EQ(refused.leftOut(), c.leftOut);
    }
}

// Every cut names the bound that made it, the bound of a list's nodes and of a packet's too. A History
// of 12,000 events used to be named as cut by the bounds of items and bytes, which it was within.
TEST_F(XmpPacketParserTest, EveryCutNamesTheBoundThatMadeIt)
{
    std::string events;
    for (int i = 0; i < 12000; ++i)
        events += "<rdf:li rdf:parseType='Resource'><stEvt:action>saved</stEvt:action><stEvt:instanceID>" +
                  std::to_string(i) + "</stEvt:instanceID><stEvt:when>2020-01-01</stEvt:when>"
                  "<stEvt:softwareAgent>Editor</stEvt:softwareAgent><stEvt:changed>/</stEvt:changed></rdf:li>";
    const std::string history = "<xmpMM:History xmlns:xmpMM='http://ns.adobe.com/xap/1.0/mm/' "
                                "xmlns:stEvt='http://ns.adobe.com/xap/1.0/sType/ResourceEvent#'><rdf:Seq>" +
                                events + "</rdf:Seq></xmpMM:History>";
    std::string keywords = "<dc:subject xmlns:dc='http://purl.org/dc/elements/1.1/'><rdf:Bag>";
    for (const std::string& k : numbered("k", 10001))
        keywords += "<rdf:li>" + k + "</rdf:li>";
    keywords += "</rdf:Bag></dc:subject>";
    struct Case
    {
        const char* what;
        std::string body;
        const char* leftOut;
    };
    const Case cases[] = {
        {"a History of 12,000 events of five fields", history,
         "xmpMM:History: 8333 of 12000 items kept (the bound: 50000 nodes a list)"},
        {"a bag of 10,001 keywords", keywords,
         "dc:subject: 10000 of 10001 items kept (the bound: 10000 items)"},
        {"a text one byte past the bound", "<t:note>" + std::string(kMaxPropertyBytes + 1, 'n') + "</t:note>",
         "t:note: a text of 1025 KB left out (the bound: 1024 KB a property)"},
        {"both", "<t:note>" + std::string(kMaxPropertyBytes + 1, 'n') + "</t:note>" + history,
         "t:note: a text of 1025 KB left out; xmpMM:History: 8333 of 12000 items kept (the bounds: 1024 KB a "
         "property, 50000 nodes a list)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MetaDataParser parser;
        ASSERT_EQ(parser.loadXMPData(kHead + c.body + kTail), 0);
        EXPECT_EQ(value(parser, "xmp:Rating"), "4");
        EXPECT_EQ(parser.leftOut(), c.leftOut);
    }
}

// The pass over the photographer's fields, which serves a packet the helper cannot read, keeps them
// and names what it leaves out with its size, however many properties the packet holds; a packet
// that declares a document type keeps its fields but the text that uses its entity. The pass used to
// spend the square of the packet on its names (minutes for 100,000 made-up GPS attributes), make
// a note of all of them, drop long texts without a word, name a 5 MB text "64 KB", and keep nothing
// of a packet with a document type.
TEST_F(XmpPacketParserTest, ThePhotographersFieldsOfAPacketTheHelperCannotReadAreKeptOrNamed)
{
    std::string made;
    for (int i = 0; i < 10000; ++i)
        made += " exif:GPSX" + std::to_string(i) + "='1'";
    const std::string description = "<rdf:Description rdf:about=''" + kNamespaces + " xmp:Rating='4'";
    const std::string keywords = list("dc:subject", "Bag", {"harbour", "dawn"});
    struct Case
    {
        const char* what;
        std::string packet;
        std::map<std::string, std::string> values;
        const char* leftOut;
    };
    const Case cases[] = {
        {"10,000 made-up GPS attributes beside a position",
         kRdfHead + description + made + " exif:GPSLatitude='57,16.5N' exif:GPSLongitude='5,42.1W'>" + keywords +
             "</rdf:Description></rdf:RDF></x:xmpmeta>",
         {{"exif:GPSLatitude", "57,16.5N"}, {"exif:GPSLongitude", "5,42.1W"}, {"exif:GPSX0", ""}},
         "the XMP packet but its xmp:Rating, exif:GPSLatitude, exif:GPSLongitude and dc:subject, as the XMP helper "
         "ended on signal 9 (Killed)"},
        {"a 3 MB title, a 2 MB hierarchical keyword and a 5 MB label",
         kRdfHead + description + ">" + alt("dc:title", {{"x-default", std::string(3 << 20, 't')}}) +
             list("lr:hierarchicalSubject", "Bag", {std::string(2 << 20, 'h')}) + "<xmp:Label>" +
             std::string(5 << 20, 'l') + "</xmp:Label>" + keywords + "</rdf:Description></rdf:RDF></x:xmpmeta>",
         {{"dc:title", ""}, {"lr:hierarchicalSubject", ""}, {"xmp:Label", ""}},
         "dc:title: a text of 3072 KB left out; lr:hierarchicalSubject: a text of 2048 KB left out; xmp:Label: a "
         "text of 5120 KB left out (the bound: 1024 KB a property); the XMP packet but its xmp:Rating and "
         "dc:subject, as the XMP helper ended on signal 9 (Killed)"},
        {"a document type whose entity the title uses",
         "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><!DOCTYPE x:xmpmeta [<!ENTITY place 'Harbour'>]>" +
             kRdfHead + description + ">" +
             alt("dc:title", {{"x-default", "&place; at dawn"}}) + keywords + "</rdf:Description></rdf:RDF></x:xmpmeta>",
         {{"dc:title", ""}},
         "the XMP packet but its xmp:Rating and dc:subject, as the XMP helper ended on signal 9 (Killed)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = tiffWith(c.packet);
        MetaDataParser parser;
        {
            StandIn helper(killedOnRead());
            ASSERT_EQ(parser.parseMemory(file.data(), file.size()), 0);
        }
        EXPECT_EQ(value(parser, "tiff:Make"), "Gullcam");
        EXPECT_EQ(value(parser, "xmp:Rating"), "4");
        EXPECT_EQ(value(parser, "dc:subject"), "harbour\x1F"
                                               "dawn");
        for (const auto& [name, v] : c.values)
            EXPECT_EQ(value(parser, name), v) << name;
        EXPECT_EQ(parser.leftOut(), c.leftOut);
    }
}

namespace {

// A JPEG whose main packet holds a rating and points at its extended packet, given in one part.
std::vector<uint8_t> jpegWithExtended(const std::string& extended)
{
    std::string guid = oru::util::bufferMd5(extended.data(), int32_t(extended.size())).toString();
    std::transform(guid.begin(), guid.end(), guid.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    const std::string main = kRdfHead + "<rdf:Description rdf:about=''" + kNamespaces +
                             " xmlns:xmpNote='http://ns.adobe.com/xmp/note/' xmp:Rating='4' "
                             "xmpNote:HasExtendedXMP='" + guid + "'/></rdf:RDF></x:xmpmeta>";
    Bytes j(true);
    j.u16(0xFFD8);
    Bytes xmp(true);
    xmp.text("http://ns.adobe.com/xap/1.0/").u8(0).text(main);
    j.append(oru::test::jpegSegment(0xFFE1, xmp.data()).data());
    Bytes part(true);
    part.text("http://ns.adobe.com/xmp/extension/").u8(0).text(guid).u32(uint32_t(extended.size())).u32(0).text(extended);
    j.append(oru::test::jpegSegment(0xFFE1, part.data()).data());
    j.u16(0xFFDA).u16(2).zeros(16).u16(0xFFD9);
    return j.data();
}

} // namespace

// An extended packet with a document type keeps what can be read of it beside the main packet, and
// the note names what it left out. It used to give nothing, without a word.
TEST_F(XmpPacketParserTest, AnExtendedPacketWithADocumentTypeKeepsWhatCanBeRead)
{
    const std::string extended = "<!DOCTYPE x:xmpmeta [<!ENTITY place 'Harbour'>]>" + kRdfHead +
                                 "<rdf:Description rdf:about=''" + kNamespaces + ">" +
                                 alt("dc:title", {{"x-default", "&place; at dawn"}}) +
                                 list("dc:subject", "Bag", {"harbour", "dawn"}) + "</rdf:Description></rdf:RDF></x:xmpmeta>";
    const std::vector<uint8_t> file = jpegWithExtended(extended);
    MetaDataParser parser;
    ASSERT_EQ(parser.parseMemory(file.data(), file.size()), 0);
    EXPECT_EQ(value(parser, "xmp:Rating"), "4");
    EXPECT_EQ(value(parser, "dc:subject"), "harbour\x1F"
                                           "dawn");
    EXPECT_EQ(value(parser, "dc:title"), "");
    // The packet is read from its "<x": what it declares before that is not read.
    EXPECT_EQ(parser.leftOut(), "dc:title (unreadable) of the extended XMP packet, which the XMP toolkit cannot "
                                "read as it stands (XML parsing failure)");
}

// What the caller cuts of a helper's answer (a list past the bounds that the helper did not cut) it
// names, a flat list and one of structures alike. Such a list used to be cut without a note.
TEST_F(XmpPacketParserTest, TheCallerNamesWhatItCutsOfAnAnswer)
{
    struct Case
    {
        const char* what;
        std::string fields; // the nodes below each item, as paths after "[n]"
        const char* leftOut;
    };
    const Case cases[] = {
        {"a list of 20,000 texts", "", "t:L: 10000 of 20000 items kept (the bound: 10000 items)"},
        {"a list of 20,000 structures", "/t:a", "t:L: 10000 of 20000 items kept (the bound: 10000 items)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string answer(frames::kHead);
        frames::append(answer, frames::Namespace, "t", "http://t.example/");
        frames::append(answer, frames::Form, "t:L", std::to_string(kXmpArray));
        frames::append(answer, frames::Property, "t:L", "");
        for (int i = 1; i <= 20000; ++i) {
            const std::string item = "t:L[" + std::to_string(i) + "]";
            if (c.fields.empty())
                frames::append(answer, frames::Property, item, "k" + std::to_string(i));
            else {
                frames::append(answer, frames::Form, item, std::to_string(kXmpStruct));
                frames::append(answer, frames::Property, item, "");
                frames::append(answer, frames::Property, item + c.fields, "k" + std::to_string(i));
            }
        }
        frames::append(answer, frames::End, frames::kOk, "");
        char name[] = "/tmp/oru_xmp_answer_XXXXXX";
        const int fd = ::mkstemp(name);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, answer.data(), answer.size()), ssize_t(answer.size()));
        ::close(fd);
        MetaDataParser parser;
        {
            StandIn helper("cat >/dev/null; cat '" + std::string(name) + "'");
            ASSERT_EQ(parser.loadXMPData(kHead + kTail), 0);
        }
        ::unlink(name);
        EXPECT_EQ(parser.leftOut(), c.leftOut);
    }
}

// An answer whose nodes come out of order, a property's own node after one below it, costs that
// property alone, named; a title that comes as a structure is named. The first used to unwind the
// whole read (the file's EXIF and XMP with it) without a word, the second to drop the title silently.
TEST_F(XmpPacketParserTest, AnAnswerOutOfOrderCostsThatPropertyAloneAndIsNamed)
{
    using Nodes = std::vector<std::tuple<std::string, std::uint32_t, std::string>>;
    struct Case
    {
        const char* what;
        Nodes nodes; // path, form, value
        std::string gone;
        const char* leftOut;
        std::string cut = ""; // a text the answer says it cut to the bounds (2 MB)
    };
    const std::uint32_t seq = kXmpArray | kXmpOrdered;
    const Case cases[] = {
        {"a list's item's field before the item",
         {{"xmpMM:History", seq, ""}, {"xmpMM:History[1]/stEvt:action", 0, "saved"}, {"xmpMM:History[1]", kXmpStruct, ""}},
         "xmpMM:History", "xmpMM:History of an XMP packet, as the XMP helper gave its nodes out of order"},
        {"a list's first node deeper than the next",
         {{"xmpMM:History[1]/stEvt:action", 0, "saved"}, {"xmpMM:History[2]", 0, "saved"}},
         "xmpMM:History", "xmpMM:History of an XMP packet, as the XMP helper gave its nodes out of order"},
        {"a property given again after another",
         {{"t:a", kXmpStruct, ""}, {"t:a/t:b", 0, "1"}, {"t:c", 0, "2"}, {"t:a/t:d", 0, "3"}},
         "t:a", "t:a of an XMP packet, as the XMP helper gave its nodes out of order"},
        {"a title as a structure",
         {{"dc:title", kXmpStruct, ""}, {"dc:title/t:text", 0, "Harbour"}},
         "dc:title", "dc:title of an XMP packet, as it is a structure where a text belongs"},
        {"the language of a text cut to the bounds",
         {{"t:long/?xml:lang", 0, "en"}, {"t:long/?t:q", 0, "1"}},
         "t:long", "t:long: a text of 2048 KB left out (the bound: 1024 KB a property)", "t:long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string answer(frames::kHead);
        frames::append(answer, frames::Namespace, "t", "http://t.example/");
        frames::append(answer, frames::Property, "xmp:Rating", "4");
        for (const auto& [path, form, v] : c.nodes) {
            if (form != 0)
                frames::append(answer, frames::Form, path, std::to_string(form));
            frames::append(answer, frames::Property, path, v);
        }
        frames::append(answer, frames::Property, "xmp:Label", "Red");
        if (!c.cut.empty())
            frames::append(answer, frames::Cut, c.cut, encodeCut(PropertyCut{0, 1, 2u << 20, CutBound::Bytes}));
        frames::append(answer, frames::End, frames::kOk, "");
        char name[] = "/tmp/oru_xmp_answer_XXXXXX";
        const int fd = ::mkstemp(name);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, answer.data(), answer.size()), ssize_t(answer.size()));
        ::close(fd);
        const std::vector<uint8_t> file = tiffWith(kHead + kTail);
        MetaDataParser parser;
        {
            StandIn helper("cat >/dev/null; cat '" + std::string(name) + "'");
            ASSERT_EQ(parser.parseMemory(file.data(), file.size()), 0);
        }
        ::unlink(name);
        EXPECT_EQ(value(parser, "tiff:Make"), "Gullcam");
        EXPECT_EQ(value(parser, "xmp:Rating"), "4");
        EXPECT_EQ(value(parser, "xmp:Label"), "Red");
        for (const auto& [property, v] : parser.properties())
            EXPECT_NE(property.substr(0, c.gone.size()), c.gone) << property;
        EXPECT_EQ(parser.leftOut(), c.leftOut);
    }
}

} // namespace xmp_packet_parser_test
