// Event dispatch of the generic viewport: keys, characters, mouse, wheel, gestures,
// drops, focus, capture, hover, tool tip and activation.

#include "assert/Assert.h"
#include "gui/Application.h"
#include "gui/Cursor.h"
#include "gui/DragContext.h"
#include "gui/GenericViewport.h"
#include "gui/ICutCopyPaste.h"
#include "gui/IMenu.h"
#include "gui/ISelectAll.h"

#include <algorithm>
#include <cmath>

namespace oru::gui {

namespace {

// A null pointer counts as disabled, so callers can pass the focus, capture or hit-test result
// without testing it first.
bool enabled(const Widget* w)
{
    return w && w->isEnabled();
}

// Either state is enough: a widget that is still hidden but on its way in can take the focus. The
// pointer is not tested here, so callers must rule out null first.
bool shownOrBecomingVisible(const Widget* w)
{
    return w->currentState().visible || w->targetState().visible;
}

// The recursion counter of the hover update (s_reccnt).
int s_reccnt = 0;

constexpr std::int32_t KeyEscape = 27;

} // namespace

// Changes the event in place, so each delivery needs a fresh copy of the incoming event; mapping
// one copy for two widgets would apply both transforms.
template <class E> void GenericViewport::deliverMapped(Widget* w, E& e)
{
    e.receiver = w;
    e.mapped(w->inverseGlobalTransform());
}

// ---------------------------------------------------------------------------------------------
// Keys

bool GenericViewport::handleKeyDown(KeyEvent& e)
{
    _modifiers = static_cast<std::int32_t>(e.modifiers);
    _lastKeyToMenu = false;
    // An open menu or list owns the keyboard: Escape closes it, its own keys move and pick in it,
    // and neither the focused widget nor the window under it (where Escape cancels the session and
    // Return ends it) hears any key, not even the release of one it took.
    if (Widget* menu = topMenu()) {
        _lastKeyToMenu = true;
        // The key is noted before it is handled, because closing the menu must not lose track of
        // whose release is still to come. A repeated press adds no second entry.
        if (std::find(_menuKeys.begin(), _menuKeys.end(), e.key) == _menuKeys.end())
            _menuKeys.push_back(e.key);
        if (e.key == KeyEscape) {
            closeTopMenu();
        } else {
            KeyEvent copy = e;
            menu->keyDown(copy);
        }
        return true;
    }
    // A press of its own starts afresh, whatever became of an earlier release.
    std::erase(_menuKeys, e.key);
    bool handled = false;
    if (enabled(_focusWidget)) {
        KeyEvent copy = e;
        handled = _focusWidget->sendKeyDown(copy);
    }
    // Key 9 moves the focus only when the focused widget left it unhandled: forward without
    // modifiers, backward with Shift alone. The key still counts as unhandled afterwards, so
    // keyPressed is emitted and false returned.
    if (e.key == 9 && !handled) {
        if (e.modifiers == 0)
            moveFocus(1);
        else if (e.modifiers == ModShift)
            moveFocus(-1);
    }
    if (handled)
        return true;
    keyPressed.emit(e);
    return false;
}

bool GenericViewport::handleKeyUp(KeyEvent& e)
{
    _modifiers = static_cast<std::int32_t>(e.modifiers);
    // The release of a key the menu took is the menu's too, also once the key closed it; a key held
    // since before the menu opened is released to whoever had its press.
    if (keyBelongsToMenu(e.key, false)) {
        std::erase(_menuKeys, e.key);
        if (Widget* menu = topMenu()) {
            KeyEvent copy = e;
            menu->keyUp(copy);
        }
        return true;
    }
    if (enabled(_focusWidget)) {
        KeyEvent copy = e;
        if (_focusWidget->sendKeyUp(copy))
            return true;
    }
    keyReleased.emit(e);
    return false;
}

void GenericViewport::handleText(const std::u32string& text)
{
    // What is typed at an open list is no text for the field under it.
    if (topMenu())
        return;
    // The focus is read again for each character, since handling one may move the focus or disable
    // the widget. With no enabled focus widget, the rest of the text is dropped.
    for (char32_t c : text) {
        if (!enabled(_focusWidget))
            return;
        _focusWidget->sendCharInput(static_cast<std::uint32_t>(c));
    }
}

// Returns true only if a widget carried out the command. Ctrl must be the sole modifier, so
// Ctrl+Shift with the same key is not taken.
bool GenericViewport::handleEditShortcut(KeyEvent& e)
{
    if (!_editShortcuts || e.modifiers != ModCtrl)
        return false;
    if (e.key != 0x41 && e.key != 0x43 && e.key != 0x56 && e.key != 0x58)
        return false;
    // The focus chain, nearest first; only its first widget with the interface is asked.
    for (Widget* w = focusedWidget(); w; w = w->parent()) {
        if (e.key == 0x41) {
            if (auto* s = dynamic_cast<ISelectAll*>(w)) {
                if (!s->canSelectAll())
                    return false;
                s->selectAll();
                return true;
            }
            continue;
        }
        auto* c = dynamic_cast<ICutCopyPaste*>(w);
        if (!c)
            continue;
        switch (e.key) {
        case 0x43:
            if (!c->canCopy())
                return false;
            c->copy();
            return true;
        case 0x56:
            if (!c->canPaste())
                return false;
            c->paste();
            return true;
        // Only 0x58 gets here: other keys were turned away at the top, and 0x41 never reaches the
        // switch.
        default:
            if (!c->canCut())
                return false;
            c->cut();
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Actions

bool GenericViewport::isActionEnabled(const text::FastString& action)
{
    if (!_capturedWidget)
        return false;
    return _capturedWidget->isActionEnabled(action);
}

void GenericViewport::triggerAction(const text::FastString& action)
{
    ORU_ASSERT(isActionEnabled(action));
    if (_capturedWidget)
        _capturedWidget->performAction(action);
}

// ---------------------------------------------------------------------------------------------
// Focus

bool GenericViewport::setFocusWidget(Widget* w)
{
    if (_destroying)
        return false;
    // An unfit widget is a starting point rather than an error: the focus goes to the next
    // candidate after it, and null starts the search at the origin. If nothing qualifies, the
    // current focus stays as it was.
    if (!w || !w->isFocusable() || !shownOrBecomingVisible(w) || !w->isEnabled())
        w = findNextFocus(w, 1);
    if (!w)
        return false;
    if (w == _focusWidget)
        return true;
    // Must come before _focusWidget changes, so that a pending composition is completed while the
    // old widget still has the focus.
    completeComposition();
    Widget* old = _focusWidget;
    _focusWidget = w;
    if (old) {
        old->focusOut();
        // Climbs from the old widget and stops at the first ancestor that still has focus within,
        // so a container holding both the old and the new widget is not told that the focus left
        // it.
        for (Widget* x = old; x && !x->hasFocusWithin(); x = x->parent())
            x->focusLeftSubtree();
    }
    w->focusIn();
    for (Widget* x = w; x && x->hasFocusWithin(); x = x->parent())
        x->focusEnteredSubtree();
    setTextInputWidget(w);
    return true;
}

// Returns whether a candidate was found, not whether it accepted the focus. The direction must be
// exactly -1 or 1 because findNextFocus compares it with the result of comparePosition.
bool GenericViewport::moveFocus(int dir)
{
    ORU_ASSERT(dir == -1 || dir == 1);
    Widget* w = findNextFocus(_focusWidget, dir);
    if (w)
        w->setFocus();
    return w != nullptr;
}

namespace {

// Orders positions roughly as text is read: y weighs 99 times as much as x. For a = (500, 10) and
// b = (0, 20) the sum is 5 - 9.9 = -4.9, so a comes first although it lies far to the right. With
// a.x = 1000 it is 10 - 9.9 = 0.1, and b comes first. A sum of exactly zero is decided by y.
int comparePosition(GuiVec2 a, GuiVec2 b)
{
    const double s = 0.01 * (a.x - b.x) + 0.99 * (a.y - b.y);
    if (s > 0)
        return 1;
    if (s < 0)
        return -1;
    const double dy = a.y - b.y;
    return dy > 0 ? 1 : (dy < 0 ? -1 : 0);
}

} // namespace

// Works in two passes. The first takes the nearest candidate beyond the start in the given
// direction; the second runs if there is none and wraps round to the far end. With widgets at y =
// 10, 20 and 30 in one column, going forward from 20 gives 30, and from 30 gives 10.
Widget* GenericViewport::findNextFocus(Widget* from, int dir)
{
    if (!_rootWidget)
        return nullptr;
    std::vector<Widget*> candidates;
    _rootWidget->collectDescendants(candidates);
    const GuiVec2 d = from ? from->globalPosition() : GuiVec2(0.0, 0.0);
    Widget* best = nullptr;
    GuiVec2 bestPos;
    for (Widget* c : candidates) {
        if (!c->isFocusable() || !c->visible() || c == from || !c->isEnabled())
            continue;
        if (c->size() == GuiVec2(0, 0))
            continue;
        const GuiRect r = c->geometry();
        if (r.width() == 0.0 || r.height() == 0.0)
            continue;
        const GuiVec2 p = c->globalPosition();
        const int pos = dir;
        if (comparePosition(p, d) != pos)
            continue;
        {
            const GuiVec2& c = p;
            // Checks that the comparison is antisymmetric, which the search relies on. The inner c
            // is a position and hides the widget of the same name.
            ORU_ASSERT(comparePosition(d, c) != pos);
        }
        // Keeps the candidate closest to the start. Equal positions also replace the best one, so
        // the last of them in collection order wins.
        if (!best || comparePosition(p, bestPos) != dir) {
            best = c;
            bestPos = p;
        }
    }
    if (best)
        return best;
    for (Widget* c : candidates) {
        if (!c->isFocusable() || !c->visible() || c == from || !c->isEnabled())
            continue;
        const GuiVec2 p = c->globalPosition();
        if (!best || comparePosition(p, bestPos) != dir) {
            best = c;
            bestPos = p;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------------------------
// Activation

void GenericViewport::setActive(bool active)
{
    if (active) {
        activated.emit();
    } else {
        applyCursor(cursor(0));
        deactivated.emit();
        hideToolTip();
        _toolTipText = text::FastString();
    }
    // Set after the signals, so a listener that reads _active still sees the previous state.
    // _focusWidget is kept while inactive, which is how the same widget regains the focus on
    // activation.
    _active = active;
    if (_focusWidget) {
        if (active)
            _focusWidget->focusIn();
        else
            _focusWidget->focusOut();
    }
}

// ---------------------------------------------------------------------------------------------
// Mouse

void GenericViewport::handleMouseMove(MouseEvent& e)
{
    _modifiers = e.modifiers;
    _mousePosition = e.position;
    _mouseOutside = false;
    Widget* hit = widgetAt(e.position, true);
    // The larger of the two axis offsets counts, not the distance: with a threshold of 4, a move
    // by (3, 3) starts no drag, while (4, 0) does.
    if (!_dragging && _capturedWidget && _capturedWidget->isEnabled() &&
        std::max(std::fabs(e.position.x - _pressPosition.x), std::fabs(e.position.y - _pressPosition.y)) >=
            _dragThreshold) {
        _dragging = true;
        hideToolTip();
        MouseEvent start = e;
        start.hitWidget = hit;
        // The drag starts where the button went down, not where the threshold was crossed; the
        // drag move that follows covers the distance in between.
        start.position = _pressPosition;
        start.secondPosition = _pressPosition;
        deliverMapped(_capturedWidget, start);
        _capturedWidget->sendDragStart(start);
        // The start handler may have run startDragAndDrop, which clears both the capture and
        // _dragging, so the member has to be tested again.
        if (_capturedWidget) {
            MouseEvent drag = e;
            drag.hitWidget = hit;
            drag.secondPosition = _pressPosition;
            deliverMapped(_capturedWidget, drag);
            _capturedWidget->sendDragMove(drag);
        }
    }
    if (_dragging) {
        if (enabled(_capturedWidget)) {
            MouseEvent drag = e;
            drag.hitWidget = hit;
            drag.secondPosition = _pressPosition;
            deliverMapped(_capturedWidget, drag);
            _capturedWidget->sendDragMove(drag);
        }
        return;
    }
    updateMouseOver();
    // A captured widget receives moves even when the pointer is outside it; hitWidget tells it
    // what really lies below.
    Widget* receiver = _capturedWidget ? _capturedWidget : hit;
    if (enabled(receiver)) {
        MouseEvent m = e;
        m.hitWidget = hit;
        deliverMapped(receiver, m);
        receiver->sendMouseMove(m);
    }
}

void GenericViewport::handleMouseLeave()
{
    _mouseOutside = true;
    updateMouseOver();
}

void GenericViewport::handleButtonDown(MouseButtonEvent& e)
{
    _modifiers = e.modifiers;
    if (_mouseOverWidget && !_mouseOverWidget->toolTip().empty()) {
        hideToolTip();
        _toolTipText = text::FastString();
    }
    Widget* hit = widgetAt(e.position, true);
    // The first button captures. If a second one goes down over another widget, it is still sent
    // to the captured widget, and the press position and the button that ends the capture stay
    // those of the first.
    if (!_capturedWidget) {
        _capturedWidget = hit;
        _pressPosition = e.position;
        _pressedButton = e.button;
    }
    MouseButtonEvent b = e;
    b.hitWidget = hit;
    b.receiver = _capturedWidget;
    if (enabled(_capturedWidget)) {
        deliverMapped(_capturedWidget, b);
        _capturedWidget->sendMouseDown(b);
    }
    mousePressed.emit(b);
}

void GenericViewport::handleButtonUp(MouseButtonEvent& e)
{
    _modifiers = e.modifiers;
    // Motion may have been coalesced away: the release's own position ends a drag, not the last
    // move seen. A press that never became a drag stays a click.
    if (_dragging && _capturedWidget && e.button == _pressedButton && e.position != _mousePosition) {
        MouseEvent last(e.position, e.modifiers);
        handleMouseMove(last);
    }
    Widget* hit = widgetAt(e.position, true);
    // Taken before the capture is cleared below, so the widget that had the press also gets the
    // release.
    Widget* receiver = _capturedWidget ? _capturedWidget : hit;
    if (_capturedWidget && e.button == _pressedButton) {
        if (_capturedWidget->isEnabled() && _dragging) {
            MouseEvent end = e;
            end.hitWidget = hit;
            deliverMapped(_capturedWidget, end);
            _capturedWidget->sendDragEnd(end);
        }
        // Capture and drag flag must be cleared before the hover update, which returns at once
        // during a drag and otherwise keeps the hover on the captured widget.
        _capturedWidget = nullptr;
        _pressedButton = 0;
        _dragging = false;
        updateMouseOver();
    }
    MouseButtonEvent b = e;
    b.hitWidget = hit;
    b.receiver = receiver;
    // The receiver may have left the tree in a handler above.
    if (enabled(receiver) && receiver->viewport() == this) {
        deliverMapped(receiver, b);
        receiver->sendMouseUp(b);
    }
    mouseReleased.emit(b);
    // The release handlers may have moved, hidden or removed widgets, so the hover is worked out
    // once more.
    updateMouseOver();
}

bool GenericViewport::handleWheel(MouseWheelEvent& e)
{
    _modifiers = e.modifiers;
    Widget* receiver = _capturedWidget ? _capturedWidget : widgetAt(e.position, true);
    if (!enabled(receiver))
        return false;
    MouseWheelEvent w = e;
    w.hitWidget = receiver;
    deliverMapped(receiver, w);
    return receiver->sendMouseWheel(w);
}

void GenericViewport::handleGesture(GestureEvent& e)
{
    if (enabled(_mouseOverWidget)) {
        GestureEvent g = e;
        _mouseOverWidget->sendGesture(g);
    }
}

// ---------------------------------------------------------------------------------------------
// Hover and tool tip

void GenericViewport::updateMouseOver()
{
    ORU_ASSERT(isGuiThreadOrNoApplication());
    if (_dragging || _destroying)
        return;
    ++s_reccnt;
    // Stops handlers that keep changing the hover from recursing without end. The assertion inside
    // fails whenever this branch is reached; the decrement keeps the counter balanced on the early
    // return.
    if (s_reccnt >= 100) {
        ORU_ASSERT(s_reccnt < 100);
        --s_reccnt;
        return;
    }
    Widget* target = _capturedWidget;
    if (!target)
        target = _mouseOutside ? nullptr : widgetAt(_mousePosition, true);
    Widget* old = _mouseOverWidget;
    if (target != old) {
        // Stored before any handler runs, so a nested update compares with the new widget and does
        // not send the same transition twice.
        _mouseOverWidget = target;
        if (old && old->isEnabled()) {
            old->sendMouseLeave();
            if (!old->isAncestorOf(target)) {
                // Moving from A to its sibling B, only A is left: their parent is an ancestor of B
                // and ends the loop.
                for (Widget* x = old; x && x != target && !x->isAncestorOf(target); x = x->parent()) {
                    x->hoverLeft();
                    mouseLeftWidget.emit(x);
                }
            }
        }
        if (target) {
            if (target->isEnabled()) {
                // Built from the stored position and modifiers, because the hover can also change
                // without a mouse event, for instance after a release.
                MouseEvent m(GuiVec2(std::trunc(_mousePosition.x), std::trunc(_mousePosition.y)), _modifiers);
                m.mapped(target->inverseGlobalTransform());
                target->sendMouseEnter(m);
                // "Until x is an ancestor of old" counts old itself: the pointer never left it, so
                // it is not entered again (moving from a parent into its child enters the child only).
                if (!target->isAncestorOf(old)) {
                    for (Widget* x = target; x && x != old && !x->isAncestorOf(old); x = x->parent()) {
                        x->hoverEntered();
                        mouseEnteredWidget.emit(x);
                    }
                }
            }
            widgetCursorChanged(target);
        } else {
            _currentCursor = nullptr;
            applyStandardPointer();
        }
    }
    // A widget without a tip of its own shows that of its nearest ancestor that has one.
    Widget* x = _mouseOverWidget;
    while (x && x->toolTip().empty())
        x = x->parent();
    if (x && toolTipsAllowed()) {
        // Only a change of text shows a tip, so moving between two widgets with the same text
        // leaves it alone. This is why code that hides the tip also clears _toolTipText; otherwise
        // it could not reappear.
        if (x->toolTip() != _toolTipText) {
            _toolTipText = x->toolTip();
            showToolTip(_toolTipText);
        }
    } else if (!_toolTipText.empty()) {
        hideToolTip();
        _toolTipText = text::FastString();
    }
    --s_reccnt;
}

Widget* GenericViewport::topMenu() const
{
    if (!_popupLayer)
        return nullptr;
    // The layer's last child is drawn on top: an open sub-menu lies above the menu it hangs from.
    Widget* top = nullptr;
    for (Widget* c : _popupLayer->children())
        if (c->visible() && c->targetState().visible && dynamic_cast<IMenu*>(c))
            top = c;
    return top;
}

// A press belongs to whichever menu is open now, a release to whoever took the press. After Escape
// has closed the last menu, its release still yields true; a key held since before the menu opened
// yields false.
bool GenericViewport::keyBelongsToMenu(std::int32_t key, bool down) const
{
    if (down)
        return topMenu() != nullptr;
    return std::find(_menuKeys.begin(), _menuKeys.end(), key) != _menuKeys.end();
}

bool GenericViewport::closeTopMenu()
{
    auto* top = dynamic_cast<IMenu*>(topMenu());
    if (!top)
        return false;
    top->close();
    return true;
}

bool GenericViewport::toolTipsAllowed() const
{
    // An open menu or list has the pointer; a tip would cover its entries.
    if (_popupLayer)
        for (Widget* c : _popupLayer->children())
            if (c->visible() && dynamic_cast<IMenu*>(c))
                return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Drag and drop

std::uint32_t GenericViewport::handleDragEnter(DragEvent& e)
{
    dragEntered.emit(e);
    return handleDragOver(e);
}

std::uint32_t GenericViewport::handleDragOver(DragEvent& e)
{
    Widget* w = widgetAt(e.position, true);
    // An unchanged target gets a drop-over; any other gets an enter, after the previous one got
    // its leave. Both being null also lands here and gives 0.
    if (w == _dropTargetWidget) {
        if (!enabled(w))
            return 0;
        DragEvent d = e;
        d.source = _dragSource;
        d.mapped(w->inverseGlobalTransform());
        return w->sendDropOver(d);
    }
    if (enabled(_dropTargetWidget))
        _dropTargetWidget->sendDropLeave();
    std::uint32_t result = 0;
    if (enabled(w)) {
        DragEvent d = e;
        d.source = _dragSource;
        d.mapped(w->inverseGlobalTransform());
        result = w->sendDropEnter(d);
    }
    // Recorded even if the widget is disabled or null, so further moves over the same spot do not
    // repeat the leave and enter steps.
    _dropTargetWidget = w;
    return result;
}

void GenericViewport::handleDragLeave()
{
    if (enabled(_dropTargetWidget))
        _dropTargetWidget->sendDropLeave();
    _dropTargetWidget = nullptr;
    dragLeft.emit();
}

void GenericViewport::handleDragCancel()
{
    if (enabled(_dropTargetWidget))
        _dropTargetWidget->sendDropLeave();
}

std::uint32_t GenericViewport::handleDrop(DragEvent& e)
{
    if (enabled(_dropTargetWidget)) {
        DragEvent d = e;
        d.source = _dragSource;
        d.mapped(_dropTargetWidget->inverseGlobalTransform());
        const std::uint32_t result = _dropTargetWidget->sendDrop(d);
        // Listeners get the event as it came in, not the copy mapped for the widget, and hear of
        // it after the widget has handled the drop.
        dropped.emit(e);
        return result;
    }
    _dropTargetWidget = nullptr;
    dropped.emit(e);
    return 0;
}

int GenericViewport::startDragAndDrop(const DragData& data)
{
    // Set for the duration of the loop, so that drag events arriving in this viewport meanwhile
    // carry the source widget.
    _dragSource = data.source;
    const int result = runDragLoop(data);
    _dragSource = nullptr;
    // The drag loop takes the place of the ordinary press: without this reset, later moves would
    // go on as drag moves to the widget that was pressed.
    _dragging = false;
    _capturedWidget = nullptr;
    return result;
}

} // namespace oru::gui
