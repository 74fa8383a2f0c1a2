/*
 * Key presses and preedit callbacks of XIM become the composition messages of one window. The
 * process shares a single XIM and one input style, both settled by the first openIm, and each
 * XimInputMethod adds its own input context on top. The free callback functions unpack Xlib's
 * structures and forward to the object, which updates its composition, feedback and caret and only
 * then sends a message. That order matters because the sender delivers at once and the receiver
 * reads the new state back through the accessors.
 */
#include "gui/x11/InputMethod.h"

#include "debug/Log.h"
#include "gui/x11/ViewportMessages.h"
#include "platform/x11/X11Display.h"
#include "text/Utf.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace oru::gui {

namespace pw = platform::x11;

namespace {

// One input method per display, opened on first use and kept: closing it under live input
// contexts is not allowed.
XIM s_im = nullptr;
// Set before the attempt, so a failed opening is remembered too and later calls return null
// without trying again.
bool s_imTried = false;
// Zero until openIm has picked a style; every context is created with this one value.
XIMStyle s_style = 0;

XIM openIm()
{
    if (s_imTried)
        return s_im;
    s_imTried = true;
    pw::Display* d = pw::display();
    if (!d)
        return nullptr;
    XSetLocaleModifiers("");
    s_im = XOpenIM(d, nullptr, nullptr, nullptr);
    if (!s_im) {
        // The built-in method still turns keys into text.
        XSetLocaleModifiers("@im=none");
        s_im = XOpenIM(d, nullptr, nullptr, nullptr);
    }
    if (!s_im) {
        ORU_LOG(debug::LogInfo, "No X input method: keys give their own text");
        return nullptr;
    }
    XIMStyles* styles = nullptr;
    // XGetIMValues returns null on success and otherwise the name of the argument it could not
    // supply.
    if (!XGetIMValues(s_im, XNQueryInputStyle, &styles, nullptr) && styles) {
        // A composition that the text widget draws itself, else the method's own window.
        const XIMStyle wanted[] = {XIMPreeditCallbacks | XIMStatusNothing, XIMPreeditNothing | XIMStatusNothing,
                                   XIMPreeditNone | XIMStatusNone};
        // The outer loop runs over the wishes, so their order decides and not the order in which
        // the method lists its styles.
        for (XIMStyle w : wanted) {
            for (unsigned short i = 0; i < styles->count_styles && !s_style; ++i)
                if (styles->supported_styles[i] == w)
                    s_style = w;
            if (s_style)
                break;
        }
        XFree(styles);
    }
    // Reached when the query fails or none of the wanted styles is offered; creating the context
    // may then still fail, which create reports as null.
    if (!s_style)
        s_style = XIMPreeditNothing | XIMStatusNothing;
    return s_im;
}

// What the Xutf8 calls and the preedit callbacks hand over is UTF-8.
std::vector<char32_t> decode(const char* s, std::size_t n)
{
    const std::u32string text = text::utf8ToUtf32Replacing(std::string_view(s, n));
    return std::vector<char32_t>(text.begin(), text.end());
}

text::FastString32 toText(const std::vector<char32_t>& cps)
{
    return text::FastString32(cps.data(), cps.size());
}

// XIM keeps its callbacks under one type whatever their real signature.
template <class F> XIMProc asProc(F f)
{
    return reinterpret_cast<XIMProc>(reinterpret_cast<void (*)()>(f));
}

XimInputMethod* self(XPointer client)
{
    // The pointer is the `this` given to the callbacks in the constructor, so the object must
    // outlive its context.
    return reinterpret_cast<XimInputMethod*>(client);
}

int onPreeditStart(XIC, XPointer client, XPointer)
{
    self(client)->preeditStart();
    // No limit on the composition's length.
    return -1;
}

void onPreeditDone(XIC, XPointer client, XPointer)
{
    self(client)->preeditDone();
}

void onPreeditDraw(XIC, XPointer client, XPointer data)
{
    const auto* draw = reinterpret_cast<const XIMPreeditDrawCallbackStruct*>(data);
    std::vector<char32_t> text;
    std::vector<unsigned long> feedback;
    // A null text means a pure deletion: both vectors stay empty and preeditDraw only erases the
    // given range.
    if (draw->text) {
        if (draw->text->encoding_is_wchar) {
            if (draw->text->string.wide_char)
                for (unsigned short i = 0; i < draw->text->length; ++i)
                    text.push_back(char32_t(draw->text->string.wide_char[i]));
        } else if (draw->text->string.multi_byte) {
            const char* s = draw->text->string.multi_byte;
            text = decode(s, std::char_traits<char>::length(s));
        }
        for (unsigned short i = 0; i < draw->text->length; ++i)
            feedback.push_back(draw->text->feedback ? draw->text->feedback[i] : 0);
    }
    // Decoding may give another count than the announced length, so the feedback is cut or padded
    // to one entry per code point.
    feedback.resize(text.size(), 0);
    self(client)->preeditDraw(draw->caret, draw->chg_first, draw->chg_length, text, feedback);
}

void onPreeditCaret(XIC, XPointer client, XPointer data)
{
    auto* caret = reinterpret_cast<XIMPreeditCaretCallbackStruct*>(data);
    if (caret->direction == XIMAbsolutePosition)
        self(client)->preeditCaret(caret->position);
}

} // namespace

