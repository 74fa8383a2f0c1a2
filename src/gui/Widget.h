#pragma once
// Base of every element of the GUI toolkit: a node of the widget tree with its placement, size,
// visibility, enabled state, painting, hit testing, events and animated state changes. Layout and
// Control, the two thin bases of the widget library, live here too.

#include "container/IntrusiveListItem.h"
#include "gui/Event.h"
#include "gui/GuiGeometry.h"
#include "gui/GuiTransform.h"
#include "gui/WidgetState.h"
#include "text/FastString.h"
#include "util/Function.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstdint>
#include <deque>
#include <typeinfo>
#include <vector>

namespace oru::gui {

class Canvas;
class Cursor;
class GenericViewport;
class Style;
class WidgetAnimation;

enum WidgetAnimationMode : int
{
    // The queue is emptied and the running animation ends.
    WamReplaceAll = 0,
    // With an animation it replaces the running one; without, the change takes effect at once.
    WamReplace = 1,
    // show and hide wait behind a running animation.
    WamEnqueue = 2,
};

class Widget : public container::IntrusiveListItem<Widget>
{
public:
    using PaintFunction = util::Function1<void, Widget*>;

    // Children from the first (bottom) to the last (top).
    class ChildRange
    {
    public:
        struct iterator
        {
            Widget* w;
            Widget* operator*() const { return w; }
            iterator& operator++()
            {
                w = w->next();
                return *this;
            }
            bool operator!=(const iterator& o) const { return w != o.w; }
            bool operator==(const iterator& o) const { return w == o.w; }
        };
        explicit ChildRange(Widget* first) : _first(first) {}
        iterator begin() const { return {_first}; }
        iterator end() const { return {nullptr}; }

    private:
        Widget* _first;
    };

    // The root widget of a viewport.
    explicit Widget(GenericViewport* viewport);
    Widget(bool focusable, bool acceptsMouse);
    Widget(double x, double y, double width, double height, bool focusable);
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    // Detaches the widget from its parent and its children from it; the children survive.
    virtual ~Widget();
    virtual void removeAllChildren();
    virtual void setFocus();
    virtual GuiVec2 sizeHintFor(GuiVec2 available);
    virtual GuiVec2 sizeHint();
    virtual bool isActionEnabled(const text::FastString& action);
    virtual void performAction(const text::FastString& action);
    virtual void setToolTip(const text::FastString& text);
    virtual bool acceptsMouse() const;
    // Whether the point (local coordinates) takes the mouse; widgets with holes or a shadow band
    // answer by position. Defaults to acceptsMouse.
    virtual bool hitTest(GuiVec2 p) const;
    virtual void beforePaint() {}
    virtual void paint(Canvas& canvas);
    virtual void paintOverlay(Canvas& canvas);
    // Called by resize after clamping; may change the size.
    virtual void adjustSize(GuiVec2& size);
    virtual void onResized() {}
    virtual void onMoved() {}
    virtual void onAnimationEvent(const WidgetAnimationEvent& e);
    virtual bool keyDown(KeyEvent& e);
    virtual bool keyUp(KeyEvent& e);
    virtual bool charInput(std::uint32_t code);
    virtual bool mouseMove(MouseEvent& e);
    virtual void mouseEnter(MouseEvent& e);
    virtual void mouseLeave() {}
    virtual void hoverEntered() {}
    virtual void hoverLeft() {}
    // Takes the focus when focusable; not handled, so the press climbs on.
    virtual bool mouseDown(MouseButtonEvent& e);
    virtual bool mouseUp(MouseButtonEvent& e);
    virtual bool mouseWheel(MouseWheelEvent& e);
    virtual bool dragStart(MouseEvent& e);
    virtual bool dragMove(MouseEvent& e);
    virtual bool dragEnd(MouseEvent& e);
    virtual bool gesture(GestureEvent& e);
    virtual void focusIn() {}
    virtual void focusOut() {}
    virtual void focusEnteredSubtree() {}
    virtual void focusLeftSubtree() {}
    virtual void shownChanged(bool shown);
    virtual void visibleRectChanged(const GuiRect& rect);
    // "normal" or "disabled", then a repaint.
    virtual void updateVisualState();
    // Accepted drop actions (DropAction bits); 0 refuses.
    virtual std::uint32_t dropEnter(DragEvent& e);
    virtual std::uint32_t dropOver(DragEvent& e);
    virtual void dropLeave() {}
    virtual std::uint32_t drop(DragEvent& e);
    virtual void parentChanged(Widget* newParent);
    virtual void viewportChanged(GenericViewport* newViewport);
    virtual void childAdded(Widget* child);
    virtual void childRemoved(Widget* child);
    virtual void childResized(Widget* child);
    virtual void childMoved(Widget* child);
    virtual void childVisibilityChanged(Widget* child);
    // Calls f for each child, first to last, while this widget's own visible flag is set.
    virtual void paintChildren(Canvas& canvas, const PaintFunction& f);
    virtual void styleChanged() {}

