/*
 * Checks a slider that carries an editable number field, driven through a window-less viewport
 * much as a user would drive it. An accepted key is converted to the slider's scale and moves the
 * slider at once, while slider moves write the converted and rounded value back to the field. The
 * fixture collects the typed, user and drag signals in one log, so that their order can be checked
 * as well as their number. The tests attach that log after placing the widget, which keeps the
 * setup out of it.
 */
#include "filtermodule/gui/LabeledSlider.h"

#include "ControlsFixture.h"
#include "gui/Button.h"
#include "gui/Label.h"
#include "gui/LineEdit.h"

#include <string>
#include <vector>

using namespace oru;
using namespace oru::filtermodule;
using oru::filtermodule::test::ControlsTest;
using gui::GuiVec2;
using text::FastString;

namespace {

// Makes validateText callable from the tests, so a text can be judged without placing the widget
// or giving it focus.
struct ProbeSlider : LabeledSlider
{
    ProbeSlider(float minimum, float maximum, float initial, int precision)
        : LabeledSlider(FastString("Track"), FastString("Thumb"), FastString(), minimum, maximum, initial, precision,
                        FastString("%"), FastString())
    {
    }
    using LabeledSlider::validateText;
    // The first conversion leads from the slider to the field, the second one back: 0.25 shows as
    // 25, and a typed 50 becomes 0.5. The two must stay inverse to each other, or the field would
    // show another number than the one typed.
    void percent()
    {
        Conversion to([](const double& x) { return x * 100.0; });
        Conversion from([](const double& x) { return x / 100.0; });
        setConversions(to, from);
    }
};

struct LabeledSliderTest : ControlsTest
{
    // The size is set again once auto-sizing is off, so the widget ends at 300 by 40 whatever its
    // own sizing made of the first resize.
    void put(LabeledSlider& s)
    {
        place(s, GuiVec2(10, 10), GuiVec2(300, 40));
        s.setAutoSize(false);
        s.resize(300, 40);
    }
    std::string field(LabeledSlider& s) { return s.valueText().toStdString(); }
    void trace(LabeledSlider& s)
    {
        // std::to_string writes six decimals, hence expectations such as "typed 1.000000".
        s._valueTyped.connect([this](const double& v) { log.push_back("typed " + std::to_string(v)); });
        s._userValueChanged.connect([this](const double& v) { log.push_back("user " + std::to_string(v)); });
        s._dragStarted.connect([this] { log.push_back("drag started"); });
        s._dragFinished.connect([this] { log.push_back("drag finished"); });
    }
    std::vector<std::string> log;
};

TEST_F(LabeledSliderTest, FieldAcceptsOnlyNumbersThatFitRangeAndPrecision)
{
    struct Case
    {
        float minimum, maximum;
        int precision;
        bool percent;
        const char* text;
        bool accepted;
    };
    // The texts include unfinished input, since validation runs while the user types: an empty
    // field passes, and a lone minus passes only where the range goes below zero. Both point and
    // comma serve as the decimal mark. With percent conversions the range 0..1 is judged as
    // 0..100, so "100" fits and "1000" does not.
    const Case cases[] = {
        {0, 1, 0, false, "1", true},        {0, 1, 0, false, "12", false},       {0, 1, 0, false, "0.5", false},
        {0, 1, 0, false, "", true},         {0, 1, 0, false, "-", false},        {-100, 100, 2, false, "-12.34", true},
        {-100, 100, 2, false, "-12,34", true}, {-100, 100, 2, false, "1.234", false},
        {-100, 100, 2, false, "1234", false}, {-100, 100, 2, false, "12.3.4", false},
        {-100, 100, 2, false, "1-2", false}, {-100, 100, 2, false, "-", true},   {-100, 100, 2, false, "1a", false},
        {0, 1, 0, true, "100", true},       {0, 1, 0, true, "1000", false},      {0, 1, 0, true, "-5", false},
        {0, 1, -1, false, "0.123456", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.minimum) + ".." + std::to_string(c.maximum));
        ProbeSlider s(c.minimum, c.maximum, 0.0f, c.precision);
        if (c.percent)
            s.percent();
        EXPECT_EQ(s.validateText(FastString(c.text)), c.accepted);
    }
}

