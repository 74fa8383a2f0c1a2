/*
 * Exercises a single-line edit pane through simulated keys, characters, mouse events, clipboard
 * contents and input-method compositions. The fixture connects the pane's signals to one log of
 * short words, so a test can check both the resulting text and the exact order of notifications.
 * Most tests call start first, which focuses the pane, sets the text and empties the log. The pane
 * sits at (100, 100) in the viewport, so mouse positions are 100 larger than positions in the
 * text.
 */
#include "gui/LineEditPane.h"

#include "CaptionTestStyle.h"
#include "MemoryClipboard.h"
#include "gui/Caret.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/RecordingCanvas.h"
#include "gui/testkit/TestApplication.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace oru;
using namespace oru::gui;
using testkit::FakeViewport;
using text::FastString;

namespace {

// The logs contain these codes as numbers: an unhandled Backspace shows up as "filter 8" and Up as
// "filter 38".
enum : std::int32_t
{
    Backspace = 8,
    Tab = 9,
    Enter = 13,
    Escape = 27,
    End = 35,
    Home = 36,
    Left = 37,
    Up = 38,
    Right = 39,
    Delete = 46,
};

struct PaneTest : ::testing::Test
{
    PaneTest()
    {
        viewport.setStyle(&style);
        viewport.root()->addChild(&pane);
        // Moves the pane off the origin, so a click that was not converted to the pane's own
        // coordinates would land on the wrong character.
        pane.setTransform(GuiTransform::makeTranslation(GuiVec2(100, 100)));
        for (auto [signal, name] : {std::pair{&pane.textChanged, "changed"},
                                    {&pane.textEdited, "edited"},
                                    {&pane.returnPressed, "return"},
                                    {&pane.escapePressed, "escape"},
                                    {&pane.caretMoved, "caret"},
                                    {&pane.endReached, "end"},
                                    {&pane.startReached, "start"},
                                    {&pane.focusGained, "gained"},
                                    {&pane.focusLost, "lost"}})
            signal->connect([this, n = std::string(name)] { log.push_back(n); });
        // Logs the keys the pane does not handle itself. The answer starts as false, meaning
        // declined, and a test can change it while running.
        pane.setKeyFilter([this](const KeyEvent& e) {
            log.push_back("filter " + std::to_string(e.key));
            return filterAnswer;
        });
    }
    // The global handler is static and its lambda refers to this fixture, so it must not outlive
    // the test.
    ~PaneTest() override { LineEditPane::setGlobalKeyHandler({}); }

    // Focused, holding the text, caret and selection cleared, log empty.
    void start(const char* text)
    {
        // Gaining the focus selects everything, so the caret is set afterwards to clear that
        // selection, and the log is emptied last to drop the signals of all three calls.
        pane.setFocus();
        pane.setText(text);
        pane.setCursorPosition(0);
        log.clear();
    }
    std::string text() const { return pane.text().toStdString(); }
    void focusElsewhere()
    {
        other.resize(10, 10);
        viewport.root()->addChild(&other);
        other.setFocus();
    }
    std::pair<size_t, size_t> selection() const { return {pane.selectionStart(), pane.selectionEnd()}; }

    testkit::ScopedTestApplication app;
    // Before the widgets: their teardown may still signal.
    std::vector<std::string> log;
    // Like the log, declared before the pane, whose key filter reads it.
    bool filterAnswer = false;
    testkit::CaptionTestStyle style;
    FakeViewport viewport{GuiVec2(1000, 1000)};
    testkit::MemoryClipboard clipboard;
    LineEditPane pane{"Default", "DialogText"};
    Widget other{true, true};
};

using Log = std::vector<std::string>;

} // namespace

