/*
 * A strip of titles along the frame's top edge draws itself in software and opens the popup menu
 * under a chosen title. Mouse messages arrive in windowProc and keys in filterKey, which finds the
 * bar through a map from frame to bar; both end in openMenu, which stays in a loop until the menu
 * is left. Title texts, rectangles and menu items share one index, and that index is also the
 * highlight, with -1 for none. _keyboardActive tells whether the bar holds the keyboard, and
 * _tracking whether a menu is open.
 */
#include "gui/x11/MenuBarX11.h"

#include "gui/CanvasGDI.h"
#include "gui/Font.h"
#include "gui/GenericViewport.h"
#include "gui/Style.h"
#include "gui/x11/GenericViewportWin32.h"
#include "gui/x11/MenuItemWin32.h"
#include "gui/x11/MenuWin32.h"
#include "gui/x11/PopupMenuX11.h"
#include "gui/x11/WindowWin32.h"
#include "gui/x11/XInputTranslator.h"
#include "platform/x11/NativeMenus.h"
#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

namespace oru::gui {

namespace pw = platform::x11;
using text::FastString;

namespace {

// Applied on both sides of a title, so each is 20 pixels wider than its text.
constexpr int kTitlePadding = 10;
constexpr int kFirstTitle = 4;
// The style sheet's greys and accent, as the rest of the editor shows them.
const ColorRGBAf kBarBackground(0.2f, 0.2f, 0.2f, 1.0f);
const ColorRGBAf kBarBorder(0.34f, 0.34f, 0.34f, 1.0f);
const ColorRGBAf kBarHover(0.255f, 0.255f, 0.255f, 1.0f);
const ColorRGBAf kBarText(0.86f, 0.86f, 0.86f, 1.0f);
const ColorRGBAf kBarAccent(0.85f, 0.64f, 0.26f, 1.0f);
const ColorRGBAf kBarAccentText(0.1f, 0.1f, 0.1f, 1.0f);

constexpr std::int32_t kVkReturn = 13, kVkEscape = 27, kVkSpace = 32, kVkLeft = 37, kVkUp = 38, kVkRight = 39,
                       kVkDown = 40, kVkAlt = 18, kVkF10 = 121;

// Keyed by the frame's handle, with pointers the map does not own: the constructor enters a bar
// and the destructor removes it.
std::map<pw::Hwnd, MenuBarX11*>& menuBars()
{
    static std::map<pw::Hwnd, MenuBarX11*> bars;
    return bars;
}

// "&Open\tCtrl+O" shows as "Open".
FastString shownTitle(const FastString& caption)
{
    std::string c = caption.toStdString();
    const auto tab = c.find('\t');
    if (tab != std::string::npos)
        c.erase(tab);
    std::string out;
    for (std::size_t i = 0; i < c.size(); ++i) {
        // Drops an ampersand unless another follows it, so "A&&B" shows as "A&B"; one at the very
        // end stays.
        if (c[i] == '&' && i + 1 < c.size() && c[i + 1] != '&')
            continue;
        out += c[i];
    }
    return FastString(out);
}

// Null while the window has no viewport or the viewport no style. Titles then keep an estimated
// width and are not drawn.
util::SharedPtr<Font> barFont(WindowWin32* window)
{
    GenericViewport* vp = window ? window->viewport() : nullptr;
    Style* style = vp ? vp->style() : nullptr;
    // The bold face: the software canvas draws the regular one too thin to read on the grey.
    return style ? style->font("Bold") : util::SharedPtr<Font>();
}

} // namespace

MenuBarX11::MenuBarX11(WindowWin32* window, MenuWin32* menu) : _window(window), _menu(menu)
{
    pw::Display* d = pw::display();
    // Without a display or a frame the bar gets no window; setWidth, redraw and the destructor
    // test _handle for this.
    if (!d || !window || !window->handle())
        return;
    XSetWindowAttributes a{};
    // The same grey as kBarBackground (0.2 * 255 = 51 = 0x33), so the area the server clears
    // matches what redraw paints.
    a.background_pixel = 0x333333;
    a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask;
    // One pixel wide at first, because X refuses a width of zero; setWidth gives the real size.
    _handle = XCreateWindow(d, window->handle(), 0, 0, 1, unsigned(Height), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWBackPixel | CWEventMask, &a);
    pw::registerWindow(_handle, this, window->handle());
    XMapWindow(d, _handle);
    XFlush(d);
    menuBars()[window->handle()] = this;
}

MenuBarX11::~MenuBarX11()
{
    // The entry is found by the frame's handle, so the window must still exist and return that
    // handle when the bar is destroyed.
    if (_window)
        menuBars().erase(_window->handle());
    if (_handle) {
        pw::unregisterWindow(_handle);
        if (pw::Display* d = pw::display()) {
            XDestroyWindow(d, _handle);
            XFlush(d);
        }
    }
}

MenuBarX11* MenuBarX11::barOf(Hwnd frame)
{
    auto it = menuBars().find(frame);
    return it == menuBars().end() ? nullptr : it->second;
}

void MenuBarX11::setWidth(int width)
{
    // X does not accept a zero size, and redraw needs at least one column.
    _width = std::max(width, 1);
    if (pw::Display* d = pw::display(); d && _handle) {
        XMoveResizeWindow(d, _handle, 0, 0, unsigned(_width), unsigned(Height));
        // Records the new size with the platform layer as well, next to the resize requested from
        // the server.
        pw::noteWindowSize(_handle, _width, Height);
    }
    redraw();
}

// Every item yields a title, even an empty one, so that positions here are valid for itemAt.
std::vector<FastString> MenuBarX11::titles() const
{
    std::vector<FastString> out;
    if (!_menu)
        return out;
    for (std::size_t i = 0; i < _menu->Menu::count(); ++i)
        out.push_back(shownTitle(_menu->Menu::itemAt(i)->caption()));
    return out;
}

std::vector<GuiRect> MenuBarX11::titleRects() const
{
    std::vector<GuiRect> out;
    util::SharedPtr<Font> font = barFont(_window);
    double x = kFirstTitle;
    for (const FastString& t : titles()) {
        // Without a font "File" counts 4 * 7 + 20 = 48 pixels, so it spans 4 to 52 and the next
        // title begins at 52. Rounding down keeps the edges on whole pixels.
        const double w = (font ? font->textExtent(t).x : 7.0 * double(t.size())) + 2 * kTitlePadding;
        out.emplace_back(x, 0.0, std::floor(w), double(Height));
        x += std::floor(w);
    }
    return out;
}

int MenuBarX11::titleAt(int x) const
{
    const std::vector<GuiRect> rects = titleRects();
    // The right edge belongs to the next title, so neighbours never both match.
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (x >= rects[i].mins.x && x < rects[i].maxs.x)
            return int(i);
    return -1;
}

void MenuBarX11::redraw()
{
    pw::Display* d = pw::display();
    if (!d || !_handle)
        return;
    const int w = _width, h = Height;
    // The whole bar is composed in memory and sent in one piece, so no half-drawn state shows.
    _pixels.assign(std::size_t(w) * std::size_t(h), 0);
    CanvasGDI canvas;
    canvas.attachDC(_pixels.data(), w, h, w);
    canvas.clear(kBarBackground);
    canvas.fillRect(GuiRect(0, h - 1, w, 1), CornerColors(kBarBorder));
    util::SharedPtr<Font> font = barFont(_window);
    const std::vector<FastString> names = titles();
    const std::vector<GuiRect> rects = titleRects();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool chosen = int(i) == _highlighted;
        const bool hovered = int(i) == _hovered;
        // Two pixels are left free above and below, which also keeps the border in the last row
        // uncovered.
        const GuiRect r(rects[i].mins.x, 2, rects[i].width(), h - 4);
        if (chosen)
            canvas.fillRect(r, CornerColors(kBarAccent));
        else if (hovered)
            canvas.fillRect(r, CornerColors(kBarHover));
        if (font)
            canvas.drawText(r, names[i], TextStyle(font, chosen ? kBarAccentText : kBarText, 15));
    }
    canvas.endPaint();
    // Detached because the buffer is assigned anew, and may move, at the next redraw.
    canvas.attachDC(nullptr, 0, 0, 0);
    const int screen = DefaultScreen(d);
    XImage* image = XCreateImage(d, DefaultVisual(d, screen), unsigned(DefaultDepth(d, screen)), ZPixmap, 0,
                                 reinterpret_cast<char*>(_pixels.data()), unsigned(w), unsigned(h), 32, w * 4);
    if (!image)
        return;
    XPutImage(d, _handle, DefaultGC(d, screen), image, 0, 0, 0, 0, unsigned(w), unsigned(h));
    // The pixels are ours, not the image's.
    image->data = nullptr;
    // Would also free the pixel memory if data still pointed at the vector's storage.
    XDestroyImage(image);
    XFlush(d);
}

