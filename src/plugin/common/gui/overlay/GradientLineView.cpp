/*
 * Draws and drags a line that is horizontal in the view's local frame, so only the y coordinate
 * matters for hit testing and dragging. The line's y comes from the centre plus the offset
 * parameter, scaled from image to control units; a drag runs the same sum backwards. A press opens
 * a value change on the offset and the release closes it, while the centre is only read.
 */
#include "plugin/common/gui/overlay/GradientLineView.h"
#include "plugin/common/gui/overlay/OverlayConstants.h"

#include "assert/Assert.h"
#include "gui/Widget.h"
#include "plugin/common/gui/overlay/OnImageOverlayView.h"

#include <algorithm>
#include <cmath>

namespace oru::plugin_common {

namespace {
// Distance the line is drawn to either side of the centre.
constexpr double kEndless = 9999999.0;
}

GradientLineView::GradientLineView(util::SharedPtr<OnImageParameter<2>> position,
                                   util::SharedPtr<OnImageParameter<1>> offset,
                                   util::SharedPtr<OnImageParameter<1>> rotation)
    : AbstractRotatableOverlayView(std::move(rotation)), position_(std::move(position)), offset_(std::move(offset))
{
}

GradientLineView::GradientLineView(util::SharedPtr<OnImageParameter<2>> position,
                                   util::SharedPtr<OnImageParameter<1>> offset,
                                   util::SharedPtr<OnImageParameter<1>> rotation,
                                   util::SharedPtr<OnImageParameter<1>> addedRotation)
    : AbstractRotatableOverlayView(std::move(rotation), std::move(addedRotation)), position_(std::move(position)),
      offset_(std::move(offset))
{
}

gui::GuiVec2 GradientLineView::rotationCenter() const
{
    const OverlayVector<2> v = position_->GetAbsoluteValue();
    return imageToControlTransform().map(gui::GuiVec2(v.x, v.y));
}

double GradientLineView::lineY() const
{
    // The offset is stored in image pixels: centre y 200, offset 100 and scale 0.5 give 250.
    return rotationCenter().y + offset_->GetAbsoluteValue().x * imageToControlScale();
}

void GradientLineView::paintLocal(gui::Style*, gui::Canvas* canvas, bool hovered)
{
    if (!isActive())
        return;
    const gui::GuiVec2 c = rotationCenter();
    // Rounds to the nearest whole coordinate, 250.4 to 250; hit testing and dragging use the
    // unrounded value.
    const double y = std::floor(lineY() + 0.5);
    drawShadowedLine(canvas, gui::GuiVec2(std::floor(c.x - kEndless + 0.5), y),
                     gui::GuiVec2(std::floor(c.x + kEndless + 0.5), y), kSolidPattern, hovered);
}

bool GradientLineView::hitTestLocal(const gui::GuiVec2& p)
{
    return isEnabled() && isActive() && std::fabs(p.y - lineY()) <= 10.0;
}

bool GradientLineView::updateCursorLocal(const ViewMouseEvent& e, gui::Widget* widget)
{
    if (!widget) {
        ORU_ASSERT_MSG(widget, "Null pointer to widget given.");
        return false;
    }
    // A drag that began on this line keeps the cursor even when the pointer leaves the 10-unit
    // band; a drag that began elsewhere does not bring it up while passing over.
    const bool grab = e.dragging && dragging_;
    const bool over = hitTestLocal(e.position) && !e.dragging;
    if (!isActive() || !(grab || over))
        return false;
    // The quarter turn makes the cursor point across the line, the way it can be dragged, after
    // both rotations are added.
    widget->setCursor(resizeCursorForDirection(directionForAngle(wrapAngle(rotation() + addedRotation() + kPi / 2))));
    return true;
}

bool GradientLineView::mousePressedLocal(const ViewMouseEvent& e)
{
    if (!isEnabled() || !(e.buttons & 1))
        return false;
    if (e.clickCount == 1) {
        // Only the distance across the line is kept; movement along it has no effect.
        grabOffset_ = gui::GuiVec2(0.0, e.position.y - lineY());
        dragging_ = true;
        offset_->BeginValueChange();
    } else if (e.clickCount == 2) {
        offset_->BeginValueChange();
        offset_->ResetToDefault();
        offset_->FinishValueChange();
    }
    return false;
}

void GradientLineView::mouseDraggedLocal(const ViewMouseEvent& e)
{
    if (!dragging_)
        return;
    const double d = e.position.y - grabOffset_.y - rotationCenter().y;
    // Past the centre the distance stops at 0 instead of changing sides. With centre y 200 and a
    // grab offset of 3, a pointer at 253 gives 50 and one at 150 gives -53, which becomes 0.
    offset_->SetAbsoluteValue(float(std::max(d, 0.0) * controlToImageScale()));
}

void GradientLineView::mouseReleasedLocal(const ViewMouseEvent&)
{
    if (!dragging_)
        return;
    dragging_ = false;
    offset_->FinishValueChange();
}

} // namespace oru::plugin_common
