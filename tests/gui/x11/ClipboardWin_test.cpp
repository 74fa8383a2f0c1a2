// The clipboard through the real X CLIPBOARD selection: another client reads what the program copied,
// and the program reads what another client owns, within one deadline and a size cap even when that
// client is broken or hostile.

#include "debug/ILogWriter.h"
#include "debug/Log.h"
#include "gui/x11/ClipboardWin.h"
#include "platform/x11/Messages.h"
#include "platform/x11/SystemClipboard.h"
#include "platform/x11/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace clipboard_win_test {

using namespace oru;
using namespace oru::gui;
namespace pw = oru::platform::x11;

namespace {

// Each test plays both sides in one process and one thread: the program on its own connection,
// pw::display(), and another client on _other with a one pixel window. Events of one connection
// never show up on the other, so the program answers _other only while the test pumps the
// program's messages.
class ClipboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip returns before _other is opened, and googletest still calls TearDown after it,
        // which is why TearDown checks the pointer.
        if (!pw::display())
            GTEST_SKIP() << "no X server";
        _other = XOpenDisplay(nullptr);
        _window = XCreateSimpleWindow(_other, DefaultRootWindow(_other), 0, 0, 1, 1, 0, 0, 0);
        // Several tests set other waits, and the setting does not belong to the fixture, so each
        // test starts from the same value here.
        pw::setClipboardTimeout(1000);
    }
    void TearDown() override
    {
        if (_other) {
            XDestroyWindow(_other, _window);
            XCloseDisplay(_other);
        }
    }

    // Atoms are numbered by the server, so an atom interned here equals the one any other
    // connection gets for the same name. False as the last argument creates a name that does not
    // exist yet.
    Atom atom(const char* name) { return XInternAtom(_other, name, False); }

    // Another client asks for the clipboard in a target while the program's loop runs.
    bool otherReads(const char* target, std::string& data, Atom& type)
    {
        // The server passes this on to the owner as a SelectionRequest. The owner puts the data in
        // the property THEIRS on _window and then sends a SelectionNotify, which the loop below
        // waits for.
        XConvertSelection(_other, atom("CLIPBOARD"), atom(target), atom("THEIRS"), _window, CurrentTime);
        XFlush(_other);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        XEvent ev;
        // A blocking wait on _other would never end when the program owns the clipboard, because
        // its answer is produced by the pumping in this very loop. So the loop alternates between
        // draining the program's messages and looking for the reply.
        for (;;) {
            pw::Message m;
            while (pw::peekMessage(m, true)) {
            }
            if (XCheckTypedWindowEvent(_other, _window, SelectionNotify, &ev))
                break;
            // False stands for a timeout as well as for a refusal, and data and type are left
            // untouched in both cases.
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // A reply with no property is how an owner refuses a target.
        if (ev.xselection.property == None)
            return false;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* bytes = nullptr;
        // The length counts units of four bytes, so up to 4 MiB are read at once. Passing True
        // deletes the property once it has been read to its end, so a later call does not find old
        // data.
        XGetWindowProperty(_other, _window, atom("THEIRS"), 0, 1 << 20, True, AnyPropertyType, &type, &format, &n,
                           &after, &bytes);
        // Xlib hands out items of format 32 as longs, whatever their size on the wire. Three atoms
        // therefore take 24 bytes where a long has 8, not the 12 that format / 8 would give.
        data.assign(reinterpret_cast<char*>(bytes), n * (format == 32 ? sizeof(long) : std::size_t(format / 8)));
        XFree(bytes);
        return true;
    }

    // Stays null when the test is skipped.
    Display* _other = nullptr;
    ::Window _window = 0;
};

