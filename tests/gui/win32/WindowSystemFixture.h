#pragma once
// Real windows on the test's X server: an ApplicationWin32 started with the renderer, and a
// viewport that covers each frame with a child window drawn through an EGL window surface in one
// flat colour. Tests skip where no X server runs.

#include "gui/GuiGeometry.h"
#include "gui/win32/ApplicationWin32.h"
#include "gui/win32/GenericViewportWin32.h"
#include "gui/win32/WindowWin32.h"
#include "platform/win32/Messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace oru::gui::testkit {

class FakeViewportWin32 : public GenericViewportWin32, private platform::win32::WindowProc
{
public:
    FakeViewportWin32(unsigned long frame, bool gpu);
    ~FakeViewportWin32() override;

    Widget* rootWidget() const override { return _root; }
    void repaint(const GuiRect&) override {}
    bool isShown() const override { return true; }
    bool hasFocus() const override { return active; }
    Widget* focusWidget() const override { return nullptr; }
    void setFocus(Widget*) override {}
    bool setFocusWidget(Widget*) override { return false; }
    Style* style() const override { return nullptr; }
    bool animationsEnabled() const override { return false; }
    void animationStarted() override {}
    Cursor* cursorForId(std::uint32_t) override { return nullptr; }
    void cursorChanged(Widget*) override {}
    void widgetRemoved(Widget*) override {}
    void updateHover() override {}
    void widgetMoved(Widget*) override {}
    void widgetResized(Widget*) override {}

    unsigned long childWindow() const override { return _child; }
    void setActive(bool on) override { active = on; }
    util::SharedPtr<gpu::RendererContext> rendererContext() const override { return _context; }
    // Clears the surface to `fill` and shows it.
    void update() override;
    void setClientSize(int width, int height) override;

    bool active = false;
    int updates = 0;
    ColorRGBAf fill{0.23f, 0.23f, 0.23f, 1.0f};
    std::vector<std::pair<int, int>> clientSizes;

private:
    // Draws again whenever the server lost the child window's pixels.
    std::intptr_t windowProc(const platform::win32::Message& msg) override;

    Widget* _root;
    unsigned long _child = 0;
    void* _surface = nullptr;
    util::SharedPtr<gpu::RendererContext> _context;
};

class WindowSystemTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    ApplicationWin32* app() const { return _app; }
    WindowWin32* createWindow(int flags = WindowCaption | WindowResizable | WindowSystemMenu,
                              WindowWin32* parent = nullptr);
    static FakeViewportWin32* fakeViewport(WindowWin32* w);
    // Pumps until the condition holds or a generous deadline passes; answers the condition.
    bool pumpUntil(const std::function<bool()>& condition);
    // Sends the close request a window manager would send for the frame's close box.
    static void sendCloseRequest(WindowWin32* w);
    // The screen's pixel (0xRRGGBB) at a point of the root window.
    static std::uint32_t screenPixel(int x, int y);

    // Viewports draw through the GPU (the default) or without a context of their own.
    bool gpuViewports = true;

private:
    ApplicationWin32* _app = nullptr;
};

} // namespace oru::gui::testkit
