#pragma once
// A tilt-shift band: centre, angle, the inner distance (the sharp band) and the outer distance
// (the end of the transition). The overlay keeps the two distances at least a gap apart; the gap
// depends on the zoom, so it is re-applied after every relayout.

#include "plugin/common/gui/overlay/OnImageControl.h"
#include "plugin/common/gui/overlay/OnImageParameter.h"

namespace oru::plugin_common {

class TiltShiftOverlay : public OnImageControl
{
public:
    TiltShiftOverlay(util::SharedPtr<OnImageParameter<2>> center, util::SharedPtr<OnImageParameter<1>> innerDistance,
                     util::SharedPtr<OnImageParameter<1>> outerDistance, util::SharedPtr<OnImageParameter<1>> angle);

    void updateParameterRanges() override;
    void geometryChanged() override;

    // Image pixels that the two distances keep between them.
    double gap();

    ParameterConnector<2> centerConnector() const { return makeConnector(center_); }
    ParameterConnector<1> innerDistanceConnector() const { return makeConnector(innerDistance_); }
    ParameterConnector<1> outerDistanceConnector() const { return makeConnector(outerDistance_); }
    ParameterConnector<1> angleConnector() const { return makeConnector(angle_); }
    void setCenter(const OverlayVector<2>& percentage);
    void setInnerDistance(float percentage);
    void setOuterDistance(float percentage);
    void setAngle(float percentage);
    void setCenterDefault(const OverlayVector<2>& p) { center_->SetDefaultPercentage(p); }
    void setInnerDistanceDefault(float p) { innerDistance_->SetDefaultPercentage(p); }
    void setOuterDistanceDefault(float p) { outerDistance_->SetDefaultPercentage(p); }
    void setAngleDefault(float p) { angle_->SetDefaultPercentage(p); }

private:
    void limitInnerDistance();
    void limitOuterDistance();

    util::SharedPtr<OnImageParameter<2>> center_;
    util::SharedPtr<OnImageParameter<1>> innerDistance_;
    util::SharedPtr<OnImageParameter<1>> outerDistance_;
    util::SharedPtr<OnImageParameter<1>> angle_;
};
} // namespace oru::plugin_common
