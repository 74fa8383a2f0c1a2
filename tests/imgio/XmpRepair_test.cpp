/*
 * Feeds repairXmpPacket packets that the toolkit refuses and checks three things: that the result
 * parses, that chosen properties survive with their values, and that the list of dropped parts is
 * exact. The fixture supplies the parse test, which serves both as an assertion and as the
 * callback the repair is given. A last test goes through MetaDataParser instead, to show that a
 * packet with a repeated attribute loads there with its first value.
 */
#include "imgio/XmpRepair.h"

#include "imgio/MetaDataParser.h"
#include "imgio/XMPInterface.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace oru::metadata;

namespace {

class XmpRepairTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { XMPInterface::start(); }
    static void TearDownTestSuite() { XMPInterface::stop(); }

    static bool parses(const std::string& packet)
    {
        XMPInterface x;
        return x.parse(packet) == 0;
    }
    // Failure comes back as a marker string rather than an error, so a failed comparison shows
    // whether the packet did not parse or the property was missing.
    static std::string property(const std::string& packet, const std::string& name)
    {
        XMPInterface x;
        std::string v;
        if (x.parse(packet) != 0)
            return "<unparsed>";
        return x.getProperty(name, v) ? v : "<absent>";
    }
};

const std::string kHead = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                          "<x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                          "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>";
const std::string kTail = "</rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
// The prefix zz is not declared here, which is what makes zz:Odd unreadable in the case below.
const std::string kNamespaces = " xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmlns:aux='http://ns.adobe.com/exif/1.0/aux/'"
                                " xmlns:dc='http://purl.org/dc/elements/1.1/'";

} // namespace

TEST_F(XmpRepairTest, KeepsTheFirstOfRepeatedAndDropsTheUnreadable)
{
    struct Case
    {
        const char* what;
        std::string packet;
        std::vector<std::pair<const char*, const char*>> kept;
        std::vector<std::string> dropped;
    };
    // In the second case only the repeated label goes: Red stays from the first description, while
    // dc:subject is still kept from the second. In the last one xmp:Rating is cut off before its
    // end tag, so it counts as part of the damaged rest and is not named.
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
        {"a packet cut short",
         kHead + "<rdf:Description rdf:about=''" + kNamespaces + "><xmp:Label>Red</xmp:Label><xmp:Rating>3",
         {{"xmp:Label", "Red"}},
         {"the rest of the packet (damaged)"}},
    };
    for (const Case& c : cases)
    {
        // A packet the toolkit took as it stands would prove nothing about the repair.
        ASSERT_FALSE(parses(c.packet)) << c.what << ": the toolkit must refuse the original";
        const XmpRepair r = repairXmpPacket(c.packet, parses);
        ASSERT_TRUE(parses(r.packet)) << c.what << "\n" << r.packet;
        for (const auto& [name, value] : c.kept)
            EXPECT_EQ(property(r.packet, name), value) << c.what << ": " << name;
        // Compared whole, so the order of the entries and the reason in brackets matter too.
        EXPECT_EQ(r.dropped, c.dropped) << c.what;
    }
    EXPECT_TRUE(repairXmpPacket("no markup at all", parses).packet.empty());
}

TEST_F(XmpRepairTest, TheParserKeepsWhatARepairedPacketHolds)
{
    MetaDataParser::startToolkit();
    {
        // The inner block destroys the parser before the toolkit is stopped.
        MetaDataParser parser;
        const std::string packet = kHead + "<rdf:Description rdf:about=''" + kNamespaces +
                                   " xmp:Rating='4' xmp:Rating='5' aux:SerialNumber='BHX2'/>" + kTail;
        ASSERT_EQ(parser.loadXMPData(packet), 0);
        std::string rating, serial;
        parser.value("xmp:Rating", rating);
        parser.value("aux:SerialNumber", serial);
        EXPECT_EQ(rating, "4");
        EXPECT_EQ(serial, "BHX2");
    }
    MetaDataParser::stopToolkit();
}
