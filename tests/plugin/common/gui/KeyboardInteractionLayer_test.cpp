/*
 * Checks which signal the keyboard layer emits for a key and its modifiers, whether it consumes
 * that key, and which keys a text field keeps to itself. Most checks call a layer without a
 * viewport directly. The last one sends keys through a viewport, where a focused text field comes
 * first and the layer gets what the field passes on. A Recorder connected to the layer turns
 * signals into names, and reading them empties the list, so each check sees just the signals since
 * the previous one.
 */
#include "plugin/common/gui/KeyboardInteractionLayer.h"

#include "gui/LineEdit.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace oru::plugin_common {
namespace {

// Bits of one modifier word, combined with |, so Ctrl with Shift is 40. A held mouse button sits
// in the same word, which is why Tab with LeftButton down matches no shortcut in the table below.
constexpr unsigned Ctrl = 8, Alt = 16, Shift = 32, Meta = 64, LeftButton = 1;

// Every signal of the layer, recorded by name in the order emitted.
struct Recorder
{
    // The slots capture this, so a Recorder must stay where it was built. It is declared after its
    // layer in each test and is therefore destroyed first.
    explicit Recorder(KeyboardInteractionLayer& l)
    {
        const std::pair<util::Signal<>*, const char*> plain[] = {
            {&l.OnTogglePanels, "TogglePanels"},
            {&l.OnToggleMaximized, "ToggleMaximized"},
            {&l.OnNextBackgroundColor, "NextBackgroundColor"},
            {&l.OnKeyK, "K"},
            {&l.OnKeyCtrlAltShiftK, "CtrlAltShiftK"},
            {&l.OnUndo, "Undo"},
            {&l.OnRedo, "Redo"},
            {&l.OnCloseWindow, "CloseWindow"},
            {&l.OnQuit, "Quit"},
            {&l.OnKeyShiftS, "ShiftS"},
            {&l.OnKeyShiftH, "ShiftH"},
            {&l.OnKeyCtrlShiftZ, "CtrlShiftZ"},
            {&l.OnKeyCtrlShiftA, "CtrlShiftA"},
            {&l.OnKeyCtrlAltShiftA, "CtrlAltShiftA"},
            {&l.OnEscape, "Escape"},
            {&l.OnEnter, "Enter"},
        };
        for (const auto& [signal, name] : plain) {
            // A structured binding cannot be captured by a lambda before C++20, so the name is
            // copied into an ordinary string first.
            const std::string n = name;
            connections.emplace_back(signal->connect([this, n] { fired.push_back(n); }));
        }
        // This signal carries a value and so does not fit the table above. The value becomes part
        // of the name: 1 is recorded as Compare1, 0 as Compare0.
        connections.emplace_back(
            l.OnCompare.connect([this](const int& v) { fired.push_back("Compare" + std::to_string(v)); }));
    }
    std::vector<std::string> take()
    {
        // Swapping with an empty list hands over the names and clears the record in one step.
        std::vector<std::string> f;
        f.swap(fired);
        return f;
    }

    std::vector<std::string> fired;
    // Declared after fired, so the connections are destroyed before the list their slots write to.
    std::vector<util::ScopedConnection> connections;
};

TEST(KeyboardInteractionLayer, EachShortcutMatchesItsExactModifierWord)
{
    KeyboardInteractionLayer layer(nullptr);
    Recorder rec(layer);
    struct Case
    {
        int key;
        unsigned modifiers;
        const char* signal; // empty: nothing
        // Independent of the signal: Shift+H emits ShiftH yet returns false, which leaves the key
        // to whoever comes next.
        bool consumed;
    };
    // Near misses stand beside the matches: Ctrl+Z is Undo, while Ctrl+Meta+Z is nothing. F is the
    // looser one, as it toggles with or without Shift but not with Ctrl.
    const Case cases[] = {
        {9, 0, "TogglePanels", true},
        {9, LeftButton, "", false},
        {9, Shift, "", false},
        {13, 0, "Enter", true},
        {27, 0, "Escape", true},
        {27, Ctrl, "", false},
        {'A', Ctrl | Shift, "CtrlShiftA", true},
        {'A', Ctrl | Alt | Shift, "CtrlAltShiftA", false},
        {'A', Ctrl, "", false},
        {'B', 0, "NextBackgroundColor", true},
        {'F', 0, "ToggleMaximized", true},
        {'F', Shift, "ToggleMaximized", true},
        {'F', Ctrl, "", false},
        {'H', Shift, "ShiftH", false},
        {'K', 0, "K", false},
        {'K', Ctrl | Alt | Shift, "CtrlAltShiftK", false},
        {'P', 0, "Compare1", true},
        {'P', Ctrl, "", false},
        {'Q', Meta, "Quit", true},
        {'Q', Ctrl, "", false},
        {'S', Shift, "ShiftS", false},
        {'W', Meta, "CloseWindow", true},
        {'Y', Ctrl, "Redo", true},
        {'Z', Ctrl, "Undo", true},
        {'Z', Ctrl | Shift, "CtrlShiftZ", true},
        {'Z', Ctrl | Meta, "", false},
        {'X', 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + "/" + std::to_string(c.modifiers));
        EXPECT_EQ(layer.keyPressed(gui::KeyEvent(c.key, c.modifiers)), c.consumed);
        const std::string expected = c.signal;
        EXPECT_EQ(rec.take(), expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected});
    }
}

