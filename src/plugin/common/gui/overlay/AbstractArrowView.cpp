/*
 * Draws an arrow between two image parameters that are read afresh at each paint. The base class
 * works out both ends and maps them from image to control coordinates; the derived class then
 * draws with the mapped points.
 */
#include "plugin/common/gui/overlay/AbstractArrowView.h"

#include "assert/Assert.h"
#include "plugin/common/gui/overlay/OnImageOverlayView.h"

#include <cmath>

namespace oru::plugin_common {

AbstractArrowView::AbstractArrowView(util::SharedPtr<OnImageParameter<2>> start,
                                     util::SharedPtr<OnImageParameter<2>> end, bool endIsOffset)
    : start_(std::move(start)), end_(std::move(end)), endIsOffset_(endIsOffset)
{
}

void AbstractArrowView::paint(gui::Style*, gui::Canvas* canvas, bool)
{
    if (!canvas) {
        ORU_ASSERT(canvas);
        return;
    }
    if (!isActive())
        return;
    const OverlayVector<2> s = start_->GetAbsoluteValue();
    OverlayVector<2> e = end_->GetAbsoluteValue();
    // The offset is added in image coordinates, before mapping, so that the transform applies to a
    // position: start (100, 50) with offset (20, -10) ends at (120, 40).
    if (endIsOffset_)
        e = OverlayVector<2>(s.x + e.x, s.y + e.y);
    const gui::GuiTransform t = imageToControlTransform();
    paintArrow(canvas, t.map(gui::GuiVec2(s.x, s.y)), t.map(gui::GuiVec2(e.x, e.y)));
}

LensFlareArrowView::LensFlareArrowView(util::SharedPtr<OnImageParameter<2>> start,
                                       util::SharedPtr<OnImageParameter<2>> end)
    : AbstractArrowView(std::move(start), std::move(end), false)
{
}

void LensFlareArrowView::paintArrow(gui::Canvas* canvas, const gui::GuiVec2& from, const gui::GuiVec2& to)
{
    const gui::GuiVec2 d = to - from;
    const double length = std::sqrt(d.x * d.x + d.y * d.y);
    // Coinciding ends keep the zero vector, which avoids a division by zero and leaves the tail at
    // the start point.
    const gui::GuiVec2 u = length != 0.0 ? gui::GuiVec2(d.x / length, d.y / length) : d;
    // The 50 is in control units, so the extension does not change with the zoom. From (100, 100)
    // to (130, 140) the direction is (0.6, 0.8) and the tail lies at (70, 60).
    drawArrow(canvas, from - u * 50.0, to, kSolidPattern);
}

} // namespace oru::plugin_common
