#include "XMPInterface.h"

#include "XmpRequests.h"
#include "metadata/MetaData.h"
#include "metadata/MetaDataParser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

using namespace oru::metadata;

namespace {

class XMPInterfaceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { XMPInterface::start(); }
    static void TearDownTestSuite() { XMPInterface::stop(); }
};

std::string property(const XMPInterface& x, const std::string& name, uint32_t* options = nullptr)
{
    std::string v;
    return x.getProperty(name, v, options) ? v : std::string("<absent>");
}

// The caller's merge request for `map`, applied as the helper applies it; what it cut to the bounds.
struct Merge
{
    bool merged = false;
    PropertyCuts cuts;
    DroppedBytes dropped;
};
Merge merge(XMPInterface& x, const PropertyMap& map)
{
    Merge m;
    std::string request(frames::kHead);
    m.merged = xmpMergeRequest(map, request, m.cuts, &m.dropped);
    std::vector<frames::Frame> ops;
    std::string error;
    EXPECT_TRUE(frames::split(request, kMaxXmpAnswerBytes, ops, error)) << error;
    applyMerge(x, ops);
    return m;
}

} // namespace

TEST_F(XMPInterfaceTest, MergeRulesChooseTheXmpForm)
{
    XMPInterface x;
    ASSERT_EQ(x.parse(""), 0);
    PropertyMap map = {
        {"tiff:ImageWidth", "6000"},
        {"exif:ExposureTime", "1/250"},
        {"dc:subject", PropertyValue::list({"a", "b"})},
        {"photoshop:SupplementalCategories", "one"},
        {"xmpMM:History", PropertyValue::list({"x", "", "y"})},
        {"dc:rights", "c\x1F"
                      "d"},
        {"dc:title", "\x1E"
                     "Head"},
        {"exif:Flash/exif:Fired", "True"},
        {"madeup:Thing", "v"},
        {"lr:hierarchicalSubject", "p|q"},
        {"tiff:BitsPerSample", PropertyValue::list({"8", "8", "8"})},
        {"exif:ExifVersion", "0231"},
        {"dc:creator", "Jane Doe"},
    };
    const Merge m = merge(x, map);
    EXPECT_TRUE(m.merged);
    EXPECT_EQ(property(x, "tiff:ImageWidth"), "<absent>");
    EXPECT_EQ(property(x, "exif:ExposureTime"), "1/250");

    uint32_t options = 0;
    property(x, "dc:subject", &options);
    EXPECT_TRUE((options & 0x200) && !(options & 0x400)) << "keywords are a bag";
    EXPECT_EQ(property(x, "dc:subject[1]"), "a");
    EXPECT_EQ(property(x, "dc:subject[2]"), "b");

    property(x, "photoshop:SupplementalCategories", &options);
    EXPECT_TRUE((options & 0x200) && !(options & 0x400));
    EXPECT_EQ(property(x, "photoshop:SupplementalCategories[1]"), "one");

    EXPECT_EQ(property(x, "xmpMM:History[2]"), "y") << "the empty piece is not appended";
    // A text is one text whatever bytes it holds: its control characters, which XMP cannot
    // carry, are left out of it, and named.
    EXPECT_EQ(property(x, "dc:rights[1]"), "cd");
    EXPECT_EQ(property(x, "dc:rights[2]"), "<absent>");
    EXPECT_EQ(property(x, "dc:title"), "Head");
    EXPECT_EQ(m.dropped, (DroppedBytes{{"dc:rights", {0x1F}}, {"dc:title", {0x1E}}}));
    EXPECT_EQ(property(x, "exif:Flash/exif:Fired"), "True");
    EXPECT_EQ(property(x, "lr:hierarchicalSubject[1]"), "p|q");
    EXPECT_EQ(property(x, "tiff:BitsPerSample[3]"), "8");
    EXPECT_EQ(x.serialize().find("madeup"), std::string::npos);
    // A version is one text, although its tag holds four bytes; a single creator is still a list.
    EXPECT_EQ(property(x, "exif:ExifVersion", &options), "0231");
    EXPECT_EQ(options & 0x200, 0u);
    EXPECT_EQ(property(x, "dc:creator[1]"), "Jane Doe");
}

