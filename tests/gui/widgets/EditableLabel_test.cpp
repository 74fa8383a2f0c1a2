// Editable label: entering and leaving editing, commit and cancel, presses outside, the size cap.

#include "gui/EditableLabel.h"

#include "StyleWithFont.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/TestApplication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace oru;
using namespace oru::gui;

namespace {

// Holds what each test needs around its own label: a style, a viewport and a log. The labels are
// local to the tests, so a test takes its label out of the root before it ends.
struct EditableLabelTest : ::testing::Test
{
    testkit::ScopedTestApplication app;
    styledtest::StyleWithFont style;
    testkit::FakeViewport viewport{GuiVec2(400, 300)};
    std::vector<std::string> log;

    EditableLabelTest() { viewport.setStyle(&style); }

    // Records the three signals in one list, with "+" or "-" for whether the text changed. Only
    // what happens after this call is logged, so tests call it once their set-up is done.
    void watch(EditableLabel& label)
    {
        label.editingStarted.connect([this] { log.push_back("started"); });
        label.textChanged.connect([this] { log.push_back("changed"); });
        label.editingFinished.connect([this](bool changed) { log.push_back(changed ? "finished+" : "finished-"); });
    }
    // Turns automatic sizing off before setting the rectangle, so that the tests work with exactly
    // the size they ask for.
    void place(EditableLabel& label, GuiRect r)
    {
        viewport.root()->addChild(&label);
        label.setAutoSize(false);
        label.setGeometry(r);
    }
    // Sends characters alone, without key presses; they go to whatever has the focus, so editing
    // must have started first.
    void type(const std::u32string& text)
    {
        for (char32_t c : text)
            viewport.charInput(std::uint32_t(c));
    }
};

TEST_F(EditableLabelTest, commitAndCancel)
{
    EditableLabel label(nullptr, nullptr);
    place(label, GuiRect(10, 10, 150, 24));
    label.setText("Sky");
    watch(label);
    EXPECT_EQ(label.label()->caption(), "Sky");
    EXPECT_FALSE(label.isEditing());

    // Enter without a change: finished, unchanged.
    label.startEditing();
    EXPECT_TRUE(label.isEditing());
    // While editing, the caption gives way to the field, which also takes the focus.
    EXPECT_FALSE(label.label()->targetState().visible);
    EXPECT_TRUE(label.lineEdit()->hasFocusWithin());
    viewport.keyDown(13);
    EXPECT_FALSE(label.isEditing());
    EXPECT_EQ(log, (std::vector<std::string>{"started", "finished-"}));
    EXPECT_EQ(label.text(), "Sky");

    // Typing, then Escape: the old text comes back into the field, announced once more.
    log.clear();
    label.startEditing();
    type(U"Sea");
    // The result is "Sea" and not "SkySea": what is typed first replaces the old text.
    EXPECT_EQ(label.text(), "Sea");
    // How many changes the typing announced is left open; only the two entries that Escape adds
    // after it are checked.
    const size_t typed = log.size();
    viewport.keyDown(27);
    EXPECT_EQ(label.text(), "Sky");
    EXPECT_EQ(label.lineEdit()->text(), "Sky");
    ASSERT_EQ(log.size(), typed + 2);
    EXPECT_EQ(log[typed], "changed");
    EXPECT_EQ(log[typed + 1], "finished-");

    // Typing, then finishing with commit: the caption takes the text.
    log.clear();
    label.startEditing();
    type(U"Sea");
    label.finishEditing(true);
    EXPECT_EQ(log.back(), "finished+");
    EXPECT_EQ(label.label()->caption(), "Sea");
    label.finishEditing(true); // not editing: nothing
    EXPECT_EQ(log.back(), "finished+");
    viewport.root()->removeChild(&label);
}

TEST_F(EditableLabelTest, pressesOutsideCommit)
{
    EditableLabel label(nullptr, nullptr);
    place(label, GuiRect(10, 10, 150, 24));
    Widget elsewhere(false, true);
    viewport.root()->addChild(&elsewhere);
    elsewhere.setGeometry(GuiRect(10, 100, 50, 50));
    // Started before the signals are watched, so that the log holds nothing but the end of
    // editing.
    label.startEditing();
    watch(label);

    // The viewport reports every press; one on the field itself keeps editing.
    viewport.mouseDown(GuiVec2(30, 20));
    viewport.mouseUp(GuiVec2(30, 20));
    EXPECT_TRUE(label.isEditing());

    // Lands on the other widget, which covers x 10 to 60 and y 100 to 150. Nothing was typed, so
    // editing ends with "finished-".
    viewport.mouseDown(GuiVec2(20, 120));
    viewport.mouseUp(GuiVec2(20, 120));
    EXPECT_FALSE(label.isEditing());
    EXPECT_EQ(log, std::vector<std::string>{"finished-"});
    // Not editing any more: presses are no longer watched.
    viewport.mouseDown(GuiVec2(20, 120));
    viewport.mouseUp(GuiVec2(20, 120));
    EXPECT_EQ(log.size(), 1u);
    viewport.root()->removeChild(&elsewhere);
    viewport.root()->removeChild(&label);
}

TEST_F(EditableLabelTest, clicksStartEditingOnlyWhenEditable)
{
    EditableLabel label(nullptr, nullptr);
    place(label, GuiRect(10, 10, 150, 24));
    // These events go straight to the label, so their positions are relative to it and not to the
    // viewport.
    MouseButtonEvent left(GuiVec2(5, 5), ButtonLeft, 1);
    // The return value tells whether the label took the press; one that is not editable declines
    // it, and so does any label for the right button.
    EXPECT_FALSE(label.mouseDown(left));
    EXPECT_FALSE(label.isEditing());
    label.setEditable(true);
    MouseButtonEvent right(GuiVec2(5, 5), ButtonRight, 1);
    EXPECT_FALSE(label.mouseDown(right));
    EXPECT_TRUE(label.mouseDown(left));
    EXPECT_TRUE(label.isEditing());
    viewport.root()->removeChild(&label);
}

TEST_F(EditableLabelTest, setTextNotifiesOnlyChanges)
{
    EditableLabel label(nullptr, nullptr);
    label.setText("Grain");
    watch(label);
    // Even with notification asked for, setting the same text again stays silent.
    label.setText("Grain", true);
    EXPECT_TRUE(log.empty());
    label.setText("Toning", true);
    EXPECT_EQ(log, std::vector<std::string>{"changed"});
    label.setText("Paper", false);
    // Without notification the text still changes, as the caption below shows, but the log doesn't
    // grow.
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(label.label()->caption(), "Paper");
}

TEST_F(EditableLabelTest, theCaptionSitsWhereTheEditedTextWillBe)
{
    style.metrics["Field/LeftMargin"] = 4;
    style.metrics["Field/TopMargin"] = 2;
    style.metrics["Field/RightMargin"] = 6;
    style.metrics["Field/BottomMargin"] = 3;
    EditableLabel label("Caption", "Field", "Default");
    place(label, GuiRect(0, 0, 100, 30));
    EXPECT_EQ(label.lineEdit()->size(), GuiVec2(100, 30));
    // The field's margins are taken off its 100 by 30: the caption starts at (4, 2) and measures
    // 100 - 4 - 6 = 90 by 30 - 2 - 3 = 25.
    EXPECT_EQ(label.label()->geometry(), GuiRect(4, 2, 90, 25));
    label.setLabelState("activated");
    label.setText("Selenium");
    testkit::RecordingCanvas canvas;
    viewport.paint(canvas);
    // The operation lists corners and not a size: 4 + 90 = 94 and 2 + 25 = 27.
    EXPECT_EQ(canvas.opsStartingWith("drawPart Caption"),
              std::vector<std::string>{"drawPart Caption activated 4,2,94,27"});
    viewport.root()->removeChild(&label);
}

TEST_F(EditableLabelTest, theSizeCappedLabelOnlyReactsOnItsText)
{
    SizeCappedEditableLabel label(nullptr, nullptr);
    label.setEditable(true);
    place(label, GuiRect(0, 0, 300, 40));
    const GuiVec2 hint = label.sizeHint();
    // The label must be narrower than the 300 it was given, or there would be no empty space to
    // press on.
    ASSERT_LT(hint.x, 300);
    EXPECT_EQ(label.label()->size(), GuiVec2(hint.x, std::min(40.0, hint.y)));
    // The name refers to the place, 5 beyond the end of the text; the button is the left one, so
    // only the position can make the label decline it.
    MouseButtonEvent right(GuiVec2(hint.x + 5, 2), ButtonLeft, 1);
    EXPECT_FALSE(label.mouseDown(right));
    EXPECT_FALSE(label.isEditing());
    MouseButtonEvent onText(GuiVec2(hint.x - 1, 1), ButtonLeft, 1);
    EXPECT_TRUE(label.mouseDown(onText));
    EXPECT_TRUE(label.isEditing());
    viewport.root()->removeChild(&label);
}

// The caption may draw wider than the field measures the same text (another font): the
// control grows to the caption and keeps it, shifted by the margins, inside its own bounds.
TEST_F(EditableLabelTest, theSizeCappedLabelHoldsACaptionWiderThanTheField)
{
    style.metrics["LineEdit/LeftMargin"] = 5;
    style.metrics["LineEdit/TopMargin"] = 3;
    style.metrics["LineEdit/RightMargin"] = 5;
    style.metrics["LineEdit/BottomMargin"] = 3;
    // Makes the caption at least 120 by 14. With margins of 5 at the sides and 3 above and below,
    // the control needs 130 by 20.
    style.partSizes["StaticWidget"] = GuiVec2(120, 14);
    SizeCappedEditableLabel label(nullptr, nullptr);
    viewport.root()->addChild(&label);
    label.setText("Kite.jpg");
    label.setAutoSize(true);
    const GuiVec2 hint = label.sizeHint();
    EXPECT_GE(hint.x, 130);
    EXPECT_GE(hint.y, 20);
    // Far wider than the hint, so the checks below show that the caption follows the hint and not
    // the space available.
    label.setGeometry(GuiRect(0, 0, 300, 40));
    const GuiRect caption = label.label()->geometry();
    EXPECT_EQ(caption.mins, GuiVec2(5, 3));
    // The right margin is kept as well: the caption ends at least 5 before the hinted width.
    EXPECT_LE(caption.maxs.x, hint.x - 5);
    EXPECT_GE(caption.width(), 120);
    EXPECT_GE(caption.height(), 14);
    viewport.root()->removeChild(&label);
}

} // namespace
