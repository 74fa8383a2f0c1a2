/*
 * Checks how a ScrollBar converts between values and thumb positions and how buttons, track and
 * thumb react to the mouse, then how a labelled bar lays out its sections. The fixture keeps one
 * bar and records two signals: changed gets each value change, scrolled those made by the user.
 * The difference between the two lists is what separates clicks and drags from setValue and
 * jumpTo. With a length of 200 and 16 for each button the track is 168 long, and most of the
 * expected numbers follow from that.
 */
#include "gui/ScrollBar.h"

#include "CaptionTestStyle.h"
#include "gui/Label.h"
#include "gui/LabeledScrollBar.h"
#include "gui/Pusher.h"
#include "gui/ScrollBarBackground.h"
#include "gui/ScrollButton.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/TestApplication.h"

#include <gtest/gtest.h>

#include <vector>

using namespace oru;
using namespace oru::gui;
using testkit::FakeViewport;

namespace {

// One bar, b, is shared by the whole test, so a second call of bar() resizes it but keeps its
// modes and connections.
struct ScrollBarTest : ::testing::Test
{
    ScrollBarTest()
    {
        style.metrics = {{"ScrollBar/Size", 12},
                         {"ScrollBar/ButtonSize", 16.7},
                         {"ScrollBar/thumbWidth", 10},
                         {"ScrollBar/thumbPosX", 1}};
        viewport.setStyle(&style);
    }

    // A vertical bar of the given length at the viewport's origin.
    ScrollBar& bar(double length, double range, double page)
    {
        b.resize(12, length);
        b.setRange(range);
        b.setPage(page);
        return b;
    }

    testkit::ScopedTestApplication app;
    testkit::CaptionTestStyle style;
    FakeViewport viewport{GuiVec2(1000, 1000)};
    ScrollBar b{ScrollBar::Vertical};
    std::vector<double> changed;
    std::vector<double> scrolled;

    // Runs after the constructor, so the style and its metrics are in place when the bar joins the
    // tree.
    void SetUp() override
    {
        viewport.root()->addChild(&b);
        b.OnValueChanged.connect([this](const double& v) { changed.push_back(v); });
        b.OnUserScrolled.connect([this](const double& v) { scrolled.push_back(v); });
    }
};

} // namespace

TEST_F(ScrollBarTest, MapsValuesToThumbPositionsAndBack)
{
    // Metrics are whole numbers: the button size 16.7 reads as 16.
    bar(200, 1000, 100);
    EXPECT_EQ(b.buttonSize(), 16);
    EXPECT_EQ(b.sizeHint(), GuiVec2(12, 200));
    // The page's share of the track: 168 * 100 / 1000.
    EXPECT_DOUBLE_EQ(b.thumbLength(), 16.8);
    // Setting the range and page may already have reported a value, and the count below is meant
    // for setValue alone.
    changed.clear();
    b.setValue(900);
    // 900 is the largest value, range less page. The thumb then starts at 16 + (168 - 16.8) =
    // 167.2 and ends at the end button.
    EXPECT_DOUBLE_EQ(b.thumb()->position().y, 167.2);
    EXPECT_EQ(b.thumb()->position().x, 1);
    EXPECT_DOUBLE_EQ(b.value(), 900);
    EXPECT_EQ(changed.size(), 1u);

    b.setValue(-5);
    EXPECT_EQ(b.value(), 0);
    b.setValue(2000);
    EXPECT_DOUBLE_EQ(b.value(), 900);

    // The layout: buttons at both ends, the tracks around the thumb.
    b.setValue(0);
    EXPECT_EQ(b.startButton()->geometry(), GuiRect(GuiVec2(0, 0), GuiVec2(12, 16)));
    // The track begins at 32 and not at 32.8, because the thumb is laid out with the whole size of
    // 16 while thumbLength keeps the fraction for the mapping.
    EXPECT_EQ(b.trackAfter()->geometry(), GuiRect(GuiVec2(0, 32), GuiVec2(12, 184)));
    EXPECT_EQ(b.endButton()->geometry(), GuiRect(GuiVec2(0, 184), GuiVec2(12, 200)));
    EXPECT_EQ(b.thumb()->size(), GuiVec2(10, 16));
}