TEST_F(PaneTest, TypingInsertsAtTheCaretAndRespectsTheMaximumLength)
{
    start("");
    // The loop also visits the literal's closing zero, which the test below skips. The control
    // characters 1F and 7F and the private-use character E000 are refused without a signal, so
    // three letters leave three groups of three entries.
    for (char32_t c : U"ab\x1F\x7F\uE000c")
        if (c)
            viewport.charInput(c);
    EXPECT_EQ(text(), "abc");
    EXPECT_EQ(pane.cursorPosition(), 3u);
    EXPECT_EQ(
        log, (Log{"changed", "edited", "caret", "changed", "edited", "caret", "changed", "edited", "caret"}));

    // A full field takes nothing more unless a selection is typed over.
    pane.setMaxLength(3);
    log.clear();
    viewport.charInput('d');
    EXPECT_EQ(text(), "abc");
    // The refused character changes nothing, and the only signal is that the end was reached.
    EXPECT_EQ(log, (Log{"end"}));
    // A selection runs from its start up to but not including its end, so this one covers just the
    // b. Replacing it keeps the length at 3, which is why the full field accepts it.
    pane.setSelection(1, 2);
    viewport.charInput('X');
    EXPECT_EQ(text(), "aXc");

    // setText cuts to the maximum without asking the validator.
    pane.setValidator([](const FastString&) { return false; });
    pane.setText("abcdef");
    EXPECT_EQ(text(), "abc");
}

TEST_F(PaneTest, ValidatorRefusesAndTransformRewrites)
{
    start("ab");
    // Refuses a text containing a small x. The refusal is silent: no signal is logged and the text
    // stays.
    pane.setValidator([](const FastString& t) { return t.find("x") == FastString::npos; });
    pane.setTextTransform([](FastString& t) {
        std::string s = t.toStdString();
        for (char& c : s)
            c = char(std::toupper(c));
        t = FastString(s);
        return true;
    });
    viewport.charInput('x');
    EXPECT_EQ(text(), "ab");
    EXPECT_TRUE(log.empty());
    viewport.charInput('c');
    // The transform gets the whole new text, "cab", and not just the typed letter, so the a and b
    // become capitals too.
    EXPECT_EQ(text(), "CAB");
    EXPECT_EQ(pane.cursorPosition(), 1u);
}

TEST_F(PaneTest, SelectionKeysMoveTheCaretAndTheEnds)
{
    start("abcdef");
    pane.setCursorPosition(2);
    viewport.keyDown(End, ModShift);
    // The selection starts at the old caret, 2, and ends behind the last character; Shift+Left
    // then moves only the end that holds the caret.
    EXPECT_EQ(selection(), std::make_pair(size_t(2), size_t(6)));
    viewport.keyDown(Left, ModShift);
    EXPECT_EQ(selection(), std::make_pair(size_t(2), size_t(5)));
    EXPECT_EQ(pane.cursorPosition(), 5u);

    // Shift+Home anchors at the old caret.
    viewport.keyDown(Home, ModShift);
    // The old caret was at 5, so the selection becomes 0 to 5 and the earlier start at 2 is
    // forgotten.
    EXPECT_EQ(selection(), std::make_pair(size_t(0), size_t(5)));
    EXPECT_EQ(pane.cursorPosition(), 0u);

    // Right without Shift collapses to the selection's end; Shift+Alt does not extend.
    viewport.keyDown(Right);
    EXPECT_EQ(pane.cursorPosition(), 5u);
    EXPECT_FALSE(pane.hasSelection());
    viewport.keyDown(Left, ModShift | ModAlt);
    EXPECT_EQ(pane.cursorPosition(), 4u);
    EXPECT_FALSE(pane.hasSelection());

    viewport.keyDown(Home);
    log.clear();
    viewport.keyDown(Left);
    // The caret cannot move further left, yet the key still signals the caret before it reports
    // the start.
    EXPECT_EQ(log, (Log{"caret", "start"}));
    viewport.keyDown(End);
    // The maximum now equals the six characters present, so the field counts as full when Right is
    // pressed at its end.
    pane.setMaxLength(6);
    log.clear();
    viewport.keyDown(Right);
    EXPECT_EQ(log, (Log{"caret", "end"}));
}

