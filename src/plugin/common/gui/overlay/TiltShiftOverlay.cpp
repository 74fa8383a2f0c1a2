/*
 * Keeps the inner and outer distances of a tilt-shift band in order while either is edited, the
 * image size changes or the view is laid out again. A change to one distance re-limits the other,
 * using a gap computed afresh from the image size and the zoom. The setters take percentages,
 * while the limits work in absolute image pixels.
 */
#include "plugin/common/gui/overlay/TiltShiftOverlay.h"
#include "plugin/common/gui/overlay/OverlayConstants.h"

#include "assert/Assert.h"

#include <algorithm>
#include <cmath>

namespace oru::plugin_common {

TiltShiftOverlay::TiltShiftOverlay(util::SharedPtr<OnImageParameter<2>> center,
                                   util::SharedPtr<OnImageParameter<1>> innerDistance,
                                   util::SharedPtr<OnImageParameter<1>> outerDistance,
                                   util::SharedPtr<OnImageParameter<1>> angle)
    : center_(std::move(center)), innerDistance_(std::move(innerDistance)), outerDistance_(std::move(outerDistance)),
      angle_(std::move(angle))
{
    keepConnectionTo(innerDistance_->ConnectPercentageChanged(0, [this](const float&) { limitOuterDistance(); }),
                     innerDistance_);
    keepConnectionTo(outerDistance_->ConnectPercentageChanged(0, [this](const float&) { limitInnerDistance(); }),
                     outerDistance_);
}

double TiltShiftOverlay::gap()
{
    // Outside a container there is no image size or zoom to measure, so the gap falls to 0.
    guiext::IOnImageControlContainer* c = container();
    if (!c)
        return 0.0;
    const gui::GuiVec2 size = c->imageSize();
    const double perControlPixel = c->imageToControlTransform(this).inverted().scale().x;
    // The larger of 0.5% of the image diagonal and 11 control pixels converted to image pixels. A
    // 3000 x 4000 image has a diagonal of 5000, giving 25; if one control pixel covers 4 image
    // pixels, the second term is 44 and wins.
    return std::max(0.005 * std::sqrt(size.x * size.x + size.y * size.y), 11.0 * perControlPixel);
}

void TiltShiftOverlay::updateParameterRanges()
{
    const std::optional<gui::GuiVec2> ranged = imageSizeForRanges();
    if (!ranged)
        return;
    const gui::GuiVec2 size = *ranged;
    center_->SetAbsoluteRange(OverlayVector<2>(0, 0), OverlayVector<2>(float(size.x), float(size.y)));
    const double g = gap();
    // Half the diagonal is the largest outer distance; the lower bound of 1.0 keeps it above zero
    // for an empty image. With a diagonal of 5000 and a gap of 44, the inner range is 44 to 2456
    // and the outer one 88 to 2500, leaving room for the gap at both ends.
    const double half = 0.5 * std::max(std::sqrt(size.x * size.x + size.y * size.y), 1.0);
    innerDistance_->SetAbsoluteRange(float(g), float(half - g));
    outerDistance_->SetAbsoluteRange(float(2 * g), float(half));
    limitInnerDistance();
    limitOuterDistance();
}

void TiltShiftOverlay::geometryChanged()
{
    limitInnerDistance();
    limitOuterDistance();
}

void TiltShiftOverlay::limitInnerDistance()
{
    const double g = gap();
    innerDistance_->LimitAbsoluteValueRange(float(g), float(outerDistance_->GetAbsoluteValue().x - g));
}

void TiltShiftOverlay::limitOuterDistance()
{
    const double g = gap();
    // Only the lower bound moves with the inner distance; the upper one is passed back as it
    // stands.
    outerDistance_->LimitAbsoluteValueRange(float(innerDistance_->GetAbsoluteValue().x + g),
                                            outerDistance_->GetAbsoluteLimitMax().x);
}

void TiltShiftOverlay::setCenter(const OverlayVector<2>& p)
{
    setPercentageAndUpdate(center_, p);
}

void TiltShiftOverlay::setInnerDistance(float p)
{
    setPercentageAndUpdate(innerDistance_, p);
}

void TiltShiftOverlay::setOuterDistance(float p)
{
    setPercentageAndUpdate(outerDistance_, p);
}

void TiltShiftOverlay::setAngle(float p)
{
    setPercentageAndUpdate(angle_, p);
}

} // namespace oru::plugin_common