TEST_F(LabeledSliderTest, FieldShowsTheValueRoundedToThePrecision)
{
    ProbeSlider s(-10, 10, 0, 0);
    put(s);
    s.setValue(2.5, true);
    EXPECT_EQ(field(s), "3");
    // The field rounds half away from zero; the slider rounds its own value half up.
    s.setValue(-2.5, true);
    EXPECT_EQ(field(s), "-3");
    EXPECT_EQ(s.value(), -2.0);
    s.setPrecision(1);
    s.setValue(1.25, true);
    EXPECT_EQ(field(s), "1.3");
    // The sum is slightly above 0.3 in binary floating point, and rounding to one decimal hides
    // the excess.
    s.setValue(0.1 + 0.2, true);
    EXPECT_EQ(field(s), "0.3");
}

TEST_F(LabeledSliderTest, TypingMovesTheSliderLiveAndCommitShowsItsValue)
{
    ProbeSlider s(0, 1, 0, 0);
    put(s);
    trace(s);
    EXPECT_EQ(field(s), "0");
    click(*s.valueField());
    ASSERT_TRUE(s.isEditing());
    type("1");
    EXPECT_EQ(s.value(), 1.0);
    // A single key gives both signals, the typed one first.
    EXPECT_EQ(log, (std::vector<std::string>{"typed 1.000000", "user 1.000000"}));
    // Refused keys leave the text alone.
    type("2.");
    // The 2 would make 12, outside 0..1, and a decimal point has no place at precision 0.
    EXPECT_EQ(field(s), "1");
    viewport.keyDown(13);
    EXPECT_FALSE(s.isEditing());
    EXPECT_EQ(field(s), "1");
}

TEST_F(LabeledSliderTest, ConversionsLetTheFieldShowAPercentage)
{
    // Unrounded, so the slider keeps the fractions the field's whole numbers stand for.
    ProbeSlider s(0, 1, 0.25f, -1);
    s.percent();
    put(s);
    s.setValue(0.25, true);
    EXPECT_EQ(field(s), "25");
    click(*s.valueField());
    // Typing replaces the 25 shown when the field was clicked; had it been appended to, the slider
    // could not end at exactly 0.5.
    type("50");
    EXPECT_DOUBLE_EQ(s.value(), 0.5);
    viewport.keyDown(13);
    EXPECT_EQ(field(s), "50");
}

TEST_F(LabeledSliderTest, TrackPressWhileEditingCommitsAndFocusesTheThumb)
{
    ProbeSlider s(0, 100, 0, 0);
    put(s);
    click(*s.valueField());
    type("7");
    ASSERT_TRUE(s.isEditing());
    gui::Slider& slider = *s.slider();
    // Two pixels from the right end lies within the track's 5-pixel margin, so the press sends the
    // slider to its maximum, and 100 takes the place of the typed 7.
    click(slider.mapToGlobal(GuiVec2(slider.width() - 2, slider.height() / 2)));
    EXPECT_FALSE(s.isEditing());
    EXPECT_EQ(s.value(), 100.0);
    EXPECT_EQ(field(s), "100");
    EXPECT_TRUE(slider.thumb()->hasFocus());
}

TEST_F(LabeledSliderTest, DragIsFramedOnceAndDoubleClickRestoresTheDefault)
{
    ProbeSlider s(0, 100, 40, 0);
    put(s);
    trace(s);
    dragThumb(*s.slider(), 60);
    // How many user changes a drag reports is left open; only the frame around them is fixed, with
    // one signal at either end of the log.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.front(), "drag started");
    EXPECT_EQ(log.back(), "drag finished");
    EXPECT_GT(s.value(), 40.0);
    EXPECT_EQ(field(s), std::to_string(int(s.value())));

    log.clear();
    const GuiVec2 thumb = centreOf(*s.slider()->thumb());
    // The 2 marks the press as a double click. It restores the initial 40 given to the constructor
    // and reports one user change, without the drag signals an ordinary press and move would
    // bring.
    viewport.mouseDown(thumb, gui::ButtonLeft, 2);
    viewport.mouseUp(thumb);
    EXPECT_EQ(s.value(), 40.0);
    EXPECT_EQ(field(s), "40");
    EXPECT_EQ(log, (std::vector<std::string>{"user 40.000000"}));
}