InputMethod::~InputMethod() = default;

// Opens the shared method first because the constructor relies on s_im and s_style. A constructor
// cannot return failure, so a null _ic stands for it and the object is dropped here.
std::unique_ptr<XimInputMethod> XimInputMethod::create(unsigned long window, const Sender& send)
{
    if (!openIm())
        return nullptr;
    std::unique_ptr<XimInputMethod> m(new XimInputMethod(window, send));
    if (!m->_ic)
        return nullptr;
    return m;
}

XimInputMethod::XimInputMethod(unsigned long window, const Sender& send) : _window(window), _send(send)
{
    XIC ic = nullptr;
    if (s_style & XIMPreeditCallbacks) {
        // The nested list holds only pointers to these structures, so they must stay alive until
        // XCreateIC has returned.
        XIMCallback start{reinterpret_cast<XPointer>(this), asProc(onPreeditStart)};
        XIMCallback done{reinterpret_cast<XPointer>(this), asProc(onPreeditDone)};
        XIMCallback draw{reinterpret_cast<XPointer>(this), asProc(onPreeditDraw)};
        XIMCallback caret{reinterpret_cast<XPointer>(this), asProc(onPreeditCaret)};
        XVaNestedList preedit =
            XVaCreateNestedList(0, XNPreeditStartCallback, &start, XNPreeditDoneCallback, &done,
                                XNPreeditDrawCallback, &draw, XNPreeditCaretCallback, &caret, nullptr);
        ic = XCreateIC(s_im, XNInputStyle, s_style, XNClientWindow, Window(window), XNFocusWindow,
                       Window(window), XNPreeditAttributes, preedit, nullptr);
        // Frees the list alone; the callback structures are on the stack.
        XFree(preedit);
    } else {
        ic = XCreateIC(s_im, XNInputStyle, s_style, XNClientWindow, Window(window), XNFocusWindow,
                       Window(window), nullptr);
    }
    _ic = ic;
    if (!ic)
        return;
    // The window must also select the events the method needs for itself.
    unsigned long mask = 0;
    if (!XGetICValues(ic, XNFilterEvents, &mask, nullptr) && mask) {
        pw::Display* d = pw::display();
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, window, &a))
            XSelectInput(d, window, a.your_event_mask | long(mask));
    }
}

XimInputMethod::~XimInputMethod()
{
    if (_ic)
        XDestroyIC(static_cast<XIC>(_ic));
}

// Opens nothing by itself: before the first context is requested it returns false. After true the
// caller should drop the event, since the method has consumed it.
bool XimInputMethod::filterEvent(void* xevent)
{
    return s_im && XFilterEvent(static_cast<XEvent*>(xevent), None);
}

text::FastString32 XimInputMethod::compositionString() const
{
    return toText(_composition);
}

std::vector<std::uint32_t> XimInputMethod::clauseBoundaries() const
{
    // Runs of equal feedback are the clauses.
    std::vector<std::uint32_t> b;
    if (_composition.empty())
        return b;
    b.push_back(0);
    // Feedback of two equal values and a different third gives the boundaries 0, 2, 3: the start,
    // each change, and the length as the closing end.
    for (std::size_t i = 1; i < _feedback.size(); ++i)
        if (_feedback[i] != _feedback[i - 1])
            b.push_back(std::uint32_t(i));
    b.push_back(std::uint32_t(_composition.size()));
    return b;
}

void XimInputMethod::setEnabled(bool enabled)
{
    // Recorded even without a context, so isEnabled reports the wish.
    _enabled = enabled;
    if (!_ic)
        return;
    if (enabled)
        XSetICFocus(static_cast<XIC>(_ic));
    else
        XUnsetICFocus(static_cast<XIC>(_ic));
}

void XimInputMethod::completeComposition()
{
    if (!_ic || !_composing)
        return;
    // The reset hands back the pending text, or null, in memory that the caller must free.
    char* rest = Xutf8ResetIC(static_cast<XIC>(_ic));
    if (rest) {
        const std::vector<char32_t> text = decode(rest, std::char_traits<char>::length(rest));
        XFree(rest);
        if (!text.empty()) {
            // Stored before the message goes out, because the receiver fetches it with
            // resultString while handling it.
            _result = toText(text);
            _send(vpm::WM_IME_COMPOSITION, std::intptr_t(GCS_RESULTSTR));
        }
    }
    // The reset may already have run the done callback, which clears _composing; the test keeps
    // the end message from being sent twice.
    if (_composing)
        preeditDone();
}

