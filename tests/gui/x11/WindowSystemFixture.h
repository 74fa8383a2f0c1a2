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
#include <string>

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

} // namespace oru::gui::testkit
