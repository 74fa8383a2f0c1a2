/*
 * Exercises the application object on a real X server: wake-ups, merging of mouse moves, the run
 * loop, shortcuts, the single-instance handover, the screen saver and the resource folder. Input
 * is faked through XTest on the platform layer's display connection; a test sends events, calls
 * XSync so that they have arrived, then lets processMessages or pumpUntil deliver them. The
 * handover test starts this same binary as a second process, which runs only SingleInstanceChild
 * and takes its inputs from environment variables. Window procedures, shortcuts and widgets that
 * live on a test's stack are taken out again before the test ends.
 */
#include "gui/x11/ApplicationWin32.h"

#include "eos/AppFolders.h"
#include "gpu/Renderer.h"
#include "gui/IMenu.h"
#include "gui/Widget.h"
#include "gui/x11/MenuWin32.h"
#include "gui/x11/WindowSystemFixture.h"
#include "platform/x11/InstanceChannel.h"
#include "platform/x11/Messages.h"
#include "platform/x11/X11Display.h"
#include "util/AssertionRecorder.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

// Read by the handover test, which passes a filtered copy to its child process.
extern char** environ;

namespace application_win32_test {

namespace test = oru::test;
using namespace oru;
using namespace oru::gui;
namespace pw = oru::platform::x11;
using testkit::WindowSystemTest;

namespace {

// Every message of the queue, taken out.
std::vector<pw::Message> drainQueue()
{
    std::vector<pw::Message> all;
    pw::Message m;
    // Messages taken here are dropped, not dispatched, so whatever their handlers would have done
    // does not happen. The wake-up test relies on this: its mark stays set after the queue is
    // emptied.
    while (pw::peekMessage(m, true))
        all.push_back(m);
    return all;
}

// Logs window and message number in order of delivery and answers 0 to everything. It does not own
// the log, which must outlive the registration of the procedure.
struct RecordingProc : pw::WindowProc
{
    std::vector<std::pair<pw::Hwnd, std::uint32_t>>* log;
    explicit RecordingProc(std::vector<std::pair<pw::Hwnd, std::uint32_t>>* l) : log(l) {}
    std::intptr_t windowProc(const pw::Message& msg) override
    {
        log->emplace_back(msg.hwnd, msg.message);
        return 0;
    }
};

} // namespace

using ApplicationWin32Test = WindowSystemTest;

TEST_F(ApplicationWin32Test, DefaultApplicationIsTheX11OneAndStaysSingle)
{
    EXPECT_NE(dynamic_cast<ApplicationWin32*>(application()), nullptr);
    // Has to exist before the second createDefaultApplication, whose failed assertion it records.
    // That call still answers the application already there.
    test::AssertionRecorder asserts;
    EXPECT_EQ(createDefaultApplication(), app());
    EXPECT_TRUE(asserts.saw("!hasApplication()"));
    // A depth-24 screen stores 32 bits per pixel: no safe mode.
    EXPECT_EQ(pw::displayBitsPerPixel(), 32);
    EXPECT_FALSE(app()->safeMode);
}

TEST_F(ApplicationWin32Test, ManyWakeUpsFromManyThreadsQueueOneMessage)
{
    // Start from an empty queue and a cleared mark: a mark left over from startup would keep the
    // threads from posting anything, and the count would be 0 instead of 1.
    drainQueue();
    app()->processPendingWork();
    std::vector<std::thread> threads;
    // 4 threads with 250 calls each make 1000 wake-ups, of which one may post.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this] {
            for (int i = 0; i < 250; ++i)
                app()->wakeUp();
        });
    for (auto& t : threads)
        t.join();
    // Counts only thread messages (no window) with WM_USER, so that unrelated window messages in
    // the queue do not disturb the result.
    auto count = [](const std::vector<pw::Message>& all) {
        int n = 0;
        for (const auto& m : all)
            n += m.hwnd == 0 && m.message == pw::WM_USER;
        return n;
    };
    EXPECT_EQ(count(drainQueue()), 1);
    EXPECT_TRUE(app()->isWakeUpPending());
    // The message is gone but the mark is still set, so this call posts nothing.
    app()->wakeUp();
    EXPECT_EQ(count(drainQueue()), 0);

    // The pending-work pass clears the mark; the next wake-up posts again.
    app()->processPendingWork();
    EXPECT_FALSE(app()->isWakeUpPending());
    app()->wakeUp();
    EXPECT_EQ(count(drainQueue()), 1);
    app()->processPendingWork();
}