    // Tree.
    Widget* parent() const { return _parent; }
    GenericViewport* viewport() const { return _viewport; }
    ChildRange children() const { return ChildRange(_firstChild); }
    Widget* firstChild() const { return _firstChild; }
    Widget* lastChild() const { return _lastChild; }
    std::uint64_t childCount() const { return _childCount; }
    void addChild(Widget* w);
    void insertChildBefore(Widget* w, Widget* ref);
    void insertChildAfter(Widget* w, Widget* ref);
    void removeChild(Widget* w);
    void raise();
    void lower();
    void stackAbove(Widget* w);
    void stackUnder(Widget* w);
    bool isAncestorOf(const Widget* w) const;
    // Post-order: each child's descendants, then the child.
    void collectDescendants(std::vector<Widget*>& list) const;
    template <class T> static text::FastString typeName(const T& object)
    {
        return demangledTypeName(typeid(object).name());
    }
    static text::FastString demangledTypeName(const char* mangled);

    // Geometry.
    const WidgetState& currentState() const { return _current; }
    const WidgetState& targetState() const { return _target; }
    const WidgetState& startState() const { return _start; }
    GuiVec2 position() const { return _current.transform.translation(); }
    GuiVec2 globalPosition() { return globalTransform().map(GuiVec2(0, 0)); }
    GuiVec2 size() const { return _current.size; }
    double width() const { return _current.size.x; }
    double height() const { return _current.size.y; }
    GuiVec2 minimumSize() const { return _minimumSize; }
    GuiVec2 maximumSize() const { return _maximumSize; }
    void setMinimumSize(GuiVec2 s);
    void setMaximumSize(GuiVec2 s);
    void setAutoSize(bool on);
    bool isAutoSize() const { return _autoSize; }
    void resizeToSizeHint();
    void updateAutoSize();
    GuiRect geometry() const;
    GuiRect globalGeometry();
    // The part of (0, 0)-(width, height) that the ancestors do not clip away, in local coordinates.
    GuiRect visibleRect() const;
    // Widget coordinates to viewport coordinates, cached.
    const GuiTransform& globalTransform();
    GuiTransform inverseGlobalTransform() { return globalTransform().inverted(); }
    const GuiTransform& inverseTransform() const { return _inverseTransform; }
    GuiTransform transformTo(Widget* w);
    GuiVec2 mapToGlobal(GuiVec2 p) { return globalTransform().map(p); }
    GuiVec2 mapFromGlobal(GuiVec2 p) { return inverseGlobalTransform().map(p); }

    // Visibility and enabled state.
    bool visible() const;
    void setEnabled(bool on);
    void disable() { setEnabled(false); }
    bool isEnabled() const;
    bool enabledFlag() const { return _enabled; }
    void setAcceptDrops(bool on) { _passDragsToParent = !on; }
    bool passesDragsToParent() const { return _passDragsToParent; }