void MenuBarX11::setHighlight(int index)
{
    if (index == _highlighted)
        return;
    _highlighted = index;
    redraw();
}

void MenuBarX11::openMenu(int index)
{
    const std::vector<GuiRect> rects = titleRects();
    const int n = int(rects.size());
    // Tracking a popup does not return until it closes, and input handled meanwhile can come back
    // here; _tracking stops a second menu from starting inside the first.
    if (!_menu || index < 0 || index >= n || _tracking)
        return;
    if (!_menu->isBuilt())
        _menu->build();
    _tracking = true;
    // Left and Right in an open menu move to the neighbouring title's menu, round the ends.
    bool moved = false;
    for (int current = index;;) {
        setHighlight(current);
        // Any other kind of item has no popup to show and ends the loop.
        auto* item = dynamic_cast<MenuItemWin32*>(_menu->Menu::itemAt(std::size_t(current)));
        if (!item)
            break;
        if (item->count() == 0) {
            // A title without a menu is a command of its own; reached by the arrows it is only shown.
            if (moved)
                _keyboardActive = true;
            else
                item->activate();
            break;
        }
        if (!item->submenuHandle())
            break;
        // Runs before each opening, also when the arrows lead here, so handlers act before the
        // menu is shown.
        item->emitUpdate();
        int x = 0, y = 0;
        ::Window child = 0;
        // Popups are placed in root coordinates: the title's left edge at y = Height puts the menu
        // directly below the bar.
        if (pw::Display* d = pw::display())
            XTranslateCoordinates(d, _handle, DefaultRootWindow(d), int(rects[std::size_t(current)].mins.x), Height,
                                  &x, &y, &child);
        // Has to come right before the tracking call, and takeMenuBarExit right after it, since
        // that pair tells how this menu was left.
        openNextAsMenuBarMenu();
        const std::uint32_t command = pw::trackPopupMenuEx(item->submenuHandle(), pw::TPM_RETURNCMD | pw::TPM_NONOTIFY,
                                                           x, y, _window->handle());
        const MenuBarExit exit = takeMenuBarExit();
        // Zero means nothing was chosen. The flags ask for the command as a return value without a
        // notification, so the item is activated here.
        if (command) {
            MenuItem* chosen = MenuItem::itemForCommand(command);
            if (chosen && chosen->count() == 0)
                chosen->activate();
            break;
        }
        if (exit == MenuBarExit::Left || exit == MenuBarExit::Right) {
            // Adding n - 1 steps left without going negative: with 5 titles, Left from 0 gives 4
            // and Right from 4 gives 0.
            current = (current + (exit == MenuBarExit::Right ? 1 : n - 1)) % n;
            moved = true;
            // What the closed menu covered is drawn again before the next one opens over it.
            pw::paintWaitingWindows();
            continue;
        }
        // Escape gives the keyboard back to the bar, on this title.
        if (exit == MenuBarExit::Escape)
            _keyboardActive = true;
        break;
    }
    _tracking = false;
    // The keyboard keeps the bar until Escape or another key; a mouse choice leaves it.
    setHighlight(_keyboardActive ? _highlighted : -1);
}

