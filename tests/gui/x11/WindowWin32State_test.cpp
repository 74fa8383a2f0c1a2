/*
 * Drives real windows through modal loops, minimizing, full screen, maximizing and hiding, and
 * checks the state they report afterwards. The fixture starts the application before each test and
 * shuts it down after, so a test deletes its own windows while the application still runs. Several
 * tests turn on order: a call queued with callOnMainThread before showModal runs inside the modal
 * loop, and an emission posted by hide(true) waits until messages are processed.
 */
#include "gui/x11/WindowWin32.h"

#include "BuildPaths.h"
#include "eos/DisplayMonitorInfo.h"
#include "gui/Widget.h"
#include "gui/x11/WindowSystemFixture.h"
#include "platform/x11/Messages.h"
#include "platform/x11/X11Display.h"
#include "util/AssertionRecorder.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <tuple>
#include <utility>

namespace window_win32_state_test {

using namespace oru;
using namespace oru::gui;
namespace pw = oru::platform::x11;
using testkit::WindowSystemTest;

using WindowWin32Test = WindowSystemTest;

namespace {

// Asks the server instead of the window object. A mapped window with an unmapped ancestor counts
// as mapped too, and a failed query gives false.
bool isMapped(WindowWin32* w)
{
    XWindowAttributes a{};
    return XGetWindowAttributes(pw::display(), w->handle(), &a) && a.map_state != IsUnmapped;
}

} // namespace

TEST_F(WindowWin32Test, ModalLoopServesWorkersAndEndsWithTheirResult)
{
    WindowWin32* owner = createWindow();
    owner->show();
    WindowWin32* dialog = createWindow(WindowCaption, owner);
    std::atomic<bool> ownerDisabledDuringLoop{false};
    std::atomic<bool> waitedCallRan{false};
    std::thread worker([&] {
        // A worker that writes through the GUI thread while the dialog runs is served, not blocked.
        ::usleep(50000);
        // Blocks the worker until the modal loop has run the call, so the owner's state is read
        // before the end of the dialog is even queued.
        callOnMainThreadAndWait([&] {
            waitedCallRan = true;
            ownerDisabledDuringLoop = !pw::isWindowEnabled(owner->handle());
        });
        callOnMainThread([&] { dialog->endModal(1000); });
    });
    EXPECT_EQ(dialog->showModal(), 1000);
    // The worker's closures refer to the dialog and to locals of this test, so it has to finish
    // before these are read or deleted.
    worker.join();
    EXPECT_TRUE(waitedCallRan);
    EXPECT_TRUE(ownerDisabledDuringLoop);
    EXPECT_TRUE(pw::isWindowEnabled(owner->handle()));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->isShownModal());
    delete dialog;
    delete owner;
}

TEST_F(WindowWin32Test, ResultBeforeTheLoopIsReturnedAtOnce)
{
    WindowWin32* w = createWindow();
    // With no loop running yet, the 5 is kept: showModal hands it back without mapping the window.
    w->endModal(5);
    EXPECT_EQ(w->showModal(), 5);
    EXPECT_FALSE(isMapped(w));
    EXPECT_FALSE(w->isVisible());

    // The next loop runs normally; a result of 0 ends nothing.
    callOnMainThread([w] {
        // Runs inside the loop. Had the 0 ended it, showModal would return 0 and not the 3 queued
        // behind it.
        w->endModal(0);
        callOnMainThread([w] { w->endModal(3); });
    });
    EXPECT_EQ(w->showModal(), 3);

    // No result kept for a later loop: 0 before showModal leaves the next one to run.
    w->endModal(0);
    callOnMainThread([w] { w->abortModal(); });
    // 7 is what an aborted loop returns; a kept 0 would have come back instead.
    EXPECT_EQ(w->showModal(), 7);
    delete w;
}

TEST_F(WindowWin32Test, MinimizingCollapsesAndRestoringShowsTheRootAgain)
{
    WindowWin32* w = createWindow();
    w->setSize(math::Vec2i(400, 300), true);
    w->show();
    Widget* root = w->viewportWin32()->rootWidget();
    EXPECT_TRUE(root->visible());
    w->setWindowState(WindowMinimized, 0);
    EXPECT_FALSE(w->isNotMinimized());
    EXPECT_TRUE(w->isCollapsed());
    EXPECT_FALSE(root->visible());
    w->setWindowState(WindowNormal, 0);
    EXPECT_TRUE(w->isNotMinimized());
    EXPECT_FALSE(w->isCollapsed());
    EXPECT_TRUE(root->visible());
    // The size from before minimizing survives the collapse.
    EXPECT_EQ(w->size(), math::Vec2i(400, 300));
    delete w;
}

TEST_F(WindowWin32Test, FullScreenCoversTheWorkAreaAndRestoreBringsThePlacementBack)
{
    WindowWin32* w = createWindow();
    w->setPosition(math::Vec2i(120, 80));
    w->setSize(math::Vec2i(500, 400), true);
    w->show();
    const math::Vec2i pos = w->position();
    const eos::DisplayMonitorInfo m = eos::DisplayMonitorInfo::fromMonitor(w->monitor());
    ASSERT_TRUE(m.isValid);

    w->setWindowState(WindowFullScreen, 0);
    EXPECT_EQ(w->windowState(), WindowFullScreen);
    // Full screen is measured against the work area, not the monitor's whole area.
    EXPECT_EQ(w->position(), m.workRect.mins);
    EXPECT_EQ(w->size(), math::Vec2i(m.workRect.width(), m.workRect.height()));

    w->setWindowState(WindowNormal, 0);
    EXPECT_EQ(w->windowState(), WindowNormal);
    EXPECT_EQ(w->position(), pos);
    EXPECT_EQ(w->size(), math::Vec2i(500, 400));

    // Maximized without a window manager: the work area, and back.
    w->maximize();
    EXPECT_EQ(w->size(), math::Vec2i(m.workRect.width(), m.workRect.height()));
    w->setWindowState(WindowNormal, 0);
    EXPECT_EQ(w->size(), math::Vec2i(500, 400));
    delete w;
}

TEST_F(WindowWin32Test, HideWithNotificationEmitsOnHiddenLater)
{
    WindowWin32* w = createWindow();
    w->show();
    int hidden = 0;
    w->OnHidden.connect([&] { ++hidden; });
    w->hide(true);
    EXPECT_EQ(hidden, 0);
    EXPECT_TRUE(pumpUntil([&] { return hidden == 1; }));
    w->show();
    w->hide(false);
    // Gives an emission posted by mistake the chance to run, so the count staying at 1 means
    // something.
    app()->processMessages(0);
    EXPECT_EQ(hidden, 1);
    // A window deleted before the posted emission runs emits nothing.
    w->show();
    w->hide(true);
    // The emission is still pending here, since no messages were processed after hide(true).
    delete w;
    app()->processMessages(0);
    EXPECT_EQ(hidden, 1);
}

} // namespace window_win32_state_test
