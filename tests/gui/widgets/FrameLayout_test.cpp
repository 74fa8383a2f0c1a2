/*
 * Checks how a FrameLayout divides its area among bands on its four sides and a client that takes
 * what is left. The tests fill the layout with Box children of known size and compare the
 * rectangles they are given, and the layout's own size hint, with exact numbers. Children are
 * served in order: a band cuts its strip from the area still free, so the order of the add calls
 * decides which band spans the full width or height. The boxes live on the test's stack, except in
 * the ownership test, where the layout deletes them.
 */
#include "gui/FrameLayout.h"

#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/TestApplication.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::gui;
using testkit::FakeViewport;

namespace {

// A child whose hint is fixed; auto-sized unless told otherwise.
struct Box : Widget
{
    // The deleted pointer may be null; when given, the flag must outlive the box, because the
    // destructor writes to it.
    explicit Box(GuiVec2 h, bool autoSize = true, bool* deleted = nullptr)
        : Widget(false, true), hint(h), deletedFlag(deleted)
    {
        // With auto-sizing off the box also gets h as its real size, so the tests can expect the
        // same band thickness from either kind of box.
        setAutoSize(autoSize);
        if (!autoSize)
            resize(h);
    }
    ~Box() override
    {
        if (deletedFlag)
            *deletedFlag = true;
    }
    // The offered size is ignored, so the expected rectangles do not depend on what the layout
    // offers.
    GuiVec2 sizeHintFor(GuiVec2) override { return hint; }
    GuiVec2 sizeHint() override { return hint; }

    GuiVec2 hint;
    bool* deletedFlag;
};

GuiRect geometryOf(const Widget& w)
{
    return GuiRect(w.position(), w.position() + w.size());
}

GuiRect rect(double x, double y, double w, double h)
{
    return GuiRect(GuiVec2(x, y), GuiVec2(x + w, y + h));
}

struct FrameLayoutTest : ::testing::Test
{
    FrameLayoutTest() { viewport.root()->addChild(&layout); }

    // Declared first and so destroyed last: the viewport and the layout both live and die while
    // the application object exists.
    testkit::ScopedTestApplication app;
    FakeViewport viewport{GuiVec2(1000, 1000)};
    FrameLayout layout;
};

} // namespace

TEST_F(FrameLayoutTest, EmptyLayoutHintsItsMargins)
{
    // The order is left, right, top, bottom, so the hint is 1 + 2 = 3 wide and 3 + 4 = 7 high. An
    // index past 3, here 7, reads the bottom margin.
    layout.setMargins(1, 2, 3, 4);
    EXPECT_EQ(layout.sizeHint(), GuiVec2(3, 7));
    EXPECT_EQ(layout.margin(0), 1);
    EXPECT_EQ(layout.margin(1), 2);
    EXPECT_EQ(layout.margin(2), 3);
    EXPECT_EQ(layout.margin(7), 4);
    // As a rectangle, mins holds left and top and maxs holds right and bottom. Fractions are cut
    // towards zero, so -4.9 becomes -4 and not -5.
    layout.setMarginsRect(GuiRect(GuiVec2(1.9, 2.9), GuiVec2(3.9, -4.9)));
    EXPECT_EQ(layout.margin(0), 1);
    EXPECT_EQ(layout.margin(2), 2);
    EXPECT_EQ(layout.margin(1), 3);
    EXPECT_EQ(layout.margin(3), -4);
}

// Every band and the client in one layout with margins, spacings and per-child spacings.
TEST_F(FrameLayoutTest, BandsAndClientGetTheirExactRectanglesAndHint)
{
    // The margins leave x 5 to 194 and y 7 to 92. Box a starts at 5 + 1 = 6 and ends at 26; its
    // right spacing 2 and the layout's spacing 2 put the next free x at 30. Below b the free area
    // starts at 7 + 15 + 3 = 25, where c begins.
    layout.resize(200, 100);
    layout.setMargins(5, 6, 7, 8);
    layout.setSpacing(2, 3);
    Box a(GuiVec2(20, 10)), b(GuiVec2(30, 15)), c(GuiVec2(25, 5)), d(GuiVec2(10, 12)), e(GuiVec2(1, 1));
    layout.add(&a, FrameLayout::Left, 1, 2, 3, 4);
    layout.add(&b, FrameLayout::Top);
    layout.add(&c, FrameLayout::Right);
    layout.add(&d, FrameLayout::Bottom);
    layout.setClient(&e, 1, 1, 1, 1);

    EXPECT_EQ(geometryOf(a), rect(6, 10, 20, 78));
    EXPECT_EQ(geometryOf(b), rect(30, 7, 164, 15));
    EXPECT_EQ(geometryOf(c), rect(169, 25, 25, 67));
    EXPECT_EQ(geometryOf(d), rect(30, 80, 137, 12));
    // The free cell runs from x 30 to 167 and y 25 to 77; the client's own spacing of 1 on each
    // side leaves 135 by 50.
    EXPECT_EQ(geometryOf(e), rect(31, 26, 135, 50));
    EXPECT_EQ(layout.client(), &e);
    // The width is 11 of margins, 23 for a with its spacings, 25 for c, 10 for d and one spacing
    // of 2. The height is 15 of margins, 15 for b, 12 for d, 3 for e with its spacings and one
    // spacing of 3.
    EXPECT_EQ(layout.sizeHint(), GuiVec2(71, 48));
}

