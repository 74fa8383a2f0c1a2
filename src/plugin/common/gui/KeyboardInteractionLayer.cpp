/*
 * Turns key events into shortcut signals in two cooperating steps. The filter set in the
 * constructor asks textFieldKeepsKey() which keys a text field passes on; keys that reach the
 * viewport's signals go to keyPressed() or keyReleased(), which compare the key code and modifier
 * word and emit. A shortcut that must also work while typing therefore needs an entry in both
 * keyPressed() and textFieldKeepsKey().
 */
#include "plugin/common/gui/KeyboardInteractionLayer.h"

#include "gui/Event.h"
#include "gui/GenericViewport.h"
#include "gui/LineEditPane.h"

namespace oru::plugin_common {

namespace {

// The letters have the codes of their ASCII capitals even when Shift is not held: F alone and
// Shift+F both arrive as 70.
enum KeyCode : int
{
    KeyTab = 9,
    KeyEnter = 13,
    KeyEscape = 27,
    KeyA = 65,
    KeyB = 66,
    KeyC = 67,
    KeyF = 70,
    KeyH = 72,
    KeyK = 75,
    KeyP = 80,
    KeyQ = 81,
    KeyS = 83,
    KeyV = 86,
    KeyW = 87,
    KeyX = 88,
    KeyY = 89,
    KeyZ = 90,
};

constexpr unsigned kNone = 0;
constexpr unsigned kCtrl = KeyboardInteractionLayer::Ctrl;
constexpr unsigned kAlt = KeyboardInteractionLayer::Alt;
constexpr unsigned kShift = KeyboardInteractionLayer::Shift;
constexpr unsigned kMeta = KeyboardInteractionLayer::Meta;

} // namespace

KeyboardInteractionLayer::KeyboardInteractionLayer(gui::GenericViewport* viewport)
{
    if (viewport) {
        // The lambdas drop the bool result, so it matters only to direct callers. They call the
        // virtual methods, so a subclass's override is used.
        _connections.emplace_back(viewport->keyPressed.connect([this](gui::KeyEvent e) { keyPressed(e); }));
        _connections.emplace_back(viewport->keyReleased.connect([this](gui::KeyEvent e) { keyReleased(e); }));
    }
    // The handler is set through a static call and captures this, so the destructor has to replace
    // it with an empty one before the layer is gone.
    gui::LineEditPane::setGlobalKeyHandler([this](const gui::KeyEvent& e) { return textFieldKeepsKey(e); });
}

KeyboardInteractionLayer::~KeyboardInteractionLayer()
{
    _connections.clear();
    gui::LineEditPane::setGlobalKeyHandler(gui::LineEditPane::KeyFilter());
}

bool KeyboardInteractionLayer::keyPressed(const gui::KeyEvent& e)
{
    // The modifier word also carries the mouse buttons: a shortcut matches only its exact word.
    const unsigned m = e.modifiers;
    switch (e.key) {
    case KeyTab:
        if (m == kNone) {
            OnTogglePanels.emit();
            return true;
        }
        break;
    case KeyEnter:
        if (m == kNone) {
            OnEnter.emit();
            return true;
        }
        break;
    case KeyEscape:
        if (m == kNone) {
            OnEscape.emit();
            return true;
        }
        break;
    case KeyA:
        // Ctrl+Shift is 8 + 32 = 40, while adding Alt gives 56, so the two shortcuts on A cannot
        // both match.
        if (m == (kCtrl | kShift)) {
            OnKeyCtrlShiftA.emit();
            return true;
        }
        if (m == (kCtrl | kAlt | kShift)) {
            OnKeyCtrlAltShiftA.emit();
            // The signal is emitted but the key is reported as not consumed; Shift+H, K,
            // Ctrl+Alt+Shift+K and Shift+S do the same.
            return false;
        }
        break;
    case KeyB:
        if (m == kNone) {
            OnNextBackgroundColor.emit();
            return true;
        }
        break;
    case KeyF:
        if (m == kNone || m == kShift) {
            OnToggleMaximized.emit();
            return true;
        }
        break;
    case KeyH:
        if (m == kShift) {
            OnKeyShiftH.emit();
            return false;
        }
        break;
    case KeyK:
        if (m == kNone) {
            OnKeyK.emit();
            return false;
        }
        if (m == (kCtrl | kAlt | kShift)) {
            OnKeyCtrlAltShiftK.emit();
            return false;
        }
        break;
    case KeyP:
        if (m == kNone) {
            OnCompare.emit(1);
            return true;
        }
        break;
    case KeyQ:
        if (m == kMeta) {
            OnQuit.emit();
            return true;
        }
        break;
    case KeyS:
        if (m == kShift) {
            OnKeyShiftS.emit();
            return false;
        }
        break;
    case KeyW:
        if (m == kMeta) {
            OnCloseWindow.emit();
            return true;
        }
        break;
    case KeyY:
        if (m == kCtrl) {
            OnRedo.emit();
            return true;
        }
        break;
    case KeyZ:
        if (m == kCtrl) {
            OnUndo.emit();
            return true;
        }
        if (m == (kCtrl | kShift)) {
            OnKeyCtrlShiftZ.emit();
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

bool KeyboardInteractionLayer::keyReleased(const gui::KeyEvent& e)
{
    // Whatever the modifiers, so a modifier pressed while P is held never leaves compare stuck.
    if (e.key != KeyP)
        return false;
    // A press emits 1 only without modifiers, so releasing Ctrl+P sends a 0 with no 1 before it;
    // slots must accept that.
    OnCompare.emit(0);
    return true;
}

bool KeyboardInteractionLayer::textFieldKeepsKey(const gui::KeyEvent& e)
{
    const unsigned m = e.modifiers;
    if (e.key == KeyTab && m == kNone)
        return false;
    if (e.key == KeyA && m == (kCtrl | kShift))
        return false;
    // Select all, copy, paste and cut go on to the window, whose root serves them for the field.
    if (m == kCtrl && (e.key == KeyA || e.key == KeyC || e.key == KeyV || e.key == KeyX))
        return false;
    if (e.key == KeyY && m == kCtrl)
        return false;
    if (e.key == KeyZ && (m == kCtrl || m == (kCtrl | kShift)))
        return false;
    // Plain letters end here: K without modifiers stays with the field as text instead of emitting
    // OnKeyK.
    return true;
}

} // namespace oru::plugin_common
