/*
 * Checks a Slider from its stored value outwards: rounding and clamping, the signals of program
 * and user changes, keys, mouse, thumb placement and painting. TracedSlider writes its hook and
 * signals to one log, which makes their order testable. Painting is compared as text, with styled
 * parts recorded by the style and direct drawing by the canvas. Most geometry rests on a slider
 * 210 wide, whose thumb centre runs from x 10 to x 200.
 */
#include "gui/Slider.h"

#include "CaptionTestStyle.h"
#include "gui/Pusher.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/RecordingCanvas.h"
#include "gui/testkit/TestApplication.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace oru;
using namespace oru::gui;
using testkit::FakeViewport;
using text::FastString;

namespace {

// A slider whose hooks and signals leave a trace.
struct TracedSlider : Slider
{
    // Connected in the constructor body, so nothing the base class does while it is being built
    // gets into the log.
    TracedSlider() : Slider("Track", "Thumb") { trace(); }
    void trace()
    {
        OnValueChanged.connect([this](const double& v) { log.push_back("changed " + num(v)); });
        OnValueChangedFloat.connect([this](const float& v) { log.push_back("float " + num(v)); });
        OnUserValueChanged.connect([this](const double& v) { log.push_back("user " + num(v)); });
        OnClick.connect([this] { log.push_back("click"); });
        OnPress.connect([this] { log.push_back("press"); });
    }
    // Logged before the base class runs, and the base version must still be called for the slider
    // to do its own work on a change.
    void onValueChanged(double v) override
    {
        log.push_back("hook " + num(v));
        Slider::onValueChanged(v);
    }
    // The %g format drops trailing zeros, so 8.0 is logged as 8 and the float and double signals
    // read alike.
    static std::string num(double v)
    {
        char b[32];
        std::snprintf(b, sizeof b, "%g", v);
        return b;
    }
    std::vector<std::string> log;
};

struct SliderTest : ::testing::Test
{
    SliderTest()
    {
        // These metrics belong to the name Track, so sliders made with another metrics name do not
        // see them.
        style.metrics = {{"Track/ThumbWidth", 10},      {"Track/ThumbHeight", 14}, {"Track/LeftMargin", 5},
                         {"Track/RightMargin", 5},      {"Track/TopMargin", 3},    {"Track/BottomMargin", 3},
                         {"Track/BackgroundHeight", 6}, {"Track/ThumbOffset", 1}};
        viewport.setStyle(&style);
    }

    testkit::ScopedTestApplication app;
    testkit::CaptionTestStyle style;
    FakeViewport viewport{GuiVec2(1000, 1000)};
};

} // namespace

