#pragma once
// The generic viewport: everything of a window's drawing
// surface that does not depend on the window system. It owns the root widget, keeps the dirty
// area, paints the tree, drives animations, dispatches input with focus, capture, hover, tool tip
// and drop target, loads the shared style sheet, keeps the cursor objects, runs one-shot timers
// on a thread of its own and renders drawings into images. The platform operations are virtual
// with harmless defaults; GenericViewportWin32 supplies them.

#include "gui/IGenericViewport.h"
#include "gui/Widget.h"
#include "math/Rect.h"
#include "time/Timestamp.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace oru::eos {
class FileSystemWatcher;
}
namespace oru::sync {
class Mutex;
}
namespace oru::thread {
class Condition;
class Thread;
} // namespace oru::thread

namespace oru::gui {

class Style;

// A layout whose every child fills it; paints the style part "WindowBackground" behind them.
class SimpleLayout : public Layout
{
public:
    explicit SimpleLayout(GenericViewport* viewport);
    ~SimpleLayout() override;
    GuiVec2 sizeHintFor(GuiVec2 available) override;
    GuiVec2 sizeHint() override;
    void arrange(Widget* cause) override;
};

class GenericViewport : public IGenericViewport
{
public:
    explicit GenericViewport(Window* window = nullptr);
    ~GenericViewport() override;

    // --- Operations of IGenericViewport -------------------------------------------
    void setTransform(const GuiTransform& transform) override;
    void resize(int width, int height) override;
    math::Vec2i size() const override;
    GuiTransform transform() const override;
    void setResolutionScale(double scale) override;
    double resolutionScale() const { return _resolutionScale; }
    void update(const GuiRect& rect) override;
    void disableRedraw() override;
    void enableRedraw() override;
    bool isRedrawEnabled() const override;
    void switchWidgets(Widget* a, Widget* b, WidgetAnimation* fade) override;
    bool isActive() const override;
    void setFocus(Widget* w) override;
    Widget* focusWidget() const override;
    Widget* focusedWidget() const override;
    bool moveFocus(int direction) override;
    Widget* mouseOverWidget() const override;
    Widget* rootWidget() const override;
    Widget* rootLayout() const override;
    Widget* popupLayer() override;
    Widget* hoverWidget() const override;
    Widget* widgetUnderCursor() const override;
    Widget* widgetAt(GuiVec2 p, bool filter) override;
    Window* window() const override;
    int startDragAndDrop(const DragData& data) override;
    util::SharedPtr<imaging::Image> renderImage(math::Vec2i size, const DrawFunction& draw,
                                                const imaging::ImageTileParams& params,
                                                const GuiTransform& transform) override;
    // Platform: false here.
    bool hasGL() const override;
    std::int32_t modifiers() const override;
    // 29: the shared style sheet, loaded from stylePath() on first use ("Style loading failed: %*"
    // and null when it throws a StyleException). Widgets read it through this.
    virtual Style* style() const;
    util::SharedPtr<XmlStyle> xmlStyle() const;
    bool isAccelerated() const override;
    void setEditShortcutsEnabled(bool on) override;
    bool isRootVisible() const override;
    TimerHandle addTimer(double seconds, const util::Function0<void>& f) override;
    bool isTimerPending(const TimerHandle& handle) override;
    void cancelTimer(const TimerHandle& handle) override;
    util::SharedPtr<eos::CallHandle> callOnMainThread(const util::Function0<void>& f) override;
    void callOnMainThreadAndWait(const util::Function0<void>& f) override;
    bool isOwnerThread() const override;
    void setGesturesEnabled(bool on) override;
    void setSingleFingerPanning(bool on) override;
    void setDragThreshold(double distance) override;
    double dragThreshold() const { return _dragThreshold; }
    Cursor* loadCursor(const text::FastString& fileName, math::Vec2i hotSpot) override;
    Cursor* cursorFromImage(const util::SharedPtr<imaging::Image>& image, math::Vec2i hotSpot) override;
    // Platform: none here.
    Cursor* createCursor() override;
    Cursor* cursor(std::uint32_t id) override;
    bool isActionEnabled(const text::FastString& action) override;
    void triggerAction(const text::FastString& action) override;
    // Platform: none here.
    Menu* createPopupMenu() override;
    util::SharedPtr<imaging::Image> screenshot() override;
    void completeComposition() override;
    void watchResourceFolder(bool watchSubfolders) override;
    void widgetRemoved(Widget* w) override;
    void widgetCursorChanged(Widget* w) override;
    bool setFocusWidget(Widget* w) override;
    void updateMouseOver() override;
    void widgetMoved(Widget* w) override;
    void widgetResized(Widget* w) override;
    void applyCursor(Cursor* c) override;
    void showToolTip(const text::FastString& text) override;
    void hideToolTip() override;
    void animationStarted() override;