TEST_F(FrameLayoutTest, RepeatedSidesStackInwardInOrderOfAddition)
{
    layout.resize(200, 100);
    Box l1(GuiVec2(10, 1), false), l2(GuiVec2(20, 1), false), r1(GuiVec2(30, 1), false),
        r2(GuiVec2(40, 1), false), t1(GuiVec2(1, 5), false), t2(GuiVec2(1, 6), false),
        b1(GuiVec2(1, 7), false), b2(GuiVec2(1, 8), false);
    // The side bands go in before the top and bottom ones, which is why they keep the full height
    // of 100.
    for (Box* w : {&l1, &l2, &r1, &r2})
        layout.add(w, w == &l1 || w == &l2 ? FrameLayout::Left : FrameLayout::Right);
    for (Box* w : {&t1, &t2, &b1, &b2})
        layout.add(w, w == &t1 || w == &t2 ? FrameLayout::Top : FrameLayout::Bottom);

    EXPECT_EQ(geometryOf(l1), rect(0, 0, 10, 100));
    EXPECT_EQ(geometryOf(l2), rect(10, 0, 20, 100));
    EXPECT_EQ(geometryOf(r1), rect(170, 0, 30, 100));
    EXPECT_EQ(geometryOf(r2), rect(130, 0, 40, 100));
    // Top and bottom bands span what the side bands left.
    EXPECT_EQ(geometryOf(t1), rect(30, 0, 100, 5));
    EXPECT_EQ(geometryOf(t2), rect(30, 5, 100, 6));
    EXPECT_EQ(geometryOf(b1), rect(30, 93, 100, 7));
    EXPECT_EQ(geometryOf(b2), rect(30, 85, 100, 8));
}

TEST_F(FrameLayoutTest, SideChildrenOnlyHintTheirSumAndLargestHeight)
{
    layout.setMargins(1, 2, 3, 4);
    layout.setSpacing(4, 9);
    Box a(GuiVec2(20, 10)), b(GuiVec2(30, 15));
    layout.add(&a, FrameLayout::Left);
    layout.add(&b, FrameLayout::Right, 0, 0, 1, 1);
    // The horizontal spacing counts once, between the two children. The vertical spacing of 9
    // plays no part, as nothing is stacked; the 2 is b's own top and bottom spacing.
    EXPECT_EQ(layout.sizeHint(), GuiVec2(20 + 30 + 4 + 3, 15 + 2 + 7));
    // With auto-size on the layout takes that size itself.
    layout.setAutoSize(true);
    EXPECT_EQ(layout.size(), GuiVec2(57, 24));
}

TEST_F(FrameLayoutTest, AlignmentPlacesTheClientInItsCell)
{
    struct Case
    {
        double cellWidth;
        std::int32_t alignment;
        GuiRect expected;
    };
    // The alignment adds up 1 for left, 2 for right, 4 for top and 8 for bottom. Both bits of an
    // axis centre the client at its own size and no bit fills the cell: with 15, x is (100 - 20) /
    // 2 = 40 and y is (50 - 10) / 2 = 20.
    const Case cases[] = {
        {100, 0, rect(0, 0, 100, 50)},    // fills
        {100, 15, rect(40, 20, 20, 10)},  // centred at its own size
        {100, 10, rect(80, 40, 20, 10)},  // right and bottom
        {100, 5, rect(0, 0, 20, 10)},     // left and top
        {100, 1, rect(0, 0, 20, 50)},     // left, full height
        {25, 3, rect(3, 0, 20, 50)},      // 2.5 rounds up
        {24.8, 3, rect(2, 0, 20, 50)},    // 2.4 rounds down
    };
    for (const Case& c : cases) {
        FrameLayout frame;
        viewport.root()->addChild(&frame);
        frame.resize(c.cellWidth, 50);
        Box client(GuiVec2(20, 10));
        frame.setClient(&client, 0, 0, 0, 0, c.alignment);
        EXPECT_EQ(geometryOf(client), c.expected) << "alignment " << c.alignment << " width " << c.cellWidth;
        // The client is declared after the frame and so destroyed before it; it is detached first.
        frame.removeChild(&client);
    }
}

TEST_F(FrameLayoutTest, OverlappingChildTakesItsCellButNoSpaceAndEndsOnTop)
{
    layout.resize(100, 40);
    Box over(GuiVec2(30, 5)), next(GuiVec2(20, 5)), client(GuiVec2(1, 1));
    layout.addOverlapping(&over, FrameLayout::Left);
    layout.add(&next, FrameLayout::Left);
    layout.setClient(&client);
    EXPECT_EQ(geometryOf(over), rect(0, 0, 30, 40));
    EXPECT_EQ(geometryOf(next), rect(0, 0, 20, 40));
    EXPECT_EQ(geometryOf(client), rect(20, 0, 80, 40));
    // The overlapping box was added first, yet it is the last child, ahead of both later
    // additions.
    EXPECT_EQ(layout.lastChild(), &over);

    layout.setOverlapping(&over, false);
    EXPECT_EQ(geometryOf(next), rect(30, 0, 20, 40));
}

