/*
 * Tests how control points and groups are named for rows and undo texts. Point numbers follow the
 * order of the set and group numbers the order in which groups are first met. The describe method
 * combines these names for a selection, and a flag tells it whether a group's leading point stands
 * for the whole group.
 */
#include "plugin/common/gui/ControlPointNamer.h"

#include "guiext/zonepin/FakeControlPointFilter.h"
#include "i18n/Translate.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <string>

using namespace oru;
using namespace oru::guiext;
using oru::plugin_common::ControlPointNamer;
using text::FastString;

namespace {

struct ControlPointNamerTest : ::testing::Test
{
    util::SharedPtr<ControlPointSet> set;
    ControlPointPtr a, b, c;

    ControlPointNamerTest()
    {
        auto filter = util::makeShared<test::FakeControlPointFilter>(8);
        filter->declare("center", 2, 0.5f, 0.0f, 1.0f);
        filter->declare("diameter", 1, 0.2f, 0.0f, 1.0f);
        set = util::makeShared<ControlPointSet>(filter);
        a = set->addControlPoint();
        b = set->addControlPoint();
        c = set->addControlPoint();
        // Gives the layout used throughout: a is single, while b and c form a group whose row
        // belongs to b.
        set->group(b, {b, c});
    }
    std::string describe(const ControlPointSelection& points, bool wholeGroups)
    {
        ControlPointNamer namer(set);
        FastString out;
        namer.describe(points, wholeGroups, out);
        return out.toStdString();
    }
};

TEST_F(ControlPointNamerTest, NumbersFollowTheSetOrder)
{
    ControlPointNamer namer(set);
    EXPECT_EQ(namer.pointName(a).toStdString(), "Control Point 1");
    EXPECT_EQ(namer.pointName(c).toStdString(), "Control Point 3");
    EXPECT_EQ(namer.groupName(c).toStdString(), "Group 1");
    EXPECT_EQ(namer.rowIndex(a), 0);
    EXPECT_EQ(namer.rowIndex(b), 1);

    test::AssertionRecorder asserts;
    // c shares the row of b and so has none of its own, and a is in no group. Each lookup fails
    // one check and returns a neutral result, -1 or an empty name.
    EXPECT_EQ(namer.rowIndex(c), -1);
    EXPECT_TRUE(namer.groupName(a).empty());
    EXPECT_EQ(asserts.count(), 2u);
}

TEST_F(ControlPointNamerTest, GroupsAreNumberedByFirstOccurrence)
{
    auto d = set->addControlPoint();
    set->group(a, {a, d}); // made second, met first
    ControlPointNamer namer(set);
    EXPECT_EQ(namer.groupName(d).toStdString(), "Group 1");
    EXPECT_EQ(namer.groupName(b).toStdString(), "Group 2");
    EXPECT_EQ(describe({a, b, c, d}, false), "Groups 1, 2");
}

TEST_F(ControlPointNamerTest, Descriptions)
{
    // A selection holding all members of a group is named by the group even without the flag. With
    // only c selected, the group is incomplete and c appears by its own number.
    EXPECT_EQ(describe({a, b, c}, false), "Control Point 1, Group 1");
    EXPECT_EQ(describe({a, c}, false), "Control Points 1, 3");
    EXPECT_EQ(describe({a, b}, false), "Control Points 1, 2");
    // With the flag set, b alone means Group 1, but c alone remains Control Point 3, because it
    // does not lead the group.
    EXPECT_EQ(describe({a, b}, true), "Control Point 1, Group 1");
    EXPECT_EQ(describe({c}, true), "Control Point 3");
    EXPECT_EQ(describe({}, false), "");
    // The list keeps the given order; nothing is sorted.
    EXPECT_EQ(ControlPointNamer::formatIdList({5, 12, 3}).toStdString(), "5, 12, 3");
}

TEST_F(ControlPointNamerTest, TextsGoThroughTheCatalogue)
{
    struct Upper : i18n::ITranslator
    {
        FastString translate(const FastString& key) const override
        {
            // Only the singular pattern is translated, and the number replaces %* afterwards,
            // giving Punkt 1. Other keys pass through unchanged.
            return key == "Control Point %*" ? FastString("Punkt %*") : key;
        }
    } catalogue;
    i18n::setTranslator(&catalogue);
    EXPECT_EQ(describe({a}, false), "Punkt 1");
    // The translator is global and points to a local object, so it must be cleared before that
    // object goes out of scope.
    i18n::setTranslator(nullptr);
}

} // namespace