TEST(KeyboardInteractionLayer, ReleasingPEndsCompareWhateverTheModifiers)
{
    KeyboardInteractionLayer layer(nullptr);
    Recorder rec(layer);
    EXPECT_TRUE(layer.keyPressed(gui::KeyEvent('P', 0)));
    // Ctrl may go down while P is held. If the release had to match the modifiers of the press,
    // compare would stay on.
    EXPECT_TRUE(layer.keyReleased(gui::KeyEvent('P', Ctrl)));
    EXPECT_FALSE(layer.keyReleased(gui::KeyEvent('F', 0)));
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"Compare1", "Compare0"}));
}

TEST(KeyboardInteractionLayer, TextFieldsPassOnOnlyTheEditorsEditingKeys)
{
    KeyboardInteractionLayer layer(nullptr);
    struct Case
    {
        int key;
        unsigned modifiers;
        // True means the key stays in the field, false that it is passed on. An extra modifier
        // changes the answer: Ctrl+A is passed on, Ctrl+Alt+A is kept.
        bool kept;
    };
    const Case cases[] = {
        {9, 0, false},
        {'Z', Ctrl, false},
        {'Y', Ctrl, false},
        {'Z', Ctrl | Shift, false},
        {'A', Ctrl | Shift, false},
        {9, Shift, true},
        {'F', 0, true},
        {'B', 0, true},
        {'P', 0, true},
        {13, 0, true},
        {27, 0, true},
        {'Q', Ctrl, true},
        // The edit shortcuts, which the window serves for the focused field.
        {'A', Ctrl, false},
        {'C', Ctrl, false},
        {'V', Ctrl, false},
        {'X', Ctrl, false},
        {'A', Ctrl | Alt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + "/" + std::to_string(c.modifiers));
        EXPECT_EQ(layer.textFieldKeepsKey(gui::KeyEvent(c.key, c.modifiers)), c.kept);
    }
}

struct LayerInViewportTest : ::testing::Test
{
    LayerInViewportTest() { viewport.setStyle(&style); }
    ~LayerInViewportTest() override
    {
        // The field is a member of the fixture, not a heap object, so it is taken out of the
        // widget tree before its own destruction.
        if (edit.parent())
            edit.parent()->removeChild(&edit);
    }

    // Declared before the viewport, which is given a pointer to it, so that it is destroyed after
    // the viewport.
    gui::testkit::FakeStyle style;
    gui::testkit::FakeViewport viewport{gui::GuiVec2(300, 200)};
    gui::LineEdit edit{"LineEdit"};
};

TEST_F(LayerInViewportTest, UnusedKeysOfTheWindowBecomeSignalsAndTextFieldsKeepTheirLetters)
{
    std::vector<std::string> fired;
    {
        KeyboardInteractionLayer layer(&viewport);
        Recorder rec(layer);
        // Nothing focused: keys reach the layer through the viewport.
        viewport.keyDown('B');
        viewport.keyDown('P');
        viewport.keyUp('P');
        EXPECT_EQ(rec.take(), (std::vector<std::string>{"NextBackgroundColor", "Compare1", "Compare0"}));
        // In the text field, F and Escape stay; Ctrl+Z goes on to the editor.
        viewport.root()->addChild(&edit);
        edit.resize(100, 20);
        edit.setFocus();
        viewport.keyDown('F');
        viewport.keyDown(27);
        viewport.keyDown('Z', Ctrl);
        viewport.keyDown('Y', Ctrl);
        // F and Escape would have shown up here as ToggleMaximized and Escape had the field let
        // them through.
        EXPECT_EQ(rec.take(), (std::vector<std::string>{"Undo", "Redo"}));
    }
    // Gone with the layer: keys still reach the window, and nothing listens any more.
    edit.setFocus();
    // Drops what earlier keys may have left, so that the list holds the one key sent after the
    // layer's end.
    viewport.unhandledKeys.clear();
    viewport.keyDown('Z', Ctrl);
    EXPECT_EQ(viewport.unhandledKeys, std::vector<std::int32_t>{'Z'});
}

} // namespace
} // namespace oru::plugin_common
