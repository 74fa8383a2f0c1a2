/*
 * Checks a push button's mouse handling, state name, drag reports, metrics and painting by
 * comparing logged signals, recorded canvas operations and computed rectangles. The fixture places
 * the button inside a probe parent, so events that the button declines can be seen arriving there.
 * A small subclass writes the state flags directly, which reaches combinations without acting them
 * out with the mouse. The style tests do without the fixture and build their own style and
 * viewport, which lets them choose when a button first meets its metrics.
 */
#include "gui/Pusher.h"

#include "CaptionTestStyle.h"
#include "gui/Font.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/ProbeWidget.h"
#include "gui/testkit/RecordingCanvas.h"
#include "gui/testkit/TestApplication.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace oru;
using namespace oru::gui;
using testkit::FakeViewport;
using text::FastString;

namespace {

// Exposes the flags so the state name can be checked for every combination.
struct StatePusher : Pusher
{
    using Pusher::Pusher;
    // Writes the flags without going through the setters, then has the state name rebuilt from
    // them. Focus and the enabled flag are not covered here and must be set before this call to
    // count in the name.
    void set(bool checkable, bool checked, bool pressed, bool hovered)
    {
        _checkable = checkable;
        _checked = checked;
        _pressed = pressed;
        _hovered = hovered;
        updateState();
    }
};

struct PusherTest : ::testing::Test
{
    PusherTest()
    {
        viewport.setStyle(&style);
        viewport.root()->addChild(&parent);
        parent.resize(500, 500);
        parent.addChild(&pusher);
        pusher.resize(100, 20);
        // The button covers (10, 10) to (110, 30) in the viewport, so the point (20, 15) used by
        // the tests is (10, 5) in its own coordinates.
        pusher.setTransform(GuiTransform::makeTranslation(GuiVec2(10, 10)));
        connectLog();
    }

    // Turns each signal into a line of one shared log, so a single comparison checks which signals
    // came, their arguments and their order.
    void connectLog()
    {
        pusher.OnPress.connect([this](const int& n) { log.push_back("press " + std::to_string(n)); });
        pusher.OnRelease.connect([this] { log.push_back("release"); });
        pusher.OnUserChecked.connect([this](const bool& c) { log.push_back(std::string("user ") + (c ? "1" : "0")); });
        pusher.OnCheckedChanged.connect(
            [this](const bool& c) { log.push_back(std::string("checked ") + (c ? "1" : "0")); });
        pusher.OnClick.connect([this](const int& n) { log.push_back("click " + std::to_string(n)); });
        pusher.OnMouseDragStart.connect([this] { log.push_back("dragStart"); });
        pusher.OnDragStartEvent.connect([this](const MouseEvent&) { log.push_back("dragStartEvent"); });
        // Offset and press position are cut to whole numbers to keep the lines easy to compare.
        pusher.OnMouseDrag.connect([this](const MouseDragStep& s) {
            log.push_back("drag " + std::to_string(int(s.offset.x)) + "," + std::to_string(int(s.offset.y)) + " from " +
                          std::to_string(int(s.pressPosition.x)) + "," + std::to_string(int(s.pressPosition.y)));
        });
        pusher.OnDragEvent.connect([this](const MouseEvent&) { log.push_back("dragEvent"); });
        pusher.OnMouseDragFinish.connect([this] { log.push_back("dragFinish"); });
        pusher.OnDragFinishEvent.connect([this](const MouseEvent&) { log.push_back("dragFinishEvent"); });
    }

