/*
 * Drives a ScrollArea with a client widget inside a fake viewport and checks its layout, scroll
 * offsets and signals. The fixture hangs a 200 by 100 area under the viewport's root and turns the
 * area's signals into short strings in one shared log, so a test can compare both what was emitted
 * and in which order. Tests mostly size a client, hand it over with setClient and then scroll by
 * position, wheel or rectangle. Handing over a client can emit signals itself, so some tests clear
 * the log just before the step they look at.
 */
#include "gui/ScrollArea.h"

#include "CaptionTestStyle.h"
#include "assert/Assert.h"
#include "gui/ScrollBar.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/TestApplication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace oru;
using namespace oru::gui;
using testkit::FakeViewport;

namespace {

// A client that, auto-sized, wants 30 less than the width offered and a fixed height.
struct FlowClient : Widget
{
    FlowClient() : Widget(false, true) {}
    GuiVec2 sizeHintFor(GuiVec2 available) override { return GuiVec2(available.x - 30, 40); }
    // Based on the current size, so each time the hint is applied the next one is 30 narrower.
    // SizeHintTakesTheMarginsOffTwice relies on this to show how often the client was asked.
    GuiVec2 sizeHint() override { return sizeHintFor(size()); }
};

struct ScrollAreaTest : ::testing::Test
{
    ScrollAreaTest()
    {
        // The bar size of 12 is what turns the 200 by 100 area into a view 188 wide beside a
        // vertical bar and 88 high above a horizontal one.
        style.metrics = {{"ScrollBar/Size", 12}, {"ScrollBar/ButtonSize", 10}};
        viewport.setStyle(&style);
        viewport.root()->addChild(&area);
        area.resize(200, 100);
        // Connected after the resize, so the log starts with what the test itself causes.
        area.OnScrollBarsShownChanged.connect([this](const ScrollArea::BarsShown& b) {
            log.push_back(std::string("bars ") + (b.horizontal ? "h" : "-") + (b.vertical ? "v" : "-"));
        });
        area.OnScroll.connect([this](const double& v) { log.push_back("scroll " + std::to_string(int(v))); });
        area.OnVerticalScroll.connect(
            [this](const double& v) { log.push_back("v " + std::to_string(int(v))); });
        area.OnHorizontalScroll.connect(
            [this](const double& v) { log.push_back("h " + std::to_string(int(v))); });
    }

    // Only the size of the visible rectangle; a shift of its origin by margins does not show here.
    GuiVec2 view() const
    {
        const GuiRect r = area.visibleRect();
        return GuiVec2(r.width(), r.height());
    }

    // Members are built in this order and destroyed in reverse: the application exists before the
    // first widget and goes last, and the style outlives the viewport and area that use it.
    testkit::ScopedTestApplication app;
    std::vector<std::string> log;
    testkit::CaptionTestStyle style;
    FakeViewport viewport{GuiVec2(1000, 1000)};
    ScrollArea area;
    Widget client{false, true};
};

} // namespace

TEST_F(ScrollAreaTest, BarsAppearAndDisappearAsTheClientGrows)
{
    // Without this the client would be widened or narrowed to the view and could not overflow it
    // sideways.
    area.setStretchClient(false, false);
    client.resize(195, 95);
    area.setClient(&client);
    EXPECT_FALSE(area.isHorizontalBarShown());
    EXPECT_FALSE(area.isVerticalBarShown());
    // 195 by 95 fits into 200 by 100, so the bars stay as they were and no change is reported.
    EXPECT_TRUE(log.empty());

    // Taller than the view: the vertical bar narrows the view below the client's width, which
    // calls for the horizontal bar as well.
    client.resize(195, 150);
    EXPECT_TRUE(area.isVerticalBarShown());
    EXPECT_TRUE(area.isHorizontalBarShown());
    EXPECT_EQ(view(), GuiVec2(188, 88));
    EXPECT_EQ(area.verticalScrollBar()->geometry(), GuiRect(GuiVec2(188, 0), GuiVec2(200, 88)));
    EXPECT_EQ(area.horizontalScrollBar()->geometry(), GuiRect(GuiVec2(0, 88), GuiVec2(188, 100)));
    // The range is the client's height and the page the view's, so the largest offset is 150 - 88
    // = 62.
    EXPECT_EQ(area.verticalScrollBar()->range(), 150);
    EXPECT_EQ(area.verticalScrollBar()->page(), 88);
    EXPECT_EQ(area.clientView()->size(), GuiVec2(188, 88));
    // A new range reports the value too; the bars change once, after the passes.
    EXPECT_EQ(log, (std::vector<std::string>{"v 0", "scroll 0", "h 0", "bars hv"}));

    // Hiding a bar sets it back to 0 first.
    area.setScrollPosition(GuiVec2(7, 40));
    // The client moves by the negated offset. 7 is just the horizontal maximum, 195 - 188, and 40
    // lies below the vertical one of 62, so neither is clamped.
    EXPECT_EQ(client.position(), GuiVec2(-7, -40));
    client.resize(50, 50);
    EXPECT_FALSE(area.isVerticalBarShown());
    EXPECT_FALSE(area.isHorizontalBarShown());
    EXPECT_EQ(area.scrollPosition(), GuiVec2(0, 0));
    EXPECT_EQ(client.position(), GuiVec2(0, 0));
    // Only the last entry is compared, because setting the position and resetting the bars have
    // logged entries before it.
    EXPECT_EQ(log.back(), "bars --");
}

