// Drops from another program over XDND: a second client plays the drag source (enter, position,
// drop, and the answer to the selection request) and a window of the program takes the files.

#include "gui/DragContext.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/x11/DropTargetWin32.h"
#include "gui/x11/XdndReceiver.h"
#include "platform/x11/Messages.h"
#include "platform/x11/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

namespace xdnd_receiver_test {

using namespace oru;
using namespace oru::gui;
namespace pw = oru::platform::x11;

namespace {

// Takes any drop that allows copying. Enter, over and drop all reply through answer(), which
// remembers the last position; files is filled in drop() alone, so a drag that never gets that far
// leaves it as it was.
class FileDropWidget : public Widget
{
public:
    FileDropWidget() : Widget(false, true) { setAcceptDrops(true); }
    std::uint32_t dropEnter(DragEvent& e) override { return answer(e); }
    std::uint32_t dropOver(DragEvent& e) override { return answer(e); }
    std::uint32_t drop(DragEvent& e) override
    {
        e.context->getData("text/uri-list", files);
        return answer(e);
    }
    std::uint32_t answer(DragEvent& e)
    {
        position = e.position;
        return std::uint32_t(e.context->allowedOperations() & DragOperation::Copy);
    }
    std::vector<text::FastString> files;
    GuiVec2 position;
};

// The drag source, on its own connection so that the server treats it as another client. The test
// thread sends messages and waits for answers, while _thread serves selection requests. Each takes
// only its own event type from the shared queue, so neither removes what the other waits for.
class Source
{
public:
    Source() : d(XOpenDisplay(nullptr))
    {
        w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        // The selection must be owned, and the server must know it, before the program can ask for
        // its content.
        XSetSelectionOwner(d, atom("XdndSelection"), w, CurrentTime);
        XSync(d, False);
        // Started last, when d and w are set. A separate thread is needed because await() runs the
        // program's loop on the test thread, which could not answer a selection request while the
        // program waits there for the reply.
        _thread = std::thread([this] { serve(); });
    }
    ~Source()
    {
        // The thread uses d and w, so it has to end before the window and the connection go.
        _stop = true;
        _thread.join();
        XDestroyWindow(d, w);
        XCloseDisplay(d);
    }
    Atom atom(const char* n) { return XInternAtom(d, n, False); }
    void send(::Window to, const char* type, long l1, long l2, long l3, long l4)
    {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = to;
        ev.xclient.message_type = atom(type);
        ev.xclient.format = 32;
        // XDND messages from a source carry its window first; the meaning of the other four values
        // depends on the type.
        ev.xclient.data.l[0] = long(w);
        ev.xclient.data.l[1] = l1;
        ev.xclient.data.l[2] = l2;
        ev.xclient.data.l[3] = l3;
        ev.xclient.data.l[4] = l4;
        XSendEvent(d, to, False, NoEventMask, &ev);
        XFlush(d);
    }
    // Pumps the program's loop until the source got a message of the type.
    bool await(const char* type, XClientMessageEvent& out)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            pw::Message m;
            while (pw::peekMessage(m, true)) {
            }
            XEvent ev;
            // Client messages of another type are removed and dropped, so answers have to be
            // awaited in the order they come: a late XdndStatus is skipped while waiting for
            // XdndFinished.
            if (XCheckTypedWindowEvent(d, w, ClientMessage, &ev) && ev.xclient.message_type == atom(type)) {
                out = ev.xclient;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    Display* d;
    ::Window w;

private:
    void serve()
    {
        while (!_stop) {
            XEvent ev;
            if (!XCheckTypedWindowEvent(d, w, SelectionRequest, &ev)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            const XSelectionRequestEvent& rq = ev.xselectionrequest;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.requestor = rq.requestor;
            reply.selection = rq.selection;
            reply.target = rq.target;
            reply.time = rq.time;
            // Only the URI list is offered. For another target reply.property stays 0 (None),
            // which tells the requestor that the conversion was refused.
            if (rq.target == atom("text/uri-list")) {
                const std::string list = "file:///in/a%20b.png\r\nfile:///in/c.tif\r\n";
                // Written before the notify is sent, since the requestor reads the property when
                // that event arrives.
                XChangeProperty(d, rq.requestor, rq.property, rq.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
                reply.property = rq.property;
            }
            XSendEvent(d, rq.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
            XFlush(d);
        }
    }
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

} // namespace

TEST(XdndReceiver, FilesDroppedByAnotherProgramReachTheWidget)
{
    pw::Display* d = pw::display();
    if (!d)
        GTEST_SKIP() << "no X server";
    // The offset from the root window's corner makes screen and window coordinates differ, so a
    // missing conversion would show in the widget's position.
    const ::Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 40, 30, 300, 200, 0, 0, 0);
    XMapWindow(d, window);
    XSync(d, False);

    testkit::FakeViewport vp;
    auto widget = std::make_unique<FileDropWidget>();
    vp.root()->addChild(widget.get());
    widget->resize(300, 100);
    // The callback turns a screen position into a window position in place; the old values are
    // passed by value before the new ones are written through the pointers.
    auto target = std::make_shared<DropTargetWin32>(&vp, [window](int* p) {
        pw::Display* dd = pw::display();
        ::Window child = 0;
        XTranslateCoordinates(dd, DefaultRootWindow(dd), window, p[0], p[1], &p[0], &p[1], &child);
    });
    ASSERT_TRUE(registerDragDrop(window, target));
    {
        Source source;
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(d, window, DefaultRootWindow(d), 10, 20, &x, &y, &child);

        // The top byte of the first value is the protocol version, 5. Its low bit is 0, so the
        // types are in the message itself, here one in the first of three slots.
        source.send(window, "XdndEnter", 5L << 24, long(source.atom("text/uri-list")), 0, 0);
        // x goes in the upper 16 bits and y in the lower: the screen point (50, 50) would be
        // 3276850.
        source.send(window, "XdndPosition", 0, (long(x) << 16) | y, CurrentTime, long(source.atom("XdndActionCopy")));
        XClientMessageEvent status{};
        ASSERT_TRUE(source.await("XdndStatus", status));
        EXPECT_EQ(::Window(status.data.l[0]), window);
        // Bit 0 set means the target accepts a drop here, and the last value names the action it
        // will perform.
        EXPECT_EQ(status.data.l[1] & 1, 1);
        EXPECT_EQ(Atom(status.data.l[4]), source.atom("XdndActionCopy"));
        EXPECT_EQ(widget->position, GuiVec2(10, 20));

        source.send(window, "XdndDrop", 0, CurrentTime, 0, 0);
        XClientMessageEvent finished{};
        ASSERT_TRUE(source.await("XdndFinished", finished));
        EXPECT_EQ(finished.data.l[1] & 1, 1);
        EXPECT_EQ(widget->files, (std::vector<text::FastString>{"file:///in/a b.png", "file:///in/c.tif"}));
    }
    revokeDragDrop(window);
    XDestroyWindow(d, window);
    XSync(d, False);
}

namespace {

// A window of the program registered for drops, with the file-taking widget filling it.
class DropWindow
{
public:
    DropWindow() : d(pw::display())
    {
        window = XCreateSimpleWindow(d, DefaultRootWindow(d), 40, 30, 300, 200, 0, 0, 0);
        XMapWindow(d, window);
        XSync(d, False);
        vp.root()->addChild(widget.get());
        widget->resize(300, 100);
        const ::Window w = window;
        target = std::make_shared<DropTargetWin32>(&vp, [w](int* p) {
            pw::Display* dd = pw::display();
            ::Window child = 0;
            XTranslateCoordinates(dd, DefaultRootWindow(dd), w, p[0], p[1], &p[0], &p[1], &child);
        });
        // Kept for the test to check, because gtest's ASSERT macros cannot be used in a
        // constructor.
        registered = registerDragDrop(window, target);
    }
    ~DropWindow()
    {
        revokeDragDrop(window);
        XDestroyWindow(d, window);
        XSync(d, False);
    }
    // A point of the window in screen coordinates, as XdndPosition carries it.
    long at(int x, int y) const
    {
        int sx = 0, sy = 0;
        ::Window child = 0;
        XTranslateCoordinates(d, window, DefaultRootWindow(d), x, y, &sx, &sy, &child);
        // Both coordinates must be 0 or more; the sign bits of a negative y would overwrite the x
        // half.
        return (long(sx) << 16) | sy;
    }

    pw::Display* d;
    ::Window window = 0;
    // Members go from last to first: target, which was given a pointer to vp, then widget, then vp
    // itself.
    testkit::FakeViewport vp;
    std::unique_ptr<FileDropWidget> widget = std::make_unique<FileDropWidget>();
    std::shared_ptr<DropTargetWin32> target;
    bool registered = false;
};

// Pumps the program's loop for a while (nothing to wait for when the peer's window is gone).
void pumpFor(std::chrono::milliseconds time)
{
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        pw::Message m;
        while (pw::peekMessage(m, true)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

// A hostile source lists its types in XdndTypeList in any shape; a malformed list is ignored (the
// drop then offers nothing), a well-formed one is read up to its cap, and the program lives on.
TEST(XdndReceiver, MalformedTypeListsFromAnotherProgramAreIgnored)
{
    if (!pw::display())
        GTEST_SKIP() << "no X server";
    DropWindow target;
    ASSERT_TRUE(target.registered);
    const std::vector<text::FastString> dropped{"file:///in/a b.png", "file:///in/c.tif"};
    struct Case
    {
        const char* what;
        const char* type;
        int format;
        std::vector<unsigned char> bytes; // what XChangeProperty takes: longs for format 32
        // Counted in units of the format, not in bytes: 512 bytes of format 16 are 256 items.
        int items;
        bool filesArrive;
    };
    const long uriList = long(pw::atom("text/uri-list"));
    std::vector<unsigned char> hugeList(20000 * sizeof(long), 0);
    std::memcpy(hugeList.data(), &uriList, sizeof uriList);
    // Holds the right atom, so nothing but the property's type CARDINAL can make the receiver
    // ignore it.
    std::vector<unsigned char> wrongType(sizeof(long));
    std::memcpy(wrongType.data(), &uriList, sizeof uriList);
    const Case cases[] = {
        // 1 KB of bytes, once read as 1024 atoms of 8 bytes each.
        {"format 8", "ATOM", 8, std::vector<unsigned char>(1024, 0x41), 1024, false},
        {"format 16", "ATOM", 16, std::vector<unsigned char>(512, 0x41), 256, false},
        {"type CARDINAL", "CARDINAL", 32, wrongType, 1, false},
        {"empty", "ATOM", 32, {}, 0, false},
        // Longer than read: the first atoms count.
        {"huge", "ATOM", 32, hugeList, 20000, true},
    };
    // The target stays the same while each case gets a new source. The well-formed huge list comes
    // last and so also shows that a normal drop still works after the four malformed ones.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        target.widget->files.clear();
        Source source;
        XChangeProperty(source.d, source.w, source.atom("XdndTypeList"), source.atom(c.type), c.format,
                        PropModeReplace, c.bytes.data(), c.items);
        XSync(source.d, False);
        // The low bit sends the receiver to XdndTypeList for the types, and the slots in the
        // message stay empty.
        source.send(target.window, "XdndEnter", 5L << 24 | 1, 0, 0, 0);
        source.send(target.window, "XdndPosition", 0, target.at(10, 20), CurrentTime,
                    long(source.atom("XdndActionCopy")));
        XClientMessageEvent status{};
        // A status and a finish are expected even when nothing usable is offered; only the files
        // differ.
        ASSERT_TRUE(source.await("XdndStatus", status));
        source.send(target.window, "XdndDrop", 0, CurrentTime, 0, 0);
        XClientMessageEvent finished{};
        ASSERT_TRUE(source.await("XdndFinished", finished));
        EXPECT_EQ(target.widget->files, c.filesArrive ? dropped : std::vector<text::FastString>());
    }
}

// A source whose window is gone before its enter is read, and messages in a format the protocol
// does not have, end no drag and take the program down with them.
TEST(XdndReceiver, VanishedSourcesAndWrongFormatsAreIgnored)
{
    if (!pw::display())
        GTEST_SKIP() << "no X server";
    DropWindow target;
    ASSERT_TRUE(target.registered);
    {
        Display* peer = XOpenDisplay(nullptr);
        ASSERT_NE(peer, nullptr);
        const ::Window gone = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 0, 0, 1, 1, 0, 0, 0);
        // The list is well-formed, so the missing window is the one thing wrong with this drag.
        const Atom list[] = {XInternAtom(peer, "text/uri-list", False)};
        XChangeProperty(peer, gone, XInternAtom(peer, "XdndTypeList", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list), 1);
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = target.window;
        ev.xclient.message_type = XInternAtom(peer, "XdndEnter", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = long(gone);
        ev.xclient.data.l[1] = 5L << 24 | 1;
        XSendEvent(peer, target.window, False, NoEventMask, &ev);
        ev.xclient.message_type = XInternAtom(peer, "XdndPosition", False);
        ev.xclient.data.l[1] = 0;
        ev.xclient.data.l[2] = target.at(10, 20);
        ev.xclient.data.l[4] = long(XInternAtom(peer, "XdndActionCopy", False));
        XSendEvent(peer, target.window, False, NoEventMask, &ev);
        ev.xclient.message_type = XInternAtom(peer, "XdndDrop", False);
        ev.xclient.data.l[2] = CurrentTime;
        XSendEvent(peer, target.window, False, NoEventMask, &ev);
        // The three messages are sent but the program's loop has not run since, so it reads them
        // all after the window is gone.
        XDestroyWindow(peer, gone);
        XCloseDisplay(peer);
        pumpFor(std::chrono::milliseconds(300));
        EXPECT_TRUE(target.widget->files.empty());
    }

    Source source;
    // An enter as 8-bit items, whose bytes would read as a well-formed enter of this source.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = target.window;
    ev.xclient.message_type = source.atom("XdndEnter");
    ev.xclient.format = 8;
    const long enter[2] = {long(source.w), 5L << 24};
    std::memcpy(ev.xclient.data.b, enter, sizeof enter);
    XSendEvent(source.d, target.window, False, NoEventMask, &ev);
    XFlush(source.d);
    source.send(target.window, "XdndPosition", 0, target.at(10, 20), CurrentTime,
                long(source.atom("XdndActionCopy")));
    pumpFor(std::chrono::milliseconds(200));
    // The source's thread takes selection requests only, so a status would still be in the queue
    // here.
    XEvent answer;
    EXPECT_FALSE(XCheckTypedWindowEvent(source.d, source.w, ClientMessage, &answer))
        << "a status without an enter";

    // The drag goes on normally afterwards.
    source.send(target.window, "XdndEnter", 5L << 24, long(source.atom("text/uri-list")), 0, 0);
    source.send(target.window, "XdndPosition", 0, target.at(10, 20), CurrentTime,
                long(source.atom("XdndActionCopy")));
    XClientMessageEvent status{};
    ASSERT_TRUE(source.await("XdndStatus", status));
    EXPECT_EQ(status.data.l[1] & 1, 1);
    // A leave ends the drag without a drop, so no XdndFinished is awaited and the loop just runs
    // briefly to take it in.
    source.send(target.window, "XdndLeave", 0, 0, 0, 0);
    pumpFor(std::chrono::milliseconds(50));
}

} // namespace xdnd_receiver_test
