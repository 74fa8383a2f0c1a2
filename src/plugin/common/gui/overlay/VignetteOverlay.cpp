/*
 * Keeps a vignette's centre, radius and shape in step with the preview image, and derives an
 * inverted size from the horizontal radius. Handlers connected in the constructor carry the
 * changes: a new shape recomputes the radius limits, a new radius is mirrored into the inverted
 * size, and a new inverted size is written back as a radius percentage. Both directions use the
 * same reflection within the range, so they must be changed together.
 */
#include "plugin/common/gui/overlay/VignetteOverlay.h"
#include "plugin/common/gui/overlay/OverlayConstants.h"

#include "assert/Assert.h"

#include <algorithm>
#include <cmath>

namespace oru::plugin_common {

VignetteOverlay::VignetteOverlay(util::SharedPtr<OnImageParameter<2>> center,
                                 util::SharedPtr<OnImageParameter<2>> radius,
                                 util::SharedPtr<OnImageParameter<1>> shape)
    : center_(std::move(center)), radius_(std::move(radius)), shape_(std::move(shape)),
      invertedSize_(util::makeShared<OnImageParameter<1>>())
{
    ORU_ASSERT_MSG(center_, "BoundaryShapeOverlay not initialized correctly. centerpos_param_ missing.");
    ORU_ASSERT_MSG(radius_, "Radius parameter is NULL");
    ORU_ASSERT_MSG(shape_, "BoundaryShapeOverlay not initialized correctly. shape_param_ missing.");
    // With a parameter missing, none of the handlers below is connected.
    if (!center_ || !radius_ || !shape_)
        return;
    keepConnectionTo(shape_->ConnectPercentageChanged(0, [this](const float&) {
        updateRadiusRange();
    }), shape_);
    keepConnectionTo(invertedSize_->ConnectPercentageChanged(0, [this](const float&) {
        applyInvertedSize();
    }), invertedSize_);
    keepConnectionTo(radius_->ConnectPercentageChanged(0, [this](const float&) {
        mirrorRadius();
    }), radius_);
    // Start and finish of a radius edit are passed on, so listeners of the inverted size see the
    // same edit bracket.
    keepConnectionTo(radius_->ConnectValueChangeStarted([this] {
        invertedSize_->BeginValueChange();
    }), radius_);
    keepConnectionTo(radius_->ConnectValueChangeFinished([this](const OverlayVector<2>&) {
        invertedSize_->FinishValueChange();
    }), radius_);
}

void VignetteOverlay::updateParameterRanges()
{
    const std::optional<gui::GuiVec2> ranged = imageSizeForRanges();
    if (!ranged)
        return;
    const gui::GuiVec2 size = *ranged;
    center_->SetAbsoluteRange(OverlayVector<2>(0, 0), OverlayVector<2>(float(size.x), float(size.y)));
    const double d = std::sqrt(size.x * size.x + size.y * size.y);
    // A quarter to half of the image diagonal, before the shape narrows it: 400 x 300 has a
    // diagonal of 500, giving 125 to 250.
    invertedSize_->SetAbsoluteRange(float(d / 4), float(d / 2));
    updateRadiusRange();
    applyInvertedSize();
}

void VignetteOverlay::updateRadiusRange()
{
    if (!container())
        return;
    const gui::GuiVec2 size = container()->imageSize();
    const double m = std::max(size.x, size.y);
    if (!(m > 0.0))
        return;
    const double d = std::sqrt(size.x * size.x + size.y * size.y);
    const double s = absoluteFromPercentage(shape_->GetPercentage().x, 0.0f, 1.0f);
    // Shape 0 leaves both factors at 1, so the axes share one range. Shape 1 scales each axis by
    // its share of the longer side: for 400 x 300 the vertical range becomes 93.75 to 187.5.
    const double bx = 1 - s * (1 - size.x / m);
    const double by = 1 - s * (1 - size.y / m);
    radius_->SetAbsoluteRange(OverlayVector<2>(float(d / 4 * bx), float(d / 4 * by)),
                              OverlayVector<2>(float(d / 2 * bx), float(d / 2 * by)));
}

void VignetteOverlay::mirrorRadius()
{
    const float lo = radius_->GetAbsoluteRangeMin().x;
    const float hi = radius_->GetAbsoluteRangeMax().x;
    invertedSize_->SetAbsoluteRange(lo, hi);
    // Reflects within the copied range: with 125 to 250, a radius of 150 gives 225.
    invertedSize_->SetAbsoluteValue(lo + hi - radius_->GetAbsoluteValue().x);
}

void VignetteOverlay::applyInvertedSize()
{
    const float lo = invertedSize_->GetAbsoluteRangeMin().x;
    const float hi = invertedSize_->GetAbsoluteRangeMax().x;
    // An empty range has no relative position to copy.
    if (!(hi > lo))
        return;
    // Undoes the reflection as a fraction: (250 - 225) / 125 = 0.2, which both axes receive.
    const float v = std::clamp((hi - invertedSize_->GetAbsoluteValue().x) / (hi - lo), 0.0f, 1.0f);
    radius_->SetPercentage(OverlayVector<2>(v, v));
}

void VignetteOverlay::setCenter(const OverlayVector<2>& percentage)
{
    setPercentageAndUpdate(center_, percentage);
}

void VignetteOverlay::setShape(float percentage)
{
    setPercentageAndUpdate(shape_, percentage);
}

void VignetteOverlay::setInvertedSize(float percentage)
{
    setPercentageAndUpdate(invertedSize_, percentage);
}

void VignetteOverlay::setRadiusDefault(float v)
{
    // A value outside 0 to 1 is clamped first, so 1.4 gives a default of 0.
    const float p = 1.0f - std::clamp(v, 0.0f, 1.0f);
    radius_->SetDefaultPercentage(OverlayVector<2>(p, p));
}

} // namespace oru::plugin_common