TEST_F(ApplicationWin32Test, MouseMovesAreCoalescedPerWindowInHandleOrder)
{
    pw::Display* d = pw::display();
    const ::Window root = DefaultRootWindow(d);
    int eventBase, errorBase, major, minor;
    ASSERT_TRUE(XTestQueryExtension(d, &eventBase, &errorBase, &major, &minor));
    ::Window a = XCreateSimpleWindow(d, root, 0, 0, 100, 100, 0, 0, 0);
    ::Window b = XCreateSimpleWindow(d, root, 200, 0, 100, 100, 0, 0, 0);
    // The expected order below depends on a having the smaller handle, so this is made certain
    // first.
    ASSERT_LT(a, b);
    // These are bare Xlib windows: without selecting motion and exposure here the server would
    // report neither for them.
    XSelectInput(d, a, PointerMotionMask | ExposureMask);
    XSelectInput(d, b, PointerMotionMask | ExposureMask);
    XMapWindow(d, a);
    XMapWindow(d, b);
    XSync(d, False);
    std::vector<std::pair<pw::Hwnd, std::uint32_t>> log;
    RecordingProc proc(&log);
    pw::registerWindow(a, &proc);
    pw::registerWindow(b, &proc);
    // Mapping the windows causes paints of its own; they are delivered now and cleared from the
    // log, so that only the faked input is compared.
    app()->processMessages(0);
    log.clear();

    // A burst over b, then over a: each window gets its last move, the smaller handle first.
    for (int i = 0; i < 5; ++i)
        XTestFakeMotionEvent(d, -1, 210 + i, 10 + i, CurrentTime);
    // The first burst ran from x 210 to 214, inside b (200 to 299), this one from 10 to 14, inside
    // a. Ten motions become two messages, and a leads although b was moved over earlier.
    for (int i = 0; i < 5; ++i)
        XTestFakeMotionEvent(d, -1, 10 + i, 10 + i, CurrentTime);
    XSync(d, False);
    app()->processMessages(0);
    const std::vector<std::pair<pw::Hwnd, std::uint32_t>> moves = {{a, pw::WM_MOUSEMOVE},
                                                                   {b, pw::WM_MOUSEMOVE}};
    EXPECT_EQ(log, moves);

    // A paint of a window with a waiting move gets the move first.
    log.clear();
    XTestFakeMotionEvent(d, -1, 30, 30, CurrentTime);
    // Width and height 0 reach to the window's far edges, and True asks the server for an Expose
    // event, which arrives as the paint.
    XClearArea(d, a, 0, 0, 0, 0, True);
    XSync(d, False);
    app()->processMessages(0);
    const std::vector<std::pair<pw::Hwnd, std::uint32_t>> paint = {{a, pw::WM_MOUSEMOVE}, {a, pw::WM_PAINT}};
    EXPECT_EQ(log, paint);

    // The registration was given the address of a local, so it ends before proc and log go out of
    // scope.
    pw::unregisterWindow(a);
    pw::unregisterWindow(b);
    XDestroyWindow(d, a);
    XDestroyWindow(d, b);
    XSync(d, False);
}