    // --- Added by GenericViewport ------------------------------------------------------------
    /* 62 */ virtual bool singleFingerPanning() const;
    /* 63 */ virtual void wakeUp();
    /* 64 */ virtual int runDragLoop(const DragData& data);
    /* 65 */ virtual void setTextInputWidget(Widget* w);
    /* 66 */ virtual text::FastString stylePath() const;
    // 67: (found, region, adjusted) for a tile rectangle; platform: here the
    // rectangle itself, found and not adjusted.
    virtual bool findVisibleRect(const math::Recti& rect, math::Recti& region, bool& adjusted);
    // 68: platform: here "no limit" (a very large size).
    virtual math::Vec2i largestVisibleSize() const;

    // --- Called by the platform layer ------------------------------------------------------------
    bool advanceAnimations();
    void paint(PaintEvent& e);
    bool takeRedrawRect(math::Recti* rect = nullptr);
    bool needsRedraw() const { return _needRedraw; }
    math::Recti redrawRect() const { return _redrawRect; }

    // Event entry points.
    bool handleKeyDown(KeyEvent& e);
    bool handleKeyUp(KeyEvent& e);
    void handleText(const std::u32string& text);
    void handleMouseMove(MouseEvent& e);
    void handleMouseLeave();
    void handleButtonDown(MouseButtonEvent& e);
    void handleButtonUp(MouseButtonEvent& e);
    // True when a widget took the wheel (delivery alone would not tell).
    bool handleWheel(MouseWheelEvent& e);
    void handleGesture(GestureEvent& e);
    std::uint32_t handleDragEnter(DragEvent& e);
    std::uint32_t handleDragOver(DragEvent& e);
    std::uint32_t handleDrop(DragEvent& e);
    void handleDragLeave();
    void handleDragCancel();
    // Called by the owning window on (de)activation. Virtual so that the platform can follow it.
    virtual void setActive(bool active);
    // Whether a tool tip may show now: not while a menu of the pop-up layer is open. The window
    // layer adds what only it knows (a modal window over this one, a pop-up menu of its own).
    virtual bool toolTipsAllowed() const;
    // Closes the open menu or list that lies on top, if any; answers whether there was one.
    bool closeTopMenu();
    // The open menu or list that lies on top (an open sub-menu above the menu it hangs from), or
    // null. While one is open it owns the keyboard: every key goes to it, none to the window.
    Widget* topMenu() const;
    // Whether a key belongs to an open menu: a press while one is open, or the release of a press
    // that one took (the list may have closed on the press).
    bool keyBelongsToMenu(std::int32_t key, bool down) const;
    // Whether the last key press went to an open menu; the text it typed is then the menu's too.
    bool lastKeyWentToMenu() const { return _lastKeyToMenu; }
    bool isMouseOutside() const { return _mouseOutside; }
    std::int32_t pressedButton() const { return _pressedButton; }
    Widget* capturedWidget() const { return _capturedWidget; }
    Widget* dropTargetWidget() const { return _dropTargetWidget; }
    bool isDragging() const { return _dragging; }
    const text::FastString& toolTipText() const { return _toolTipText; }
    Cursor* currentCursor() const { return _currentCursor; }
    bool isAnimating() const { return _animating; }
    // Tab order.
    Widget* findNextFocus(Widget* from, int direction);
    // The root widget's edit shortcuts Ctrl+A/C/V/X on the focus chain; the root's key-down.
    bool handleEditShortcut(KeyEvent& e);
    bool editShortcutsEnabled() const { return _editShortcuts; }

    // --- Other names of the timer, page and pop-up layer operations, as the widgets call them ---
    TimerHandle callLater(double seconds, const util::Function0<void>& f) { return addTimer(seconds, f); }
    TimerHandle startTimer(double seconds, const util::Function0<void>& f) { return addTimer(seconds, f); }
    void cancel(const TimerHandle& handle) { cancelTimer(handle); }
    void switchPages(Widget* oldPage, Widget* newPage, WidgetAnimation* fade) { switchWidgets(oldPage, newPage, fade); }
    Widget* overlayLayer() { return popupLayer(); }

