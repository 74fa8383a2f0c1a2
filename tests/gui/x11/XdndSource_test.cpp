// Drags out of the program over XDND: a second client plays another program's window that takes
// drops (enter, position, status, drop, its request for the data, finished), and the program's drag
// loop, driven by XTest, drags files and text onto it.

#include "gui/IExchangeContext.h"
#include "gui/x11/DragLoopX11.h"
#include "gui/x11/DropSourceWin32.h"
#include "gui/x11/IDataObjectWin32.h"
#include "gui/x11/XdndSource.h"
#include "platform/x11/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace xdnd_source_test {

using namespace oru;
using namespace oru::gui;
namespace pw = oru::platform::x11;

namespace {

// None and a failed lookup both give an empty string. None is caught first because asking the
// server for its name is a BadAtom error, which Xlib's default handler answers by ending the
// process.
std::string atomName(Display* d, Atom a)
{
    if (a == None)
        return {};
    char* n = XGetAtomName(d, a);
    std::string s = n ? n : "";
    if (n)
        XFree(n);
    return s;
}

// Another program's window at (400, 100), 200 by 200, that speaks XDND version 5 as a target: it
// accepts (or refuses) every position and, on the drop, reads the data in its preferred type.
class Target
{
public:
    // The window is complete and on the server before the thread starts, so a drag may begin as
    // soon as the constructor returns.
    Target(bool accepts, std::string wanted) : _accepts(accepts), _wanted(std::move(wanted))
    {
        // A connection of its own makes this a separate client to the server, so messages and data
        // really travel between two clients.
        d = XOpenDisplay(nullptr);
        XSetWindowAttributes a{};
        // Keeps a window manager from moving or framing the window, so the fixed coordinates in
        // the tests hold.
        a.override_redirect = True;
        a.event_mask = StructureNotifyMask;
        w = XCreateWindow(d, DefaultRootWindow(d), 400, 100, 200, 200, 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWOverrideRedirect | CWEventMask, &a);
        // Xlib takes 32-bit property items as an array of long, even where a long has 64 bits; an
        // int here would be read past its end.
        const long version = 5;
        XChangeProperty(d, w, XInternAtom(d, "XdndAware", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
        XMapRaised(d, w);
        // The drag looks the window up over another connection, which sees it only once the server
        // has handled these requests.
        XSync(d, False);
        _thread = std::thread([this] { serve(); });
    }
    // The thread uses the window and the connection until it is joined, so both go after it. A
    // drop still waiting for its data does not look at the stop flag, so the join can take up to
    // that wait's ten seconds.
    ~Target()
    {
        _stop = true;
        _thread.join();
        XDestroyWindow(d, w);
        XCloseDisplay(d);
    }

    std::vector<std::string> log() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _log;
    }
    // The last message the target got, once it is the given one (or the deadline passed).
    std::string lastAfterWaiting(const std::string& expected) const
    {
        // The drag can return before the serving thread has read the last message, hence the
        // polling. On a timeout the caller gets whatever came last, or an empty string if nothing
        // came, so a failed comparison shows it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            const std::vector<std::string> l = log();
            if ((!l.empty() && l.back() == expected) || std::chrono::steady_clock::now() > deadline)
                return l.empty() ? std::string() : l.back();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::vector<std::string> types() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _types;
    }
    std::string data() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _data;
    }
    int version = 0;