TEST_F(PaneTest, BackspaceAndDeleteEditAroundTheCaret)
{
    start("abc");
    // Nothing to delete still reports an edit.
    viewport.keyDown(Backspace);
    EXPECT_EQ(log, (Log{"caret", "edited", "changed", "start"}));
    EXPECT_EQ(text(), "abc");

    pane.setCursorPosition(2);
    viewport.keyDown(Backspace);
    EXPECT_EQ(text(), "ac");
    // Backspace removed the b and left the caret at 1, so Delete takes the c. The second Delete
    // finds nothing behind the caret.
    viewport.keyDown(Delete);
    EXPECT_EQ(text(), "a");
    viewport.keyDown(Delete);
    EXPECT_EQ(text(), "a");

    // Neither key asks the validator.
    pane.setValidator([](const FastString&) { return false; });
    // The caret is behind the a, and the text becomes empty although the validator would refuse
    // it.
    viewport.keyDown(Backspace);
    EXPECT_EQ(text(), "");
}

TEST_F(PaneTest, ControlKeysAndUnknownKeysGoToTheFilters)
{
    start("abc");
    std::vector<std::string> keys;
    pane.keyPressed.connect([&](const KeyEvent& e) { keys.push_back(std::to_string(e.key)); });

    // Ctrl with an editing key is not treated as editing, so the event goes to the filter, whose
    // answer of false is what keyDown returns.
    EXPECT_FALSE(viewport.keyDown(Backspace, ModCtrl));
    EXPECT_FALSE(viewport.keyDown(Left, ModCtrl));
    EXPECT_FALSE(viewport.keyDown(Up));
    EXPECT_EQ(text(), "abc");
    EXPECT_EQ(log, (Log{"filter 8", "filter 37", "filter 38"}));
    EXPECT_EQ(keys, (std::vector<std::string>{"8", "37", "38"}));

    // The pane's own filter comes first; the global handler decides when it declines.
    log.clear();
    LineEditPane::setGlobalKeyHandler([this](const KeyEvent& e) {
        log.push_back("global " + std::to_string(e.key));
        return true;
    });
    EXPECT_TRUE(viewport.keyDown(Up));
    filterAnswer = true;
    EXPECT_TRUE(viewport.keyDown(Up));
    // The middle entry belongs to the first press, which the pane's filter declined. Once the
    // filter accepts, the global handler is not asked.
    EXPECT_EQ(log, (Log{"filter 38", "global 38", "filter 38"}));

    log.clear();
    viewport.keyDown(Enter);
    viewport.keyDown(Escape);
    // Enter and Escape have signals of their own and never reach the filter.
    EXPECT_EQ(log, (Log{"caret", "return", "caret", "escape"}));
}

TEST_F(PaneTest, TabInsertsOnlyWhenAskedTo)
{
    start("ab");
    // With Tab passing through, the plain key is left unhandled and Ctrl+Shift+Tab inserts the
    // character.
    pane.setTabPassesThrough(true);
    EXPECT_FALSE(viewport.keyDown(Tab));
    EXPECT_TRUE(viewport.keyDown(Tab, ModCtrl | ModShift));
    // The literal is a tab character followed by "ab".
    EXPECT_EQ(text(), "\tab");
    // This setting swaps the two keys: plain Tab now inserts and the Ctrl+Shift form is left
    // unhandled.
    pane.setTabInsertsTab(true);
    viewport.keyDown(Tab);
    EXPECT_EQ(text(), "\t\tab");
    EXPECT_FALSE(viewport.keyDown(Tab, ModCtrl | ModShift));
}

TEST_F(PaneTest, PasteJoinsLinesAndFileListsAreNotText)
{
    start("xy");
    clipboard.contents["text/plain"] = {FastString("a\r\n\r\nb")};
    EXPECT_TRUE(pane.canPaste());
    pane.setCursorPosition(1);
    pane.paste();
    // The run of two line breaks becomes a single space, so "a b" goes in at 1 and the caret ends
    // at 1 + 3 = 4.
    EXPECT_EQ(text(), "xa by");
    EXPECT_EQ(pane.cursorPosition(), 4u);

    // The selection goes even when there is nothing to paste.
    clipboard.contents.clear();
    EXPECT_FALSE(pane.canPaste());
    pane.setSelection(0, 2);
    pane.paste();
    EXPECT_EQ(text(), " by");

    // Text offered together with a file list does not count as text, so nothing can be pasted.
    clipboard.contents["text/plain"] = {FastString("file")};
    clipboard.contents["text/uri-list"] = {FastString("file:///tmp/a")};
    EXPECT_FALSE(pane.canPaste());
    clipboard.contents["text/uri-list"].clear();
    clipboard.contents.erase("text/uri-list");
    // The offer decides: what is offered is read only by the paste itself.
    clipboard.contents["text/plain"] = {FastString("")};
    EXPECT_TRUE(pane.canPaste());
    pane.paste();
    EXPECT_EQ(text(), " by");
}

