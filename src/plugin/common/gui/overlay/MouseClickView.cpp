/*
 * A press arrives in control coordinates and leaves as the clicked signal. The derived view first
 * maps the point into the image, compares it with the position parameter's absolute range and, on
 * a hit, writes both parameters before it emits. Both press handlers return false even after they
 * have acted, while updateCursor returns true for a non-null widget.
 */
#include "plugin/common/gui/overlay/MouseClickView.h"

#include "assert/Assert.h"
#include "gui/Widget.h"
#include "undo/CommandManager.h"

#include <algorithm>

namespace oru::plugin_common {

bool MouseClickView::hitTest(const gui::GuiVec2&)
{
    return isEnabled() && isActive();
}

bool MouseClickView::updateCursor(const ViewMouseEvent& e, gui::Widget* widget)
{
    if (!widget) {
        ORU_ASSERT(widget);
        return false;
    }
    if (hitTest(e.position))
        widget->setCursor(0);
    // Claimed in every case, so no view below sets another cursor.
    return true;
}

bool MouseClickView::mousePressed(const ViewMouseEvent&)
{
    clicked.emit();
    return false;
}

SetEnableAndPositionView::SetEnableAndPositionView(util::SharedPtr<OnImageParameter<2>> position,
                                                   util::SharedPtr<OnImageParameter<1>> enable)
    : position_(std::move(position)), enable_param_(std::move(enable))
{
    ORU_ASSERT(position_);
    ORU_ASSERT(enable_param_);
}

void SetEnableAndPositionView::setUndoContext(const util::SharedPtr<undo::CommandManager>& manager,
                                              const text::FastString& description)
{
    undoManager_ = manager;
    undoDescription_ = description;
}

bool SetEnableAndPositionView::mousePressed(const ViewMouseEvent& e)
{
    // A double click, or a buttons value other than 1, changes nothing and emits nothing.
    if (e.clickCount != 1 || e.buttons != 1)
        return false;
    const gui::GuiVec2 p = controlToImageTransform().map(e.position);
    const OverlayVector<2> lo = position_->GetAbsoluteRangeMin();
    const OverlayVector<2> hi = position_->GetAbsoluteRangeMax();
    // The upper bounds are exclusive, so an empty range accepts no point and the divisions by hi -
    // lo below never divide by zero.
    if (lo.x <= p.x && p.x < hi.x && lo.y <= p.y && p.y < hi.y) {
        // Locked once, so the group is ended on the manager it was begun on.
        util::SharedPtr<undo::CommandManager> manager = undoManager_.lock();
        if (manager)
            manager->beginCommandGroup();
        enable_param_->BeginValueChange();
        enable_param_->SetAbsoluteValue(enableValue_);
        enable_param_->FinishValueChange();
        position_->BeginValueChange();
        const OverlayVector<2> value(float(p.x), float(p.y));
        position_->SetAbsoluteValue(value);
        // The clicked point also becomes the default: x = 50 in a range of 0 to 200 stores 0.25.
        position_->SetDefaultPercentage(
            OverlayVector<2>(std::clamp((value.x - lo.x) / (hi.x - lo.x), 0.0f, 1.0f),
                             std::clamp((value.y - lo.y) / (hi.y - lo.y), 0.0f, 1.0f)));
        position_->FinishValueChange();
        if (manager)
            manager->endCommandGroup(undoDescription_);
    }
    // Also emitted for a press outside the range, so a listener can end its mode although no value
    // changed.
    clicked.emit();
    return false;
}

} // namespace oru::plugin_common