TEST_F(LabeledSliderTest, HiddenValueShowsOnlyWhileThePointerIsOver)
{
    ProbeSlider s(0, 100, 0, 0);
    put(s);
    s.hideValueUntilHover();
    // The target state is read, so the test need not advance the viewport's time before checking.
    EXPECT_FALSE(s.valueField()->targetState().visible);
    viewport.mouseMove(centreOf(*s.slider()));
    EXPECT_TRUE(s.valueField()->targetState().visible);
    EXPECT_TRUE(s.unitLabel()->targetState().visible);
    viewport.mouseMove(GuiVec2(700, 500));
    EXPECT_FALSE(s.valueField()->targetState().visible);

    ProbeSlider hidden(0, 100, 0, 0);
    place(hidden, GuiVec2(10, 100), GuiVec2(300, 40));
    hidden.hideValueUntilHover();
    // Hiding the value outright wins over showing it on hover, even when it is called second.
    hidden.hideValue();
    viewport.mouseMove(centreOf(*hidden.slider()));
    EXPECT_FALSE(hidden.valueField()->targetState().visible);
}

TEST_F(LabeledSliderTest, FieldIsSizedForTheWidestNumberOfTheRange)
{
    // Ten pixels per character: "000-.00" is three characters wider than "0000".
    ProbeSlider signedDecimals(-100, 100, 0, 2);
    ProbeSlider wholeThousands(0, 1000, 0, 0);
    put(signedDecimals);
    place(wholeThousands, GuiVec2(10, 100), GuiVec2(300, 40));
    EXPECT_DOUBLE_EQ(signedDecimals.valueField()->minimumSize().x - wholeThousands.valueField()->minimumSize().x,
                     30.0);
}

TEST_F(LabeledSliderTest, FieldIsSizedWhenTheSheetCallsItsDefaultFontDefault)
{
    // The product's sheet has no font of the empty name: without its "Default" font the field
    // shrank to its 14-unit floor and clipped "500".
    struct NamedDefaultStyle : oru::filtermodule::test::ControlsStyle
    {
        util::SharedPtr<gui::Font> font(const FastString& name) const override
        {
            return name == FastString("Default") ? fonts.getFont(name, 10) : util::SharedPtr<gui::Font>();
        }
    } named;
    viewport.setStyle(&named);
    ProbeSlider grain(1, 500, 500, 0);
    place(grain, GuiVec2(10, 10), GuiVec2(300, 40));
    EXPECT_GE(grain.valueField()->minimumSize().x, 30.0);
    // The local style dies with this scope while the viewport lives on in the fixture, so the
    // slider is taken out and the fixture's style put back first.
    viewport.root()->removeChild(&grain);
    viewport.setStyle(&style);
}

TEST_F(LabeledSliderTest, ClampTypedTextWritesTheNearestBound)
{
    ProbeSlider s(0, 1, 0, 0);
    s.percent();
    put(s);
    trace(s);
    click(*s.valueField());
    type("100");
    // On the slider's scale 250 is 2.5, beyond the maximum of 1. Clamping goes to that bound and
    // writes it back through the conversion as 100. The log is cleared after this call so that it
    // holds the clamp's signals alone.
    s.valueEdit()->setText(FastString("250"), false);
    log.clear();
    s.clampTypedText();
    EXPECT_EQ(s.valueEdit()->text().toStdString(), "100");
    EXPECT_EQ(log, (std::vector<std::string>{"user 1.000000"}));
}

} // namespace

namespace {

TEST_F(LabeledSliderTest, TabInTheFieldMovesTheFocusToTheThumb)
{
    ProbeSlider s(0, 100, 0, 0);
    put(s);
    click(*s.valueField());
    ASSERT_TRUE(s.valueEdit()->hasFocusWithin());
    // Key 9 is Tab. The focus has to leave the edit for the thumb, from where the keyboard can go
    // on working the slider.
    viewport.keyDown(9);
    EXPECT_TRUE(s.slider()->thumb()->hasFocus());
}

} // namespace