TEST_F(ApplicationWin32Test, QuitEndsTheRunLoopAfterItsSignals)
{
    std::vector<std::string> calls;
    app()->OnGuiInitialize.connect([&] {
        calls.push_back("init");
        app()->quit(3);
    });
    app()->OnGuiShutdown.connect([&] { calls.push_back("shutdown"); });
    // quit is called from the initialize handler, yet shutdown is still signalled afterwards. The
    // 3 given to quit is not what run answers.
    EXPECT_EQ(app()->run(), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"init", "shutdown"}));
}

TEST_F(ApplicationWin32Test, ShortcutTriggersItsMenuItemAndStillReachesTheWindow)
{
    // A stand-alone menu item with fixed answers and empty setters. It reports itself enabled,
    // checkable and checked.
    struct Item : IMenuItem
    {
        void check() override {}
        void uncheck() override {}
        void enable() override {}
        void disable() override {}
        GuiVec2 extent() const override { return {}; }
        util::SharedPtr<LogicalImage> icon() const override { return {}; }
        text::FastString text() const override { return "Quit"; }
        MenuItemFont font() const override { return {}; }
        std::int32_t kind() const override { return KindCheckable; }
        IMenu* menu() const override { return nullptr; }
        IMenu* subMenu() const override { return nullptr; }
        ColorRGBAf textColor() const override { return {}; }
        void userData(std::uintptr_t& d) const override { d = 0; }
        bool isCheckable() const override { return true; }
        bool isChecked() const override { return true; }
        bool isEnabled() const override { return true; }
        bool isSeparator() const override { return false; }
        void setExtent(GuiVec2) override {}
        void setIcon(const util::SharedPtr<LogicalImage>&) override {}
        void setFont(const MenuItemFont&) override {}
        void setMargins(GuiVec2) override {}
        void setText(const text::FastString&) override {}
        void setTextColor(const ColorRGBAf&) override {}
        void setUserData(std::uintptr_t) override {}
    } item;
    std::vector<bool> triggered;
    item.OnTriggered.connect([&](const MenuEvent& e) { triggered.push_back(e.checked); });
    // Ctrl+Q.
    MenuWin32::addShortcut(MenuShortcut{(std::uint64_t('Q') << 32) | 0x08, &item, 7});

    // The widget with the focus records the keys that reach it.
    struct KeyWidget : Widget
    {
        KeyWidget() : Widget(true, true) {}
        bool keyDown(KeyEvent& e) override
        {
            keys.push_back(e.key);
            return true;
        }
        std::vector<std::int32_t> keys;
    } widget;

    WindowWin32* w = createWindow();
    // The shortcut was added after the application started, so the table is rebuilt before any key
    // is sent.
    app()->rebuildAcceleratorTable();
    w->viewportWin32()->rootWidget()->addChild(&widget);
    ASSERT_TRUE(w->viewportWin32()->setFocusWidget(&widget));
    w->show();
    pw::Display* d = pw::display();
    const ::Window child = w->viewportWin32()->childWindow();
    // XSetInputFocus on a window that is not viewable is an X error (BadMatch), and show() alone
    // does not mean the server has mapped it yet.
    ASSERT_TRUE(pumpUntil([&] {
        XWindowAttributes a{};
        return XGetWindowAttributes(d, child, &a) && a.map_state == IsViewable;
    }));
    XSetInputFocus(d, child, RevertToParent, CurrentTime);
    // XTest takes key codes, which depend on the server's keyboard mapping, so they are looked up
    // from the key symbols.
    const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L), q = XKeysymToKeycode(d, XK_q);
    XTestFakeKeyEvent(d, ctrl, True, CurrentTime);
    XTestFakeKeyEvent(d, q, True, CurrentTime);
    XTestFakeKeyEvent(d, q, False, CurrentTime);
    // Without this release the server would hold Control down, and the lone Q further below would
    // be Ctrl+Q again.
    XTestFakeKeyEvent(d, ctrl, False, CurrentTime);
    XSync(d, False);
    EXPECT_TRUE(pumpUntil([&] { return !triggered.empty(); }));
    EXPECT_EQ(triggered, std::vector<bool>{true});
    // Searched for instead of comparing the whole list, as the Control key may be recorded too.
    EXPECT_NE(std::find(widget.keys.begin(), widget.keys.end(), std::int32_t('Q')), widget.keys.end());

    // Q alone is no shortcut.
    triggered.clear();
    XTestFakeKeyEvent(d, q, True, CurrentTime);
    XTestFakeKeyEvent(d, q, False, CurrentTime);
    XSync(d, False);
    app()->processMessages(0);
    EXPECT_TRUE(triggered.empty());

    // The widget and the item are locals: the window must not be deleted with the widget still in
    // its tree, nor the shortcut keep pointing to the item.
    w->viewportWin32()->rootWidget()->removeChild(&widget);
    MenuWin32::removeShortcuts(&item);
    delete w;
}

