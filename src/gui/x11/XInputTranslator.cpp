#include "gui/x11/XInputTranslator.h"

#include "gui/x11/ViewportMessages.h"
#include "platform/x11/InputTranslation.h"

#include <X11/Xlib.h>

namespace oru::gui {

using namespace vpm;

namespace {

const XEvent* xEvent(const Message& msg)
{
    return static_cast<const XEvent*>(msg.xEvent());
}

std::int32_t buttonOf(std::uint32_t message)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
        return 1;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
        return 2;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
        return 4;
    default:
        return 0;
    }
}

std::int32_t buttonKey(std::int32_t button)
{
    return button == 1 ? VK_LBUTTON : button == 2 ? VK_RBUTTON : VK_MBUTTON;
}

} // namespace

std::int64_t XInputTranslator::eventTime(const Message& msg)
{
    const XEvent* ev = xEvent(msg);
    if (!ev)
        return 0;
    switch (ev->type) {
    case KeyPress:
    case KeyRelease:
        return std::int64_t(ev->xkey.time);
    case ButtonPress:
    case ButtonRelease:
        return std::int64_t(ev->xbutton.time);
    case MotionNotify:
        return std::int64_t(ev->xmotion.time);
    default:
        return 0;
    }
}

bool XInputTranslator::isDoubleClick(std::int32_t button, std::int64_t time, int x, int y)
{
    // The press after a double click starts counting afresh, as on Windows.
    const bool dbl = _haveLastPress && !_lastWasDouble && button == _lastButton &&
                     time - _lastTime >= 0 && time - _lastTime < DoubleClickMilliseconds &&
                     x >= _lastX - 5 && x < _lastX + 5 && y >= _lastY - 5 && y < _lastY + 5;
    _haveLastPress = true;
    _lastWasDouble = dbl;
    _lastButton = button;
    _lastTime = time;
    _lastX = x;
    _lastY = y;
    return dbl;
}

std::vector<Message> XInputTranslator::translate(const Message& msg)
{
    const XEvent* ev = xEvent(msg);
    if (!ev)
        return {msg};
    Message m = msg;
    switch (msg.message) {
    case WM_KEYDOWN: {
        const unsigned keycode = ev->xkey.keycode;
        const bool wasDown = !_pressedKeycodes.insert(keycode).second;
        m.lParam = 1 | (std::intptr_t(keycode & 0xFF) << 16) | (wasDown ? KF_REPEAT_BIT : 0);
        return {m};
    }
    case WM_KEYUP: {
        const unsigned keycode = ev->xkey.keycode;
        _pressedKeycodes.erase(keycode);
        m.lParam = 1 | (std::intptr_t(keycode & 0xFF) << 16) | KF_REPEAT_BIT | KF_UP_BIT;
        return {m};
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
        const std::int32_t button = buttonOf(msg.message);
        if (isDoubleClick(button, std::int64_t(ev->xbutton.time), ev->xbutton.x, ev->xbutton.y))
            m.message = button == 1 ? WM_LBUTTONDBLCLK : button == 2 ? WM_RBUTTONDBLCLK : WM_MBUTTONDBLCLK;
        return {m};
    }
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        // Wheel messages carry screen positions.
        m.lParam = packPoint(ev->xbutton.x_root, ev->xbutton.y_root);
        return {m};
    default:
        return {m};
    }
}

void XInputTranslator::syncFromXState(unsigned int state)
{
    const std::uint32_t mods = platform::x11::modifiersFromState(state);
    setDown(VK_LBUTTON, mods & 0x01);
    setDown(VK_RBUTTON, mods & 0x02);
    setDown(VK_MBUTTON, mods & 0x04);
    setDown(VK_CONTROL, mods & 0x08);
    setDown(VK_MENU, mods & 0x10);
    setDown(VK_SHIFT, mods & 0x20);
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

void XInputTranslator::track(const Message& msg)
{
    if (const XEvent* ev = xEvent(msg)) {
        if (ev->type == KeyPress || ev->type == KeyRelease)
            syncFromXState(ev->xkey.state);
        else if (ev->type == ButtonPress || ev->type == ButtonRelease)
            syncFromXState(ev->xbutton.state);
        else if (ev->type == MotionNotify)
            syncFromXState(ev->xmotion.state);
    }
    switch (msg.message) {
    case WM_KEYDOWN:
        setDown(std::int32_t(msg.wParam), true);
        break;
    case WM_KEYUP:
        setDown(std::int32_t(msg.wParam), false);
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
        setDown(buttonKey(buttonOf(msg.message)), true);
        break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        setDown(buttonKey(buttonOf(msg.message)), false);
        break;
    default:
        break;
    }
}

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

void XInputTranslator::reset()
{
    _down.clear();
    _pressedKeycodes.clear();
    _haveLastPress = false;
    _lastWasDouble = false;
}

} // namespace oru::gui
