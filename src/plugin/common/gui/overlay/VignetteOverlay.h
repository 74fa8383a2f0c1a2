#pragma once
// Places and sizes a vignette on the preview: a centre knob and a ring whose border sets the
// radii. invertedSize mirrors the horizontal radius, inverted within its range, for clients that
// think of the vignette's size rather than its radius.

#include "plugin/common/gui/overlay/OnImageControl.h"
#include "plugin/common/gui/overlay/OnImageParameter.h"

namespace oru::plugin_common {

class VignetteOverlay : public OnImageControl
{
public:
    VignetteOverlay(util::SharedPtr<OnImageParameter<2>> center, util::SharedPtr<OnImageParameter<2>> radius,
                    util::SharedPtr<OnImageParameter<1>> shape);

    void updateParameterRanges() override;

    ParameterConnector<2> centerConnector() const { return makeConnector(center_); }
    ParameterConnector<1> invertedSizeConnector() const { return makeConnector(invertedSize_); }
    void setCenter(const OverlayVector<2>& percentage);
    void setShape(float percentage);
    void setInvertedSize(float percentage);
    void setCenterDefault(const OverlayVector<2>& percentage) { center_->SetDefaultPercentage(percentage); }
    void setShapeDefault(float percentage) { shape_->SetDefaultPercentage(percentage); }
    // v in 0..1; both radii default to 1 - v of their ranges.
    void setRadiusDefault(float v);

    const util::SharedPtr<OnImageParameter<2>>& center() const { return center_; }
    const util::SharedPtr<OnImageParameter<2>>& radius() const { return radius_; }
    const util::SharedPtr<OnImageParameter<1>>& shape() const { return shape_; }
    const util::SharedPtr<OnImageParameter<1>>& invertedSize() const { return invertedSize_; }

private:
    void updateRadiusRange();
    void mirrorRadius();
    void applyInvertedSize();

    util::SharedPtr<OnImageParameter<2>> center_;
    util::SharedPtr<OnImageParameter<2>> radius_;
    util::SharedPtr<OnImageParameter<1>> shape_;
    util::SharedPtr<OnImageParameter<1>> invertedSize_;
};

} // namespace oru::plugin_common