TEST_F(ScrollBarTest, RangeAndPageEdges)
{
    bar(200, 1000, 100);
    b.setRange(0.5);
    // The range never falls below 1 here: 0.5 is raised to it.
    EXPECT_EQ(b.range(), 1);

    // A page as large as the range: every position is 0 and the thumb fills the track.
    bar(200, 300, 400);
    b.setValue(120);
    EXPECT_EQ(b.value(), 0);
    // The thumb length is limited to the track, 200 - 32 = 168, although page over range would
    // give more.
    EXPECT_EQ(b.thumb()->size().y, 168);
}

TEST_F(ScrollBarTest, IntegerModeRoundsBothWays)
{
    bar(200, 1000, 100);
    b.setIntegerMode(true);
    b.setValue(2.5);
    EXPECT_EQ(b.value(), 3);
    // Starting from the thumb's own target transform replaces just the translation. Moving the
    // thumb is the way back from position to value: the place for 4.4 reads as 4.
    GuiTransform t = b.thumb()->targetState().transform;
    t.setTranslation(GuiVec2(1, b.thumbPosition(4.4)));
    b.thumb()->setTransform(t);
    EXPECT_EQ(b.value(), 4);
}

TEST_F(ScrollBarTest, ArrowStepIsAPageAtMostATenthOfTheRange)
{
    struct Case
    {
        double range, page, length, step;
    };
    // A page of 300 is cut to 1000 / 10 = 100, while a page of 50 is used as it is. A page of 0
    // still gives a tenth of the range, so the arrows do not stand still.
    for (const Case& c : {Case{1000, 300, 200, 100}, Case{1000, 50, 200, 50}, Case{1000, 0, 120, 100}}) {
        bar(c.length, c.range, c.page);
        EXPECT_EQ(b.arrowStep(), c.step) << c.page;
    }

    bar(200, 1000, 300);
    scrolled.clear();
    // y 190 lies in the end button, 184 to 200, and y 4 in the start button, 0 to 16. No time
    // passes between press and release, so each click makes one step.
    viewport.mouseDown(GuiVec2(5, 190));
    viewport.mouseUp(GuiVec2(5, 190));
    viewport.mouseDown(GuiVec2(5, 190));
    viewport.mouseUp(GuiVec2(5, 190));
    viewport.mouseDown(GuiVec2(5, 4));
    viewport.mouseUp(GuiVec2(5, 4));
    ASSERT_EQ(scrolled.size(), 3u);
    EXPECT_NEAR(scrolled[0], 100, 1e-9);
    EXPECT_NEAR(scrolled[1], 200, 1e-9);
    EXPECT_NEAR(scrolled[2], 100, 1e-9);
    EXPECT_NEAR(b.value(), 100, 1e-9);
}

TEST_F(ScrollBarTest, TrackClicksPageAndADoubleClickGlidesTheThumbThere)
{
    bar(200, 1000, 100);
    // The thumb covers 16 to 32.8, so 100 is on the track after it and the click adds one page.
    viewport.mouseDown(GuiVec2(5, 100));
    viewport.mouseUp(GuiVec2(5, 100));
    EXPECT_EQ(b.value(), 100);
    EXPECT_EQ(scrolled, (std::vector<double>{100}));

    // The right button does nothing.
    viewport.mouseDown(GuiVec2(5, 100), ButtonRight);
    viewport.mouseUp(GuiVec2(5, 100), ButtonRight);
    EXPECT_EQ(b.value(), 100);

    changed.clear();
    scrolled.clear();
    viewport.mouseDown(GuiVec2(5, 100), ButtonLeft, 2);
    viewport.mouseUp(GuiVec2(5, 100));
    // Reported at once with where the thumb is going: its leading edge at the click.
    ASSERT_EQ(scrolled.size(), 1u);
    // The thumb can travel 168 - 16.8 = 151.2 for 900 values, so a leading edge at 100 means (100
    // - 16) / 151.2 * 900 = 500.
    EXPECT_DOUBLE_EQ(scrolled[0], b.valueAt(100));
    EXPECT_TRUE(changed.empty());
    for (int i = 0; i < 10; ++i)
        viewport.tick(0.1);
    // Several changes show that the value glides there in steps; the user signal is not repeated
    // along the way.
    EXPECT_GE(changed.size(), 3u);
    EXPECT_NEAR(b.value(), b.valueAt(100), 1e-9);
    EXPECT_EQ(scrolled.size(), 1u);

    // Above the thumb pages back.
    viewport.mouseDown(GuiVec2(5, 20));
    // The thumb now starts at 100, so a click at 20 takes one page off: 500 - 100 = 400.
    viewport.mouseUp(GuiVec2(5, 20));
    EXPECT_NEAR(b.value(), b.valueAt(100) - 100, 1e-9);
}