// The platform start opens no instance socket: one per user made runs on other settings folders meet
// on it. Only a program that asks for the single-instance check listens.
TEST_F(ApplicationWin32Test, ThePlatformStartOpensNoInstanceSocket)
{
    // A fresh start, so that what is checked comes from startup alone and not from an earlier
    // acquireSingleInstance.
    app()->shutdown();
    ASSERT_TRUE(app()->startup(true));
    struct stat st;
    // lstat fails only if nothing at all lies at the path; unlike stat it would also notice a
    // dangling link.
    EXPECT_NE(::lstat(app()->instanceSocketPath().c_str(), &st), 0);
    EXPECT_FALSE(pw::instanceListening(app()->instanceSocketPath()));
}

// A second process that finds the first and hands over files; run by the test below.
TEST(SingleInstanceChild, HandsOverFiles)
{
    const char* name = std::getenv("ORU_INSTANCE_CHILD_NAME");
    const char* files = std::getenv("ORU_INSTANCE_CHILD_FILES");
    // In an ordinary run of all tests the variables are not set and this test skips itself.
    if (!name || !files)
        GTEST_SKIP() << "started by SingleInstanceHandsFilesToTheFirstInstance";
    ApplicationWin32 second;
    // The parent passes its own application name, set here before the check that has to find the
    // parent.
    second.applicationName = name;
    EXPECT_FALSE(second.acquireSingleInstance());
    // The first shows no window: nothing was brought forward.
    EXPECT_TRUE(second.activateOtherInstance());
    second.sendFilesToOtherInstance(files);
}

