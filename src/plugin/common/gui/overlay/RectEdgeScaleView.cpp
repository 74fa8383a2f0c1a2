#include "plugin/common/gui/overlay/RectEdgeScaleView.h"

#include "assert/Assert.h"
#include "gui/Widget.h"
#include "plugin/common/gui/overlay/OnImageOverlayView.h"

#include <algorithm>
#include <cmath>

namespace oru::plugin_common {

namespace {
constexpr double kReach = 16.0; // half the 12-pixel square plus 10 pixels
constexpr double kSmallest = 32.0;
} // namespace

RectEdgeScaleView::RectEdgeScaleView(util::SharedPtr<OnImageParameter<2>> center,
                                     util::SharedPtr<OnImageParameter<2>> size,
                                     util::SharedPtr<OnImageParameter<1>> rotation)
    : AbstractScaleRectView(std::move(center), std::move(size), std::move(rotation))
{
}

bool RectEdgeScaleView::hitTestLocal(const gui::GuiVec2& p)
{
    if (!isActive())
        return false;
    for (const gui::GuiVec2& k : corners())
        if (k.x - kReach <= p.x && p.x < k.x + kReach && k.y - kReach <= p.y && p.y < k.y + kReach)
            return true;
    return false;
}

void RectEdgeScaleView::paintRect(gui::Style* style, gui::Canvas* canvas, bool hovered)
{
    if (!isActive())
        return;
    for (const gui::GuiVec2& k : corners())
        drawSquareHandle(style, canvas, k, hovered, true);
}

std::uint32_t RectEdgeScaleView::cornerCursor(const gui::GuiVec2& p) const
{
    const gui::GuiVec2 c = rectCentreInControl();
    const double a = rotation();
    const gui::GuiVec2 d = p - c;
    const gui::GuiVec2 turned(std::cos(a) * d.x - std::sin(a) * d.y, std::sin(a) * d.x + std::cos(a) * d.y);
    return resizeCursorForDirection(directionForAngle(angleOf(turned)));
}

bool RectEdgeScaleView::updateCursorLocal(const ViewMouseEvent& e, gui::Widget* widget)
{
    if (!widget) {
        ORU_ASSERT(widget);
        return false;
    }
    if (!isActive())
        return false;
    if (IsInteractionInProgress()) {
        widget->setCursor(dragCursor_);
        return true;
    }
    if (!hitTestLocal(e.position))
        return false;
    widget->setCursor(cornerCursor(e.position));
    return true;
}

bool RectEdgeScaleView::mousePressedLocal(const ViewMouseEvent& e)
{
    ORU_ASSERT(!IsInteractionInProgress());
    if (e.buttons != 1 || !hitTestLocal(e.position))
        return false;
    if (e.clickCount == 1) {
        grabOffset_ = e.position - nearestCorner(e.position);
        setInteraction(true);
        dragCursor_ = cornerCursor(e.position);
        rect_size_->BeginValueChange();
    } else if (e.clickCount == 2) {
        resetRectSizeInOneChange();
    }
    return false;
}

void RectEdgeScaleView::mouseDraggedLocal(const ViewMouseEvent& e)
{
    if (!IsInteractionInProgress())
        return;
    const gui::GuiRect r = rectInControl();
    const gui::GuiVec2 c = rectCentreInControl();
    const gui::GuiVec2 q = e.position - grabOffset_ - c;
    const gui::GuiVec2 t(std::fabs(q.x), std::fabs(q.y));
    const gui::GuiVec2 toControl = imageToControlTransform().scale();
    const OverlayVector<2> largest = rect_size_->GetAbsoluteRangeMax();
    const double wMax = largest.x * toControl.x, hMax = largest.y * toControl.y;
    // No size is allowed at all: nothing to scale towards.
    if (!(wMax > 0.0) || !(hMax > 0.0))
        return;
    const double f = std::clamp(t.x / wMax, 0.0, 0.5) + std::clamp(t.y / hMax, 0.0, 0.5);
    const double W = f * wMax, H = f * hMax;
    if (W >= kSmallest && H >= kSmallest) {
        const gui::GuiVec2 toImage = controlToImageTransform().scale();
        resizeBy(gui::GuiVec2((W - r.width()) * toImage.x, (H - r.height()) * toImage.y));
    }
}

void RectEdgeScaleView::mouseReleasedLocal(const ViewMouseEvent&)
{
    if (!IsInteractionInProgress())
        return;
    rect_size_->FinishValueChange();
    setInteraction(false);
}

} // namespace oru::plugin_common
