/*
 * Draws popup menus in windows of their own and runs a private event loop until an entry is chosen
 * or the menu is dismissed. trackDrawnPopupMenu() creates a Tracker, whose run() opens the first
 * level, grabs pointer and keyboard and feeds events to handle(). Open levels form a stack in
 * which each submenu follows its parent. The rows from layoutPopupMenu() serve both drawing and
 * hit testing, so the two agree. For menu bars, openNextAsMenuBarMenu() is called before tracking
 * and takeMenuBarExit() after it, with the state between them held in globals.
 */
#include "gui/x11/PopupMenuX11.h"

#include "gui/CanvasGDI.h"
#include "gui/x11/DrawnText.h"
#include "gui/x11/GenericViewportWin32.h"
#include "platform/x11/Messages.h"
#include "platform/x11/WindowIdentity.h"
#include "platform/x11/X11Display.h"
#include "text/Utf.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <string>

namespace oru::gui {

namespace pw = platform::x11;

namespace {

// Labels start here; the space to the left holds the check mark.
constexpr int kLeftColumn = 26;
constexpr int kRightPadding = 18;
constexpr int kShortcutGap = 28;
constexpr int kRowPadding = 8;
constexpr int kSeparatorHeight = 7;

// Neutral greys around one accent colour, as the rest of the program looks.
constexpr unsigned long kBackground = 0x3a3a3a;
constexpr unsigned long kBorder = 0x1c1c1c;
constexpr unsigned long kText = 0xe4e4e4;
constexpr unsigned long kDisabledText = 0x7c7c7c;
constexpr unsigned long kHot = 0x3b78b0;
constexpr unsigned long kSeparator = 0x555555;

// First-level window of the menu being tracked, 0 when there is none.
std::atomic<unsigned long> s_openWindow{0};
// Holds for one menu: the next Tracker copies the flag and clears it.
bool s_nextIsBarMenu = false;
MenuBarExit s_barExit = MenuBarExit::Closed;

// A caption as drawn: the label (UTF-8) without its "&" marks, the byte offset of the underlined
// character, the shortcut.
struct Caption
{
    std::string label;
    int underline = -1;
    std::string shortcut;
};

// Bytes of the UTF-8 character that starts at i.
std::size_t popupMenuCharLength(const std::string& s, std::size_t i)
{
    // UTF-8 continuation bytes have 10 as their top bits, so the count runs on while they follow:
    // "é" (C3 A9) gives 2.
    std::size_t n = 1;
    while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

// "&Save\tCtrl+S" gives the label "Save", underline 0 and the shortcut "Ctrl+S". "A&&B" gives
// "A&B" with no underline.
Caption captionOf(const std::u16string& text)
{
    Caption c;
    // Menu texts are UTF-16; the fonts take UTF-8.
    const std::string s = text::utf16ToUtf8Replacing(text.data(), text.size());
    const std::size_t tab = s.find('\t');
    const std::string label = s.substr(0, tab);
    if (tab != std::string::npos)
        c.shortcut = s.substr(tab + 1);
    for (std::size_t i = 0; i < label.size(); ++i) {
        // A lone "&" at the very end fails this test and is kept as an ordinary character. Just
        // the first mark sets the underline; later ones are merely removed.
        if (label[i] == '&' && i + 1 < label.size()) {
            ++i;
            if (label[i] != '&' && c.underline < 0)
                c.underline = int(c.label.size());
        }
        c.label += label[i];
    }
    return c;
}

bool selectable(const pw::MenuEntry& e)
{
    return e.type != pw::MFT_SEPARATOR && !(e.state & pw::MFS_GRAYED);
}

// One open menu. x and y are root coordinates of the window's outer corner, and entries,
// layout.rows and hot share one index; hot is -1 when no row is marked.
struct Level
{
    pw::Hmenu menu = 0;
    ::Window window = 0;
    int x = 0;
    int y = 0;
    std::vector<pw::MenuEntry> entries;
    PopupMenuLayout layout;
    int hot = -1;
};

class Tracker
{
public:
    Tracker(pw::Display* d, const pw::TrackRequest& request) : _d(d), _request(request), _barMenu(s_nextIsBarMenu)
    {
        s_nextIsBarMenu = false;
        s_barExit = MenuBarExit::Closed;
    }

    std::uint32_t run();

private:
    void open(pw::Hmenu menu, int x, int y);
    void closeFrom(std::size_t level);
    void draw(const Level& level);
    int levelAt(int rx, int ry) const;
    void setHot(std::size_t level, int row);
    void openSubmenuOfHot(std::size_t level);
    // The command of the hot entry of a level when it is a selectable leaf, else 0.
    std::uint32_t commandOfHot(const Level& level) const;
    void step(std::size_t level, int direction);
    bool handle(const XEvent& ev, std::uint32_t& result);

    pw::Display* _d;
    pw::TrackRequest _request;
    Font::Ref _font;
    std::vector<Level> _levels;
    // Set by the first pointer movement or by a press inside a menu; until then button releases
    // are ignored.
    bool _armed = false;
    bool _barMenu = false;
};

int textWidth(const Font::Ref& font, const std::string& s)
{
    return font ? drawnTextWidth(font, s) : 6 * int(s.size());
}

int lineHeightOf(const Font::Ref& font)
{
    return font ? int(std::ceil(font->ascent() + font->descent())) : 13;
}

void Tracker::open(pw::Hmenu menu, int x, int y)
{
    // Sent before the entries are read, so that the owner can still fill or change the menu in
    // response.
    if (_request.owner && !(_request.flags & pw::TPM_NONOTIFY))
        pw::sendMessage(_request.owner, pw::WM_INITMENUPOPUP, menu, 0);
    Level level;
    level.menu = menu;
    level.entries = pw::menuEntries(menu);
    int widest = 0;
    for (const pw::MenuEntry& e : level.entries) {
        const Caption c = captionOf(e.text);
        widest = std::max(widest, textWidth(_font, c.label) +
                                      (c.shortcut.empty() ? 0 : kShortcutGap + textWidth(_font, c.shortcut)));
    }
    const int lineHeight = lineHeightOf(_font);
    level.layout = layoutPopupMenu(level.entries, lineHeight, widest);
    // Kept on the screen.
    const int screenW = DisplayWidth(_d, DefaultScreen(_d));
    const int screenH = DisplayHeight(_d, DefaultScreen(_d));
    // The lower bound is applied last, so a menu larger than the screen keeps its left and top
    // edges visible. On a 1920 wide screen, a 200 wide menu asked for at 1850 moves to 1720.
    level.x = std::max(0, std::min(x, screenW - level.layout.width));
    level.y = std::max(0, std::min(y, screenH - level.layout.height));

    XSetWindowAttributes a{};
    // Keeps the window manager from placing, framing or focusing the menu.
    a.override_redirect = True;
    a.save_under = True;
    a.background_pixel = kBackground;
    a.border_pixel = kBorder;
    a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask;
    level.window = XCreateWindow(_d, DefaultRootWindow(_d), level.x, level.y, unsigned(level.layout.width),
                                 unsigned(level.layout.height), 1, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWSaveUnder | CWBackPixel | CWBorderPixel | CWEventMask, &a);
    pw::setWindowIdentity(level.window, pw::WindowType::PopupMenu);
    // Drawn before it shows: the picture is the window's background, which the server repaints.
    draw(level);
    XMapRaised(_d, level.window);
    // This may move the stored levels, so a Level reference taken before a call to open() must not
    // be used after it.
    _levels.push_back(std::move(level));
}

// Closes the given level and everything deeper, deepest first; 0 closes the whole menu.
void Tracker::closeFrom(std::size_t level)
{
    while (_levels.size() > level) {
        XDestroyWindow(_d, _levels.back().window);
        _levels.pop_back();
    }
}

void Tracker::draw(const Level& level)
{
    const PopupMenuLayout& l = level.layout;
    WindowPicture picture(l.width, l.height, kBackground);
    CanvasGDI& canvas = picture.canvas();
    const auto colour = [](unsigned long rgb) {
        return ColorRGBAf(float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f,
                          float(rgb & 0xFF) / 255.0f, 1.0f);
    };
    const int ascent = _font ? int(std::ceil(_font->ascent())) : 10;
    for (std::size_t i = 0; i < level.entries.size(); ++i) {
        const pw::MenuEntry& e = level.entries[i];
        const PopupMenuLayout::Row& row = l.rows[i];
        if (row.separator) {
            picture.fill(6, row.top + row.height / 2, l.width - 12, 1, kSeparator);
            continue;
        }
        // A greyed row can be hot under the pointer, but it is not highlighted.
        const bool hot = int(i) == level.hot && selectable(e);
        if (hot)
            picture.fill(1, row.top, l.width - 2, row.height, kHot);
        const unsigned long ink = (e.state & pw::MFS_GRAYED) ? kDisabledText : kText;
        const Caption c = captionOf(e.text);
        // Centres the line in its row. Without a font, a row at 3 with height 21 has its baseline
        // at 3 + (21 - 13) / 2 + 10 = 17.
        const int baseline = row.top + (row.height - lineHeightOf(_font)) / 2 + ascent;
        picture.text(_font, kLeftColumn, baseline, c.label, ink);
        if (c.underline >= 0) {
            // The underline is a byte offset, so its position is the width of the text before it
            // and its length that of one whole UTF-8 character.
            const std::size_t u = std::size_t(c.underline);
            const int ux = kLeftColumn + textWidth(_font, c.label.substr(0, u));
            const int uw = textWidth(_font, c.label.substr(u, popupMenuCharLength(c.label, u)));
            picture.fill(ux, baseline + 2, uw, 1, ink);
        }
        if (!c.shortcut.empty())
            picture.text(_font, l.width - kRightPadding - textWidth(_font, c.shortcut), baseline, c.shortcut, ink);
        const double mid = row.top + row.height / 2;
        if (e.state & pw::MFS_CHECKED) {
            const LineStyle pen(colour(ink), 2.0);
            canvas.drawLine(GuiVec2(8, mid), GuiVec2(11, mid + 3), pen);
            canvas.drawLine(GuiVec2(11, mid + 3), GuiVec2(17, mid - 4), pen);
        }
        if (e.subMenu)
            canvas.fillConvexPolygon({GuiVec2(l.width - 12, mid - 4), GuiVec2(l.width - 8, mid),
                                      GuiVec2(l.width - 12, mid + 4)},
                                     colour(ink));
    }
    picture.putAsBackground(_d, level.window);
}

int Tracker::levelAt(int rx, int ry) const
{
    // Deepest level first, so a submenu wins where it overlaps its parent. The extra 2 covers the
    // one-pixel window border on both sides, which X does not count in the width and height.
    for (std::size_t i = _levels.size(); i-- > 0;) {
        const Level& l = _levels[i];
        if (rx >= l.x && ry >= l.y && rx < l.x + l.layout.width + 2 && ry < l.y + l.layout.height + 2)
            return int(i);
    }
    return -1;
}

void Tracker::setHot(std::size_t level, int row)
{
    Level& l = _levels[level];
    // Leaving early keeps an open submenu while the pointer moves within its parent row; any other
    // row closes the deeper levels.
    if (l.hot == row)
        return;
    l.hot = row;
    closeFrom(level + 1);
    draw(l);
}

void Tracker::openSubmenuOfHot(std::size_t level)
{
    const Level& l = _levels[level];
    if (l.hot < 0 || !selectable(l.entries[std::size_t(l.hot)]) || !l.entries[std::size_t(l.hot)].subMenu)
        return;
    // The submenu is already open. Without this test each pointer movement over the row would open
    // another copy.
    if (_levels.size() > level + 1)
        return;
    open(l.entries[std::size_t(l.hot)].subMenu, l.x + l.layout.width, l.y + l.layout.rows[std::size_t(l.hot)].top);
}

std::uint32_t Tracker::commandOfHot(const Level& level) const
{
    if (level.hot < 0)
        return 0;
    const pw::MenuEntry& e = level.entries[std::size_t(level.hot)];
    return selectable(e) && !e.subMenu ? e.id : 0;
}

// Moves to the next selectable row, wrapping at the ends; with no hot row it starts from the first
// or last. Adding n keeps the remainder positive: with 4 rows, going up from 0 gives (0 - 1 + 4) %
// 4 = 3. At most n rows are tried, so a menu with nothing selectable ends unchanged.
void Tracker::step(std::size_t level, int direction)
{
    Level& l = _levels[level];
    const int n = int(l.entries.size());
    int row = l.hot;
    for (int k = 0; k < n; ++k) {
        row = row < 0 ? (direction > 0 ? 0 : n - 1) : (row + direction + n) % n;
        if (selectable(l.entries[std::size_t(row)])) {
            setHot(level, row);
            return;
        }
    }
}

// Returns true when tracking is over, with result holding the chosen command, or 0 if the menu was
// dismissed.
bool Tracker::handle(const XEvent& ev, std::uint32_t& result)
{
    switch (ev.type) {
    case Expose:
        // The background holds the picture.
        return false;
    case MotionNotify: {
        _armed = true;
        const int at = levelAt(ev.xmotion.x_root, ev.xmotion.y_root);
        if (at < 0)
            return false;
        Level& l = _levels[std::size_t(at)];
        setHot(std::size_t(at), l.layout.rowAt(ev.xmotion.x_root - l.x, ev.xmotion.y_root - l.y));
        openSubmenuOfHot(std::size_t(at));
        return false;
    }
    case ButtonPress:
        // A press outside every open level dismisses the menu.
        if (levelAt(ev.xbutton.x_root, ev.xbutton.y_root) < 0) {
            result = 0;
            return true;
        }
        _armed = true;
        return false;
    case ButtonRelease: {
        const int at = levelAt(ev.xbutton.x_root, ev.xbutton.y_root);
        // The release of the click that opened the menu chooses nothing.
        if (at < 0 || !_armed)
            return false;
        Level& l = _levels[std::size_t(at)];
        l.hot = l.layout.rowAt(ev.xbutton.x_root - l.x, ev.xbutton.y_root - l.y);
        // Separators, greyed entries and submenu entries give 0 here, and the menu stays open.
        result = commandOfHot(l);
        return result != 0;
    }
    case KeyPress: {
        // Index 0 is the key without Shift, so letters arrive in lower case; that is why the
        // caption's letter is lowered before comparing.
        const KeySym sym = XLookupKeysym(const_cast<XKeyEvent*>(&ev.xkey), 0);
        // Keys act on the deepest level. There is always one, since the branches below close a
        // level only when top is above 0.
        const std::size_t top = _levels.size() - 1;
        if (sym == XK_Escape) {
            if (top == 0) {
                if (_barMenu)
                    s_barExit = MenuBarExit::Escape;
                result = 0;
                return true;
            }
            closeFrom(top);
        } else if (sym == XK_Down) {
            step(top, 1);
        } else if (sym == XK_Up) {
            step(top, -1);
        } else if (sym == XK_Right) {
            // Opens the submenu and marks its first selectable row. If none opened, a menu-bar
            // menu ends and reports Right through s_barExit, while any other menu stays as it is.
            openSubmenuOfHot(top);
            if (_levels.size() > top + 1) {
                step(top + 1, 1);
            } else if (_barMenu) {
                s_barExit = MenuBarExit::Right;
                result = 0;
                return true;
            }
        } else if (sym == XK_Left) {
            if (top > 0) {
                closeFrom(top);
            } else if (_barMenu) {
                s_barExit = MenuBarExit::Left;
                result = 0;
                return true;
            }
        } else if (sym == XK_Return || sym == XK_KP_Enter) {
            result = commandOfHot(_levels[top]);
            if (result)
                return true;
            openSubmenuOfHot(top);
        } else if (sym < 0x80 && std::isalnum(int(sym))) {
            // The underlined letter chooses its entry.
            Level& l = _levels[top];
            for (std::size_t i = 0; i < l.entries.size(); ++i) {
                const Caption c = captionOf(l.entries[i].text);
                if (c.underline >= 0 && selectable(l.entries[i]) &&
                    static_cast<unsigned char>(c.label[std::size_t(c.underline)]) < 0x80 &&
                    std::tolower(static_cast<unsigned char>(c.label[std::size_t(c.underline)])) == int(sym)) {
                    setHot(top, int(i));
                    result = commandOfHot(l);
                    if (result)
                        return true;
                    openSubmenuOfHot(top);
                    // Needed for more than the first match: opening the submenu may have moved the
                    // levels, so l must not be touched again.
                    break;
                }
            }
        }
        return false;
    }
    default:
        return false;
    }
}

// Picks out events for the menu's windows, leaving the rest in Xlib's queue for the program's own
// loop. Xlib calls it while searching that queue, so it must not call Xlib itself.
Bool isOurs(pw::Display*, XEvent* ev, XPointer arg)
{
    const auto* levels = reinterpret_cast<const std::vector<Level>*>(arg);
    for (const Level& l : *levels)
        if (ev->xany.window == l.window)
            return True;
    return False;
}

std::uint32_t Tracker::run()
{
    _font = drawnTextFont();
    open(_request.menu, _request.x, _request.y);
    if (_levels.front().entries.empty()) {
        closeFrom(0);
        return 0;
    }
    // The first level holds the grabs because it stays open until the end, while submenus come and
    // go.
    const ::Window grabWindow = _levels.front().window;
    // A pointer grab fails on a window that is not viewable, so the server must have handled the
    // map request first.
    XSync(_d, False);
    // The grab fails while another client still holds one (the click that opened the menu): retry.
    for (int i = 0; i < 50; ++i) {
        // Up to 50 tries 10 ms apart, about half a second, after which the menu goes on without
        // the grab. With owner_events False, events are reported against the grab window even over
        // a submenu, so handle() finds the level from root coordinates.
        if (XGrabPointer(_d, grabWindow, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                         GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess)
            break;
        ::poll(nullptr, 0, 10);
    }
    XGrabKeyboard(_d, grabWindow, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    // Said only now, once the grabs have their answers: a key pressed from here on reaches the menu.
    s_openWindow = grabWindow;
    XFlush(_d);

    std::uint32_t result = 0;
    for (bool done = false; !done;) {
        XEvent ev;
        if (XCheckIfEvent(_d, &ev, &isOurs, reinterpret_cast<XPointer>(&_levels))) {
            done = handle(ev, result);
            continue;
        }
        // Sends pending drawing before sleeping. The wait ends on new data or after 200 ms, and
        // XEventsQueued then reads what has arrived into the queue for the next search.
        XFlush(_d);
        pollfd fd{ConnectionNumber(_d), POLLIN, 0};
        if (::poll(&fd, 1, 200) < 0)
            break;
        XEventsQueued(_d, QueuedAfterReading);
    }
    XUngrabPointer(_d, CurrentTime);
    XUngrabKeyboard(_d, CurrentTime);
    // Cleared before the window is destroyed, so openDrawnMenuWindow() does not go on naming it.
    s_openWindow = 0;
    closeFrom(0);
    XFlush(_d);
    return result;
}

} // namespace

// Takes coordinates relative to the menu. Separators, the strips above and below the rows and
// points outside give -1.
int PopupMenuLayout::rowAt(int x, int y) const
{
    if (x < 0 || x >= width)
        return -1;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (y >= rows[i].top && y < rows[i].top + rows[i].height)
            return rows[i].separator ? -1 : int(i);
    return -1;
}

// Makes one row per entry, in the same order, with 3 pixels above and below. An entry, a separator
// and an entry with line height 13 get tops 3, 24 and 31 and a total height of 55. A widest
// caption of 100 gives 26 + 100 + 18 + 8 = 152; the minimum width is 120.
PopupMenuLayout layoutPopupMenu(const std::vector<pw::MenuEntry>& entries, int lineHeight, int widestCaption)
{
    PopupMenuLayout l;
    int y = 3;
    for (const pw::MenuEntry& e : entries) {
        PopupMenuLayout::Row row;
        row.top = y;
        row.separator = e.type == pw::MFT_SEPARATOR;
        row.height = row.separator ? kSeparatorHeight : lineHeight + kRowPadding;
        y += row.height;
        l.rows.push_back(row);
    }
    l.height = y + 3;
    l.width = std::max(120, kLeftColumn + widestCaption + kRightPadding + 8);
    return l;
}

// Returns the chosen command, or 0 when the menu was dismissed or could not be shown for lack of a
// display or a valid menu.
std::uint32_t trackDrawnPopupMenu(const pw::TrackRequest& request)
{
    pw::Display* d = pw::display();
    if (!d || !pw::isMenu(request.menu))
        return 0;
    // The menu's loop reads its own windows only: a tip left up would stay over its entries.
    GenericViewportWin32::hideAllToolTips();
    return Tracker(d, request).run();
}

void openNextAsMenuBarMenu()
{
    s_nextIsBarMenu = true;
}

MenuBarExit takeMenuBarExit()
{
    const MenuBarExit exit = s_barExit;
    // Reading the exit resets it, so each one is reported once. The flag below is cleared too, in
    // case tracking returned before a Tracker could take it; otherwise the next unrelated popup
    // would behave as a menu-bar menu.
    s_barExit = MenuBarExit::Closed;
    s_nextIsBarMenu = false;
    return exit;
}

unsigned long openDrawnMenuWindow()
{
    return s_openWindow;
}

void installDrawnPopupMenus()
{
    pw::setDefaultMenuTracker([](const pw::TrackRequest& r) { return trackDrawnPopupMenu(r); });
}

} // namespace oru::gui
