/*
 * Checks the XML storage of filter settings: a list of filters with their parameter entries and
 * optional control point text, plus named groups of strings. The tests fill a configuration in
 * memory, write it to text or to a file, read it into a second one and compare the two. The rest
 * covers incomplete input, removal of a parameter, copying and a damaged file. Filters are
 * addressed by index, since the same name may occur more than once.
 */
#include "filtermodule/FilterModuleXMLConfiguration.h"

#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace filter_module_xml_configuration_test {

namespace test = oru::test;
using namespace oru;
using namespace oru::plugin_common;
using text::FastString;

namespace {

std::string str(const FastString& s)
{
    return std::string(s.c_str());
}

util::SharedPtr<ParameterEntry> entry(const char* name, const char* value, const char* type)
{
    return util::makeShared<ParameterEntry>(
        ParameterEntry{FastString(name), FastString(value), FastString(type)});
}

// Goes through text instead of handing over the tree, so escaping and parsing are tested too. What
// is read is added to whatever back already holds.
void reread(const FilterModuleXMLConfiguration& c, FilterModuleXMLConfiguration& back)
{
    const FastString text = c.toXmlDocument().toString();
    back.readGroups(xml::XmlDocument::fromString(text).root());
}

TEST(FilterModuleXMLConfiguration, DocumentRoundTrip)
{
    FilterModuleXMLConfiguration c;
    // The control points are XML themselves but are stored as a plain string, so their quotes and
    // angle brackets must survive being nested in the outer document.
    const char* cp = "<cp_serialization version=\"1.0\" new-id=\"3\"><cp id=\"1\"/></cp_serialization>";
    c.addFilter(FastString("bw"), {entry("brightness", "0.25", "float"), entry("film", "3", "int")},
                FastString(cp));
    c.addFilter(FastString("grain"), {entry("center", "0.5:0.25", "unknown")}, FastString());
    // The ampersand has to be escaped on writing. This group entry is also what presetName returns
    // after reading.
    c.setString(FastString("Preset"), FastString("name"), FastString("Dark & moody"), true);

    xml::XmlDocument doc = c.toXmlDocument();
    auto root = doc.root();
    EXPECT_EQ(str(root.name()), "configuration");
    auto first = root.firstChild();
    EXPECT_EQ(str(first.name()), "filter");
    EXPECT_EQ(str(first.attribute(FastString("name")).value()), "bw");
    // A node works like an iterator: ++ moves this copy to the next sibling while first stays
    // where it is.
    auto second = first;
    ++second;
    // No control points, no "_cp" element.
    int children = 0;
    for (auto n = second.firstChild(); n.valid(); ++n)
        ++children;
    // The one child is the "center" parameter.
    EXPECT_EQ(children, 1);
    // Groups are written after the filters.
    auto group = second;
    ++group;
    EXPECT_EQ(str(group.name()), "group");

    FilterModuleXMLConfiguration back;
    reread(c, back);
    ASSERT_EQ(back.filterIds().size(), 2u);
    EXPECT_EQ(str(back.filterIds()[1]), "grain");
    ASSERT_EQ(back.filterParameters(0).size(), 2u);
    EXPECT_EQ(str(back.filterParameters(0)[1]->name), "film");
    EXPECT_EQ(str(back.filterParameters(0)[1]->value), "3");
    EXPECT_EQ(str(back.filterParameters(0)[1]->valueType), "int");
    EXPECT_EQ(str(back.filterControlPoints(0)), cp);
    EXPECT_TRUE(back.filterControlPoints(1).empty());
    EXPECT_EQ(str(back.presetName()), "Dark & moody");
    ASSERT_EQ(back.groupNames().size(), 1u);
    EXPECT_EQ(str(back.getString(0, FastString("name"), FastString())), "Dark & moody");

    // Reading appends; clear empties everything.
    back.readGroups(doc.root());
    // Two filters were there already and the document adds its two again, without merging equal
    // names.
    EXPECT_EQ(back.filterIds().size(), 4u);
    back.clear();
    EXPECT_TRUE(back.filterIds().empty());
    EXPECT_TRUE(back.presetName().empty());
    EXPECT_TRUE(back.groupNames().empty());
    EXPECT_EQ(str(back.toXmlDocument().toString()).find("filter"), std::string::npos);
}

TEST(FilterModuleXMLConfiguration, LenientReading)
{
    // Each filter is incomplete in its own way: the first has no name, the second has a parameter
    // without name or type, an unknown child and two control point elements, and the third repeats
    // a name and is empty.
    const char* text =
        "<configuration>"
        "<filter><parameter name=\"a\"/></filter>"
        "<filter name=\"x\"><parameter value=\"1\"/><other/><x_cp cp=\"one\"/><x_cp cp=\"two\"/></filter>"
        "<filter name=\"x\"/>"
        "</configuration>";
    FilterModuleXMLConfiguration c;
    c.readGroups(xml::XmlDocument::fromString(FastString(text)).root());
    // No filter is skipped or merged, and a missing name is read as an empty one.
    ASSERT_EQ(c.filterIds().size(), 3u);
    EXPECT_TRUE(c.filterIds()[0].empty());
    EXPECT_EQ(str(c.filterIds()[2]), "x");
    // Only the parameter element counts; the unknown child and the control points are not taken
    // for parameters.
    ASSERT_EQ(c.filterParameters(1).size(), 1u);
    EXPECT_TRUE(c.filterParameters(1)[0]->name.empty());
    EXPECT_TRUE(c.filterParameters(1)[0]->valueType.empty());
    // Of repeated control point elements the last one wins.
    EXPECT_EQ(str(c.filterControlPoints(1)), "two");
}

TEST(FilterModuleXMLConfiguration, DeleteFilterParameterTakesTheFirstEntryThatHasIt)
{
    FilterModuleXMLConfiguration c;
    c.addFilter(FastString("bw"), {entry("a", "1", "int")}, FastString());
    c.addFilter(FastString("bw"), {entry("b", "1", "int"), entry("c", "2", "int")}, FastString());
    c.addFilter(FastString("bw"), {entry("b", "3", "int")}, FastString());
    // Entry 0 has the right name but no "b", so the search goes on to entry 1, removes it there
    // and stops. Entry 1 shrinks from two parameters to one, and entry 2 keeps its own "b".
    EXPECT_TRUE(c.deleteFilterParameter(FastString("bw"), FastString("b")));
    ASSERT_EQ(c.filterParameters(1).size(), 1u);
    EXPECT_EQ(str(c.filterParameters(1)[0]->name), "c");
    EXPECT_EQ(c.filterParameters(2).size(), 1u);

    test::TestLogWriter log;
    // An unknown filter gives the same message as an unknown parameter, and the call returns
    // false.
    EXPECT_FALSE(c.deleteFilterParameter(FastString("grain"), FastString("a")));
    EXPECT_EQ(log.countContaining("deleteFilterParameter:  filter: grain does not have the parameter : a "),
              1u);
}

TEST(FilterModuleXMLConfiguration, CopyConstruction)
{
    auto c = util::makeShared<FilterModuleXMLConfiguration>();
    c->addFilter(FastString("bw"), {entry("a", "1", "int")}, FastString("cp"));
    FilterModuleXMLConfiguration copy(c);
    // Emptying the source after the copy shows that the copy has a filter list of its own.
    c->clear();
    ASSERT_EQ(copy.filterIds().size(), 1u);
    EXPECT_EQ(str(copy.filterControlPoints(0)), "cp");

    test::AssertionRecorder asserts;
    // A null source is asserted and gives an empty configuration. Braces again keep this from
    // being read as a function declaration.
    FilterModuleXMLConfiguration none{util::SharedPtr<FilterModuleXMLConfiguration>()};
    EXPECT_TRUE(asserts.saw("false"));
    EXPECT_TRUE(none.filterIds().empty());
}

} // namespace

