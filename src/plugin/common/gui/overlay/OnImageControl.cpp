/*
 * Runs a list of views that lie over an image: it paints them, sends mouse input to them and keeps
 * their transforms and active state current. List order is stacking order, so painting goes
 * forwards and lookups go backwards, with one optional topmost view ahead of the rest. A left
 * press picks the grabbed view, drag moves go to that view, and a release, suspend() or removal
 * ends the grab. The topmost, grabbed and hovered pointers aim into the list, so they must be
 * cleared before their entry is erased.
 */
#include "plugin/common/gui/overlay/OnImageControl.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gui/Canvas.h"
#include "gui/WidgetAnimation.h"
#include "plugin/common/gui/overlay/OverlayConstants.h"

#include <algorithm>
#include <cmath>

namespace oru::plugin_common {

namespace {
constexpr double kFadeSeconds = 0.3;
}

OnImageControl::ViewContainer::ViewContainer(OnImageControl* parent)
    : gui::Widget(false, false), parent_overlay_(parent)
{
}

void OnImageControl::ViewContainer::paint(gui::Canvas& canvas)
{
    if (!parent_overlay_) {
        ORU_ASSERT(parent_overlay_);
        return;
    }
    parent_overlay_->paintViews(style(), &canvas);
}

OnImageControl::OnImageControl() : gui::Widget(false, true), view_container_(this)
{
    addChild(&view_container_);
    if (!visible_) {
        view_container_.show(new gui::SmoothFadeAnimation(kFadeSeconds));
        visible_ = true;
    }
}

OnImageControl::~OnImageControl()
{
    connections_.clear();
    // The container is a member and dies before the Widget base does, so the base must stop
    // listing it as a child first.
    if (view_container_.parent() == this)
        removeChild(&view_container_);
}

void OnImageControl::setVisible(bool shown)
{
    // A repeated call must not start a second fade. visible_ changes at once, so hitTest() already
    // follows the new state while the fade is running.
    if (shown == visible_)
        return;
    if (shown)
        view_container_.show(new gui::SmoothFadeAnimation(kFadeSeconds));
    else
        view_container_.hide(new gui::SmoothFadeAnimation(kFadeSeconds));
    visible_ = shown;
}

util::Connection OnImageControl::connectPressed(PressedSlot slot)
{
    return pressed_signal_.connect(std::move(slot));
}

void OnImageControl::keepConnection(util::ScopedConnection connection)
{
    connections_.push_back(std::move(connection));
}

void OnImageControl::setActive(bool active)
{
    // This check also ends the loop between two controls that mirror each other: A sets active_
    // and calls B, B calls A back, and A returns here because its state already matches. active_
    // must therefore be set before the mirrors are called.
    if (active == active_)
        return;
    active_ = active;
    updateViewsActiveState();
    // Copy: a mirror's slot may change the list.
    const std::vector<OICInterface*> mirrors = mirrors_;
    for (OICInterface* mirror : mirrors)
        mirror->setActive(active);
}

void OnImageControl::addMirror(OICInterface* control)
{
    if (!control) {
        ORU_ASSERT_MSG(control, "mirror");
        return;
    }
    mirrors_.push_back(control);
}

void OnImageControl::removeMirror(OICInterface* control)
{
    mirrors_.erase(std::remove(mirrors_.begin(), mirrors_.end(), control), mirrors_.end());
}

void OnImageControl::resetCursor()
{
    setCursor(0);
}

std::optional<gui::GuiVec2> OnImageControl::imageSizeForRanges()
{
    if (!container()) {
        ORU_ASSERT_MSG(container(), "OnImageControl must have a valid container.");
        return std::nullopt;
    }
    const gui::GuiVec2 size = container()->imageSize();
    // Both sides must be close to zero to count as no image yet. If just one is, the size is still
    // returned, so callers cannot assume two usable sides.
    if (std::fabs(size.x) < kTiny && std::fabs(size.y) < kTiny)
        return std::nullopt;
    return size;
}

void OnImageControl::updateViewTransforms()
{
    guiext::IOnImageControlContainer* c = container();
    if (!c)
        return;
    const gui::GuiTransform t = c->imageToControlTransform(this);
    const gui::GuiTransform s = c->unfilteredImageToControlTransform(this);
    const gui::GuiTransform inverse = t.inverted();
    for (ViewEntry& entry : added_views_) {
        if (!entry.view)
            continue;
        entry.view->setImageToControlTransform(t);
        entry.view->setControlToImageTransform(inverse);
        entry.view->setSecondImageToControlTransform(s);
    }
}

void OnImageControl::mouseMoved(const gui::GuiVec2&) {}

bool OnImageControl::mouseMoveResult(const gui::GuiVec2&)
{
    return true;
}

bool OnImageControl::addView(const util::SharedPtr<OverlayView>& view, bool raiseOnPress)
{
    if (!view) {
        ORU_ASSERT_MSG(view, "view_to_add");
        return false;
    }
    if (entryOf(view.get())) {
        ORU_LOG(debug::LogError, "Can not add view to overlay: given view was already added  to this overlay.");
        return false;
    }
    // Goes to the end, so it is painted above the earlier views and asked before them. The two
    // calls below bring it up to date at once instead of at the next relayout or activation.
    added_views_.push_back(ViewEntry{view, raiseOnPress});
    updateViewTransforms();
    updateViewsActiveState();
    return true;
}

bool OnImageControl::removeView(const util::SharedPtr<OverlayView>& view)
{
    if (!view) {
        ORU_ASSERT_MSG(view, "view_to_remove");
        return false;
    }
    // The drag ends while the entry is still in the list, so the view gets its mouseReleased().
    // The search comes afterwards because that handler may change the list, and the pointers are
    // cleared later still because endDrag() can make this view the hovered one again.
    if (grabbed_view_ && grabbed_view_->view == view)
        endDrag(last_drag_event_);
    auto it = std::find_if(added_views_.begin(), added_views_.end(),
                           [&](const ViewEntry& e) { return e.view.get() == view.get(); });
    if (it == added_views_.end()) {
        ORU_LOG(debug::LogError, "Can not remove view from overlay: the view is not part of this overlay.");
        return false;
    }
    if (topmost_view_ == &*it)
        topmost_view_ = nullptr;
    if (hovered_view_ == &*it)
        hovered_view_ = nullptr;
    if (grabbed_view_ == &*it)
        grabbed_view_ = nullptr;
    // The view may be removing itself from inside its own handler: keep it alive until the next event.
    released_views_.push_back(it->view);
    added_views_.erase(it);
    update();
    return true;
}

void OnImageControl::makeTopmost(const util::SharedPtr<OverlayView>& view)
{
    if (ViewEntry* entry = entryOf(view.get())) {
        topmost_view_ = entry;
        update();
    }
}

void OnImageControl::suspend()
{
    // mouseUp() returns early while suspended, so the grabbed view must get its release here.
    if (grabbed_view_)
        endDrag(last_drag_event_);
    suspended_ = true;
    update();
}

void OnImageControl::resume()
{
    suspended_ = false;
    update();
}

gui::GuiVec2 OnImageControl::clampToVisibleImage(const gui::GuiVec2& position) const
{
    guiext::IOnImageControlContainer* c = container();
    if (!c) {
        ORU_ASSERT_MSG(c, "oic_container");
        return position;
    }
    const gui::GuiRect r = c->visibleImageRect();
    // std::clamp needs a low bound that is not above the high one, and the min and max calls
    // ensure that for a rectangle with swapped corners. With mins.x 200 and maxs.x 50 the range is
    // 50 to 200, so x 20 becomes 50 and x 120 stays.
    return gui::GuiVec2(std::clamp(position.x, std::min(r.mins.x, r.maxs.x), std::max(r.mins.x, r.maxs.x)),
                        std::clamp(position.y, std::min(r.mins.y, r.maxs.y), std::max(r.mins.y, r.maxs.y)));
}

void OnImageControl::endDrag(const ViewMouseEvent& event)
{
    ViewEntry* grabbed = grabbed_view_;
    // Cleared before the view is told, so a handler that removes its own view does not enter
    // endDrag() a second time. The shared pointer below keeps the view alive until the handler
    // returns.
    grabbed_view_ = nullptr;
    clamp_drag_to_image_ = false;
    if (grabbed && grabbed->view) {
        util::SharedPtr<OverlayView> keep = grabbed->view;
        keep->mouseReleased(event);
    }
    update();
    hovered_view_ = const_cast<ViewEntry*>(findViewAt(event));
}

void OnImageControl::clearHover()
{
    hovered_view_ = nullptr;
    update();
}

// Asks the topmost view, then the list from its end, and stops at the first whose updateCursor()
// accepts. The lookup also affects the cursor, so mouseDown() and dragMove() call it for that
// alone and ignore the result.
const OnImageControl::ViewEntry* OnImageControl::findViewAt(const ViewMouseEvent& event)
{
    if (suspended_) {
        resetCursor();
        return nullptr;
    }
    if (topmost_view_) {
        if (!topmost_view_->view)
            ORU_ASSERT_MSG(false, "topmost_view_->view");
        else if (topmost_view_->view->updateCursor(event, this))
            return topmost_view_;
    }
    for (auto it = added_views_.rbegin(); it != added_views_.rend(); ++it) {
        if (!it->view) {
            ORU_ASSERT_MSG(false, "iter->view");
            continue;
        }
        if (it->view->updateCursor(event, this))
            return &*it;
    }
    resetCursor();
    return nullptr;
}

// The order is that of findViewAt() turned round: with views A, B, C and A topmost, painting goes
// B, C, A, while the lookup starts A, C, B.
void OnImageControl::paintViews(gui::Style* style, gui::Canvas* canvas)
{
    if (suspended_)
        return;
    for (ViewEntry& entry : added_views_) {
        if (&entry == topmost_view_)
            continue;
        if (!entry.view) {
            ORU_ASSERT_MSG(false, "iter->view");
            continue;
        }
        entry.view->paint(style, canvas, &entry == hovered_view_);
    }
    if (topmost_view_) {
        if (topmost_view_->view)
            topmost_view_->view->paint(style, canvas, topmost_view_ == hovered_view_);
        else
            ORU_ASSERT_MSG(false, "topmost_view_->view");
    }
}

void OnImageControl::relayout()
{
    view_container_.resize(size());
    // The transforms are renewed before geometryChanged(), so an override already works with the
    // new ones.
    updateViewTransforms();
    geometryChanged();
    update();
}

void OnImageControl::updateViewsActiveState()
{
    for (ViewEntry& entry : added_views_) {
        if (!entry.view) {
            ORU_ASSERT_MSG(false, "added_view.view");
            continue;
        }
        entry.view->setActive(isActive());
    }
}

std::vector<OnImageControl::ViewEntry> OnImageControl::views() const
{
    return std::vector<ViewEntry>(added_views_.begin(), added_views_.end());
}

OnImageControl::ViewEntry* OnImageControl::entryOf(const OverlayView* view)
{
    for (ViewEntry& entry : added_views_)
        if (entry.view.get() == view)
            return &entry;
    return nullptr;
}

ViewMouseEvent OnImageControl::viewEvent(const gui::MouseEvent& e, bool dragging, int clicks)
{
    ViewMouseEvent v;
    v.position = e.position;
    // Keeps the lowest three bits and drops the rest, so 0x0B becomes 0x03.
    v.buttons = e.modifiers & 0x07;
    v.dragging = dragging;
    v.clickCount = clicks;
    return v;
}

bool OnImageControl::hitTest(gui::GuiVec2 p) const
{
    if (!visible_)
        return false;
    for (const ViewEntry& entry : added_views_) {
        if (!entry.view) {
            ORU_ASSERT_MSG(false, "added_view.view");
            continue;
        }
        if (entry.view->hitTest(p))
            return true;
    }
    return false;
}

void OnImageControl::onResized()
{
    relayout();
}

void OnImageControl::onMoved()
{
    relayout();
}

bool OnImageControl::mouseMove(gui::MouseEvent& e)
{
    mouseMoved(e.position);
    ViewEntry* hovered = const_cast<ViewEntry*>(findViewAt(viewEvent(e, false, 0)));
    if (hovered != hovered_view_) {
        hovered_view_ = hovered;
        update();
    }
    return mouseMoveResult(e.position);
}

void OnImageControl::mouseLeave()
{
    mouseLeft();
    hovered_view_ = nullptr;
    update();
}

bool OnImageControl::mouseDown(gui::MouseButtonEvent& e)
{
    released_views_.clear();
    if (e.button != gui::ButtonLeft)
        return false;
    bool taken = false;
    if (visible_ && !suspended_) {
        ViewMouseEvent ve = viewEvent(e, false, e.clicks);
        ve.buttons |= 0x01;
        findViewAt(ve);
        ViewEntry* grabbed = nullptr;
        if (topmost_view_ && topmost_view_->view && topmost_view_->view->hitTest(e.position)) {
            grabbed = topmost_view_;
        } else {
            for (auto it = added_views_.rbegin(); it != added_views_.rend(); ++it) {
                if (!it->view) {
                    ORU_ASSERT_MSG(false, "iter->view");
                    continue;
                }
                if (it->view->hitTest(e.position)) {
                    grabbed = &*it;
                    // Pressing a view without raiseOnPress drops an earlier raised view back to
                    // its place in the list. A press that hits nothing leaves the topmost view as
                    // it is.
                    topmost_view_ = it->raiseOnPress ? &*it : nullptr;
                    break;
                }
            }
        }
        if (grabbed) {
            // Both pointers are set before mousePressed(), so a view that removes itself there
            // gets them cleared by removeView().
            grabbed_view_ = grabbed;
            hovered_view_ = grabbed;
            util::SharedPtr<OverlayView> keep = grabbed->view;
            clamp_drag_to_image_ = keep->mousePressed(ve);
            // A drag that suspend() or removeView() ends before the first move is released at this
            // press position.
            last_drag_event_ = ViewMouseEvent{e.position, ve.buttons, false, 0};
            update();
            taken = true;
        }
    }
    // Sent for a left press even if no view took it, and after the grab, so slots see the new
    // state.
    if (!press_signal_blocked_)
        pressed_signal_.emit(e);
    return taken;
}

bool OnImageControl::dragStart(gui::MouseEvent&)
{
    // Holds back the pressed signal for further presses until mouseUp() clears this flag.
    press_signal_blocked_ = true;
    return true;
}

bool OnImageControl::dragMove(gui::MouseEvent& e)
{
    released_views_.clear();
    if (!visible_ || suspended_ || !grabbed_view_)
        return false;
    ViewMouseEvent ve = viewEvent(e, true, 0);
    // The cursor follows the real pointer position; the clamped one goes to the grabbed view and
    // is kept for a forced release.
    findViewAt(ve);
    if (clamp_drag_to_image_)
        ve.position = clampToVisibleImage(ve.position);
    if (grabbed_view_ && grabbed_view_->view) {
        util::SharedPtr<OverlayView> keep = grabbed_view_->view;
        keep->mouseDragged(ve);
    }
    last_drag_event_ = ve;
    update();
    return true;
}

bool OnImageControl::mouseUp(gui::MouseButtonEvent& e)
{
    released_views_.clear();
    // Cleared ahead of the early return, so a release while suspended also lets the pressed signal
    // through again.
    press_signal_blocked_ = false;
    if (suspended_ || e.button != gui::ButtonLeft)
        return false;
    const ViewMouseEvent ve = viewEvent(e, false, e.clicks);
    ViewEntry* grabbed = grabbed_view_;
    grabbed_view_ = nullptr;
    clamp_drag_to_image_ = false;
    if (grabbed && grabbed->view) {
        util::SharedPtr<OverlayView> keep = grabbed->view;
        keep->mouseReleased(ve);
    }
    update();
    hovered_view_ = const_cast<ViewEntry*>(findViewAt(ve));
    return visible_;
}

} // namespace oru::plugin_common
