/*
 * Runs a modal message box in a plain Xlib window and returns the chosen answer. show() fills a
 * Box, lets layout() work out the size, creates and registers the window, then pumps messages
 * until the box has an answer. Input arrives in Box::windowProc, which changes the focus, pressed
 * and answer fields and repaints from them. An answer of 0 means that the box is still open, so
 * choosing a button, cancelling and quitting all end the loop by storing another value.
 */
#include "gui/x11/MessageBoxX11.h"

#include "debug/Log.h"
#include "eos/DisplayMonitorInfo.h"
#include "eos/XPropertyReader.h"
#include "gui/x11/GenericViewportWin32.h"
#include "gui/x11/WindowWin32.h"
#include "platform/x11/InputTranslation.h"
#include "platform/x11/WindowIdentity.h"
#include "platform/x11/WindowStacking.h"
#include "platform/x11/X11Display.h"
#include "text/Utf.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <string>

namespace oru::gui {

namespace pw = platform::x11;

namespace {

// layout() measures these labels and paint() draws them, so both have to take them from here for
// the buttons to fit their text.
const char* answerLabel(int answer)
{
    switch (answer) {
    case MbAnswerOk:
        return "OK";
    case MbAnswerCancel:
        return "Cancel";
    case MbAnswerYes:
        return "Yes";
    case MbAnswerNo:
        return "No";
    case MbAnswerIgnore:
        return "Ignore";
    case MbAnswerRetry:
        return "Retry";
    case MbAnswerAbort:
        return "Abort";
    default:
        return "Continue";
    }
}

// The core font speaks Latin-1: other characters show as '?'.
std::string toLatin1(const std::string& utf8)
{
    // After this each character is one byte, which textWidth() and XDrawString rely on when they
    // take the byte count as the character count.
    return text::utf8ToLatin1Replacing(utf8, '?');
}

// Drops every carriage return, so "a\r\nb" gives "a" and "b". The last line is added even when
// empty: an empty text gives one empty line, and the result never has zero lines.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    lines.push_back(line);
    return lines;
}

// The pixel value of a 0xRRGGBB colour in the default colormap. Multiplying by 257 spreads 8 bits
// over X's 16-bit range: 0xFF becomes 0xFFFF and 0x45 becomes 0x4545. If the colour can't be
// allocated, one with any channel at 0x80 or above turns white and the rest black, so light text
// stays readable on the dark background.
unsigned long pixelOf(pw::Display* d, unsigned rgb)
{
    XColor color{};
    color.red = std::uint16_t(((rgb >> 16) & 0xFF) * 257);
    color.green = std::uint16_t(((rgb >> 8) & 0xFF) * 257);
    color.blue = std::uint16_t((rgb & 0xFF) * 257);
    const int screen = DefaultScreen(d);
    if (XAllocColor(d, DefaultColormap(d, screen), &color))
        return color.pixel;
    return (rgb & 0x808080) ? WhitePixel(d, screen) : BlackPixel(d, screen);
}

// A window manager that follows the EWMH convention sets this root property to a window of its
// own. A missing or zero value counts as no manager, and show() then makes the box draw its own
// caption.
bool hasWindowManager(pw::Display* d)
{
    const auto check = eos::readCheckedXProperty(
        d, DefaultRootWindow(d), Atom(pw::atom("_NET_SUPPORTING_WM_CHECK")), 1, "_NET_SUPPORTING_WM_CHECK",
        [](const eos::XPropertyValue& v) { return eos::xPropertyWord(v, XA_WINDOW); });
    return check && *check != 0;
}

// State and window procedure of one open box. It is registered by address, so it must be
// unregistered before it goes out of scope; the GC, fonts and window it points to are released by
// show(), not here.
struct Box : pw::WindowProc
{
    pw::Display* d = nullptr;
    ::Window handle = 0;
    GC gc = nullptr;
    XFontStruct* font = nullptr;
    std::vector<std::string> lines;
    std::vector<int> answers;
    std::vector<XRectangle> buttons;
    // 0 when the button set has no cancelling answer; storing it in answer then leaves the box
    // open.
    int cancelAnswer = 0;
    // Index into answers and buttons, which run in parallel; the first button has the focus at the
    // start.
    int focus = 0;
    // Index of the button the mouse went down on, or -1 when there is none.
    int pressed = -1;
    int answer = 0;
    // 0 draws no icon and reserves no room for one; other values pick the character from the table
    // in paint().
    int icon = 0;
    bool focused = false;
    int width = 0, height = 0;
    // Where no window manager draws a title bar the box shows its caption itself.
    std::string caption;
    // Stays 0 without a caption, and paint() takes that as the sign to draw no caption bar.
    int captionHeight = 0;
    XFontStruct* bold = nullptr;
    unsigned long background = 0, text = 0, buttonFace = 0, accent = 0, border = 0, captionFace = 0,
                  glyph = 0;