TEST_F(ScrollAreaTest, DefaultStretchKeepsTheViewWidth)
{
    // The height of 300 overflows and brings the vertical bar; the width of 50 is then stretched
    // to 200 - 12 = 188, which fits exactly and needs no horizontal bar.
    client.resize(50, 300);
    area.setClient(&client);
    EXPECT_TRUE(area.isVerticalBarShown());
    EXPECT_FALSE(area.isHorizontalBarShown());
    EXPECT_EQ(client.size(), GuiVec2(188, 300));

    // Passing null detaches the client without deleting it; it is a member of the fixture and is
    // still read below.
    area.setClient(nullptr);
    EXPECT_FALSE(area.isVerticalBarShown());
    EXPECT_EQ(client.parent(), nullptr);
}

TEST_F(ScrollAreaTest, OnlyVerticalScrollingEmitsOnScroll)
{
    area.setStretchClient(false, false);
    client.resize(400, 400);
    area.setClient(&client);
    log.clear();
    // The vertical offset stays at 0, so neither the vertical signal nor OnScroll fires.
    area.setScrollPosition(GuiVec2(30, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"h 30"}));
    log.clear();
    area.setVerticalScrollPosition(20);
    EXPECT_EQ(log, (std::vector<std::string>{"v 20", "scroll 20"}));
}

TEST_F(ScrollAreaTest, WheelScrollsTenPixelsPerLineAndIsAlwaysConsumed)
{
    // There is no client yet and nothing can move, but the event still counts as handled.
    EXPECT_TRUE(viewport.mouseWheel(GuiVec2(50, 50), GuiVec2(0, -3)));

    client.resize(50, 300);
    area.setClient(&client);
    EXPECT_TRUE(viewport.mouseWheel(GuiVec2(50, 50), GuiVec2(0, -3)));
    // A negative delta scrolls down: -3 lines give 0 + 30, and the single positive line below
    // takes 10 off again.
    EXPECT_EQ(area.scrollPosition(), GuiVec2(0, 30));
    viewport.mouseWheel(GuiVec2(50, 50), GuiVec2(0, 1));
    EXPECT_EQ(area.scrollPosition(), GuiVec2(0, 20));

    // scrollBy is relative and takes pixels, not lines: 20 + 15 = 35.
    area.scrollBy(GuiVec2(0, 15));
    EXPECT_EQ(area.scrollPosition(), GuiVec2(0, 35));
}

TEST_F(ScrollAreaTest, EnsureVisibleMovesAsLittleAsNeededOrAlignsTheStart)
{
    client.resize(50, 1000);
    area.setClient(&client);
    // The view shows [0, 100].
    area.ensureVisible(GuiRect(GuiVec2(0, 150), GuiVec2(10, 180)));
    // The bottom edge decides: 180 - 100 = 80 is the smallest offset that shows it.
    EXPECT_EQ(area.scrollPosition().y, 80);
    area.ensureVisible(GuiRect(GuiVec2(0, 90), GuiVec2(10, 120)));
    // 90 to 120 already lies within the shown 80 to 180, so nothing moves.
    EXPECT_EQ(area.scrollPosition().y, 80);
    area.ensureVisible(GuiRect(GuiVec2(0, 10), GuiVec2(10, 20)));
    EXPECT_EQ(area.scrollPosition().y, 10);

    // Taller than the view: with alignStart its top goes to the top, without it its end to the end.
    area.ensureVisible(GuiRect(GuiVec2(0, 300), GuiVec2(10, 450)), false, true);
    EXPECT_EQ(area.scrollPosition().y, 300);
    area.ensureVisible(GuiRect(GuiVec2(0, 500), GuiVec2(10, 650)));
    // 650 - 100 = 550 puts the end at the view's end, leaving the first 50 of the rectangle out of
    // sight.
    EXPECT_EQ(area.scrollPosition().y, 550);
    area.ensureVisibleWithFlags(GuiRect(GuiVec2(0, 700), GuiVec2(10, 720)),
                                ScrollArea::AlwaysY | ScrollArea::CenterY);
    // The rectangle's middle, 710, goes to the middle of the view: 710 - 50 = 660.
    EXPECT_EQ(area.scrollPosition().y, 660);
    area.ensureVisibleWithFlags(GuiRect(GuiVec2(0, 700), GuiVec2(10, 720)),
                                ScrollArea::AlwaysY | ScrollArea::AlignEndY);
    // The view at 660 already contains 700 to 720; AlwaysY moves it all the same, to 720 - 100 =
    // 620.
    EXPECT_EQ(area.scrollPosition().y, 620);

    // The value v shows the client's [v, v + view height] whatever the margins: with a top margin of
    // 10 the view is 90 high, and a rectangle reaching 5 below it is brought in.
    area.setMargins(0, 0, 10, 0);
    area.setScrollPosition(GuiVec2(0, 0));
    area.ensureVisible(GuiRect(GuiVec2(0, 85), GuiVec2(10, 95)));
    // The bottom edge at 95 less the view height of 90 gives 5.
    EXPECT_EQ(area.scrollPosition().y, 5);
}

