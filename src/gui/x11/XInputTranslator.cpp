/*
 * Turns each X event into at most one toolkit event, with the help of state kept between calls.
 * For keys and buttons, translate() first lets syncFromXState() align the set of held keys with
 * the event's state field, then applies the event's own change through setDown(), and only then
 * reads modifiers(), so the mask includes what was just pressed. Button presses also pass through
 * clickCount(), which compares them with remembered earlier presses.
 */
#include "gui/x11/XInputTranslator.h"

#include "gui/x11/InputMethod.h"
#include "gui/x11/ViewportMessages.h"
#include "platform/x11/InputTranslation.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace oru::gui {

using namespace vpm;

namespace {

// Every number other than 1 and 2 becomes the middle button, so translate() has to drop button 0
// before it calls this.
std::int32_t buttonKey(std::int32_t button)
{
    return button == 1 ? VK_LBUTTON : button == 2 ? VK_RBUTTON : VK_MBUTTON;
}

// The key codes widgets see: the main keyboard's plus and minus look like the keypad's.
std::int32_t widgetKey(std::int32_t vk)
{
    if (vk == VK_OEM_PLUS)
        return VK_ADD;
    if (vk == VK_OEM_MINUS)
        return VK_SUBTRACT;
    return vk;
}

// What a key press types: the input method's text, or the keyboard map's Latin-1 characters.
text::FastString32 keyText(const XKeyEvent& key, InputMethod* method)
{
    text::FastString32 text;
    if (method) {
        text = method->lookupString(&key);
    } else if (key.display) {
        // XLookupString reports the number of bytes it wrote, so the loop below relies on n and
        // not on a terminator.
        char buffer[32];
        KeySym keysym = 0;
        XKeyEvent copy = key;
        const int n = XLookupString(&copy, buffer, int(sizeof buffer), &keysym, nullptr);
        for (int i = 0; i < n; ++i) {
            // The cast to unsigned char keeps bytes above 0x7F from being sign-extended: 0xE9
            // becomes U+00E9, not 0xFFFFFFE9.
            const char32_t c = static_cast<unsigned char>(buffer[i]);
            text = text + text::FastString32(&c, 1);
        }
    }
    // The keysym lookup below needs the display, so text from an event without one is returned as
    // it is.
    if (text.length() == 0 || !key.display)
        return text;
    // The Delete key types nothing, whatever the keyboard map says.
    XKeyEvent copy = key;
    const KeySym keysym = XLookupKeysym(&copy, 0);
    if (keysym == XK_Delete || keysym == XK_KP_Delete)
        return text::FastString32();
    return text;
}

} // namespace

// Presses of the left button at 1000, 1300 and 1500 ms on one spot count 1, 2 and 3; a fourth at
// 1700 counts 2 again, because the third was not stored as a double. With the last press at x =
// 100, the box takes 95 to 104. A press stamped earlier than the last one, as after a wrap of the
// server's clock, is no double click.
std::int32_t XInputTranslator::clickCount(std::int32_t button, std::int64_t time, int x, int y)
{
    // The press after a double click starts counting afresh: a left one soon and near is a triple.
    const bool dbl = _haveLastPress && !_lastWasDouble && button == _lastButton && time - _lastTime >= 0 &&
                     time - _lastTime < DoubleClickMilliseconds && x >= _lastX - 5 && x < _lastX + 5 &&
                     y >= _lastY - 5 && y < _lastY + 5;
    // Every press replaces the memory, whatever it counted as, so the next one is measured from
    // here and not from the start of the series.
    _haveLastPress = true;
    _lastWasDouble = dbl;
    _lastButton = button;
    _lastTime = time;
    _lastX = x;
    _lastY = y;
    if (dbl) {
        if (button == 1) {
            _haveDoubleClick = true;
            _doubleClickTime = time;
            _doubleClickX = x;
            _doubleClickY = y;
        }
        return 2;
    }
    // A triple is measured from the second press of the double click, in both time and place.
    if (button == 1 && _haveDoubleClick && time - _doubleClickTime < DoubleClickMilliseconds &&
        x >= _doubleClickX - 5 && x < _doubleClickX + 5 && y >= _doubleClickY - 5 && y < _doubleClickY + 5)
        return 3;
    return 1;
}

