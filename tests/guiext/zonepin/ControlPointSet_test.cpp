/*
 * Drives a control point set over an in-memory filter and checks ids, parameter values, groups,
 * selection, and what happens when the filter loses a handle or is replaced. The fixture writes
 * five signals of the set into one string, so the order between different signals can be compared
 * as well. Brightness and contrast follow the parent of a group, while the diameter stays with
 * each point, and several tests rely on that difference. Tests clear the string after their
 * preparations so that it holds only what the next step caused.
 */
#include "guiext/zonepin/ControlPointSet.h"

#include "guiext/zonepin/FakeControlPointFilter.h"
#include "math/Vec.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <string>

using namespace oru;
using namespace oru::guiext;
using text::FastString;

namespace {

struct ControlPointSetTest : ::testing::Test
{
    util::SharedPtr<test::FakeControlPointFilter> filter;
    std::unique_ptr<ControlPointSet> set;
    std::string events;

    // A derived fixture passes its own handle limit here; without one the filter takes five
    // points.
    explicit ControlPointSetTest(uint64_t maxHandles = 5)
    {
        filter = util::makeShared<test::FakeControlPointFilter>(maxHandles);
        filter->declare("center", 2, 0.5f, 0.0f, 1.0f);
        filter->declare("diameter", 1, 0.2f, 0.0f, 1.0f);
        filter->declare("activated", 1, 1.0f, 0.0f, 1.0f);
        filter->declare("inking", 1, 0.0f, 0.0f, 1.0f);
        filter->declare("brightness", 1, 0.0f, -1.0f, 1.0f);
        filter->declare("contrast", 1, 0.0f, -1.0f, 1.0f);
        set = std::make_unique<ControlPointSet>();
        // The slots are connected after the filter is bound, so signals from binding would not
        // appear in the string.
        set->setFilter(filter);
        set->controlPointAdded.connect([this](const ControlPointPtr& p) { events += "added " + id(p) + ";"; });
        set->controlPointRemoved.connect([this](const ControlPointPtr& p) { events += "removed " + id(p) + ";"; });
        set->selectionChanged.connect([this](const ControlPointPtr& p) { events += "sel " + id(p) + ";"; });
        // This signal carries the point and the parameter name together as one pair.
        set->paramChanged.connect([this](const std::pair<ControlPointPtr, FastString>& c) {
            events += "param " + id(c.first) + " " + c.second.c_str() + ";";
        });
        set->structureChanged.connect([this] { events += "structure;"; });
    }

