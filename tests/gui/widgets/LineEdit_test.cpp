/*
 * Drives a single-line edit field through a fake viewport and checks text, scroll position, focus
 * state and signals. The fixture owns the style, viewport and in-memory clipboard; each test
 * creates a field as a local, attaches it with place(), then sends keys, characters or mouse
 * events in viewport coordinates. Scrolling is observed as the x position of the field's inner
 * pane relative to its clip area: 0 shows the start of the text, and negative values mean the text
 * has moved left. Signal handlers append to a shared log, so the order of emissions can be
 * compared.
 */
#include "gui/LineEdit.h"

#include "CaptionTestStyle.h"
#include "MemoryClipboard.h"
#include "gui/PastableLineEdit.h"
#include "gui/Pusher.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/RecordingCanvas.h"
#include "gui/testkit/TestApplication.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace line_edit_test {

using namespace oru;
using namespace oru::gui;
using testkit::FakeViewport;
using text::FastString;

namespace {

// Codes passed to keyDown(). The letter codes equal the upper-case ASCII values and are used here
// with ModCtrl; plain letters are entered through type(), which sends character input instead.
enum : std::int32_t
{
    Backspace = 8,
    End = 35,
    Home = 36,
    Up = 38,
    KeyA = 65,
    KeyC = 67,
    KeyV = 86,
    KeyX = 88,
    KeyZ = 90,
};

// Members are destroyed in reverse order, so the style outlives the viewport that was given its
// address, and the application outlives both. The clipboard serves line edit panes from
// construction until the fixture ends.
struct LineEditTest : ::testing::Test
{
    LineEditTest()
    {
        style.metrics = {{"Field/LeftMargin", 4},
                         {"Field/RightMargin", 4},
                         {"Field/TopMargin", 3},
                         {"Field/BottomMargin", 3}};
        viewport.setStyle(&style);
    }

    // Attached at (10, 10), 100 x 20: the clip area is 92 wide.
    template <class T> T& place(T& edit)
    {
        viewport.root()->addChild(&edit);
        edit.setTransform(GuiTransform::makeTranslation(GuiVec2(10, 10)));
        edit.resize(100, 20);
        return edit;
    }
    // Sends one character event per byte, so keep the string to ASCII: a multi-byte character
    // would arrive as several separate inputs.
    void type(const char* s)
    {
        for (; *s; ++s)
            viewport.charInput(std::uint32_t(*s));
    }
    // The caret's x in the clip area.
    double caretInClip(LineEdit& e) const { return e.pane()->caretPosition().x + e.pane()->position().x; }

    testkit::ScopedTestApplication app;
    std::vector<std::string> log;
    testkit::CaptionTestStyle style;
    FakeViewport viewport{GuiVec2(1000, 1000)};
    testkit::MemoryClipboard clipboard;
};

} // namespace

TEST_F(LineEditTest, TypingScrollsToKeepTheCaretInside)
{
    LineEdit e("Field", "", "Default", "DialogText");
    place(e);
    // Margins 4 and 3 inside the 100 x 20 field give x 4 to 96 and y 3 to 17, an area 92 wide.
    EXPECT_EQ(e.clipArea()->geometry(), GuiRect(GuiVec2(4, 3), GuiVec2(96, 17)));
    e.textEdited.connect([this](const FastString& t) { log.push_back("edited " + t.toStdString()); });
    e.setFocus();
    type("abcdefghijklmn");
    EXPECT_EQ(log.back(), "edited abcdefghijklmn");
    // 91 is the last pixel column of the 92-wide clip area, so the caret stays visible at the
    // right edge.
    EXPECT_EQ(caretInClip(e), 91);

    viewport.keyDown(Home);
    EXPECT_EQ(e.pane()->position().x, 0);

    // Deleting at the end of the scrolled text moves it right to close the gap.
    viewport.keyDown(End);
    const double before = e.pane()->position().x;
    viewport.keyDown(Backspace);
    viewport.keyDown(Backspace);
    // The pane's right edge must coincide with the clip area's right edge. The text is still wider
    // than the area after two deletions, so x stays negative while growing.
    EXPECT_EQ(e.pane()->position().x, e.clipArea()->width() - e.pane()->width());
    EXPECT_GT(e.pane()->position().x, before);
    EXPECT_LT(e.pane()->position().x, 0);
}