    Display* d;
    ::Window w;

private:
    Atom atom(const char* n) { return XInternAtom(d, n, False); }
    // Repeats in a row are folded into one entry: ten motions over the window leave a single
    // "position XdndActionCopy", so the log does not depend on how many positions were sent.
    void note(const std::string& s)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_log.empty() || _log.back() != s)
            _log.push_back(s);
    }
    // The first item names this window as the sender; the caller fills the other four. With an
    // empty event mask the server delivers the message to the client that created the receiving
    // window, whatever events it selected.
    void reply(::Window to, const char* type, long l1, long l2, long l3, long l4)
    {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = to;
        ev.xclient.message_type = atom(type);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = long(w);
        ev.xclient.data.l[1] = l1;
        ev.xclient.data.l[2] = l2;
        ev.xclient.data.l[3] = l3;
        ev.xclient.data.l[4] = l4;
        XSendEvent(d, to, False, NoEventMask, &ev);
        XFlush(d);
    }
    void serve()
    {
        ::Window source = 0;
        while (!_stop) {
            XEvent ev;
            // Polls instead of blocking in XNextEvent, which would never notice the stop flag.
            // Events of other types stay in the queue.
            if (!XCheckTypedWindowEvent(d, w, ClientMessage, &ev)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            const XClientMessageEvent& m = ev.xclient;
            const std::string type = atomName(d, m.message_type);
            if (type == "XdndEnter") {
                // Kept across iterations, since the answers to later positions and to the drop go
                // to this window.
                source = ::Window(m.data.l[0]);
                // The top byte is the version and bit 0 says that the types are in a list:
                // 0x05000001 gives version 5 with a list, 0x05000000 version 5 with the types in
                // the message itself.
                version = int(m.data.l[1] >> 24);
                std::vector<std::string> types;
                if (m.data.l[1] & 1) {
                    Atom t = None;
                    int format = 0;
                    unsigned long n = 0, after = 0;
                    unsigned char* bytes = nullptr;
                    // Reads at most 64 atoms. The items come back as longs, which is why the bytes
                    // are cast that way below, and a missing property leaves no bytes and so no
                    // types.
                    XGetWindowProperty(d, source, atom("XdndTypeList"), 0, 64, False, XA_ATOM, &t, &format,
                                       &n, &after, &bytes);
                    for (unsigned long i = 0; bytes && i < n; ++i)
                        types.push_back(atomName(d, Atom(reinterpret_cast<long*>(bytes)[i])));
                    if (bytes)
                        XFree(bytes);
                } else {
                    // The message has room for three types in items 2 to 4; a zero item is an
                    // unused place.
                    for (int i = 2; i < 5; ++i)
                        if (m.data.l[i])
                            types.push_back(atomName(d, Atom(m.data.l[i])));
                }
                // Taken only once the types are collected, so no reader waits on the X server.
                // note() locks the same non-recursive mutex and must not be called from here.
                std::lock_guard<std::mutex> lock(_mutex);
                _types = types;
                _log.push_back("enter");
            } else if (type == "XdndPosition") {
                note("position " + atomName(d, Atom(m.data.l[4])));
                // Bit 0 of the first value is the acceptance, the two zeros are an empty
                // rectangle, and the last value is the action, None on a refusal.
                reply(source, "XdndStatus", _accepts ? 1 : 0, 0, 0,
                      _accepts ? long(atom("XdndActionCopy")) : 0);
            } else if (type == "XdndLeave") {
                note("leave");
            } else if (type == "XdndDrop") {
                note("drop");
                // Asks with the drop's own timestamp, so the request refers to the selection as it
                // was owned at the drop. The answer arrives as a SelectionNotify after the data
                // has been put in the DROPPED property.
                XConvertSelection(d, atom("XdndSelection"), atom(_wanted.c_str()), atom("DROPPED"), w,
                                  Time(m.data.l[2]));
                XFlush(d);
                XEvent sel;
                // A source that never answers ends the wait here instead of hanging the thread and
                // the join in the destructor.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                bool got = false;
                while (!(got = XCheckTypedWindowEvent(d, w, SelectionNotify, &sel)) &&
                       std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                // A property of None means that the source refused the conversion; the data then
                // stays empty.
                if (got && sel.xselection.property != None) {
                    Atom t = None;
                    int format = 0;
                    unsigned long n = 0, after = 0;
                    unsigned char* bytes = nullptr;
                    // The length counts 4-byte units, so up to 4 MiB are read, and the property is
                    // deleted once read to its end.
                    XGetWindowProperty(d, w, atom("DROPPED"), 0, 1 << 20, True, AnyPropertyType, &t, &format,
                                       &n, &after, &bytes);
                    std::lock_guard<std::mutex> lock(_mutex);
                    // Stored before XdndFinished goes out, so a drag that ends on that message
                    // finds the data already in place.
                    _data.assign(reinterpret_cast<char*>(bytes), n);
                    XFree(bytes);
                }
                reply(source, "XdndFinished", got ? 1 : 0, long(atom("XdndActionCopy")), 0, 0);
            }
        }
    }

    bool _accepts;
    std::string _wanted;
    // Guards the log, the types and the data, which the serving thread writes and the test thread
    // reads; mutable so that the const readers can lock it.
    mutable std::mutex _mutex;
    std::vector<std::string> _log;
    std::vector<std::string> _types;
    std::string _data;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

class XdndSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        d = pw::display();
        if (!d)
            GTEST_SKIP() << "no X server";
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.event_mask = ExposureMask;
        // Covers 50 to 150 both ways, so the press at (100, 100) lands in its middle, and it does
        // not overlap the target, which starts at x = 400.
        window = XCreateWindow(d, DefaultRootWindow(d), 50, 50, 100, 100, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWEventMask, &a);
        XMapRaised(d, window);
        XSync(d, False);
        XdndSource::setFinishTimeout(5000);
    }
    // Runs after a skipped SetUp too, when there is neither a connection nor a window, hence the
    // checks. The connection comes from the platform layer and is left open.
    void TearDown() override
    {
        if (d && window)
            XDestroyWindow(d, window);
        if (d)
            XSync(d, False);
    }

    // Presses the left button over the program's window, drags to the target (or wherever `to` is)
    // and releases there (or presses Escape), while the program's drag loop runs.
    DragResult drag(const char* mimetype, const std::vector<text::FastString>& data, int toX, int toY,
                    bool escape = false)
    {
        const std::shared_ptr<DataObject> object = IDataObjectWin32::create(mimetype, data);
        EXPECT_TRUE(object);
        DropSourceWin32 source(nullptr, nullptr, {});
        // A separate connection for the simulated hand: while the drag runs only the second thread
        // uses it, and the program's own connection is left to the drag loop.
        Display* user = XOpenDisplay(nullptr);
        XTestFakeMotionEvent(user, -1, 100, 100, CurrentTime);
        XTestFakeButtonEvent(user, 1, True, CurrentTime);
        // The server must have handled the press before the loop starts, so that the drag begins
        // with the button down.
        XSync(user, False);
        // doDragDrop does not return until the drag has ended, so the motions and the release must
        // come from another thread.
        std::thread hand([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            for (int i = 1; i <= 10; ++i) {
                // Multiplying before dividing makes the last step land exactly on the goal. For
                // (500, 200) the points run (140, 110), (180, 120) and so on to (500, 200).
                XTestFakeMotionEvent(user, -1, 100 + (toX - 100) * i / 10, 100 + (toY - 100) * i / 10,
                                     CurrentTime);
                XSync(user, False);
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
            // Leaves the target time to answer the last position before the button or Escape ends
            // the drag.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (escape) {
                const KeyCode esc = XKeysymToKeycode(user, XStringToKeysym("Escape"));
                XTestFakeKeyEvent(user, esc, True, CurrentTime);
                XTestFakeKeyEvent(user, esc, False, CurrentTime);
            }
            // Released after Escape as well: the button state belongs to the server, and a button
            // left down would spoil the next drag.
            XTestFakeButtonEvent(user, 1, False, CurrentTime);
            XSync(user, False);
        });
        const DragResult r = doDragDrop(object, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, window);
        // The thread still uses the connection closed below, and it captured this function's
        // locals by reference.
        hand.join();
        XCloseDisplay(user);
        return r;
    }

    Display* d = nullptr;
    ::Window window = 0;
};

} // namespace

