/*
 * Lets windows of this program receive XDND drops. registerDragDrop() marks a window and its frame
 * as XdndAware and installs one event filter for the process. The filter finds the registration a
 * client message belongs to and runs its session: Enter records the source and its types, Position
 * and Drop call the target and answer the source, and Leave or Drop ends the session. The dragged
 * data stays with the source until a widget asks the data object, which then reads the
 * XdndSelection.
 */
#include "gui/x11/XdndReceiver.h"

#include "eos/XPropertyReader.h"
#include "gui/IExchangeContext.h"
#include "gui/x11/DataObject.h"
#include "gui/x11/DropFiles.h"
#include "gui/x11/DropTargetWin32.h"
#include "gui/x11/XdndMessage.h"
#include "platform/x11/Messages.h"
#include "platform/x11/SystemClipboard.h"
#include "platform/x11/X11Display.h"
#include "text/Utf.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <map>
#include <string>

namespace oru::gui {

namespace pw = platform::x11;

namespace {

constexpr long kVersion = 5;
// Effects are single bits, so an answer can hold several and be masked against the requested one.
constexpr std::uint32_t kCopy = 1, kMove = 2, kLink = 4;

Atom A(const char* name)
{
    return Atom(pw::atom(name));
}

// What the source offers, read from its selection when a widget asks.
class XdndDataObject final : public DataObject
{
public:
    explicit XdndDataObject(std::vector<Atom> types) : _types(std::move(types)) {}

    // The time stamp of the latest Position or Drop message, passed along with each read of the
    // selection.
    void setTime(unsigned long time) { _time = time; }