namespace {

TEST(FilterModuleXMLConfiguration, FileRoundTripAndUnreadableFiles)
{
    // mkdtemp writes the generated name over the X characters, so the pattern has to be a writable
    // array.
    char pattern[] = "/tmp/oru_fmconf_XXXXXX";
    const std::string folder = mkdtemp(pattern);
    const std::string path = folder + "/state.xml";

    FilterModuleXMLConfiguration c;
    c.addFilter(FastString("bw"), {entry("film", "3", "int")},
                FastString("<cp_serialization version=\"1.0\"/>"));
    ASSERT_TRUE(c.saveAs(FastString(path.c_str()), true));

    FilterModuleXMLConfiguration back;
    ASSERT_TRUE(back.load(FastString(path.c_str())));
    ASSERT_EQ(back.filterIds().size(), 1u);
    EXPECT_EQ(str(back.filterParameters(0)[0]->value), "3");
    EXPECT_EQ(str(back.filterControlPoints(0)), "<cp_serialization version=\"1.0\"/>");

    // A damaged file is refused and changes nothing.
    {
        // Opening with "w" cuts off the saved content, and the new text ends inside a tag, so it
        // can't be parsed.
        std::FILE* f = std::fopen(path.c_str(), "w");
        std::fputs("<configuration><filter name=\"x\"", f);
        std::fclose(f);
    }
    test::TestLogWriter log;
    EXPECT_FALSE(back.load(FastString(path.c_str())));
    // Still the one filter from the first load: the failed one neither cleared nor added anything.
    EXPECT_EQ(back.filterIds().size(), 1u);
    // The file goes first because a folder can only be removed when it is empty.
    std::remove(path.c_str());
    std::remove(folder.c_str());
}

} // namespace

} // namespace filter_module_xml_configuration_test
