// Multi snap panel: the three opening modes, the accordion's fill, header drags that reorder the
// stack, removal and the square buttons.

#include "gui/MultiSnapPanel.h"

#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/RecordingCanvas.h"
#include "gui/testkit/TestApplication.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace oru;
using namespace oru::gui;

namespace {

struct MultiSnapPanelTest : ::testing::Test
{
    testkit::ScopedTestApplication app;
    testkit::FakeStyle style;
    testkit::FakeViewport viewport{GuiVec2(400, 400)};
    std::unique_ptr<MultiSnapPanel> multi;
    std::vector<MultiSnapPanel::Move> moves;
    std::vector<std::int64_t> currents;
    int finished = 0;

    MultiSnapPanelTest()
    {
        style.metrics["PanelMetrics/ButtonSize"] = 30; // a closed panel is its 30-pixel header
        viewport.setStyle(&style);
    }
    ~MultiSnapPanelTest() override
    {
        if (multi && multi->parent())
            multi->parent()->removeChild(multi.get());
    }

    void make(int mode, bool reorderable, int panels, const char* dropLine = "DropLine")
    {
        multi = std::make_unique<MultiSnapPanel>(mode, reorderable, "Panel", "Header", "PanelMetrics", dropLine);
        viewport.root()->addChild(multi.get());
        multi->setGeometry(GuiRect(0, 0, 200, 300));
        for (int i = 0; i < panels; ++i) {
            auto client = new Widget(false, false);
            client->resize(200, 100);
            clients.emplace_back(client);
            multi->addPanel(client);
        }
        multi->panelMoved.connect([this](const MultiSnapPanel::Move& m) { moves.push_back(m); });
        multi->currentChanged.connect([this](std::int64_t i) { currents.push_back(i); });
        multi->dragFinished.connect([this] { ++finished; });
    }
    void settle() { viewport.tick(2.0); }
    double top(std::uint64_t i) { return multi->panel(i)->geometry().mins.y; }
    double heightOf(std::uint64_t i) { return multi->panel(i)->height(); }
    void dragHeader(double fromY, double toY)
    {
        viewport.mouseDown(GuiVec2(50, fromY));
        viewport.mouseMove(GuiVec2(50, toY));
        viewport.mouseUp(GuiVec2(50, toY));
    }