// What goes to the toolkit stays within the bounds: a list keeps its first items, whichever bound it
// passes, and a text too long to keep is not written; the rest of the map is.
TEST_F(XMPInterfaceTest, MergeCutsWhatPassesTheBounds)
{
    std::vector<std::string> keywords;
    for (uint64_t i = 0; i <= kMaxArrayItems; ++i)
        keywords.push_back("k" + std::to_string(i));
    const std::string half(kMaxPropertyBytes / 2 - 1, 'h');
    const PropertyValue history = PropertyValue::list({half, half, "last"});
    const std::string tooLong(kMaxPropertyBytes + 1, 'd');
    XMPInterface x;
    ASSERT_EQ(x.parse(""), 0);
    const Merge m = merge(x, {{"dc:subject", PropertyValue::list(keywords)},
                              {"xmpMM:History", history},
                              {"dc:description", tooLong},
                              {"xmp:Label", tooLong},
                              {"xmp:Rating", "4"}});
    EXPECT_TRUE(m.merged);
    EXPECT_EQ(property(x, "dc:subject[1]"), "k0");
    EXPECT_EQ(property(x, "dc:subject[" + std::to_string(kMaxArrayItems) + "]"), "k9999");
    EXPECT_EQ(property(x, "dc:subject[" + std::to_string(kMaxArrayItems + 1) + "]"), "<absent>");
    EXPECT_EQ(property(x, "xmpMM:History[2]"), half);
    EXPECT_EQ(property(x, "xmpMM:History[3]"), "<absent>");
    EXPECT_EQ(property(x, "dc:description[1]"), "<absent>");
    EXPECT_EQ(property(x, "xmp:Label"), "<absent>");
    EXPECT_EQ(property(x, "xmp:Rating"), "4");
    EXPECT_EQ(describeCuts(m.cuts),
              "dc:description: a text of 1025 KB left out; dc:subject: 10000 of 10001 items kept; "
              "xmp:Label: a text of 1025 KB left out; xmpMM:History: 2 of 3 items kept "
              "(the bounds: 10000 items, 1024 KB a property)");
}

TEST_F(XMPInterfaceTest, LanguageAlternativesKeepOtherLanguages)
{
    XMPInterface x;
    ASSERT_EQ(x.parse("<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                      "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title><rdf:Alt>"
                      "<rdf:li xml:lang='x-default'>Old</rdf:li><rdf:li xml:lang='de'>Alt</rdf:li>"
                      "</rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta>"),
              0);
    EXPECT_TRUE(merge(x, {{"dc:title", "New"}}).merged);
    EXPECT_EQ(property(x, "dc:title[1]"), "New");
    EXPECT_NE(property(x, "dc:title[2]"), "<absent>") << "the other language stays an item of the array";
    EXPECT_EQ(x.parse("<x:xmpmeta"), 8);
}

// A value that is only the default language's tag is no text: it never becomes one, nor the
// description the toolkit would file into the EXIF block.
TEST_F(XMPInterfaceTest, AValueThatIsOnlyALanguageTagIsNotWritten)
{
    XMPInterface x;
    ASSERT_EQ(x.parse(""), 0);
    EXPECT_TRUE(
        merge(x, {{"dc:title", "x-default"}, {"dc:rights", "x-default"}, {"dc:description", "Gull"}}).merged);
    EXPECT_EQ(property(x, "dc:title"), "<absent>");
    EXPECT_EQ(property(x, "dc:rights"), "<absent>");
    EXPECT_EQ(property(x, "dc:description[1]"), "Gull");
}