TEST_F(XdndSourceTest, FilesDraggedOutReachAnotherProgramAsAUriList)
{
    // The window spans 400 to 600 by 100 to 300, so the goal (500, 200) is its centre.
    Target target(true, "text/uri-list");
    const DragResult r = drag("text/uri-list", {"/photos/a b.jpg", "/photos/c.tif"}, 500, 200);
    EXPECT_EQ(r.end, DragResult::End::Dropped);
    EXPECT_EQ(r.effect, DROPEFFECT_COPY);
    EXPECT_EQ(target.version, 5);
    EXPECT_EQ(target.types(), std::vector<std::string>{"text/uri-list"});
    const std::vector<std::string> log = target.log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.front(), "enter");
    // Copy is the action asked for, although the drag allows both copy and move.
    EXPECT_EQ(log[1], "position XdndActionCopy");
    EXPECT_EQ(target.lastAfterWaiting("drop"), "drop");
    // The space becomes %20, and each address ends in CR LF, the last one too.
    EXPECT_EQ(target.data(), "file:///photos/a%20b.jpg\r\nfile:///photos/c.tif\r\n");
}

TEST_F(XdndSourceTest, TextGoesOutInItsUnicodeAndEightBitForms)
{
    Target target(true, "UTF8_STRING");
    EXPECT_EQ(drag("text/plain", {"Grüße, 写真"}, 500, 200).end, DragResult::End::Dropped);
    // Five types: the list goes on the source window.
    EXPECT_EQ(target.types(), (std::vector<std::string>{"UTF8_STRING", "text/plain;charset=utf-8",
                                                        "text/plain", "STRING", "TEXT"}));
    EXPECT_EQ(target.data(), "Grüße, 写真");

    // A source without a data object must offer an empty list of types.
    XdndSource source(window, nullptr, DROPEFFECT_COPY);
    EXPECT_TRUE(source.offeredTypes().empty());
}