    std::vector<std::unique_ptr<Widget>> clients;
};

TEST_F(MultiSnapPanelTest, accordionGivesTheOpenPanelTheFreeHeight)
{
    make(MultiSnapPanel::Accordion, false, 3);
    settle();
    EXPECT_EQ(top(2), 60);
    multi->expandPanel(7); // beyond the end: the first panel
    EXPECT_EQ(multi->currentIndex(), 0);
    EXPECT_EQ(multi->panel(0)->targetState().size.y, 240);
    settle();
    EXPECT_EQ(heightOf(0), 240);
    EXPECT_EQ(top(1), 240);
    EXPECT_EQ(top(2), 270);

    // Opening another closes the first and hands it the space.
    multi->panel(2)->expand();
    settle();
    EXPECT_EQ(currents, (std::vector<std::int64_t>{0, 2}));
    EXPECT_TRUE(multi->panel(0)->isCollapsed());
    EXPECT_EQ(heightOf(0), 30);
    EXPECT_EQ(heightOf(2), 240);
    EXPECT_EQ(top(2), 60);

    // The stack grows: the open panel follows.
    multi->resize(200, 400);
    settle();
    EXPECT_EQ(heightOf(2), 340);
}

TEST_F(MultiSnapPanelTest, theOpenShareFollowsTheSheetsHeaderHeight)
{
    // Built and opened before any sheet: the closed headers have no height yet.
    viewport.setStyle(nullptr);
    make(MultiSnapPanel::Accordion, false, 3);
    multi->expandPanel(0);
    settle();
    testkit::FakeStyle arriving;
    arriving.metrics = style.metrics;
    viewport.setStyle(&arriving);
    settle();
    EXPECT_EQ(heightOf(0), 240);
    EXPECT_EQ(top(2), 270);
}

TEST_F(MultiSnapPanelTest, modesDecideWhoStaysOpen)
{
    for (int mode : {MultiSnapPanel::Independent, MultiSnapPanel::SingleOpen}) {
        SCOPED_TRACE(mode);
        make(mode, false, 2);
        multi->panel(0)->expand(false);
        multi->panel(1)->expand(false);
        EXPECT_EQ(multi->panel(0)->isCollapsed(), mode == MultiSnapPanel::SingleOpen);
        EXPECT_FALSE(multi->panel(1)->isCollapsed());
        EXPECT_EQ(multi->currentIndex(), 1);
        // Closing changes nothing of the bookkeeping.
        multi->panel(1)->collapse(false);
        EXPECT_EQ(multi->currentIndex(), 1);
        viewport.root()->removeChild(multi.get());
        multi.reset();
        clients.clear();
    }
}

TEST_F(MultiSnapPanelTest, draggingAHeaderMovesThePanel)
{
    make(MultiSnapPanel::Independent, true, 3);
    settle();
    auto first = multi->panel(0);
    // Panel 0's header (y 0-30) dropped below the middle of the last panel (y 60-90).
    dragHeader(15, 80);
    EXPECT_EQ(moves, (std::vector<MultiSnapPanel::Move>{{0, 2}}));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(multi->panel(2), first);
    EXPECT_FALSE(multi->isDragging());
    settle();
    EXPECT_EQ(top(2), 60);
    EXPECT_EQ(top(0), 0);
    // The release lands on the moved header at its new place and opens it there, under its new index.
    EXPECT_FALSE(first->isCollapsed());
    EXPECT_EQ(currents, std::vector<std::int64_t>{2});
    first.reset();

    // Onto its own place or just below it: no move, still finished and re-added.
    dragHeader(45, 50);
    dragHeader(45, 35);
    EXPECT_EQ(moves.size(), 1u);
    EXPECT_EQ(finished, 3);
    EXPECT_EQ(multi->count(), 3u);
    EXPECT_EQ(currents.back(), 1);
}

TEST_F(MultiSnapPanelTest, aDragThatEndsWithoutMovingKeepsEveryPanel)
{
    make(MultiSnapPanel::Independent, true, 3);
    const MouseEvent e(GuiVec2(5, 5));
    multi->panel(1)->headerDragStarted.emit(e);
    multi->panel(1)->headerDragFinished.emit(e);
    EXPECT_EQ(finished, 1);
    ASSERT_EQ(multi->count(), 3u);
    for (std::uint64_t i = 0; i < 3; ++i)
        EXPECT_EQ(multi->panel(i)->parent(), multi.get());
}

TEST_F(MultiSnapPanelTest, theDropLineShowsWhereThePanelLands)
{
    make(MultiSnapPanel::Independent, true, 3);
    settle();
    viewport.mouseDown(GuiVec2(50, 15));
    viewport.mouseMove(GuiVec2(50, 50));
    EXPECT_TRUE(multi->isDragging());
    EXPECT_EQ(multi->dropIndex(), 2u);
    testkit::RecordingCanvas canvas;
    viewport.paint(canvas);
    EXPECT_EQ(canvas.opsStartingWith("drawPart DropLine"),
              std::vector<std::string>{"drawPart DropLine normal 0,60,200,61"});
    // The dragged panel is outlined last, in amber.
    ASSERT_EQ(canvas.shapes.empty(), false);
    EXPECT_EQ(canvas.shapes.back().colors.at(0), ColorRGBAf(0.87f, 0.6f, 0.03f, 1.0f));
    viewport.mouseMove(GuiVec2(50, 200));
    EXPECT_EQ(multi->dropIndex(), 3u);
    testkit::RecordingCanvas below;
    viewport.paint(below);
    EXPECT_EQ(below.opsStartingWith("drawPart DropLine"),
              std::vector<std::string>{"drawPart DropLine normal 0,89,200,90"});
    viewport.mouseUp(GuiVec2(50, 200));

    // Asked from outside, the line shows too.
    multi->showDropIndicator(true, 1);
    testkit::RecordingCanvas asked;
    viewport.paint(asked);
    EXPECT_EQ(asked.opsStartingWith("drawPart DropLine"),
              std::vector<std::string>{"drawPart DropLine normal 0,30,200,31"});
}

TEST_F(MultiSnapPanelTest, buttonsAreSquareAndEndReordering)
{
    make(MultiSnapPanel::Independent, true, 1);
    auto button = multi->addButton("Grid");
    EXPECT_FALSE(multi->isReorderable());
    EXPECT_EQ(button->styleName(), "HeaderToggleButton");
    viewport.setStyle(nullptr);
    testkit::FakeStyle other;
    other.metrics["PanelMetrics/ButtonSize"] = 24;
    viewport.setStyle(&other);
    // Square by the header size; the frame layout then stretches it across the stack.
    EXPECT_FALSE(button->isAutoSize());
    EXPECT_EQ(button->height(), 24);
    // Header drags no longer move anything.
    dragHeader(15, 200);
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(finished, 0);
    multi->removeChild(button.get());
    EXPECT_TRUE(button.unique());
}

TEST_F(MultiSnapPanelTest, removingPanelsKeepsTheIndicesSound)
{
    make(MultiSnapPanel::Accordion, false, 3);
    multi->expandPanel(2);
    settle();
    // The open, last panel goes: nothing else is open, so the index stays, pointing past the end.
    auto last = multi->panel(2);
    multi->removeChild(last.get());
    EXPECT_EQ(multi->count(), 2u);
    EXPECT_EQ(multi->currentIndex(), 2);
    multi->resize(200, 250); // lays out with the stale index
    settle();
    EXPECT_EQ(heightOf(0), 30);
    EXPECT_EQ(heightOf(1), 30);
    last.reset();

    // Removing a panel in front renumbers the rest.
    multi->panel(1)->expand(false);
    settle();
    auto front = multi->panel(0);
    multi->removeChild(front.get());
    EXPECT_EQ(multi->currentIndex(), 0);
    multi->panel(0)->collapse(false);
    multi->panel(0)->expand(false);
    EXPECT_EQ(currents.back(), 0);
}

TEST_F(MultiSnapPanelTest, aPanelHeldElsewhereAtDestructionIsReported)
{
    test::AssertionRecorder asserts;
    make(MultiSnapPanel::Independent, false, 1);
    auto kept = multi->panel(0);
    viewport.root()->removeChild(multi.get());
    multi.reset();
    EXPECT_EQ(asserts.countOf("\"_panels[i].unique()\""), 1u);
    EXPECT_EQ(kept->parent(), nullptr);
}

} // namespace