TEST_F(XMPInterfaceTest, FilesTheToolkitCannotHandleStayUnchanged)
{
    char path[] = "/tmp/oru_xmp_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char text[] = "just some text\n";
    ASSERT_EQ(write(fd, text, sizeof text - 1), ssize_t(sizeof text - 1));
    close(fd);
    XMPInterface x;
    x.parse("");
    merge(x, {{"xmp:Rating", "3"}});
    EXPECT_FALSE(x.readFromFile(path));
    EXPECT_FALSE(x.writeToFile(path, false));
    FILE* f = std::fopen(path, "rb");
    char buf[64] = {};
    size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    EXPECT_EQ(std::string(buf, n), text);
    std::remove(path);
}

// A language alternative of a default and one language keeps both texts, read and written: the
// toolkit on its own gives the language the default's text.
TEST_F(XMPInterfaceTest, ADefaultAndOneLanguageKeepTheirOwnTexts)
{
    const std::string packet =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title><rdf:Alt>"
        "<rdf:li xml:lang='x-default'>Red kite</rdf:li><rdf:li xml:lang='de'>Rotmilan</rdf:li>"
        "</rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta>";
    XMPInterface x;
    ASSERT_EQ(x.parse(packet), 0);
    EXPECT_EQ(property(x, "dc:title[1]"), "Red kite");
    EXPECT_EQ(property(x, "dc:title[2]"), "Rotmilan");
    EXPECT_EQ(property(x, "dc:title[2]/?xml:lang"), "de");
    EXPECT_EQ(property(x, "dc:title[3]"), "<absent>") << "no item of its own is left in";

    // Written back as a tree, the packet holds both, each with its language.
    const PropertyValue tree = PropertyValue::tree({{"", 0x1E00, ""},
                                                    {"[1]", 0, "Red kite"},
                                                    {"[1]/?xml:lang", 0, "x-default"},
                                                    {"[2]", 0, "Rotmilan"},
                                                    {"[2]/?xml:lang", 0, "de"}});
    XMPInterface written;
    ASSERT_EQ(written.parse(""), 0);
    merge(written, {{"dc:title", tree}});
    XMPInterface back;
    ASSERT_EQ(back.parse(written.serialize()), 0);
    EXPECT_EQ(property(back, "dc:title[1]"), "Red kite");
    EXPECT_EQ(property(back, "dc:title[2]"), "Rotmilan");
}

// A structure the toolkit cannot take as it came is left out whole and named, never written as
// some of its values; the rest of the merge is written.
TEST_F(XMPInterfaceTest, ATreeThatCannotBeWrittenIsLeftOutWholeAndNamed)
{
    const PropertyValue unknownField = PropertyValue::tree(
        {{"", 0x600, ""}, {"[1]", 0x100, ""}, {"[1]/stEvt:action", 0, "saved"}, {"[1]/zz:what", 0, "x"}});
    const PropertyValue history =
        PropertyValue::tree({{"", 0x600, ""}, {"[1]", 0x100, ""}, {"[1]/stEvt:action", 0, "saved"}});
    XMPInterface x;
    ASSERT_EQ(x.parse(""), 0);
    std::string request(frames::kHead);
    PropertyCuts cuts;
    ASSERT_TRUE(xmpMergeRequest(
        {{"xmpMM:History", history}, {"xmpMM:Pantry", unknownField}, {"xmp:Rating", "2"}}, request, cuts));
    learnNamespace("stEvt", "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#");
    std::vector<frames::Frame> ops;
    std::string error;
    ASSERT_TRUE(frames::split(request, kMaxXmpAnswerBytes, ops, error)) << error;
    std::vector<std::pair<std::string, std::string>> leftOut;
    applyMerge(x, ops, &leftOut);
    ASSERT_EQ(leftOut.size(), 1u);
    EXPECT_EQ(leftOut[0].first, "xmpMM:Pantry");
    EXPECT_EQ(leftOut[0].second, "the namespace of 'zz' is unknown");
    EXPECT_EQ(property(x, "xmpMM:Pantry"), "<absent>");
    EXPECT_EQ(property(x, "xmpMM:History[1]/stEvt:action"), "saved");
    EXPECT_EQ(property(x, "xmp:Rating"), "2");
}