TEST_F(ScrollBarTest, DraggingTheThumbFollowsThePointer)
{
    bar(200, 1000, 100);
    // The thumb covers 16..32.8.
    viewport.mouseDown(GuiVec2(5, 20));
    // 75.6 is half of the 151.2 the thumb can travel, hence half of 900.
    viewport.mouseMove(GuiVec2(5, 20 + 75.6));
    EXPECT_DOUBLE_EQ(b.value(), 450);
    // The drag goes on with the pointer outside the bar in both directions; only the value is
    // clamped.
    viewport.mouseMove(GuiVec2(40, 900));
    EXPECT_DOUBLE_EQ(b.value(), 900);
    viewport.mouseUp(GuiVec2(40, 900));
    EXPECT_DOUBLE_EQ(scrolled.back(), 900);

    // jumpTo takes viewport coordinates and glides without a user signal.
    b.setTransform(GuiTransform::makeTranslation(GuiVec2(100, 100)));
    scrolled.clear();
    // In the bar's own coordinates this is 16 + 75.6, the thumb's leading edge for 450. The target
    // is set at once, and the value follows as the clock ticks.
    b.jumpTo(GuiVec2(105, 100 + 16 + 75.6));
    EXPECT_DOUBLE_EQ(b.targetValue(), 450);
    while (viewport.tick(0.1)) {
    }
    EXPECT_NEAR(b.value(), 450, 1e-9);
    EXPECT_TRUE(scrolled.empty());
}

TEST_F(ScrollBarTest, LabeledBarPlacesTicksAndTurnedLabelsBySection)
{
    LabeledScrollBar lb;
    viewport.root()->addChild(&lb);
    lb.resize(40, 300);
    lb.setLabels({{0.0, "A"}, {0.5, "A much longer caption than fits"}});
    ASSERT_EQ(lb.ticks().size(), 2u);
    // Usable length 300 - (16 + 16 + 20) = 248 from 26: sections [26, 150] and [150, 274].
    const LabelTick* tick = lb.ticks()[0];
    EXPECT_EQ(tick->parent(), &lb);
    // Two sections have one border between them, so the second tick exists but is not attached to
    // the bar.
    EXPECT_EQ(lb.ticks()[1]->parent(), nullptr);
    EXPECT_EQ(tick->size(), GuiVec2(32, 2));
    // The border lies at 26 + 248 / 2 = 150.
    EXPECT_EQ(tick->position(), GuiVec2(4, 150));

    const Label* first = lb.labels()[0];
    ASSERT_TRUE(first->visible());
    // Turned a quarter: its top-left corner sits at the bottom of the text's place.
    const GuiVec2 corner = first->currentState().transform.map(GuiVec2(0, 0));
    // 20 is half the bar's width and 88 the middle of the first section, (26 + 150) / 2. The
    // text's start lies below its end, so it reads upwards.
    EXPECT_NEAR(corner.x, 20 - first->height() / 2, 1e-9);
    EXPECT_NEAR(corner.y, 88 + first->width() / 2, 1e-9);
    const GuiVec2 end = first->currentState().transform.map(GuiVec2(first->width(), 0));
    EXPECT_NEAR(end.y, 88 - first->width() / 2, 1e-9);
    // The long caption does not fit its 124 pixel section and is hidden, not shortened.
    EXPECT_FALSE(lb.labels()[1]->visible());

    // Fewer sections reuse the labels and drop the spare ones from the bar.
    lb.setLabels({{0.0, "B"}});
    EXPECT_EQ(lb.labels().size(), 2u);
    EXPECT_EQ(lb.labels()[1]->parent(), nullptr);
    // A single section has no border, so the earlier tick is detached too, though the pointer to
    // it stays usable.
    EXPECT_EQ(tick->parent(), nullptr);
}
