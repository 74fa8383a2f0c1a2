#pragma once
// The interface of a top-level drawing surface that hosts one widget tree: its
// twenty signals and its operations, in slot order. GenericViewport implements what does not
// depend on the window system; GenericViewportWin32 supplies the platform operations.

#include "gui/Event.h"
#include "gui/GuiGeometry.h"
#include "gui/GuiTransform.h"
#include "imaging/ImageTileParams.h"
#include "math/Vec.h"
#include "text/FastString.h"
#include "util/Function.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstdint>

namespace oru::eos {
class CallHandle;
}
namespace oru::imaging {
class Image;
}

namespace oru::gui {

class Canvas;
class Cursor;
class DragData;
class Menu;
class Widget;
class WidgetAnimation;
class Window;
class XmlStyle;

// A viewport timer's handle: a connection whose slot id is the timer id and whose
// disconnector cancels that timer, so Connection::disconnect cancels it too. Dropping the last
// holder does not cancel the timer. Invalidated (slot id -1, not connected) once the timer fired
// or was cancelled.
class TimerConnection : public util::Connection
{
public:
    TimerConnection(std::int64_t id, util::Function0<void> disconnector)
        : util::Connection(std::move(disconnector)), _slotId(id)
    {
    }
    std::int64_t slotId() const { return _slotId; }
    // Slot id -1; the disconnector is destroyed without being called.
    void invalidate()
    {
        _slotId = -1;
        static_cast<util::Connection&>(*this) = util::Connection();
    }

private:
    std::int64_t _slotId;
};
using TimerHandle = util::SharedPtr<TimerConnection>;

// The eighth signal's own event type (nothing emits it).
class ViewportEvent : public Event
{
};

class IGenericViewport
{
public:
    using DrawFunction = util::Function1<void, Canvas&>;

    IGenericViewport() = default;
    IGenericViewport(const IGenericViewport&) = delete;
    IGenericViewport& operator=(const IGenericViewport&) = delete;

    // Signals, in declaration order.
    util::Signal<MouseEvent> mousePressed;
    util::Signal<MouseEvent> mouseReleased;
    util::Signal<> nonClientPressed;
    util::Signal<Widget*> mouseEnteredWidget;
    util::Signal<Widget*> mouseLeftWidget;
    util::Signal<KeyEvent> keyPressed;
    util::Signal<KeyEvent> keyReleased;
    util::Signal<ViewportEvent> viewportEvent;
    util::Signal<> activated;
    util::Signal<> deactivated;
    // The `animationStarted` and `widgetMoved`/`widgetResized` signals: the operations of
    // the same names keep those names, so the signals carry the suffix "Signal".
    util::Signal<> animationStartedSignal;
    util::Signal<> animationsFinished;
    util::Signal<> resizing;
    util::Signal<> resizeFinished;
    util::Signal<DragEvent> dragEntered;
    util::Signal<> dragLeft;
    util::Signal<DragEvent> dropped;
    util::Signal<Widget*> widgetMovedSignal;
    util::Signal<Widget*> widgetResizedSignal;
    // A widget leaves the viewport's tree (also each widget of a removed subtree); it is still alive.
    util::Signal<Widget*> widgetRemovedSignal;
    util::Signal<> viewportSignal;

