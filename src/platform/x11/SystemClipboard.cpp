#include "platform/x11/SystemClipboard.h"

#include "debug/Log.h"
#include "platform/x11/Messages.h"
#include "platform/x11/SelectionProperty.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/XProperty.h"
#include "text/Utf.h"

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
    // Which of the read properties the next read uses.
    unsigned readPropertyIndex = 0;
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

// A CF_UNICODETEXT block (little-endian units up to a NUL unit) as UTF-8; a lone surrogate becomes U+FFFD.
std::string utf16BlockToUtf8(const std::vector<std::uint8_t>& b)
{
    std::u16string units;
    for (std::size_t i = 0; i + 1 < b.size() && (b[i] | b[i + 1]); i += 2)
        units += char16_t(b[i] | b[i + 1] << 8);
    return text::utf16ToUtf8Replacing(units.data(), units.size());
}

std::vector<std::uint8_t> utf8ToUtf16Block(const std::string& s)
{
    std::vector<std::uint8_t> out;
    for (const char16_t u : text::utf8ToUtf16Replacing(s) + u'\0') {
        out.push_back(std::uint8_t(u & 0xFF));
        out.push_back(std::uint8_t(u >> 8));
    }
    return out;
}

// Characters beyond Latin-1 have no STRING form.
std::string utf8ToLatin1(const std::string& s)
{
    return text::utf8ToLatin1Replacing(s, '?');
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

using Clock = std::chrono::steady_clock;

const SelectionAtoms& selectionAtoms()
{
    static const SelectionAtoms a{
        XA_ATOM,   A("TARGETS"),      A("INCR"), A("UTF8_STRING"), A("text/plain;charset=utf-8"),
        XA_STRING, A("text/uri-list")};
    return a;
}

// The property our reads land on. A transfer given up half-way may still get pieces from its owner
// later, so the next read moves on to another of a few names.
Atom transferProperty()
{
    static const char* const names[] = {"ORU_CLIPBOARD", "ORU_CLIPBOARD_1", "ORU_CLIPBOARD_2",
                                        "ORU_CLIPBOARD_3"};
    return A(names[state().readPropertyIndex % 4]);
}

void abandonReadProperty()
{
    ++state().readPropertyIndex;
}

// The next event of a type on our window before the deadline; requests for our own selection keep
// being served meanwhile.
bool nextEvent(Display* d, ::Window w, int type, Clock::time_point deadline, XEvent& ev)
{
    for (;;) {
        if (XCheckTypedWindowEvent(d, w, type, &ev))
            return true;
        if (XCheckTypedWindowEvent(d, w, SelectionRequest, &ev)) {
            answerRequest(d, ev.xselectionrequest);
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        ::poll(&fd, 1, int(left.count()));
        XEventsQueued(d, QueuedAfterReading);
    }
}

std::string atomName(Display* d, Atom a)
{
    std::string name = "?";
    if (char* n = a ? XGetAtomName(d, a) : nullptr) {
        name = n;
        XFree(n);
    }
    return name;
}

enum class ReadOutcome
{
    Read,
    // Only the beginning of the value, maxBytes of it.
    Cut,
    // The owner has nothing in that target.
    Absent,
    // No answer before the deadline, or one that broke the protocol.
    Failed,
};

// Asks the owner for the selection in a target and takes its answer, incremental or not, all before
// one deadline and keeping at most maxBytes.
ReadOutcome convertSelection(Atom selection, Atom target, const SelectionExpectation& expect,
                             std::size_t maxBytes, Time time, Clock::time_point deadline, std::string& data,
                             Atom& type)
{
    Display* d = display();
    const ::Window w = ensureWindow();
    if (!d || !w)
        return ReadOutcome::Failed;
    const Atom property = transferProperty();
    XDeleteProperty(d, w, property);
    XConvertSelection(d, selection, target, property, w, time);
    XFlush(d);
    XEvent ev;
    for (;;) {
        if (!nextEvent(d, w, SelectionNotify, deadline, ev)) {
            abandonReadProperty();
            return ReadOutcome::Failed;
        }
        // A late answer to an earlier, abandoned request is not this one's.
        if (ev.xselection.target == target && ev.xselection.selection == selection)
            break;
    }
    if (ev.xselection.property == None)
        return ReadOutcome::Absent;

    SelectionAssembly assembly(selectionAtoms(), expect, maxBytes);
    const auto refuse = [&](const char* fault) {
        ORU_LOG(debug::LogWarning, "Ignored the selection owner's answer for %*: %*") % atomName(d, target) %
            fault;
        abandonReadProperty();
        return ReadOutcome::Failed;
    };
    Property value;
    if (!readProperty(d, w, property, assembly.room() + 1, true, value))
        return refuse("a property that could not be read");
    XFlush(d);
    SelectionAssembly::Step step = assembly.answer(value.view(), value.bytesAfter);
    // Deleting the INCR notice (done by the read) asks the owner for the pieces; each comes as a new
    // value of the property and is taken by deleting it.
    while (step == SelectionAssembly::Step::More) {
        // An owner that dies mid-transfer sends no more pieces: the selection going to nobody ends
        // the read then, not at the deadline.
        const Clock::time_point slice = std::min(deadline, Clock::now() + std::chrono::milliseconds(100));
        if (!nextEvent(d, w, PropertyNotify, slice, ev)) {
            if (Clock::now() < deadline && XGetSelectionOwner(d, selection) != None)
                continue;
            abandonReadProperty();
            return ReadOutcome::Failed;
        }
        if (ev.xproperty.atom != property || ev.xproperty.state != PropertyNewValue)
            continue;
        if (!readProperty(d, w, property, assembly.room() + 1, true, value))
            return refuse("a piece that could not be read");
        XFlush(d);
        // A notice about a value already taken (a stale one) carries nothing.
        if (value.type == None)
            continue;
        step = assembly.piece(value.view(), value.bytesAfter);
    }
    if (step == SelectionAssembly::Step::Malformed)
        return refuse(assembly.fault());
    type = assembly.type();
    data = std::move(assembly.data());
    if (step == SelectionAssembly::Step::Cut) {
        // The owner may still hand out pieces nobody takes.
        if (assembly.incremental())
            abandonReadProperty();
        return ReadOutcome::Cut;
    }
    return ReadOutcome::Read;
}

Clock::time_point readDeadline()
{
    return Clock::now() + std::chrono::milliseconds(state().timeoutMs);
}

const SelectionExpectation& textExpectation()
{
    const SelectionAtoms& a = selectionAtoms();
    static const SelectionExpectation e{8, {a.utf8String, a.textPlainUtf8, a.string}};
    return e;
}

std::vector<Atom> targets()
{
    const SelectionAtoms& a = selectionAtoms();
    std::string data;
    Atom type = None;
    std::vector<Atom> out;
    const ReadOutcome r =
        convertSelection(A("CLIPBOARD"), a.targets, SelectionExpectation{32, {a.atom, a.targets}},
                         kMaxTargets * 4, CurrentTime, readDeadline(), data, type);
    if (r != ReadOutcome::Read && r != ReadOutcome::Cut)
        return out;
    std::vector<unsigned long> list;
    const PropertyView v{type, 32, data.size() / 4, reinterpret_cast<const std::uint8_t*>(data.data()),
                         data.size()};
    if (parseTargets(v, a, list))
        out.assign(list.begin(), list.end());
    return out;
}

// Another owner's text in the first text target it gives, with one deadline for all the asking.
TextRead readForeignText(std::string& text, std::size_t maxBytes)
{
    const SelectionAtoms& a = selectionAtoms();
    const auto deadline = readDeadline();
    for (Atom t : {a.utf8String, a.textPlainUtf8, a.string}) {
        std::string data;
        Atom type = None;
        // Latin-1 grows in UTF-8: the text is cut to the cap again once decoded.
        const ReadOutcome r = convertSelection(A("CLIPBOARD"), t, textExpectation(), maxBytes, CurrentTime,
                                               deadline, data, type);
        if (r == ReadOutcome::Absent)
            continue;
        if (r == ReadOutcome::Failed)
            return TextRead::Failed;
        bool cut = false;
        text = selectionText(data, type == a.string, r == ReadOutcome::Cut, maxBytes, cut);
        return cut ? TextRead::Cut : TextRead::Whole;
    }
    return TextRead::NoText;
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
    // Only a whole value is of use to the callers (a file list, a drag's data).
    return convertSelection(A(selection), A(target), SelectionExpectation{8, {}}, kMaxSelectionBytes,
                            Time(time), readDeadline(), data, type) == ReadOutcome::Read;
}

TextRead readClipboardText(std::string& text, std::size_t maxBytes)
{
    text.clear();
    State& s = state();
    if (ownsClipboard()) {
        std::string owned;
        if (!ownedText(s.owned, owned))
            return TextRead::NoText;
        bool cut = false;
        text = selectionText(owned, false, false, maxBytes, cut);
        return cut ? TextRead::Cut : TextRead::Whole;
    }
    if (!ensureWindow())
        return TextRead::Failed;
    return readForeignText(text, maxBytes);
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
        const TextRead r = readForeignText(text, kMaxSelectionBytes);
        if (r != TextRead::Whole && r != TextRead::Cut)
            return false;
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
        const SelectionAtoms& a = selectionAtoms();
        if (convertSelection(A("CLIPBOARD"), a.uriList,
                             SelectionExpectation{8, {a.uriList, a.utf8String, a.string}}, kMaxSelectionBytes,
                             CurrentTime, readDeadline(), list, type) != ReadOutcome::Read)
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
