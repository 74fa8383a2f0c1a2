/*
 * Drives a popup dialog inside a fake 800 by 600 viewport and checks its arrow, shadow band,
 * closing signals, close button, title and styled background. The fixture shows the dialog at
 * (100, 100) over a full-size probe widget; the dialog's signals and the probe's events append
 * lines to one log, so their order can be compared. Some tests send mouse input through the
 * viewport, which brings in hit testing, while others call the dialog's event handlers directly.
 * Painting is checked through recorded shapes and operations.
 */
#include "gui/PopupDialog.h"

#include "CaptionTestStyle.h"
#include "gui/BottomPanel.h"
#include "gui/Button.h"
#include "gui/Label.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/ProbeWidget.h"
#include "gui/testkit/RecordingCanvas.h"
#include "gui/testkit/TestApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

using namespace oru;
using namespace oru::gui;
using testkit::FakeViewport;
using text::FastString;

namespace {

// Members are built in the order declared and destroyed in reverse, so the log outlives the probe
// that holds its address and the dialog whose handlers write to it.
struct PopupDialogTest : ::testing::Test
{
    testkit::ScopedTestApplication app;
    testkit::CaptionTestStyle style;
    FakeViewport viewport{GuiVec2(800, 600)};
    std::vector<std::string> log;
    testkit::ProbeWidget below{"below", &log};
    PopupDialog dialog{FastString(), true, FastString()};

    PopupDialogTest()
    {
        viewport.setStyle(&style);
        viewport.root()->addChild(&below);
        below.resize(800, 600);
        viewport.root()->addChild(&dialog);
        dialog.resize(300, 200);
        dialog.showAt(GuiVec2(100, 100));
        // Connected after showAt, with the log cleared at the end, so a test starts with a visible
        // dialog and no lines left from the setup.
        dialog.closing.connect([this] { log.push_back("closing"); });
        dialog.closed.connect([this] { log.push_back("closed"); });
        // The widget is null when no press caused the close, as with a window resize; the line
        // then reads "outside null".
        dialog.closedByOutsideEvent.connect([this](Widget* const& w) {
            log.push_back(std::string("outside ") + (w ? testkit::ProbeWidget::nameOf(w) : "null"));
        });
        log.clear();
    }
    ~PopupDialogTest() override
    {
        // Both widgets are fixture members rather than heap objects, so they leave the root while
        // they and the viewport still exist.
        viewport.root()->removeChild(&dialog);
        viewport.root()->removeChild(&below);
    }

