// What a frame tells the desktop: its program and class, its kind, process and machine, where it is
// meant to go and whether it can be sized, and what a window manager makes of that (openbox here,
// fluxbox for the fit): a dialog of fixed size is offered neither sizing nor maximise. Every window
// opens wholly on the work area of its screen, a dialog centred on its owner where the owner shows,
// else on the screen.

#include "eos/DisplayMonitorInfo.h"
#include "gui/x11/WindowSystemFixture.h"
#include "gui/x11/WindowWin32.h"
#include "platform/x11/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <limits.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace window_win32_desktop_test {

using namespace oru;
using namespace oru::gui;
namespace pw = oru::platform::x11;

namespace {

constexpr int DialogFlags = WindowCaption | WindowSystemMenu;
constexpr int EditorFlags = WindowCaption | WindowSystemMenu | WindowResizable | WindowMaximizeBox;

XSizeHints normalHints(WindowWin32* w)
{
    XSizeHints hints{};
    long supplied = 0;
    XGetWMNormalHints(pw::display(), w->handle(), &hints, &supplied);
    return hints;
}

// The names of the atoms in a window's atom list property.
std::vector<std::string> atomNames(::Window w, const char* property)
{
    std::vector<std::string> names;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(pw::display(), w, Atom(pw::atom(property)), 0, 64, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        for (unsigned long i = 0; i < count; ++i)
            if (char* name = XGetAtomName(pw::display(), reinterpret_cast<Atom*>(data)[i])) {
                names.emplace_back(name);
                XFree(name);
            }
        XFree(data);
    }
    return names;
}

bool has(const std::vector<std::string>& names, const std::string& name)
{
    for (const std::string& n : names)
        if (n == name)
            return true;
    return false;
}

std::optional<unsigned long> cardinal(::Window w, const char* property)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> value;
    if (XGetWindowProperty(pw::display(), w, Atom(pw::atom(property)), 0, 1, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
        if (type == XA_CARDINAL && format == 32 && count == 1)
            value = reinterpret_cast<unsigned long*>(data)[0];
        XFree(data);
    }
    return value;
}

std::string clientMachine(::Window w)
{
    XTextProperty text{};
    std::string machine;
    if (XGetWMClientMachine(pw::display(), w, &text) && text.value) {
        machine.assign(reinterpret_cast<const char*>(text.value), text.nitems);
        XFree(text.value);
    }
    return machine;
}

::Window outermost(::Window w)
{
    Display* d = pw::display();
    for (;;) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &count))
            return w;
        if (children)
            XFree(children);
        if (!parent || parent == root)
            return w;
        w = parent;
    }
}

// The frame as the server has it: the manager's frame around the window, or the window itself.
math::Recti frameOnScreen(WindowWin32* w)
{
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(pw::display(), outermost(w->handle()), &root, &x, &y, &width, &height, &border, &depth);
    return math::Recti(x, y, int(width + 2 * border), int(height + 2 * border));
}

// Shown; under a manager also in its frame, with the frame's extents written.
bool settled(WindowWin32* w)
{
    XWindowAttributes a{};
    if (!XGetWindowAttributes(pw::display(), w->handle(), &a) || a.map_state != IsViewable)
        return false;
    if (!testkit::windowManagerRuns())
        return true;
    return outermost(w->handle()) != w->handle() && cardinal(w->handle(), "_NET_FRAME_EXTENTS").has_value();
}

// The window's size as the server has it.
math::Vec2i serverSize(WindowWin32* w)
{
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(pw::display(), w->handle(), &root, &x, &y, &width, &height, &border, &depth);
    return math::Vec2i(int(width), int(height));
}

bool inside(const math::Recti& area, const math::Recti& r)
{
    return r.xmin() >= area.xmin() && r.ymin() >= area.ymin() && r.xmax() <= area.xmax() &&
           r.ymax() <= area.ymax();
}

} // namespace

using WindowDesktop = testkit::WindowSystemTest;

TEST_F(WindowDesktop, EveryFrameNamesTheProgramAndTheProductsClass)
{
    for (int flags : {EditorFlags, DialogFlags}) {
        WindowWin32* w = createWindow(flags);
        XClassHint hint{};
        ASSERT_TRUE(XGetClassHint(pw::display(), w->handle(), &hint));
        EXPECT_EQ(std::string(hint.res_name), program_invocation_short_name);
        EXPECT_EQ(std::string(hint.res_class), "Tonvale2");
        XFree(hint.res_name);
        XFree(hint.res_class);
        delete w;
    }
}