TEST_F(XdndSourceTest, BrokenUtf8GoesOutInEightBitsWithOneMarkPerBrokenSequence)
{
    // Bytes that can be decoded but lie past U+00FF give one mark for the whole character: E5 86
    // 99 becomes a single "?". In broken input a byte that cannot continue the sequence starts
    // afresh, so C3 before "A" costs one mark and keeps the "A", while ED A0 80 costs three. Some
    // literals are split because a hex escape would swallow a following "A" or "b".
    const struct
    {
        const char* name;
        const char* utf8;
        const char* latin1;
    } cases[] = {
        {"Latin-1 and beyond", "Gr\xC3\xBC\xC3\x9F \xE5\x86\x99", "Gr\xFC\xDF ?"},
        {"truncated",
         "\xC3"
         "A",
         "?A"},
        {"overlong", "\xC0\xAF\xC1\x81", "????"},
        {"surrogate", "\xED\xA0\x80", "???"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"lone continuation",
         "a\x80"
         "b",
         "a?b"},
    };
    for (const auto& c : cases) {
        // No drag is needed here: the conversion is asked for directly, and both eight-bit types
        // must give the same bytes.
        XdndSource source(window, IDataObjectWin32::create("text/plain", {text::FastString(c.utf8)}),
                          DROPEFFECT_COPY);
        std::string bytes;
        for (const char* type : {"STRING", "TEXT"}) {
            ASSERT_TRUE(source.dataFor(type, bytes)) << c.name;
            EXPECT_EQ(bytes, c.latin1) << c.name << " " << type;
        }
    }
}

// Each case has its own scope, so the first target's window is gone before the second opens at the
// same place.
TEST_F(XdndSourceTest, ARefusingTargetOrEscapeEndsTheDragWithoutADrop)
{
    {
        Target target(false, "text/uri-list");
        const DragResult r = drag("text/uri-list", {"/photos/a.jpg"}, 500, 200);
        EXPECT_EQ(r.end, DragResult::End::Cancelled);
        EXPECT_EQ(r.effect, 0u);
        EXPECT_EQ(target.lastAfterWaiting("leave"), "leave");
        EXPECT_EQ(target.data(), "");
    }
    {
        Target target(true, "text/uri-list");
        // This target accepts, so it is Escape alone that turns the drag into a cancel; the
        // release that follows must not count as a drop.
        EXPECT_EQ(drag("text/uri-list", {"/photos/a.jpg"}, 500, 200, true).end, DragResult::End::Cancelled);
        EXPECT_EQ(target.lastAfterWaiting("leave"), "leave");
        EXPECT_EQ(target.data(), "");
    }
}

TEST_F(XdndSourceTest, OnlyOtherProgramsWindowsThatAnnounceXdndTakeTheDrag)
{
    Target target(true, "text/uri-list");
    int version = 0;
    EXPECT_EQ(XdndSource::awareWindowAt(500, 200, &version), target.w);
    EXPECT_EQ(version, 5);
    // The program's own window announces nothing; the empty root neither.
    EXPECT_EQ(XdndSource::awareWindowAt(100, 100, nullptr), 0u);
    EXPECT_EQ(XdndSource::awareWindowAt(1500, 1100, nullptr), 0u);
}

// Another program's answers are checked before use: a status in 8-bit items says nothing, and a
// window that announces XDND in the wrong format takes no drag.
TEST_F(XdndSourceTest, MalformedAnswersAndAnnouncementsAreIgnored)
{
    Target target(true, "text/uri-list");
    // Driven by hand without the drag loop: the test builds the status itself and passes it to
    // handleEvent, so the two calls differ only in the item format.
    XdndSource source(window, IDataObjectWin32::create("text/uri-list", {"/photos/a.jpg"}), DROPEFFECT_COPY);
    source.move(500, 200, 0, CurrentTime);
    ASSERT_TRUE(source.hasTarget());
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.display = d;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(d, "XdndStatus", False);
    ev.xclient.format = 8;
    ev.xclient.data.l[0] = long(target.w);
    ev.xclient.data.l[1] = 1;
    ev.xclient.data.l[4] = long(XInternAtom(d, "XdndActionCopy", False));
    // The malformed status is still taken as handled, but it leaves the effect at none.
    EXPECT_TRUE(source.handleEvent(ev));
    EXPECT_EQ(source.effect(), 0u);
    ev.xclient.format = 32;
    EXPECT_TRUE(source.handleEvent(ev));
    EXPECT_EQ(source.effect(), DROPEFFECT_COPY);
    source.leave();

    // A version beyond all is spoken as the newest both know.
    const long newest = 0xFFFFFFFF;
    const Atom aware = XInternAtom(target.d, "XdndAware", False);
    XChangeProperty(target.d, target.w, aware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&newest), 1);
    // The property changes over the target's connection and is read over the program's, so it must
    // reach the server first.
    XSync(target.d, False);
    int version = 0;
    EXPECT_EQ(XdndSource::awareWindowAt(500, 200, &version), target.w);
    EXPECT_EQ(version, 5);

    // The value 5 would be a good version; only the 8-bit item size makes the announcement
    // invalid.
    const unsigned char eightBits = 5;
    XChangeProperty(target.d, target.w, aware, XA_ATOM, 8, PropModeReplace, &eightBits, 1);
    XSync(target.d, False);
    EXPECT_EQ(XdndSource::awareWindowAt(500, 200, nullptr), 0u);
}

} // namespace xdnd_source_test