TEST_F(FrameLayoutTest, HiddenChildTakesNoSpaceKeepsItsGeometryAndComesBack)
{
    layout.resize(100, 40);
    Box a(GuiVec2(30, 5)), b(GuiVec2(20, 5));
    layout.add(&a, FrameLayout::Left);
    layout.add(&b, FrameLayout::Left);
    ASSERT_EQ(geometryOf(b), rect(30, 0, 20, 40));

    // Hiding alone must trigger a new layout; the test makes no other call before it reads b's
    // position.
    a.hide();
    EXPECT_EQ(geometryOf(b), rect(0, 0, 20, 40));
    EXPECT_EQ(geometryOf(a), rect(0, 0, 30, 40));
    EXPECT_EQ(layout.sizeHint().x, 20);

    a.show();
    EXPECT_EQ(geometryOf(b), rect(30, 0, 20, 40));
}

TEST_F(FrameLayoutTest, CallerErrorsAreReportedAndTheOperationGoesOn)
{
    test::AssertionRecorder asserts;
    layout.resize(100, 40);
    Box a(GuiVec2(30, 5)), first(GuiVec2(1, 1)), second(GuiVec2(1, 1)), c(GuiVec2(5, 5));

    layout.add(&a, FrameLayout::Left);
    // Adding a child a second time is reported and then moves it: there is still one item, now on
    // the right at 100 - 30 = 70.
    layout.add(&a, FrameLayout::Right);
    EXPECT_TRUE(asserts.saw("w->parent() != this"));
    ASSERT_EQ(layout.itemCount(), 1u);
    EXPECT_EQ(layout.itemSide(0), FrameLayout::Right);
    EXPECT_EQ(geometryOf(a), rect(70, 0, 30, 40));

    layout.setClient(&first);
    layout.setClient(&second);
    EXPECT_TRUE(asserts.saw("_clientWidget == NULL"));
    EXPECT_EQ(layout.client(), &second);
    // The replaced client loses its role but stays a child of the layout.
    EXPECT_EQ(first.parent(), &layout);

    layout.addOverlapping(&c, FrameLayout::Fill);
    EXPECT_TRUE(asserts.saw("side != Fill"));
    // The box is taken in as an item in spite of the report, and the client stays as it was.
    EXPECT_EQ(layout.itemCount(), 2u);
    EXPECT_EQ(layout.client(), &second);

    layout.add(nullptr, FrameLayout::Left);
    EXPECT_EQ(layout.itemCount(), 2u);
}

TEST_F(FrameLayoutTest, RemovedChildrenLeaveTheLayout)
{
    layout.resize(100, 40);
    Box a(GuiVec2(30, 5)), b(GuiVec2(20, 5)), client(GuiVec2(1, 1));
    layout.add(&a, FrameLayout::Left);
    // Inserting at index 0 puts b ahead of a, so a moves in by b's width of 20.
    layout.insert(0, &b, FrameLayout::Left);
    EXPECT_EQ(layout.itemWidget(0), &b);
    EXPECT_EQ(geometryOf(a), rect(20, 0, 30, 40));
    layout.setClient(&client);

    layout.removeChild(&b);
    EXPECT_EQ(layout.itemCount(), 1u);
    EXPECT_EQ(geometryOf(a), rect(0, 0, 30, 40));
    EXPECT_EQ(geometryOf(client), rect(30, 0, 70, 40));
    layout.removeChild(&client);
    EXPECT_EQ(layout.client(), nullptr);
}

TEST(FrameLayoutOwnership, OwnedWidgetsDieWithTheLayoutEvenWhenRemoved)
{
    testkit::ScopedTestApplication app;
    bool keptDeleted = false, removedDeleted = false, clientDeleted = false;
    // The test keeps this pointer only to name the box in removeChild; the layout deletes it, so
    // deleting it here as well would free it twice.
    Box* removed = new Box(GuiVec2(1, 1), true, &removedDeleted);
    {
        FrameLayout layout;
        layout.addOwned(new Box(GuiVec2(1, 1), true, &keptDeleted), FrameLayout::Top);
        layout.addOwned(removed, FrameLayout::Top);
        layout.setOwnedClient(new Box(GuiVec2(1, 1), true, &clientDeleted));
        layout.removeChild(removed);
        // Removal ends the box's place in the layout but not the layout's ownership; the deletion
        // waits for the layout's destructor.
        EXPECT_FALSE(removedDeleted);
    }
    EXPECT_TRUE(keptDeleted);
    EXPECT_TRUE(removedDeleted);
    EXPECT_TRUE(clientDeleted);
}
