#include "XmpRequests.h"

#include "XMPInterface.h"
#include "metadata/MetaData.h"
#include "metadata/XmpFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace xmp_requests_test {

using namespace oru::metadata;

namespace {

class XmpRequestsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { XMPInterface::start(); }
    static void TearDownTestSuite() { XMPInterface::stop(); }
};

} // namespace

// A packet that cuts more properties than an answer names: the helper names the first ones and
// counts the rest, the caller takes the answer, and its note says how many more were cut.
TEST_F(XmpRequestsTest, CutsPastTheNamedOnesAreCountedNotNamed)
{
    std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                         "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                         "rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmlns:t='http://t.example/' "
                         "xmp:Rating='4'>";
    for (int list = 0; list < 5; ++list) {
        packet += "<t:L" + std::to_string(list) + "><rdf:Bag>";
        for (std::uint64_t i = 0; i <= kMaxArrayItems; ++i)
            packet += "<rdf:li>k</rdf:li>";
        packet += "</rdf:Bag></t:L" + std::to_string(list) + ">";
    }
    packet += "</rdf:Description></rdf:RDF></x:xmpmeta>";

    XmpAnswerReader reader;
    ASSERT_TRUE(reader.feed(answerRead(packet, 2))) << reader.error();
    XmpAnswer answer;
    std::string error;
    ASSERT_TRUE(reader.finish(answer, error)) << error;
    EXPECT_EQ(answer.status, frames::kOk);
    EXPECT_EQ(answer.cuts.size(), 2u);
    EXPECT_EQ(answer.moreCuts, 3u);
    EXPECT_EQ(describeCuts(answer.cuts, answer.moreCuts),
              "t:L0: 10000 of 10001 items kept; t:L1: 10000 of 10001 items kept; and 3 more "
              "(the bounds: 10000 items, 1024 KB a property)");

    // Within the number named, nothing is only counted.
    XmpAnswerReader whole;
    ASSERT_TRUE(whole.feed(answerRead(packet))) << whole.error();
    ASSERT_TRUE(whole.finish(answer, error)) << error;
    EXPECT_EQ(answer.cuts.size(), 5u);
    EXPECT_EQ(answer.moreCuts, 0u);
}

namespace {

XmpAnswer decoded(const std::string& answer)
{
    XmpAnswer a;
    std::string error;
    EXPECT_TRUE(decodeXmpAnswer(answer, a, error)) << error;
    return a;
}

const std::string kDescription =
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
    "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmlns:t='http://t.example/' "
    "xmlns:dc='http://purl.org/dc/elements/1.1/' xmp:Rating='4'>";
const std::string kEnd = "</rdf:Description></rdf:RDF></x:xmpmeta>";
const std::string kTitles = "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Harbour</rdf:li>"
                            "<rdf:li xml:lang='de'>Hafen</rdf:li></rdf:Alt></dc:title>";

} // namespace