TEST_F(PaneTest, PasteReadsTheClipboardOnceKeepsToItsCapAndSaysWhenTextIsCutOrRefused)
{
    std::vector<std::string> told;
    // Answers warning boxes without showing them and notes their messages, so the cases can tell
    // whether the user was informed.
    app->setAutomaticDialogs(
        true, [&](int icon, int buttons, const FastString&, const FastString& message, Window*) {
            EXPECT_EQ(icon, MbIconWarning);
            EXPECT_EQ(buttons, MbOk);
            told.push_back(message.toStdString());
            return MbAnswerOk;
        });
    // A text far beyond the cap, its last whole character across the cap's edge.
    std::string big(LineEditPane::kPasteLimitBytes - 1, 'a');
    while (big.size() < 4 * LineEditPane::kPasteLimitBytes)
        big += "\u00e9";
    struct Case
    {
        const char* name;
        std::string offered;
        std::optional<Clipboard::TextRead> outcome;
        std::string pasted;
        bool told;
    };
    for (const Case& c :
         {Case{"short", "xyz", {}, "xyz", false},
          Case{"cut at a character", big, {}, big.substr(0, LineEditPane::kPasteLimitBytes - 1), true},
          Case{"owner failed", "ignored", Clipboard::TextRead::Failed, "", true}}) {
        start("");
        told.clear();
        clipboard.reads = 0;
        clipboard.contents = {{"text/plain", {FastString(c.offered)}}};
        // An empty outcome leaves the fake clipboard to answer normally; the last case forces a
        // failed read, which must paste nothing but still warn.
        clipboard.readOutcome = c.outcome;
        // As the keyboard does it: asked, then pasted.
        ASSERT_TRUE(pane.canPaste()) << c.name;
        pane.paste();
        // Asking canPaste must not read the contents, so the paste accounts for the one read.
        EXPECT_EQ(clipboard.reads, 1) << c.name;
        // Compared as a plain condition, so a failure prints the sizes and not the whole long
        // text.
        EXPECT_TRUE(text() == c.pasted) << c.name << ": " << text().size() << " bytes";
        EXPECT_EQ(told.size(), c.told ? 1u : 0u) << c.name;
    }
    clipboard.readOutcome.reset();
    // The callback writes to the local list of messages, so it is switched off before that list
    // goes out of scope.
    app->setAutomaticDialogs(false);
}

TEST_F(PaneTest, CutAndCopyTakeTheSelectionButNeverAPassword)
{
    start("secret");
    pane.setSelection(1, 4);
    EXPECT_TRUE(pane.canCopy());
    pane.copy();
    // The selection from 1 to 4 covers the characters 1, 2 and 3, and cutting it leaves "s" and
    // "et".
    EXPECT_EQ(clipboard.text(), "ecr");
    pane.cut();
    EXPECT_EQ(text(), "set");
    EXPECT_EQ(log.back(), "changed");

    clipboard.contents.clear();
    pane.setPassword(true);
    pane.setSelection(0, 3);
    EXPECT_FALSE(pane.canCopy());
    EXPECT_FALSE(pane.canCut());
    // Both calls are made in spite of the negative answers, to show that the operations themselves
    // refuse and do not rely on the caller asking first.
    pane.copy();
    pane.cut();
    EXPECT_TRUE(clipboard.contents.empty());
    EXPECT_EQ(text(), "set");
    // Deleting a password's selection stays possible.
    EXPECT_TRUE(pane.canDeleteSelected());
}