// The place is the frame's corner (north-west gravity); who chose it tells a manager whether to keep
// it. A fixed-size frame's limits are its size, whatever it is set to; a sizable one keeps its own.
TEST_F(WindowDesktop, HintsCarryThePlaceTheSizeAndFixedLimits)
{
    WindowWin32* dialog = createWindow(DialogFlags);
    dialog->setClientSize(math::Vec2i(500, 440), true);
    dialog->setPosition(math::Vec2i(30, 40));
    XSizeHints h = normalHints(dialog);
    EXPECT_EQ(h.flags & (PPosition | USPosition), PPosition);
    EXPECT_EQ(h.win_gravity, NorthWestGravity);
    EXPECT_EQ(std::make_pair(h.width, h.height), std::make_pair(500, 440));
    EXPECT_EQ(std::make_pair(h.min_width, h.min_height), std::make_pair(500, 440));
    EXPECT_EQ(std::make_pair(h.max_width, h.max_height), std::make_pair(500, 440));
    dialog->setClientSize(math::Vec2i(460, 92), true);
    h = normalHints(dialog);
    EXPECT_EQ(std::make_pair(h.min_width, h.min_height), std::make_pair(460, 92));
    EXPECT_EQ(std::make_pair(h.max_width, h.max_height), std::make_pair(460, 92));

    WindowWin32* editor = createWindow(EditorFlags);
    editor->setMinimumSize(math::Vec2i(800, 600));
    editor->setClientSize(math::Vec2i(1000, 700), true);
    editor->placeAt(math::Vec2i(0, 7), true);
    h = normalHints(editor);
    EXPECT_EQ(h.flags & (PPosition | USPosition), USPosition);
    EXPECT_EQ(std::make_pair(h.min_width, h.min_height), std::make_pair(800, 600));
    EXPECT_FALSE(h.flags & PMaxSize);

    // A placed window keeps its place through its modal loop; any other is centred on its owner.
    editor->viewport()->callLater(0.01, [editor] { editor->endModal(1); });
    editor->showModal();
    EXPECT_EQ(std::make_pair(editor->position().x, editor->position().y), std::make_pair(0, 7));
    delete editor;
    delete dialog;
}

// A focus change is read when the program gets to it, by then the focus may be on another window:
// handing it on to the late window's view would take the focus back, and under a manager that
// window's own late activation would answer, without end.
TEST_F(WindowDesktop, AFocusChangeReadLateTakesNoFocusBack)
{
    WindowWin32* late = createWindow(EditorFlags);
    WindowWin32* focused = createWindow(EditorFlags);
    late->show();
    focused->show();
    Display* d = pw::display();
    const ::Window view = focused->viewportWin32()->childWindow();
    ASSERT_TRUE(pumpUntil([&] {
        XWindowAttributes a{};
        return XGetWindowAttributes(d, view, &a) && a.map_state == IsViewable &&
               XGetWindowAttributes(d, late->viewportWin32()->childWindow(), &a) && a.map_state == IsViewable;
    }));
    XSetInputFocus(d, view, RevertToParent, CurrentTime);
    app()->processMessages(0);

    // The frame's focus as the server reported it before the focus moved on.
    XEvent ev{};
    ev.xfocus.type = FocusIn;
    ev.xfocus.window = late->handle();
    ev.xfocus.mode = NotifyNormal;
    ev.xfocus.detail = NotifyNonlinear;
    XSendEvent(d, late->handle(), False, FocusChangeMask, &ev);
    XSync(d, False);
    app()->processMessages(0);
    XSync(d, False);

    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    EXPECT_EQ(focus, view);
    delete focused;
    delete late;
}

class WindowDesktopUnderAManager : public testkit::WindowSystemWmTest
{
};

// On the bare server and under a manager.
class WindowOnTheDesktop : public testkit::WindowSystemWmTest
{
};