TEST_F(ApplicationWin32Test, SingleInstanceHandsFilesToTheFirstInstance)
{
    EXPECT_TRUE(app()->acquireSingleInstance());
    // Asking again while already holding the instance answers true as well.
    EXPECT_TRUE(app()->acquireSingleInstance());
    struct stat st;
    ASSERT_EQ(::stat(app()->instanceSocketPath().c_str(), &st), 0);
    // Only this user reaches the socket's folder.
    const std::string folder = app()->instanceSocketPath().substr(0, app()->instanceSocketPath().rfind('/'));
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // 077 masks the rights of group and others: a folder with 0700 gives 0, one with 0755 would
    // give 055 and fail.
    EXPECT_EQ(st.st_mode & 077, 0u);

    WindowWin32* w = createWindow();
    // mkdtemp writes the final name over the X characters, so this must be a writable array, and
    // dir is copied only afterwards.
    char tmpl[] = "/tmp/oru-handover-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    std::ofstream(dir + "/a b.jpg") << "x";
    std::ofstream(dir + "/c.jpg") << "x";
    // One entry per signal, so files handed over in separate requests would show as a size above
    // 1.
    std::vector<std::vector<text::FastString>> requests;
    app()->OnFilesOpenRequest.connect(
        [&](const std::vector<text::FastString>& paths) { requests.push_back(paths); });

    const std::string nameVar = "ORU_INSTANCE_CHILD_NAME=" + app()->applicationName.toStdString();
    // The quotes keep the path with the blank in one piece; the other two paths stand bare,
    // separated by blanks. The last file is never created.
    const std::string filesVar =
        "ORU_INSTANCE_CHILD_FILES=\"" + dir + "/a b.jpg\" " + dir + "/c.jpg " + dir + "/missing.jpg";
    // Without this run's GoogleTest settings: with its shards the child would skip the one test it is
    // started for, with its repetitions hand the files over more than once.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "GTEST_", 6) != 0)
            env.emplace_back(*e);
    env.push_back(nameVar);
    env.push_back(filesVar);
    // Points into the strings of env, so it is filled only after the last push_back: growing env
    // could move them. The closing null pointer marks the end for posix_spawn.
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe", filter = "--gtest_filter=SingleInstanceChild.HandsOverFiles";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()), 0);
    int status = -1;
    // Polled with WNOHANG, which answers 0 while the child runs, because this process must keep
    // pumping to receive what the child sends. A blocking wait would stop that.
    EXPECT_TRUE(pumpUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }));
    // The initial -1 does not count as a normal exit, so a child that never finished fails here
    // too. A skipped child also exits with 0; the request count below catches that case.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Both existing files, the one with a blank whole; the missing one is not passed on.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], (std::vector<text::FastString>{text::FastString(dir + "/a b.jpg"),
                                                          text::FastString(dir + "/c.jpg")}));
    delete w;
    // The lock file is removed while the application is down, then the application is started
    // again, so the fixture gets it back running.
    app()->shutdown();
    std::remove(app()->instanceLockPath().c_str());
    ASSERT_TRUE(app()->startup(true));
    std::remove((dir + "/a b.jpg").c_str());
    std::remove((dir + "/c.jpg").c_str());
    ::rmdir(dir.c_str());
}

TEST_F(ApplicationWin32Test, PlatformStubsAnswerSafely)
{
    EXPECT_FALSE(app()->ejectDrive("1:"));
    EXPECT_FALSE(app()->ejectDrive(""));
    EXPECT_FALSE(app()->restart());
    // Keeping the display awake and letting go restores the screen saver as it was.
    pw::Display* d = pw::display();
    int timeout = 0, interval = 0, blanking = 0, exposures = 0;
    XGetScreenSaver(d, &timeout, &interval, &blanking, &exposures);
    // Letting go without having kept the display awake must change nothing; the last comparison
    // would show a timeout altered here.
    app()->setKeepDisplayAwake(false);
    app()->setKeepDisplayAwake(true);
    // Starts at -1 so that a value never filled in cannot pass for the expected 0, the timeout
    // that turns the screen saver off. A timeout of 600 would go 600, 0, 600.
    int t2 = -1, i2, b2, e2;
    XGetScreenSaver(d, &t2, &i2, &b2, &e2);
    EXPECT_EQ(t2, 0);
    app()->setKeepDisplayAwake(false);
    XGetScreenSaver(d, &t2, &i2, &b2, &e2);
    EXPECT_EQ(t2, timeout);
}

TEST_F(ApplicationWin32Test, ResourceFolderIsNeverRelative)
{
    struct RelativeModule : eos::Module
    {
        text::FastString folder() const override { return "."; }
    };
    app()->setModule(util::SharedPtr<eos::Module>(new RelativeModule));
    // A relative module folder yields no resource folder at all, not "./resource", which would
    // change meaning with the working directory.
    EXPECT_TRUE(app()->resourceFolder().empty());
    struct AbsoluteModule : eos::Module
    {
        text::FastString folder() const override { return "/opt/tonvale"; }
    };
    app()->setModule(util::SharedPtr<eos::Module>(new AbsoluteModule));
    EXPECT_EQ(app()->resourceFolder(), "/opt/tonvale/resource");
    // An explicitly set folder wins over the module's and is used as given, without "/resource"
    // appended.
    app()->setResourceFolder("/srv/res");
    EXPECT_EQ(app()->resourceFolder(), "/srv/res");
}

} // namespace application_win32_test