std::intptr_t MenuBarX11::windowProc(const pw::Message& msg)
{
    const int x = msg.x;
    switch (msg.message) {
    case pw::WM_PAINT:
        redraw();
        return 0;
    case pw::WM_MOUSEMOVE: {
        const int t = titleAt(x);
        // Redraws only when the pointer enters another title, not for every motion event.
        if (t != _hovered) {
            _hovered = t;
            redraw();
        }
        return 0;
    }
    case pw::WM_MOUSELEAVE:
        if (_hovered != -1) {
            _hovered = -1;
            redraw();
        }
        return 0;
    case pw::WM_LBUTTONDOWN: {
        const int t = titleAt(x);
        // Cleared before the menu opens, so that openMenu removes the highlight once the menu
        // closes.
        _keyboardActive = false;
        _hovered = -1;
        if (t >= 0)
            openMenu(t);
        return 0;
    }
    default:
        return 0;
    }
}

// True means the bar used the key and it should go no further. A key counts for a bar when it is
// aimed at its frame or at the frame's viewport child.
bool MenuBarX11::filterKey(Hwnd target, const ViewportInput& in)
{
    if (in.kind != ViewportInput::KeyDown && in.kind != ViewportInput::KeyUp)
        return false;
    for (const auto& [frame, bar] : menuBars()) {
        GenericViewportWin32* vp = bar->_window ? bar->_window->viewportWin32() : nullptr;
        // A disabled frame, such as one behind a modal dialog, keeps its bar from reacting.
        if (target == frame || (vp && target == vp->childWindow()))
            return pw::isWindowEnabled(frame) && bar->key(in);
    }
    return false;
}

