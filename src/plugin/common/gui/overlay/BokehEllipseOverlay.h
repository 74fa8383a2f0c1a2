#pragma once
// An elliptical sharp zone with a blurred surround: the inner radii range with the image and the
// zoom, and the outer ellipse stays between one and a half and five times the inner one. A
// one-component copy follows the outer radius for clients that want a single size.

#include "plugin/common/gui/overlay/OnImageControl.h"
#include "plugin/common/gui/overlay/OnImageParameter.h"

namespace oru::plugin_common {

class BokehEllipseOverlay : public OnImageControl
{
public:
    BokehEllipseOverlay(util::SharedPtr<OnImageParameter<2>> center, util::SharedPtr<OnImageParameter<2>> radius,
                        util::SharedPtr<OnImageParameter<2>> outerRadius, util::SharedPtr<OnImageParameter<1>> rotation);

    void updateParameterRanges() override;
    void geometryChanged() override { updateRanges(); }

    ParameterConnector<2> centerConnector() const { return makeConnector(center_); }
    ParameterConnector<2> radiusConnector() const { return makeConnector(radius_); }
    ParameterConnector<1> outerRadiusCopyConnector() const { return makeConnector(outerRadiusCopy_); }
    ParameterConnector<1> rotationConnector() const { return makeConnector(rotation_); }
    void setCenter(const OverlayVector<2>& p);
    void setCenterDefault(const OverlayVector<2>& p) { center_->SetDefaultPercentage(p); }
    void setRadius(const OverlayVector<2>& p);
    void setRadiusDefault(const OverlayVector<2>& p) { radius_->SetDefaultPercentage(p); }
    void setOuterRadius(float p);
    void setOuterRadiusDefault(float p) { outerRadius_->SetDefaultPercentage(OverlayVector<2>(p, p)); }
    void setRotation(float p);
    void setRotationDefault(float p) { rotation_->SetDefaultPercentage(p); }

    const util::SharedPtr<OnImageParameter<1>>& outerRadiusCopy() const { return outerRadiusCopy_; }

private:
    void updateRanges();
    void updateCopy();

    util::SharedPtr<OnImageParameter<2>> center_;
    util::SharedPtr<OnImageParameter<2>> radius_;
    util::SharedPtr<OnImageParameter<2>> outerRadius_;
    util::SharedPtr<OnImageParameter<1>> outerRadiusCopy_;
    util::SharedPtr<OnImageParameter<1>> rotation_;
};

} // namespace oru::plugin_common
