/*
 * Checks that a StackedLayout shows the chosen page, fits it into the margins and takes over the
 * animations passed to it. Pages start hidden; choosing one by index or pointer shows it and hides
 * the previous one, at once or through an animation driven by viewport ticks.
 */
#include "gui/StackedLayout.h"

#include "gui/WidgetAnimation.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/TestApplication.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::gui;
using testkit::FakeViewport;

namespace {

// Counts its own deletions, to see who owns what.
struct CountedAnimation : LinearFadeAnimation
{
    explicit CountedAnimation(int* deleted) : LinearFadeAnimation(0.2), _deleted(deleted) {}
    ~CountedAnimation() override { ++*_deleted; }
    int* _deleted;
};

struct StackedLayoutTest : ::testing::Test
{
    testkit::ScopedTestApplication app;
    FakeViewport viewport{GuiVec2(1000, 1000)};
    StackedLayout* stack = new StackedLayout;
    Widget* pages[3] = {new Widget(false, true), new Widget(false, true), new Widget(false, true)};

    StackedLayoutTest()
    {
        viewport.root()->addChild(stack);
        stack->resize(100, 50);
        for (Widget* p : pages)
            stack->addPage(p);
    }
    ~StackedLayoutTest() override
    {
        // Runs while the viewport and application members still exist, since members are destroyed
        // after this body.
        viewport.root()->removeChild(stack);
        delete stack;
    }
};

TEST_F(StackedLayoutTest, PagesStayHiddenUntilOneIsChosen)
{
    EXPECT_EQ(stack->currentIndex(), -1);
    for (Widget* p : pages)
        EXPECT_FALSE(p->visible());

    stack->setCurrentIndex(1);
    EXPECT_EQ(stack->currentWidget(), pages[1]);
    EXPECT_TRUE(pages[1]->visible());
    EXPECT_FALSE(pages[0]->visible());

    // An index past the end is clamped to the last page, so 7 becomes 2.
    stack->setCurrentIndex(7);
    EXPECT_EQ(stack->currentWidget(), pages[2]);
    EXPECT_EQ(stack->currentIndex(), 2);
    EXPECT_FALSE(pages[1]->visible());
    EXPECT_TRUE(pages[2]->visible());
}

TEST_F(StackedLayoutTest, MarginsInsetTheCurrentPage)
{
    stack->setCurrentIndex(0);
    stack->setMargins(4, 4, 2, 2);
    // 100 - 4 - 4 = 92 and 50 - 2 - 2 = 46. A page chosen later gets the same inset.
    EXPECT_EQ(pages[0]->size(), GuiVec2(92, 46));
    EXPECT_EQ(pages[0]->position(), GuiVec2(4, 2));
    stack->setCurrentWidget(pages[1]);
    EXPECT_EQ(pages[1]->size(), GuiVec2(92, 46));
    EXPECT_EQ(pages[1]->position(), GuiVec2(4, 2));
}

TEST_F(StackedLayoutTest, RemovingTheCurrentPageLeavesNone)
{
    stack->setCurrentIndex(1);
    stack->removeChild(pages[1]);
    EXPECT_EQ(stack->currentWidget(), nullptr);
    EXPECT_EQ(stack->currentIndex(), -1);
    // Indices count the remaining children in the order they came.
    stack->setCurrentIndex(1);
    EXPECT_EQ(stack->currentWidget(), pages[2]);
    // Teardown deletes only the stack, so the removed page goes back in first.
    stack->addChild(pages[1]);
}

TEST_F(StackedLayoutTest, SwitchingPagesRunsTheAnimationThroughTheViewport)
{
    stack->setCurrentIndex(0);
    stack->setCurrentIndex(2, new LinearFadeAnimation(0.2));
    EXPECT_TRUE(pages[2]->isAnimating());
    EXPECT_TRUE(pages[0]->isAnimating());
    // Relies on tick() returning false once the fade is over; otherwise this would never end.
    while (viewport.tick(0.05)) {
    }
    EXPECT_FALSE(pages[0]->visible());
    EXPECT_TRUE(pages[2]->visible());
}

TEST_F(StackedLayoutTest, AnAnimationForTheSamePageIsDeleted)
{
    int deleted = 0;
    stack->setCurrentIndex(0);
    // No switch takes place to use the animation, so the layout has to delete it or it would leak.
    stack->setCurrentIndex(0, new CountedAnimation(&deleted));
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(pages[0]->isAnimating());
}

} // namespace