TEST_F(ScrollAreaTest, ScrollWidgetIntoViewWalksEveryAreaAbove)
{
    ScrollArea inner;
    inner.resize(150, 60);
    Widget holder(false, true);
    holder.resize(150, 600);
    holder.addChild(&inner);
    // Places the inner area 400 down in the holder, far below the outer view, so both areas have
    // to scroll.
    inner.setTransform(GuiTransform::makeTranslation(GuiVec2(0, 400)));
    Widget innerClient(false, true);
    innerClient.resize(100, 300);
    Widget target(false, true);
    target.resize(20, 20);
    innerClient.addChild(&target);
    target.setTransform(GuiTransform::makeTranslation(GuiVec2(0, 200)));
    inner.setClient(&innerClient);
    area.setClient(&holder);

    EXPECT_TRUE(ScrollArea::scrollWidgetIntoView(&target));
    // The target covers 200 to 220 in its client and the inner view is 60 high: 220 - 60 = 160.
    EXPECT_EQ(inner.scrollPosition().y, 160);
    // The inner area shows the target at 400 + 40 .. 460 in the outer client.
    EXPECT_EQ(area.scrollPosition().y, 360);

    ScrollArea empty;
    Widget loose(false, true);
    empty.addNonScrollingChild(&loose);
    // False means that no area was found to scroll: the loose widget sits beside the scrolled
    // content, and the fixture's area has no scroll area above it.
    EXPECT_FALSE(ScrollArea::scrollWidgetIntoView(&loose));
    EXPECT_FALSE(ScrollArea::scrollWidgetIntoView(&area));
}

TEST_F(ScrollAreaTest, SizeHintTakesTheMarginsOffTwice)
{
    FlowClient flow;
    // Auto-sizing together with the stretching turned off lets the client's own hint decide its
    // size.
    flow.setAutoSize(true);
    area.setStretchClient(false, false);
    area.setClient(&flow);
    area.setMargins(5, 5, 4, 4);
    EXPECT_EQ(area.visibleRect(), GuiRect(GuiVec2(5, 4), GuiVec2(195, 96)));
    // Asked with the view (190), then with what that gave (160).
    EXPECT_EQ(flow.size(), GuiVec2(130, 40));
    // Here the side margins come off once: 300 - 10 = 290, the client answers 260, and adding them
    // back gives 270. The height is the fixed 40 plus 8, whatever height was offered.
    EXPECT_EQ(area.sizeHintFor(GuiVec2(300, 80)), GuiVec2(270, 48));
    // The client is asked with 200 - 10 - 10, and the margins come back once.
    EXPECT_EQ(area.sizeHint(), GuiVec2(160, 48));
}

TEST_F(ScrollAreaTest, ChildrenGoThroughTheArea)
{
    std::vector<std::string> reports;
    // The lambda captures nothing so that it can serve as a plain function pointer; the vector
    // reaches it through the user argument.
    setAssertionCallback([](const char* text, int,
                            void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); },
                         &reports);
    Widget fixed(false, true);
    area.addNonScrollingChild(&fixed);
    area.removeChild(&fixed);
    EXPECT_TRUE(reports.empty());

    // The direct call trips an assertion, and the removal trips another because the widget was
    // never entered as a non-scrolling child. With the callback installed the test runs on past
    // both.
    area.addChild(&fixed);
    area.removeChild(&fixed);
    // Reset before the ASSERT, which may leave the function early while the callback still points
    // at the local vector.
    setAssertionCallback(nullptr, nullptr);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].find("_childrenModAllowed"), std::string::npos);
    EXPECT_NE(reports[1].find("it != _nonScrollingChildren.end()"), std::string::npos);
}

TEST_F(ScrollAreaTest, ReplacedBarsTakeOverVisibilityAndSignals)
{
    client.resize(50, 300);
    area.setClient(&client);
    // The area takes over the raw pointer; the test does not delete it.
    ScrollBar* bar = new ScrollBar(ScrollBar::Vertical);
    bar->setIntegerMode(true);
    area.setVerticalScrollBar(bar);
    EXPECT_EQ(area.verticalScrollBar(), bar);
    // The test never shows the bar itself: the client is 300 high in a view of 100, so the
    // replacement is needed at once.
    EXPECT_TRUE(bar->visible());
    log.clear();
    area.setVerticalScrollPosition(25);
    EXPECT_EQ(log, (std::vector<std::string>{"v 25", "scroll 25"}));
    EXPECT_EQ(client.position(), GuiVec2(0, -25));
}