    // --- What the widget base calls (src/gui/Widget.cpp); each forwards to the viewport's operation ---
    // update(rect).
    virtual void repaint(const GuiRect& rect);
    // Repaint requests are dropped while false: isRedrawEnabled().
    virtual bool isShown() const;
    // isActive().
    virtual bool hasFocus() const;
    virtual bool animationsEnabled() const;
    // cursor(id).
    virtual Cursor* cursorForId(std::uint32_t id);
    // widgetCursorChanged(w).
    virtual void cursorChanged(Widget* w);
    // updateMouseOver().
    virtual void updateHover();

    // Runs, on the calling thread, every timer whose due time has come (in id order), as the timer
    // thread and the GUI thread together would; for viewports with manual timers (tests). Returns
    // how many functions ran.
    int runDueTimers();
    // Milliseconds of the viewport's time source: the GUI clock (Clock.h) unless overridden.
    virtual std::int64_t nowMilliseconds() const;

protected:
    // For viewports that bring their own root (FakeViewport): no RootWidget is made; the
    // subclass installs one with setRootWidget. manualTimers: no timer thread; runDueTimers fires.
    GenericViewport(Window* window, bool withRootWidget, bool manualTimers);
    // Takes the widget over as root (it must be built with this viewport); the old root is deleted.
    void setRootWidget(Widget* root);
    void setAccelerated(bool on) { _accelerated = on; }
    bool gesturesEnabled() const { return _gesturesEnabled; }

    Window* _window = nullptr;
    Widget* _rootWidget = nullptr;
    Widget* _popupLayer = nullptr;
    Widget* _focusWidget = nullptr;
    Widget* _capturedWidget = nullptr;
    Widget* _mouseOverWidget = nullptr;
    Widget* _dropTargetWidget = nullptr;
    bool _dragging = false;
    GuiVec2 _pressPosition{0.0, 0.0};
    std::int32_t _pressedButton = 0;
    double _dragThreshold = 1.0;
    GuiVec2 _mousePosition{0.0, 0.0};
    bool _mouseOutside = true;
    std::int32_t _modifiers = 0;
    const void* _dragSource = nullptr;
    text::FastString _toolTipText;
    Cursor* _currentCursor = nullptr;
    bool _needRedraw = false;
    math::Recti _redrawRect{0, 0, 0, 0};
    bool _redrawEnabled = true;
    bool _active = true;
    double _resolutionScale = 1.0;
    bool _animating = false;
    bool _animationStartedInTick = false;
    std::int64_t _lastAnimationTick = 0;
    mutable util::SharedPtr<XmlStyle> _style;
    std::unique_ptr<eos::FileSystemWatcher> _watcher;
    util::Connection _watcherConnection;
    std::uint32_t _ownerThreadId = 0;
    bool _accelerated = true;
    bool _gesturesEnabled = true;
    bool _singleFingerPanning = false;
    bool _editShortcuts = true;
    // Set while the destructor deletes the trees.
    bool _destroying = false;
    // Set once the viewport goes; read by the timer and watcher threads and by calls they posted.
    std::shared_ptr<std::atomic<bool>> _stopFlag;

    // Invalidates every handle and ends the timer thread. The most-derived destructor calls it
    // first: the timer thread calls virtual functions, which must not meet a half-destroyed object.
    void stopTimers();

private:
    struct TimerEntry
    {
        util::Function0<void> function;
        std::int64_t due = 0;
    };
    struct TimerState;

    void init(bool withRootWidget);
    void createTimerState();
    void destroyTimerState();
    void reloadStyle() const;
    void loadStyle() const;
    void timerLoop();
    void cancelTimerId(std::int64_t id);
    // Erases the entry and invalidates its handles; the mutex must be held.
    void eraseTimerLocked(std::int64_t id);
    static void fireTimer(GenericViewport* vp, const util::Function0<void>& f, std::int64_t id,
                          const std::shared_ptr<std::atomic<bool>>& stop);
    template <class E> void deliverMapped(Widget* w, E& e);
    void applyStandardPointer();

    TimerState* _timers = nullptr; // owned; complete only in GenericViewportTimers.cpp
    // Keys pressed while a menu was open whose release has not come yet.
    std::vector<std::int32_t> _menuKeys;
    bool _lastKeyToMenu = false;
    bool _manualTimers = false;
};

} // namespace oru::gui
