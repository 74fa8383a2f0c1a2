/*
 * Keeps a widget tree, its dirty area, its cursors, its style sheet and its animation clock
 * together for one drawing surface, leaving the window system's part to virtual functions that do
 * little or nothing here. Widgets report changes through update() and animationStarted(), which
 * call wakeUp(); the platform layer then steps advanceAnimations(), collects the area with
 * takeRedrawRect() and calls paint(). Raw pointers to the focused, hovered, capturing and drop
 * target widgets are shared state, so widgetRemoved() has to drop them before a widget goes. The
 * style sheet is shared between viewports through a weak pointer, and a change in the resource
 * folder reloads it by a call posted to the GUI thread. Destruction is ordered: the watcher and
 * timers stop first, then the trees go, then the style.
 */
#include "gui/GenericViewport.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "eos/FileSystemWatcher.h"
#include "eos/MainThreadCaller.h"
#include "gui/Application.h"
#include "gui/Canvas.h"
#include "gui/Clock.h"
#include "gui/Cursor.h"
#include "gui/StyleException.h"
#include "gui/WidgetAnimation.h"
#include "gui/XmlStyle.h"
#include "imaging/Image.h"
#include "thread/Condition.h"
#include "thread/Thread.h"
#include "sync/Mutex.h"
#include "sync/ThreadId.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace oru::gui {

IGenericViewport::~IGenericViewport() = default;

namespace {

void assertGuiThread()
{
    ORU_ASSERT(isGuiThreadOrNoApplication());
}

// The process-wide weak pointer to the shared style sheet.
util::WeakPtr<XmlStyle>& sharedStyle()
{
    // Being weak, this pointer keeps no sheet alive: the sheet lives as long as some holder, such
    // as a viewport's _style, has a strong reference. When the last one goes, lock() gives null
    // and the next style() call loads the file again.
    static util::WeakPtr<XmlStyle> s_style;
    return s_style;
}

// The root made by init(). It is the place where edit shortcuts enter: keyDown() passes the event
// to the viewport's handleEditShortcut(), and setEditShortcutsEnabled() insists on a root of this
// type for that reason.
class RootWidget final : public SimpleLayout
{
public:
    explicit RootWidget(GenericViewport* vp) : SimpleLayout(vp) {}
    ~RootWidget() override;
    bool keyDown(KeyEvent& e) override
    {
        GenericViewport* vp = viewport();
        return vp && vp->handleEditShortcut(e);
    }
};

RootWidget::~RootWidget() = default;

} // namespace

// ---------------------------------------------------------------------------------------------
// SimpleLayout

SimpleLayout::SimpleLayout(GenericViewport* viewport) : Layout(viewport)
{
    setStyleName("WindowBackground");
}

SimpleLayout::~SimpleLayout() = default;

// Takes the maximum of each axis on its own, so the result may match no single child: hints of 100
// x 20 and 40 x 60 give 100 x 60. Without children the hint is 0 x 0.
GuiVec2 SimpleLayout::sizeHintFor(GuiVec2 available)
{
    GuiVec2 r(0.0, 0.0);
    for (Widget* c : children()) {
        const GuiVec2 h = c->sizeHintFor(available);
        r.x = std::max(r.x, h.x);
        r.y = std::max(r.y, h.y);
    }
    return r;
}

GuiVec2 SimpleLayout::sizeHint()
{
    // The present size serves as the available space, so this hint can change after a resize.
    return sizeHintFor(size());
}

void SimpleLayout::arrange(Widget*)
{
    // Resizing a child below can lead back into this function; a nested pass returns at once and
    // leaves the placing to the outermost one.
    if (layoutDepth() > 1)
        return;
    for (Widget* c : children()) {
        c->resize(size());
        c->setTransform(GuiTransform());
    }
}

// ---------------------------------------------------------------------------------------------
// Construction and destruction

GenericViewport::GenericViewport(Window* window) : _window(window)
{
    init(true);
}

GenericViewport::GenericViewport(Window* window, bool withRootWidget, bool manualTimers)
    : _window(window), _manualTimers(manualTimers)
{
    init(withRootWidget);
}