    testkit::ScopedTestApplication app;
    testkit::CaptionTestStyle style;
    FakeViewport viewport{GuiVec2(1000, 1000)};
    std::vector<std::string> probeLog;
    testkit::ProbeWidget parent{"parent", &probeLog};
    StatePusher pusher{FastString("Caption"), FastString("Button"), FastString("Button"), true};
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

} // namespace

TEST_F(PusherTest, CheckableClickEmitsReleaseUserCheckedCheckedChangedClickInOrder)
{
    pusher.set(true, false, false, false);
    // Brings the pointer over the button before the press; the log is then cleared so that it
    // starts with the press itself.
    viewport.mouseMove(GuiVec2(20, 15));
    log.clear();
    viewport.mouseDown(GuiVec2(20, 15));
    // A pressed button does not show its focus in the name; "focused" appears once the button is
    // up again.
    EXPECT_EQ(pusher.stateName(), "normal.pressed.hover");
    viewport.mouseUp(GuiVec2(20, 15));
    EXPECT_EQ(log, (Log{"press 1", "release", "user 1", "checked 1", "click 1"}));
    EXPECT_EQ(pusher.stateName(), "activated.focused.hover");
    EXPECT_TRUE(pusher.hasFocus());

    log.clear();
    viewport.mouseDown(GuiVec2(20, 15), ButtonLeft, 2);
    viewport.mouseUp(GuiVec2(20, 15));
    // The press reports the count of 2 passed to mouseDown, while the click still reports 1. The
    // second click also toggles the checked state back to 0.
    EXPECT_EQ(log, (Log{"press 2", "release", "user 0", "checked 0", "click 1"}));
}

TEST_F(PusherTest, ReleaseOutsideIsNoClickAndKeepsTheCheckedState)
{
    pusher.set(true, false, false, false);
    viewport.mouseDown(GuiVec2(20, 15));
    // (300, 300) is outside the button but inside the parent. The button still gets the release
    // and emits it, but neither the click nor the checked signals follow.
    viewport.mouseUp(GuiVec2(300, 300));
    EXPECT_EQ(log, (Log{"press 1", "release"}));
    EXPECT_FALSE(pusher.isPressed());
    // Tests the prefix only: "normal" rather than "activated" shows that the button stayed
    // unchecked, and any focus suffix is left open.
    EXPECT_EQ(pusher.stateName().toStdString().rfind("normal", 0), 0u);
}

TEST_F(PusherTest, OtherButtonsAreLeftToTheParent)
{
    // Lets the parent handle what the button passes on, so the two mouseDown lines counted below,
    // one per button, show that the events reached it.
    parent.handles = {"mouseDown", "mouseUp"};
    for (std::int32_t button : {ButtonRight, ButtonMiddle}) {
        viewport.mouseDown(GuiVec2(20, 15), button);
        viewport.mouseUp(GuiVec2(20, 15), button);
    }
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(std::count_if(probeLog.begin(), probeLog.end(),
                            [](const std::string& s) { return s.rfind("parent.mouseDown", 0) == 0; }),
              2);
    EXPECT_FALSE(pusher.isPressed());
}

TEST_F(PusherTest, ReleaseWithoutPressIsReportedAndNotConsumed)
{
    test::AssertionRecorder asserts;
    // The event goes straight to the button, with no press before it and no viewport in between.
    MouseButtonEvent e(GuiVec2(5, 5), ButtonLeft);
    // False means the event was not consumed, so it remains available to others.
    EXPECT_FALSE(pusher.mouseUp(e));
    EXPECT_TRUE(asserts.saw("0"));
    EXPECT_TRUE(log.empty());
}

TEST_F(PusherTest, StateNameEncodesCheckedPressedFocusHoverAndDisabled)
{
    struct Case
    {
        bool checkable, checked, pressed, focused, hovered, enabled;
        const char* expected;
    };
    // The rows show which part wins. "activated" needs both checkable and checked, so checked
    // alone stays "normal". Disabled hides pressed, focus and hover, and pressed hides focus.
    // Hover comes last when it is shown.
    const Case cases[] = {
        {false, false, false, false, false, true, "normal"},
        {false, false, false, false, true, true, "normal.hover"},
        {false, false, true, false, true, true, "normal.pressed.hover"},
        {false, false, true, true, false, true, "normal.pressed"},
        {false, false, false, true, true, true, "normal.focused.hover"},
        {false, true, false, false, false, true, "normal"},
        {true, true, false, true, false, true, "activated.focused"},
        {true, true, true, true, true, false, "activated.disabled"},
        {false, false, true, false, true, false, "normal.disabled"},
    };
    for (const Case& c : cases) {
        pusher.setEnabled(c.enabled);
        pusher.setFocus();
        // The button asks for focus in every row; whether the window has focus decides if that
        // shows in the name.
        viewport.windowHasFocus = c.focused;
        // Has to come last, because it rebuilds the name from the focus and enabled state set
        // above.
        pusher.set(c.checkable, c.checked, c.pressed, c.hovered);
        EXPECT_EQ(pusher.stateName(), c.expected) << c.expected;
    }
    // An override replaces the computed name entirely. Lifting it brings back the name from the
    // last row, which left the button disabled.
    pusher.setStateOverride("special");
    EXPECT_EQ(pusher.stateName(), "special");
    pusher.setStateOverride(FastString());
    EXPECT_EQ(pusher.stateName(), "normal.disabled");
}

TEST_F(PusherTest, DragReportsOffsetsFromThePressAndTracksHover)
{
    viewport.setDragThreshold(3);
    viewport.mouseDown(GuiVec2(20, 15));
    // Ten pixels across is past the threshold of 3, so this move starts the drag and also reports
    // its first step, 10,2 from the press at 10,5.
    viewport.mouseMove(GuiVec2(30, 17));
    viewport.mouseMove(GuiVec2(300, 17));
    // The pointer has left the button, which drops the hover, but the button stays pressed and
    // goes on receiving the drag.
    EXPECT_FALSE(pusher.isHovered());
    EXPECT_EQ(pusher.stateName(), "normal.pressed");
    viewport.mouseUp(GuiVec2(300, 17));
    // Guards the two slices of five lines below against running past the ends of the log. The
    // lines between them are not compared.
    ASSERT_GE(log.size(), 9u);
    EXPECT_EQ(Log(log.begin(), log.begin() + 5),
              (Log{"press 1", "dragStart", "dragStartEvent", "drag 10,2 from 10,5", "dragEvent"}));
    // The offset is still measured from the press, 300 - 20 = 280, not from the previous step. A
    // release after this drag gives no click.
    EXPECT_EQ(Log(log.end() - 5, log.end()),
              (Log{"drag 280,2 from 10,5", "dragEvent", "dragFinish", "dragFinishEvent", "release"}));
}

TEST(PusherStyle, MetricsMinimumSizeAndFontComeFromTheMetricsName)
{
    testkit::ScopedTestApplication app;
    testkit::CaptionTestStyle style;
    FakeViewport viewport;
    Pusher plain(FastString("ab"), FastString("Part"), FastString("Small"), false);
    // Without a style sheet nothing is measured.
    EXPECT_EQ(plain.size(), GuiVec2(0, 0));

    // The minimum height is looked up under the key MinHeigth, spelled just so: its 30 comes back
    // in the minimum size of the second button.
    style.metrics = {{"Small/LeftMargin", 3}, {"Small/RightMargin", 4}, {"Small/TopMargin", 1},
                     {"Small/BottomMargin", 2}, {"Big/MinWidth", 80}, {"Big/MinHeigth", 30}};
    viewport.setStyle(&style);
    viewport.root()->addChild(&plain);
    // "Small" has no minimum metrics, so the button falls back to 5 by 5.
    EXPECT_EQ(plain.minimumSize(), GuiVec2(5, 5));
    ASSERT_TRUE(plain.font());
    const GuiRect t = plain.font()->boundingBox(FastString("ab"));
    // The hint is the text box plus margins: 3 + 4 = 7 across and 1 + 2 = 3 down.
    EXPECT_EQ(plain.sizeHint(), GuiVec2(7 + t.width(), 3 + t.height()));

    plain.setMetricsName("Big");
    EXPECT_EQ(plain.minimumSize(), GuiVec2(5, 5)) << "a minimum already set stays";
    Pusher big(FastString("ab"), FastString("Part"), FastString("Big"), false);
    viewport.root()->addChild(&big);
    EXPECT_EQ(big.minimumSize(), GuiVec2(80, 30));
    // "Big" sets no margins and "ab" needs less room than this, so the minimum decides the hint.
    EXPECT_EQ(big.sizeHint(), GuiVec2(80, 30));

    test::AssertionRecorder asserts;
    style.strings["Odd/FontStyle"] = "Nowhere";
    style.missingFonts.insert("Nowhere");
    big.setMetricsName("Odd");
    EXPECT_TRUE(asserts.saw("_font"));
    // The style name read from the metrics is kept even though no font was found for it.
    EXPECT_EQ(big.fontStyle(), "Nowhere");
}

TEST(PusherStyle, IconAndCaptionPartArePlacedAndTinted)
{
    testkit::ScopedTestApplication app;
    testkit::CaptionTestStyle style;
    style.iconSizes["star"] = math::Vec2i(16, 12);
    style.metrics = {{"M/LeftMargin", 4}, {"M/RightMargin", 6}, {"M/TopMargin", 2}, {"M/BottomMargin", 3}};
    FakeViewport viewport;
    viewport.setStyle(&style);
    Pusher p(FastString("ab"), FastString("Part"), FastString("M"), false);
    viewport.root()->addChild(&p);
    p.setImage("star", ImageLeft, 5);
    p.setCaptionPart("CaptionPart");
    p.resize(100, 40);
    const GuiRect t = p.font()->boundingBox(FastString("ab"));

    GuiRect icon, caption;
    p.iconAndCaptionRects(icon, caption);
    // The icon starts at the left margin of 4 and is centred in the full height: (40 - 12) / 2 =
    // 14. The caption follows at 4 + 16 + 5 = 25.
    EXPECT_EQ(icon, GuiRect(GuiVec2(4, 14), GuiVec2(20, 26)));
    EXPECT_EQ(caption.mins, GuiVec2(25, 20 - t.height() / 2));
    // Both margins, the icon, the gap and the text add up across: 10 + 16 + 5 + the text width.
    // Down, the taller of icon and text counts.
    EXPECT_EQ(p.sizeHint(), GuiVec2(10 + (25 + t.width() - 4), 5 + std::max(12.0, t.height())));

    p.setImage("star", ImageBelow, 5);
    p.iconAndCaptionRects(icon, caption);
    // Centred across at (100 - 16) / 2 = 42 and resting on the bottom margin at 40 - 3 - 12 = 25.
    // The caption ends the gap of 5 above it, at 20.
    EXPECT_EQ(icon.mins, GuiVec2(42, 25));
    EXPECT_EQ(caption.maxs.y, 20);

    p.setImage("star", ImageLeft, 5);
    // Fetched again because the expected caption part below is drawn at this rectangle, for the
    // left placement.
    p.iconAndCaptionRects(icon, caption);
    testkit::RecordingCanvas canvas;
    p.paint(canvas);
    EXPECT_EQ(canvas.opsStartingWith("drawPart"),
              (std::vector<std::string>{"drawPart Part normal 0,0,100,40",
                                        "drawPart CaptionPart normal " + testkit::RecordingCanvas::rectText(caption)}));
    EXPECT_EQ(canvas.opsStartingWith("drawIcon"), (std::vector<std::string>{"drawIcon star 4.000000,14.000000"}));

    // Pressed under the pointer darkens the icon, disabled fades it.
    style.iconFactors.clear();
    p.setStateOverride("normal.pressed.hover");
    p.paint(canvas);
    // The override is lifted first, since stateName() returns it in place of the computed name for
    // as long as it is set.
    p.setStateOverride(FastString());
    p.setEnabled(false);
    p.paint(canvas);
    EXPECT_EQ(style.iconFactors,
              (std::vector<ColorRGBAf>{ColorRGBAf(0.6f, 0.6f, 0.6f, 1.0f), ColorRGBAf(1.0f, 1.0f, 1.0f, 0.5f)}));
    // Each tint pushed during painting was popped again, so it cannot carry over into later
    // drawing.
    EXPECT_EQ(canvas.colorFactorDepth(), 0u);

    // Created before the part is cleared, so it covers both the setter and the paint that follows.
    test::AssertionRecorder asserts;
    p.setCaptionPart(FastString());
    testkit::RecordingCanvas c;
    p.paint(c);
    EXPECT_TRUE(asserts.saw("!_captionPart.empty()"));
}

TEST_F(PusherTest, ApplyingAStyleNameRereadsTheStyleChangingItOnlyRepaints)
{
    style.metrics["Button/LeftMargin"] = 9;
    viewport.repaints.clear();
    pusher.changeStyleName("Other");
    EXPECT_EQ(pusher.styleName(), "Other");
    // Still 0 although the style now says 9: changing the name asks for a repaint but does not
    // read the metrics again.
    EXPECT_EQ(pusher.leftMargin(), 0);
    EXPECT_FALSE(viewport.repaints.empty());
    pusher.applyStyleName("Third");
    EXPECT_EQ(pusher.styleName(), "Third");
    // Applying a name does reread them. The 9 comes from "Button", the metrics name, which the new
    // style name leaves as it was.
    EXPECT_EQ(pusher.leftMargin(), 9);
}