TEST_F(PaneTest, EditInterfacesReportWhatTheyCanDo)
{
    start("");
    // An empty text offers nothing to select, even though the pane has the focus.
    EXPECT_FALSE(pane.canSelectAll());
    EXPECT_FALSE(pane.canDeleteSelected());
    // Deleting nothing still reports a change.
    pane.deleteSelected();
    EXPECT_EQ(log, (Log{"changed"}));

    pane.setText("abcd");
    EXPECT_TRUE(pane.canSelectAll());
    pane.selectAll();
    EXPECT_EQ(selection(), std::make_pair(size_t(0), size_t(4)));
    EXPECT_EQ(pane.cursorPosition(), 4u);
    EXPECT_TRUE(pane.canSelectNone());
    pane.selectNone();
    EXPECT_FALSE(pane.hasSelection());
}

TEST_F(PaneTest, ClicksPlaceTheCaretOnTheDisplayedText)
{
    start("iiii");
    // Characters 4 wide: x 9 is nearest to the boundary after the second.
    viewport.mouseDown(GuiVec2(109, 105));
    viewport.mouseUp(GuiVec2(109, 105));
    // In the pane x is 109 - 100 = 9, and 9 / 4 = 2.25 is closest to boundary 2, which lies at x
    // 8.
    EXPECT_EQ(pane.cursorPosition(), 2u);
    EXPECT_EQ(pane.caretPosition(), GuiVec2(8, 0));

    // The last argument is the click count: two selects all four letters, and three drops the
    // selection and places the caret again.
    viewport.mouseDown(GuiVec2(109, 105), ButtonLeft, 2);
    EXPECT_EQ(selection(), std::make_pair(size_t(0), size_t(4)));
    viewport.mouseDown(GuiVec2(109, 105), ButtonLeft, 3);
    viewport.mouseUp(GuiVec2(109, 105));
    EXPECT_FALSE(pane.hasSelection());
    EXPECT_EQ(pane.cursorPosition(), 2u);

    // In password mode the asterisks, 10 wide, are what the click lands between.
    pane.setPassword(true);
    pane.setText("iiii");
    viewport.mouseDown(GuiVec2(129, 105));
    viewport.mouseUp(GuiVec2(129, 105));
    // Here x is 29, closest to the boundary at 30, so the caret goes behind the third asterisk.
    // Measured by the real letters, 4 wide, it would have gone to the end.
    EXPECT_EQ(pane.cursorPosition(), 3u);
}

TEST_F(PaneTest, DraggingSelectsFromThePressToThePointer)
{
    start("abcdef");
    viewport.mouseDown(GuiVec2(111, 105));
    viewport.mouseMove(GuiVec2(139, 105));
    viewport.mouseMove(GuiVec2(141, 105));
    viewport.mouseUp(GuiVec2(141, 105));
    // These letters are 10 wide: the press at 11 anchors at boundary 1, and the pointer at 39 and
    // then 41 is closest to boundary 4 both times.
    EXPECT_EQ(selection(), std::make_pair(size_t(1), size_t(4)));
    EXPECT_EQ(pane.cursorPosition(), 4u);
}

TEST_F(PaneTest, FocusSelectsEverythingAndShowsTheCaret)
{
    pane.setText("abc");
    pane.setFocus();
    // The caret signal comes before the focus signal, since selecting everything is part of
    // gaining the focus.
    EXPECT_EQ(log, (Log{"caret", "gained"}));
    EXPECT_EQ(selection(), std::make_pair(size_t(0), size_t(3)));
    EXPECT_TRUE(pane.isFocused());
    EXPECT_TRUE(pane.caret()->isActive());

    // The pane loses the focus only because another widget takes it.
    focusElsewhere();
    EXPECT_FALSE(pane.isFocused());
    EXPECT_FALSE(pane.caret()->isActive());
    EXPECT_EQ(log.back(), "lost");
}