bool MenuBarX11::key(const ViewportInput& in)
{
    const std::int32_t vk = in.virtualKey;
    const std::size_t count = titles().size();
    // A bar without titles takes no key, which also keeps the modulo steps below from dividing by
    // zero.
    if (count == 0)
        return false;
    if (in.kind == ViewportInput::KeyUp) {
        // Alt pressed and let go with nothing between: the bar takes the keyboard, or gives it back.
        if (vk == kVkAlt && _altArmed) {
            _altArmed = false;
            _keyboardActive = !_keyboardActive;
            setHighlight(_keyboardActive ? 0 : -1);
            return true;
        }
        // While the bar holds the keyboard, releases are swallowed like the presses it handled.
        return _keyboardActive;
    }
    if (vk == kVkAlt) {
        // Only arms: the press itself is passed on, and any other key pressed before the release
        // disarms it.
        _altArmed = true;
        return false;
    }
    _altArmed = false;
    // Alt and a title's first letter open that title's menu.
    const std::uint32_t modifiers = in.key.modifiers & 0x38;
    // Of the masked bits only 0x10 may be set, so a combination with another of them is left to
    // the rest of the program.
    if (modifiers == 0x10 && vk >= 'A' && vk <= 'Z') {
        const std::vector<FastString> names = titles();
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string t = names[i].toStdString();
            // Compares the first letter of the shown title, whatever its case; if two titles begin
            // alike, the leftmost wins.
            if (!t.empty() && std::toupper(static_cast<unsigned char>(t[0])) == vk) {
                // Set before openMenu, which reads it at the end to decide whether the highlight
                // stays.
                _keyboardActive = true;
                openMenu(int(i));
                return true;
            }
        }
        return false;
    }
    if (vk == kVkF10) {
        _keyboardActive = !_keyboardActive;
        setHighlight(_keyboardActive ? 0 : -1);
        return true;
    }
    if (!_keyboardActive)
        return false;
    const int n = int(count);
    switch (vk) {
    case kVkLeft:
        // No highlight (-1) counts as title 0, so Left then goes to the last title, while Right
        // goes from -1 to 0.
        setHighlight((std::max(_highlighted, 0) + n - 1) % n);
        return true;
    case kVkRight:
        setHighlight((_highlighted + 1) % n);
        return true;
    case kVkDown:
    case kVkUp:
    case kVkReturn:
    case kVkSpace:
        openMenu(std::max(_highlighted, 0));
        return true;
    case kVkEscape:
        _keyboardActive = false;
        setHighlight(-1);
        return true;
    default:
        // Any other key leaves the bar and goes where it would have gone.
        _keyboardActive = false;
        setHighlight(-1);
        return false;
    }
}

} // namespace oru::gui
