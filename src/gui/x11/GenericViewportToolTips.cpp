/*
 * Takes a tool tip from request to screen. A request stores the text and starts a timer; when the
 * timer message reaches the window procedure, drawToolTip wraps the text, then sizes, places and
 * maps one window that every later tip of the viewport reuses. Hiding stops the timer, unmaps the
 * window and clears the text. _toolTipShown is true from the request on, not from the mapping, so
 * a tip still waiting is cancelled the same way.
 */
#include "gui/x11/GenericViewportWin32.h"

#include "assert/Assert.h"
#include "gui/x11/DrawnText.h"
#include "gui/x11/PopupMenuX11.h"
#include "platform/x11/WindowIdentity.h"
#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>

namespace oru::gui {

namespace pw = platform::x11;

namespace {

constexpr unsigned kToolTipDelayMilliseconds = 500;
constexpr int kToolTipMaxWidth = 400;
constexpr std::uint32_t kToolTipBackground = 0xFFFFE1;

} // namespace

void GenericViewportWin32::createToolTipWindow()
{
    pw::Display* d = pw::display();
    if (!d)
        return;
    const int screen = DefaultScreen(d);
    XSetWindowAttributes a{};
    // Keeps the window manager from placing or decorating the tip, so the position computed in
    // drawToolTip holds.
    a.override_redirect = True;
    a.background_pixel = kToolTipBackground;
    a.border_pixel = BlackPixel(d, screen);
    a.event_mask = ExposureMask;
    // X refuses a window of zero size, so it starts as 1 by 1 and unmapped; drawToolTip gives it
    // the real size.
    _tooltipWindow = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 1, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWEventMask, &a);
    ORU_ASSERT(_tooltipWindow);
    pw::setWindowIdentity(_tooltipWindow, pw::WindowType::Tooltip);
}

void GenericViewportWin32::showToolTip(const text::FastString& text)
{
    // Repeating the current text does not start the delay again, and an empty text leaves a tip as
    // it is: only hideToolTip takes it away.
    if (text.length() == 0 || text == _toolTipShownText)
        return;
    _toolTipShownText = text;
    _toolTipShown = true;
    if (_widget)
        pw::setTimer(_widget, ToolTipTimer, kToolTipDelayMilliseconds);
}

void GenericViewportWin32::hideToolTip()
{
    if (!_toolTipShown)
        return;
    if (_widget)
        pw::killTimer(_widget, ToolTipTimer);
    if (pw::Display* d = pw::display(); d && _tooltipWindow) {
        XUnmapWindow(d, _tooltipWindow);
        XFlush(d);
    }
    // Must be cleared, or showToolTip would take the next request for the same text as a repeat
    // and drop it.
    _toolTipShownText = text::FastString();
    _toolTipShown = false;
}

bool GenericViewportWin32::toolTipsAllowed() const
{
    // A modal window keeps this one's frame disabled; a drawn pop-up menu holds the pointer.
    const bool frameDisabled = _parent && pw::isRegisteredWindow(_parent) && !pw::isWindowEnabled(_parent);
    return !frameDisabled && openDrawnMenuWindow() == 0 && GenericViewport::toolTipsAllowed();
}

void GenericViewportWin32::drawToolTip()
{
    pw::Display* d = pw::display();
    if (!d || !_tooltipWindow || !_toolTipShown)
        return;
    // Whatever started the delay, nothing shows over a modal window or an open menu.
    if (!toolTipsAllowed()) {
        hideToolTip();
        _toolTipText = text::FastString();
        return;
    }
    const Font::Ref font = drawnTextFont();
    const std::vector<std::string> lines = wrapDrawnText(font, _toolTipShownText.toStdString(), kToolTipMaxWidth);
    int textWidth = 0;
    for (const std::string& line : lines)
        textWidth = std::max(textWidth, drawnTextWidth(font, line));
    const int ascent = font ? int(std::ceil(font->ascent())) : 10;
    const int lineHeight = font ? int(std::ceil(font->lineHeight())) : 13;
    // A word wider than the wrap width (a folder's path) widens the tip rather than losing its end;
    // the screen is the only limit.
    const int screenWidth = DisplayWidth(d, DefaultScreen(d)), screenHeight = DisplayHeight(d, DefaultScreen(d));
    // The 8 and 6 are the text's insets on both sides, 4 across and 3 down: two lines of 13 give a
    // height of 32. The 2 leaves room for the border.
    const int width = std::min(textWidth + 8, std::max(1, screenWidth - 2));
    const int height = std::min(lineHeight * int(lines.size()) + 6, std::max(1, screenHeight - 2));
    ::Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int state = 0;
    XQueryPointer(d, _widget, &root, &child, &rx, &ry, &wx, &wy, &state);
    WindowPicture picture(width, height, kToolTipBackground);
    for (std::size_t i = 0; i < lines.size(); ++i)
        picture.text(font, 4, 3 + ascent + int(i) * lineHeight, lines[i], 0x000000);
    // Below and right of the pointer, moved back onto the screen (the 1-pixel border included).
    int x = rx + 12, y = ry + 20;
    if (x + width + 2 > screenWidth)
        x = std::max(0, screenWidth - width - 2);
    // Flips above the pointer instead of sliding over it. With a height of 32, a screen of 1080
    // and the pointer at 1060, y starts at 1080 and becomes 1022, so the tip ends at 1056.
    if (y + height + 2 > screenHeight)
        y = std::max(0, ry - height - 6);
    // Size and picture are set before mapping, so the previous tip's shape does not flash up.
    XMoveResizeWindow(d, _tooltipWindow, x, y, unsigned(width), unsigned(height));
    picture.putAsBackground(d, _tooltipWindow);
    XMapRaised(d, _tooltipWindow);
    XFlush(d);
}
} // namespace oru::gui
