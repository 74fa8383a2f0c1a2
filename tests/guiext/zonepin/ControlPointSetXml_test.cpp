/*
 * Writes control point sets, single points and mementos to XML text, reads such text back and
 * compares the result. The fixture ties a set to an in-memory filter with room for four handles
 * and appends a token to one string for each added, removed or structure signal, so a test can
 * compare both the kind and the order of notifications. Where a second set takes part, it gets a
 * filter of its own. Tests clear the string after their preparations when only the next step is to
 * count.
 */
#include "guiext/zonepin/ControlPointSet.h"

#include "guiext/zonepin/FakeControlPointFilter.h"
#include "math/Vec.h"
#include "xml/XmlException.h"

#include <gtest/gtest.h>

#include <string>

using namespace oru;
using namespace oru::guiext;
using text::FastString;
using Node = xml::XmlDocument::NodeIterator;

namespace {

// Each call builds a separate filter, so two sets made from two calls share no handles. The limit
// decides how many points a set can hold.
util::SharedPtr<test::FakeControlPointFilter> makeFilter(uint64_t maxHandles)
{
    auto f = util::makeShared<test::FakeControlPointFilter>(maxHandles);
    f->declare("center", 2, 0.5f, 0.0f, 1.0f);
    f->declare("diameter", 1, 0.2f, 0.0f, 1.0f);
    f->declare("activated", 1, 1.0f, 0.0f, 1.0f);
    f->declare("brightness", 1, 0.0f, -1.0f, 1.0f);
    return f;
}

struct ControlPointXmlTest : ::testing::Test
{
    // Members are initialized in declaration order, so the filter has to stand before the set that
    // takes it.
    util::SharedPtr<test::FakeControlPointFilter> filter = makeFilter(4);
    ControlPointSet set{filter};
    std::string events;

    ControlPointXmlTest()
    {
        set.controlPointAdded.connect([this](const ControlPointPtr& p) { events += "added " + id(p) + ";"; });
        set.controlPointRemoved.connect([this](const ControlPointPtr& p) { events += "removed " + id(p) + ";"; });
        set.structureChanged.connect([this] { events += "structure;"; });
    }
    static std::string id(const ControlPointPtr& p) { return std::to_string(p->id()); }