    // Repaint, painting and hit testing.
    void updateRect(const GuiRect& r);
    void update();
    void preparePaintPass();
    bool isRepaintRequested() const { return _repaintRequested; }
    // transform null means the current transform.
    void paintWidget(Canvas& canvas, const GuiTransform* transform);
    Widget* widgetAt(GuiVec2 p, bool mouseOnly);

    // Style, cursor and tool tip.
    void setStyleName(const text::FastString& name) { _styleName = name; }
    const text::FastString& styleName() const { return _styleName; }
    void setOverlayStyleName(const text::FastString& name) { _overlayStyleName = name; }
    const text::FastString& overlayStyleName() const { return _overlayStyleName; }
    const text::FastString& stateName() const { return _stateName; }
    // Widgets with states of their own (pushers, labels) set the name they are drawn in.
    void setStateName(const text::FastString& name) { _stateName = name; }
    // Sets the style name and reads the style again (styleChanged) when a style sheet is attached.
    void applyStyleName(const text::FastString& name);
    // Sets the style name and only repaints: swaps the look in place.
    void changeStyleName(const text::FastString& name);
    Style* style() const;
    void refreshStyle();
    void setCursor(std::uint32_t id);
    std::uint32_t cursorId() const { return _cursorId; }
    void applyCursor(Cursor* c);
    Cursor* cursor() const { return _cursor; }
    const text::FastString& toolTip() const { return _toolTip; }

    // Events and focus: the viewport calls these on the chosen widget; unhandled events climb.
    bool sendKeyDown(KeyEvent& e);
    bool sendKeyUp(KeyEvent& e);
    void sendCharInput(std::uint32_t code);
    void sendMouseMove(MouseEvent& e);
    void sendMouseDown(MouseButtonEvent& e);
    void sendMouseUp(MouseButtonEvent& e);
    bool sendMouseWheel(MouseWheelEvent& e);
    bool sendDragStart(MouseEvent& e);
    void sendDragMove(MouseEvent& e);
    bool sendDragEnd(MouseEvent& e);
    bool sendGesture(GestureEvent& e);
    void sendMouseEnter(MouseEvent& e) { mouseEnter(e); }
    void sendMouseLeave() { mouseLeave(); }
    std::uint32_t sendDropEnter(DragEvent& e);
    std::uint32_t sendDropOver(DragEvent& e);
    std::uint32_t sendDrop(DragEvent& e);
    void sendDropLeave();
    bool isFocusable() const { return _focusable; }
    bool hasFocus() const;
    bool hasFocusWithin() const;

    // State changes. The widget takes over the animation object in every case.
    void setTransform(const GuiTransform& t, WidgetAnimation* animation = nullptr, int mode = WamReplace,
                      double startTime = 0.0);
    void resize(GuiVec2 size, WidgetAnimation* animation = nullptr, int mode = WamReplace,
                double startTime = 0.0);
    void resize(double width, double height, WidgetAnimation* animation = nullptr, int mode = WamReplace,
                double startTime = 0.0)
    {
        resize(GuiVec2(width, height), animation, mode, startTime);
    }
    void setGeometry(const GuiRect& r, WidgetAnimation* animation = nullptr);
    void setColorFactor(const ColorRGBAf& c, WidgetAnimation* animation = nullptr, int mode = WamReplace,
                        double startTime = 0.0);
    void show(WidgetAnimation* animation = nullptr, int mode = WamReplace, double startTime = 0.0);
    void hide(WidgetAnimation* animation = nullptr, int mode = WamReplace, double startTime = 0.0);
    void setVisible(bool on, WidgetAnimation* animation = nullptr, int mode = WamReplace,
                    double startTime = 0.0);
    // True while an animation of this widget or of a descendant runs.
    bool advanceAnimations(double dt);
    void applyState(const WidgetState& s);
    util::SharedPtr<WidgetAnimation> animation() const { return _animation; }
    bool isAnimating() const { return bool(_animation); }
    double animationTime() const { return _animation ? _animationTime : 0.0; }
    size_t queuedAnimationCount() const { return _animationQueue.size(); }