TEST(SliderBaseModel, RoundsHalvesUpwardAndClampsBeforeStoring)
{
    testkit::ScopedTestApplication app;
    struct Case
    {
        double minimum, maximum;
        int precision;
        double input, stored;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Halves go up, not away from zero: 0.125 becomes 0.13 but -0.125 becomes -0.12. Precision -1
    // leaves the value unrounded. With the reversed range 10 to 5 the minimum is tested first: 7
    // is below 10 and gives 10, while 12 is not and gives 5. A NaN ends up at the minimum.
    const Case cases[] = {
        {-1, 1, 2, 0.125, 0.13},       {-1, 1, 2, -0.125, -0.12}, {-10, 10, 0, -2.5, -2},
        {-10, 10, -1, 1.2345, 1.2345}, {10, 5, -1, 12, 5},        {10, 5, -1, 7, 10},
        {0, 100, -1, nan, 0},          {0, 100, 0, 250, 100},     {0, 100, 1, -3, 0},
    };
    for (const Case& c : cases) {
        Slider s("Track", "Thumb");
        s.setRange(c.minimum, c.maximum);
        s.setPrecision(c.precision);
        // Stores something else first, so an input that was merely ignored would leave the wrong
        // value behind.
        s.setValue(7.0, false);
        s.setValue(c.input, true);
        EXPECT_NEAR(s.value(), c.stored, 1e-12) << c.input << " at precision " << c.precision;
    }
}

TEST_F(SliderTest, ProgrammaticAndUserChangesSignalDifferently)
{
    TracedSlider s;
    s.setValue(7.6, false);
    s.log.clear();

    s.setIntegerMode(true);
    s.setIntegerMode(true);
    // The first call rounds 7.6 to 8 and runs hook and signals. The second changes nothing, so the
    // hook stays silent, but both signals are sent again.
    EXPECT_EQ(s.log, (std::vector<std::string>{"hook 8", "changed 8", "float 8", "changed 8", "float 8"}));

    // A new range re-clamps without any signal; only the hook sees it.
    s.log.clear();
    s.setValue(5, false);
    s.setRange(10, 20);
    EXPECT_EQ(s.value(), 10);
    EXPECT_EQ(s.log, (std::vector<std::string>{"hook 5", "hook 10"}));

    s.log.clear();
    s.userSetValue(10);
    s.userSetValue(12);
    // Setting 10 again repeats the plain signals without hook or user signal; those two need a
    // real change, as from 10 to 12.
    EXPECT_EQ(s.log, (std::vector<std::string>{"changed 10", "float 10", "hook 12", "changed 12", "float 12",
                                               "user 12"}));
}

TEST_F(SliderTest, ArrowKeysStepOnlyWhenEnabledAndFollowTheScreenDirection)
{
    TracedSlider s;
    viewport.root()->addChild(&s);
    s.setValue(50, false);
    KeyEvent right(39, 0);
    KeyEvent shiftRight(39, ModShift);
    KeyEvent left(37, 0);
    KeyEvent up(38, 0);
    // Returning false leaves the key unhandled for others.
    EXPECT_FALSE(s.keyDown(right));
    EXPECT_EQ(s.value(), 50);

    s.setKeyboardEnabled(true);
    EXPECT_TRUE(s.keyDown(right));
    EXPECT_EQ(s.value(), 51);
    EXPECT_TRUE(s.keyDown(shiftRight));
    // Shift makes the step ten times as large: 51 + 10.
    EXPECT_EQ(s.value(), 61);
    EXPECT_TRUE(s.keyDown(left));
    EXPECT_EQ(s.value(), 60);
    // The up arrow is not taken even with the keyboard enabled.
    EXPECT_FALSE(s.keyDown(up));

    // Mirrored on screen: the right arrow moves the thumb right, which is towards the minimum.
    GuiTransform mirror(-1, 0, 0, 1, GuiVec2(300, 0));
    s.setTransform(mirror);
    EXPECT_TRUE(s.keyDown(right));
    EXPECT_EQ(s.value(), 59);
}

TEST_F(SliderTest, ThumbFollowsTheValueWithinTheMargins)
{
    Slider s("Track", "Thumb");
    viewport.root()->addChild(&s);
    s.resize(210, 20);
    // Track length 210 - 10 - 5 - 5 = 190.
    EXPECT_EQ(s.positionForValue(0), 10);
    EXPECT_EQ(s.positionForValue(100), 200);
    // A quarter of the track: 10 + 190 / 4 = 57.5 for the thumb's centre, from which the corner
    // below is worked out.
    s.setValue(25);
    EXPECT_EQ(s.thumb()->size(), GuiVec2(10, 14));
    // floor(57.5 - 5 + 0.5) and floor(3 + 3 - 7 + 1 + 0.5)
    EXPECT_EQ(s.thumb()->position(), GuiVec2(53, 0));
    // The hint's height is the background and its margins, 6 + 3 + 3; the taller thumb of 14 does
    // not count.
    EXPECT_EQ(s.sizeHint(), GuiVec2(210, 12));

    // An empty range has no width to divide by, so each value maps to the start of the track.
    s.setRange(4, 4);
    EXPECT_EQ(s.positionForValue(4), 10);
    EXPECT_EQ(s.positionForValue(-7), 10);
}

TEST_F(SliderTest, TrackPressJumpsTheThumbCentreUnderTheMouse)
{
    TracedSlider s;
    viewport.root()->addChild(&s);
    s.resize(210, 20);
    s.setTransform(GuiTransform::makeTranslation(GuiVec2(100, 100)));
    s.log.clear();

    // x = 105 in the slider: (105 - 5 - 5) / 190 of the range.
    viewport.mouseDown(GuiVec2(205, 119), ButtonRight);
    viewport.mouseUp(GuiVec2(205, 119), ButtonRight);
    EXPECT_EQ(s.value(), 50);
    EXPECT_TRUE(s.hasFocus());
    EXPECT_EQ(s.log.back(), "click");

    // Beyond either end clamps.
    viewport.mouseDown(GuiVec2(101, 119));
    viewport.mouseUp(GuiVec2(101, 119));
    // x 1 would give (1 - 10) / 190, a negative share, and is held at the minimum.
    EXPECT_EQ(s.value(), 0);

    s.disable();
    s.log.clear();
    // Handed straight to the slider, so the position is in its own coordinates. A disabled slider
    // still consumes the press but does nothing with it.
    MouseButtonEvent press(GuiVec2(150, 5), ButtonLeft);
    EXPECT_TRUE(s.mouseDown(press));
    EXPECT_TRUE(s.log.empty());
}

TEST_F(SliderTest, DraggingTheThumbMapsTheHorizontalOffsetToTheRange)
{
    TracedSlider s;
    viewport.root()->addChild(&s);
    s.resize(210, 20);
    int starts = 0, finishes = 0;
    s.OnMouseDragStart.connect([&] {
        ++starts;
        // The drag state must already be set when the start signal is sent.
        EXPECT_TRUE(s.isDragging());
    });
    s.OnMouseDragFinish.connect([&] { ++finishes; });

    // The thumb sits at x 5..15 for the value 0.
    viewport.mouseDown(GuiVec2(8, 5));
    // 46 - 8 = 38 pixels of 190 are a fifth of the range. The offset counts from the grabbed
    // point, not from the thumb's centre, and the vertical move is ignored.
    viewport.mouseMove(GuiVec2(46, 40));
    EXPECT_EQ(s.value(), 20);
    viewport.mouseMove(GuiVec2(500, 5));
    EXPECT_EQ(s.value(), 100);
    viewport.mouseMove(GuiVec2(-300, 5));
    EXPECT_EQ(s.value(), 0);
    viewport.mouseUp(GuiVec2(-300, 5));
    // Three moves belong to one drag, so start and finish are each reported once.
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(finishes, 1);
    EXPECT_FALSE(s.isDragging());
}

TEST_F(SliderTest, OnlyADoubleClickOnTheThumbRestoresTheDefault)
{
    for (bool reset : {false, true}) {
        for (int clicks : {1, 2, 3}) {
            Slider s("Track", "Thumb");
            viewport.root()->addChild(&s);
            s.resize(210, 20);
            s.setDefaultValue(40);
            s.setResetOnDoubleClick(reset);
            // Brings the thumb to x 5 to 15, under the click at 8, and away from the default of
            // 40.
            s.setValue(0);
            int presses = 0;
            s.OnPress.connect([&] { ++presses; });
            viewport.mouseDown(GuiVec2(8, 5), ButtonLeft, clicks);
            viewport.mouseUp(GuiVec2(8, 5));
            // The condition reads as (reset && clicks == 2) ? 40 : 0, so a triple click does not
            // reset either.
            EXPECT_EQ(s.value(), reset && clicks == 2 ? 40 : 0) << reset << " " << clicks;
            EXPECT_EQ(presses, 1);
            // The next slider takes the same place, so this one is detached before the loop
            // destroys it.
            viewport.root()->removeChild(&s);
        }
    }
}

TEST_F(SliderTest, FillRunsFromTheOriginToTheValue)
{
    Slider s("Track", "Thumb");
    viewport.root()->addChild(&s);
    s.resize(210, 20);
    s.setRange(-100, 100);
    s.setFill("Fill", "FillFromOrigin", "Mark");
    s.setValue(50);
    testkit::RecordingCanvas canvas;
    // The style logs across paints; clearing it leaves just the calls of the next one.
    style.drawn.clear();
    s.paint(canvas);
    // Origin 0 at x 105; value 50 at x 152.5 -> 153.
    EXPECT_EQ(style.drawn, (std::vector<std::string>{"drawPart Track normal 5,3,205,17",
                                                     "drawPart Mark normal 105,2,106,17",
                                                     "drawPart FillFromOrigin normal 106,3,153,17"}));

    // An origin at the minimum: no mark, and the fill starts at the track's left end.
    s.setFillOrigin(-100);
    s.setValue(-50);
    // The value -50 sits at 10 + 190 / 4 = 57.5, drawn as 58. With the origin at the minimum the
    // part Fill is used in place of FillFromOrigin.
    style.drawn.clear();
    s.paint(canvas);
    EXPECT_EQ(style.drawn, (std::vector<std::string>{"drawPart Track normal 5,3,205,17",
                                                     "drawPart Fill normal 5,3,58,17"}));

    // A value below the origin fills from the value up to the origin; a plain mark without its part.
    s.setFill("Fill", "FillFromOrigin");
    s.setFillOrigin(50);
    s.setOriginMarkColor(ColorRGBAf(1, 0, 0, 1));
    testkit::RecordingCanvas plain;
    style.drawn.clear();
    s.paint(plain);
    // The origin 50 lies at 153 and the value -50 at 58, so the edges swap and the fill still runs
    // left to right.
    EXPECT_EQ(style.drawn.back(), "drawPart FillFromOrigin normal 58,3,153,17");
    EXPECT_EQ(plain.opsStartingWith("fillRect").size(), 1u);
}

TEST_F(SliderTest, DiscreteSliderMarksWholeStepsFromTheMinimum)
{
    DiscreteSlider s("Track", "Thumb", "Track");
    viewport.root()->addChild(&s);
    s.resize(210, 20);
    // Steps of 1 from 0 to 4 give five marks; a range of 0.5 holds no whole step beyond the
    // minimum and gives one.
    for (auto [maximum, marks] : {std::pair{4.0, 5u}, std::pair{0.5, 1u}}) {
        s.setRange(0, maximum);
        style.drawn.clear();
        testkit::RecordingCanvas canvas;
        s.paint(canvas);
        std::vector<std::string> housings;
        // The style also logs the other parts, so only entries that begin with the housing's name
        // are kept.
        for (const std::string& d : style.drawn)
            if (d.rfind("drawPart SliderHousing", 0) == 0)
                housings.push_back(d);
        // An ASSERT, because front() on an empty list must not be reached.
        ASSERT_EQ(housings.size(), marks);
        // The track spans from the thumb centre at the minimum; the first mark sits around it.
        EXPECT_EQ(housings.front(), "drawPart SliderHousing normal 4,4,15,15");
    }
}

TEST_F(SliderTest, StyleMetricsDefaultToZeroOnlyWhenASheetIsThere)
{
    Slider detached("Other", "Thumb");
    // Outside the tree there is no style sheet and built-in sizes apply. Once attached, the sheet
    // has no entries for Other, and the missing metrics read as 0.
    EXPECT_EQ(detached.thumbSize(), GuiVec2(12, 12));
    EXPECT_EQ(detached.size(), GuiVec2(142, 12));

    viewport.root()->addChild(&detached);
    EXPECT_EQ(detached.thumbSize(), GuiVec2(0, 0));
    // Without a third name the metrics are looked up under the track's name.
    EXPECT_EQ(detached.metricsName(), "Other");

    Slider named("Track", "Thumb", "Metrics");
    // Set under the third name, which takes precedence over Track and its thumb width of 10.
    style.metrics["Metrics/ThumbWidth"] = 7;
    viewport.root()->addChild(&named);
    EXPECT_EQ(named.thumbSize().x, 7);
}

TEST_F(SliderTest, HighlightSetsAndClearsTheStateName)
{
    Slider s("Track", "Thumb");
    viewport.root()->addChild(&s);
    s.setHighlighted("hover");
    EXPECT_TRUE(s.isHighlighted());
    // The highlight's name itself becomes the state, and clearing it leads back to normal.
    EXPECT_EQ(s.stateName(), "hover");
    s.clearHighlight();
    EXPECT_FALSE(s.isHighlighted());
    EXPECT_EQ(s.stateName(), "normal");
}