    // Answers from the list of offered types alone, without reading the selection, so it can be
    // asked during the whole drag.
    bool hasFormat(const text::FastString& mimetype) const override
    {
        if (mimetype == "text/plain")
            return !textTarget().empty();
        return mimetype == "text/uri-list" && offers("text/uri-list");
    }
    std::optional<std::string> text() override
    {
        const std::string target = textTarget();
        std::string data;
        if (target.empty() || !pw::readSelection("XdndSelection", target.c_str(), data, _time))
            return std::nullopt;
        // A STRING target is Latin-1 by convention, while callers expect UTF-8.
        if (target == "STRING")
            data = latin1ToUtf8(data);
        // Cuts at the first NUL, which some sources append; without one, find() gives npos and the
        // whole text is kept.
        return data.substr(0, data.find('\0'));
    }
    std::optional<std::vector<text::FastString>> files() override
    {
        std::string list;
        if (!offers("text/uri-list") || !pw::readSelection("XdndSelection", "text/uri-list", list, _time))
            return std::nullopt;
        // Entries without a local path are skipped, so the result can be an empty list, which
        // differs from the nullopt of a missing offer or failed read.
        std::vector<text::FastString> paths;
        for (const text::FastString& entry : splitUriList(list)) {
            text::FastString path = localPathOf(entry);
            if (!path.empty())
                paths.push_back(std::move(path));
        }
        return paths;
    }

private:
    bool offers(const char* type) const
    {
        for (Atom a : _types)
            if (a == A(type))
                return true;
        return false;
    }
    // The Unicode forms first: the source's 8-bit text would lose characters.
    std::string textTarget() const
    {
        for (const char* t : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING"})
            if (offers(t))
                return t;
        return {};
    }
    static std::string latin1ToUtf8(const std::string& s)
    {
        std::string out;
        // Latin-1 codes equal the Unicode ones, so each byte is a code point: 0xE9 becomes the two
        // bytes C3 A9.
        for (unsigned char c : s)
            text::appendUtf8(out, c);
        return out;
    }

    std::vector<Atom> _types;
    unsigned long _time = 0;
};

// One drag over one registered window. A null data pointer means that no acceptable Enter has
// come, and Position, Leave and Drop are then ignored.
struct Session
{
    ::Window source = 0;
    std::shared_ptr<XdndDataObject> data;
    // Set once the target has received dragEnter, which happens at the first Position and not at
    // XdndEnter.
    bool entered = false;
    int x = 0;
    int y = 0;
    std::uint32_t offered = 0;
    std::uint32_t effect = 0;
};

struct Registration
{
    std::shared_ptr<DropTargetWin32> target;
    ::Window window = 0;
    ::Window frame = 0;
    Session session;
};

struct State
{
    std::map<::Window, Registration> byWindow;
    // The number of the installed event filter, 0 before the first registration.
    int filter = 0;
};

State& state()
{
    static State s;
    return s;
}

// Matches the frame as well as the window, because both carry XdndAware and a source may address
// either. The pointer stays valid until that registration is erased, as map entries do not move.
Registration* find(::Window w)
{
    for (auto& [window, r] : state().byWindow)
        if (window == w || r.frame == w)
            return &r;
    return nullptr;
}

std::uint32_t effectOfAction(Atom action)
{
    if (action == A("XdndActionMove"))
        return kMove;
    if (action == A("XdndActionLink"))
        return kLink;
    // Copy, ask and private actions are offered as a copy.
    return kCopy;
}

// Narrows the target's answer to one action. Copy and move (3) with move requested (2) leaves 2,
// so move; copy (1) with move requested has no common bit and stays copy. An effect of 0 gives
// None, a refusal.
Atom actionOfEffect(std::uint32_t effect, std::uint32_t requested)
{
    if (effect & requested)
        effect &= requested;
    if (effect & kCopy)
        return A("XdndActionCopy");
    if (effect & kMove)
        return A("XdndActionMove");
    if (effect & kLink)
        return A("XdndActionLink");
    return None;
}

// The XDND messages carry no key or button state, so the pointer is queried when the message is
// handled.
std::uint32_t keyState(pw::Display* d)
{
    ::Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
    std::uint32_t keys = 0;
    if (mask & ShiftMask)
        keys |= DragKeyShift;
    if (mask & ControlMask)
        keys |= DragKeyCtrl;
    if (mask & Mod1Mask)
        keys |= DragKeyAlt;
    if (mask & Button1Mask)
        keys |= DragKeyLeftButton;
    return keys;
}

// The most types read from a source's list; a longer list is cut there.
constexpr long kMaxListedTypes = 256;

std::vector<Atom> offeredTypes(pw::Display* d, const XClientMessageEvent& m)
{
    std::vector<Atom> types;
    // Bit 0 says that the source offers more than three types and lists them in a property on its
    // window; otherwise they are in the message's last three items, with 0 for an unused one.
    if (m.data.l[1] & 1) {
        const auto listed = eos::readCheckedXProperty(
            d, ::Window(m.data.l[0]), A("XdndTypeList"), kMaxListedTypes, "XdndTypeList",
            [](const eos::XPropertyValue& v) { return eos::xPropertyWords(v, XA_ATOM, 0, kMaxListedTypes); });
        // A list that cannot be read leaves the types empty: the session still starts, but offers
        // no format.
        if (listed)
            types.assign(listed->begin(), listed->end());
    } else {
        for (int i = 2; i < 5; ++i)
            if (m.data.l[i])
                types.push_back(Atom(m.data.l[i]));
    }
    return types;
}

// Resets the session in place, so references to it stay valid, and a widget that kept the data
// object still owns its share.
void endSession(Registration& r)
{
    r.session = Session();
}

// Returns true when the message was consumed, also for XDND messages that are ignored, and false
// to leave the event to others.
bool filter(const void* event)
{
    const auto& ev = *static_cast<const XEvent*>(event);
    if (ev.type != ClientMessage)
        return false;
    const XClientMessageEvent& m = ev.xclient;
    Registration* r = find(m.window);
    if (!r)
        return false;
    // The protocol's messages all carry 32-bit items; another format is no message of it.
    if (m.format != 32) {
        if (m.message_type == A("XdndEnter") || m.message_type == A("XdndPosition") ||
            m.message_type == A("XdndLeave") || m.message_type == A("XdndDrop")) {
            eos::logMalformedXValue("XDND message");
            return true;
        }
        return false;
    }
    pw::Display* d = m.display;
    Session& s = r->session;
    if (m.message_type == A("XdndEnter")) {
        // A new enter replaces a drag the target still shows.
        if (s.entered)
            r->target->dragLeave();
        // The reset comes before the checks below, so a refused Enter leaves no data behind and
        // the messages that follow it have no effect. The version is in the top byte: 0x05000000
        // >> 24 is 5.
        endSession(*r);
        // Older versions of the protocol are not spoken.
        if ((m.data.l[1] >> 24) < 2)
            return true;
        if (!m.data.l[0]) {
            eos::logMalformedXValue("XdndEnter");
            return true;
        }
        s.source = ::Window(m.data.l[0]);
        s.data = std::make_shared<XdndDataObject>(offeredTypes(d, m));
        return true;
    }
    if (m.message_type == A("XdndPosition")) {
        // Messages from a window other than the one that entered are swallowed without an answer.
        if (!s.data || ::Window(m.data.l[0]) != s.source)
            return true;
        // The root position is packed into one item, x in the high half: 0x03200258 is 800, 600.
        s.x = int((m.data.l[2] >> 16) & 0xFFFF);
        s.y = int(m.data.l[2] & 0xFFFF);
        s.offered = effectOfAction(Atom(m.data.l[4]));
        s.data->setTime(static_cast<unsigned long>(m.data.l[3]));
        DropTargetWin32* target = r->target.get();
        std::uint32_t effect = 0;
        // XdndEnter has no position, so the target's dragEnter waits for the first one.
        if (!s.entered) {
            effect = target->dragEnter(s.data, keyState(d), s.x, s.y, s.offered);
            s.entered = true;
        } else {
            effect = target->dragOver(keyState(d), s.x, s.y, s.offered);
        }
        s.effect = effect;
        // An accepted action gives the flags 1 | 2 = 3, a refusal gives 2 with the action None.
        const Atom action = actionOfEffect(effect, s.offered);
        // Positions are wanted all along (bit 1), the rectangle is empty.
        sendXdndMessage(d, s.source, s.source, "XdndStatus", long(m.window), (action != None ? 1 : 0) | 2, 0, 0, long(action));
        return true;
    }
    if (m.message_type == A("XdndLeave")) {
        // Only the source of the drag ends it.
        if (!s.data || ::Window(m.data.l[0]) != s.source)
            return true;
        // A drag that left before its first Position was never shown to the target, so there is
        // nothing to take back.
        if (s.entered)
            r->target->dragLeave();
        endSession(*r);
        return true;
    }
    if (m.message_type == A("XdndDrop")) {
        if (!s.data || ::Window(m.data.l[0]) != s.source)
            return true;
        // The time stamp is the third item here, but the fourth in XdndPosition.
        s.data->setTime(static_cast<unsigned long>(m.data.l[2]));
        DropTargetWin32* target = r->target.get();
        // The target gets dragEnter before drop even if no Position came in between.
        if (!s.entered)
            target->dragEnter(s.data, keyState(d), s.x, s.y, s.offered);
        const std::uint32_t effect = target->drop(s.data, keyState(d), s.x, s.y, s.offered);
        const Atom action = actionOfEffect(effect, s.offered);
        // This tells the source that the transfer is over, so it goes out after drop() returns;
        // the target should read the data within that call.
        sendXdndMessage(d, s.source, s.source, "XdndFinished", long(m.window), action != None ? 1 : 0, long(action), 0, 0);
        endSession(*r);
        return true;
    }
    return false;
}

::Window frameOf(pw::Display* d, ::Window w)
{
    // The ancestor just below the root: the top-level window, or the frame a window manager made.
    for (;;) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        // If the query fails, the window reached so far is the answer.
        if (!XQueryTree(d, w, &root, &parent, &children, &n))
            return w;
        // Xlib allocates the list of children, which is not used here but must be freed on every
        // round.
        if (children)
            XFree(children);
        if (parent == root || !parent)
            return w;
        w = parent;
    }
}

} // namespace

// Returns false without a display, window or target, and also for a window already registered,
// which keeps its first target.
bool registerDragDrop(unsigned long window, std::shared_ptr<DropTargetWin32> target)
{
    pw::Display* d = pw::display();
    if (!d || !window || !target || state().byWindow.count(window))
        return false;
    State& st = state();
    if (!st.filter)
        st.filter = pw::addEventFilter([](const void* e) { return filter(e); });
    Registration r;
    r.target = std::move(target);
    r.window = window;
    // The frame is looked up once, here; without a window manager's frame it is the window itself.
    r.frame = frameOf(d, window);
    // Xlib takes format 32 property data as an array of long, even where long has 64 bits, so a
    // 32-bit variable would not do.
    const long version = kVersion;
    for (::Window w : {::Window(window), r.frame})
        XChangeProperty(d, w, A("XdndAware"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
    XFlush(d);
    st.byWindow[window] = r;
    return true;
}

// Takes a point in root coordinates and returns null when no registered window lies under it.
std::shared_ptr<DropTargetWin32> dropTargetAt(int x, int y)
{
    pw::Display* d = pw::display();
    if (!d || state().byWindow.empty())
        return nullptr;
    std::shared_ptr<DropTargetWin32> found;
    ::Window from = DefaultRootWindow(d), child = 0;
    int fx = x, fy = y;
    // Down the stack of windows under the point; the deepest registered one takes the drop.
    while (XTranslateCoordinates(d, DefaultRootWindow(d), from, x, y, &fx, &fy, &child) && child) {
        // Each deeper match replaces the one above it, while an unregistered child keeps the
        // target found so far.
        if (Registration* r = find(child))
            found = r->target;
        from = child;
    }
    return found;
}

// Also true for the frame of a registered window.
bool isOwnDropWindow(unsigned long window)
{
    return find(::Window(window)) != nullptr;
}

void revokeDragDrop(unsigned long window)
{
    State& st = state();
    auto it = st.byWindow.find(window);
    if (it == st.byWindow.end())
        return;
    // The copy keeps the window and frame numbers usable after the entry is erased. The target
    // gets no dragLeave for a session still open.
    Registration r = it->second;
    st.byWindow.erase(it);
    if (pw::Display* d = pw::display()) {
        XDeleteProperty(d, r.window, A("XdndAware"));
        // Without a separate frame the property has already been deleted above.
        if (r.frame != r.window)
            XDeleteProperty(d, r.frame, A("XdndAware"));
        XFlush(d);
    }
}

} // namespace oru::gui
