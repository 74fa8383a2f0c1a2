#include "metadata/XmpNodeIds.h"

#include "metadata/MetaDataParser.h"

#include <gtest/gtest.h>

#include <string>

namespace xmp_node_ids_test {

using namespace oru::metadata;

namespace {

const std::string kHead =
    "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
    "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'"
    " xmlns:t='http://t.example/'>";
const std::string kTail = "</rdf:RDF></x:xmpmeta><?xpacket end='w'?>";

std::string packet(const std::string& description, const std::string& nodes)
{
    return kHead +
           "<rdf:Description rdf:about='' "
           "xmlns:xmp='http://ns.adobe.com/xap/1.0/'><xmp:Rating>2</xmp:Rating>" +
           description + "</rdf:Description>" + nodes + kTail;
}

std::string node(const std::string& id, const std::string& properties)
{
    return "<rdf:Description rdf:nodeID='" + id + "'>" + properties + "</rdf:Description>";
}

// The packet with its rdf:RDF end tag broken.
std::string malformed(std::string p)
{
    p.erase(p.find("</rdf:RDF>") + 9, 1);
    return p;
}

std::string value(const MetaDataParser& parser, const std::string& name)
{
    std::string v;
    parser.value(name, v);
    return v;
}

} // namespace

// What a packet's references to its nodes cannot become (a node that is not there, one that holds
// its own reference, a chain past the depth, copies past the growth, a packet that is no XML) is
// named, and the rest of the packet read as before; a node's prefixes keep their meaning where the
// reference binds them otherwise.
TEST(XmpNodeIds, ReferencesPastTheBoundsOrToNoNodeAreNamedAndTheRestIsRead)
{
    std::string chain, links;
    for (int i = 0; i < 20; ++i)
        chain += node("n" + std::to_string(i), "<t:v" + std::to_string(i) + ">" + std::to_string(i) +
                                                   "</t:v" + std::to_string(i) + "><t:next rdf:nodeID='n" +
                                                   std::to_string(i + 1) + "'/>");
    std::string copies;
    for (int i = 0; i < 12; ++i)
        copies += "<t:p" + std::to_string(i) + " rdf:nodeID='big'/>";
    const std::string broken = malformed(packet("<t:a rdf:nodeID='k'/>", node("k", "<t:b>1</t:b>")));
    const struct
    {
        const char* what;
        std::string packet;
        std::string named;
    } cases[] = {
        {"a node that is not there", packet("<t:a rdf:nodeID='none'/>", ""),
         "t:a (a reference to node \"none\" that is not in the packet)"},
        {"a value beside the reference", packet("<t:a rdf:nodeID='k'>1</t:a>", node("k", "<t:b>1</t:b>")),
         "t:a (a reference to node \"k\" beside a value of its own)"},
        {"a node that holds its own reference",
         packet("<t:a rdf:nodeID='loop'/>", node("loop", "<t:b rdf:nodeID='loop'/>")),
         "t:b (a reference to node \"loop\" inside that node itself)"},
        {"a chain past the depth", packet("<t:first rdf:nodeID='n0'/>", chain),
         "t:next (a reference to node \"n16\" more than 16 nodes deep)"},
        {"copies past the growth",
         packet(copies, node("big", "<t:text>" + std::string(200000, 'x') + "</t:text>")),
         "t:p7 (a reference to node \"big\" that would grow the packet past twice its size and a megabyte)"},
        {"a packet that is no XML", broken, "its rdf:nodeID references (the packet is no well-formed XML)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MetaDataParser parser;
        EXPECT_EQ(parser.loadXMPData(c.packet), 0);
        EXPECT_EQ(value(parser, "xmp:Rating"), "2");
        EXPECT_NE(parser.leftOut().find(c.named), std::string::npos) << parser.leftOut();
    }

    // A node given where "t" names another namespace than at its reference.
    const NodeIdsResolved shadowed = resolveNodeIds(
        packet("<u:a xmlns:t='http://other.example/' xmlns:u='http://u.example/' rdf:nodeID='k'/>",
               node("k", "<t:b>1</t:b>")));
    EXPECT_TRUE(shadowed.unresolved.empty());
    EXPECT_NE(shadowed.packet.find(
                  "<u:a xmlns:t='http://other.example/' xmlns:u='http://u.example/'>"
                  "<rdf:Description xmlns:t=\"http://t.example/\"><t:b>1</t:b></rdf:Description></u:a>"),
              std::string::npos)
        << shadowed.packet;
}

// A node in a literal, and a packet without references, are left as they are, also one that is no
// XML and names a node only in a text; a packet of more elements than the toolkit's tree holds
// properties names its references.
TEST(XmpNodeIds, APacketWithoutReferencesIsLeftAsItIs)
{
    EXPECT_TRUE(resolveNodeIds(packet("<t:a>1</t:a>", "")).packet.empty());
    const NodeIdsResolved text = resolveNodeIds(malformed(packet("<t:a>rdf:nodeID</t:a>", "")));
    EXPECT_TRUE(text.packet.empty());
    EXPECT_TRUE(text.unresolved.empty());
    std::string many;
    for (int i = 0; i < 100000; ++i)
        many += "<t:e/>";
    const NodeIdsResolved large =
        resolveNodeIds(packet(many + "<t:a rdf:nodeID='k'/>", node("k", "<t:b>1</t:b>")));
    EXPECT_TRUE(large.packet.empty());
    EXPECT_EQ(large.unresolved, std::vector<std::string>{
                                    "its rdf:nodeID references (the packet has more than 100000 elements)"});
    const NodeIdsResolved literal = resolveNodeIds(
        packet("<t:a rdf:parseType='Literal'><t:b rdf:nodeID='k'/></t:a>", node("k", "<t:c>1</t:c>")));
    EXPECT_TRUE(literal.packet.empty());
    EXPECT_TRUE(literal.unresolved.empty());
}

} // namespace xmp_node_ids_test