    // Operations, in slot order.
    /* 1 */ virtual ~IGenericViewport();
    /* 2 */ virtual void setTransform(const GuiTransform& transform) = 0;
    /* 3 */ virtual void resize(int width, int height) = 0;
    /* 4 */ virtual math::Vec2i size() const = 0;
    /* 5 */ virtual GuiTransform transform() const = 0;
    /* 6 */ virtual void setResolutionScale(double scale) = 0;
    /* 7 */ virtual void update(const GuiRect& rect) = 0;
    /* 8 */ virtual void disableRedraw() = 0;
    /* 9 */ virtual void enableRedraw() = 0;
    /* 10 */ virtual bool isRedrawEnabled() const = 0;
    /* 11 */ virtual void switchWidgets(Widget* a, Widget* b, WidgetAnimation* fade) = 0;
    /* 12 */ virtual bool isActive() const = 0;
    /* 13 */ virtual void setFocus(Widget* w) = 0;
    /* 14 */ virtual Widget* focusWidget() const = 0;
    /* 15 */ virtual Widget* focusedWidget() const = 0;
    /* 16 */ virtual bool moveFocus(int direction) = 0;
    /* 17 */ virtual Widget* mouseOverWidget() const = 0;
    /* 18 */ virtual Widget* rootWidget() const = 0;
    /* 19 */ virtual Widget* rootLayout() const = 0;
    /* 20 */ virtual Widget* popupLayer() = 0;
    /* 21 */ virtual Widget* hoverWidget() const = 0;
    /* 22 */ virtual Widget* widgetUnderCursor() const = 0;
    /* 23 */ virtual Widget* widgetAt(GuiVec2 p, bool filter) = 0;
    /* 24 */ virtual Window* window() const = 0;
    /* 25 */ virtual int startDragAndDrop(const DragData& data) = 0;
    /* 26 */ virtual util::SharedPtr<imaging::Image> renderImage(math::Vec2i size, const DrawFunction& draw,
                                                                 const imaging::ImageTileParams& params,
                                                                 const GuiTransform& transform) = 0;
    /* 27 */ virtual bool hasGL() const = 0;
    /* 28 */ virtual std::int32_t modifiers() const = 0;
    // 29 `style`: see GenericViewport (it answers the loaded XmlStyle as a Style).
    /* 30 */ virtual bool isAccelerated() const = 0;
    /* 31 */ virtual void setEditShortcutsEnabled(bool on) = 0;
    /* 32 */ virtual bool isRootVisible() const = 0;
    /* 33 */ virtual TimerHandle addTimer(double seconds, const util::Function0<void>& f) = 0;
    /* 34 */ virtual bool isTimerPending(const TimerHandle& handle) = 0;
    /* 35 */ virtual void cancelTimer(const TimerHandle& handle) = 0;
    /* 36 */ virtual util::SharedPtr<eos::CallHandle> callOnMainThread(const util::Function0<void>& f) = 0;
    /* 37 */ virtual void callOnMainThreadAndWait(const util::Function0<void>& f) = 0;
    /* 38 */ virtual bool isOwnerThread() const = 0;
    /* 39 */ virtual void setGesturesEnabled(bool on) = 0;
    /* 40 */ virtual void setSingleFingerPanning(bool on) = 0;
    /* 41 */ virtual void setDragThreshold(double distance) = 0;
    /* 42 */ virtual Cursor* loadCursor(const text::FastString& fileName, math::Vec2i hotSpot) = 0;
    /* 43 */ virtual Cursor* cursorFromImage(const util::SharedPtr<imaging::Image>& image, math::Vec2i hotSpot) = 0;
    /* 44 */ virtual Cursor* createCursor() = 0;
    /* 45 */ virtual Cursor* cursor(std::uint32_t id) = 0;
    /* 46 */ virtual bool isActionEnabled(const text::FastString& action) = 0;
    /* 47 */ virtual void triggerAction(const text::FastString& action) = 0;
    /* 48 */ virtual Menu* createPopupMenu() = 0;
    /* 49 */ virtual util::SharedPtr<imaging::Image> screenshot() = 0;
    /* 50 */ virtual void completeComposition() = 0;
    /* 51 */ virtual void watchResourceFolder(bool watchSubfolders) = 0;
    /* 52 */ virtual void widgetRemoved(Widget* w) = 0;
    /* 53 */ virtual void widgetCursorChanged(Widget* w) = 0;
    /* 54 */ virtual bool setFocusWidget(Widget* w) = 0;
    /* 55 */ virtual void updateMouseOver() = 0;
    /* 56 */ virtual void widgetMoved(Widget* w) = 0;
    /* 57 */ virtual void widgetResized(Widget* w) = 0;
    /* 58 */ virtual void applyCursor(Cursor* c) = 0;
    /* 59 */ virtual void showToolTip(const text::FastString& text) = 0;
    /* 60 */ virtual void hideToolTip() = 0;
    /* 61 */ virtual void animationStarted() = 0;
};

} // namespace oru::gui
