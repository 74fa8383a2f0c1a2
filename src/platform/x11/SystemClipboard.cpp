#include "platform/x11/SystemClipboard.h"

#include "platform/x11/Messages.h"
#include "platform/x11/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace oru::platform::x11 {

namespace {

using Blocks = std::map<std::uint32_t, std::vector<std::uint8_t>>;

struct State
{
    ::Window window = 0;
    int filter = 0;
    bool open = false;
    bool emptied = false;
    // What close() publishes, and what the program offers while it owns the selection.
    Blocks pending;
    Blocks owned;
    bool owner = false;
    int timeoutMs = 1000;
    // The last read got no answer: a hung owner is not asked again in the same read.
    bool timedOut = false;
    // Answers too large for one request, handed out piece by piece as each requestor deletes the
    // last piece.
    struct Outgoing
    {
        ::Window requestor = 0;
        Atom property = None;
        Atom type = None;
        std::string data;
        std::size_t offset = 0;
        std::chrono::steady_clock::time_point lastActivity;
    };
    std::vector<Outgoing> outgoing;
    int filterForeign = 0;
};

State& state()
{
    static State s;
    return s;
}

Atom A(const char* name)
{
    return Atom(atom(name));
}

std::string utf16BlockToUtf8(const std::vector<std::uint8_t>& b)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
        char32_t c = char32_t(b[i] | b[i + 1] << 8);
        if (c == 0)
            break;
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < b.size()) {
            const char32_t lo = char32_t(b[i + 2] | b[i + 3] << 8);
            if (lo >= 0xDC00 && lo < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            }
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::vector<std::uint8_t> utf8ToUtf16Block(const std::string& s)
{
    std::vector<std::uint8_t> out;
    auto put = [&out](char16_t u) {
        out.push_back(std::uint8_t(u & 0xFF));
        out.push_back(std::uint8_t(u >> 8));
    };
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        std::size_t n = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
            cp = char32_t((c & 0x1F) << 6 | (s[i + 1] & 0x3F));
            n = 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < s.size()) {
            cp = char32_t((c & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F));
            n = 3;
        } else if ((c & 0xF8) == 0xF0 && i + 3 < s.size()) {
            cp = char32_t((c & 0x07) << 18 | (s[i + 1] & 0x3F) << 12 | (s[i + 2] & 0x3F) << 6 | (s[i + 3] & 0x3F));
            n = 4;
        }
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(char16_t(0xD800 + (cp >> 10)));
            put(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            put(char16_t(cp));
        }
    }
    put(0);
    return out;
}

std::string latin1ToUtf8(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string utf8ToLatin1(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += char(c);
        } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
            const unsigned cp = (c & 0x1F) << 6 | (s[i + 1] & 0x3F);
            out += cp < 0x100 ? char(cp) : '?';
            ++i;
        } else {
            // Characters beyond Latin-1 have no STRING form.
            out += '?';
            while (i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80)
                ++i;
        }
    }
    return out;
}

// The UTF-8 text that the owned blocks offer, preferring the wide one.
bool ownedText(const Blocks& blocks, std::string& text)
{
    auto w = blocks.find(CF_UNICODETEXT);
    if (w != blocks.end()) {
        text = utf16BlockToUtf8(w->second);
        return true;
    }
    auto t = blocks.find(CF_TEXT);
    if (t != blocks.end()) {
        text.assign(reinterpret_cast<const char*>(t->second.data()), strnlen(reinterpret_cast<const char*>(t->second.data()), t->second.size()));
        return true;
    }
    return false;
}

// Hooks the file-list conversions in from the GUI layer (which knows the block's layout).
struct FileListCodec
{
    std::string (*toUriList)(const std::vector<std::uint8_t>&) = nullptr;
    std::vector<std::uint8_t> (*fromUriList)(const std::string&) = nullptr;
};

FileListCodec& codec()
{
    static FileListCodec c;
    return c;
}

// Largest piece put on a property at once: a quarter of what one request may carry, at most 256 KiB.
std::size_t incrementalChunk(Display* d)
{
    long units = XExtendedMaxRequestSize(d);
    if (units == 0)
        units = XMaxRequestSize(d);
    return std::min<std::size_t>(std::size_t(units), 256 * 1024);
}

// An abandoned transfer (the requestor went away) is dropped after this long without a step.
constexpr auto kIncrementalIdle = std::chrono::seconds(10);

bool filterForeignEvent(const void* event);