    // The fixed numbers here and in textWidth() stand in when no font could be loaded, so that
    // layout() still gives a usable size.
    int lineHeight() const { return font ? font->ascent + font->descent : 13; }
    int textWidth(const std::string& s) const
    {
        return font ? XTextWidth(font, s.data(), int(s.size())) : int(s.size()) * 7;
    }

    // Needs the icon, lines, answers, fonts and caption to be set, and must run before the window
    // is created from width and height. Without a font, the line "Hello" with OK and Cancel gives
    // buttons of 80 by 25, a row of 168, the minimum width of 240 and a height of 16 + 16 + 18 +
    // 25 + 16 = 91. The buttons then start at x 56 and 144, and the last one ends at 224, one
    // margin from the right edge.
    void layout()
    {
        const int margin = 16, iconSize = icon ? 32 : 0, gap = icon ? 14 : 0;
        int textW = 0;
        for (const auto& l : lines)
            textW = std::max(textW, textWidth(l));
        const int textH = int(lines.size()) * (lineHeight() + 3);
        // All buttons share one width: that of the widest label plus 12 pixels on each side, but
        // at least 80.
        int buttonW = 80;
        for (int a : answers)
            buttonW = std::max(buttonW, textWidth(answerLabel(a)) + 24);
        const int buttonH = lineHeight() + 12;
        const int rowW = int(answers.size()) * buttonW + (int(answers.size()) - 1) * 8;
        width = std::max({margin * 2 + iconSize + gap + textW, margin * 2 + rowW, 240});
        if (!caption.empty())
            captionHeight = lineHeight() + 12;
        height = captionHeight + margin + std::max(iconSize, textH) + 18 + buttonH + margin;
        int x = width - margin - rowW;
        buttons.clear();
        for (std::size_t i = 0; i < answers.size(); ++i) {
            buttons.push_back(XRectangle{short(x), short(height - margin - buttonH), (unsigned short)buttonW,
                                         (unsigned short)buttonH});
            x += buttonW + 8;
        }
    }

