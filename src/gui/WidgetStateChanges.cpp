// Changes of a widget's state (transform, size, colour, visibility), made at once or through an
// animation, and the animations' progress.

#include "gui/Widget.h"

#include "assert/Assert.h"
#include "gui/GenericViewport.h"
#include "gui/WidgetAnimation.h"

#include <cmath>

namespace oru::gui {


void Widget::setTransform(const GuiTransform& trans, WidgetAnimation* animation, int mode, double startTime)
{
    util::SharedPtr<WidgetAnimation> a(animation);
    const GuiVec2 sc = trans.scale();
    if (!(std::sqrt(sc.x * sc.x + sc.y * sc.y) > 0))
        ::oru::assertionFailed(ORU_ASSERT_TEXT(trans.scale().length() > 0));
    ORU_ASSERT(mode != WamEnqueue);
    update();
    _target.transform = trans;
    startChange(a, mode, startTime, KindTransform);
}

void Widget::resize(GuiVec2 s, WidgetAnimation* animation, int mode, double startTime)
{
    util::SharedPtr<WidgetAnimation> a(animation);
    ORU_ASSERT(mode != WamEnqueue);
    // A value below the minimum, or not a number, becomes the minimum.
    if (!(s.x >= _minimumSize.x))
        s.x = _minimumSize.x;
    else if (s.x > _maximumSize.x)
        s.x = _maximumSize.x;
    if (!(s.y >= _minimumSize.y))
        s.y = _minimumSize.y;
    else if (s.y > _maximumSize.y)
        s.y = _maximumSize.y;
    adjustSize(s);
    if (s.x == _target.size.x && s.y == _target.size.y)
        return;
    update();
    _target.size = s;
    startChange(a, mode, startTime, KindSize);
}

void Widget::setGeometry(const GuiRect& r, WidgetAnimation* animation)
{
    setTransform(GuiTransform::makeTranslation(r.mins), animation, WamReplace, 0.0);
    resize(r.width(), r.height(), nullptr, WamReplace, 0.0);
}

void Widget::setColorFactor(const ColorRGBAf& c, WidgetAnimation* animation, int mode, double startTime)
{
    util::SharedPtr<WidgetAnimation> a(animation);
    ORU_ASSERT(mode != WamEnqueue);
    _target.colorFactor = c;
    startChange(a, mode, startTime, KindColor);
}

void Widget::show(WidgetAnimation* animation, int mode, double startTime)
{
    setVisible(true, animation, mode, startTime);
}

void Widget::hide(WidgetAnimation* animation, int mode, double startTime)
{
    setVisible(false, animation, mode, startTime);
}

void Widget::setVisible(bool v, WidgetAnimation* animation, int mode, double startTime)
{
    util::SharedPtr<WidgetAnimation> a(animation);
    // The target counts: a widget fading out is already hidden.
    if (_target.visible == v)
        return;
    if (!v)
        update();
    if (mode == WamEnqueue && _animation) {
        // Only the visibility waits: changes made meanwhile to size, placement or tint stay.
        QueueEntry entry{a, _target, KindVisibility, startTime};
        entry.state.visible = v;
        _animationQueue.push_back(entry);
        return;
    }
    _target.visible = v;
    startChange(a, mode, startTime, KindVisibility);
}

void Widget::beginAnimation(const util::SharedPtr<WidgetAnimation>& a, double startTime)
{
    _start = _current;
    _animation = a;
    _animationTime = startTime;
}

void Widget::endAnimation(WidgetAnimation* replacement)
{
    if (!_animation)
        return;
    util::SharedPtr<WidgetAnimation> ended = _animation;
    _animation.reset();
    onAnimationEvent(WidgetAnimationEvent(ended.get(), replacement));
}

void Widget::startChange(util::SharedPtr<WidgetAnimation> a, int mode, double startTime, int kind)
{
    checkGuiThread();
    if (!_viewport || !_viewport->animationsEnabled()) {
        applyState(_target);
        update();
        if (a)
            onAnimationEvent(WidgetAnimationEvent(a.get(), nullptr));
        return;
    }
    const util::SharedPtr<WidgetAnimation> old = _animation;
    if (mode == WamReplace) {
        if (a) {
            endAnimation(a.get());
            beginAnimation(a, startTime);
        } else if (!_animation) {
            applyState(_target);
        } else {
            // The running animation carries this component at its new value from the next tick.
            switch (kind) {
            case KindTransform:
                _start.transform = _target.transform;
                break;
            case KindSize:
                _start.size = _target.size;
                break;
            case KindVisibility:
                _start.visible = _target.visible;
                break;
            default:
                _start.colorFactor = _target.colorFactor;
                break;
            }
        }
    } else {
        if (mode == WamReplaceAll)
            _animationQueue.clear();
        endAnimation(a.get());
        if (a)
            beginAnimation(a, startTime);
        else
            applyState(_target);
    }
    if (_animation && _animation != old && _viewport)
        _viewport->animationStarted();
    update();
}

bool Widget::advanceAnimations(double dt)
{
    bool animating = false;
    if (_animation) {
        _animationTime += dt;
        update();
        if (_animationTime >= _animation->duration()) {
            util::SharedPtr<WidgetAnimation> finished = _animation;
            _animation.reset();
            _animationTime = 0.0;
            applyState(_target);
            onAnimationEvent(WidgetAnimationEvent(finished.get(), nullptr));
            finished.reset();
            if (!_animationQueue.empty()) {
                QueueEntry entry = _animationQueue.front();
                _animationQueue.pop_front();
                _target.visible = entry.state.visible;
                startChange(entry.animation, WamEnqueue, entry.startTime, entry.kind);
            }
        } else {
            WidgetState s;
            _animation->interpolate(s, _animationTime, _start, _target);
            applyState(s);
            animating = true;
        }
        update();
    }
    for (Widget* c = _firstChild; c;) {
        Widget* next = c->next();
        if (c->advanceAnimations(dt))
            animating = true;
        c = next;
    }
    return animating;
}

void Widget::propagateShown(bool shown)
{
    for (Widget* c = _firstChild; c; c = c->next()) {
        const bool childShown = shown && c->_current.visible;
        if (!childShown)
            c->_repaintRequested = false;
        c->shownChanged(childShown);
        c->propagateShown(childShown);
    }
}

void Widget::applyState(const WidgetState& state)
{
    const WidgetState s = state; // the source may be one of this widget's own states
    ++_transformChangeCount;
    _globalTransformStale = true;
    const bool oldVisible = _current.visible;
    const bool transformChanged = !(s.transform == _current.transform);
    const bool sizeChanged = s.size.x != _current.size.x || s.size.y != _current.size.y;
    const bool visibleChanged = oldVisible != s.visible;
    const bool shownChange = _parent ? (_parent->visible() && visibleChanged) : visibleChanged;
    _current = s;
    if (shownChange) {
        if (!s.visible)
            _repaintRequested = false;
        shownChanged(s.visible);
        propagateShown(s.visible);
    }
    if (visibleChanged && _parent)
        _parent->childVisibilityChanged(this);
    if (transformChanged) {
        _inverseTransform = _current.transform.inverted();
        if (_parent)
            _parent->childMoved(this);
        setVisibleRect(visibleRect());
        onMoved();
        if (_viewport)
            _viewport->widgetMoved(this);
        OnMoved.emit();
    }
    if (sizeChanged) {
        if (_parent)
            _parent->childResized(this);
        setVisibleRect(visibleRect());
        onResized();
        if (_viewport)
            _viewport->widgetResized(this);
    }
    if (_viewport && (visibleChanged || visible()))
        _viewport->updateHover();
}

void Widget::setVisibleRect(const GuiRect& r)
{
    if (r == _visibleRect)
        return;
    for (Widget* c = _firstChild; c; c = c->next()) {
        GuiRect cr = c->geometry() & r;
        cr = cr.empty() ? GuiRect() : c->_inverseTransform.mapRect(cr);
        c->setVisibleRect(cr);
    }
    visibleRectChanged(r);
    _visibleRect = r;
}

} // namespace oru::gui
