// What a photograph's metadata holds survives a conversion and the conversion of that output: a
// comment in XMP or in a Japanese camera's code, a GPS version of a PNG, a packet an early metadata
// tool wrote in UTF-16, and the control bytes an EXIF or IPTC text keeps beyond XMP. Inputs are small
// gradients tagged here, by exiftool or by hand, and read back by exiftool.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "e2e/ExiftoolFixture.h"

namespace convert_file_metadata_twice_test {

using namespace oru;
using e2e::fs::path;

namespace {

const char* const kFormats[] = {"jpg", "tif", "png"};

class ConvertFileMetadataTwice : public e2e::ExiftoolFolderTest
{
protected:
    ConvertFileMetadataTwice() : ExiftoolFolderTest("twice") {}

    // A gradient saved as `name`, with the JPEG segments `segments` (marker and payload) put after its
    // start, then tagged by exiftool with `args`.
    std::string input(const std::string& name, const std::vector<std::pair<uint16_t, std::string>>& segments,
                      const std::vector<std::string>& args = {})
    {
        const std::string in = gradient(name);
        if (!segments.empty()) {
            std::string jpeg = e2e::readWholeFile(in);
            std::string inserted;
            for (const auto& [marker, payload] : segments)
                inserted += test::jpegSegment(marker, std::vector<uint8_t>(payload.begin(), payload.end())).str();
            jpeg.insert(2, inserted);
            std::ofstream(in, std::ios::binary) << jpeg;
        }
        if (!args.empty())
            tag(in, args);
        return in;
    }

    // `in` converted to `out`; the program's standard error is added to `err`.
    std::string convertAdding(const std::string& in, const std::string& out, std::string& err)
    {
        std::string more;
        const std::string written = convert(in, out, &more);
        err += more;
        return written;
    }

    // The outputs of `in` in every format, and each of them converted again into its own format.
    std::vector<std::string> twice(const std::string& in, std::string& err)
    {
        std::vector<std::string> outputs;
        for (const char* format : kFormats) {
            outputs.push_back(convertAdding(in, std::string("once.") + format, err));
            outputs.push_back(convertAdding(outputs.back(), std::string("twice.") + format, err));
        }
        return outputs;
    }

    // Every group's value of `tag` ("Group:Tag" -> value).
    std::map<std::string, std::string> tags(const std::string& f, const std::string& tag)
    {
        return exiftoolTagsOf(f, {"-a", "-" + tag});
    }