// Task bars tell the editor from its dialogs by the kind, and a manager ends a hung program by the
// process its window names on the machine it names. Menus and tool tips pass the manager by; a
// compositor reads their kind.
TEST_P(WindowOnTheDesktop, EveryTopLevelWindowSaysItsKindItsProcessAndItsMachine)
{
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    WindowWin32* editor = createWindow(EditorFlags | WindowMinimizeBox | WindowForceGpu);
    WindowWin32* dialog = createWindow(DialogFlags, editor);
    WindowWin32* progress = createWindow(0x100 | WindowForceGpu, editor);
    const struct
    {
        const char* name;
        ::Window window;
        const char* kind;
    } cases[] = {
        {"editor", editor->handle(), "_NET_WM_WINDOW_TYPE_NORMAL"},
        {"dialog", dialog->handle(), "_NET_WM_WINDOW_TYPE_DIALOG"},
        {"frameless dialog", progress->handle(), "_NET_WM_WINDOW_TYPE_DIALOG"},
        {"tool tip", editor->viewportWin32()->toolTipWindow(), "_NET_WM_WINDOW_TYPE_TOOLTIP"},
    };
    editor->show();
    dialog->show();
    ASSERT_TRUE(pumpUntil([&] { return settled(editor) && settled(dialog); }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(atomNames(c.window, "_NET_WM_WINDOW_TYPE"), std::vector<std::string>{c.kind});
        EXPECT_EQ(cardinal(c.window, "_NET_WM_PID"), static_cast<unsigned long>(getpid()));
        EXPECT_EQ(clientMachine(c.window), std::string(host));
    }
    // The owner it had before.
    ::Window owner = 0;
    EXPECT_TRUE(XGetTransientForHint(pw::display(), dialog->handle(), &owner));
    EXPECT_EQ(owner, editor->handle());
    delete progress;
    delete dialog;
    delete editor;
}

// A window opens wholly on the work area of the screen it opens on (here 1024 x 768, as a small
// screen or a task bar leaves it), the manager's frame included: moved in from past an edge and,
// where it is larger, made smaller down to its minimum size. A fixed-size dialog keeps its size.
void expectWhollyOnTheWorkArea(const std::function<WindowWin32*(int)>& create,
                               const std::function<bool(const std::function<bool()>&)>& pumpUntil)
{
    testkit::SmallWorkArea small(1024, 768);
    ASSERT_EQ(small.error(), "");
    const math::Recti work(0, 0, 1024, 768);
    const struct
    {
        const char* name;
        int flags;
        math::Vec2i minimum, size, place;
        // The corner expected where it is known before the frame is: a frame's size is the manager's.
        bool onLeftTop, onRightBottom;
    } cases[] = {
        {"editor larger than the screen", EditorFlags, {976, 600}, {1200, 900}, {600, 400}, false, false},
        {"editor past the right edge", EditorFlags, {976, 600}, {976, 614}, {102, 51}, false, false},
        // Its height and the frame's fill the area but for a few pixels.
        {"editor of the minimum size left past the left edge",
         EditorFlags,
         {976, 600},
         {976, 600},
         {-30, 214},
         false,
         false},
        {"dialog a little past the left edge", DialogFlags, {}, {500, 300}, {-5, 28}, true, false},
        {"dialog past the bottom right corner", DialogFlags, {}, {500, 300}, {900, 700}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowWin32* w = create(c.flags);
        if (c.minimum.x > 0)
            w->setMinimumSize(c.minimum);
        w->setClientSize(c.size, true);
        w->placeAt(c.place, true);
        w->show();
        ASSERT_TRUE(pumpUntil([&] { return settled(w); }));
        // What the manager's frame led to (a fit made again once the frame is said) is done: its
        // news handled, the manager's answer to that handled too.
        for (int i = 0; i < 2; ++i) {
            testkit::syncWithWindowManager();
            int rounds = 0;
            pumpUntil([&rounds] { return rounds++ == 3; });
        }
        const math::Recti frame = frameOnScreen(w);
        EXPECT_TRUE(inside(work, frame))
            << frame.xmin() << "," << frame.ymin() << " " << frame.width() << "x" << frame.height();
        EXPECT_GE(w->size().x, c.minimum.x);
        EXPECT_GE(w->size().y, c.minimum.y);
        if (!(c.flags & WindowResizable)) {
            EXPECT_EQ(serverSize(w), c.size);
        }
        if (c.onLeftTop) {
            EXPECT_EQ(std::make_pair(frame.xmin(), frame.ymin()), std::make_pair(0, c.place.y));
        }
        if (c.onRightBottom) {
            EXPECT_EQ(std::make_pair(frame.xmax(), frame.ymax()), std::make_pair(work.xmax(), work.ymax()));
        }
        delete w;
    }
}

TEST_P(WindowOnTheDesktop, AWindowOpensWhollyOnTheWorkArea)
{
    expectWhollyOnTheWorkArea(
        [this](int flags) { return createWindow(flags); },
        [this](const std::function<bool()>& condition) { return pumpUntil(condition); });
}

// fluxbox, which says its frame only once a window is shown, above its tool bar.
class WindowUnderFluxbox : public testkit::WindowSystemTest
{
protected:
    void SetUp() override
    {
        _manager = std::make_unique<testkit::WindowManagerRun>("fluxbox");
        if (!_manager->error().empty())
            GTEST_SKIP() << _manager->error();
        testkit::WindowSystemTest::SetUp();
    }
    void TearDown() override
    {
        testkit::WindowSystemTest::TearDown();
        _manager.reset();
    }

    std::unique_ptr<testkit::WindowManagerRun> _manager;
};

TEST_F(WindowUnderFluxbox, AWindowOpensWhollyOnTheWorkArea)
{
    expectWhollyOnTheWorkArea(
        [this](int flags) { return createWindow(flags); },
        [this](const std::function<bool()>& condition) { return pumpUntil(condition); });
}

// A dialog stands in the middle of its owner where the owner shows; an owner not shown yet (the
// editor before its first start's questions are answered) stands nowhere, and the dialog is centred
// on the screen instead.
TEST_P(WindowOnTheDesktop, ADialogIsCentredOnItsShownOwnerElseOnTheScreen)
{
    const math::Recti work = eos::DisplayMonitorInfo::primary().workRect;
    for (const bool ownerShown : {false, true}) {
        SCOPED_TRACE(ownerShown ? "owner shown" : "owner not shown");
        WindowWin32* owner = createWindow(EditorFlags);
        owner->setClientSize(math::Vec2i(1200, 850), true);
        owner->placeAt(math::Vec2i(50, 50), false);
        if (ownerShown) {
            owner->show();
            ASSERT_TRUE(pumpUntil([&] { return settled(owner); }));
            testkit::syncWithWindowManager();
        }
        WindowWin32* dialog = createWindow(DialogFlags, owner);
        dialog->setClientSize(math::Vec2i(560, 430), true);
        math::Recti frame, ownerFrame = frameOnScreen(owner);
        std::function<void()> look;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        look = [&] {
            if (settled(dialog) || std::chrono::steady_clock::now() > deadline) {
                testkit::syncWithWindowManager();
                frame = frameOnScreen(dialog);
                dialog->endModal(1);
            } else {
                dialog->viewport()->callLater(0.02, [&] { look(); });
            }
        };
        dialog->viewport()->callLater(0.02, [&] { look(); });
        dialog->showModal();
        const math::Recti ref = ownerShown ? ownerFrame : work;
        const int centreX = (ref.xmin() + ref.xmax()) / 2, centreY = (ref.ymin() + ref.ymax()) / 2;
        EXPECT_NEAR((frame.xmin() + frame.xmax()) / 2, centreX, 1);
        EXPECT_NEAR((frame.ymin() + frame.ymax()) / 2, centreY, 1);
        delete dialog;
        delete owner;
    }
}

TEST_P(WindowDesktopUnderAManager, AFixedSizeDialogIsOfferedNoMaximise)
{
    WindowWin32* dialog = createWindow(DialogFlags);
    dialog->setClientSize(math::Vec2i(500, 440), true);
    dialog->show();
    WindowWin32* editor = createWindow(EditorFlags);
    editor->setClientSize(math::Vec2i(900, 600), true);
    editor->show();
    // The manager states what it offers once it manages the frame.
    ASSERT_TRUE(pumpUntil([&] {
        return !atomNames(dialog->handle(), "_NET_WM_ALLOWED_ACTIONS").empty() &&
               !atomNames(editor->handle(), "_NET_WM_ALLOWED_ACTIONS").empty();
    }));
    testkit::syncWithWindowManager();
    const auto offered = atomNames(dialog->handle(), "_NET_WM_ALLOWED_ACTIONS");
    EXPECT_TRUE(has(offered, "_NET_WM_ACTION_CLOSE"));
    EXPECT_FALSE(has(offered, "_NET_WM_ACTION_MAXIMIZE_HORZ"));
    EXPECT_FALSE(has(offered, "_NET_WM_ACTION_MAXIMIZE_VERT"));
    EXPECT_FALSE(has(offered, "_NET_WM_ACTION_RESIZE"));
    // The editor may be maximised: the limits are the dialog's alone.
    EXPECT_TRUE(has(atomNames(editor->handle(), "_NET_WM_ALLOWED_ACTIONS"), "_NET_WM_ACTION_MAXIMIZE_HORZ"));
    delete editor;
    delete dialog;
}

INSTANTIATE_TEST_SUITE_P(Manager, WindowDesktopUnderAManager, ::testing::Values(true),
                         testkit::WindowManagerParam::name);

INSTANTIATE_TEST_SUITE_P(Desktop, WindowOnTheDesktop, ::testing::Values(false, true),
                         testkit::WindowManagerParam::name);

} // namespace window_win32_desktop_test
