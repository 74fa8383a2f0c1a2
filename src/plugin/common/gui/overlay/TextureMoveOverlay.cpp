/*
 * Sets the limits and starting size of a movable rectangle from the image size, through parameters
 * shared with the caller. The knob is the rectangle's centre, so its range and the rectangle's
 * size have to be chosen together.
 */
#include "plugin/common/gui/overlay/TextureMoveOverlay.h"
#include "plugin/common/gui/overlay/OverlayConstants.h"

#include "assert/Assert.h"

#include <cmath>

namespace oru::plugin_common {

TextureMoveOverlay::TextureMoveOverlay(util::SharedPtr<OnImageParameter<2>> knobPos,
                                       util::SharedPtr<OnImageParameter<1>> rectWidth,
                                       util::SharedPtr<OnImageParameter<1>> rectHeight)
    : knob_pos_param_(std::move(knobPos)), rectwidth_param_(std::move(rectWidth)),
      rectheight_param_(std::move(rectHeight))
{
    ORU_ASSERT_MSG(knob_pos_param_, "Parameter for knob pos is NULL.");
    ORU_ASSERT_MSG(rectwidth_param_, "Parameter for rect width is NULL.");
    ORU_ASSERT_MSG(rectheight_param_, "Parameter for rect height is NULL.");
}

void TextureMoveOverlay::updateParameterRanges()
{
    const std::optional<gui::GuiVec2> ranged = imageSizeForRanges();
    // Without a size, the ranges and the current values stay as they are.
    if (!ranged)
        return;
    const gui::GuiVec2 size = *ranged;
    const float w = float(size.x), h = float(size.y);
    // A rectangle of half the image stays inside it with this range: for w = 400 the centre runs
    // from 100 to 300, so the 200 wide rectangle spans 0 to 200 at one end and 200 to 400 at the
    // other.
    knob_pos_param_->SetAbsoluteRange(OverlayVector<2>(w / 4, h / 4), OverlayVector<2>(3 * w / 4, 3 * h / 4));
    rectwidth_param_->SetAbsoluteRange(0.0f, w);
    rectheight_param_->SetAbsoluteRange(0.0f, h);
    rectwidth_param_->SetAbsoluteValue(w / 2);
    rectheight_param_->SetAbsoluteValue(h / 2);
}

void TextureMoveOverlay::setKnobPos(const OverlayVector<2>& p)
{
    setPercentageAndUpdate(knob_pos_param_, p);
}

} // namespace oru::plugin_common
