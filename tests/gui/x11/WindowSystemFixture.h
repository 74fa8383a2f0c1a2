#pragma once
// Real windows on the test's X server: an ApplicationWin32 started with the renderer; each frame
// gets its real viewport window. Tests skip where no X server runs.

#include "gui/GuiGeometry.h"
#include "gui/x11/ApplicationWin32.h"
#include "gui/x11/GenericViewportWin32.h"
#include "gui/x11/WindowWin32.h"
#include "platform/x11/Messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

struct _XDisplay;

namespace oru::gui::testkit {

class WindowSystemTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    ApplicationWin32* app() const { return _app; }
    // Windows draw through OpenGL unless told otherwise.
    WindowWin32* createWindow(int flags = WindowCaption | WindowResizable | WindowSystemMenu | WindowForceGpu,
                              WindowWin32* parent = nullptr);
    // Pumps until the condition holds or a generous deadline passes; answers the condition.
    bool pumpUntil(const std::function<bool()>& condition);
    // Sends the close request a window manager would send for the frame's close box.
    static void sendCloseRequest(WindowWin32* w);
    // The screen's pixel (0xRRGGBB) at a point of the root window.
    static std::uint32_t screenPixel(int x, int y);

private:
    ApplicationWin32* _app = nullptr;
};

// A window manager on the test's X server while the object lives: openbox (or fluxbox, which puts
// a tool bar along the bottom and says its frame only once a window is shown), started when the
// server has none (a private server per test program, see scripts/own-x-server.sh). People run the
// editor under one, which reparents the frames and owns the focus.
class WindowManagerRun
{
public:
    explicit WindowManagerRun(const std::string& program = "openbox");
    ~WindowManagerRun();
    WindowManagerRun(const WindowManagerRun&) = delete;
    WindowManagerRun& operator=(const WindowManagerRun&) = delete;

    // Empty when a window manager runs; else why none does.
    const std::string& error() const { return _error; }
    void stop();

private:
    pid_t _pid = -1;
    std::string _error;
    // fluxbox's own settings folder, made anew: it writes its defaults there.
    std::string _home;
};

// The desktop's work area cut to `width` x `height` from the screen's top-left corner while the object
// lives, as a small screen or a task bar leaves it: the root's _NET_WORKAREA on a bare server, a
// panel's struts under a window manager, which then works the area out itself.
class SmallWorkArea
{
public:
    SmallWorkArea(int width, int height);
    ~SmallWorkArea();
    SmallWorkArea(const SmallWorkArea&) = delete;
    SmallWorkArea& operator=(const SmallWorkArea&) = delete;

    // Empty once the display service reads the area asked for; else what went wrong.
    const std::string& error() const { return _error; }

private:
    _XDisplay* _d = nullptr;
    unsigned long _panel = 0;
    // The area before, which a manager gives back once the panel is gone.
    math::Recti _before;
    std::string _error;
};

// Whether a window manager has announced itself on the display (EWMH check window).
bool windowManagerRuns();
// Returns once the window manager has handled the input that reached the server before (a click's
// focus change included): it answers a frame-extents request in order. At once without one.
void syncWithWindowManager();

// The test runs twice: on the bare X server and under a window manager.
class WindowManagerParam : public ::testing::WithParamInterface<bool>
{
public:
    static std::string name(const ::testing::TestParamInfo<bool>& info)
    {
        return info.param ? "UnderAWindowManager" : "WithoutAWindowManager";
    }

protected:
    // Starts the window manager for the test's run under one; the test skips when none can run.
    void startWindowManagerIfAsked();
    void stopWindowManager() { _wm.reset(); }

private:
    std::unique_ptr<WindowManagerRun> _wm;
};

class WindowSystemWmTest : public WindowSystemTest, public WindowManagerParam
{
protected:
    void SetUp() override
    {
        startWindowManagerIfAsked();
        if (IsSkipped())
            return;
        WindowSystemTest::SetUp();
    }
    void TearDown() override
    {
        WindowSystemTest::TearDown();
        stopWindowManager();
    }
};

} // namespace oru::gui::testkit
