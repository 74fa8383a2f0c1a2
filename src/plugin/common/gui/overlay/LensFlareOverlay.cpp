/*
 * Limits two image points to the image area and lets callers set them as percentages. The ranges
 * depend on the container's image size, so updateParameterRanges() needs a container and has to
 * run again when that size changes.
 */
#include "plugin/common/gui/overlay/LensFlareOverlay.h"
#include "plugin/common/gui/overlay/OverlayConstants.h"

#include "assert/Assert.h"

#include <cmath>

namespace oru::plugin_common {

LensFlareOverlay::LensFlareOverlay(util::SharedPtr<OnImageParameter<2>> flareCenter,
                                   util::SharedPtr<OnImageParameter<2>> secondPoint)
    : flareCenter_(std::move(flareCenter)), secondPoint_(std::move(secondPoint))
{
}

void LensFlareOverlay::updateParameterRanges()
{
    if (!container()) {
        ORU_ASSERT_MSG(container(), "Every OnImageControl must have a valid container.");
        return;
    }
    const gui::GuiVec2 size = container()->imageSize();
    // An image size of zero in both directions leaves the old ranges in place rather than
    // collapsing them to a single point.
    if (std::fabs(size.x) < kTiny && std::fabs(size.y) < kTiny)
        return;
    const OverlayVector<2> max(float(size.x), float(size.y));
    flareCenter_->SetAbsoluteRange(OverlayVector<2>(0, 0), max);
    secondPoint_->SetAbsoluteRange(OverlayVector<2>(0, 0), max);
}

void LensFlareOverlay::setFlareCenter(const OverlayVector<2>& p, bool asDefault)
{
    if (asDefault)
        flareCenter_->SetDefaultPercentage(p);
    // The current value is set in either case, so a new default also takes effect at once.
    flareCenter_->SetPercentage(p);
    update();
}

void LensFlareOverlay::setSecondPoint(const OverlayVector<2>& p, bool asDefault)
{
    if (asDefault)
        secondPoint_->SetDefaultPercentage(p);
    secondPoint_->SetPercentage(p);
    update();
}

} // namespace oru::plugin_common