    static xml::XmlDocument parse(const std::string& text)
    {
        return xml::XmlDocument::fromString(FastString(text));
    }
};

TEST_F(ControlPointXmlTest, SetRoundTrip)
{
    auto a = set.addControlPoint();
    auto b = set.addControlPoint();
    a->setPosition({0.5, 1e-07});
    b->setParam(FastString("brightness"), -0.25f);
    // The parent is b although a was added first, so the text must hold one point with parent 0
    // and one with parent 1.
    set.group(b, {a, b});

    xml::XmlDocument doc(FastString("cpset"));
    set.serialize(doc.root());
    std::string text = doc.toString().toStdString();
    EXPECT_NE(text.find("version=\"1.0\""), std::string::npos);
    // Ids 1 and 2 are taken, so the counter is written as 3. The last check of this test shows
    // that the reading set goes on from there.
    EXPECT_NE(text.find("new-id=\"3\""), std::string::npos);
    EXPECT_NE(text.find("center=\"0.5;1e-07\""), std::string::npos);
    EXPECT_NE(text.find("<cp parent=\"0\""), std::string::npos);
    EXPECT_NE(text.find("<cp parent=\"1\""), std::string::npos);
    EXPECT_NE(text.find("name=\"activated\""), std::string::npos);
    // The position travels as an attribute of the point element, so it must not turn up a second
    // time among the named parameters.
    EXPECT_EQ(text.find("name=\"center\""), std::string::npos);

    ControlPointSet other(makeFilter(4));
    other.deserialize(parse(text).root());
    ASSERT_EQ(other.numControlPoints(), 2);
    auto a2 = other.controlPoint(0), b2 = other.controlPoint(1);
    EXPECT_EQ(a2->id(), 1);
    // The filter stores floats, so the value read back is the float nearest to 1e-07 widened to
    // double, not the double literal set above.
    EXPECT_EQ(a2->getPosition().y, double(1e-07f));
    EXPECT_TRUE(b2->isGroupParent());
    EXPECT_EQ(a2->groupId(), b2->groupId());
    // Nobody set brightness on a directly. It took -0.25 from its parent b when the two were
    // grouped, and that value was saved with it.
    EXPECT_EQ(a2->getParam(FastString("brightness")), -0.25f);
    EXPECT_EQ(other.addControlPoint()->id(), 3);
}

TEST_F(ControlPointXmlTest, ReadingReplacesPointsWithoutStructureChange)
{
    set.addControlPoint();
    events.clear();
    set.deserialize(parse("<s version=\"1.0\" new-group-id=\"1\" new-id=\"7\">"
                          "<cp parent=\"0\" group-id=\"0\" id=\"5\" center=\"0.1;0.2\"/>"
                          "<cp parent=\"0\" group-id=\"0\" center=\"0.3;0.4\"/></s>")
                        .root());
    // The old point goes before the new ones arrive. The second element has no id and takes 2, the
    // next number of the set after point 1. The new-id of 7 counts only for points added after
    // reading, as the next check shows.
    EXPECT_EQ(events, "removed 1;added 5;added 2;");
    EXPECT_EQ(set.addControlPoint()->id(), 7);
}

TEST_F(ControlPointXmlTest, ReadingFailuresLeaveTheSetAlone)
{
    auto a = set.addControlPoint();
    // A null message means that only the exception type is checked, not its text.
    const struct
    {
        const char* xml;
        const char* message;
    } cases[] = {
        {"<s version=\"1.1\" new-group-id=\"1\"/>", "ControlPointSet::deserialize: Unsupported version"},
        {"<s version=\"1.0\"/>", "Required xml attribute 'new-group-id' not found"},
        {"<s version=\"1.0\" new-group-id=\"1\"><x/></s>", "ControlPointSet::deserialize: Unexpected subnode type"},
        {"<s version=\"1.0\" new-group-id=\"1\"><cp parent=\"0\" group-id=\"0\" center=\"0.5\"/></s>",
         "ControlPoint::deserialize: Missing semicolon"},
        {"<s version=\"1.0\" new-group-id=\"1\"><cp parent=\"0\" group-id=\"0\" center=\"0;0\"><p/></cp></s>",
         "ControlPoint::deserialize: Unexpected handle subnode"},
        {"<s version=\"1.0\" new-group-id=\"1\"><cp parent=\"0\" group-id=\"0\" center=\"0;0\">"
         "<param name=\"diameter\" value=\"nan\"/></cp></s>",
         nullptr},
    };
    // All cases run against the same set, so a failure that changed it would also show up in the
    // cases after it.
    for (const auto& c : cases) {
        auto doc = parse(c.xml);
        try {
            set.deserialize(doc.root());
            ADD_FAILURE() << c.xml;
        } catch (const xml::XmlException& e) {
            if (c.message) {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
        // This has to stop the test, since the next line indexes the first point.
        ASSERT_EQ(set.numControlPoints(), 1) << c.xml;
        EXPECT_EQ(set.controlPoint(0), a);
        EXPECT_FALSE(a->isRemoved());
    }
}

TEST_F(ControlPointXmlTest, ReadingStopsAtTheHandleLimitAndClampsValues)
{
    ControlPointSet small(makeFilter(1));
    // The filter has room for one handle, so reading ends after the first point and the unknown
    // element behind it raises no exception, while an unknown element in a set with free room
    // does.
    small.deserialize(parse("<s version=\"1.0\" new-group-id=\"1\">"
                            "<cp parent=\"0\" group-id=\"0\" center=\"2;0.5\"><param name=\"diameter\" value=\"40\"/></cp>"
                            "<anything/></s>")
                          .root());
    ASSERT_EQ(small.numControlPoints(), 1);
    // The file asks for 40 and the declared maximum is 1, so 1 is stored. The x coordinate of 2 is
    // cut to 1 in the same way.
    EXPECT_EQ(small.controlPoint(0)->getParam(FastString("diameter")), 1.0f);
    EXPECT_EQ(small.controlPoint(0)->getPosition().x, 1.0);
}

TEST_F(ControlPointXmlTest, ClipboardTextPastesOnlyIntoItsOwnSet)
{
    auto a = set.addControlPoint();
    auto b = set.addControlPoint();
    set.group(a, {a, b});
    // The diameter is not shared within a group, so 0.6 belongs to b alone and marks the pasted
    // point as a copy of b, not of its parent a.
    b->setParam(FastString("diameter"), 0.6f);
    FastString text = b->toXmlText();

    ControlPointSet other(makeFilter(4));
    // The other set is empty and has free handles, so the refusal comes from the text belonging to
    // a different set.
    EXPECT_FALSE(other.pasteControlPoint(text, true));
    EXPECT_EQ(other.numControlPoints(), 0);

    // With true the copy joins the group of its source; with false, further down, it stays
    // ungrouped. The points a, b and these two copies use up the four handles, so a fifth is
    // refused.
    auto copy = set.pasteControlPoint(text, true);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->id(), 3);
    EXPECT_EQ(copy->groupId(), a->groupId());
    EXPECT_EQ(copy->getParam(FastString("diameter")), 0.6f);
    auto loose = set.pasteControlPoint(text, false);
    ASSERT_TRUE(loose);
    EXPECT_FALSE(loose->isGrouped());
    EXPECT_FALSE(set.pasteControlPoint(text, false)); // the filter is full
}

TEST_F(ControlPointXmlTest, MementoPutsDeletedPointBackAndRemovesAddedOnes)
{
    auto a = set.addControlPoint();
    auto b = set.addControlPoint();
    b->setParam(FastString("brightness"), 0.5f);
    auto before = set.createMemento();

    set.removeControlPoint(b);
    auto c = set.addControlPoint();
    events.clear();
    set.restoreMemento(before);
    ASSERT_EQ(set.numControlPoints(), 2);
    // The same object returns to its old place, not a new point with equal values, so pointers
    // held by callers stay usable across an undo.
    EXPECT_EQ(set.controlPoint(1), b);
    EXPECT_FALSE(b->isRemoved());
    EXPECT_EQ(b->getParam(FastString("brightness")), 0.5f);
    EXPECT_TRUE(c->isRemoved());
    // Point 2 is put back before point 3, which was added after the memento was taken, is removed.
    EXPECT_EQ(events, "added 2;removed 3;");

    events.clear();
    // Restoring the state the set is already in must notify nobody.
    set.restoreMemento(set.createMemento());
    EXPECT_EQ(events, "");

    // Order only.
    auto swapped = set.createMemento();
    // Swapping two entries leaves the points and values alone, so a single structure signal is
    // expected and no added or removed one.
    std::swap(swapped->_points[0], swapped->_points[1]);
    set.restoreMemento(swapped);
    EXPECT_EQ(set.controlPoint(0), b);
    EXPECT_EQ(events, "structure;");
}

TEST_F(ControlPointXmlTest, MementoXmlRoundTripNamesPointsById)
{
    auto a = set.addControlPoint();
    auto b = set.addControlPoint();
    set.group(a, {a, b});
    const int32_t g = a->groupId();
    a->setParam(FastString("brightness"), -0.0f);
    b->setPosition({0.25, 0.75});
    auto m = set.createMemento();
    xml::XmlDocument doc(FastString("memento"));
    set.serializeMemento(m, doc.root());

    // Removing b leaves a alone and ends the group, so the restore below has to bring back both
    // the point and the group under its former id.
    set.removeControlPoint(b);
    auto read = set.deserializeMemento(parse(doc.toString().toStdString()).root());
    EXPECT_EQ(read->newGroupID, m->newGroupID);
    ASSERT_EQ(read->_points.size(), 2u);
    // At this moment b is removed from the set, yet its id in the text still leads to the same
    // object.
    EXPECT_EQ(read->_points[1]._cp, b);
    EXPECT_EQ(read->groupParents.at(g), a);
    set.restoreMemento(read);
    EXPECT_EQ(set.numControlPoints(), 2);
    EXPECT_EQ(b->getPosition().x, 0.25);
    EXPECT_EQ(b->groupId(), g);
    EXPECT_EQ(a->groupId(), g);

    auto broken = parse("<memento newgid=\"1\"><points/></memento>");
    EXPECT_THROW(set.deserializeMemento(broken.root()), xml::XmlException);
}

} // namespace