    util::Signal<WidgetAnimationEvent> OnAnimation;
    util::Signal<> OnMoved{"OnMoved"};
    util::Signal<> OnUpdateRequested;

private:
    struct QueueEntry
    {
        util::SharedPtr<WidgetAnimation> animation;
        WidgetState state;
        int kind;
        double startTime;
    };
    enum ChangeKind : int
    {
        KindTransform = 0,
        KindSize = 1,
        KindVisibility = 2,
        KindColor = 3,
    };

    void init();
    void linkBefore(Widget* w, Widget* ref);
    void insertChildBeside(Widget* w, Widget* ref, bool after);
    void unlink(Widget* w);
    void detachChild(Widget* w);
    void setViewport(GenericViewport* vp);
    void startChange(util::SharedPtr<WidgetAnimation> a, int mode, double startTime, int kind);
    void beginAnimation(const util::SharedPtr<WidgetAnimation>& a, double startTime);
    void endAnimation(WidgetAnimation* replacement);
    void propagateShown(bool shown);
    void resetAncestorMemory();
    void setVisibleRect(const GuiRect& r);
    // Reports a call from a thread other than the GUI thread.
    static void checkGuiThread();
    Widget* find(GuiVec2 p, bool mouseOnly);
    // The handler is a member function of Widget, called on this widget and then on each parent.
    template <class E, class Handler> bool climb(E& e, Handler handler, bool withMapping);

    text::FastString _stateName{"normal"};
    text::FastString _styleName;
    text::FastString _overlayStyleName;
    GenericViewport* _viewport = nullptr;
    Widget* _parent = nullptr;
    std::uint64_t _childCount = 0;
    Widget* _firstChild = nullptr;
    Widget* _lastChild = nullptr;
    bool _passDragsToParent = true;
    bool _acceptsMouse = false;
    bool _autoSize = false;
    bool _enabled = true;
    bool _repaintRequested = false;
    bool _focusable = false;
    WidgetState _start, _target, _current;
    GuiTransform _inverseTransform;
    util::SharedPtr<WidgetAnimation> _animation;
    double _animationTime = 0.0;
    std::deque<QueueEntry> _animationQueue;
    int _transformChangeCount = 0;
    // Remembered sum of the ancestors' change counts; the sentinel forces a rebuild.
    long long _ancestorCountSum = -1;
    GuiTransform _ancestorsTransform;
    GuiTransform _globalTransform;
    bool _globalTransformStale = true;
    GuiRect _visibleRect;
    Cursor* _cursor = nullptr;
    std::uint32_t _cursorId = 0;
    GuiVec2 _minimumSize{0.0, 0.0};
    GuiVec2 _maximumSize{4294967295.0, 4294967295.0};
    text::FastString _toolTip;
    Style* _style = nullptr;
};

// A widget that places its children: every change of its size or among its children becomes one
// arrange call.
class Layout : public Widget
{
public:
    explicit Layout(GenericViewport* viewport);
    Layout();
    Layout(bool focusable, bool acceptsMouse);
    Layout(double x, double y, double width, double height);

    void onResized() override;
    void childAdded(Widget* child) override;
    void childRemoved(Widget* child) override;
    void childResized(Widget* child) override;
    void childMoved(Widget* child) override;
    void childVisibilityChanged(Widget* child) override;

    virtual void doLayout(Widget* cause);
    // Places and sizes the children; cause is the child whose change triggered the pass, or null.
    virtual void arrange(Widget* cause) = 0;
    virtual void invalidateLayout(Widget* child);

    int layoutDepth() const { return _layoutDepth; }
    int resizeDepth() const { return _resizeDepth; }

private:
    int _layoutDepth = 0;
    int _resizeDepth = 0;
};

// Base of the interactive widgets: by default accepts the mouse and never takes the focus itself.
class Control : public Widget
{
public:
    Control() : Widget(false, true) {}
    Control(bool focusable, bool acceptsMouse) : Widget(focusable, acceptsMouse) {}
    ~Control() override;
};

} // namespace oru::gui
