/*
 * Runs the source half of an XDND drag as a small state machine, driven by the pointer and by the
 * target's answers. Construction publishes the type list and takes XdndSelection; move() then
 * finds the window under the pointer, sends enter or leave when it changes, and keeps at most one
 * position message unanswered. Answers change the state in handleEvent(), which also serves
 * selection requests from the data object. drop() pumps that same handler in a bounded loop, so a
 * late status, data requests and the finish message are handled while its caller blocks.
 */
#include "gui/x11/XdndSource.h"

#include "eos/XPropertyReader.h"
#include "gui/IExchangeContext.h"
#include "gui/x11/DataObject.h"
#include "gui/x11/DropFiles.h"
#include "gui/x11/DropSourceWin32.h"
#include "gui/x11/XdndMessage.h"
#include "gui/x11/XdndReceiver.h"
#include "platform/x11/SystemClipboard.h"
#include "platform/x11/X11Display.h"
#include "text/Utf.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>

namespace oru::gui {

namespace pw = platform::x11;

namespace {

constexpr int kSourceVersion = 5;
// Shared by every source in the process: setFinishTimeout() changes the wait of all later drops,
// not of one drag.
int s_finishTimeoutMs = 10000;
// A target that does not answer a position within this long is taken as refusing.
constexpr int kStatusTimeoutMs = 2000;

Atom xdndAtom(const char* name)
{
    return Atom(pw::atom(name));
}

// The single 32-bit value of a window's property of a type; false when it has none or it is malformed.
bool windowValue(Display* d, ::Window w, const char* property, Atom type, unsigned long& value)
{
    const auto word = eos::readCheckedXProperty(
        d, w, xdndAtom(property), 1, property,
        [type](const eos::XPropertyValue& v) { return eos::xPropertyWord(v, type); });
    // The value is written on success alone, so a caller's initial 0 survives a missing property.
    if (word)
        value = *word;
    return word.has_value();
}

std::uint32_t effectOfXdndAction(Atom action)
{
    if (action == xdndAtom("XdndActionMove"))
        return DROPEFFECT_MOVE;
    if (action == xdndAtom("XdndActionLink"))
        return DROPEFFECT_LINK;
    if (action == None)
        return DROPEFFECT_NONE;
    // Any other action counts as a copy, XdndActionCopy itself and actions this code has no effect
    // for alike.
    return DROPEFFECT_COPY;
}

// Ctrl asks for a copy, Shift for a move, both for a link; without keys a copy where allowed.
Atom actionFor(std::uint32_t allowed, std::uint32_t keyState)
{
    const bool ctrl = (keyState & DragKeyCtrl) != 0;
    const bool shift = (keyState & DragKeyShift) != 0;
    std::uint32_t wanted = ctrl && shift ? DROPEFFECT_LINK : shift ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    // The keys state a wish, the allowed mask decides. With only a move allowed and no key held,
    // wanted starts as a copy, fails the mask and becomes a move; a link is what remains when
    // neither copy nor move is allowed.
    if (!(wanted & allowed))
        wanted = (allowed & DROPEFFECT_COPY)   ? DROPEFFECT_COPY
                 : (allowed & DROPEFFECT_MOVE) ? DROPEFFECT_MOVE
                                               : DROPEFFECT_LINK;
    return wanted == DROPEFFECT_MOVE   ? xdndAtom("XdndActionMove")
           : wanted == DROPEFFECT_LINK ? xdndAtom("XdndActionLink")
                                       : xdndAtom("XdndActionCopy");
}

std::string utf8ToLatin1ForDrag(const std::string& s)
{
    return text::utf8ToLatin1Replacing(s, '?');
}

} // namespace

void XdndSource::setFinishTimeout(int milliseconds)
{
    s_finishTimeoutMs = milliseconds;
}

XdndSource::XdndSource(unsigned long window, std::shared_ptr<DataObject> data, std::uint32_t allowedEffects)
    : _window(window), _data(std::move(data)), _allowed(allowedEffects)
{
    Display* d = pw::display();
    // Without a display or a window nothing is announced; the methods that send messages look at
    // the display again themselves.
    if (!d || !window)
        return;
    // More than three types go in a list on the source window.
    std::vector<Atom> types;
    for (const std::string& t : offeredTypes())
        types.push_back(xdndAtom(t.c_str()));
    // Xlib takes format 32 data as an array of longs, whatever their size, and Atom is an unsigned
    // long, so the vector can be passed as it is.
    XChangeProperty(d, window, xdndAtom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(types.data()), int(types.size()));
    // The selection is taken before any enter message goes out, because a target may ask for the
    // data while the drag is still above it.
    XSetSelectionOwner(d, xdndAtom("XdndSelection"), window, CurrentTime);
    XFlush(d);
}

XdndSource::~XdndSource()
{
    // The leave message needs the target state and goes first; after a drop() that sent its
    // message the target is already 0 and this does nothing.
    leave();
    if (Display* d = pw::display()) {
        XDeleteProperty(d, _window, xdndAtom("XdndTypeList"));
        XFlush(d);
    }
}

// The order matters: the first three types travel in the enter message itself. Text alone gives
// five types, so UTF8_STRING and the two text/plain forms go there, and the target finds STRING
// and TEXT in XdndTypeList.
std::vector<std::string> XdndSource::offeredTypes() const
{
    std::vector<std::string> types;
    if (!_data)
        return types;
    if (_data->hasFormat("text/uri-list"))
        types.push_back("text/uri-list");
    if (_data->hasFormat("text/plain"))
        for (const char* t : {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT"})
            types.push_back(t);
    return types;
}

bool XdndSource::dataFor(const std::string& type, std::string& bytes) const
{
    const std::vector<std::string> types = offeredTypes();
    // Testing against the offered list keeps the answers in step with what was announced: an
    // unknown type is refused before the data object is asked for anything.
    if (std::find(types.begin(), types.end(), type) == types.end())
        return false;
    if (type == "text/uri-list") {
        const std::optional<std::vector<text::FastString>> files = _data->files();
        if (!files)
            return false;
        bytes.clear();
        // Every URI is ended by CRLF, the last one too, as the text/uri-list format wants its
        // lines.
        for (const text::FastString& path : *files)
            bytes += encodedFileUri(path).toStdString() + "\r\n";
        return true;
    }
    const std::optional<std::string> text = _data->text();
    if (!text)
        return false;
    // STRING and TEXT are the 8-bit forms and lose what Latin-1 cannot hold to '?'; the other text
    // types get the UTF-8 bytes unchanged.
    bytes = type == "STRING" || type == "TEXT" ? utf8ToLatin1ForDrag(*text) : *text;
    return true;
}

// Each round translates the root point into the current window and gets the child that contains
// it. A window manager's frame usually has no XdndAware, so the walk passes through it to the
// client window inside; it ends with 0 when no deeper child is left.
unsigned long XdndSource::awareWindowAt(int x, int y, int* version)
{
    Display* d = pw::display();
    if (!d)
        return 0;
    const ::Window root = DefaultRootWindow(d);
    ::Window from = root, child = 0;
    int fx = x, fy = y;
    // Down the windows under the point: the outermost one that announces XDND takes the drag.
    while (XTranslateCoordinates(d, root, from, x, y, &fx, &fy, &child) && child) {
        unsigned long aware = 0;
        if (windowValue(d, child, "XdndAware", XA_ATOM, aware)) {
            // Both cases end the search instead of going deeper: the program's own windows get
            // their drops without messages, and versions below 3 are not spoken.
            if (isOwnDropWindow(child) || aware < 3)
                return 0;
            // The smaller version wins: a target announcing 4 is spoken to in 4, one announcing 6
            // in 5.
            if (version)
                *version = int(std::min<unsigned long>(aware, kSourceVersion));
            return child;
        }
        from = child;
    }
    return 0;
}

void XdndSource::sendPosition()
{
    Display* d = pw::display();
    // Both flags change before the message goes out: the position sent is the newest one, and the
    // next has to wait for its answer.
    _positionPending = false;
    _waitingStatus = true;
    // The root point is packed into one value with x in the upper 16 bits: x = 300 and y = 200
    // give 300 * 65536 + 200 = 19661000. The masks keep a negative coordinate from spilling into
    // the other half.
    sendXdndMessage(d, _messageWindow, _target, "XdndPosition", long(_window), 0,
             long((unsigned(_x) & 0xFFFF) << 16 | (unsigned(_y) & 0xFFFF)), long(_time),
             long(actionFor(_allowed, _keyState)));
}

void XdndSource::move(int x, int y, std::uint32_t keyState, unsigned long time)
{
    Display* d = pw::display();
    if (!d)
        return;
    int version = 0;
    const unsigned long under = awareWindowAt(x, y, &version);
    // The old target is left before the new one is entered, since leave() still needs the old
    // window. A status that arrives late from the old target no longer matches _target and is
    // ignored by handleEvent().
    if (under != _target) {
        leave();
        if (under) {
            _target = under;
            _version = version;
            // A proxy takes the messages when it names itself as its own proxy.
            unsigned long proxy = 0, proxyOfProxy = 0;
            _messageWindow = under;
            // The target itself stays the receiver unless both reads succeed and agree, so a
            // leftover XdndProxy property does not divert the messages.
            if (windowValue(d, under, "XdndProxy", XA_WINDOW, proxy) &&
                windowValue(d, proxy, "XdndProxy", XA_WINDOW, proxyOfProxy) && proxyOfProxy == proxy)
                _messageWindow = proxy;
            const std::vector<std::string> types = offeredTypes();
            long t[3] = {0, 0, 0};
            for (std::size_t i = 0; i < types.size() && i < 3; ++i)
                t[i] = long(xdndAtom(types[i].c_str()));
            // The version sits in the top byte, and bit 0 tells the target to read XdndTypeList
            // because there are more than three types: version 5 with five types gives 5 << 24 | 1
            // = 83886081. Unused type slots stay 0.
            sendXdndMessage(d, _messageWindow, _target, "XdndEnter", long(_window),
                     long(_version) << 24 | (types.size() > 3 ? 1 : 0), t[0], t[1], t[2]);
            // A newly entered target counts as refusing until its first status arrives.
            _accepted = false;
            _effect = 0;
            _waitingStatus = false;
        }
    }
    if (!_target)
        return;
    // The point is stored even while a status is outstanding. sendPosition() reads these fields
    // later, so the points in between are skipped and the target gets the newest one.
    _x = x;
    _y = y;
    _keyState = keyState;
    _time = time;
    // One position at a time: the next waits for the target's status.
    if (_waitingStatus)
        _positionPending = true;
    else
        sendPosition();
}

void XdndSource::leave()
{
    // Makes repeated calls harmless: the destructor, move() and a refused drop() may each call
    // this without a target.
    if (!_target)
        return;
    if (Display* d = pw::display())
        sendXdndMessage(d, _messageWindow, _target, "XdndLeave", long(_window), 0, 0, 0, 0);
    _target = 0;
    _messageWindow = 0;
    _accepted = false;
    _effect = 0;
    _waitingStatus = false;
    _positionPending = false;
}

namespace {

// Waits for events of a window until done() or the deadline; each goes to the handler, and those it
// does not take go back to the queue afterwards.
template <class Handle, class Done>
void serveUntil(Display* d, ::Window w, int milliseconds, Handle&& handle, Done&& done)
{
    // Events the handler refuses are held here until the loop ends. Put back at once, they would
    // be found again by the next check and the loop would spin on them.
    std::vector<XEvent> others;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        XEvent ev;
        if (XCheckTypedWindowEvent(d, w, ClientMessage, &ev) ||
            XCheckTypedWindowEvent(d, w, SelectionRequest, &ev)) {
            if (!handle(ev))
                others.push_back(ev);
            // Goes straight back to done(), so no further event is taken from the queue once the
            // awaited answer has been handled.
            continue;
        }
        // Incremental answers go on as their requestors take each piece.
        if (XCheckTypedEvent(d, PropertyNotify, &ev)) {
            if (!pw::dispatchSelectionEvent(&ev))
                others.push_back(ev);
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        // Sleeps until the connection has data, but 50 ms at most. Events that another Xlib call
        // has already read into the queue do not wake poll(), and the short sleep lets the loop
        // find them soon.
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        ::poll(&fd, 1, int(std::min<long long>(left.count(), 50)));
        XEventsQueued(d, QueuedAfterReading);
    }
    // XPutBackEvent() pushes to the head of the queue, so the events go back last first: for A
    // then B, B is put back and then A in front of it, which restores their order.
    for (auto it = others.rbegin(); it != others.rend(); ++it)
        XPutBackEvent(d, &*it);
}

} // namespace

void XdndSource::awaitStatus()
{
    Display* d = pw::display();
    // If a newer position is pending, the first status makes handleEvent() send it and sets the
    // waiting flag again. The wait then goes on for that second answer, within the same time
    // limit.
    serveUntil(
        d, _window, kStatusTimeoutMs, [this](XEvent& ev) { return handleEvent(ev); },
        [this] { return !_waitingStatus; });
    if (_waitingStatus) {
        // No answer: the target is taken as refusing.
        _waitingStatus = false;
        _accepted = false;
    }
}

std::uint32_t XdndSource::drop(unsigned long time)
{
    Display* d = pw::display();
    if (!d || !_target)
        return 0;
    // The decision to drop has to rest on the answer to the last position, not on an older one.
    if (_waitingStatus)
        awaitStatus();
    // A refusing target is told that the drag has left, and never sees a drop message.
    if (!_accepted) {
        leave();
        return 0;
    }
    // Cleared before the message is sent, so that a finish from an earlier drop cannot end this
    // wait.
    _finished = false;
    sendXdndMessage(d, _messageWindow, _target, "XdndDrop", long(_window), 0, long(time), 0, 0);
    serveUntil(
        d, _window, s_finishTimeoutMs, [this](XEvent& ev) { return handleEvent(ev); },
        [this] { return _finished; });
    // Saved before the state is reset. The target stays set during the wait above because
    // handleEvent() compares the sender of the finish message with it.
    const std::uint32_t lastEffect = _effect;
    const bool finished = _finished;
    // The drop is over either way: no leave follows it.
    _target = 0;
    _messageWindow = 0;
    _accepted = false;
    _effect = 0;
    if (!finished)
        return 0;
    // Before version 5 the finish message carries neither a success flag nor an action, so the
    // effect of the last status stands.
    if (_version < 5)
        return lastEffect;
    // A success without an action falls back to the last status: status move, then finished with
    // the flag set and no action, gives a move. A cleared flag gives 0 whatever the action says.
    return _finishedOk ? (_finishedEffect ? _finishedEffect : lastEffect) : 0;
}

bool XdndSource::handleEvent(const _XEvent& event)
{
    const XEvent& ev = event;
    Display* d = pw::display();
    if (ev.type == ClientMessage && ev.xclient.window == _window) {
        const XClientMessageEvent& m = ev.xclient;
        if (m.format != 32) {
            // The union holds longs only in format 32. A status or finish in another format is
            // logged and consumed without being read; other messages are left to the caller.
            if (m.message_type != xdndAtom("XdndStatus") && m.message_type != xdndAtom("XdndFinished"))
                return false;
            eos::logMalformedXValue("XDND message");
            return true;
        }
        if (m.message_type == xdndAtom("XdndStatus")) {
            // An answer from a window the drag has already left is consumed, but must not touch
            // the state of the current target.
            if (::Window(m.data.l[0]) != _target)
                return true;
            _waitingStatus = false;
            _accepted = (m.data.l[1] & 1) != 0;
            const std::uint32_t e = effectOfXdndAction(Atom(m.data.l[4]));
            // An accepting target that names no action is taken as copying. The result is cut to
            // the allowed effects, where a mask of 0 means no limit: a move answered to a drag
            // that allows only copies gives 0.
            _effect = _accepted ? (e ? e : DROPEFFECT_COPY) & (_allowed ? _allowed : ~0u) : 0;
            // Comes after the flags are updated, because sendPosition() sets the waiting flag
            // again for the new message.
            if (_positionPending)
                sendPosition();
            return true;
        }
        if (m.message_type == xdndAtom("XdndFinished")) {
            // Outside a drop the target is another window or 0, so a finish that comes after the
            // timeout is swallowed here.
            if (::Window(m.data.l[0]) != _target)
                return true;
            _finished = true;
            _finishedOk = (m.data.l[1] & 1) != 0;
            _finishedEffect = effectOfXdndAction(Atom(m.data.l[2]));
            return true;
        }
        return false;
    }
    if (ev.type == SelectionRequest && ev.xselectionrequest.owner == _window &&
        ev.xselectionrequest.selection == xdndAtom("XdndSelection")) {
        const XSelectionRequestEvent& rq = ev.xselectionrequest;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = d;
        reply.requestor = rq.requestor;
        reply.selection = rq.selection;
        reply.target = rq.target;
        reply.time = rq.time;
        // None tells the requestor that it was refused; the branches below replace it only once
        // the data has been provided.
        reply.property = None;
        // Old requestors may leave the property out; by the ICCCM convention the target atom then
        // names it.
        const Atom property = rq.property != None ? rq.property : rq.target;
        char* name = XGetAtomName(d, rq.target);
        const std::string target = name ? name : "";
        if (name)
            XFree(name);
        std::string bytes;
        if (target == "TARGETS") {
            std::vector<Atom> atoms{xdndAtom("TARGETS")};
            for (const std::string& t : offeredTypes())
                atoms.push_back(xdndAtom(t.c_str()));
            XChangeProperty(d, rq.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
            reply.property = property;
        } else if (dataFor(target, bytes)) {
            // Large data continues in pieces after this call; serveUntil() keeps them moving by
            // passing on PropertyNotify events.
            pw::sendSelectionData(rq.requestor, property, rq.target, bytes);
            reply.property = property;
        }
        // The notice goes out after the property has been written, as the requestor reads it on
        // arrival. It is sent for a refusal too, so that the requestor does not wait in vain.
        XSendEvent(d, rq.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
        XFlush(d);
        return true;
    }
    return false;
}

} // namespace oru::gui
