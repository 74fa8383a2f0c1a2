/*
 * Keeps the limits of a radial blur's two radii in step with the image size, the zoom and each
 * other, and mirrors each radius into a one-component copy. A percentage change in the first
 * component of a radius reruns the limits and then the copies, while a geometry change reruns the
 * limits alone. Limits flow one way: image and zoom bound the inner radius, and the inner radius
 * bounds the outer one. Without a container that reports an image size, the limits are left as
 * they were. The derived class adds a signal around edits of the centre and the radii.
 */
#include "plugin/common/gui/overlay/BlurZoomRotateOverlay.h"
#include "plugin/common/gui/overlay/OverlayConstants.h"

#include "assert/Assert.h"

#include <algorithm>
#include <cmath>

namespace oru::plugin_common {

BlurZoomRotateOverlay::BlurZoomRotateOverlay(util::SharedPtr<OnImageParameter<2>> center,
                                             util::SharedPtr<OnImageParameter<2>> innerRadius,
                                             util::SharedPtr<OnImageParameter<2>> outerRadius,
                                             util::SharedPtr<OnImageParameter<1>> knobRotation,
                                             util::SharedPtr<OnImageParameter<1>> overlayRotation)
    : centerpos_param_(std::move(center)), inner_radius_param_(std::move(innerRadius)),
      outer_radius_param_(std::move(outerRadius)), innerCopy_(util::makeShared<OnImageParameter<1>>()),
      outerCopy_(util::makeShared<OnImageParameter<1>>()), rotateangle_param_(std::move(knobRotation)),
      overlay_rotation_param_(std::move(overlayRotation))
{
    ORU_ASSERT_MSG(centerpos_param_, "Parameter for center position is NULL.");
    ORU_ASSERT_MSG(inner_radius_param_, "Parameter for inner radius is NULL.");
    ORU_ASSERT_MSG(outer_radius_param_, "Parameter for outer radius is NULL.");
    ORU_ASSERT_MSG(rotateangle_param_, "Parameter for knob rotation is NULL.");
    ORU_ASSERT_MSG(overlay_rotation_param_, "Parameter for overlay rotation is NULL");
    // The slots below dereference both radii, so construction ends here without any connections
    // when either is null.
    if (!inner_radius_param_ || !outer_radius_param_)
        return;
    // The constructor arguments have been moved from by now, so the connections go through the
    // members.
    auto& inner = inner_radius_param_;
    auto& outer = outer_radius_param_;
    // One slot per radius runs the range update and then the copies, so the order does not
    // depend on how the signal orders its slots.
    keepConnectionTo(inner->ConnectPercentageChanged(0,
                                                     [this](const float&) {
                                                         updateRanges();
                                                         updateCopies();
                                                     }),
                     inner);
    // Start and finish are passed on as well, so a client of the copy sees its value changes
    // bracketed like those of the radius itself.
    keepConnectionTo(inner->ConnectValueChangeStarted([this] { innerCopy_->BeginValueChange(); }), inner);
    keepConnectionTo(inner->ConnectValueChangeFinished([this](const OverlayVector<2>&) { innerCopy_->FinishValueChange(); }),
                     inner);
    keepConnectionTo(outer->ConnectPercentageChanged(0,
                                                     [this](const float&) {
                                                         updateRanges();
                                                         updateCopies();
                                                     }),
                     outer);
    keepConnectionTo(outer->ConnectValueChangeStarted([this] { outerCopy_->BeginValueChange(); }), outer);
    keepConnectionTo(outer->ConnectValueChangeFinished([this](const OverlayVector<2>&) { outerCopy_->FinishValueChange(); }),
                     outer);
}

void BlurZoomRotateOverlay::updateParameterRanges()
{
    // This entry point expects an attached overlay and asserts, whereas updateRanges returns
    // quietly, since a radius may change while there is no container.
    if (!container()) {
        ORU_ASSERT_MSG(container(), "oic_container");
        return;
    }
    const gui::GuiVec2 size = container()->imageSize();
    if (std::fabs(size.x) < kTiny && std::fabs(size.y) < kTiny)
        return;
    centerpos_param_->SetAbsoluteRange(OverlayVector<2>(0, 0), OverlayVector<2>(float(size.x), float(size.y)));
    updateRanges();
}

void BlurZoomRotateOverlay::updateRanges()
{
    if (!container())
        return;
    const gui::GuiVec2 size = container()->imageSize();
    if (std::fabs(size.x) < kTiny && std::fabs(size.y) < kTiny)
        return;
    // Inverting the image-to-control transform gives image units per control pixel, so the fixed
    // 14 pixels cover more of the image as the view zooms out. With s at 4, a is 56 and the
    // smallest inner radius b is 112.
    const double s = container()->imageToControlTransform(this).inverted().scale().x;
    const float a = float(14.0 * s);
    const float b = a + a;
    const double d = std::sqrt(size.x * size.x + size.y * size.y);
    // Half the diagonal is the usual upper limit. When b exceeds it, in a small image or far
    // zoomed out, the max narrows the range to the single value b instead of inverting it. A 4000
    // by 3000 image has d = 5000 and e = 2500.
    const float e = std::max(float(0.5 * d), b);
    innerCopy_->SetAbsoluteRange(b, e);
    inner_radius_param_->SetAbsoluteRange(OverlayVector<2>(b, b), OverlayVector<2>(e, e));
    // Read after the inner range is set, because the outer limits build on the absolute radius
    // under the new range. With i = 1000, a = 56 and d = 5000 the outer radius runs from 1056 to
    // 1750, which keeps it at least a beyond the inner one.
    const float i = inner_radius_param_->GetAbsoluteValue().x;
    const float lo = a + i;
    const float hi = std::max(float(0.15 * d + i), lo);
    outerCopy_->SetAbsoluteRange(lo, hi);
    outer_radius_param_->SetAbsoluteRange(OverlayVector<2>(lo, lo), OverlayVector<2>(hi, hi));
}

// Hands over absolute values, which fit because updateRanges gives each copy the same limits as
// the first component of its radius. Run it after updateRanges, or the copy is set against old
// limits.
void BlurZoomRotateOverlay::updateCopies()
{
    innerCopy_->SetAbsoluteValue(inner_radius_param_->GetAbsoluteValue().x);
    outerCopy_->SetAbsoluteValue(outer_radius_param_->GetAbsoluteValue().x);
}

void BlurZoomRotateOverlay::setCenter(const OverlayVector<2>& p)
{
    centerpos_param_->SetPercentage(p);
    update();
}

// Writes the same percentage to both components, which keeps the radius circular and lets the
// constructor listen to component 0 alone.
void BlurZoomRotateOverlay::setInnerRadius(float p)
{
    inner_radius_param_->SetPercentage(OverlayVector<2>(p, p));
    update();
}

void BlurZoomRotateOverlay::setOuterRadius(float p)
{
    outer_radius_param_->SetPercentage(OverlayVector<2>(p, p));
    update();
}

// Neither rotation has a slot in this class, so turning the knobs or the figure leaves the radius
// limits untouched.
void BlurZoomRotateOverlay::setKnobRotation(float p)
{
    rotateangle_param_->SetPercentage(p);
    update();
}

void BlurZoomRotateOverlay::setOverlayRotation(float p)
{
    overlay_rotation_param_->SetPercentage(p);
    update();
}

DoubleExposureBlurOverlay::DoubleExposureBlurOverlay(util::SharedPtr<OnImageParameter<2>> center,
                                                     util::SharedPtr<OnImageParameter<2>> innerRadius,
                                                     util::SharedPtr<OnImageParameter<2>> outerRadius,
                                                     util::SharedPtr<OnImageParameter<1>> knobRotation,
                                                     util::SharedPtr<OnImageParameter<1>> overlayRotation)
    : BlurZoomRotateOverlay(std::move(center), std::move(innerRadius), std::move(outerRadius), std::move(knobRotation),
                            std::move(overlayRotation))
{
    // The base constructor accepts null radii and carries on, hence the check for each pointer.
    // The rotations are left out, so editing them emits nothing.
    for (const auto& p : {centerpos_param_, inner_radius_param_, outer_radius_param_}) {
        if (!p)
            continue;
        keepConnectionTo(p->ConnectValueChangeStarted([this] { editingSignal.emit(0); }), p);
    }
    for (const auto& p : {centerpos_param_, inner_radius_param_, outer_radius_param_}) {
        if (!p)
            continue;
        // Each parameter emits its own 0 and 1 without counting. If two edits overlap, the first
        // to finish already sends 1.
        keepConnectionTo(p->ConnectValueChangeFinished([this](const OverlayVector<2>&) { editingSignal.emit(1); }), p);
    }
}

} // namespace oru::plugin_common