TEST_F(PaneTest, CompositionReplacesTheSelectionUntilCommitted)
{
    start("abcd");
    pane.setSelection(1, 3);
    // The composition takes the place of "bc". Its last argument is the caret inside it, so the
    // caret in the text is 1 + 1 = 2.
    pane.setComposition(text::FastString32(U"xyz"), {{0, 2, true, ColorRGBAf(1, 0, 0, 1)}}, 1);
    EXPECT_EQ(text(), "axyzd");
    EXPECT_EQ(pane.cursorPosition(), 2u);
    EXPECT_EQ(pane.compositionLength(), 3u);
    // The arguments count from the start of the composition: character 1 is the y, which begins at
    // x 20, and two characters of 10 each reach 40.
    EXPECT_EQ(pane.characterRect(1, 2), GuiRect(GuiVec2(20, 0), GuiVec2(40, pane.height())));

    // Painting underlines the decorated clause, inset from its ends.
    testkit::RecordingCanvas canvas;
    pane.paint(canvas);
    EXPECT_EQ(canvas.opsStartingWith("drawLine").size(), 1u);

    // A new composition replaces the previous one rather than adding to it, and committing then
    // replaces the q with final text.
    pane.setComposition(text::FastString32(U"q"), {}, 1);
    EXPECT_EQ(text(), "aqd");
    pane.commitText(text::FastString32(U"QQ"));
    EXPECT_EQ(text(), "aQQd");
    EXPECT_EQ(pane.compositionLength(), 0u);
    EXPECT_EQ(pane.cursorPosition(), 3u);

    // A composition that does not fit is cut and ends.
    pane.setMaxLength(5);
    EXPECT_FALSE(pane.setCompositionText(U"123", {}, 3));
    // Inserted at the caret, the text would be "aQQ123d"; cut to 5 characters it keeps only the 1
    // and the 2.
    EXPECT_EQ(text(), "aQQ12");
    EXPECT_EQ(pane.compositionLength(), 0u);
}

TEST_F(PaneTest, SelectionIsHighlightedOnlyWhileFocused)
{
    start("abcd");
    pane.setSelection(1, 3);
    testkit::RecordingCanvas focused;
    // The style keeps a running list of what it drew, so it is emptied just before painting to
    // count this paint alone.
    style.drawn.clear();
    pane.paint(focused);
    ASSERT_EQ(style.drawn.size(), 1u);
    // A search backwards from position 0 can match only at the very start, which makes this a
    // starts-with test.
    EXPECT_EQ(style.drawn[0].rfind("drawPart LineEditSelectedText", 0), 0u);

    focusElsewhere();
    // The selection is set again after the focus has gone, so a missing highlight is due to the
    // focus and not to an empty selection.
    pane.setSelection(1, 3);
    style.drawn.clear();
    testkit::RecordingCanvas unfocused;
    pane.paint(unfocused);
    EXPECT_TRUE(style.drawn.empty());
}

TEST_F(PaneTest, SizeFollowsTheTextPlusTheCaret)
{
    start("");
    const double lineHeight = pane.font()->ascent() + pane.font()->descent();
    // An empty text still takes a width of 1, and its height comes from the font, so the field
    // does not collapse.
    EXPECT_EQ(pane.size(), GuiVec2(1 + pane.caret()->width(), lineHeight));
    pane.setText("abc");
    const GuiRect box = pane.font()->boundingBox(FastString("abc"));
    EXPECT_EQ(pane.size(), GuiVec2(box.maxs.x - box.mins.x + pane.caret()->width(), box.height()));
    EXPECT_EQ(pane.caret()->width(), 1);
}

TEST_F(PaneTest, TabMovesTheFocusUnlessItPassesThrough)
{
    start("ab");
    // This also adds the second widget to the root, which gives Tab somewhere to move the focus.
    focusElsewhere();
    pane.setFocus();
    EXPECT_TRUE(viewport.keyDown(Tab));
    EXPECT_TRUE(other.hasFocus());
    EXPECT_EQ(text(), "ab");
}

TEST_F(PaneTest, AClickFinishesTheComposition)
{
    start("ab");
    pane.setComposition(text::FastString32(U"x"), {}, 1);
    const int before = viewport.compositionsCompleted;
    viewport.mouseDown(GuiVec2(101, 105));
    viewport.mouseUp(GuiVec2(101, 105));
    // The press must tell the viewport once that the composition is complete, and the pane must no
    // longer count any characters as provisional.
    EXPECT_EQ(viewport.compositionsCompleted, before + 1);
    EXPECT_EQ(pane.compositionLength(), 0u);
}
