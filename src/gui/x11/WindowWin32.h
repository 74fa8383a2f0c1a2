#pragma once
// A top-level window on X11: a frame of its own with the viewport's child window inside, the modal
// loop, geometry with size limits, window states (minimized, normal, maximized, full screen) and
// the frame-level messages (move, size, activation, close, files handed over by another instance).

#include "gui/Window.h"
#include "platform/x11/Messages.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace oru::gui {

class ApplicationWin32;
class GenericViewportWin32;
class IMenuItem;
class MenuBarX11;
class MenuWin32;

class WindowWin32 : public Window, private platform::x11::WindowProc
{
public:
    using Hwnd = platform::x11::Hwnd;

    // The viewport window took a new size.
    util::Signal<math::Vec2i> OnSized;

    WindowWin32(ApplicationWin32* app, int flags, WindowWin32* parent);
    ~WindowWin32() override;

    // A window around a frame the program did not create: geometry only, never destroyed here.
    static WindowWin32* wrapNativeWindow(Hwnd handle);
    // The class name the frames carry (their WM_CLASS).
    static const char* className();

    void show() override;
    void hide(bool notify) override;
    bool isNotMinimized() const override;
    void activate() override;
    math::Vec2i size() const override;
    math::Vec2i position() const override;
    void setPosition(math::Vec2i position) override;
    void placeAt(math::Vec2i position, bool chosenByUser) override;
    void setSize(math::Vec2i size, bool repaint) override;
    void setClientSize(math::Vec2i size, bool repaint) override;
    void setMinimumSize(math::Vec2i size) override;
    void setMaximumSize(math::Vec2i size) override;
    void setGeometry(const math::Recti& rect) override;
    void ensureOnScreen() override;
    void resetPlacement() override;
    FrameInsets frameInsets() const override;
    void setTitle(const text::FastString& title) override;
    text::FastString title() const override { return _title; }
    void setIcon(const text::FastString& iconPath) override;
    void endModal(int result) override;
    void abortModal() override { endModal(7); }
    void setWindowState(int state, MonitorHandle monitor) override;
    int windowState() const override;
    int showModal() override;
    GenericViewport* viewport() const override;
    IMenu* menu() override;
    bool hasMenu() const override { return _menu != nullptr; }
    void setMenu(IMenu* menu) override;
    MonitorHandle monitor() const override;
    bool usesGpu() const override;
    void makeContextCurrent(util::SharedPtr<void>& guard) override;
    void update() override;

    Hwnd handle() const { return _handle; }
    GenericViewportWin32* viewportWin32() const { return _viewport; }
    bool isVisible() const { return _visible; }
    bool isShownModal() const { return _shownModal; }
    bool isCollapsed() const { return _collapsed; }
    math::Vec2i clientSize() const { return _clientSize; }
    math::Vec2i minimumSize() const { return _minSize; }
    math::Vec2i maximumSize() const { return _maxSize; }
    // The menu attached to the frame, null when none.
    MenuWin32* attachedMenu() const { return _attachedMenu; }
    // The drawn menu bar above the viewport, null when the window shows none.
    MenuBarX11* menuBar() const { return _menuBar.get(); }
    // Shows the bar of the attached menu, or of the window's own menu once it has entries.
    void updateMenuBar();
    // The viewport window's back buffer goes to the screen with per-pixel alpha from now on.
    void enableLayeredUpdate();
    // Chooses a menu entry as a menu command would: an entry without sub-menu is triggered.
    bool menuCommand(IMenuItem* item);

    // The window's message handling (what the frame's window procedure does).
    std::intptr_t windowProc(const platform::x11::Message& msg) override;

private:
    explicit WindowWin32(Hwnd foreignHandle);

    void applyState();
    void onSize(int width, int height);
    void onActivate(bool active);
    bool frameHasFocus() const;
    void onCopyData(const std::string& text);
    void setFrameDecorated(bool decorated);
    void updateSizeHints();
    void resizeClient(math::Vec2i client, bool repaint);
    void moveFrame(math::Vec2i position, bool chosenByUser);
    void setNetWmState(bool add, const char* first, const char* second);
    bool hasWindowManager() const;
    // The frame's outer rectangle: the manager's decoration included.
    math::Recti frameRect() const;
    // The manager's frame widths once it has said them.
    std::optional<FrameInsets> knownFrameInsets() const;
    bool managerTellsFrameExtents() const;
    // The frame widths, asked of the manager when it has not said them yet (a window not shown
    // yet), waiting a bounded time for its answer; none without a manager.
    FrameInsets awaitFrameInsets();
    // Where the frame's corner is, or is to be for a window that is not in a frame yet.
    math::Vec2i frameCorner() const;
    // Moves the window, and shrinks it down to its minimum, until its whole frame lies in the work
    // area of the screen that holds most of it.
    void fitIntoWorkArea();
    // The manager's frame is said: a fit made before it knew the frame is made again with it.
    void onFrameExtents();
    // Where setGeometry puts the window back: the frame's corner and the client size.
    math::Recti placementRect() const;
    void triggerItem(IMenuItem* item);
    // The viewport below the menu bar (when there is one) in a client area of that size.
    void placeViewport(int width, int height);

    int _state = WindowNormal;
    ApplicationWin32* _app = nullptr;
    Hwnd _handle = 0;
    text::FastString _title = "WindowWin32";
    GenericViewportWin32* _viewport = nullptr;
    MenuWin32* _menu = nullptr;
    MenuWin32* _attachedMenu = nullptr;
    std::unique_ptr<MenuBarX11> _menuBar;
    math::Vec2i _minSize{-1, -1};
    math::Vec2i _maxSize{-1, -1};
    bool _shownModal = false;
    int _modalState = 0;
    int _modalResult = 0;
    bool _foreign = false;
    // Before full screen, as placementRect.
    math::Recti _savedPlacement;
    int _savedPlacementState = WindowNormal;
    bool _placementSaved = false;
    bool _collapsed = false;
    bool _resizePending = false;
    bool _visible = false;
    bool _decorated = true;
    int _flags = 0;
    math::Vec2i _clientSize{1, 1};
    // The place last set and whether the program (PPosition) or the user (USPosition) chose it;
    // 0 before any.
    math::Vec2i _hintedPosition;
    long _positionHint = 0;
    // Set by placeAt: showModal keeps the place.
    bool _placed = false;
    // The placement before it was maximized where no window manager does it (as placementRect).
    math::Recti _restoreRect;
    bool _restoreRectSaved = false;
    // The last fit did not know the manager's frame (a manager that says it only once the window
    // is shown): it is fitted again when the manager says it.
    bool _fitWithoutFrame = false;
    // Expires with the window, for the calls it posted to run later.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace oru::gui
