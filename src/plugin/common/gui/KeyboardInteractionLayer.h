#pragma once
// Turns the editor's application-wide shortcuts into signals. It listens to the keys that no focused
// widget used and emits one signal per shortcut; the application connects its actions. It also
// installs the rule by which text fields pass some keys on, so typing never fires a one-key shortcut.

#include "util/Signal.h"

#include <vector>

namespace oru::gui {
class GenericViewport;
class KeyEvent;
} // namespace oru::gui

namespace oru::plugin_common {

class KeyboardInteractionLayer
{
public:
    // Modifier bits of a key event; a shortcut matches only its exact modifier word.
    enum Modifier : unsigned
    {
        Ctrl = 8,
        Alt = 16,
        Shift = 32,
        Meta = 64,
    };

    // Without a viewport nothing is listened to, but the text-field filter is still installed.
    explicit KeyboardInteractionLayer(gui::GenericViewport* viewport);
    KeyboardInteractionLayer(const KeyboardInteractionLayer&) = delete;
    KeyboardInteractionLayer& operator=(const KeyboardInteractionLayer&) = delete;
    // Removes the text-field filter.
    virtual ~KeyboardInteractionLayer();

    // True when the layer consumed the key.
    virtual bool keyPressed(const gui::KeyEvent& e);
    // Only P: OnCompare(0), whatever the modifiers.
    virtual bool keyReleased(const gui::KeyEvent& e);
    // False for the keys a text field passes on: Tab, Ctrl+Z, Ctrl+Y, Ctrl+Shift+Z, Ctrl+Shift+A and
    // the edit shortcuts Ctrl+A, Ctrl+C, Ctrl+V and Ctrl+X, which the window serves for the field.
    virtual bool textFieldKeepsKey(const gui::KeyEvent& e);

    util::Signal<> OnTogglePanels{"OnTogglePanels"};
    util::Signal<> OnToggleMaximized{"OnToggleMaximized"};
    util::Signal<> OnNextBackgroundColor{"OnNextBackgroundColor"};
    util::Signal<> OnKeyK{"OnKeyK"};
    util::Signal<> OnKeyCtrlAltShiftK{"OnKeyCtrlAltShiftK"};
    util::Signal<> OnUndo{"OnUndo"};
    util::Signal<> OnRedo{"OnRedo"};
    util::Signal<> OnCloseWindow{"OnCloseWindow"};
    util::Signal<> OnQuit{"OnQuit"};
    util::Signal<> OnKeyShiftS{"OnKeyShiftS"};
    util::Signal<> OnKeyShiftH{"OnKeyShiftH"};
    util::Signal<> OnKeyCtrlShiftZ{"OnKeyCtrlShiftZ"};
    util::Signal<> OnKeyCtrlShiftA{"OnKeyCtrlShiftA"};
    util::Signal<> OnKeyCtrlAltShiftA{"OnKeyCtrlAltShiftA"};
    // 1 when the compare key goes down, 0 when it comes up.
    util::Signal<int> OnCompare{"OnCompare"};
    util::Signal<> OnEscape{"OnEscape"};
    util::Signal<> OnEnter{"OnEnter"};

private:
    std::vector<util::ScopedConnection> _connections;
};

} // namespace oru::plugin_common
