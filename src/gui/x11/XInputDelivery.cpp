/*
 * Routes one X input message in three steps: inputWindow picks the target, translateXInput turns
 * the event into a ViewportInput, and deliverInput hands that to a viewport or dispatches its
 * message form. translateXInput calls inputWindow itself, but deliverInput takes its window as
 * given, so a caller must pass it inputWindow's result; with a frame's own handle, a redirected
 * key would go to the frame as a window message.
 */
#include "gui/x11/XInputDelivery.h"

#include "gui/x11/GenericViewportWin32.h"

#include <X11/Xlib.h>

namespace oru::gui {

namespace pw = platform::x11;

namespace {

// Windows that are not viewports take positions, keys and the left button only: the modifier mask
// is all the state they need, and it comes with every event.
XInputTranslator& otherWindowsTranslator()
{
    // Built on first use and kept, so the windows without a viewport share one translator's state.
    static XInputTranslator s_translator;
    return s_translator;
}

} // namespace

pw::Hwnd inputWindow(const pw::Message& msg)
{
    const auto* ev = static_cast<const XEvent*>(msg.xEvent());
    if (!ev || (ev->type != KeyPress && ev->type != KeyRelease) || GenericViewportWin32::fromWindow(msg.hwnd))
        return msg.hwnd;
    // No viewport belongs to this window: the key stays with the window it came to.
    const GenericViewportWin32* vp = GenericViewportWin32::ofFrame(msg.hwnd);
    return vp ? vp->childWindow() : msg.hwnd;
}

ViewportInput translateXInput(const pw::Message& msg)
{
    const auto* ev = static_cast<const XEvent*>(msg.xEvent());
    if (!ev)
        return ViewportInput();
    if (GenericViewportWin32* vp = GenericViewportWin32::fromWindow(inputWindow(msg)))
        return vp->inputTranslator().translate(*ev, vp->inputMethod());
    return otherWindowsTranslator().translate(*ev);
}

void deliverInput(pw::Hwnd hwnd, const ViewportInput& in)
{
    if (in.kind == ViewportInput::NoInput)
        return;
    if (GenericViewportWin32* vp = GenericViewportWin32::fromWindow(hwnd)) {
        vp->handleInput(in);
        return;
    }
    const pw::Message m = messageFor(hwnd, in);
    if (m.message != 0)
        pw::dispatchMessage(m);
}

pw::Message messageFor(pw::Hwnd hwnd, const ViewportInput& in)
{
    pw::Message m;
    m.hwnd = hwnd;
    // The casts drop the fraction toward zero: a position of 12.7 becomes 12.
    const auto at = [&m](const GuiVec2& p) {
        m.x = std::int32_t(p.x);
        m.y = std::int32_t(p.y);
    };
    switch (in.kind) {
    case ViewportInput::KeyDown:
    case ViewportInput::KeyUp:
        m.message = in.kind == ViewportInput::KeyDown ? pw::WM_KEYDOWN : pw::WM_KEYUP;
        m.wParam = std::uintptr_t(in.virtualKey);
        break;
    case ViewportInput::MouseMove:
        m.message = pw::WM_MOUSEMOVE;
        at(in.move.position);
        break;
    case ViewportInput::ButtonDown:
    case ViewportInput::ButtonUp:
        // Other buttons leave the message unset, and deliverInput then dispatches nothing.
        if (in.button.button == ButtonLeft) {
            m.message = in.kind == ViewportInput::ButtonDown ? pw::WM_LBUTTONDOWN : pw::WM_LBUTTONUP;
            at(in.button.position);
        }
        break;
    case ViewportInput::MouseLeave:
        m.message = pw::WM_MOUSELEAVE;
        break;
    default:
        break;
    }
    return m;
}

} // namespace oru::gui