void XimInputMethod::setSpot(math::Vec2i clientPoint, int lineHeight)
{
    if (!_ic || !(s_style & (XIMPreeditPosition | XIMPreeditCallbacks | XIMPreeditNothing)))
        return;
    // The spot is the lower edge of the line: a point at y = 100 with a line height of 16 gives
    // 116.
    XPoint spot{short(clientPoint.x), short(clientPoint.y + lineHeight)};
    XVaNestedList attributes = XVaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
    XSetICValues(static_cast<XIC>(_ic), XNPreeditAttributes, attributes, nullptr);
    XFree(attributes);
}

// Meant for key presses: with a context the text comes as UTF-8, without one from plain
// XLookupString.
text::FastString32 XimInputMethod::lookupString(const void* keyEvent)
{
    auto* ev = const_cast<XKeyEvent*>(static_cast<const XKeyEvent*>(keyEvent));
    char buffer[64];
    KeySym keysym = 0;
    Status status = 0;
    std::vector<char> text;
    int n = _ic ? Xutf8LookupString(static_cast<XIC>(_ic), ev, buffer, int(sizeof buffer), &keysym, &status)
                : XLookupString(ev, buffer, int(sizeof buffer), &keysym, nullptr);
    // On overflow n is the number of bytes needed and the buffer holds nothing usable, so the same
    // event is looked up again with room for all of it.
    if (_ic && status == XBufferOverflow) {
        text.resize(std::size_t(n));
        n = Xutf8LookupString(static_cast<XIC>(_ic), ev, text.data(), n, &keysym, &status);
    } else if (n > 0) {
        text.assign(buffer, buffer + n);
    }
    // The other statuses mean no text, only a keysym or nothing, and the buffer must not be read.
    if (_ic && status != XLookupChars && status != XLookupBoth)
        return text::FastString32();
    if (n <= 0)
        return text::FastString32();
    if (!_ic) {
        // Without a context the keysym's own text comes in Latin-1.
        std::vector<char32_t> latin1;
        // The cast prevents sign extension: byte 0xE9 must become U+00E9 and not 0xFFFFFFE9.
        for (int i = 0; i < n; ++i)
            latin1.push_back(static_cast<unsigned char>(text[std::size_t(i)]));
        return toText(latin1);
    }
    return toText(decode(text.data(), std::size_t(n)));
}

void XimInputMethod::sendComposition()
{
    _send(vpm::WM_IME_COMPOSITION, std::intptr_t(GCS_COMPSTR | GCS_COMPCLAUSE | GCS_CURSORPOS));
}

void XimInputMethod::preeditStart()
{
    _composing = true;
    _composition.clear();
    _feedback.clear();
    _caret = 0;
    _send(vpm::WM_IME_STARTCOMPOSITION, 0);
}

void XimInputMethod::preeditDone()
{
    // State is cleared before the message, so a receiver that asks isComposing during the end
    // message gets false.
    _composing = false;
    _composition.clear();
    _feedback.clear();
    _caret = 0;
    _send(vpm::WM_IME_ENDCOMPOSITION, 0);
}

void XimInputMethod::preeditDraw(int caret, int first, int length, const std::vector<char32_t>& text,
                                 const std::vector<unsigned long>& feedback)
{
    const std::size_t size = _composition.size();
    // The range is clamped to the present text: with 5 characters, first 3 and length 9, two are
    // erased from position 3.
    const std::size_t from = std::min(std::size_t(std::max(first, 0)), size);
    const std::size_t count = std::min(std::size_t(std::max(length, 0)), size - from);
    _composition.erase(_composition.begin() + std::ptrdiff_t(from),
                       _composition.begin() + std::ptrdiff_t(from + count));
    // Brings the feedback to the composition's length first, so that the same offsets are valid in
    // both vectors.
    _feedback.resize(size, 0);
    _feedback.erase(_feedback.begin() + std::ptrdiff_t(from), _feedback.begin() + std::ptrdiff_t(from + count));
    _composition.insert(_composition.begin() + std::ptrdiff_t(from), text.begin(), text.end());
    _feedback.insert(_feedback.begin() + std::ptrdiff_t(from), feedback.begin(), feedback.end());
    _feedback.resize(_composition.size(), 0);
    // Clamped only after the insertion, since the caret counts within the new text.
    _caret = std::uint32_t(std::clamp<int>(caret, 0, int(_composition.size())));
    _composing = true;
    sendComposition();
}

void XimInputMethod::preeditCaret(int position)
{
    _caret = std::uint32_t(std::clamp<int>(position, 0, int(_composition.size())));
    _send(vpm::WM_IME_COMPOSITION, std::intptr_t(GCS_CURSORPOS));
}

} // namespace oru::gui