// Both constructors end here, on the thread that becomes the owner thread. Virtual calls made from
// here still reach this class's own versions, because the subclass is not constructed yet; an
// overridden nowMilliseconds(), for example, does not supply the first tick.
void GenericViewport::init(bool withRootWidget)
{
    assertGuiThread();
    createTimerState();
    if (withRootWidget) {
        _rootWidget = new RootWidget(this);
        _rootWidget->show();
    }
    _mouseOverWidget = _rootWidget;
    _lastAnimationTick = nowMilliseconds();
    _stopFlag = std::make_shared<std::atomic<bool>>(false);
    _ownerThreadId = sync::currentThreadId();
    _active = true;
}

GenericViewport::~GenericViewport()
{
    assertGuiThread();
    // The watcher's callback captures this viewport, so it is disconnected before the watcher
    // itself is destroyed and before any widget goes.
    if (_watcherConnection.connected())
        _watcherConnection.disconnect();
    _watcher.reset();
    // A derived destructor is to have called this already, while its virtual functions still
    // existed; this call covers a plain GenericViewport.
    stopTimers();
    // The trees go without calling back: while _destroying, the viewport's answers to the
    // widgets' notifications are no-ops (the widget base has no detach-from-viewport of its own).
    _destroying = true;
    Widget* root = _rootWidget;
    Widget* popup = _popupLayer;
    // The members are cleared before the deletes, so code that runs in a widget's destructor and
    // asks the viewport for its root, focus or hover widget gets null and not a widget that is
    // half gone.
    _rootWidget = nullptr;
    _popupLayer = nullptr;
    _focusWidget = _capturedWidget = _mouseOverWidget = _dropTargetWidget = nullptr;
    // The pop-up layer is a child of the root. It is taken out first, so that deleting the root
    // does not meet it again after its own delete.
    if (popup && popup->parent())
        popup->parent()->removeChild(popup);
    delete popup;
    delete root;
    destroyTimerState();
    // Released after the trees, because style() answers from _style while _destroying is set and a
    // widget's destructor may still ask for it.
    _style.reset();
}

void GenericViewport::setRootWidget(Widget* root)
{
    // Unlike the destructor, this does not set _destroying, so notifications from the old tree
    // still arrive. The pointers into that tree are therefore replaced before it is deleted.
    // Passing the present root again keeps it but still drops the pop-up layer, focus, capture and
    // drag state; popupLayer() makes a new layer when next asked.
    Widget* old = _rootWidget;
    Widget* popup = _popupLayer;
    _rootWidget = root;
    _popupLayer = nullptr;
    _focusWidget = _capturedWidget = _dropTargetWidget = nullptr;
    _mouseOverWidget = root;
    _dragging = false;
    if (popup && popup->parent())
        popup->parent()->removeChild(popup);
    delete popup;
    if (old && old != root)
        delete old;
}

// ---------------------------------------------------------------------------------------------
// Geometry and the dirty area

void GenericViewport::setTransform(const GuiTransform& transform)
{
    if (_rootWidget)
        _rootWidget->setTransform(transform, nullptr, WamReplaceAll);
}

// Width and height are in pixels, while the root widget is sized in units of the resolution scale.
// With a scale of 1.5, 1920 x 1080 pixels make a root of 1280 x 720 units with a transform that
// scales by 1.5, and size() maps that back to 1920 x 1080. A transform set earlier with
// setTransform() is replaced.
void GenericViewport::resize(int width, int height)
{
    if (!_rootWidget)
        return;
    const double s = _resolutionScale;
    _rootWidget->resize(GuiVec2(width / s, height / s), nullptr, WamReplaceAll);
    GuiTransform t;
    t.preScale(s);
    _rootWidget->setTransform(t, nullptr, WamReplaceAll);
}

