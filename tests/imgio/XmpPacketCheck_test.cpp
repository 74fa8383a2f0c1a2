/*
 * Runs checkXmpPacket over packets built in memory, most of them by one builder that varies the
 * blank between names, the label and the nesting depth. The first test takes packets the check
 * accepts: the checked text must come through a second check unchanged, and the label XMPInterface
 * reads from the original bytes must be the expected one. The second test sets the deepest
 * accepted nesting beside packets that are refused, and compares the reason given for each. The
 * toolkit is started once for the suite, before either test runs.
 */
#include "imgio/XmpPacketCheck.h"

#include "imgio/XMPInterface.h"

#include <gtest/gtest.h>

#include <string>

namespace xmp_packet_check_test {

using namespace oru::metadata;

namespace {

class XmpPacketCheckTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { XMPInterface::start(); }
    static void TearDownTestSuite() { XMPInterface::stop(); }
};

const std::string kHead =
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>";
const std::string kTail = "</rdf:RDF></x:xmpmeta>";
const std::string kXmp = " xmlns:xmp='http://ns.adobe.com/xap/1.0/'";

// A description whose blank before rdf:about is `blank`, labelled `label`, nested `depth` levels in all.
std::string packet(const std::string& blank, const std::string& label, int depth = 4)
{
    // The blank is all that stands between the element name and rdf:about, so the tag only makes
    // sense if that byte is read as white space. The label goes in unescaped: a reference such as
    // &#x9; reaches the parser as written, and a quote ends the attribute, which is how one case
    // gets a second xmp:Label.
    std::string p =
        kHead + "<rdf:Description" + blank + "rdf:about=''" + kXmp + " xmp:Label='" + label + "'>";
    // Four levels exist without this loop: x:xmpmeta, rdf:RDF, rdf:Description and xmp:Rating. A
    // depth of 256 therefore adds 252 xmp:S elements, and a depth of 4 or less adds none.
    for (int i = 0; i < depth - 4; ++i)
        p += "<xmp:S" + blank + "rdf:parseType='Resource'>";
    p += "<xmp:Rating>4</xmp:Rating>";
    for (int i = 0; i < depth - 4; ++i)
        p += "</xmp:S>";
    return p + "</rdf:Description>" + kTail;
}

} // namespace

