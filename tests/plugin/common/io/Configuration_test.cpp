/*
 * Checks the settings store and its XML form: typed keys inside named groups, written in a fixed
 * order and read back leniently. Setters take a group by name or by index, and a flag on the name
 * form decides whether a missing entry may be created. Reading from text, nodes and files ends in
 * the same store, so most tests fill or parse one, then query it with the getters. Failed reads
 * must leave the earlier content in place, which is why several tests query the same object again
 * after a refusal.
 */
#include "plugin/common/io/Configuration.h"

#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace oru::plugin_common {
namespace {

using text::FastString;

std::string str(const FastString& s)
{
    return s.toStdString();
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read right after.
void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Gives a test its own directory and removes it with all its content at the end, including files
// that a failed assertion left behind.
class TempFolder
{
public:
    TempFolder()
    {
        // mkdtemp writes the chosen name over the X's, so it needs a writable array and not a
        // string literal.
        char pattern[] = "/tmp/oru_config_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::string file(const char* name) const { return path + "/" + name; }
    std::string path;
};

TEST(Configuration, WritesTheDocumentedLayout)
{
    Configuration c;
    // Without groups the root is a single self-closing element.
    EXPECT_EQ(str(c.toXmlText()), "<configuration/>\n\n");
    EXPECT_TRUE(c.setUInt("INTERN", "MaxFilterCount", 15, true));
    EXPECT_TRUE(c.setBool("INTERN", "UseSafeMode", false, true));
    EXPECT_TRUE(c.setUInt("INTERN", "LogLevel", 0, true));
    // The order of the calls does not show: LogLevel was set last but comes first, because keys
    // are sorted by name within their type, and unsigned ints precede bools.
    EXPECT_EQ(str(c.toXmlText()), "<configuration>\n"
                                  "\t<group name=\"INTERN\">\n"
                                  "\t\t<key name=\"LogLevel\" type=\"unsigned int\" value=\"0\"/>\n"
                                  "\t\t<key name=\"MaxFilterCount\" type=\"unsigned int\" value=\"15\"/>\n"
                                  "\t\t<key name=\"UseSafeMode\" type=\"bool\" value=\"0\"/>\n"
                                  "\t</group>\n"
                                  "</configuration>\n\n");
}

TEST(Configuration, EveryTypeRoundTripsInTypeThenKeyOrder)
{
    Configuration c;
    c.setStringArray("G", "sa", {"x < y", ""}, true);
    c.setString("G", "s", "Dark & \"moody\"", true);
    c.setBool("G", "b", true, true);
    c.setFloatArray("G", "fa", {0.5f, -2.0f}, true);
    c.setFloatArray("G", "empty", {}, true);
    c.setFloat("G", "f", 0.1f, true);
    // Six digits would turn this into 1.23457e+06, which reads back as 1234570, so a seventh digit
    // has to be written.
    c.setFloat("G", "big", 1234567.0f, true);
    c.setUInt("G", "u", 4294967295u, true);
    c.setInt("G", "i", -42, true);
    // Bytes of 0x80 and above sort before ASCII.
    c.setInt("G", "\xC3\xA9t\xC3\xA9", 1, true);
    c.setInt("G", "a", 2, true);

    const std::string text = str(c.toXmlText());
    EXPECT_NE(text.find("name=\"u\" type=\"unsigned int\" value=\"4294967295\""), std::string::npos);
    EXPECT_NE(text.find("name=\"f\" type=\"float\" value=\"0.1\""), std::string::npos);
    // Six digits unless a float needs more to read back as itself.
    EXPECT_NE(text.find("name=\"big\" type=\"float\" value=\"1234567\""), std::string::npos);
    // An empty array is still written, as a key without children, so that it can be told from a
    // missing one.
    EXPECT_NE(text.find("<key name=\"empty\" type=\"float_array\"/>"), std::string::npos);

    std::vector<std::string> keys;
    for (const FastString& k : c.keys("G"))
        keys.push_back(str(k));
    // Types come in the order int, unsigned int, float, float array, bool, string, string array;
    // names are sorted by byte value within each.
    const std::vector<std::string> expected = {
        "\xC3\xA9t\xC3\xA9", "a", "i", "u", "big", "f", "empty", "fa", "b", "s", "sa"};
    EXPECT_EQ(keys, expected);

    Configuration back;
    ASSERT_TRUE(back.fromXmlText(c.toXmlText()));
    EXPECT_EQ(back.getInt("G", "i", 0), -42);
    EXPECT_EQ(back.getUInt("G", "u", 0), 4294967295u);
    EXPECT_FLOAT_EQ(back.getFloat("G", "f", 0), 0.1f);
    EXPECT_EQ(back.getFloat("G", "big", 0), 1234567.0f);
    EXPECT_EQ(back.getFloatArray("G", "fa", {}), (Configuration::FloatList{0.5f, -2.0f}));
    // The default holds one element, so an empty result shows that the stored array was found.
    EXPECT_TRUE(back.getFloatArray("G", "empty", {1.0f}).empty());
    EXPECT_TRUE(back.getBool("G", "b", false));
    EXPECT_EQ(str(back.getString("G", "s", "")), "Dark & \"moody\"");
    auto sa = back.getStringArray("G", "sa", {});
    ASSERT_EQ(sa.size(), 2u);
    EXPECT_EQ(str(sa[0]), "x < y");
    EXPECT_TRUE(sa[1].empty());
    // Writing what was read gives the same text again, so repeated saves do not alter a file.
    EXPECT_EQ(str(back.toXmlText()), text);
}

TEST(Configuration, ReadingIsLenientAndKeepsTheFirstPositionOfAGroup)
{
    // Mixes entries that are kept with ones that must be dropped: groups without a name, a foreign
    // element, keys lacking a name, type or value, and an unknown type. Group A appears twice, to
    // show how repeats are merged.
    const char* text =
        "<settings>"
        "<group name=\"A\"><key name=\"k\" type=\"int\" value=\"5\"/>"
        "<key name=\"k\" type=\"string\" value=\"five\"/></group>"
        "<group name=\"\"><key name=\"lost\" type=\"int\" value=\"1\"/></group>"
        "<group><key name=\"lost\" type=\"int\" value=\"1\"/></group>"
        "<other name=\"B\"/>"
        "<group name=\"B\"><key name=\"x\" type=\"int\" value=\" -7abc\"/>"
        "<item name=\"y\" type=\"int\" value=\"3\"/>"
        "<key name=\"noType\" value=\"1\"/><key type=\"int\" value=\"1\"/>"
        "<key name=\"d\" type=\"double\" value=\"1\"/>"
        "<key name=\"scalarWithoutValue\" type=\"int\"/>"
        "<key name=\"arr\" type=\"float_array\" value=\"1\"><float value=\"2\"/></key>"
        "<key name=\"list\" type=\"string_array\"><string value=\"a\"/><string/>"
        "<float value=\"b\"/><string value=\"c\"/></key>"
        "<key name=\"t1\" type=\"bool\" value=\"TRUE\"/><key name=\"t2\" type=\"bool\" value=\"True\"/>"
        "<key name=\"t3\" type=\"bool\" value=\"yes\"/><key name=\"n\" type=\"int\" value=\"none\"/>"
        "</group>"
        "<group name=\"A\"><key name=\"k\" type=\"int\" value=\"6\"/></group>"
        "</settings>";
    Configuration c;
    ASSERT_TRUE(c.fromXmlText(text));
    // Any root element is accepted, and its name is remembered for writing.
    EXPECT_EQ(str(c.rootName()), "settings");
    // Only A and B remain. The second A adds to the first one and does not move it behind B.
    ASSERT_EQ(c.groupNames().size(), 2u);
    EXPECT_EQ(str(c.groupName(0)), "A");
    // The later value wins within one type: 5 from the first A is replaced by 6 from the second.
    EXPECT_EQ(c.getInt("A", "k", 0), 6);
    // The file gave k as an int and as a string, and both are kept side by side. valueType() then
    // names the int, which comes first in type order, and keys() lists k twice.
    EXPECT_EQ(str(c.getString("A", "k", "")), "five");
    EXPECT_EQ(c.valueType("A", "k"), Configuration::Int);
    EXPECT_EQ(c.keys("A").size(), 2u);
    // A setter, unlike the reader, replaces the key across types: the int and the string both go
    // and one bool is left. The false flag does not hinder it, as the key exists.
    EXPECT_TRUE(c.setBool("A", "k", true, false));
    EXPECT_EQ(c.keys("A").size(), 1u);
    EXPECT_EQ(c.valueType("A", "k"), Configuration::Bool);

    // Leading blanks are skipped and parsing stops at the first character that is no digit, so "
    // -7abc" gives -7.
    EXPECT_EQ(c.getInt("B", "x", 0), -7);
    // The element's own name is not checked inside a group: an item with name, type and value
    // counts as a key.
    EXPECT_EQ(c.getInt("B", "y", 0), 3);
    // Text without a number reads as 0. The default of 9 is for missing keys only.
    EXPECT_EQ(c.getInt("B", "n", 9), 0);
    EXPECT_FALSE(c.hasKey("B", "noType"));
    EXPECT_FALSE(c.hasKey("B", "d"));
    EXPECT_FALSE(c.hasKey("B", "scalarWithoutValue"));
    // An array key that carries a value attribute is dropped whole, even though it has a usable
    // child.
    EXPECT_FALSE(c.hasKey("B", "arr"));
    auto list = c.getStringArray("B", "list", {});
    // The child without a value and the float inside a string list are skipped, which moves "c" up
    // to index 1.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(str(list[1]), "c");
    EXPECT_TRUE(c.getBool("B", "t1", false));
    EXPECT_TRUE(c.getBool("B", "t2", false));
    // Unrecognised text is a stored false, so the default of true is not used.
    EXPECT_FALSE(c.getBool("B", "t3", true));
    EXPECT_EQ(c.valueType("B", "missing"), Configuration::None);
    EXPECT_EQ(c.valueType("C", "x"), Configuration::None);

    // The file keeps its root name.
    EXPECT_EQ(str(c.toXmlText()).rfind("<settings>", 0), 0u);
}

TEST(Configuration, SettersAndGettersGuardTheirArguments)
{
    Configuration c;
    // An empty key is refused before the group is created, so the failed call leaves no empty
    // group behind.
    EXPECT_FALSE(c.setInt("G", "", 1, true));
    EXPECT_TRUE(c.groupNames().empty());
    // With the flag false a setter may only change what exists, and here neither group nor key
    // does.
    EXPECT_FALSE(c.setInt("G", "k", 1, false));
    EXPECT_FALSE(c.setInt("", "k", 1, true));
    EXPECT_FALSE(c.setInt(0, "k", 1));
    EXPECT_EQ(str(c.getString("G", "k", "default")), "default");
    EXPECT_TRUE(c.groupNames().empty());

    EXPECT_TRUE(c.setInt("First", "k", 1, true));
    EXPECT_TRUE(c.setInt("Second", "k", 2, true));
    EXPECT_EQ(c.groupIndex("Second"), 1);
    EXPECT_EQ(c.getInt(1, "k", 0), 2);
    // Getters do not convert between types: k is stored as an int, so asking for an unsigned int
    // returns the default.
    EXPECT_EQ(c.getUInt("Second", "k", 7u), 7u);
    EXPECT_TRUE(c.setString(0, "k", "text"));
    EXPECT_EQ(c.valueType("First", "k"), Configuration::String);
    // The string took the place of the int, so this 0 is the default and not the 1 stored before.
    EXPECT_EQ(c.getInt("First", "k", 0), 0);
    EXPECT_EQ(c.groupIndex(""), -1);
    EXPECT_EQ(c.findOrAddGroup(""), -1);

    EXPECT_TRUE(c.removeKey("First", "k"));
    EXPECT_FALSE(c.removeKey("First", "k"));
    // Later groups move down by one, so Second goes from index 1 to 0. An index held across a
    // removal no longer fits.
    EXPECT_TRUE(c.removeGroup(0));
    EXPECT_EQ(str(c.groupName(0)), "Second");
    EXPECT_FALSE(c.removeGroup("First"));
    // An index out of range gives an empty name.
    EXPECT_TRUE(c.groupName(5).empty());
}

TEST(Configuration, CopiesAreDeepAndAnEmptySourceIsReported)
{
    auto source = util::makeShared<Configuration>();
    source->setFloatArray("G", "fa", {1.0f}, true);
    Configuration copy(source);
    // Changed after the copy was made: a copy sharing its arrays with the source would now show
    // 2.0.
    source->setFloatArray("G", "fa", {2.0f}, true);
    EXPECT_EQ(copy.getFloatArray("G", "fa", {}), (Configuration::FloatList{1.0f}));

    test::AssertionRecorder asserts;
    // A null source is reported through an assertion, yet the object stays usable, with no groups
    // and the default root name.
    Configuration none{util::SharedPtr<Configuration>()};
    EXPECT_TRUE(asserts.saw("false"));
    EXPECT_TRUE(none.groupNames().empty());
    EXPECT_EQ(str(none.rootName()), "configuration");
}

TEST(Configuration, ReadFromNodeTakesTheNameAndRestoresOnAMissingOne)
{
    auto doc = xml::XmlDocument::fromString("<state><conf name=\"embedded\"><group name=\"G\"><key "
                                            "name=\"k\" type=\"int\" value=\"3\"/></group></conf>"
                                            "<conf><group name=\"H\"/></conf></state>");
    auto first = doc.root().firstChild();
    auto second = first;
    // Steps the iterator to the second conf element, which has no name attribute.
    ++second;
    Configuration c;
    ASSERT_TRUE(c.readFromNode(first));
    EXPECT_EQ(str(c.name()), "embedded");
    // The name attribute becomes the configuration's name, but the element's own name, conf, is
    // not taken over as root name.
    EXPECT_EQ(str(c.rootName()), "configuration");
    EXPECT_EQ(c.getInt("G", "k", 0), 3);

    test::TestLogWriter log;
    // The missing name makes the read fail with a logged error. Group G and the name "embedded"
    // from the first read must still be there, and H must not have replaced them.
    EXPECT_FALSE(c.readFromNode(second));
    EXPECT_EQ(c.getInt("G", "k", 0), 3);
    EXPECT_EQ(str(c.name()), "embedded");
    EXPECT_EQ(log.countContaining("Error while parsing configuration XML document! Error was '"), 1u);

    // A document without content fails in the same way and also keeps the old values.
    EXPECT_FALSE(c.readFromDocument(xml::XmlDocument()));
    EXPECT_EQ(c.getInt("G", "k", 0), 3);
}

TEST(Configuration, FilesLoadSaveAndFailWithoutLosingAnything)
{
    TempFolder folder;
    const std::string path = folder.file("a.cfg");
    Configuration c;
    c.setString("G", "k", "v", true);
    ASSERT_TRUE(c.saveAs(path.c_str(), true));
    EXPECT_EQ(str(c.name()), path);
    // The save goes through a ".tmp" twin next to the target, and none may remain after a success.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    // An unwritable target keeps the old name.
    test::TestLogWriter log;
    // The parent folder does not exist, so the file cannot be created.
    EXPECT_FALSE(c.saveAs((folder.path + "/missing/b.cfg").c_str(), true));
    EXPECT_EQ(str(c.name()), path);
    EXPECT_EQ(log.countContaining("Could not save configuration XML file '" + folder.path +
                                  "/missing/b.cfg'! Exception was"),
              1u);

    c.setString("G", "k", "w", true);
    // An empty path saves to the configuration's current name, which the failed save above did not
    // change.
    ASSERT_TRUE(c.saveAs("", false));
    Configuration back;
    ASSERT_TRUE(back.load(path.c_str()));
    EXPECT_EQ(str(back.getString("G", "k", "")), "w");
    EXPECT_EQ(str(back.name()), path);

    // A broken file is refused and changes nothing.
    writeFile(path, "<configuration><group name=\"G\"");
    // The text breaks off inside a tag. The values from the last good load remain, and the log
    // names the file.
    EXPECT_FALSE(back.load(path.c_str()));
    EXPECT_EQ(str(back.getString("G", "k", "")), "w");
    EXPECT_EQ(log.countContaining("Could not load configuration XML file '" + path + "'!"), 1u);

    // An interrupted save left only the twin: it becomes the file.
    const std::string twin = folder.file("c.cfg");
    writeFile(twin + ".tmp",
              "<configuration><group name=\"T\"><key name=\"k\" type=\"int\" value=\"4\"/></group>"
              "</configuration>");
    Configuration restored;
    // Loading finds no file under the asked name, only the twin, and renames it before reading.
    // Afterwards the file exists and the twin is gone.
    ASSERT_TRUE(restored.load(twin.c_str()));
    EXPECT_EQ(restored.getInt("T", "k", 0), 4);
    EXPECT_TRUE(std::filesystem::exists(twin));
    EXPECT_FALSE(std::filesystem::exists(twin + ".tmp"));

    Configuration missing;
    EXPECT_FALSE(missing.load(folder.file("none.cfg").c_str()));
    // A failed load does not take over the path as name, so a later save with an empty path cannot
    // go there by accident.
    EXPECT_TRUE(missing.name().empty());
}

} // namespace
} // namespace oru::plugin_common