// Owns the clipboard on a connection of its own and answers requests from a thread, as another
// program would (or keeps silent, as a hung one).
class OtherOwner
{
public:
    // pieceSize: above 0, every answer goes incrementally (INCR) in pieces of that many bytes.
    OtherOwner(std::map<std::string, std::string> offers, bool answers = true, std::size_t pieceSize = 0)
        : _d(XOpenDisplay(nullptr)), _offers(std::move(offers)), _answers(answers), _pieceSize(pieceSize)
    {
        // The constructor finishes with the connection before the thread starts. From then on only
        // the thread uses _d, until the destructor has joined it.
        _w = XCreateSimpleWindow(_d, DefaultRootWindow(_d), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(_d, XInternAtom(_d, "CLIPBOARD", False), _w, CurrentTime);
        // Waits until the server has processed the change of owner, so a read that follows the
        // constructor at once already meets this owner.
        XSync(_d, False);
        _thread = std::thread([this] { serve(); });
    }
    ~OtherOwner()
    {
        // The order matters: the thread must have ended before its window and connection go away.
        // Destroying the window also gives up the selection.
        _stop = true;
        _thread.join();
        XDestroyWindow(_d, _w);
        XCloseDisplay(_d);
    }

private:
    // Polls rather than blocks, so that _stop is noticed within a few milliseconds. A
    // SelectionRequest starts an answer, and for an incremental one each deletion of the property
    // by the requestor triggers the next piece.
    void serve()
    {
        while (!_stop) {
            XEvent ev;
            if (_pieceSize && XCheckTypedEvent(_d, PropertyNotify, &ev)) {
                // The requestor took the last piece (or the INCR notice): the next one, empty at the end.
                if (ev.xproperty.state == PropertyDelete && ev.xproperty.window == _incr.requestor &&
                    ev.xproperty.atom == _incr.property && !_incr.done) {
                    // What is left limits the last pieces: 150000 bytes in pieces of 65536 go out
                    // as 65536, 65536, 18928 and 0. The empty property is what tells the requestor
                    // that the transfer is over.
                    const std::size_t n = std::min(_pieceSize, _incr.data.size() - _incr.offset);
                    XChangeProperty(_d, _incr.requestor, _incr.property, _incr.type, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(_incr.data.data() + _incr.offset), int(n));
                    _incr.offset += n;
                    // Set only by the empty piece. The requestor deletes that one too, and without
                    // the flag the deletion would bring yet another empty piece.
                    _incr.done = n == 0;
                    ++pieces;
                    XFlush(_d);
                }
                // Events that do not match are dropped here, among them the PropertyNewValue
                // notices caused by this owner's own writes.
                continue;
            }
            if (!XCheckTypedWindowEvent(_d, _w, SelectionRequest, &ev)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            // The request has been taken off the queue but gets no reply at all, not even a
            // refusal, so the requestor can only run into its own time limit.
            if (!_answers)
                continue;
            const XSelectionRequestEvent& rq = ev.xselectionrequest;
            // Zeroed, so property starts as None. A target that is not offered passes through the
            // branches below without setting it and is thereby refused.
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.requestor = rq.requestor;
            reply.selection = rq.selection;
            reply.target = rq.target;
            reply.time = rq.time;
            char* name = XGetAtomName(_d, rq.target);
            const std::string target = name;
            XFree(name);
            // Asking for the list of targets is not counted, so a test can tell how often the text
            // itself was requested.
            if (target != "TARGETS")
                ++dataRequests;
            if (target == "TARGETS") {
                std::vector<Atom> atoms;
                for (const auto& [t, v] : _offers)
                    atoms.push_back(XInternAtom(_d, t.c_str(), False));
                // Format 32 expects an array of longs, and an Atom is an unsigned long, so the
                // vector's memory can be passed as it is.
                XChangeProperty(_d, rq.requestor, rq.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(atoms.data()), int(atoms.size()));
                reply.property = rq.property;
            } else if (_offers.count(target) && _pieceSize) {
                // Replaces any earlier transfer, so one is followed at a time. The final false
                // arms the PropertyNotify branch above.
                _incr = Incremental{rq.requestor, rq.property, rq.target, _offers[target], 0, false};
                // Must come before the reply: the requestor may delete the notice as soon as it
                // hears of it, and a deletion that happens before the events are selected is never
                // reported, which would stall the transfer. Event masks are kept per client, so
                // the requestor's own selection on its window is unaffected.
                XSelectInput(_d, rq.requestor, PropertyChangeMask);
                const long size = long(_incr.data.size());
                // The property holds just the total size under the type INCR. The data follows
                // only after the requestor deletes this notice.
                XChangeProperty(_d, rq.requestor, rq.property, XInternAtom(_d, "INCR", False), 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&size), 1);
                reply.property = rq.property;
            } else if (_offers.count(target)) {
                const std::string& v = _offers[target];
                XChangeProperty(_d, rq.requestor, rq.property, rq.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(v.data()), int(v.size()));
                reply.property = rq.property;
            }
            // Sent after the property is written. The server handles one connection's requests in
            // order, so the data is in place when the notice arrives.
            XSendEvent(_d, rq.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
            XFlush(_d);
        }
    }

    struct Incremental
    {
        ::Window requestor = 0;
        Atom property = None;
        Atom type = None;
        std::string data;
        std::size_t offset = 0;
        // True until a transfer starts, so that property events without one are ignored.
        bool done = true;
    };

public:
    // Counted by the thread while the test reads it, hence atomic. The closing empty piece is
    // included.
    std::atomic<int> pieces{0};
    // Includes requests for targets that are then refused, but not those a silent owner leaves
    // unanswered.
    std::atomic<int> dataRequests{0};

private:
    Display* _d;
    ::Window _w;
    std::map<std::string, std::string> _offers;
    bool _answers;
    std::size_t _pieceSize;
    Incremental _incr;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

// Owns the clipboard on a connection of its own and answers from a thread by a script, as a broken
// or hostile program would: every request goes to answer(), and each time the requestor takes
// (deletes) the property of an incremental transfer, step() may put the next piece.
class ScriptedOwner
{
public:
    // What a callback needs to write an answer. Both callbacks run on the owner's thread, so they
    // must use this connection and not the fixture's.
    struct Request
    {
        Display* d;
        ::Window requestor;
        Atom property;
        Atom target;
        std::string targetName;
    };
    enum class Next
    {
        Continue,
        // Stop following the transfer.
        Stop,
        // Destroy the window and close the connection, as a program that crashes.
        Die,
    };
    // Writes the answer (or not); true names the property in the reply, false refuses.
    using Answer = std::function<bool(const Request&)>;
    using Step = std::function<Next(const Request&, int piece)>;

    // Without a step the owner only answers requests and does not watch the requestor's window.
    explicit ScriptedOwner(Answer answer, Step step = {})
        : _d(XOpenDisplay(nullptr)), _answer(std::move(answer)), _step(std::move(step))
    {
        _w = XCreateSimpleWindow(_d, DefaultRootWindow(_d), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(_d, XInternAtom(_d, "CLIPBOARD", False), _w, CurrentTime);
        XSync(_d, False);
        _thread = std::thread([this] { serve(); });
    }
    ~ScriptedOwner()
    {
        _stop = true;
        // Joining first also makes the thread's change of _d visible here: it is null if the
        // script ended with Die, and then there is nothing left to destroy or close.
        _thread.join();
        if (_d) {
            XDestroyWindow(_d, _w);
            XCloseDisplay(_d);
        }
    }

    std::atomic<int> requests{0};
    std::atomic<int> pieces{0};
    // Set after the connection is closed, so true means that the script ran as far as Die and the
    // owner is gone.
    std::atomic<bool> died{false};

private:
    void serve()
    {
        // The request whose property is being followed. With a step, every new request replaces
        // it, even one that answer() refuses.
        std::optional<Request> transfer;
        while (!_stop) {
            XEvent ev;
            if (XCheckTypedEvent(_d, PropertyNotify, &ev)) {
                if (transfer && _step && ev.xproperty.state == PropertyDelete &&
                    ev.xproperty.window == transfer->requestor && ev.xproperty.atom == transfer->property) {
                    // The index passed on starts at 0 and counts steps over the owner's whole
                    // life. It does not start again for a second transfer.
                    const Next next = _step(*transfer, pieces++);
                    XFlush(_d);
                    if (next == Next::Stop)
                        transfer.reset();
                    if (next == Next::Die) {
                        XDestroyWindow(_d, _w);
                        XCloseDisplay(_d);
                        // Keeps the destructor from closing the connection a second time. The
                        // thread returns at once, since nothing below could use a closed
                        // connection.
                        _d = nullptr;
                        died = true;
                        return;
                    }
                }
                continue;
            }
            if (!XCheckTypedWindowEvent(_d, _w, SelectionRequest, &ev)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            ++requests;
            const XSelectionRequestEvent& rq = ev.xselectionrequest;
            char* name = XGetAtomName(_d, rq.target);
            Request r{_d, rq.requestor, rq.property, rq.target, name};
            XFree(name);
            if (_step) {
                // Selected before answer() writes anything, so that not even a very quick deletion
                // is missed.
                XSelectInput(_d, rq.requestor, PropertyChangeMask);
                transfer = r;
            }
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.requestor = rq.requestor;
            reply.selection = rq.selection;
            reply.target = rq.target;
            reply.time = rq.time;
            // The callback has to write the property before it returns, because the reply that
            // names it goes out right after. What it wrote is not checked, so a test can name a
            // property that is malformed or was never set.
            reply.property = _answer(r) ? rq.property : None;
            XSendEvent(_d, rq.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
            XFlush(_d);
        }
    }

    Display* _d;
    ::Window _w;
    Answer _answer;
    Step _step;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

// Takes the connection as a parameter so that callbacks can pass the one in their request.
Atom atomOf(Display* d, const char* name)
{
    return XInternAtom(d, name, False);
}

// Replaces what the property held. An empty string still creates the property, with no bytes in
// it, which is how an incremental transfer ends.
void put8(const ScriptedOwner::Request& r, Atom type, const std::string& bytes)
{
    XChangeProperty(r.d, r.requestor, r.property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
}

// The items are longs because Xlib takes format 32 in that form even where a long has 8 bytes;
// only 32 bits of each are sent.
void put32(const ScriptedOwner::Request& r, Atom type, std::vector<long> items)
{
    XChangeProperty(r.d, r.requestor, r.property, type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(items.data()), int(items.size()));
}

// Starts an incremental transfer of a text.
bool putIncr(const ScriptedOwner::Request& r, long announced = 1 << 20)
{
    // The announced size is not tied to what the steps send later. The function returns true so
    // that an answer can be written as "target matches && putIncr(r)", which refuses every other
    // target.
    put32(r, atomOf(r.d, "INCR"), {announced});
    return true;
}

// Records the log while it lives.
class LogRecorder : public debug::ILogWriter
{
public:
    // The level is read before it is lowered to 0, so the destructor can restore it.
    LogRecorder() : _level(debug::minimumLogLevel())
    {
        debug::setMinimumLogLevel(0);
        debug::addLogWriter(this);
    }
    ~LogRecorder() override
    {
        // Unregistered before the members are destroyed, so the log does not keep a pointer to a
        // dead writer.
        debug::removeLogWriter(this);
        debug::setMinimumLogLevel(_level);
    }
    void write(const char*, int, int, const char* text) override
    {
        // The lock lets messages arrive from one thread while another counts them.
        std::lock_guard<std::mutex> lock(_mutex);
        _texts.emplace_back(text);
    }
    // Counts messages, not occurrences: a message that contains the part twice counts once.
    int count(const std::string& part) const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return int(std::count_if(_texts.begin(), _texts.end(),
                                 [&](const std::string& t) { return t.find(part) != std::string::npos; }));
    }

private:
    int _level;
    mutable std::mutex _mutex;
    std::vector<std::string> _texts;
};

} // namespace

TEST_F(ClipboardTest, CopiedTextReachesOtherClientsInEveryTextForm)
{
    ClipboardWin clipboard;
    ASSERT_TRUE(clipboard.setData("text/plain", text::FastString("abc")));
    EXPECT_TRUE(pw::ownsClipboard());

    // Both blocks are kept: the UTF-8 bytes with a NUL, and UTF-16 with a NUL unit.
    ASSERT_TRUE(pw::openClipboard(0));
    std::vector<std::uint8_t> narrow, wide;
    EXPECT_TRUE(pw::getClipboardData(pw::CF_TEXT, narrow));
    EXPECT_TRUE(pw::getClipboardData(pw::CF_UNICODETEXT, wide));
    pw::closeClipboard();
    // Three letters and the NUL make 4 bytes in UTF-8. The same 4 units take 2 bytes each in
    // UTF-16, hence 8 below.
    EXPECT_EQ(narrow.size(), 4u);
    EXPECT_EQ(wide.size(), 8u);

    text::FastString back;
    EXPECT_TRUE(clipboard.hasFormat("text/plain"));
    EXPECT_FALSE(clipboard.hasFormat("text/uri-list"));
    EXPECT_TRUE(clipboard.getData("text/plain", back));
    EXPECT_EQ(back, "abc");

    std::string data;
    Atom type = None;
    // The letters are ASCII, so the bytes are the same in all three targets although STRING is
    // Latin-1.
    for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING"}) {
        ASSERT_TRUE(otherReads(target, data, type)) << target;
        EXPECT_EQ(data, "abc") << target;
    }
    ASSERT_TRUE(otherReads("TARGETS", data, type));
    EXPECT_EQ(type, XA_ATOM);
    // The loop runs until a refusal or the deadline, and either gives false for a target that is
    // not offered.
    EXPECT_FALSE(otherReads("image/png", data, type));
}

TEST_F(ClipboardTest, CopiedWideTextGoesOutAsWellFormedUtf8)
{
    // The wide block as a program may put it, lone surrogates and all: other clients get U+FFFD there.
    const struct
    {
        // The first case is a proper pair, U+1F600, and becomes one character of four bytes. The
        // same two halves in reverse order do not form a pair, so each is replaced separately.
        std::u16string units;
        const char* utf8;
    } cases[] = {
        {u"a\xD83D\xDE00z", "a\xF0\x9F\x98\x80z"},
        {u"a\xD83Dz", "a\xEF\xBF\xBDz"},
        {u"a\xDE00z", "a\xEF\xBF\xBDz"},
        {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {u"a\xD83D", "a\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> block;
        // Appends the closing NUL unit and writes each unit low byte first: 0xD83D becomes the
        // bytes 3D D8.
        for (char16_t u : c.units + u'\0') {
            block.push_back(std::uint8_t(u & 0xFF));
            block.push_back(std::uint8_t(u >> 8));
        }
        ASSERT_TRUE(pw::openClipboard(0));
        pw::emptyClipboard();
        ASSERT_TRUE(pw::setClipboardData(pw::CF_UNICODETEXT, block));
        pw::closeClipboard();
        std::string data;
        Atom type = None;
        ASSERT_TRUE(otherReads("UTF8_STRING", data, type));
        EXPECT_EQ(data, c.utf8) << c.utf8;
    }
}

TEST_F(ClipboardTest, BrokenUtf8TextGoesOutWithOneReplacementPerBrokenSequence)
{
    // A narrow block as a program may put it; Latin-1 readers get '?' where wide ones get U+FFFD.
    const struct
    {
        const char* name;
        // Some literals are split because a hex escape takes in every hex digit that follows:
        // "\xC3A" would be one escape, not a byte and a letter.
        std::string utf8;
        // The number of replacements follows from where decoding fails. C3 lacks its second byte
        // and gives one, and the A after it survives. A0 may not follow ED, nor 90 follow F4, so
        // no longer sequence forms there and every byte is replaced by itself: three and four.
        const char* latin1;
        std::u16string wide;
    } cases[] = {
        {"truncated",
         "\xC3"
         "A",
         "?A",
         u"\xFFFD"
         u"A"},
        {"overlong", "\xC0\xAF", "??", u"\xFFFD\xFFFD"},
        {"surrogate", "\xED\xA0\x80", "???", u"\xFFFD\xFFFD\xFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "????", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
        {"lone continuation",
         "a\x80"
         "b",
         "a?b",
         u"a\xFFFD"
         u"b"},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> narrow(c.utf8.begin(), c.utf8.end());
        narrow.push_back(0);
        ASSERT_TRUE(pw::openClipboard(0));
        pw::emptyClipboard();
        ASSERT_TRUE(pw::setClipboardData(pw::CF_TEXT, narrow));
        pw::closeClipboard();
        ASSERT_TRUE(pw::openClipboard(0));
        std::vector<std::uint8_t> block;
        // Only the narrow block was put, so the wide one asked for here has to be derived from it.
        EXPECT_TRUE(pw::getClipboardData(pw::CF_UNICODETEXT, block)) << c.name;
        pw::closeClipboard();
        std::u16string wide;
        // Reads low byte first and stops at the NUL unit or at the end of the block: FD FF gives
        // 0xFD | 0xFF << 8, which is 0xFFFD. Testing i + 1 keeps an odd last byte from being read
        // as half a unit.
        for (std::size_t i = 0; i + 1 < block.size() && (block[i] | block[i + 1]); i += 2)
            wide += char16_t(block[i] | block[i + 1] << 8);
        EXPECT_EQ(wide, c.wide) << c.name;
        std::string data;
        Atom type = None;
        ASSERT_TRUE(otherReads("STRING", data, type)) << c.name;
        EXPECT_EQ(data, c.latin1) << c.name;
    }
}

TEST_F(ClipboardTest, CopiedFilesGoOutAsEncodedUris)
{
    ClipboardWin clipboard;
    ASSERT_TRUE(clipboard.setData("text/uri-list", {"/photos/a b.jpg", "file:///photos/c.tif"}));
    std::string data;
    Atom type = None;
    ASSERT_TRUE(otherReads("text/uri-list", data, type));
    // The plain path gets a scheme and its space becomes %20, while the entry that already is a
    // URI is not encoded again. Every line ends in CR LF, the last one too.
    EXPECT_EQ(data, "file:///photos/a%20b.jpg\r\nfile:///photos/c.tif\r\n");
    // Read back from the clipboard, files are plain paths.
    std::vector<text::FastString> files;
    EXPECT_TRUE(clipboard.getData("text/uri-list", files));
    EXPECT_EQ(files, (std::vector<text::FastString>{"/photos/a b.jpg", "/photos/c.tif"}));
}

TEST_F(ClipboardTest, RefusedDataLeavesTheClipboardAsItWas)
{
    ClipboardWin clipboard;
    ASSERT_TRUE(clipboard.setData("text/plain", text::FastString("keep")));
    // An empty list offered as text and an unknown format must both be refused before anything is
    // cleared, since the earlier text is read back below.
    EXPECT_FALSE(clipboard.setData("text/plain", std::vector<text::FastString>{}));
    EXPECT_FALSE(clipboard.setData("image/png", text::FastString("x")));
    text::FastString s;
    EXPECT_TRUE(clipboard.getData("text/plain", s));
    EXPECT_EQ(s, "keep");
    std::vector<text::FastString> list;
    // The value's type has to fit the format: a list cannot receive text, and a single string
    // cannot receive files.
    EXPECT_FALSE(clipboard.getData("text/plain", list));
    EXPECT_FALSE(clipboard.getData("text/uri-list", s));
}

TEST_F(ClipboardTest, ReadsWhatAnotherProgramOwns)
{
    ClipboardWin clipboard;
    {
        // Creating the owner takes the selection from whoever held it. The inner scopes end one
        // owner before the next takes over.
        OtherOwner owner({{"UTF8_STRING", "Grün abc"}, {"text/uri-list", "# x\r\nfile:///in/a%20b.png\r\n"}});
        EXPECT_FALSE(pw::ownsClipboard());
        EXPECT_TRUE(clipboard.hasFormat("text/plain"));
        EXPECT_TRUE(clipboard.hasFormat("text/uri-list"));
        text::FastString s;
        EXPECT_TRUE(clipboard.getData("text/plain", s));
        EXPECT_EQ(s, "Grün abc");
        std::vector<text::FastString> files;
        EXPECT_TRUE(clipboard.getData("text/uri-list", files));
        // The line starting with # is a comment in this format and is left out. The other loses
        // its scheme, and %20 becomes a space.
        EXPECT_EQ(files, std::vector<text::FastString>{"/in/a b.png"});
    }
    {
        // Latin-1 only.
        OtherOwner owner(std::map<std::string, std::string>{{"STRING", "caf\xe9"}});
        text::FastString s;
        EXPECT_TRUE(clipboard.getData("text/plain", s));
        // The single byte E9 comes back as the two UTF-8 bytes C3 A9.
        EXPECT_EQ(s, "café");
    }
}

TEST_F(ClipboardTest, SilentOwnerEndsTheReadAfterTheWait)
{
    ClipboardWin clipboard;
    OtherOwner owner({{"UTF8_STRING", "never"}}, false);
    pw::setClipboardTimeout(150);
    const auto start = std::chrono::steady_clock::now();
    text::FastString s;
    EXPECT_FALSE(clipboard.getData("text/plain", s));
    // The bound is far above the wait set before, so a slow machine does not fail the test, yet a
    // read that hangs does.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A text of a few megabytes: more than one request may carry, in every script the program shows.
std::string largeText()
{
    std::string s;
    // The running number makes each stretch of the text different, so a piece that is lost,
    // repeated or out of place changes the result. The letters of two and three bytes let piece
    // boundaries fall inside a character.
    for (int i = 0; s.size() < 3u * 1024 * 1024; ++i)
        s += std::to_string(i) + " Grüße Привет 写真 ";
    return s;
}

TEST_F(ClipboardTest, LargeCopiedTextReachesOtherClientsInPieces)
{
    const std::string big = largeText();
    ClipboardWin clipboard;
    ASSERT_TRUE(clipboard.setData("text/plain", text::FastString(big)));

    // The other client speaks the INCR protocol: it deletes the notice, then takes each piece.
    XSelectInput(_other, _window, PropertyChangeMask);
    XConvertSelection(_other, atom("CLIPBOARD"), atom("UTF8_STRING"), atom("THEIRS"), _window, CurrentTime);
    XFlush(_other);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The program sends only while its messages are handled, so both loops below must call this
    // before each look at the other client's events.
    const auto pump = [] {
        pw::Message m;
        while (pw::peekMessage(m, true)) {
        }
    };
    XEvent ev;
    for (;;) {
        pump();
        if (XCheckTypedWindowEvent(_other, _window, SelectionNotify, &ev))
            break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_NE(ev.xselection.property, None);
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* bytes = nullptr;
    // One unit is enough for the size. Because True deletes the notice after the read, this call
    // is also the signal for the first piece.
    XGetWindowProperty(_other, _window, atom("THEIRS"), 0, 1, True, AnyPropertyType, &type, &format, &n, &after, &bytes);
    ASSERT_EQ(type, atom("INCR"));
    ASSERT_EQ(n, 1u);
    // The announced size has to cover the whole text. It is read as a long because the format is
    // 32.
    EXPECT_GE(*reinterpret_cast<long*>(bytes), long(big.size()));
    XFree(bytes);
    XFlush(_other);

    std::string got;
    int pieces = 0;
    for (bool done = false; !done;) {
        pump();
        if (!XCheckTypedWindowEvent(_other, _window, PropertyNotify, &ev)) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // Each read below deletes the property, which raises an event of its own with state
        // PropertyDelete. Only newly written values are of interest.
        if (ev.xproperty.state != PropertyNewValue || ev.xproperty.atom != atom("THEIRS"))
            continue;
        // The length allows for 64 MiB, so one call takes a whole piece. A partial read would
        // leave the property in place, and the program would wait for its deletion forever.
        XGetWindowProperty(_other, _window, atom("THEIRS"), 0, 1 << 24, True, AnyPropertyType, &type, &format, &n,
                           &after, &bytes);
        XFlush(_other);
        // The notice of the INCR property itself, already taken.
        if (type == None)
            continue;
        EXPECT_EQ(type, atom("UTF8_STRING"));
        got.append(reinterpret_cast<char*>(bytes), n);
        XFree(bytes);
        // An empty piece still has the type of the text, which sets the end of the transfer apart
        // from a property that does not exist.
        done = n == 0;
        pieces += n ? 1 : 0;
    }
    EXPECT_GT(pieces, 1);
    EXPECT_EQ(got.size(), big.size());
    // Compared inside EXPECT_TRUE because EXPECT_EQ would put the texts themselves, megabytes
    // long, into a failure message.
    EXPECT_TRUE(got == big);
}

TEST_F(ClipboardTest, LargeTextOfAnotherProgramIsReadInPieces)
{
    const std::string big = largeText();
    ClipboardWin clipboard;
    // All of the transfer must fit in the one wait, under sanitizers on a loaded machine as well.
    pw::setClipboardTimeout(20000);
    // At 64 KiB apiece, 3 MiB need at least 48 pieces and the empty one. The test asks only for
    // more than two, which already rules out a single answer.
    OtherOwner owner({{"UTF8_STRING", big}}, true, 64 * 1024);
    text::FastString s;
    ASSERT_TRUE(clipboard.getData("text/plain", s));
    EXPECT_GT(owner.pieces.load(), 2);
    EXPECT_EQ(s.toStdString().size(), big.size());
    EXPECT_TRUE(s.toStdString() == big);
}

TEST_F(ClipboardTest, ATransferThatNeverEndsStopsAtOneDeadlineForAllOfIt)
{
    ClipboardWin clipboard;
    pw::setClipboardTimeout(500);
    // Small pieces, each well within the wait, for far longer than the wait.
    constexpr int kPieces = 150;
    ScriptedOwner owner(
        [](const ScriptedOwner::Request& r) { return r.targetName == "UTF8_STRING" && putIncr(r); },
        [](const ScriptedOwner::Request& r, int piece) {
            // 150 steps of at least 50 ms last 7.5 seconds or more. If the wait began anew with
            // each piece, all of them would arrive and the read would succeed.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // The last step, index 149, sends the empty piece, so the transfer does end properly
            // for a reader patient enough.
            put8(r, atomOf(r.d, "UTF8_STRING"), piece + 1 < kPieces ? std::string(1024, 'x') : "");
            return piece + 1 < kPieces ? ScriptedOwner::Next::Continue : ScriptedOwner::Next::Stop;
        });
    text::FastString s;
    EXPECT_FALSE(clipboard.getData("text/plain", s));
    EXPECT_LT(owner.pieces.load(), kPieces);
    // The same owner is asked again, and the result must be Failed and not None: text was offered
    // but could not be read.
    EXPECT_EQ(clipboard.readText(s, 1 << 20), Clipboard::TextRead::Failed);
}

TEST_F(ClipboardTest, HugeAnswersAreReadOnlyUpToTheCap)
{
    ClipboardWin clipboard;
    pw::setClipboardTimeout(20000);
    const std::string big = largeText();
    constexpr std::size_t kCap = 64 * 1024;
    {
        // All in one property.
        OtherOwner owner({{"UTF8_STRING", big}});
        text::FastString s;
        ASSERT_EQ(clipboard.readText(s, kCap), Clipboard::TextRead::Cut);
        const std::string got = s.toStdString();
        EXPECT_LE(got.size(), kCap);
        // The cut may fall inside a character, which is then dropped whole. UTF-8 characters have
        // at most 4 bytes, so at most 3 are lost and the size lies between 65533 and 65536.
        EXPECT_GT(got.size(), kCap - 4);
        EXPECT_TRUE(big.compare(0, got.size(), got) == 0);
        // A cut text counts as an answer, so the program must not go on to ask for another text
        // target.
        EXPECT_EQ(owner.dataRequests.load(), 1);
    }
    {
        // Pieces of megabytes that never end: no more of them is taken than the cap needs.
        const std::string piece = big.substr(0, 2u << 20);
        ScriptedOwner owner(
            [](const ScriptedOwner::Request& r) { return r.targetName == "UTF8_STRING" && putIncr(r); },
            [&](const ScriptedOwner::Request& r, int) {
                put8(r, atomOf(r.d, "UTF8_STRING"), piece);
                // The script never sends an empty piece, so only the cap or the wait can end this
                // read.
                return ScriptedOwner::Next::Continue;
            });
        text::FastString s;
        ASSERT_EQ(clipboard.readText(s, kCap), Clipboard::TextRead::Cut);
        const std::string got = s.toStdString();
        EXPECT_LE(got.size(), kCap);
        EXPECT_TRUE(piece.compare(0, got.size(), got) == 0);
        // The first piece of 2 MiB already exceeds the cap. A second may be written when the
        // requestor deletes the first, but no further one.
        EXPECT_LE(owner.pieces.load(), 2);
    }
    // The general read has a cap too, well above any text's.
    OtherOwner owner({{"UTF8_STRING", big}});
    text::FastString s;
    EXPECT_TRUE(clipboard.getData("text/plain", s));
    EXPECT_TRUE(s.toStdString() == big);
}

// Each case answers every request in one broken way; the read is refused, logged once, and the next
// honest owner is read as ever.
TEST_F(ClipboardTest, MalformedAnswersAreIgnoredAndLoggedOnce)
{
    ClipboardWin clipboard;
    pw::setClipboardTimeout(500);
    using R = ScriptedOwner::Request;
    const auto utf8 = [](const R& r) { return atomOf(r.d, "UTF8_STRING"); };
    struct Case
    {
        const char* name;
        ScriptedOwner::Answer answer;
        ScriptedOwner::Step step;
        // Failed, else None (the owner refuses every text target after the broken one).
        Clipboard::TextRead read;
    };
    // Wraps a broken write so that it happens for UTF8_STRING alone and every other target is
    // refused, which keeps a fallback to another text form from succeeding.
    const auto textOnly = [](std::function<void(const R&)> put) {
        return [put](const R& r) {
            if (r.targetName != "UTF8_STRING")
                return false;
            put(r);
            return true;
        };
    };
    const std::vector<Case> cases = {
        {"text of format 32",
         textOnly([&](const R& r) {
             put32(r, utf8(r), {0x41414141, 0x42});
         }),
         {},
         Clipboard::TextRead::Failed},
        {"text of format 16",
         textOnly([&](const R& r) {
             const short units[] = {0x4141, 0x4242, 0x4343};
             XChangeProperty(r.d, r.requestor, r.property, utf8(r), 16, PropModeReplace,
                             reinterpret_cast<const unsigned char*>(units), 3);
         }),
         {},
         Clipboard::TextRead::Failed},
        {"text typed as atoms",
         textOnly([](const R& r) { put8(r, XA_ATOM, "abcd"); }),
         {},
         Clipboard::TextRead::Failed},
        {"reply naming an empty property", textOnly([](const R&) {}), {}, Clipboard::TextRead::Failed},
        {"INCR notice of format 8",
         textOnly([](const R& r) { put8(r, atomOf(r.d, "INCR"), "\x10"); }),
         {},
         Clipboard::TextRead::Failed},
        {"INCR notice without its size",
         textOnly([](const R& r) { put32(r, atomOf(r.d, "INCR"), {}); }),
         {},
         Clipboard::TextRead::Failed},
        {"piece of another type", textOnly([](const R& r) { putIncr(r, 8); }),
         [](const R& r, int piece) {
             // The first piece is correct and the type changes only with the second, so the text
             // already collected has to be thrown away as well.
             put8(r, piece == 0 ? atomOf(r.d, "UTF8_STRING") : XA_STRING, "abcd");
             return ScriptedOwner::Next::Continue;
         },
         Clipboard::TextRead::Failed},
        {"piece of format 32", textOnly([](const R& r) { putIncr(r, 8); }),
         [](const R& r, int) {
             put32(r, atomOf(r.d, "UTF8_STRING"), {1, 2, 3});
             return ScriptedOwner::Next::Continue;
         },
         Clipboard::TextRead::Failed},
    };
    for (const Case& c : cases) {
        // A new recorder for each case, so the count below covers that case alone.
        LogRecorder log;
        // Needed on every round, because the end of the loop leaves the long wait set.
        pw::setClipboardTimeout(500);
        {
            ScriptedOwner owner(c.answer, c.step);
            text::FastString s;
            EXPECT_EQ(clipboard.readText(s, 1 << 20), c.read) << c.name;
            // Nothing of a refused answer may reach the caller, not even pieces that were valid by
            // themselves.
            EXPECT_TRUE(s.empty()) << c.name;
        }
        EXPECT_EQ(log.count("Ignored the selection owner's answer"), 1) << c.name;
        // The honest answer has the long wait: on a loaded machine it may come slowly.
        pw::setClipboardTimeout(20000);
        // The broken owner has been destroyed with its scope by now, so its destructor cannot
        // interfere with this one's hold on the selection.
        OtherOwner honest(std::map<std::string, std::string>{{"UTF8_STRING", "honest"}});
        text::FastString s;
        EXPECT_EQ(clipboard.readText(s, 1 << 20), Clipboard::TextRead::Whole) << c.name;
        EXPECT_EQ(s, "honest") << c.name;
    }
}

TEST_F(ClipboardTest, BrokenTargetListsOfferNothing)
{
    ClipboardWin clipboard;
    pw::setClipboardTimeout(500);
    using R = ScriptedOwner::Request;
    // The counterpart of a wrapper for text: only the list of targets is answered, and any request
    // for the data itself is refused.
    const auto targetsOnly = [](std::function<void(const R&)> put) {
        return [put](const R& r) {
            if (r.targetName != "TARGETS")
                return false;
            put(r);
            return true;
        };
    };
    // Each list is wrong in one respect: the size of its items, its type, or having no usable
    // entry. The one typed STRING does hold the right atom, so it must be rejected for its type
    // alone.
    const std::vector<std::pair<const char*, ScriptedOwner::Answer>> cases = {
        {"format 8", targetsOnly([](const R& r) { put8(r, XA_ATOM, "UTF8_STRING"); })},
        {"format 16", targetsOnly([](const R& r) {
             const short units[] = {1, 2};
             XChangeProperty(r.d, r.requestor, r.property, XA_ATOM, 16, PropModeReplace,
                             reinterpret_cast<const unsigned char*>(units), 2);
         })},
        {"type STRING",
         targetsOnly([](const R& r) { put32(r, XA_STRING, {long(atomOf(r.d, "UTF8_STRING"))}); })},
        {"empty", targetsOnly([](const R& r) { put32(r, XA_ATOM, {}); })},
        {"None only", targetsOnly([](const R& r) {
             put32(r, XA_ATOM, {0, 0, 0});
         })},
    };
    for (const auto& [name, answer] : cases) {
        ScriptedOwner owner(answer);
        EXPECT_FALSE(clipboard.hasFormat("text/plain")) << name;
        EXPECT_FALSE(clipboard.hasFormat("text/uri-list")) << name;
    }
    // A huge list is read only in part, and what is there still counts, however slowly it comes.
    pw::setClipboardTimeout(20000);
    ScriptedOwner owner(targetsOnly([](const R& r) {
        std::vector<long> atoms(200000, long(XA_ATOM));
        // The one useful atom sits at index 5 of 200000, so it is found even if only the beginning
        // of the list is read.
        atoms[5] = long(atomOf(r.d, "UTF8_STRING"));
        put32(r, XA_ATOM, atoms);
    }));
    EXPECT_TRUE(clipboard.hasFormat("text/plain"));
}

TEST_F(ClipboardTest, AnOwnerThatDiesMidTransferEndsTheRead)
{
    ClipboardWin clipboard;
    // The owner's death ends the read, not the wait, however slowly its pieces come.
    pw::setClipboardTimeout(20000);
    {
        ScriptedOwner owner(
            [](const ScriptedOwner::Request& r) { return r.targetName == "UTF8_STRING" && putIncr(r); },
            [](const ScriptedOwner::Request& r, int piece) {
                // Indexes 0 and 1 deliver text and the third step ends the owner, so the reader is
                // left with "part part " and no empty piece to close it.
                if (piece < 2) {
                    put8(r, atomOf(r.d, "UTF8_STRING"), "part ");
                    return ScriptedOwner::Next::Continue;
                }
                return ScriptedOwner::Next::Die;
            });
        text::FastString s;
        // An unfinished text must count as a failure and not be passed off as whole or cut.
        EXPECT_EQ(clipboard.readText(s, 1 << 20), Clipboard::TextRead::Failed);
        EXPECT_TRUE(owner.died.load());
    }
    // The pieces of the abandoned transfer do not leak into the next one, whose pieces must all come
    // within the one wait, under sanitizers on a loaded machine as well.
    OtherOwner honest({{"UTF8_STRING", "after"}}, true, 2);
    text::FastString s;
    EXPECT_EQ(clipboard.readText(s, 1 << 20), Clipboard::TextRead::Whole);
    EXPECT_EQ(s, "after");
}

} // namespace clipboard_win_test