    // Redraws the whole box from its fields, back to front, so callers just change a field and
    // call it. Every shape sets the foreground first, since one GC serves them all.
    void paint()
    {
        XSetForeground(d, gc, background);
        XFillRectangle(d, handle, gc, 0, 0, unsigned(width), unsigned(height));
        const int margin = 16;
        if (captionHeight) {
            XSetForeground(d, gc, captionFace);
            XFillRectangle(d, handle, gc, 0, 0, unsigned(width), unsigned(captionHeight));
            XSetForeground(d, gc, text);
            // XDrawString places text by its baseline. With a bar of 25, an ascent of 11 and a
            // descent of 2, the baseline is (25 + 9) / 2 = 17, which leaves 6 pixels above and
            // below the text.
            XDrawString(d, handle, gc, margin / 2 + 2,
                        (captionHeight + (font ? font->ascent - font->descent : 9)) / 2, caption.data(),
                        int(caption.size()));
        }
        XSetForeground(d, gc, border);
        // XDrawRectangle reaches one pixel beyond the width and height it is given, hence the
        // minus one to keep the right and bottom edges inside the window.
        XDrawRectangle(d, handle, gc, 0, 0, unsigned(width - 1), unsigned(height - 1));
        const int top = captionHeight + margin;
        int textX = margin;
        if (icon) {
            static const char glyphs[] = {' ', 'i', '?', '!', 'x'};
            XSetForeground(d, gc, accent);
            // Arc angles are in 64ths of a degree, so this is a full circle.
            XFillArc(d, handle, gc, margin, top, 32, 32, 0, 360 * 64);
            XSetForeground(d, gc, glyph);
            const char g = glyphs[std::clamp(icon, 0, 4)];
            if (bold)
                XSetFont(d, gc, bold->fid);
            const int gw = bold ? XTextWidth(bold, &g, 1) : textWidth(std::string(1, g));
            const int ga = bold ? bold->ascent - bold->descent : 9;
            XDrawString(d, handle, gc, margin + 16 - gw / 2, top + 16 + ga / 2, &g, 1);
            // The message text and button labels use the same GC, so the ordinary font has to come
            // back after the bold character.
            if (font)
                XSetFont(d, gc, font->fid);
            textX += 32 + 14;
        }
        XSetForeground(d, gc, text);
        int y = top + (font ? font->ascent : 11);
        for (const auto& l : lines) {
            XDrawString(d, handle, gc, textX, y, l.data(), int(l.size()));
            y += lineHeight() + 3;
        }
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const XRectangle& r = buttons[i];
            XSetForeground(d, gc, int(i) == pressed ? accent : buttonFace);
            XFillRectangle(d, handle, gc, r.x, r.y, r.width, r.height);
            // The focused button gets an accent frame two pixels thick, made of this rectangle and
            // a second one a pixel further in.
            XSetForeground(d, gc, int(i) == focus ? accent : text);
            XDrawRectangle(d, handle, gc, r.x, r.y, r.width - 1u, r.height - 1u);
            if (int(i) == focus)
                XDrawRectangle(d, handle, gc, r.x + 1, r.y + 1, r.width - 3u, r.height - 3u);
            const char* label = answerLabel(answers[i]);
            const std::string s(label);
            XSetForeground(d, gc, text);
            XDrawString(d, handle, gc, r.x + (r.width - textWidth(s)) / 2,
                        r.y + (r.height + (font ? font->ascent - font->descent : 9)) / 2, s.data(),
                        int(s.size()));
        }
        XFlush(d);
    }

    // The right and bottom edges are exclusive: a button at x 56 with width 80 takes 56 to 135.
    // The gaps between buttons give -1.
    int buttonAt(int x, int y) const
    {
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const XRectangle& r = buttons[i];
            if (x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height)
                return int(i);
        }
        return -1;
    }

    std::intptr_t windowProc(const pw::Message& msg) override
    {
        switch (msg.message) {
        case pw::WM_PAINT:
            // Exposed means mapped: the box can take the keyboard now.
            if (!focused) {
                // X reports an error when the focus is set to a window that is not viewable, so
                // this waits for the first paint. The flag keeps later exposures from pulling the
                // focus back.
                XSetInputFocus(d, handle, RevertToParent, CurrentTime);
                focused = true;
            }
            paint();
            break;
        case pw::WM_SETFOCUS:
            pw::focusWindow(handle, handle, static_cast<unsigned long>(msg.lParam), msg.wParam != 0);
            break;
        case pw::WM_CLOSE:
            answer = cancelAnswer;
            break;
        case pw::WM_KEYDOWN:
            if (msg.wParam == 13 || msg.wParam == 32)
                answer = answers[std::size_t(focus)];
            else if (msg.wParam == 27)
                answer = cancelAnswer;
            else if (msg.wParam == 9 || msg.wParam == 39 || msg.wParam == 37) {
                const int n = int(answers.size());
                // Wraps at both ends. Going back adds n - 1 instead of subtracting 1, because % of
                // a negative number is negative in C++: with three buttons, 0 goes back to 2, and
                // 2 goes forward to 0.
                focus = (focus + (msg.wParam == 37 ? n - 1 : 1)) % n;
                paint();
            }
            break;
        case pw::WM_LBUTTONDOWN:
            pressed = buttonAt(msg.x, msg.y);
            paint();
            break;
        case pw::WM_LBUTTONUP: {
            const int b = buttonAt(msg.x, msg.y);
            // A button counts only if press and release are both on it, so the user can still
            // slide off to change their mind.
            if (b >= 0 && b == pressed)
                answer = answers[std::size_t(b)];
            pressed = -1;
            paint();
            break;
        }
        default:
            break;
        }
        return 0;
    }
};

} // namespace