ViewportInput XInputTranslator::translate(const XEvent& ev, InputMethod* method)
{
    ViewportInput in;
    switch (ev.type) {
    case KeyPress:
    case KeyRelease: {
        if (ev.xkey.keycode == 0) {
            // An input method's commit comes as a key press without a key.
            if (ev.type == KeyPress) {
                in.text = keyText(ev.xkey, method);
                // An empty commit leaves the kind at NoInput.
                if (in.text.length() != 0)
                    in.kind = ViewportInput::Text;
            }
            return in;
        }
        syncFromXState(ev.xkey.state);
        XKeyEvent copy = ev.xkey;
        const std::int32_t vk = platform::x11::virtualKeyFromKeysym(XLookupKeysym(&copy, 0));
        const bool press = ev.type == KeyPress;
        setDown(vk, press);
        // Detectable auto-repeat: a held key sends presses without releases.
        bool repeat = false;
        // insert() reports false when the keycode is already held, which marks the press as a
        // repeat until the release erases it.
        if (press)
            repeat = !_pressedKeycodes.insert(ev.xkey.keycode).second;
        else
            _pressedKeycodes.erase(ev.xkey.keycode);
        in.kind = press ? ViewportInput::KeyDown : ViewportInput::KeyUp;
        // The event carries the keypad form of plus and minus, while virtualKey below keeps the
        // code as looked up.
        in.key = KeyEvent(widgetKey(vk), modifiers(), repeat);
        in.virtualKey = vk;
        if (press)
            in.text = keyText(ev.xkey, method);
        return in;
    }
    case ButtonPress:
    case ButtonRelease: {
        syncFromXState(ev.xbutton.state);
        const bool press = ev.type == ButtonPress;
        const GuiVec2 p(ev.xbutton.x, ev.xbutton.y);
        double dx = 0, dy = 0;
        // X reports wheel notches as button presses and releases. Only the press makes an event,
        // or each notch would scroll twice, and returning here keeps wheel buttons out of the held
        // state.
        if (platform::x11::wheelLinesFromX(ev.xbutton.button, dx, dy, WheelLinesPerNotch)) {
            if (press) {
                in.kind = ViewportInput::Wheel;
                in.wheel = MouseWheelEvent(p, GuiVec2(dx, dy), std::int32_t(modifiers()));
            }
            return in;
        }
        const std::int32_t button = platform::x11::buttonFromX(ev.xbutton.button);
        if (button == 0)
            return in;
        // The state field still describes the time before this event, so this must follow the
        // sync: on a left press the sync clears VK_LBUTTON, this line sets it, and the mask below
        // contains 0x01.
        setDown(buttonKey(button), press);
        const std::int32_t clicks =
            press ? clickCount(button, std::int64_t(ev.xbutton.time), ev.xbutton.x, ev.xbutton.y) : 1;
        in.kind = press ? ViewportInput::ButtonDown : ViewportInput::ButtonUp;
        in.button = MouseButtonEvent(p, button, clicks, std::int32_t(modifiers()));
        return in;
    }
    case MotionNotify:
        syncFromXState(ev.xmotion.state);
        in.kind = ViewportInput::MouseMove;
        in.move = MouseEvent(GuiVec2(ev.xmotion.x, ev.xmotion.y), std::int32_t(modifiers()));
        return in;
    case LeaveNotify:
        // Crossings caused by a grab starting or ending have another mode and make no event, since
        // the pointer itself did not move out.
        if (ev.xcrossing.mode == NotifyNormal)
            in.kind = ViewportInput::MouseLeave;
        return in;
    default:
        return in;
    }
}

MouseButtonEvent XInputTranslator::emulatedButton(bool press, std::int32_t button, std::int32_t x, std::int32_t y)
{
    setDown(buttonKey(button), press);
    return MouseButtonEvent(GuiVec2(x, y), button, 1, std::int32_t(modifiers()));
}

// Overwrites the buttons, Ctrl, Alt, Shift and the Windows keys; other held keys are left alone.
void XInputTranslator::syncFromXState(unsigned int state)
{
    const std::uint32_t mods = platform::x11::modifiersFromState(state);
    setDown(VK_LBUTTON, mods & 0x01);
    setDown(VK_RBUTTON, mods & 0x02);
    setDown(VK_MBUTTON, mods & 0x04);
    setDown(VK_CONTROL, mods & 0x08);
    setDown(VK_MENU, mods & 0x10);
    setDown(VK_SHIFT, mods & 0x20);
    // One bit stands for both Windows keys. When it is clear both are released; when it is set, a
    // right key known to be down is kept, and otherwise the left one is assumed.
    if (!(mods & 0x40)) {
        setDown(VK_LWIN, false);
        setDown(VK_RWIN, false);
    } else if (!isDown(VK_RWIN)) {
        setDown(VK_LWIN, true);
    }
}

void XInputTranslator::setDown(std::int32_t virtualKey, bool down)
{
    if (down)
        _down.insert(virtualKey);
    else
        _down.erase(virtualKey);
}

// Uses the same bits that syncFromXState() reads: Ctrl with the left button gives 0x08 | 0x01 =
// 0x09.
std::uint32_t XInputTranslator::modifiers() const
{
    std::uint32_t m = 0;
    if (isDown(VK_LBUTTON))
        m |= 0x01;
    if (isDown(VK_RBUTTON))
        m |= 0x02;
    if (isDown(VK_MBUTTON))
        m |= 0x04;
    if (isDown(VK_CONTROL))
        m |= 0x08;
    if (isDown(VK_MENU))
        m |= 0x10;
    if (isDown(VK_SHIFT))
        m |= 0x20;
    if (isDown(VK_LWIN) || isDown(VK_RWIN))
        m |= 0x40;
    return m;
}

// With the keycodes forgotten, a key whose release went elsewhere is not taken for a repeat at its
// next press.
void XInputTranslator::reset()
{
    _down.clear();
    _pressedKeycodes.clear();
    _haveLastPress = false;
    _lastWasDouble = false;
}

} // namespace oru::gui