TEST_F(LineEditTest, ShortTextsAreAligned)
{
    LineEdit e("Field");
    place(e);
    e.setText("ab");
    const double p = e.pane()->width();
    e.setTextAlignment(LineEdit::AlignCenter);
    // Half of the free width is rounded to a whole pixel: if 92 - p were 71, x would be
    // floor(36.0) = 36.
    EXPECT_EQ(e.pane()->position().x, std::floor((92 - p) * 0.5 + 0.5));
    e.setTextAlignment(LineEdit::AlignRight);
    EXPECT_EQ(e.pane()->position().x, 92 - p);
    // Any other value leaves the pane where it is.
    e.setTextAlignment(3);
    EXPECT_EQ(e.pane()->position().x, 92 - p);
    e.setTextAlignment(LineEdit::AlignLeft);
    EXPECT_EQ(e.pane()->position().x, 0);
}

TEST_F(LineEditTest, PlaceholderShowsOnlyWhileEmptyAndUnfocused)
{
    LineEdit e("Field", "Search");
    place(e);
    auto opsOfPaint = [&] {
        testkit::RecordingCanvas canvas;
        e.paint(canvas);
        return canvas.ops.size();
    };
    // Counts paint operations instead of matching them: an empty placeholder gives the baseline,
    // and a visible one must add to it. The focused field then has to return to that same baseline
    // although its placeholder is set again.
    const size_t withPlaceholder = opsOfPaint();
    e.setPlaceholderText("");
    const size_t bare = opsOfPaint();
    EXPECT_GT(withPlaceholder, bare);
    EXPECT_EQ(e.placeholderText(), "");

    e.setPlaceholderText("Search");
    EXPECT_EQ(e.placeholderText(), "Search");
    e.setFocus();
    EXPECT_EQ(opsOfPaint(), bare);
    EXPECT_EQ(e.stateName(), "focused");
}

TEST_F(LineEditTest, FullnessFollowsTheMaximumLength)
{
    LineEdit e("Field");
    place(e);
    e.setText("abcd");
    EXPECT_FALSE(e.isFull());
    e.setMaxLength(5);
    EXPECT_FALSE(e.isFull());
    e.setText("abcde");
    EXPECT_TRUE(e.isFull());
    // A maximum of 0 means no limit, so five characters no longer count as full.
    e.setMaxLength(0);
    EXPECT_FALSE(e.isFull());
}

TEST_F(LineEditTest, ClearButtonShowsWithTextAndEmptiesTheField)
{
    LineEdit e("Field", "", "Default", "DialogText", "Clear");
    place(e);
    ASSERT_NE(e.clearButton(), nullptr);
    EXPECT_FALSE(e.clearButton()->visible());
    // The clear button costs the text another 14 pixels beyond the two 4-pixel margins: 78 remain
    // instead of 92.
    EXPECT_EQ(e.clipArea()->width(), 100 - 8 - 14);
    EXPECT_EQ(e.clearButton()->position(), GuiVec2(80, 3.5));

    e.textChanged.connect([this](const FastString& t) { log.push_back("changed " + t.toStdString()); });
    e.cleared.connect([this] { log.push_back("cleared"); });
    // Passing true makes setText() emit textChanged; without it the change is quiet.
    e.setText("abc", true);
    EXPECT_TRUE(e.clearButton()->visible());
    // Field-local (85, 10), inside the button that starts at (80, 3.5). The click empties the text
    // first, so "changed " is logged before "cleared".
    viewport.mouseDown(GuiVec2(95, 20));
    viewport.mouseUp(GuiVec2(95, 20));
    EXPECT_EQ(e.text(), "");
    EXPECT_FALSE(e.clearButton()->visible());
    EXPECT_EQ(log, (std::vector<std::string>{"changed abc", "changed ", "cleared"}));
}

TEST_F(LineEditTest, PlainFieldSwallowsKeysButShortcuts)
{
    LineEdit e("Field");
    place(e);
    e.setFocus();
    // The return value tells whether the key was handled. A plain field consumes Up even though it
    // has no use for it, while Ctrl combinations are left for others.
    EXPECT_TRUE(viewport.keyDown(Up));
    EXPECT_FALSE(viewport.keyDown(KeyZ, ModCtrl));
    EXPECT_FALSE(viewport.keyDown(KeyC, ModCtrl));
}