// A packet the toolkit refuses as it stands is read as repaired, however it fails: one with texts in
// several languages, which the toolkit is handed twice, used to come back as holding nothing. What
// the repair left out is named one frame each, and the end counts them and says why; a property given
// again keeps its first value, as a reader that took the packet would, and is no loss to name.
TEST_F(XmpRequestsTest, ARepairedPacketIsReadAndWhatTheRepairLeftOutNamed)
{
    struct Case
    {
        const char* what;
        std::string packet;
        std::vector<std::pair<std::string, std::string>> leftOut;
        const char* detail;
        // Besides the rating.
        std::vector<std::pair<std::string, std::string>> kept;
    };
    const Case cases[] = {
        {"an undeclared prefix on x:xmpmeta, with titles in two languages",
         kDescription.substr(0, 35) + " iX:version='1.0'" + kDescription.substr(35) + kTitles + kEnd, {},
         "0 XML parsing failure", {}},
        {"a document type whose entity a title uses",
         "<!DOCTYPE x:xmpmeta [<!ENTITY e 'Harbour'>]>" + kDescription +
             "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>&e;</rdf:li></rdf:Alt></dc:title>"
             "<t:a>1</t:a><t:a>2</t:a>" + kTitles.substr(0, 0) + kEnd,
         {{"dc:title", "unreadable"}}, "1 DOCTYPE is not allowed", {}},
        {"prefixes a web editor uses without declaring them, and one nobody knows",
         "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
         "<rdf:Description rdf:about='' xmp:Rating='4' xmp:CreatorTool='Web editor'>"
         "<lr:hierarchicalSubject><rdf:Bag><rdf:li>Places|Lacanau</rdf:li></rdf:Bag></lr:hierarchicalSubject>"
         "<photoshop:City>Lacanau</photoshop:City><photoshop:Credit>R. S.</photoshop:Credit><zz:Odd>1</zz:Odd>" +
             kEnd,
         {{"zz:Odd", "unreadable"}}, "1 XML parsing failure",
         {{"xmp:CreatorTool", "Web editor"},
          {"lr:hierarchicalSubject[1]", "Places|Lacanau"},
          {"photoshop:City", "Lacanau"},
          {"photoshop:Credit", "R. S."}}},
        {"a property given again with another value, and a damaged end",
         kDescription + "<t:a>1</t:a><t:a>2</t:a><t:b>1</t:b><t:c>2", {{"the rest of the packet", "damaged"}},
         "1 XML parsing failure", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const XmpAnswer a = decoded(answerRead(c.packet));
        EXPECT_EQ(a.status, frames::kOk);
        std::vector<std::pair<std::string, std::string>> properties(a.properties.begin(), a.properties.end());
        EXPECT_NE(std::find(properties.begin(), properties.end(), std::make_pair(std::string("xmp:Rating"), std::string("4"))),
                  properties.end());
        EXPECT_EQ(a.leftOut, c.leftOut);
        EXPECT_EQ(a.detail, c.detail);
        for (const auto& [name, value] : c.kept)
            EXPECT_NE(std::find(properties.begin(), properties.end(), std::make_pair(name, value)),
                      properties.end())
                << name;
    }
    // Named no more than the caller takes names of, counted all the same.
    const XmpAnswer few = decoded(answerRead(kDescription + "<dc:title>&amp</dc:title><t:x>&</t:x>" + kEnd, 1));
    EXPECT_EQ(few.leftOut.size(), 1u);
    EXPECT_EQ(few.detail, "2 XML parsing failure");
}

// A cut says which bound made it: a list's items, its bytes, its nodes, or the packet's nodes.
TEST_F(XmpRequestsTest, EveryCutSaysTheBoundThatMadeIt)
{
    auto bag = [](const std::string& name, int n, const std::string& item) {
        std::string p = "<" + name + "><rdf:Bag>";
        for (int i = 0; i < n; ++i)
            p += "<rdf:li>" + item + "</rdf:li>";
        return p + "</rdf:Bag></" + name + ">";
    };
    // Items of five fields: six nodes each.
    std::string structures = "<t:S><rdf:Seq>";
    for (int i = 0; i < 9000; ++i)
        structures += "<rdf:li rdf:parseType='Resource'><t:a>1</t:a><t:b>1</t:b><t:c>1</t:c><t:d>1</t:d>"
                      "<t:e>1</t:e></rdf:li>";
    structures += "</rdf:Seq></t:S>";
    // Ten lists within their own bounds fill the packet's.
    std::string lists;
    for (int i = 0; i < 10; ++i)
        lists += bag("t:L" + std::to_string(i), int(kMaxArrayItems) - 1, "k");
    struct Case
    {
        const char* what;
        std::string body;
        const char* name;
        PropertyCut cut;
    };
    const Case cases[] = {
        {"items", bag("t:L", int(kMaxArrayItems) + 1, "k"), "t:L",
         {kMaxArrayItems, kMaxArrayItems + 1, 2 * kMaxArrayItems + 1, CutBound::Items}},
        {"bytes", bag("t:L", 3, std::string(kMaxPropertyBytes / 2, 'b')), "t:L",
         {1, 3, 3 * (kMaxPropertyBytes / 2) + 2, CutBound::Bytes}},
        {"a list's nodes", structures, "t:S", {8333, 9000, 5 * 9000 + 8999, CutBound::ListNodes}},
        {"the packet's nodes", lists, "t:L9", {9998, 9999, 2 * 9999 - 1, CutBound::PacketNodes}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const XmpAnswer a = decoded(answerRead(kDescription + c.body + kEnd));
        ASSERT_EQ(a.status, frames::kOk) << a.detail;
        ASSERT_EQ(a.cuts.count(c.name), 1u);
        const PropertyCut& cut = a.cuts.at(c.name);
        EXPECT_EQ(cut.kept, c.cut.kept);
        EXPECT_EQ(cut.items, c.cut.items);
        EXPECT_EQ(cut.bytes, c.cut.bytes);
        EXPECT_EQ(int(cut.bound), int(c.cut.bound));
    }
}

} // namespace xmp_requests_test
