/*
 * Runs packets that the toolkit refuses through repairXmpPacket and checks what survives, what is
 * reported as dropped and how much text the repair tries on the way. The repair takes the toolkit
 * as a predicate: each candidate text goes to a callback that answers whether it parses, so a test
 * can pass the real parser, wrap it to count bytes, or replace it. Results are read back by
 * parsing the repaired packet again. Two tests go through MetaDataParser instead, and one of them
 * carries the values on through a merge request into a new packet.
 */
#include "XmpRepair.h"

#include "XMPInterface.h"
#include "XmpRequests.h"
#include "metadata/MetaDataParser.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace oru::metadata;

namespace {

// The toolkit is started once before the first test of the suite and stopped after the last, and
// both helpers rely on it running in between. They are static so that `parses` can be handed over
// as a plain predicate and called from a lambda that captures only its counter.
class XmpRepairTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { XMPInterface::start(); }
    static void TearDownTestSuite() { XMPInterface::stop(); }

    // Status 0 alone counts as readable. Each candidate gets an XMPInterface of its own, so
    // properties of an earlier candidate cannot mix with it.
    static bool parses(const std::string& packet)
    {
        XMPInterface x;
        return x.parse(packet) == 0;
    }
    // Parses the packet anew on each call. A packet that fails to parse gives a different marker
    // from a missing property, so a failed expectation shows which of the two happened.
    static std::string property(const std::string& packet, const std::string& name)
    {
        XMPInterface x;
        std::string v;
        if (x.parse(packet) != 0)
            return "<unparsed>";
        return x.getProperty(name, v) ? v : "<absent>";
    }
};

// Ends inside the open rdf:RDF element: a test appends its descriptions and then kTail, which
// closes what was opened here.
const std::string kHead = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                          "<x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                          "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>";
const std::string kTail = "</rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
// Starts with a space because it is appended straight after an attribute such as rdf:about=''.
const std::string kNamespaces = " xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmlns:aux='http://ns.adobe.com/exif/1.0/aux/'"
                                " xmlns:dc='http://purl.org/dc/elements/1.1/'";

} // namespace

TEST_F(XmpRepairTest, KeepsTheFirstOfRepeatedAndDropsTheUnreadable)
{
    struct Case
    {
        const char* what;
        std::string packet;
        // Property paths with the value expected after the repair; "<absent>" as the value asserts
        // that the path is gone.
        std::vector<std::pair<const char*, const char*>> kept;
        // Compared whole, so the order of the reports and the reason in brackets count too.
        std::vector<std::string> dropped;
    };
    // The first value wins, and a later one is reported only if it differs: with Label given as
    // Red, Red, Blue, the second Red goes silently and Blue alone yields "xmp:Label (repeated)".
    // Lists follow the same rule, so a Bag and a Seq with equal items leave no report. The packet
    // cut short is the one case without kTail: its closed Label is kept, while the Rating still
    // open at "3" falls under the rest of the packet.
    const Case cases[] = {
        {"an attribute given twice",
         kHead + "<rdf:Description rdf:about=''" + kNamespaces +
             " xmp:Rating='4' aux:Lens='12-40mm' xmp:Rating='1'/>" + kTail,
         {{"xmp:Rating", "4"}, {"aux:Lens", "12-40mm"}},
         {"xmp:Rating (repeated)"}},
        {"an element given twice, across two descriptions with different rdf:about",
         kHead + "<rdf:Description rdf:about='a'" + kNamespaces + "><xmp:Label>Red</xmp:Label></rdf:Description>" +
             "<rdf:Description rdf:about='b'" + kNamespaces +
             "><xmp:Label>Blue</xmp:Label><dc:subject><rdf:Bag><rdf:li>kite</rdf:li></rdf:Bag></dc:subject>"
             "</rdf:Description>" + kTail,
         {{"xmp:Label", "Red"}, {"dc:subject[1]", "kite"}},
         {"xmp:Label (repeated)"}},
        {"a value with a bare ampersand and an unknown prefix",
         kHead + "<rdf:Description rdf:about=''" + kNamespaces +
             "><xmp:Nickname>salt & pepper</xmp:Nickname><zz:Odd>1</zz:Odd><aux:SerialNumber>42</aux:SerialNumber>"
             "</rdf:Description>" + kTail,
         {{"aux:SerialNumber", "42"}},
         {"xmp:Nickname (unreadable)", "zz:Odd (unreadable)"}},
        {"an attribute and an element given again with the values kept",
         kHead + "<rdf:Description rdf:about=''" + kNamespaces +
             " xmp:Rating='4' xmp:Rating=\"4\"><xmp:Label>Red</xmp:Label><xmp:Label>Red</xmp:Label>"
             "<xmp:Label>Blue</xmp:Label></rdf:Description>" + kTail,
         {{"xmp:Rating", "4"}, {"xmp:Label", "Red"}},
         {"xmp:Label (repeated)"}},
        {"an element holding a Bag and a Seq of the same items, as an editor merges a list given twice",
         kHead + "<rdf:Description rdf:about=''" + kNamespaces +
             "><dc:subject>\n <rdf:Bag><rdf:li>Close-up</rdf:li><rdf:li>Colors</rdf:li></rdf:Bag>\n"
             " <rdf:Seq>\n<rdf:li>Close-up</rdf:li><rdf:li>Colors</rdf:li></rdf:Seq>\n</dc:subject>"
             "<xmp:Label>Red</xmp:Label></rdf:Description>" + kTail,
         {{"dc:subject[1]", "Close-up"}, {"dc:subject[2]", "Colors"}, {"xmp:Label", "Red"}},
         {}},
        {"an element holding two lists of other items",
         kHead + "<rdf:Description rdf:about=''" + kNamespaces +
             "><dc:subject><rdf:Seq><rdf:li>kite</rdf:li></rdf:Seq><rdf:Bag><rdf:li>moor</rdf:li></rdf:Bag>"
             "</dc:subject></rdf:Description>" + kTail,
         {{"dc:subject[1]", "kite"}, {"dc:subject[2]", "<absent>"}},
         {"dc:subject (repeated)"}},
        {"a packet cut short",
         kHead + "<rdf:Description rdf:about=''" + kNamespaces + "><xmp:Label>Red</xmp:Label><xmp:Rating>3",
         {{"xmp:Label", "Red"}},
         {"the rest of the packet (damaged)"}},
    };
    for (const Case& c : cases)
    {
        ASSERT_FALSE(parses(c.packet)) << c.what << ": the toolkit must refuse the original";
        const XmpRepair r = repairXmpPacket(c.packet, parses);
        ASSERT_TRUE(parses(r.packet)) << c.what << "\n" << r.packet;
        for (const auto& [name, value] : c.kept)
            EXPECT_EQ(property(r.packet, name), value) << c.what << ": " << name;
        EXPECT_EQ(r.dropped, c.dropped) << c.what;
    }
    // An empty packet is the answer when the input holds nothing to recover.
    EXPECT_TRUE(repairXmpPacket("no markup at all", parses).packet.empty());
}