    static std::string id(const ControlPointPtr& p) { return std::to_string(p->id()); }
    // A full filter gives an empty pointer, which is reported here so that tests need not check
    // each point.
    ControlPointPtr add()
    {
        auto p = set->addControlPoint();
        EXPECT_TRUE(p);
        return p;
    }
};

struct SmallFilterSet : ControlPointSetTest
{
    SmallFilterSet() : ControlPointSetTest(2) {}
};

TEST_F(ControlPointSetTest, DefaultParameterList)
{
    // Only one-component parameters; "activated" and "inking" are not displayed.
    ASSERT_EQ(set->parameters().size(), 5u);
    auto shown = set->displayedParameters();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_STREQ(shown[0].declaration.name.c_str(), "diameter");
    EXPECT_STREQ(shown[1].declaration.name.c_str(), "brightness");
    EXPECT_EQ(shown[1].info.displayIndex, 1);
    EXPECT_STREQ(shown[1].info.label.c_str(), "Brightness");
    EXPECT_STREQ(shown[1].info.shortLabel.c_str(), "B");
    // The range from -1 to 1 is 2 wide, so the expected large, small and medium steps are an
    // eighth, a hundredth and a tenth of it.
    EXPECT_FLOAT_EQ(shown[1].info.largeStep, 0.25f);
    EXPECT_FLOAT_EQ(shown[1].info.smallStep, 0.02f);
    EXPECT_FLOAT_EQ(shown[1].info.mediumStep, 0.2f);
    // The value is already in percent and halves round away from zero: 35.5 gives 36 and -2.5
    // gives -3. A value that rounds to zero loses its sign, so -0.4 reads "0%" and not "-0%".
    EXPECT_STREQ(shown[1].info.formatter(35.5).c_str(), "36%");
    EXPECT_STREQ(shown[1].info.formatter(-2.5).c_str(), "-3%");
    EXPECT_STREQ(shown[1].info.formatter(-0.4).c_str(), "0%");

    // A new display index reorders the shown list; equal indexes keep declaration order.
    ControlPointParameter contrast;
    ASSERT_TRUE(set->findParameter(FastString("contrast"), contrast));
    // Index 0 now belongs to both diameter and contrast. Diameter was declared first and stays in
    // front, and contrast moves ahead of brightness, which has index 1.
    contrast.info.displayIndex = 0;
    contrast.info.label = FastString("Contrast!");
    set->setParameterInfo(FastString("contrast"), contrast.info);
    shown = set->displayedParameters();
    EXPECT_STREQ(shown[0].declaration.name.c_str(), "diameter");
    EXPECT_STREQ(shown[1].info.label.c_str(), "Contrast!");
    // The filter has "center", but the list of the set does not, so the lookup fails.
    EXPECT_FALSE(set->findParameter(FastString("center"), contrast));
}

TEST_F(SmallFilterSet, AddUpToTheLimitAndIdsAreNeverReused)
{
    auto a = add();
    auto b = add();
    EXPECT_EQ(a->id(), 1);
    EXPECT_EQ(b->id(), 2);
    events.clear();
    // The filter is full, so the add returns an empty pointer and sends no signal.
    EXPECT_FALSE(set->addControlPoint());
    EXPECT_EQ(events, "");
    set->removeControlPoint(b);
    EXPECT_TRUE(b->isRemoved());
    EXPECT_FALSE(filter->hasHandle(b->handle()));
    auto c = add();
    // Removing b frees a handle but not its id, so the new point gets 3.
    EXPECT_EQ(c->id(), 3);
    // A removed point can still be looked up by its id.
    EXPECT_EQ(set->controlPointById(2), b);
    EXPECT_EQ(events, "removed 2;added 3;");
    EXPECT_EQ(set->maxControlPoints(), 2);
}

TEST_F(ControlPointSetTest, ValuesAndPositionLiveInTheFilter)
{
    auto p = add();
    EXPECT_FLOAT_EQ(p->getParam(FastString("diameter")), 0.2f);
    p->setParam(FastString("brightness"), 0.5f);
    // The filter fills four floats whatever the number of components, so a smaller array would be
    // overrun.
    float v[4];
    ASSERT_TRUE(filter->getHandleParameter(p->handle(), FastString("brightness"), v));
    EXPECT_EQ(v[0], 0.5f);
    p->setPosition({0.25, 0.75});
    auto pos = p->getPosition();
    // Both coordinates are exact as floats, which is why they can be compared without a tolerance.
    EXPECT_EQ(pos.x, 0.25);
    EXPECT_EQ(pos.y, 0.75);
    set->removeControlPoint(p);
    // The handle is gone, so the 0.5 set before can no longer be read.
    EXPECT_EQ(p->getParam(FastString("brightness")), 0.0f);
}

TEST_F(ControlPointSetTest, NotificationsWaitForTheOuterLockAndKeepOrder)
{
    std::string own;
    ControlPointPtr a;
    {
        // The calls below take nested write locks. Their signals are held back until this outer
        // lock ends with the block.
        FilterLocker::WriteLock outer(set->filterLocker());
        a = add();
        a->paramChanged.connect([&](const FastString& n) { own += std::string("own ") + n.c_str() + ";"; });
        a->setParam(FastString("contrast"), 0.1f);
        set->removeControlPoint(a);
        EXPECT_EQ(events, "");
    }
    // The point was removed before anything was delivered, yet its parameter change still arrives,
    // and in the order of the calls.
    EXPECT_EQ(events, "added 1;param 1 contrast;removed 1;");
    EXPECT_EQ(own, "own contrast;");
}

TEST_F(ControlPointSetTest, GroupValuesFollowTheParent)
{
    auto a = add(), b = add(), c = add();
    b->setParam(FastString("brightness"), 0.3f);
    b->setParam(FastString("diameter"), 0.4f);
    events.clear();
    ASSERT_TRUE(set->canGroup({a, b}));
    set->group(ControlPointPtr(), {a, b});
    // With an empty parent pointer the set chooses one itself. The test expects the first point in
    // the iteration order of the selection and asks a selection of the same points, so it need not
    // know that order.
    ControlPointPtr parent = *ControlPointSelection{a, b}.begin();
    ControlPointPtr member = parent == a ? b : a;
    EXPECT_TRUE(parent->isGroupParent());
    EXPECT_EQ(member->getParam(FastString("brightness")), parent->getParam(FastString("brightness")));
    EXPECT_NE(member->getParam(FastString("diameter")), parent->getParam(FastString("diameter")));
    // Value notifications of the member first, then one structure change.
    EXPECT_EQ(events.substr(events.size() - 10), "structure;");
    // The token is ten characters long. Its first occurrence lies at the very end, so it occurs
    // exactly once.
    EXPECT_EQ(events.find("structure;"), events.size() - 10);

    events.clear();
    // A shared value can be set only through the parent; on a member the call changes nothing and
    // sends nothing.
    member->setParam(FastString("contrast"), 0.9f);
    EXPECT_EQ(events, "");
    EXPECT_EQ(member->getParam(FastString("contrast")), 0.0f);
    member->setParam(FastString("diameter"), 0.7f);
    EXPECT_EQ(events, "param " + id(member) + " diameter;");
    EXPECT_NE(parent->getParam(FastString("diameter")), 0.7f);

    events.clear();
    parent->setParam(FastString("contrast"), 0.5f);
    EXPECT_EQ(member->getParam(FastString("contrast")), 0.5f);
    // Only the length is compared, because the order in which parent and member are notified is
    // left open.
    EXPECT_EQ(events.size(), std::string("param 1 contrast;param 2 contrast;").size());
    EXPECT_EQ(c->getParam(FastString("contrast")), 0.0f);
}

TEST_F(ControlPointSetTest, CanGroupCases)
{
    auto a = add(), b = add(), c = add(), d = add(), e = add();
    EXPECT_FALSE(set->canGroup({a}));
    set->group(a, {a, b});
    set->group(c, {c, d});
    // These two already form a group, so there is nothing to join. The next selection touches two
    // groups, which is refused too, while one group plus a loose point is accepted.
    EXPECT_FALSE(set->canGroup({a, b}));
    EXPECT_FALSE(set->canGroup({a, c, e}));
    EXPECT_TRUE(set->canGroup({a, e}));
    int32_t g = -1;
    // The loose point e does not stand in the way, and the id of the group of a is written through
    // the pointer.
    EXPECT_TRUE(set->commonGroup({a, e}, &g));
    EXPECT_EQ(g, a->groupId());
    EXPECT_FALSE(set->commonGroup({a, c}, &g));
}

TEST_F(ControlPointSetTest, UngroupingAndRemovingMembers)
{
    auto a = add(), b = add();
    set->group(a, {a, b});
    int32_t g = a->groupId();
    // Only a would be left, and a group of one is dissolved, so both points end up ungrouped.
    set->ungroup({b});
    EXPECT_FALSE(a->isGrouped());
    EXPECT_FALSE(b->isGrouped());
    set->group(a, {a, b});
    // Grouping the same points again takes a fresh group id.
    EXPECT_NE(a->groupId(), g);
    set->ungroup({a, b});

    auto c = add(), d = add();
    set->group(b, {b, c, d});
    ASSERT_TRUE(b->isGroupParent());
    set->ungroup({b});
    EXPECT_TRUE(c->isGroupParent()); // first remaining member in list order
    EXPECT_EQ(d->groupId(), c->groupId());

    auto e = add();
    set->group(c, {c, d, e});
    events.clear();
    set->removeControlPoint(e);
    // Two points remain and the parent is still there, so no structure signal follows. Removing
    // the parent below leaves one point, which dissolves the group and sends the signal after the
    // removal.
    EXPECT_EQ(events, "removed 5;");
    EXPECT_TRUE(c->isGroupParent());
    events.clear();
    set->removeControlPoint(c);
    EXPECT_EQ(events, "removed 3;structure;");
    EXPECT_FALSE(d->isGrouped());
}

TEST_F(ControlPointSetTest, SelectionAndActivePoint)
{
    auto a = add(), b = add(), c = add();
    set->group(a, {a, b});
    events.clear();
    // A group member that is not the parent cannot become active, and the attempt stays silent.
    set->setActiveControlPoint(b);
    EXPECT_FALSE(b->isActive());
    EXPECT_EQ(events, "");
    set->setActiveControlPoint(a);
    EXPECT_TRUE(a->isActive());
    EXPECT_TRUE(a->isSelected());
    EXPECT_EQ(events, "sel 1;");

    events.clear();
    set->setActiveControlPoint(c);
    // The first token is a losing its selection, the second is c gaining it.
    EXPECT_EQ(events, "sel 1;sel 3;");

    // A selection without the active point activates its first eligible point, notifying it.
    set->setSelection({b});
    // Only b is selected, and as a plain member it is not eligible.
    EXPECT_FALSE(set->activeControlPoint());
    events.clear();
    set->setSelection({a, b});
    EXPECT_TRUE(a->isActive());
    EXPECT_NE(events.find("sel 1;"), std::string::npos);
}

TEST_F(ControlPointSetTest, HandleLostByTheFilterRemovesThePoint)
{
    auto a = add(), b = add();
    set->group(a, {a, b});
    events.clear();
    // The filter sends its change signal before this call returns, so the set has already reacted
    // when the checks run.
    filter->dropHandle(b->handle());
    EXPECT_TRUE(b->isRemoved());
    EXPECT_EQ(set->numControlPoints(), 1);
    EXPECT_FALSE(a->isGrouped());
    EXPECT_EQ(events, "removed 2;structure;");
}

TEST_F(ControlPointSetTest, RebindReleasesPointsAndKeepsCounters)
{
    auto a = add();
    auto other = util::makeShared<test::FakeControlPointFilter>(3);
    other->declare("diameter", 1, 0.2f, 0.0f, 1.0f);
    { auto l = other->lock(); other->addHandle(); other->addHandle(); }
    // Binding releases the old points but does not take up the two handles waiting in the new
    // filter; that needs the rebuild call below.
    set->setFilter(other);
    EXPECT_TRUE(a->isRemoved());
    EXPECT_EQ(set->numControlPoints(), 0);
    set->rebuildFromFilter();
    ASSERT_EQ(set->numControlPoints(), 2);
    // The id counter survives the change of filter. Point a had 1, so the new points get 2 and 3.
    EXPECT_EQ(set->controlPoint(0)->id(), 2);
    EXPECT_EQ(set->controlPoint(1)->id(), 3);
    EXPECT_EQ(set->parameters().size(), 1u);
}

} // namespace