    // One tag's bytes as the file holds them, a list's items joined with "|".
    std::string listBytesOf(const std::string& tag, const std::string& f) { return bytesOf(tag, f, "|"); }
};

// The EXIF block of a camera, big endian: its make and an Exif directory with a user comment of
// the 8-byte character code `code` and `text`.
std::string exifWithComment(const std::string& code, const std::string& text)
{
    test::TiffBuilder t(true);
    t.directory({{271, 2, 8, test::TiffBuilder::ascii("Gullcam")}, {34665, 4, 1, t.u32({0})}});
    const std::string comment = code + text;
    t.patch(8 + 2 + 12 + 8,
            t.directory({{37510, 7, uint32_t(comment.size()), std::vector<uint8_t>(comment.begin(), comment.end())}}));
    return std::string("Exif\0\0", 6) + t.bytes().str();
}

const std::string kAscii("ASCII\0\0\0", 8);
const std::string kJis("JIS\0\0\0\0\0", 8);

} // namespace

// A comment in XMP, alone or beside a compact camera's blank comment, and one a Japanese camera
// wrote in its JIS code (as JIS X 0208 codes, or switching to them from ASCII and back) reach every
// format and the conversion after it, as does the GPS version of a PNG output, which holds it in XMP.
// They came out empty, or not at all, without a note.
TEST_F(ConvertFileMetadataTwice, ACommentInXmpOrInJisAndAGpsVersionReachEveryFormatTwice)
{
    const std::string blank = kAscii + std::string(24, ' ') + std::string(2, '\0');
    const struct
    {
        const char* what;
        std::vector<std::pair<uint16_t, std::string>> segments;
        std::vector<std::string> args;
        const char* tag;
        std::string value;
    } cases[] = {
        {"a comment in XMP", {}, {"-XMP-exif:UserComment=Gulls at dawn"}, "UserComment", "Gulls at dawn"},
        {"beside a blank EXIF comment",
         {{0xFFE1, exifWithComment(kAscii, std::string(24, ' ') + std::string(2, '\0'))}},
         {"-XMP-exif:UserComment=Gulls at dawn"},
         "UserComment",
         "Gulls at dawn"},
        {"JIS X 0208 codes",
         {{0xFFE1, exifWithComment(kJis, "\x46\x7C\x4B\x5C")}},
         {},
         "UserComment",
         "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"JIS beside ASCII",
         {{0xFFE1, exifWithComment(kJis, std::string("\x1B$B\x46\x7C\x4B\x5C\x1B(B Harbour\0\0", 18))}},
         {},
         "UserComment",
         "\xE6\x97\xA5\xE6\x9C\xAC Harbour"},
        {"a GPS version",
         {},
         {"-GPSVersionID=2.2.0.0", "-GPSLatitude=56.15", "-GPSLatitudeRef=N", "-GPSLongitude=10.2",
          "-GPSLongitudeRef=E"},
         "GPSVersionID",
         "2.2.0.0"},
    };
    for (const auto& c : cases) {
        const std::string in = input("in.jpg", c.segments, c.args);
        std::string err;
        for (const std::string& written : twice(in, err)) {
            SCOPED_TRACE(std::string(c.what) + " -> " + written);
            const auto found = tags(written, c.tag);
            EXPECT_FALSE(found.empty()) << c.tag << " is not in " << written;
            for (auto [group, value] : found) {
                // exiftool gives the EXIF block's version as its four numbers.
                if (group.rfind("GPS:", 0) == 0)
                    std::replace(value.begin(), value.end(), ' ', '.');
                EXPECT_EQ(value, c.value) << group;
            }
        }
        EXPECT_EQ(err.find("note:"), std::string::npos) << err;
    }
}

// An early metadata tool wrote its packets in UTF-16, the byte order mark only inside the packet's
// begin attribute, either byte order: every property comes through, in every format and the
// conversion after it. Such a packet was refused, its photographer's fields alone kept, and the note
// said that nothing was kept.
TEST_F(ConvertFileMetadataTwice, AUtf16PacketMarkedInsideItsBeginAttributeIsReadWhole)
{
    const std::u16string packet =
        u"<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
        u"<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\""
        u" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""
        u" xmlns:xmpRights=\"http://ns.adobe.com/xap/1.0/rights/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
        u" photoshop:Credit=\"Harbour Press\" photoshop:Headline=\"Gulls at dawn\" photoshop:Source=\"Archive 7\""
        u" xmpRights:Marked=\"True\" xmp:Rating=\"3\"><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">"
        u"M\u00F6wen</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta>"
        u"<?xpacket end=\"w\"?>";
    const std::map<std::string, std::string> want = {{"XMP-photoshop:Credit", "Harbour Press"},
                                                     {"XMP-photoshop:Headline", "Gulls at dawn"},
                                                     {"XMP-photoshop:Source", "Archive 7"},
                                                     {"XMP-xmpRights:Marked", "True"},
                                                     {"XMP-xmp:Rating", "3"},
                                                     {"XMP-dc:Title", "M\xC3\xB6wen"}};
    for (const bool bigEndian : {true, false}) {
        std::string segment = std::string("http://ns.adobe.com/xap/1.0/") + '\0';
        for (const char16_t unit : packet) {
            const char high = char(unit >> 8), low = char(unit & 0xFF);
            segment += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        const std::string in = input("in.jpg", {{0xFFE1, segment}});
        std::string err;
        for (const std::string& written : twice(in, err)) {
            SCOPED_TRACE(std::string(bigEndian ? "big" : "little") + "-endian -> " + written);
            const auto found = exiftoolTagsOf(written, {"-a", "-XMP:all"});
            for (const auto& [tag, value] : want) {
                const auto it = found.find(tag);
                EXPECT_TRUE(it != found.end() && it->second == value) << tag;
            }
        }
        EXPECT_EQ(err.find("note:"), std::string::npos) << err;
    }
}

// The control bytes and DELs that a JPEG's or TIFF's EXIF and IPTC blocks keep beyond XMP are kept
// on the conversion of that output too, whose XMP holds the texts without them and is read first;
// so are those of keywords beside one that holds a line break, which the XMP toolkit writes into
// IPTC as a carriage return. Both went without a note.
TEST_F(ConvertFileMetadataTwice, ControlBytesAnExifOrIptcBlockKeepsBeyondXmpAreKeptTwice)
{
    const struct
    {
        const char* block;
        std::string value;
        std::string kept; // where the toolkit writes it otherwise
    } fields[] = {
        {"IFD0:ImageDescription",
         "A\x7F"
         "B\x1E"
         "C",
         ""},
        {"IFD0:Model",
         "Cam\x1F"
         "One",
         ""},
        {"IPTC:Headline",
         "\x1E"
         "Head",
         ""},
        {"IPTC:City",
         "Old\x7F"
         "Town",
         ""},
        {"IPTC:Keywords",
         "k\x1F"
         "one|two\nlines|th\x7F"
         "ree",
         "k\x1F"
         "one|two\rlines|th\x7F"
         "ree"},
    };
    std::vector<std::string> args;
    for (const auto& f : fields) {
        const std::string value = f.value;
        for (std::size_t from = 0, bar = value.find('|');; from = bar + 1, bar = value.find('|', from)) {
            args.push_back("-" + std::string(f.block) + "=" + value.substr(from, bar - from));
            if (bar == std::string::npos)
                break;
        }
    }
    for (const char* name : {"in.jpg", "in.tif"}) {
        const std::string in = input(name, {}, args);
        std::string err;
        for (const char* format : {"jpg", "tif"}) {
            const std::string once = convertAdding(in, std::string("once.") + format, err);
            const std::string written = convertAdding(once, std::string("twice.") + format, err);
            for (const std::string& out : {once, written})
                for (const auto& f : fields)
                    EXPECT_EQ(listBytesOf(f.block, out), f.kept.empty() ? f.value : f.kept)
                        << name << " -> " << out << ": " << f.block;
        }
    }
}

// A photo manager gives its keywords, and another tool its own properties, as references to nodes
// written beside the photograph's description (rdf:nodeID): they reach every format and the
// conversion after it as the list and the structure they are, in any order of a list's numbered
// items; a reference to no node is named. The keywords were lost without a note.
TEST_F(ConvertFileMetadataTwice, PropertiesGivenThroughNodeReferencesReachEveryFormatTwice)
{
    const std::string packet =
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'"
        " xmlns:lr='http://ns.adobe.com/lightroom/1.0/' xmlns:shot='http://shot.example/1.0/'>"
        "<dc:subject rdf:nodeID='keywords'/><lr:hierarchicalSubject rdf:nodeID='tree'/>"
        "<shot:Camera rdf:nodeID='camera'/><shot:Lost rdf:nodeID='nowhere'/></rdf:Description>"
        "<rdf:Bag rdf:nodeID='keywords'><rdf:li>gull</rdf:li><rdf:li>harbour</rdf:li></rdf:Bag>"
        "<rdf:Description rdf:nodeID='tree'><rdf:type rdf:resource='http://www.w3.org/1999/02/22-rdf-syntax-ns#Bag'/>"
        "<rdf:_2>birds|gull</rdf:_2><rdf:_1>places|harbour</rdf:_1></rdf:Description>"
        "<rdf:Description rdf:nodeID='camera' xmlns:shot='http://shot.example/1.0/'>"
        "<shot:Body>K-3</shot:Body><shot:Lens rdf:nodeID='lens'/></rdf:Description>"
        "<rdf:Description rdf:nodeID='lens' xmlns:shot='http://shot.example/1.0/'><shot:Focal>50</shot:Focal>"
        "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    const std::map<std::string, std::string> want = {{"XMP-dc:Subject", "gull|harbour"},
                                                     {"XMP-lr:HierarchicalSubject", "places|harbour|birds|gull"},
                                                     {"XMP-shot:CameraBody", "K-3"},
                                                     {"XMP-shot:CameraLensFocal", "50"}};
    const std::string in = input("in.jpg", {{0xFFE1, std::string("http://ns.adobe.com/xap/1.0/") + '\0' + packet}});
    std::string err;
    for (const std::string& written : twice(in, err)) {
        SCOPED_TRACE(written);
        const auto found = exiftoolTagsOf(written, {"-a", "-sep", "|", "-XMP:all"});
        for (const auto& [tag, value] : want) {
            const auto it = found.find(tag);
            EXPECT_TRUE(it != found.end() && it->second == value) << tag << " is " << (it == found.end() ? "absent" : it->second);
        }
    }
    EXPECT_NE(err.find("shot:Lost (a reference to node \"nowhere\" that is not in the packet)"), std::string::npos) << err;
    EXPECT_EQ(err.find("dc:subject"), std::string::npos) << err;
}

// Windows keeps a photograph's title, comment, author, keywords and subject in texts of the first
// directory, for some photographs their only credit and licence: a JPEG and a TIFF keep them, from
// either, and so does the conversion after it; a PNG, whose XMP has no place for them, names them.
// They were dropped without a word.
TEST_F(ConvertFileMetadataTwice, WindowsTextsAreKeptWhereTheOutputHoldsExifAndNamedWhereNot)
{
    const std::map<std::string, std::string> want = {{"IFD0:XPTitle", "Harbour"},
                                                     {"IFD0:XPComment", "Ann \xC3\x96" "degard, public domain"},
                                                     {"IFD0:XPAuthor", "Ann"},
                                                     {"IFD0:XPKeywords", "gull;harbour"},
                                                     {"IFD0:XPSubject", "Gulls"}};
    std::vector<std::string> args = {"-Make=Gullcam"};
    for (const auto& [tag, value] : want)
        args.push_back("-" + tag.substr(5) + "=" + value);
    for (const char* format : {"jpg", "tif"}) {
        const std::string in = input(std::string("in.") + format, {}, args);
        std::string err;
        for (const std::string& written : twice(in, err)) {
            SCOPED_TRACE(std::string(format) + " -> " + written);
            const auto found = exiftoolTagsOf(written, {"-a", "-XP*"});
            if (written.compare(written.size() - 4, 4, ".png") == 0) {
                EXPECT_TRUE(found.empty());
                continue;
            }
            EXPECT_EQ(found, want);
        }
        EXPECT_NE(err.find("exif:XPTitle, exif:XPComment, exif:XPAuthor, exif:XPKeywords and exif:XPSubject "
                           "(Windows texts of EXIF, which a PNG's XMP has no place for)"),
                  std::string::npos)
            << err;
    }
}

} // namespace convert_file_metadata_twice_test