    // Matches a whole log line, whichever widget or signal wrote it.
    bool pressed(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
    // The dialog's own signals, without the hover traffic of the widget below.
    std::vector<std::string> dialogLog() const
    {
        std::vector<std::string> out;
        // With a start of 0, rfind can match only at the front, which makes it a prefix test.
        std::copy_if(log.begin(), log.end(), std::back_inserter(out),
                     [](const std::string& l) { return l.rfind("below.", 0) != 0; });
        return out;
    }
    // Names w as both hit widget and receiver, so the event can go straight to onOutsidePress
    // without hit testing.
    MouseEvent pressOn(Widget* w)
    {
        MouseEvent e;
        e.hitWidget = w;
        e.receiver = w;
        return e;
    }
};

// An arrow appears for points on either side of an edge: (95, 200) is 5 outside the left one,
// (390, 200) is 10 inside the right one. (110, 110) is 10 from two edges at once and gets none.
TEST_F(PopupDialogTest, PointsItsArrowAtTheNearestEdge)
{
    struct Case
    {
        GuiVec2 point;
        int placement;
        // Measured along the edge from the dialog's corner: x 200 gives 200 - 100 = 100, and x 50
        // gives -50, so nothing is clamped at this stage.
        double offset;
        // An arrow adds 100 to the minimum along the axis it points on: top gives 100 by 200, left
        // gives 200 by 100.
        GuiVec2 minimum;
    };
    // The dialog covers (100, 100)-(400, 300).
    const Case cases[] = {
        {GuiVec2(150, 150), PopupDialog::NoArrow, 200, GuiVec2(100, 100)},
        {GuiVec2(110, 110), PopupDialog::NoArrow, 200, GuiVec2(100, 100)},
        {GuiVec2(50, 50), PopupDialog::ArrowTop, -50, GuiVec2(100, 200)},
        {GuiVec2(200, 105), PopupDialog::ArrowTop, 100, GuiVec2(100, 200)},
        {GuiVec2(200, 290), PopupDialog::ArrowBottom, 100, GuiVec2(100, 200)},
        {GuiVec2(95, 200), PopupDialog::ArrowLeft, 100, GuiVec2(200, 100)},
        {GuiVec2(390, 200), PopupDialog::ArrowRight, 100, GuiVec2(200, 100)},
    };
    for (const Case& c : cases) {
        // Clears the previous row's arrow, so a call that changed nothing could not pass on a
        // leftover placement.
        dialog.setArrow(PopupDialog::NoArrow, 200);
        dialog.pointArrowAt(c.point);
        EXPECT_EQ(dialog.arrowPlacement(), c.placement) << c.point.x << "," << c.point.y;
        // Without an arrow the offset has no meaning, so the 200 in those rows goes unchecked.
        if (c.placement != PopupDialog::NoArrow)
            EXPECT_EQ(dialog.arrowOffset(), c.offset) << c.point.x << "," << c.point.y;
        EXPECT_EQ(dialog.minimumSize(), c.minimum) << c.point.x << "," << c.point.y;
    }
    EXPECT_EQ(dialog.size(), GuiVec2(300, 200));
}

TEST_F(PopupDialogTest, BuiltInArrowStaysOnTheRoundedBody)
{
    // The tip keeps 18 pixels from both ends of the outline. Along the 258-pixel side it stays
    // within 18 to 240, so 5 becomes 18 and 250 becomes 240; along the 158-pixel side the limit is
    // 140, so 1000 becomes 140. Across the edge it touches the dialog's border, at 0, 300 or 200.
    struct Case
    {
        int placement;
        double offset;
        GuiVec2 tip;
    };
    // Outline 258 x 158 inside the 300 x 200 dialog.
    const Case cases[] = {
        {PopupDialog::ArrowTop, 5, GuiVec2(18, 0)},
        {PopupDialog::ArrowTop, 250, GuiVec2(240, 0)},
        {PopupDialog::ArrowLeft, 60, GuiVec2(0, 60)},
        {PopupDialog::ArrowBottom, 120, GuiVec2(120, 200)},
        {PopupDialog::ArrowRight, 1000, GuiVec2(300, 140)},
    };
    for (const Case& c : cases) {
        dialog.setArrow(c.placement, c.offset);
        testkit::RecordingCanvas canvas(GuiVec2(800, 600));
        dialog.paint(canvas);
        // The arrow is recognised as the outline with three points, the first being its tip. A new
        // canvas per row keeps an earlier arrow from being found instead.
        const auto outline = std::find_if(canvas.shapes.begin(), canvas.shapes.end(), [](const auto& s) {
            return s.kind == "outline" && s.points.size() == 3;
        });
        ASSERT_NE(outline, canvas.shapes.end()) << c.placement;
        EXPECT_EQ(outline->points[0], c.tip) << c.placement << " " << c.offset;
        EXPECT_EQ(outline->colors[0], ColorRGBAf(0.6f, 0.6f, 0.6f, 0.8f));
    }
    dialog.setArrow(PopupDialog::NoArrow, 0);
    testkit::RecordingCanvas canvas(GuiVec2(800, 600));
    dialog.paint(canvas);
    EXPECT_TRUE(std::none_of(canvas.shapes.begin(), canvas.shapes.end(),
                             [](const auto& s) { return s.kind == "outline" && s.points.size() == 3; }));
}

TEST_F(PopupDialogTest, ShadowBandLetsPressesThroughAndMarginsSwallowThem)
{
    // (110, 110) lies in the 30-pixel shadow band.
    viewport.mouseDown(GuiVec2(110, 110));
    viewport.mouseUp(GuiVec2(110, 110));
    EXPECT_TRUE(pressed("below.mouseDown (110,110)"));
    // The band counts as outside.
    EXPECT_FALSE(dialog.visible());
    // The first press closed the dialog, so it has to be shown again; otherwise the next press
    // would land on the widget below.
    dialog.showAt(GuiVec2(100, 100));
    // (135, 250): inside the content rectangle and the content margins, on no child.
    viewport.mouseDown(GuiVec2(135, 250));
    viewport.mouseUp(GuiVec2(135, 250));
    EXPECT_FALSE(pressed("below.mouseDown (135,250)"));
    EXPECT_TRUE(dialog.visible());
}

TEST_F(PopupDialogTest, ClosesOnOutsideEventsOnlyWhenAsked)
{
    testkit::ProbeWidget ignored{"ignored", &log};
    testkit::ProbeWidget inner{"inner", &log};
    viewport.root()->addChild(&ignored);
    ignored.addChild(&inner);
    log.clear();
    dialog.addIgnoredWidget(&ignored);

    // Neither press counts as outside: inner is a child of an ignored widget, and the close button
    // belongs to the dialog itself.
    dialog.onOutsidePress(pressOn(&inner));
    dialog.onOutsidePress(pressOn(dialog.closeButton()));
    EXPECT_TRUE(dialog.visible());

    // With the option off, all three handlers leave the dialog open and emit no signal.
    dialog.setClosesOnOutsideEvents(false);
    dialog.onOutsidePress(pressOn(&below));
    dialog.onWindowResized();
    dialog.onMenuBarMenu();
    EXPECT_TRUE(dialog.visible());
    EXPECT_TRUE(log.empty());

    dialog.setClosesOnOutsideEvents(true);
    dialog.onOutsidePress(pressOn(&below));
    EXPECT_FALSE(dialog.visible());
    // The outside signal comes last, after the dialog has closed. The handler was called directly,
    // so no mouse traffic from below gets into the log.
    EXPECT_EQ(log, (std::vector<std::string>{"closing", "closed", "outside below"}));

    log.clear();
    dialog.showAt(GuiVec2(10.5, 20.4));
    // Positions are rounded to whole pixels: 10.5 goes up to 11 and 20.4 down to 20.
    EXPECT_EQ(dialog.position(), GuiVec2(11, 20));
    dialog.onWindowResized();
    EXPECT_EQ(log, (std::vector<std::string>{"closing", "closed", "outside null"}));
    EXPECT_TRUE(dialog.removeIgnoredWidget(&ignored));
    // The second removal returns false because the widget is no longer registered.
    EXPECT_FALSE(dialog.removeIgnoredWidget(&ignored));
    ignored.removeChild(&inner);
    viewport.root()->removeChild(&ignored);
}

TEST_F(PopupDialogTest, CloseButtonClosesAndSitsInTheChosenCorner)
{
    Button* b = dialog.closeButton();
    EXPECT_EQ(b->size(), GuiVec2(16, 16));
    // The button sits one pixel inside the 25-pixel margin: x is 258 on the right, and 25 + 1 = 26
    // on the left.
    EXPECT_EQ(b->position(), GuiVec2(300 - 25 - 16 - 1, 26));
    dialog.setCloseButtonCorner(0);
    EXPECT_EQ(b->position(), GuiVec2(26, 26));
    dialog.setCloseButtonCorner(1);
    // (8, 8) is the middle of the 16-pixel button; mapping it to global coordinates keeps the
    // click on target wherever the button sits.
    viewport.mouseDown(b->mapToGlobal(GuiVec2(8, 8)));
    viewport.mouseUp(b->mapToGlobal(GuiVec2(8, 8)));
    EXPECT_FALSE(dialog.visible());
    // No "outside" line appears, since closing by the button is not an outside event.
    EXPECT_EQ(dialogLog(), (std::vector<std::string>{"closing", "closed"}));
}

TEST_F(PopupDialogTest, TitleAndBottomBarAddToTheContentSize)
{
    // The margins add 25 on each side: 100 + 50 by 50 + 50.
    EXPECT_EQ(dialog.sizeForContent(GuiVec2(100, 50)), GuiVec2(150, 100));
    dialog.setTitle("Title");
    Label* title = dialog.titleLabel();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->parent(), &dialog);
    EXPECT_EQ(dialog.sizeForContent(GuiVec2(100, 50)), GuiVec2(150, 100 + title->height()));
    dialog.resize(320, 200);
    // Centred across the new width of 320, with the label's lower edge at 25 - 7 = 18 whatever its
    // height.
    EXPECT_EQ(title->position(), GuiVec2((320 - title->width()) / 2, 25 - title->height() - 7));
    // The bar's height enters the sum once it is shown; the sizes above were computed without it.
    dialog.bottomBar()->show();
    EXPECT_EQ(dialog.sizeForContent(GuiVec2(100, 50)).y, 100 + title->height() + dialog.bottomBar()->height());
    dialog.setTitle("");
    EXPECT_EQ(title->parent(), nullptr);
    // The label is detached but not replaced, so the pointer fetched earlier still matches.
    EXPECT_EQ(dialog.titleLabel(), title);
}

TEST_F(PopupDialogTest, StyledBackgroundMeetsAtTheSplitPoint)
{
    style.metrics = {{"Bubble/LeftMargin", 40},        {"Bubble/RightMargin", 40},     {"Bubble/TopMargin", 40},
                     {"Bubble/BottomMargin", 40},      {"Bubble/MinWidth", 120},       {"Bubble/MinHeight", 80},
                     {"Bubble/LeftMarginContent", 12}, {"Bubble/TopMarginContent", 14}, {"Bubble/TopArrowOffset", 5}};
    PopupDialog styled(FastString(), false, FastString("Bubble"));
    viewport.root()->addChild(&styled);
    styled.resize(300, 200);
    // The content margins are returned here, 12 and 14, not the 40 of the plain margin metrics.
    EXPECT_EQ(styled.margin(0), 12);
    EXPECT_EQ(styled.margin(2), 14);
    EXPECT_EQ(styled.minimumSize(), GuiVec2(120, 80));

    // The part holding the arrow takes the Arrow suffix, here the top left one. The four parts
    // tile the dialog without a gap: 105 + 195 = 300 across and 105 + 95 = 200 down.
    styled.setArrow(PopupDialog::ArrowTop, 100);
    testkit::RecordingCanvas canvas(GuiVec2(800, 600));
    styled.paint(canvas);
    // The split lies at the arrow (100 + 5) on both axes, within the margins.
    EXPECT_EQ(canvas.opsStartingWith("drawPart Bubble"),
              (std::vector<std::string>{"drawPart BubbleBottomLeft normal 0,105,105,200",
                                        "drawPart BubbleTopRight normal 105,0,300,105",
                                        "drawPart BubbleTopLeftArrow normal 0,0,105,105",
                                        "drawPart BubbleBottomRight normal 105,105,300,200"}));
    viewport.root()->removeChild(&styled);
}

} // namespace
