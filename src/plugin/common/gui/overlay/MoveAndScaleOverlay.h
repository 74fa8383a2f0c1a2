#pragma once
// Holds a rectangle's centre and size and keeps the size in the image's proportion: both sides are
// the same fraction (the scale, 0.3 to 0.8) of the image's sides.

#include "plugin/common/gui/overlay/OnImageControl.h"
#include "plugin/common/gui/overlay/OnImageParameter.h"

namespace oru::plugin_common {

class MoveAndScaleOverlay : public OnImageControl
{
public:
    MoveAndScaleOverlay(util::SharedPtr<OnImageParameter<2>> center, util::SharedPtr<OnImageParameter<2>> size);

    void updateParameterRanges() override;

    ParameterConnector<2> centerConnector() const { return makeConnector(rect_center_); }
    void setCenter(const OverlayVector<2>& p);
    void setCenterDefault(const OverlayVector<2>& p) { rect_center_->SetDefaultPercentage(p); }
    ParameterConnector<1> scaleConnector() const { return makeConnector(scale_); }
    void setScale(float v);
    void setScaleDefault(float v);
    // A value 0..1 as the size's percentage pair.
    OverlayVector<2> scalePercentage(float v) const;

    const util::SharedPtr<OnImageParameter<1>>& scale() const { return scale_; }

private:
    void updateScale();

    util::SharedPtr<OnImageParameter<2>> rect_center_;
    util::SharedPtr<OnImageParameter<2>> rect_size_;
    util::SharedPtr<OnImageParameter<1>> scale_;
};

} // namespace oru::plugin_common