void putSelectionData(Display* d, ::Window requestor, Atom property, Atom type, const std::string& bytes)
{
    State& s = state();
    if (bytes.size() <= incrementalChunk(d)) {
        XChangeProperty(d, requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
        return;
    }
    // The requestor deletes the INCR property to ask for the first piece.
    const auto now = std::chrono::steady_clock::now();
    s.outgoing.erase(std::remove_if(s.outgoing.begin(), s.outgoing.end(),
                                    [&](const State::Outgoing& o) {
                                        return (o.requestor == requestor && o.property == property) ||
                                               now - o.lastActivity > kIncrementalIdle;
                                    }),
                     s.outgoing.end());
    s.outgoing.push_back(State::Outgoing{requestor, property, type, bytes, 0, now});
    if (!s.filterForeign)
        s.filterForeign = addEventFilter([](const void* e) { return filterForeignEvent(e); });
    XSelectInput(d, requestor, PropertyChangeMask);
    const long size = long(bytes.size());
    XChangeProperty(d, requestor, property, A("INCR"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
}

// The next piece of an incremental answer once the requestor took the last one; a piece of no
// bytes ends the transfer.
bool filterForeignEvent(const void* event)
{
    State& s = state();
    const auto& ev = *static_cast<const XEvent*>(event);
    if (ev.type != PropertyNotify || ev.xproperty.state != PropertyDelete)
        return false;
    for (auto it = s.outgoing.begin(); it != s.outgoing.end(); ++it) {
        if (it->requestor != ev.xproperty.window || it->property != ev.xproperty.atom)
            continue;
        Display* d = ev.xproperty.display;
        const std::size_t n = std::min(incrementalChunk(d), it->data.size() - it->offset);
        XChangeProperty(d, it->requestor, it->property, it->type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(it->data.data() + it->offset), int(n));
        it->offset += n;
        it->lastActivity = std::chrono::steady_clock::now();
        if (n == 0) {
            XSelectInput(d, it->requestor, NoEventMask);
            s.outgoing.erase(it);
        }
        XFlush(d);
        return true;
    }
    return false;
}

void answerRequest(Display* d, const XSelectionRequestEvent& rq)
{
    State& s = state();
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = d;
    reply.requestor = rq.requestor;
    reply.selection = rq.selection;
    reply.target = rq.target;
    reply.time = rq.time;
    reply.property = None;
    // Obsolete clients leave the property out: the target names it then.
    const Atom property = rq.property != None ? rq.property : rq.target;
    std::string text;
    const bool hasText = ownedText(s.owned, text);
    const bool hasFiles = s.owned.count(CF_HDROP) != 0;
    if (s.owner && rq.selection == A("CLIPBOARD")) {
        if (rq.target == A("TARGETS")) {
            std::vector<Atom> targets{A("TARGETS")};
            if (hasText) {
                targets.push_back(A("UTF8_STRING"));
                targets.push_back(A("text/plain;charset=utf-8"));
                targets.push_back(XA_STRING);
            }
            if (hasFiles && codec().toUriList)
                targets.push_back(A("text/uri-list"));
            XChangeProperty(d, rq.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(targets.data()), int(targets.size()));
            reply.property = property;
        } else if (hasText && (rq.target == A("UTF8_STRING") || rq.target == A("text/plain;charset=utf-8") ||
                               rq.target == XA_STRING)) {
            const std::string bytes = rq.target == XA_STRING ? utf8ToLatin1(text) : text;
            putSelectionData(d, rq.requestor, property, rq.target, bytes);
            reply.property = property;
        } else if (hasFiles && codec().toUriList && rq.target == A("text/uri-list")) {
            putSelectionData(d, rq.requestor, property, rq.target, codec().toUriList(s.owned[CF_HDROP]));
            reply.property = property;
        }
    }
    XSendEvent(d, rq.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(d);
}

bool filterEvent(const void* event)
{
    State& s = state();
    const auto& ev = *static_cast<const XEvent*>(event);
    if (ev.xany.window != s.window)
        return false;
    if (ev.type == SelectionRequest) {
        answerRequest(ev.xselectionrequest.display, ev.xselectionrequest);
        return true;
    }
    if (ev.type == SelectionClear) {
        // Another program took the clipboard, unless the program took it back meanwhile and this is
        // the late notice of an earlier loss.
        if (XGetSelectionOwner(ev.xselectionclear.display, A("CLIPBOARD")) == s.window)
            return true;
        s.owner = false;
        s.owned.clear();
        return true;
    }
    return false;
}

::Window ensureWindow()
{
    State& s = state();
    Display* d = display();
    if (!d)
        return 0;
    if (!s.window) {
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        s.window = XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                 CWEventMask, &attributes);
        s.filter = addEventFilter([](const void* e) { return filterEvent(e); });
    }
    return s.window;
}

// The pieces of an incremental answer, each put on the property and taken (deleted) by us, until an
// empty one; every piece must come within the wait.
bool readIncremental(Display* d, ::Window w, Atom property, std::string& data, Atom& type)
{
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(state().timeoutMs);
    for (;;) {
        XEvent ev;
        if (XCheckTypedWindowEvent(d, w, PropertyNotify, &ev)) {
            if (ev.xproperty.atom != property || ev.xproperty.state != PropertyNewValue)
                continue;
            Atom pieceType = None;
            int format = 0;
            unsigned long n = 0, after = 0;
            unsigned char* bytes = nullptr;
            if (XGetWindowProperty(d, w, property, 0, 0x1000000, True, AnyPropertyType, &pieceType, &format, &n,
                                   &after, &bytes) != Success)
                return false;
            // A notice about a property already taken (a stale one) carries nothing.
            if (pieceType == None) {
                if (bytes)
                    XFree(bytes);
                continue;
            }
            const std::size_t unit = format == 32 ? sizeof(long) : std::size_t(std::max(format, 8) / 8);
            if (bytes)
                out.append(reinterpret_cast<const char*>(bytes), n * unit);
            if (bytes)
                XFree(bytes);
            XFlush(d);
            if (n == 0) {
                data = std::move(out);
                type = pieceType;
                return true;
            }
            deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(state().timeoutMs);
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            state().timedOut = true;
            return false;
        }
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        ::poll(&fd, 1, int(left.count()));
        XEventsQueued(d, QueuedAfterReading);
    }
}

// Asks the owner for the selection in a target; waits a bounded time for its answer.
bool convertSelection(Atom selection, Atom target, std::string& data, Atom& type, Time time)
{
    Display* d = display();
    const ::Window w = ensureWindow();
    if (!d || !w)
        return false;
    const Atom property = A("ORU_CLIPBOARD");
    XDeleteProperty(d, w, property);
    XConvertSelection(d, selection, target, property, w, time);
    XFlush(d);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(state().timeoutMs);
    XEvent ev;
    for (;;) {
        // A late answer to an earlier, abandoned request is not this one's.
        if (XCheckTypedWindowEvent(d, w, SelectionNotify, &ev)) {
            if (ev.xselection.target == target && ev.xselection.selection == selection)
                break;
            continue;
        }
        // Requests for our own selection keep being served while we wait.
        if (XCheckTypedWindowEvent(d, w, SelectionRequest, &ev)) {
            answerRequest(d, ev.xselectionrequest);
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            state().timedOut = true;
            return false;
        }
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        ::poll(&fd, 1, int(left.count()));
        XEventsQueued(d, QueuedAfterReading);
    }
    if (ev.xselection.property == None)
        return false;
    Atom actualType = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* bytes = nullptr;
    const bool ok = XGetWindowProperty(d, w, property, 0, 0x1000000, True, AnyPropertyType, &actualType, &format,
                                       &n, &after, &bytes) == Success;
    if (!ok || !bytes)
        return false;
    if (actualType == A("INCR")) {
        // Deleting the INCR property (done by the read above) asks the owner for the pieces.
        XFree(bytes);
        XFlush(d);
        return readIncremental(d, w, property, data, type);
    }
    const std::size_t unit = format == 32 ? sizeof(long) : std::size_t(format / 8);
    data.assign(reinterpret_cast<const char*>(bytes), n * unit);
    type = actualType;
    XFree(bytes);
    return true;
}

bool convert(Atom target, std::string& data, Atom& type)
{
    return convertSelection(A("CLIPBOARD"), target, data, type, CurrentTime);
}

std::vector<Atom> targets()
{
    std::string data;
    Atom type = None;
    std::vector<Atom> out;
    if (!convert(A("TARGETS"), data, type) || type != XA_ATOM)
        return out;
    const long* atoms = reinterpret_cast<const long*>(data.data());
    for (std::size_t i = 0; i < data.size() / sizeof(long); ++i)
        out.push_back(Atom(atoms[i]));
    return out;
}

bool readText(std::string& text)
{
    Atom type = None;
    std::string data;
    state().timedOut = false;
    for (const char* t : {"UTF8_STRING", "text/plain;charset=utf-8"}) {
        if (convert(A(t), data, type)) {
            text = data;
            return true;
        }
        if (state().timedOut)
            return false;
    }
    if (convert(XA_STRING, data, type)) {
        text = latin1ToUtf8(data);
        return true;
    }
    return false;
}

} // namespace

bool dispatchSelectionEvent(const void* event)
{
    return filterForeignEvent(event);
}

void sendSelectionData(Hwnd requestor, unsigned long property, unsigned long type, const std::string& bytes)
{
    if (Display* d = display())
        putSelectionData(d, ::Window(requestor), Atom(property), Atom(type), bytes);
}

bool readSelection(const char* selection, const char* target, std::string& data, unsigned long time)
{
    Atom type = None;
    return convertSelection(A(selection), A(target), data, type, Time(time));
}

void setClipboardFileListCodec(std::string (*toUriList)(const std::vector<std::uint8_t>&),
                               std::vector<std::uint8_t> (*fromUriList)(const std::string&))
{
    codec().toUriList = toUriList;
    codec().fromUriList = fromUriList;
}

bool openClipboard(Hwnd)
{
    State& s = state();
    if (s.open || !ensureWindow())
        return false;
    s.open = true;
    s.emptied = false;
    s.pending.clear();
    return true;
}

bool emptyClipboard()
{
    State& s = state();
    if (!s.open)
        return false;
    s.emptied = true;
    s.pending.clear();
    return true;
}

bool setClipboardData(std::uint32_t format, std::vector<std::uint8_t> block)
{
    State& s = state();
    if (!s.open || !s.emptied)
        return false;
    s.pending[format] = std::move(block);
    return true;
}

bool closeClipboard()
{
    State& s = state();
    if (!s.open)
        return false;
    s.open = false;
    if (!s.emptied)
        return true;
    Display* d = display();
    s.owned = std::move(s.pending);
    s.pending.clear();
    XSetSelectionOwner(d, A("CLIPBOARD"), s.window, CurrentTime);
    s.owner = XGetSelectionOwner(d, A("CLIPBOARD")) == s.window;
    XFlush(d);
    if (!s.owner)
        s.owned.clear();
    return s.owner;
}

bool ownsClipboard()
{
    State& s = state();
    return s.owner && display() && XGetSelectionOwner(display(), A("CLIPBOARD")) == s.window;
}

bool isClipboardFormatAvailable(std::uint32_t format)
{
    State& s = state();
    if (ownsClipboard()) {
        if (format == CF_TEXT || format == CF_UNICODETEXT)
            return s.owned.count(CF_TEXT) || s.owned.count(CF_UNICODETEXT);
        return s.owned.count(format) != 0;
    }
    if (!display() || XGetSelectionOwner(display(), A("CLIPBOARD")) == None)
        return false;
    for (Atom t : targets()) {
        if ((format == CF_TEXT || format == CF_UNICODETEXT) &&
            (t == A("UTF8_STRING") || t == A("text/plain;charset=utf-8") || t == XA_STRING))
            return true;
        if (format == CF_HDROP && t == A("text/uri-list"))
            return true;
    }
    return false;
}

bool getClipboardData(std::uint32_t format, std::vector<std::uint8_t>& block)
{
    State& s = state();
    if (ownsClipboard()) {
        auto it = s.owned.find(format);
        if (it != s.owned.end()) {
            block = it->second;
            return true;
        }
        std::string text;
        if ((format == CF_TEXT || format == CF_UNICODETEXT) && ownedText(s.owned, text)) {
            block = format == CF_TEXT ? std::vector<std::uint8_t>(text.begin(), text.end()) : utf8ToUtf16Block(text);
            if (format == CF_TEXT)
                block.push_back(0);
            return true;
        }
        return false;
    }
    if (!ensureWindow())
        return false;
    if (format == CF_TEXT || format == CF_UNICODETEXT) {
        std::string text;
        if (!readText(text))
            return false;
        // A NUL inside the text ends it, as it would end the system's block.
        text.resize(strnlen(text.c_str(), text.size()));
        if (format == CF_TEXT) {
            block.assign(text.begin(), text.end());
            block.push_back(0);
        } else {
            block = utf8ToUtf16Block(text);
        }
        return true;
    }
    if (format == CF_HDROP && codec().fromUriList) {
        std::string list;
        Atom type = None;
        if (!convert(A("text/uri-list"), list, type))
            return false;
        block = codec().fromUriList(list);
        return true;
    }
    return false;
}

void setClipboardTimeout(int milliseconds)
{
    state().timeoutMs = milliseconds;
}

} // namespace oru::platform::x11
