#include "metadata/MetaDataParser.h"

// The texts a photograph's blocks give the same property: a comment in XMP or in the EXIF block's
// character codes, a packet in UTF-16 or UTF-32, and an EXIF or IPTC text beside its XMP form
// without the bytes XMP cannot carry. Each in a JPEG (EXIF, XMP, IPTC, in that order) and a TIFF
// (its EXIF texts, XMP, IPTC and then the Exif directory), or a packet handed over alone.

#include "metadata/MetadataFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace metadata_parser_texts_test {

using namespace oru::metadata;
using oru::test::Bytes;
using oru::test::Entry;
using oru::test::TiffBuilder;

namespace {

// What a file holds: texts of the first directory, of the Exif directory, an XMP packet and the
// datasets of an IPTC record; each left out when empty.
struct Blocks
{
    std::vector<Entry> first;
    std::vector<Entry> exif;
    std::string packet;
    Bytes iptc;
};

std::vector<uint8_t> bytesOf(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

Entry text(uint16_t tag, const std::string& s)
{
    return Entry{tag, 2, uint32_t(s.size() + 1), TiffBuilder::ascii(s)};
}

Entry comment(const std::string& code, const std::string& s)
{
    const std::string bytes = code + s;
    return Entry{37510, 7, uint32_t(bytes.size()), bytesOf(bytes)};
}

// A TIFF structure of the first directory `first` and, where given, the Exif directory.
std::vector<uint8_t> tiffOf(std::vector<Entry> first, const std::vector<Entry>& exif)
{
    TiffBuilder t(true);
    if (!exif.empty())
        first.push_back({34665, 4, 1, t.u32({0})});
    std::stable_sort(first.begin(), first.end(),
                     [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    t.directory(first);
    if (!exif.empty()) {
        const size_t pointer =
            size_t(std::find_if(first.begin(), first.end(), [](const Entry& e) { return e.tag == 34665; }) -
                   first.begin());
        t.patch(8 + 2 + 12 * pointer + 8, t.directory(exif));
    }
    return t.bytes().data();
}

std::vector<uint8_t> tiff(const Blocks& b)
{
    std::vector<Entry> first = b.first;
    if (!b.packet.empty())
        first.push_back({700, 7, uint32_t(b.packet.size()), bytesOf(b.packet)});
    if (b.iptc.size() != 0)
        first.push_back({33723, 7, uint32_t(b.iptc.size()), b.iptc.data()});
    return tiffOf(first, b.exif);
}

std::vector<uint8_t> jpeg(const Blocks& b)
{
    Bytes j(true);
    j.u16(0xFFD8);
    if (!b.first.empty() || !b.exif.empty())
        j.append(oru::test::jpegSegment(
                     0xFFE1, Bytes(true).text("Exif").zeros(2).append(tiffOf(b.first, b.exif)).data())
                     .data());
    if (!b.packet.empty())
        j.append(oru::test::jpegSegment(
                     0xFFE1, Bytes(true).text("http://ns.adobe.com/xap/1.0/").u8(0).text(b.packet).data())
                     .data());
    if (b.iptc.size() != 0) {
        Bytes ps(true);
        ps.text("Photoshop 3.0")
            .u8(0)
            .text("8BIM")
            .u16(1028)
            .u16(0)
            .u32(uint32_t(b.iptc.size()))
            .append(b.iptc.data());
        j.append(oru::test::jpegSegment(0xFFED, ps.data()).data());
    }
    j.u16(0xFFDA).u16(2).zeros(32).u16(0xFFD9);
    return j.data();
}

Bytes& dataset(Bytes& record, uint8_t number, const std::string& s)
{
    return record.u8s({0x1C, 2, number}).u16(uint32_t(s.size())).text(s);
}

std::string packet(const std::string& description)
{
    return "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta "
           "xmlns:x='adobe:ns:meta/'>"
           "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about=''"
           " xmlns:exif='http://ns.adobe.com/exif/1.0/' xmlns:xmp='http://ns.adobe.com/xap/1.0/'"
           " xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/'"
           " xmlns:xmpMM='http://ns.adobe.com/xap/1.0/mm/' "
           "xmlns:xmpRights='http://ns.adobe.com/xap/1.0/rights/'" +
           description + "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
}

std::string value(const MetaDataParser& parser, const std::string& name)
{
    std::string v;
    parser.value(name, v);
    return v;
}

bool has(const MetaDataParser& parser, const std::string& name)
{
    return parser.properties().count(name) != 0;
}

const std::string kAscii("ASCII\0\0\0", 8);
const std::string kUnicode("UNICODE\0", 8);
const std::string kJis("JIS\0\0\0\0\0", 8);
const std::string kNihon = "\xE6\x97\xA5\xE6\x9C\xAC"; // the two characters of JIS X 0208 46 7C 4B 5C

} // namespace

// A comment in XMP comes through alone and where the EXIF block's is blank, a compact camera's
// padding; an EXIF comment that says something stands over it; one in the JIS code is read as the
// JIS X 0208 text it is, also where it switches to it from ASCII and back, and one that is no such
// text is named. A blank comment is no value, nor a language tag standing in for one. They came out
// empty, the JIS comment lost without a word.
TEST(MetaDataParserTexts, ACommentIsReadByItsCodeAndNoBlankOneStandsOverXmp)
{
    const std::string inXmp =
        "><exif:UserComment><rdf:Alt><rdf:li xml:lang='x-default'>Gulls at dawn</rdf:li>"
        "</rdf:Alt></exif:UserComment>";
    const struct
    {
        const char* what;
        std::vector<Entry> exif;
        std::string packet;
        const char* comment; // null: none
        const char* leftOut;
    } cases[] = {
        {"XMP alone", {}, inXmp, "Gulls at dawn", ""},
        {"XMP beside a blank ASCII comment",
         {comment(kAscii, std::string(24, ' ') + std::string(3, '\0'))},
         inXmp,
         "Gulls at dawn",
         ""},
        {"XMP beside a blank UNICODE comment",
         {comment(kUnicode, std::string("\0 \0 \0\0", 6))},
         inXmp,
         "Gulls at dawn",
         ""},
        {"a blank comment alone", {comment(kAscii, std::string(12, ' '))}, "", nullptr, ""},
        {"a language tag for a text", {comment(kAscii, "  ")}, " exif:UserComment='x-default'>", nullptr, ""},
        {"the camera's over XMP", {comment(kAscii, "From the pier")}, inXmp, "From the pier", ""},
        {"JIS X 0208 codes", {comment(kJis, "\x46\x7C\x4B\x5C")}, "", kNihon.c_str(), ""},
        {"JIS beside ASCII",
         {comment(kJis, std::string("\x1B$B\x46\x7C\x4B\x5C\x1B(B Harbour\0\0", 18))},
         "",
         "\xE6\x97\xA5\xE6\x9C\xAC Harbour",
         ""},
        {"no JIS text", {comment(kJis, "\x93\xFA\x96\x7B")}, "", nullptr, "exif:UserComment"},
    };
    for (const auto& c : cases) {
        Blocks b;
        b.first = {text(271, "Gullcam")};
        b.exif = c.exif;
        if (!c.packet.empty())
            b.packet = packet(c.packet);
        for (const bool isJpeg : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (isJpeg ? " in a JPEG" : " in a TIFF"));
            const std::vector<uint8_t> file = isJpeg ? jpeg(b) : tiff(b);
            MetaDataParser parser;
            ASSERT_EQ(parser.parseMemory(file.data(), file.size()), 0);
            EXPECT_EQ(value(parser, "tiff:Make"), "Gullcam");
            if (c.comment)
                EXPECT_EQ(value(parser, "exif:UserComment"), c.comment);
            else
                EXPECT_FALSE(has(parser, "exif:UserComment")) << value(parser, "exif:UserComment");
            if (*c.leftOut)
                EXPECT_NE(parser.leftOut().find(c.leftOut), std::string::npos) << parser.leftOut();
            else
                EXPECT_EQ(parser.leftOut(), "");
        }
    }
    // A PNG output holds its comment and GPS version in XMP alone.
    MetaDataParser png;
    ASSERT_EQ(png.loadXMPData(packet(" exif:GPSVersionID='2.2.0.0'" + inXmp)), 0);
    EXPECT_EQ(value(png, "exif:UserComment"), "Gulls at dawn");
    EXPECT_EQ(value(png, "exif:GPSVersionID"), "2.2.0.0");
}

// A packet in UTF-16 or UTF-32 whose byte order mark stands only inside its begin attribute, as an
// early metadata tool wrote them, is read whole in either byte order, in a JPEG, a TIFF and handed
// over alone. A JPEG's was refused, and the note of the fields kept from it said that nothing was
// kept.
TEST(MetaDataParserTexts, AUtf16OrUtf32PacketIsReadByTheMarkInItsBeginAttribute)
{
    const std::u32string whole =
        U"<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
        U"<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\""
        U" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""
        U" xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
        U" photoshop:Credit=\"Harbour Press\" photoshop:Urgency=\"2\" xmpMM:DocumentID=\"uuid:7\" "
        U"xmp:Rating=\"3\">"
        U"<photoshop:SupplementalCategories><rdf:Bag><rdf:li>Birds</rdf:li></rdf:Bag>"
        U"</photoshop:SupplementalCategories><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">M\u00F6wen "
        U"\U0001F426"
        U"</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
    auto encoded = [](const std::u32string& t, int unit, bool bigEndian) {
        std::string out;
        auto put = [&](uint32_t v) {
            for (int i = 0; i < unit; ++i)
                out += char(v >> (bigEndian ? 8 * (unit - 1 - i) : 8 * i) & 0xFF);
        };
        for (const char32_t c : t) {
            if (unit == 2 && c > 0xFFFF) {
                put(0xD800 + ((c - 0x10000) >> 10));
                put(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else
                put(uint32_t(c));
        }
        return out;
    };
    const std::pair<const char*, const char*> want[] = {{"photoshop:Credit", "Harbour Press"},
                                                        {"photoshop:Urgency", "2"},
                                                        {"xmpMM:DocumentID", "uuid:7"},
                                                        {"xmp:Rating", "3"},
                                                        {"photoshop:SupplementalCategories", "Birds"},
                                                        {"dc:title", "M\xC3\xB6wen \xF0\x9F\x90\xA6"}};
    for (const int unit : {2, 4})
        for (const bool bigEndian : {true, false}) {
            const std::string p = encoded(whole, unit, bigEndian);
            for (const std::string where : {"alone", "in a JPEG", "in a TIFF"}) {
                SCOPED_TRACE("UTF-" + std::to_string(unit * 8) +
                             (bigEndian ? " big-endian " : " little-endian ") + where);
                MetaDataParser parser;
                Blocks b;
                b.packet = p;
                const std::vector<uint8_t> file = where == "in a JPEG" ? jpeg(b) : tiff(b);
                ASSERT_EQ(where == "alone" ? parser.loadXMPData(p)
                                           : parser.parseMemory(file.data(), file.size()),
                          0);
                for (const auto& [name, v] : want)
                    EXPECT_EQ(value(parser, name), v) << name;
                EXPECT_EQ(parser.leftOut(), "");
            }
        }
    // Cut short, it is read as far as it goes, in either byte order: the note names what went, no
    // more. The repair could not read it in UTF-16, and the note said nothing was kept.
    const std::u32string cut = whole.substr(0, whole.find(U"</dc:title>"));
    for (const bool bigEndian : {true, false}) {
        MetaDataParser parser;
        ASSERT_EQ(parser.loadXMPData(encoded(cut, 2, bigEndian)), 0);
        for (const auto& [name, v] : want) {
            if (std::string(name) != "dc:title") {
                EXPECT_EQ(value(parser, name), v) << name;
            }
        }
        EXPECT_EQ(parser.leftOut(),
                  "the rest of the packet (damaged) of an XMP packet, which the XMP toolkit "
                  "cannot read as it stands (XML parsing failure)");
    }
}

// An EXIF or IPTC text keeps the bytes XMP cannot carry (control characters, DEL), which its XMP form
// lacks: where the packet's value is that text without them, the block's text stands, whichever is
// read first (a JPEG's EXIF block comes before its packet, which comes before its IPTC record; a
// TIFF's first directory before its packet); a list item by item, whatever form its line breaks
// take in each, the packet's items kept where they lose nothing. A packet's value that says
// otherwise stands. The texts went on a second conversion.
TEST(MetaDataParserTexts, AnExifOrIptcTextStandsOverItsXmpFormWithoutTheBytesXmpCannotCarry)
{
    const std::string description = "A\x7F"
                                    "B\x1E"
                                    "C";
    const struct
    {
        const char* what;
        const char* name;
        std::string block;    // the EXIF or IPTC text (a list's items apart with '|')
        std::string inPacket; // the packet's
        std::string read;     // what the read keeps
    } cases[] = {
        {"an EXIF text", "dc:description", description, "ABC", description},
        {"an EXIF text the packet changed", "dc:description", description, "ABD", "ABD"},
        {"an IPTC text", "photoshop:Headline",
         "He\x1E"
         "ad",
         "Head",
         "He\x1E"
         "ad"},
        {"IPTC keywords", "dc:subject",
         "k\x1F"
         "one|two\rlines|th\x7F"
         "ree",
         "kone|two\nlines|three",
         "k\x1F"
         "one|two\nlines|th\x7F"
         "ree"},
        {"IPTC keywords the packet changed", "dc:subject",
         "k\x1F"
         "one|three",
         "kone|four", "kone|four"},
    };
    auto items = [](const std::string& list) {
        std::vector<std::string> out;
        for (std::size_t from = 0;;) {
            const std::size_t bar = list.find('|', from);
            out.push_back(list.substr(from, bar - from));
            if (bar == std::string::npos)
                return out;
            from = bar + 1;
        }
    };
    for (const auto& c : cases) {
        Blocks b;
        const std::string name = c.name;
        std::string inPacket;
        if (name == "dc:description") {
            b.first = {text(270, c.block)};
            inPacket = "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>" + c.inPacket +
                       "</rdf:li></rdf:Alt></dc:description>";
        } else if (name == "photoshop:Headline") {
            dataset(b.iptc, 105, c.block);
            inPacket = "<photoshop:Headline>" + c.inPacket + "</photoshop:Headline>";
        } else {
            for (const std::string& item : items(c.block))
                dataset(b.iptc, 25, item);
            inPacket = "<dc:subject><rdf:Bag>";
            for (const std::string& item : items(c.inPacket))
                inPacket += "<rdf:li>" + item + "</rdf:li>";
            inPacket += "</rdf:Bag></dc:subject>";
        }
        b.packet = packet(">" + inPacket);
        std::string want = c.read;
        std::replace(want.begin(), want.end(), '|', '\x1F');
        for (const bool isJpeg : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (isJpeg ? " in a JPEG" : " in a TIFF"));
            const std::vector<uint8_t> file = isJpeg ? jpeg(b) : tiff(b);
            MetaDataParser parser;
            ASSERT_EQ(parser.parseMemory(file.data(), file.size()), 0);
            EXPECT_EQ(value(parser, c.name), want);
        }
    }
}

} // namespace metadata_parser_texts_test