TEST_F(LineEditTest, PastableFieldHandlesTheClipboardShortcuts)
{
    PastableLineEdit e("Field");
    place(e);
    e.setFocus();
    type("hello");
    EXPECT_TRUE(viewport.keyDown(KeyA, ModCtrl));
    EXPECT_TRUE(viewport.keyDown(KeyC, ModCtrl));
    EXPECT_EQ(clipboard.text(), "hello");
    // Copying must leave the selection in place, because cutting relies on it to remove the whole
    // text.
    EXPECT_TRUE(viewport.keyDown(KeyX, ModCtrl));
    EXPECT_EQ(e.text(), "");

    // The run of four line-break characters is pasted as a single space, keeping the field on one
    // line.
    clipboard.contents["text/plain"] = {FastString("a\r\n\r\nb")};
    EXPECT_TRUE(viewport.keyDown(KeyV, ModCtrl));
    EXPECT_EQ(e.text(), "a b");

    // Handled even when there is nothing to do; other keys go on.
    e.pane()->selectNone();
    EXPECT_TRUE(viewport.keyDown(KeyC, ModCtrl));
    EXPECT_TRUE(viewport.keyDown(Backspace, ModCtrl));
    EXPECT_EQ(e.text(), "a b");
    EXPECT_FALSE(viewport.keyDown(Up));
    EXPECT_FALSE(viewport.keyDown(KeyZ, ModCtrl));

    e.pane()->selectAll();
    EXPECT_TRUE(viewport.keyDown(Backspace, ModCtrl));
    EXPECT_EQ(e.text(), "");
}

TEST_F(LineEditTest, StateFollowsTheFocusUnlessForced)
{
    LineEdit e("Field");
    place(e);
    Widget other(true, true);
    other.resize(5, 5);
    viewport.root()->addChild(&other);
    e.focusGained.connect([this] { log.push_back("gained"); });
    e.focusLost.connect([this] { log.push_back("lost"); });

    // Forced before the focus arrives: the forced name wins, yet the focus is still tracked, so
    // clearing it reveals "focused" and not "normal".
    e.setForcedState("error");
    e.setFocus();
    EXPECT_EQ(e.stateName(), "error");
    e.clearForcedState();
    EXPECT_EQ(e.stateName(), "focused");
    other.setFocus();
    EXPECT_EQ(e.stateName(), "normal");
    EXPECT_EQ(log, (std::vector<std::string>{"gained", "lost"}));
}

TEST_F(LineEditTest, PressesInTheMarginReachThePane)
{
    LineEdit e("Field");
    place(e);
    e.setText("abcdef");
    // x 2 in the field is left of the text: the caret goes to the start.
    viewport.mouseDown(GuiVec2(12, 15));
    viewport.mouseUp(GuiVec2(12, 15));
    EXPECT_TRUE(e.pane()->hasFocus());
    EXPECT_EQ(e.cursorPosition(), 0u);
    // A drag from the margin selects.
    viewport.mouseDown(GuiVec2(12, 15));
    // Viewport x 45 is 31 pixels into the clip area, which falls at the boundary after "abc".
    viewport.mouseMove(GuiVec2(45, 15));
    viewport.mouseUp(GuiVec2(45, 15));
    EXPECT_EQ(e.pane()->selectionStart(), 0u);
    EXPECT_EQ(e.pane()->selectionEnd(), 3u);
}

TEST_F(LineEditTest, DragHeldOutsideScrollsTwoPixelsEveryHundredthOfASecond)
{
    LineEdit e("Field");
    place(e);
    e.setText("abcdefghijklmnopqrst");
    e.setFocus();
    viewport.keyDown(Home);
    viewport.mouseDown(GuiVec2(60, 15));
    // x 150 is beyond the field's right edge at 110. The move itself already scrolls, so x0 is
    // taken afterwards as the base for the timed steps.
    viewport.mouseMove(GuiVec2(150, 15));
    const double x0 = e.pane()->position().x;
    EXPECT_LT(x0, 0);
    viewport.advanceTime(0.01);
    EXPECT_EQ(e.pane()->position().x, x0 - 2);
    viewport.advanceTime(0.01);
    EXPECT_EQ(e.pane()->position().x, x0 - 4);
    EXPECT_GT(e.pane()->selectionEnd(), 9u);

    // Releasing stops it.
    viewport.mouseUp(GuiVec2(150, 15));
    // Five more steps would have moved the pane another 10 pixels had the scrolling continued.
    viewport.advanceTime(0.05);
    EXPECT_EQ(e.pane()->position().x, x0 - 4);
}

TEST_F(LineEditTest, QuietTextChangesStillShowTheText)
{
    LineEdit e("Field", "", "Default", "DialogText", "Clear");
    place(e);
    e.setFocus();
    type("a long text typed past the edge");
    ASSERT_LT(e.pane()->position().x, 0);
    // No textChanged is requested here, but the scroll offset and the clear button must still be
    // brought up to date.
    e.setText("short");
    EXPECT_EQ(e.pane()->position().x, 0);
    EXPECT_TRUE(e.clearButton()->visible());
    e.setText("");
    EXPECT_FALSE(e.clearButton()->visible());
}

} // namespace line_edit_test
