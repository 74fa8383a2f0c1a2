/*
 * Translates between a two-sided size and a one-number scale. Changes of the size's percentages
 * flow through updateScale into the scale, while setScale and updateParameterRanges write one
 * fraction back to both sides. The absolute ranges come from the image, so updateParameterRanges
 * needs a container.
 */
#include "plugin/common/gui/overlay/MoveAndScaleOverlay.h"
#include "plugin/common/gui/overlay/OverlayConstants.h"

#include "assert/Assert.h"

#include <cmath>

namespace oru::plugin_common {

MoveAndScaleOverlay::MoveAndScaleOverlay(util::SharedPtr<OnImageParameter<2>> center,
                                         util::SharedPtr<OnImageParameter<2>> size)
    : rect_center_(std::move(center)), rect_size_(std::move(size)), scale_(util::makeShared<OnImageParameter<1>>())
{
    ORU_ASSERT(rect_center_);
    ORU_ASSERT(rect_size_);
    if (!rect_center_ || !rect_size_)
        return;
    keepConnectionTo(rect_size_->ConnectPercentageChanged(0, [this](const float&) { updateScale(); }), rect_size_);
    keepConnectionTo(rect_size_->ConnectPercentageChanged(1, [this](const float&) { updateScale(); }), rect_size_);
    keepConnectionTo(rect_size_->ConnectValueChangeStarted([this] { scale_->BeginValueChange(); }), rect_size_);
    keepConnectionTo(
        rect_size_->ConnectValueChangeFinished([this](const OverlayVector<2>&) { scale_->FinishValueChange(); }),
        rect_size_);
    // Both carry the same limits because the scale's absolute value is used directly as the size's
    // percentage.
    scale_->SetAbsoluteRange(0.3f, 0.8f);
    rect_size_->LimitPercentageRange(OverlayVector<2>(0.3f, 0.3f), OverlayVector<2>(0.8f, 0.8f));
}

void MoveAndScaleOverlay::updateScale()
{
    const float widest = rect_size_->GetAbsoluteRangeMax().x;
    // No width range yet: the scale has nothing to measure against.
    if (!(widest != 0.0f))
        return;
    // A width of 960 in a range up to 1920 gives a scale of 0.5.
    scale_->SetAbsoluteValue(rect_size_->GetAbsoluteValue().x / widest);
}

void MoveAndScaleOverlay::updateParameterRanges()
{
    if (!container()) {
        ORU_ASSERT_MSG(container(), "oic_container");
        return;
    }
    const gui::GuiVec2 size = container()->imageSize();
    // The ranges are left alone only if both image sides are below kTiny.
    if (std::fabs(size.x) >= kTiny || std::fabs(size.y) >= kTiny) {
        const OverlayVector<2> max(float(size.x), float(size.y));
        rect_center_->SetAbsoluteRange(OverlayVector<2>(0, 0), max);
        rect_size_->SetAbsoluteRange(OverlayVector<2>(0, 0), max);
    }
    // One fraction on both axes gives the image's proportion: 0.5 of 1920 by 1080 is 960 by 540.
    const float s = scale_->GetAbsoluteValue().x;
    rect_size_->SetPercentage(OverlayVector<2>(s, s));
}

OverlayVector<2> MoveAndScaleOverlay::scalePercentage(float v) const
{
    // v is a position within the scale's own range, so 0 stands for 0.3 and 1 for 0.8.
    const float s = absoluteFromPercentage(v, scale_->GetAbsoluteRangeMin().x, scale_->GetAbsoluteRangeMax().x);
    return OverlayVector<2>(s, s);
}

void MoveAndScaleOverlay::setCenter(const OverlayVector<2>& p)
{
    rect_center_->SetPercentage(p);
    update();
}

void MoveAndScaleOverlay::setScale(float v)
{
    rect_size_->SetPercentage(scalePercentage(v));
    update();
}

void MoveAndScaleOverlay::setScaleDefault(float v)
{
    rect_size_->SetDefaultPercentage(scalePercentage(v));
}

} // namespace oru::plugin_common