// The answer is in pixels with fractions cut off. Only the linear part of the transform is used,
// so moving the root does not change the reported size.
math::Vec2i GenericViewport::size() const
{
    if (!_rootWidget)
        return math::Vec2i(0, 0);
    const GuiTransform& t = _rootWidget->currentState().transform;
    const GuiVec2 s = _rootWidget->size();
    // The size vector mapped through the linear part.
    const auto l = t.linearPart();
    const double x = l.m00 * s.x + l.m01 * s.y;
    const double y = l.m10 * s.x + l.m11 * s.y;
    return math::Vec2i(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
}

GuiTransform GenericViewport::transform() const
{
    return _rootWidget ? _rootWidget->currentState().transform : GuiTransform();
}

void GenericViewport::setResolutionScale(double scale)
{
    if (scale == _resolutionScale)
        return;
    const double c = _resolutionScale;
    if (c != 1.0 && _rootWidget && _rootWidget->size() != GuiVec2(0, 0)) {
        GuiTransform t;
        t.preScale(1.0 / c);
        _rootWidget->setTransform(t, nullptr, WamReplaceAll);
        _rootWidget->resize(_rootWidget->size() * c, nullptr, WamReplaceAll);
    }
    // The root widget gets the new scale with the next resize(), which divides the pixel size by
    // it.
    _resolutionScale = scale;
    ORU_LOG(debug::LogInfo, "Set resolutionScale to %*") % scale;
    // The sheet is shared, so other viewports that use it see this scale too. Asking for the style
    // here also loads the sheet if none is loaded yet.
    if (Style* s = style())
        s->setResolutionScale(scale);
}

// Adds a rectangle in viewport pixels to the dirty area and wakes the platform layer. A rectangle
// whose minimum exceeds its maximum trips the assertion; an empty one changes nothing.
void GenericViewport::update(const GuiRect& r)
{
    if (_destroying)
        return;
    {
        // Written so that the check's text is the one the logs know.
        struct Normalizable
        {
            const GuiRect& r;
            GuiRect normalized() const
            {
                return GuiRect(GuiVec2(std::min(r.xmin(), r.xmax()), std::min(r.ymin(), r.ymax())),
                               GuiVec2(std::max(r.xmin(), r.xmax()), std::max(r.ymin(), r.ymax())));
            }
            bool operator==(const GuiRect& o) const { return r.mins == o.mins && r.maxs == o.maxs; }
        } rect{r};
        ORU_ASSERT(rect.normalized() == rect);
    }
    if (r.xmin() >= r.xmax() || r.ymin() >= r.ymax())
        return;
    const auto tr = [](double v) { return static_cast<std::int32_t>(std::trunc(v)); };
    math::Recti t(math::Vec2i(tr(r.xmin()), tr(r.ymin())), math::Vec2i(tr(r.xmax()), tr(r.ymax())));
    if (_needRedraw) {
        // The dirty area is one bounding rectangle, not a list. Joining 0,0 to 10,10 with 50,50 to
        // 60,60 gives 0,0 to 60,60, so the gap between them is repainted as well.
        _redrawRect = math::Recti(math::Vec2i(std::min(_redrawRect.xmin(), t.xmin()), std::min(_redrawRect.ymin(), t.ymin())),
                                  math::Vec2i(std::max(_redrawRect.xmax(), t.xmax()), std::max(_redrawRect.ymax(), t.ymax())));
    } else {
        _redrawRect = t;
    }
    _needRedraw = _redrawRect.xmin() < _redrawRect.xmax() && _redrawRect.ymin() < _redrawRect.ymax();
    if (_needRedraw) {
        const math::Vec2i s = size();
        // Cuts the area to the surface: in a viewport 40 pixels wide, a range from -5 to 50
        // becomes 0 to 40.
        _redrawRect = math::Recti(math::Vec2i(std::max(_redrawRect.xmin(), 0), std::max(_redrawRect.ymin(), 0)),
                                  math::Vec2i(std::min(_redrawRect.xmax(), s.x), std::min(_redrawRect.ymax(), s.y)));
    }
    // While redrawing is disabled the area is still recorded and only the wake-up is left out. The
    // stop flag keeps a viewport that is going away from waking its platform layer.
    if (_needRedraw && _redrawEnabled && !*_stopFlag)
        wakeUp();
    ORU_ASSERT(!_needRedraw || (_redrawRect.xmin() >= 0 && _redrawRect.ymin() >= 0));
}

void GenericViewport::disableRedraw()
{
    _redrawEnabled = false;
}

void GenericViewport::enableRedraw()
{
    _redrawEnabled = true;
}

bool GenericViewport::isRedrawEnabled() const
{
    return _redrawEnabled;
}

// Hands the dirty area over and marks it as taken. The rectangle is written even when the answer
// is false, and then holds the last area, so callers must go by the return value. _redrawRect
// needs no reset, since the next update() overwrites it while _needRedraw is false.
bool GenericViewport::takeRedrawRect(math::Recti* rect)
{
    if (rect)
        *rect = _redrawRect;
    if (!_needRedraw)
        return false;
    _needRedraw = false;
    return true;
}

// Swaps which of two widgets is visible, judged by the first alone: if it is visible it is hidden
// and the second shown, otherwise the other way round. Either may be null. The caller gives up
// ownership of the animation: it goes to show() or hide(), or is deleted here when its widget is
// missing.
void GenericViewport::switchWidgets(Widget* a, Widget* b, WidgetAnimation* fade)
{
    // Read before anything is hidden, because hiding a widget can take the focus from it.
    const bool hadFocus = (a && a->hasFocusWithin()) || (b && b->hasFocusWithin());
    // Cloned before the first use, because the original is handed over or deleted below and each
    // widget needs an animation of its own.
    WidgetAnimation* second = fade ? fade->clone() : nullptr;
    Widget* shown;
    if (a && a->currentState().visible) {
        a->hide(fade);
        if (b)
            b->show(second);
        else
            delete second;
        shown = b;
    } else {
        if (a)
            a->show(fade);
        else
            delete fade;
        if (b)
            b->hide(second);
        else
            delete second;
        shown = a;
    }
    if (hadFocus)
        setFocus(shown);
}

bool GenericViewport::isActive() const
{
    return _active;
}

// ---------------------------------------------------------------------------------------------
// Widgets

void GenericViewport::setFocus(Widget* w)
{
    // A null widget clears the focus directly. Otherwise the request goes through the widget's own
    // setFocus(), which lets a widget type decide what taking the focus means.
    if (!w)
        setFocusWidget(nullptr);
    else
        w->setFocus();
}

Widget* GenericViewport::focusWidget() const
{
    return _focusWidget;
}

Widget* GenericViewport::focusedWidget() const
{
    return _focusWidget;
}

Widget* GenericViewport::mouseOverWidget() const
{
    return _mouseOverWidget;
}

Widget* GenericViewport::rootWidget() const
{
    return _rootWidget;
}

Widget* GenericViewport::rootLayout() const
{
    return _rootWidget;
}

Widget* GenericViewport::popupLayer()
{
    if (!_rootWidget)
        return nullptr;
    // Made on first use, because many viewports never open a pop-up and setRootWidget() drops the
    // old layer. It is raised on every call, so it also lies above children the root has gained
    // since.
    if (!_popupLayer) {
        _popupLayer = new Widget(false, false);
        _rootWidget->addChild(_popupLayer);
    }
    _popupLayer->raise();
    return _popupLayer;
}

Widget* GenericViewport::hoverWidget() const
{
    return _mouseOverWidget;
}

Widget* GenericViewport::widgetUnderCursor() const
{
    return _mouseOverWidget;
}

// The point is in viewport pixels and is mapped back into the root's units: with a scale of 1.5,
// 300,150 becomes 200,100. A miss yields the root widget, so null means only that there is no
// root.
Widget* GenericViewport::widgetAt(GuiVec2 p, bool filter)
{
    if (!_rootWidget)
        return nullptr;
    const GuiVec2 q = _rootWidget->currentState().transform.inverted().map(p);
    Widget* w = _rootWidget->widgetAt(q, filter);
    return w ? w : _rootWidget;
}

Window* GenericViewport::window() const
{
    return _window;
}

bool GenericViewport::hasGL() const
{
    return false;
}

std::int32_t GenericViewport::modifiers() const
{
    return _modifiers;
}

bool GenericViewport::isAccelerated() const
{
    return _accelerated;
}

void GenericViewport::setEditShortcutsEnabled(bool on)
{
    // A root of another type does not forward its keys to handleEditShortcut(), so the switch
    // would have no effect there; the check reports this and leaves the flag as it was.
    RootWidget* rootWidget = dynamic_cast<RootWidget*>(_rootWidget);
    if (!ORU_VERIFY(rootWidget))
        return;
    _editShortcuts = on;
}

bool GenericViewport::isRootVisible() const
{
    return _rootWidget && _rootWidget->visible();
}

util::SharedPtr<eos::CallHandle> GenericViewport::callOnMainThread(const util::Function0<void>& f)
{
    return eos::MainThreadCaller::instance().postCall(f);
}

void GenericViewport::callOnMainThreadAndWait(const util::Function0<void>& f)
{
    eos::MainThreadCaller::instance().postCallAndWait(f);
}

bool GenericViewport::isOwnerThread() const
{
    return sync::currentThreadId() == _ownerThreadId;
}

void GenericViewport::setGesturesEnabled(bool on)
{
    _gesturesEnabled = on;
}

void GenericViewport::setSingleFingerPanning(bool on)
{
    _singleFingerPanning = on;
}

bool GenericViewport::singleFingerPanning() const
{
    return _singleFingerPanning;
}

void GenericViewport::setDragThreshold(double distance)
{
    // Values below 1 are raised to 1: 0.25 becomes 1, while 5 stays 5.
    _dragThreshold = std::max(distance, 1.0);
}

// ---------------------------------------------------------------------------------------------
// Cursors (the platform's cursor class loads and applies them)

namespace {

// Cached standard cursors live until the process ends: the cache is never destroyed (a platform
// cursor must not outlive its display connection in a destructor at exit).
std::map<std::uint32_t, Cursor*>& cursorCache()
{
    static auto* s_cache = new std::map<std::uint32_t, Cursor*>();
    return *s_cache;
}

} // namespace

namespace {

text::FastString resourceFolderOrDefault()
{
    // Without an application object the folder is the relative path "resource", which depends on
    // the working directory.
    return hasApplication() ? application()->resourceFolder() : text::FastString("resource");
}

} // namespace

// Makes a new cursor on each call and does not enter it in the cache, so nothing here deletes it.
// The result is null when the platform supplies no cursor object.
Cursor* GenericViewport::loadCursor(const text::FastString& fileName, math::Vec2i hotSpot)
{
    Cursor* c = createCursor();
    if (!c)
        return nullptr;
    const bool success = c->loadFile(resourceFolderOrDefault() + "/cursors/" + fileName, hotSpot);
    ORU_ASSERT(success);
    return c;
}

Cursor* GenericViewport::cursorFromImage(const util::SharedPtr<imaging::Image>& image, math::Vec2i hotSpot)
{
    Cursor* c = createCursor();
    if (!c)
        return nullptr;
    const bool success = c->loadImage(image, hotSpot);
    ORU_ASSERT(success);
    return c;
}

Cursor* GenericViewport::createCursor()
{
    return nullptr;
}

Cursor* GenericViewport::cursor(std::uint32_t id)
{
    // The cache serves the whole process, so viewports share these cursors and callers must not
    // delete them. A null from createCursor() is not stored, and a later call tries again.
    auto it = cursorCache().find(id);
    if (it != cursorCache().end())
        return it->second;
    Cursor* c = createCursor();
    if (!c)
        return nullptr;
    const bool success = c->loadStandard(id, resourceFolderOrDefault());
    ORU_ASSERT(success);
    cursorCache()[id] = c;
    return c;
}

void GenericViewport::applyStandardPointer()
{
    // A temporary cursor object loads the standard pointer, is applied and deleted.
    if (Cursor* tmp = createCursor()) {
        tmp->loadStandard(0, resourceFolderOrDefault());
        applyCursor(tmp);
        delete tmp;
    }
}

void GenericViewport::widgetCursorChanged(Widget* w)
{
    // Only the widget under the mouse decides the pointer; a change on another one has no effect
    // until the mouse is over it.
    if (!w || w != _mouseOverWidget || _destroying)
        return;
    Cursor* c = w->cursor();
    // Compares pointers, so a cursor object that was altered in place is not applied again.
    if (c == _currentCursor)
        return;
    _currentCursor = c;
    if (c)
        applyCursor(c);
    else
        applyStandardPointer();
}

void GenericViewport::applyCursor(Cursor* c)
{
    if (c)
        c->apply(this);
}

// ---------------------------------------------------------------------------------------------
// Platform defaults

Menu* GenericViewport::createPopupMenu()
{
    return nullptr;
}

util::SharedPtr<imaging::Image> GenericViewport::screenshot()
{
    return {};
}

void GenericViewport::completeComposition()
{
    // There is no harmless default here: a platform that can be asked to complete a composition
    // must override this.
    ORU_ASSERT(false);
}

void GenericViewport::showToolTip(const text::FastString&) {}

void GenericViewport::hideToolTip() {}

void GenericViewport::wakeUp() {}

int GenericViewport::runDragLoop(const DragData&)
{
    return 0;
}

void GenericViewport::setTextInputWidget(Widget*) {}

bool GenericViewport::findVisibleRect(const math::Recti& rect, math::Recti& region, bool& adjusted)
{
    region = rect;
    adjusted = false;
    return true;
}

math::Vec2i GenericViewport::largestVisibleSize() const
{
    return math::Vec2i(std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max());
}

// ---------------------------------------------------------------------------------------------
// The names the widget base calls

void GenericViewport::repaint(const GuiRect& rect)
{
    update(rect);
}

bool GenericViewport::isShown() const
{
    return isRedrawEnabled();
}

bool GenericViewport::hasFocus() const
{
    return isActive();
}

bool GenericViewport::animationsEnabled() const
{
    return true;
}

Cursor* GenericViewport::cursorForId(std::uint32_t id)
{
    return cursor(id);
}

void GenericViewport::cursorChanged(Widget* w)
{
    widgetCursorChanged(w);
}

void GenericViewport::updateHover()
{
    updateMouseOver();
}

std::int64_t GenericViewport::nowMilliseconds() const
{
    // The animation step is the difference of two of these values, so an override controls how
    // fast animations run.
    return clock().milliseconds();
}

// ---------------------------------------------------------------------------------------------
// Style

text::FastString GenericViewport::stylePath() const
{
    const text::FastString folder = hasApplication() ? application()->resourceFolder() : text::FastString("resource");
    return folder + "/style.xml";
}

void GenericViewport::loadStyle() const
{
    // Stays null when loading fails. The null then replaces both the shared and the own reference,
    // so the previous sheet is given up and the next style() call tries the file again.
    util::SharedPtr<XmlStyle> s;
    try {
        s = util::SharedPtr<XmlStyle>(new XmlStyle(stylePath()));
    } catch (const StyleException& e) {
        ORU_LOG(debug::LogError, "Style loading failed: %*") % e.what();
        ORU_ASSERT(0);
    } catch (const std::exception& e) {
        // Any other exception (a missing picture's file error, say) would reach whoever asked for
        // the style, in the middle of painting or of the reload on the GUI thread; every failure of
        // the sheet is handled as a style failure instead.
        ORU_LOG(debug::LogError, "Style loading failed: %*") % e.what();
        ORU_ASSERT(0);
    }
    sharedStyle() = s;
    _style = s;
    // Watching begins after the first successful load. A later reload that fails leaves the
    // watcher running, so correcting the file triggers another attempt. The cast is needed because
    // widgets reach this through the const style().
    if (s)
        const_cast<GenericViewport*>(this)->watchResourceFolder(false);
}

Style* GenericViewport::style() const
{
    assertGuiThread();
    // No sheet is loaded during destruction; the widgets get whatever the viewport still holds,
    // which may be null.
    if (_destroying)
        return _style.get();
    if (util::SharedPtr<XmlStyle> s = sharedStyle().lock()) {
        // Taking the shared sheet on each call lets this viewport pick up one that another
        // viewport has reloaded. The returned raw pointer is kept alive by _style only until that
        // is replaced, so it should not be stored across calls.
        _style = s;
        return s.get();
    }
    loadStyle();
    return _style.get();
}

util::SharedPtr<XmlStyle> GenericViewport::xmlStyle() const
{
    // Called for its effect: it brings _style up to date before the reference is copied.
    style();
    return _style;
}

void GenericViewport::reloadStyle() const
{
    loadStyle();
    // The widgets are refreshed after the new sheet is in place, since they read it through
    // style().
    if (_rootWidget)
        _rootWidget->refreshStyle();
}

void GenericViewport::watchResourceFolder(bool watchSubfolders)
{
    // The first call settles the choice for the viewport's life. As loadStyle() asks for no
    // subfolders, a caller who wants them must call this before the style is first used.
    if (_watcher)
        return;
    const text::FastString folder = hasApplication() ? application()->resourceFolder() : text::FastString("resource");
    _watcher = std::make_unique<eos::FileSystemWatcher>(std::string(folder.c_str()), watchSubfolders);
    // The callbacks hold their own reference to the flag, so it can be read after the viewport is
    // gone. The posted call tests it before touching this; both that test and the destructor run
    // on the GUI thread, so the viewport cannot vanish between the test and the reload.
    std::shared_ptr<std::atomic<bool>> stop = _stopFlag;
    _watcherConnection = _watcher->OnChange.connect([this, stop](const eos::FileSystemChange&) {
        // On the watcher's thread: only post; the reload runs on the GUI thread.
        eos::MainThreadCaller::instance().postCall([this, stop]() {
            if (*stop)
                return;
            reloadStyle();
        });
    });
}

// ---------------------------------------------------------------------------------------------
// Widget notifications

void GenericViewport::widgetRemoved(Widget* w)
{
    if (_destroying)
        return;
    ORU_ASSERT(w->viewport() == this);
    // Listeners hear of the removal first, while the viewport's pointers may still refer to the
    // widget.
    widgetRemovedSignal.emit(w);
    if (w == _capturedWidget) {
        // Losing the capturing widget also ends a drag, which has no receiver any more.
        _capturedWidget = nullptr;
        _dragging = false;
    }
    if (w == _dropTargetWidget)
        _dropTargetWidget = nullptr;
    if (_mouseOverWidget && (w == _mouseOverWidget || w->isAncestorOf(_mouseOverWidget))) {
        // Cleared before the new search, so that updateMouseOver() does not treat the leaving
        // widget as the previous one. The search must no longer find the widget, which the
        // assertion below checks.
        _mouseOverWidget = nullptr;
        updateMouseOver();
        ORU_ASSERT(w != _mouseOverWidget);
    }
    if (w == _focusWidget) {
        // Cleared first, so that the following call finds no old focus widget to deal with.
        _focusWidget = nullptr;
        setFocus(nullptr);
    }
}

void GenericViewport::widgetMoved(Widget* w)
{
    if (w && !_destroying)
        widgetMovedSignal.emit(w);
}

void GenericViewport::widgetResized(Widget* w)
{
    if (w && !_destroying)
        widgetResizedSignal.emit(w);
}

// ---------------------------------------------------------------------------------------------
// Painting and animations

void GenericViewport::paint(PaintEvent& e)
{
    if (!e.canvas)
        return;
    if (_rootWidget && _rootWidget->visible()) {
        // The preparation has to precede the painting of the tree in each pass.
        _rootWidget->preparePaintPass();
        _rootWidget->paintWidget(*e.canvas, nullptr);
    } else {
        // With no visible root the surface is filled with opaque black, so that no earlier picture
        // stays on it.
        e.canvas->clear(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    }
}

void GenericViewport::animationStarted()
{
    // Set even when animations already run: advanceAnimations() uses it to notice one that began
    // during its own step.
    _animationStartedInTick = true;
    if (_animating)
        return;
    wakeUp();
    animationStartedSignal.emit();
    // Reached only on the change from idle to animating, so each pause here is matched by one
    // resume when the animations finish.
    if (hasApplication())
        application()->pauseGLProcessing();
    // Without this, the first step would cover the idle time as well: after ten seconds of rest, a
    // new animation would jump ahead by ten seconds.
    _lastAnimationTick = nowMilliseconds();
    _animating = true;
}

bool GenericViewport::advanceAnimations()
{
    // A hidden root is still stepped while animations run, so that they can come to an end.
    if (!(_rootWidget && _rootWidget->visible()) && !_animating)
        return false;
    const std::int64_t now = nowMilliseconds();
    double dt = static_cast<double>(now - _lastAnimationTick) / 1000.0;
    // Two calls within the same millisecond give no step; the state is returned unchanged. A gap
    // of 16 milliseconds gives 0.016 seconds.
    if (dt == 0.0)
        return _animating;
    _lastAnimationTick = now;
    // Must be cleared before the widgets are stepped, or a start made during the step would be
    // lost.
    _animationStartedInTick = false;
    if (_animating) {
        // Holding Shift and Alt slows animations to a tenth: a step of 0.016 seconds becomes
        // 0.0016.
        if ((_modifiers & ModShift) && (_modifiers & ModAlt))
            dt *= 0.1;
        const bool running = _rootWidget && _rootWidget->advanceAnimations(dt);
        // An animation started by a widget during the step may not be counted in its result, so
        // the flag keeps the animation state on for another round.
        if (!running && !_animationStartedInTick) {
            // Cleared before the signal, so a listener that starts a new animation goes through
            // the full start in animationStarted().
            _animating = false;
            animationsFinished.emit();
            if (hasApplication())
                application()->resumeGLProcessing();
        }
    }
    // Read again after the signal, so the answer is true if a listener has just started another
    // animation.
    return _animating;
}

} // namespace oru::gui
