#pragma once
// Moves a rectangle (the visible part of a texture, say) over the image by its centre knob. Every
// range update resets the rectangle to half the image on each side.

#include "plugin/common/gui/overlay/OnImageControl.h"
#include "plugin/common/gui/overlay/OnImageParameter.h"

namespace oru::plugin_common {

class TextureMoveOverlay : public OnImageControl
{
public:
    TextureMoveOverlay(util::SharedPtr<OnImageParameter<2>> knobPos, util::SharedPtr<OnImageParameter<1>> rectWidth,
                       util::SharedPtr<OnImageParameter<1>> rectHeight);

    void updateParameterRanges() override;

    ParameterConnector<2> knobPosConnector() const { return makeConnector(knob_pos_param_); }
    void setKnobPos(const OverlayVector<2>& percentage);
    void setKnobPosDefault(const OverlayVector<2>& p) { knob_pos_param_->SetDefaultPercentage(p); }

private:
    util::SharedPtr<OnImageParameter<2>> knob_pos_param_;
    util::SharedPtr<OnImageParameter<1>> rectwidth_param_;
    util::SharedPtr<OnImageParameter<1>> rectheight_param_;
};

} // namespace oru::plugin_common
