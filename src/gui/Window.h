#pragma once
// The toolkit's top-level window: a native frame that owns a viewport (the drawing surface that
// hosts a widget tree), optionally a menu, and that runs the modal loop in which the editor lives.
// The platform class (WindowWin32) gives the bodies.

#include "math/Rect.h"
#include "math/Vec.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstdint>

namespace oru::gui {

class GenericViewport;
class IMenu;

// Frame bits of createWindow; WindowForceGpu makes the viewport draw through the GPU renderer
// whatever its own renderer check says.
enum WindowFlags : int
{
    WindowResizable = 0x01,
    WindowMaximizeBox = 0x02,
    WindowMinimizeBox = 0x04,
    WindowSystemMenu = 0x08,
    WindowCaption = 0x10,
    WindowForceGpu = 0x20,
};

enum WindowState : int
{
    WindowMinimized = 0,
    WindowNormal = 1,
    WindowMaximized = 2,
    WindowFullScreen = 3,
};

// A monitor of the desktop (eos::MonitorHandle); 0 is none.
using MonitorHandle = std::uintptr_t;

struct FrameInsets
{
    int left = 0, top = 0, right = 0, bottom = 0;
};

class Window
{
public:
    util::Signal<> OnClose{"OnClose"};
    util::Signal<> OnHidden{"OnHidden"};
    util::Signal<> OnMoved{"OnMoved"};

    virtual ~Window();
    virtual void show() = 0;
    virtual void hide(bool notify) = 0;
    virtual bool isNotMinimized() const = 0;
    virtual void activate() = 0;
    virtual math::Vec2i size() const = 0;
    virtual math::Vec2i position() const = 0;
    virtual void setPosition(math::Vec2i position) = 0;
    // Puts the window where it belongs: showModal keeps this place instead of centring the window.
    // A place the user chose (one kept from an earlier session) is told to the desktop as theirs.
    virtual void placeAt(math::Vec2i position, bool chosenByUser)
    {
        (void)chosenByUser;
        setPosition(position);
    }
    virtual void setSize(math::Vec2i size, bool repaint) = 0;
    virtual void setClientSize(math::Vec2i size, bool repaint) = 0;
    virtual void maximize();
    // A component below 1 sets no limit.
    virtual void setMinimumSize(math::Vec2i size) = 0;
    virtual void setMaximumSize(math::Vec2i size) = 0;
    virtual void setGeometry(const math::Recti& rect);
    virtual void ensureOnScreen() {}
    virtual void resetPlacement() {}
    virtual FrameInsets frameInsets() const = 0;
    virtual void setTitle(const text::FastString& title) = 0;
    virtual text::FastString title() const = 0;
    virtual void setIcon(const text::FastString& iconPath) = 0;
    // Ends the modal loop with the code (0 ends nothing); before showModal it is kept for the next.
    virtual void endModal(int result) = 0;
    virtual void abortModal() = 0;
    // A monitor of 0 means the window's own.
    virtual void setWindowState(int state, MonitorHandle monitor) = 0;
    virtual int windowState() const { return WindowNormal; }
    virtual int showModal() = 0;
    virtual GenericViewport* viewport() const = 0;
    // Created on first use; null where the platform offers no menus.
    virtual IMenu* menu() = 0;
    virtual bool hasMenu() const = 0;
    virtual void setMenu(IMenu*) {}
    virtual MonitorHandle monitor() const = 0;
    // Whether the window draws through its own OpenGL context.
    virtual bool usesGpu() const { return false; }
    // Makes the window's context current until the guard's last copy goes.
    virtual void makeContextCurrent(util::SharedPtr<void>& guard) = 0;
    virtual bool extensionQuery() { return false; }
    virtual void extensionHook() {}
    virtual void update() = 0;
};

} // namespace oru::gui