// The list is never empty; the focus arithmetic and the quit case in show() depend on that.
std::vector<int> MessageBoxX11::answersOf(int buttons)
{
    switch (buttons) {
    case MbOkCancel:
        return {MbAnswerOk, MbAnswerCancel};
    case MbYesNo:
        return {MbAnswerYes, MbAnswerNo};
    case MbYesNoCancel:
        return {MbAnswerYes, MbAnswerNo, MbAnswerCancel};
    case MbAbortRetryIgnore:
        return {MbAnswerAbort, MbAnswerRetry, MbAnswerIgnore};
    default:
        return {MbAnswerOk};
    }
}

int MessageBoxX11::cancelAnswerOf(int buttons)
{
    switch (buttons) {
    case MbOkCancel:
    case MbYesNoCancel:
        return MbAnswerCancel;
    case MbYesNo:
    case MbAbortRetryIgnore:
        return 0;
    default:
        // Matches the default of answersOf(): an unknown set shows OK alone, and Escape then
        // answers OK.
        return MbAnswerOk;
    }
}

// Blocks until the box closes. Returns 0 when there is no display, or when waiting for messages
// fails before an answer is given.
int MessageBoxX11::show(int icon, int buttons, const text::FastString& caption,
                        const text::FastString& message, Window* parent)
{
    pw::Display* d = pw::display();
    if (!d) {
        ORU_LOG(debug::LogError, "No X display for the message box '%*'") % caption;
        return 0;
    }
    Box box;
    box.d = d;
    box.icon = icon >= MbIconInformation && icon <= MbIconError ? icon : 0;
    box.lines = splitLines(toLatin1(message.toStdString()));
    box.answers = answersOf(buttons);
    box.cancelAnswer = cancelAnswerOf(buttons);
    // XLoadQueryFont gives null for a font the server lacks, so the common alias "fixed" is tried
    // next. The box still works if both fail, and paint() uses the ordinary font if the bold one
    // is missing.
    box.font = XLoadQueryFont(d, "-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso8859-1");
    if (!box.font)
        box.font = XLoadQueryFont(d, "fixed");
    box.bold = XLoadQueryFont(d, "-misc-fixed-bold-r-normal--18-*-*-*-*-*-iso8859-1");
    if (!hasWindowManager(d))
        box.caption = toLatin1(caption.toStdString());
    box.layout();

    const int screen = DefaultScreen(d);
    const ::Window root = RootWindow(d, screen);
    box.background = pixelOf(d, 0x454545);
    box.text = pixelOf(d, 0xE6E6E6);
    box.buttonFace = pixelOf(d, 0x555555);
    box.border = pixelOf(d, 0x707070);
    box.captionFace = pixelOf(d, 0x2C2C2C);
    box.glyph = pixelOf(d, 0x1E1E1E);
    box.accent = pixelOf(d, 0xD08A3C);

    // Centred on the owner where it is shown, else on the screen; wholly on that screen.
    auto* owner = dynamic_cast<WindowWin32*>(parent);
    eos::DisplayMonitorInfo m = eos::DisplayMonitorInfo::primary();
    math::Recti ref = m.workRect;
    if (owner && owner->isVisible()) {
        ref = math::Recti(owner->position().x, owner->position().y, owner->size().x, owner->size().y);
        // The owner's own monitor replaces the primary one as the area to fit into; if none is
        // found, the box is still centred on the owner but fitted into the primary work area.
        if (const eos::DisplayMonitorInfo ownerScreen = eos::DisplayMonitorInfo::fromRect(ref);
            ownerScreen.isValid)
            m = ownerScreen;
    }
    const math::Recti placed =
        eos::fitIntoArea(m.workRect,
                         math::Recti((ref.xmin() + ref.xmax()) / 2 - box.width / 2,
                                     (ref.ymin() + ref.ymax()) / 2 - box.height / 2, box.width, box.height),
                         math::Vec2i(box.width, box.height));
    const int x = placed.xmin(), y = placed.ymin();

    XSetWindowAttributes a{};
    a.background_pixel = box.background;
    a.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                   StructureNotifyMask | FocusChangeMask;
    box.handle = XCreateWindow(d, root, x, y, unsigned(box.width), unsigned(box.height), 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &a);
    const std::string title = toLatin1(caption.toStdString());
    XStoreName(d, box.handle, title.c_str());
    pw::setWindowIdentity(box.handle, pw::WindowType::Dialog);
    // With WM_DELETE_WINDOW the window manager sends a message when the box is closed instead of
    // cutting the client's connection; WM_TAKE_FOCUS lets it offer the keyboard focus.
    Atom protocols[] = {Atom(pw::atom("WM_DELETE_WINDOW")), Atom(pw::atom("WM_TAKE_FOCUS"))};
    XSetWMProtocols(d, box.handle, protocols, 2);
    XWMHints wmHints{};
    wmHints.flags = InputHint;
    wmHints.input = True;
    XSetWMHints(d, box.handle, &wmHints);
    XSizeHints hints{};
    // Equal minimum and maximum sizes make the box fixed in size, since layout() runs once and
    // nothing follows a resize.
    hints.flags = PPosition | PMinSize | PMaxSize;
    hints.x = x;
    hints.y = y;
    hints.min_width = hints.max_width = box.width;
    hints.min_height = hints.max_height = box.height;
    XSetWMNormalHints(d, box.handle, &hints);
    box.gc = XCreateGC(d, box.handle, 0, nullptr);
    if (box.font)
        XSetFont(d, box.gc, box.font->fid);

    // Modal: the program's other windows take no input while the box is open.
    GenericViewportWin32::hideAllToolTips();
    // Records just the windows that were enabled, so that those already disabled, for instance by
    // an outer modal box, stay disabled when this one closes.
    std::vector<pw::Hwnd> disabled;
    for (pw::Hwnd w : pw::topLevelWindows())
        if (pw::isWindowEnabled(w)) {
            pw::enableWindow(w, false);
            disabled.push_back(w);
        }
    // Registered before mapping, so that the first exposure already finds the box's window
    // procedure.
    pw::registerWindow(box.handle, &box);
    if (owner)
        pw::setTransientFor(box.handle, owner->handle());
    XMapRaised(d, box.handle);
    XFlush(d);

    while (box.answer == 0) {
        // On quit a set without a cancelling answer takes its last button: No for Yes/No, Ignore
        // for Abort/Retry/Ignore.
        if (!_app->processMessages(box.handle)) {
            // WM_QUIT (posted again for the outer loop) closes the box as cancelled.
            box.answer = box.cancelAnswer ? box.cancelAnswer : box.answers.back();
            break;
        }
        // The answer is tested again because processMessages may just have set it; waiting then
        // would hold the finished box open until another message came.
        if (box.answer == 0 && !_app->waitForMessage())
            break;
    }

    // Ends delivery to the Box, which lives on this stack frame, before its GC, fonts and window
    // are released.
    pw::unregisterWindow(box.handle);
    for (pw::Hwnd w : disabled)
        pw::enableWindow(w, true);
    XFreeGC(d, box.gc);
    if (box.font)
        XFreeFont(d, box.font);
    if (box.bold)
        XFreeFont(d, box.bold);
    XDestroyWindow(d, box.handle);
    XFlush(d);
    return box.answer;
}

} // namespace oru::gui