// The bytes XML forbids are read as the toolkit reads them, and the toolkit is handed text that the
// check reads back to itself: its view of the packet can never differ from the one measured.
TEST_F(XmpPacketCheckTest, TheToolkitReadsWhatTheCheckRead)
{
    struct Case
    {
        const char* what;
        std::string packet;
        const char* label; // as read; none where the toolkit takes no such packet
    };
    // Zero bytes are built with a count and a character, since a string made from a plain literal
    // would end at the first one. Literals are split before the digit 5 because a hex escape takes
    // in every hex digit that follows it.
    const Case cases[] = {
        {"a plain packet", packet(" ", "Red"), "Red"},
        {"a control character as the blank", packet("\x01", "Red"), "Red"},
        {"a zero byte as the blank", packet(std::string(1, '\0'), "Red"), "Red"},
        {"a vertical tab as the blank", packet("\x0b", "Red"), "Red"},
        {"DEL as the blank", packet("\x7f", "Red"), "Red"},
        {"a control character in a value", packet(" ", "a\x02z"), "a z"},
        {"a reference to a control character", packet(" ", "a&#x1f;z"), "a z"},
        {"a reference to a tab", packet(" ", "a&#x9;z"), "a\tz"},
        {"a Latin-1 byte", packet(" ", "caf\xe9"), "caf\xc3\xa9"},
        {"a Windows-1252 byte",
         packet(" ", "\x80"
                     "5"),
         "\xe2\x82\xac"
         "5"},
        {"a byte Windows-1252 leaves undefined", packet(" ", "a\x81z"), "a z"},
        {"UTF-8", packet(" ", "\xe6\x9d\xb1\xf0\x9f\x93\xb7"), "\xe6\x9d\xb1\xf0\x9f\x93\xb7"},
        {"markup characters and quotes", packet(" ", "&lt;a&gt; &amp; \"b\""), "<a> & \"b\""},
        {"a line end in a value", packet(" ", "a&#xD;&#xA;z"), "a\r\nz"},
        {"comments, instructions and CDATA",
         "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><!-- c -->" + kHead +
             "<rdf:Description rdf:about=''" + kXmp +
             "><?pi x?><xmp:Label><![CDATA[<R&d>]]></xmp:Label><!-- d --></rdf:Description>" + kTail +
             "<?xpacket end='w'?>",
         "<R&d>"},
        {"default namespaces",
         "<x:xmpmeta xmlns:x='adobe:ns:meta/'><RDF xmlns='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
         "<Description xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' rdf:about=''>"
         "<Label xmlns='http://ns.adobe.com/xap/1.0/'>Red</Label></Description></RDF></x:xmpmeta>",
         "Red"},
        {"a default namespace undeclared", "<a xmlns='http://a.example/'><b xmlns=''>t</b></a>", nullptr},
        {"zero bytes after the packet", packet(" ", "Red") + std::string(3, '\0'), "Red"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CheckedXmpPacket checked = checkXmpPacket(c.packet);
        ASSERT_TRUE(checked.accepted()) << checked.beyond << checked.unreadable;
        EXPECT_EQ(checkXmpPacket(checked.text).text, checked.text);
        // A null label marks a packet put to the check alone. Going on would also compare a
        // std::string with a null pointer, which is undefined.
        if (!c.label)
            continue;
        // A new object for each case, so that no label from an earlier packet can pass for this
        // one's.
        XMPInterface x;
        ASSERT_EQ(x.parse(c.packet), 0) << x.complaint();
        std::string label;
        EXPECT_TRUE(x.getProperty("xmp:Label", label));
        EXPECT_EQ(label, c.label);
    }
}

// No byte can hide nesting from the check: whatever stands between the names, the depth it counts
// is the toolkit's. A packet the parser cannot read is not handed over either.
TEST_F(XmpPacketCheckTest, RefusalsSayWhy)
{
    struct Case
    {
        const char* what;
        std::string packet;
        const char* beyond;
        const char* unreadable;
    };
    const Case cases[] = {
        {"256 levels", packet("\x01", "Red", 256), "", ""},
        {"257 levels with control characters as blanks", packet("\x01", "Red", 257),
         "nest deeper than 256 levels", ""},
        {"440,000 levels with zero bytes as blanks", packet(std::string(1, '\0'), "Red", 440000),
         "nest deeper than 256 levels", ""},
        {"440,000 levels with DEL as blanks", packet("\x7f", "Red", 440000), "nest deeper than 256 levels",
         ""},
        {"a document type", "<!DOCTYPE x [<!ENTITY e 'zz'>]>" + packet(" ", "&e;"), "",
         "declares a document type"},
        {"an attribute twice", packet(" ", "Red' xmp:Label='Blue"), "",
         "duplicate attribute at line 1, column"},
        {"elements left open", packet(" ", "Red").substr(0, packet(" ", "Red").size() - kTail.size()), "",
         "no element found at line 1"},
        {"blanks alone", "  \n", "", "no element found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CheckedXmpPacket checked = checkXmpPacket(c.packet);
        // An empty expectation is found in any string, so these two lines test only the reasons a
        // case spells out; the acceptance test below tells accepted packets from refused ones.
        EXPECT_NE(checked.beyond.find(c.beyond), std::string::npos) << checked.beyond;
        EXPECT_NE(checked.unreadable.find(c.unreadable), std::string::npos) << checked.unreadable;
        EXPECT_EQ(checked.accepted(), !*c.beyond && !*c.unreadable);
        // Text is handed out exactly when the packet is accepted.
        EXPECT_EQ(checked.text.empty(), !checked.accepted());
    }
}

} // namespace xmp_packet_check_test