TEST_F(XmpRepairTest, TheParserKeepsWhatARepairedPacketHolds)
{
    {
        MetaDataParser parser;
        // Rating is repeated as in the first case above, which the toolkit refuses, so a status of
        // 0 here shows that loading repairs the packet by itself.
        const std::string packet = kHead + "<rdf:Description rdf:about=''" + kNamespaces +
                                   " xmp:Rating='4' xmp:Rating='5' aux:SerialNumber='BHX2'/>" + kTail;
        ASSERT_EQ(parser.loadXMPData(packet), 0);
        std::string rating, serial;
        parser.value("xmp:Rating", rating);
        parser.value("aux:SerialNumber", serial);
        EXPECT_EQ(rating, "4");
        EXPECT_EQ(serial, "BHX2");
    }
}

TEST_F(XmpRepairTest, APhotoManagersRepeatedPropertiesKeepEveryNamespace)
{
    // Each property given twice in its description (the second value differs, the first is kept),
    // the Microsoft Photo namespace without its final slash, and exif: values beside them.
    const std::string packet =
        kHead +
        "<rdf:Description rdf:about='' xmlns:acdsee='http://ns.acdsee.com/iptc/1.0/'"
        " xmlns:MicrosoftPhoto='http://ns.microsoft.com/photo/1.0' xmlns:digiKam='http://www.digikam.org/ns/1.0/'"
        " xmlns:exif='http://ns.adobe.com/exif/1.0/' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>"
        "<acdsee:rating>4</acdsee:rating><acdsee:rating>1</acdsee:rating>"
        "<MicrosoftPhoto:Rating>75</MicrosoftPhoto:Rating><MicrosoftPhoto:Rating>1</MicrosoftPhoto:Rating>"
        "<digiKam:ColorLabel>3</digiKam:ColorLabel><digiKam:ColorLabel>1</digiKam:ColorLabel>"
        "<digiKam:PickLabel>2</digiKam:PickLabel><digiKam:PickLabel>1</digiKam:PickLabel>"
        "<exif:ExposureTime>1/125</exif:ExposureTime><exif:FNumber>28/10</exif:FNumber>"
        "<exif:Flash rdf:parseType='Resource'><exif:Fired>False</exif:Fired></exif:Flash>"
        "<exif:ExposureTime>1/60</exif:ExposureTime><exif:FNumber>40/10</exif:FNumber>"
        "<xmp:Rating>4</xmp:Rating><xmp:Rating>1</xmp:Rating></rdf:Description>" +
        kTail;
    // Checked twice: against the map the parser read, and against the packet written from that
    // map.
    const std::pair<const char*, const char*> expected[] = {
        {"acdsee:rating", "4"},      {"MicrosoftPhoto:Rating", "75"}, {"digiKam:ColorLabel", "3"},
        {"digiKam:PickLabel", "2"},  {"exif:ExposureTime", "1/125"},  {"exif:FNumber", "28/10"},
        {"exif:Flash/exif:Fired", "False"}, {"xmp:Rating", "4"},
    };
    // Declared outside the block so that the values outlive the parser, which is destroyed before
    // anything is written.
    PropertyMap read;
    {
        MetaDataParser parser;
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(parser.loadXMPData(packet), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the toolkit's complaint goes to the log";
        read = parser.properties();
    }
    for (const auto& [name, value] : expected)
        EXPECT_EQ(read.count(name) ? read.at(name) : "<absent>", value) << name;
    // The helper that read the packet is gone when the photograph is saved, and with it the schemas
    // its toolkit learnt from the packet; writing back must still know them.
    std::string request(frames::kHead);
    PropertyCuts cuts;
    EXPECT_TRUE(xmpMergeRequest(read, request, cuts));
    std::vector<frames::Frame> ops;
    std::string error;
    ASSERT_TRUE(frames::split(request, kMaxXmpAnswerBytes, ops, error)) << error;
    XMPInterface written;
    ASSERT_EQ(written.parse(std::string()), 0);
    // A Namespace frame carries the prefix in `first` and its URI in `second`. They are learnt
    // before the merge because a property whose prefix is unknown cannot be written.
    for (const frames::Frame& f : ops)
        if (f.kind == frames::Namespace)
            learnNamespace(std::string(f.first), std::string(f.second));
    applyMerge(written, ops);
    for (const auto& [name, value] : expected)
        EXPECT_EQ(property(written.serialize(), name), value) << name;
    // The packet that was read declares this URI without the final slash. The quotes in the search
    // text make it match a whole attribute value, slash included.
    EXPECT_NE(written.serialize().find("\"http://ns.microsoft.com/photo/1.0/\""), std::string::npos)
        << written.serialize();
}

// A property is tried alone with the namespaces it names only, so what the repair hands the toolkit
// grows with the packet, not with its square, however many namespaces it declares; sorting out
// properties that clash together stops at a bound.
TEST_F(XmpRepairTest, TheWorkGrowsWithThePacketOnly)
{
    const int n = 400;
    std::string description = "<rdf:Description rdf:about=''";
    for (int i = 0; i < n; ++i)
        description += " xmlns:n" + std::to_string(i) + "='http://n.example/" + std::to_string(i) + "/'";
    // The repeated attribute is what makes the packet unreadable and so forces the repair to try
    // the properties separately.
    description += " n0:p='1' n0:p='2'>";
    for (int i = 0; i < n; ++i)
        description +=
            "<n" + std::to_string(i) + ":v>" + std::to_string(i) + "</n" + std::to_string(i) + ":v>";
    const std::string packet = kHead + description + "</rdf:Description>" + kTail;
    // Sums the sizes of all candidates given to the predicate, a measure of work that does not
    // depend on the machine's speed.
    size_t handed = 0;
    const XmpRepair r = repairXmpPacket(packet, [&handed](const std::string& candidate) {
        handed += candidate.size();
        return parses(candidate);
    });
    // The declarations take about 14 KB of a packet of about 22 KB. Sending them all along with
    // each of the 400 properties would hand over some 5.5 MB, far beyond this limit of roughly 175
    // KB.
    EXPECT_LT(handed, 8 * packet.size());
    EXPECT_EQ(r.dropped, std::vector<std::string>{"n0:p (repeated)"});
    EXPECT_EQ(property(r.packet, "n0:p"), "1");
    EXPECT_EQ(property(r.packet, "n399:v"), "399");

    // A stand-in toolkit that refuses two "clash" values together: every other property is readable
    // alone and clashes with the first of them.
    std::string clashing = "<rdf:Description rdf:about='' xmlns:x='http://x.example/'";
    // Odd numbers clash and even ones do not, which gives 3000 clashing values, x:a1 being the
    // first.
    for (int i = 0; i < 6000; ++i)
        clashing += " x:a" + std::to_string(i) + (i % 2 ? "='clash'" : "='ok'");
    const std::string clashingPacket = kHead + clashing + "/>" + kTail;
    handed = 0;
    const XmpRepair c = repairXmpPacket(clashingPacket, [&handed](const std::string& candidate) {
        handed += candidate.size();
        const size_t first = candidate.find("'clash'");
        // The second search starts one character past the first hit, so a candidate is refused
        // only when it holds two or more clashing values.
        return first == std::string::npos || candidate.find("'clash'", first + 1) == std::string::npos;
    });
    EXPECT_LT(handed, size_t(24) << 20);
    // With at least two entries, the front and back checked below are different reports.
    ASSERT_GE(c.dropped.size(), 2u);
    // x:a1 is accepted as the first clashing value, so x:a3 is the first to be refused beside it.
    // By x:a5999 the bound has been reached, and the report says so instead of calling the value
    // unreadable.
    EXPECT_EQ(c.dropped.front(), "x:a3 (unreadable)");
    EXPECT_EQ(c.dropped.back(), "x:a5999 (not tried: too many clashes)");
    // The survivors keep their original order, with only x:a3 missing between x:a2 and x:a4.
    EXPECT_NE(c.packet.find("x:a0='ok' x:a1='clash' x:a2='ok' x:a4='ok'"), std::string::npos);
}
