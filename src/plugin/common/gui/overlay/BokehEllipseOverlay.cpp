/*
 * Bounds the two radii of a sharp ellipse by the image and the zoom, and bounds the outer ellipse
 * by the inner one, axis by axis. A change in either inner component recomputes all radius limits,
 * while a change in the outer radius only refreshes its one-component copy. Without a container or
 * an image size the limits stay as they are.
 */
#include "plugin/common/gui/overlay/BokehEllipseOverlay.h"
#include "plugin/common/gui/overlay/OverlayConstants.h"

#include "assert/Assert.h"

#include <algorithm>
#include <cmath>

namespace oru::plugin_common {

BokehEllipseOverlay::BokehEllipseOverlay(util::SharedPtr<OnImageParameter<2>> center,
                                         util::SharedPtr<OnImageParameter<2>> radius,
                                         util::SharedPtr<OnImageParameter<2>> outerRadius,
                                         util::SharedPtr<OnImageParameter<1>> rotation)
    : center_(std::move(center)), radius_(std::move(radius)), outerRadius_(std::move(outerRadius)),
      outerRadiusCopy_(util::makeShared<OnImageParameter<1>>()), rotation_(std::move(rotation))
{
    // Both axes are watched because each one sets the outer limits of its own axis. The radius and
    // outer radius must not be null, as they are dereferenced here without a check.
    keepConnectionTo(radius_->ConnectPercentageChanged(0, [this](const float&) { updateRanges(); }), radius_);
    keepConnectionTo(radius_->ConnectPercentageChanged(1, [this](const float&) { updateRanges(); }), radius_);
    // Component 0 is enough here, since the copy takes only the x value.
    keepConnectionTo(outerRadius_->ConnectPercentageChanged(0, [this](const float&) { updateCopy(); }), outerRadius_);
    keepConnectionTo(outerRadius_->ConnectValueChangeStarted([this] { outerRadiusCopy_->BeginValueChange(); }),
                     outerRadius_);
    keepConnectionTo(outerRadius_->ConnectValueChangeFinished(
                         [this](const OverlayVector<2>&) { outerRadiusCopy_->FinishValueChange(); }),
                     outerRadius_);
}

void BokehEllipseOverlay::updateParameterRanges()
{
    if (!container()) {
        ORU_ASSERT_MSG(container(), "OnImageControl must have a valid IOnImageContainer");
        return;
    }
    const gui::GuiVec2 size = container()->imageSize();
    if (std::fabs(size.x) < kTiny && std::fabs(size.y) < kTiny)
        return;
    center_->SetAbsoluteRange(OverlayVector<2>(0, 0), OverlayVector<2>(float(size.x), float(size.y)));
    updateRanges();
}

void BokehEllipseOverlay::updateRanges()
{
    if (!container())
        return;
    const gui::GuiVec2 size = container()->imageSize();
    if (std::fabs(size.x) < kTiny && std::fabs(size.y) < kTiny)
        return;
    // Image-to-control scale taken as it is: the 14-pixel margin shrinks in image terms when zooming out.
    const double s = container()->imageToControlTransform(this).scale().x;
    const double d = std::sqrt(size.x * size.x + size.y * size.y);
    const float lo = float(0.01 * d + 14.0 * s);
    // Keeps the range from inverting in a small, enlarged image. For 40 by 30 at s = 4, d is 50
    // and lo is 56.5, so hi becomes 56.5 rather than 25.
    const float hi = std::max(float(0.5 * d), lo);
    radius_->SetAbsoluteRange(OverlayVector<2>(lo, lo), OverlayVector<2>(hi, hi));
    // Read after the new range is set, so that the outer limits rest on the current radii. Radii
    // of 400 and 200 give an outer range of 600 to 2000 in x and 300 to 1000 in y, and the copy
    // gets the x range.
    const OverlayVector<2> r = radius_->GetAbsoluteValue();
    outerRadius_->SetAbsoluteRange(OverlayVector<2>(1.5f * r.x, 1.5f * r.y), OverlayVector<2>(5 * r.x, 5 * r.y));
    outerRadiusCopy_->SetAbsoluteRange(1.5f * r.x, 5 * r.x);
}

void BokehEllipseOverlay::updateCopy()
{
    outerRadiusCopy_->SetAbsoluteValue(outerRadius_->GetAbsoluteValue().x);
}

void BokehEllipseOverlay::setCenter(const OverlayVector<2>& p)
{
    center_->SetPercentage(p);
    update();
}

void BokehEllipseOverlay::setRadius(const OverlayVector<2>& p)
{
    radius_->SetPercentage(p);
    update();
}

// One percentage serves both axes. As the limits are the same multiples of each inner radius,
// halfway along is 3.25 times the inner radius on both, which preserves the inner ellipse's
// proportions.
void BokehEllipseOverlay::setOuterRadius(float p)
{
    outerRadius_->SetPercentage(OverlayVector<2>(p, p));
    update();
}

void BokehEllipseOverlay::setRotation(float p)
{
    rotation_->SetPercentage(p);
    update();
}

} // namespace oru::plugin_common
