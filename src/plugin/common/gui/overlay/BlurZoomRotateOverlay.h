#pragma once
// A radial (zoom and rotate) blur: centre, an inner radius inside which the image stays sharp, an
// outer radius where the blur is full, and the rotations of the knobs and of the figure. The radii
// range with the image and the zoom; one-component copies follow their first components.

#include "plugin/common/gui/overlay/OnImageControl.h"
#include "plugin/common/gui/overlay/OnImageParameter.h"

namespace oru::plugin_common {

class BlurZoomRotateOverlay : public OnImageControl
{
public:
    BlurZoomRotateOverlay(util::SharedPtr<OnImageParameter<2>> center, util::SharedPtr<OnImageParameter<2>> innerRadius,
                          util::SharedPtr<OnImageParameter<2>> outerRadius,
                          util::SharedPtr<OnImageParameter<1>> knobRotation,
                          util::SharedPtr<OnImageParameter<1>> overlayRotation);

    void updateParameterRanges() override;
    void geometryChanged() override { updateRanges(); }

    ParameterConnector<2> centerConnector() const { return makeConnector(centerpos_param_); }
    ParameterConnector<1> innerRadiusCopyConnector() const { return makeConnector(innerCopy_); }
    ParameterConnector<1> outerRadiusCopyConnector() const { return makeConnector(outerCopy_); }
    ParameterConnector<1> knobRotationConnector() const { return makeConnector(rotateangle_param_); }
    void setCenter(const OverlayVector<2>& p);
    void setCenterDefault(const OverlayVector<2>& p) { centerpos_param_->SetDefaultPercentage(p); }
    void setInnerRadius(float p);
    void setInnerRadiusDefault(float p) { inner_radius_param_->SetDefaultPercentage(OverlayVector<2>(p, p)); }
    void setOuterRadius(float p);
    void setOuterRadiusDefault(float p) { outer_radius_param_->SetDefaultPercentage(OverlayVector<2>(p, p)); }
    void setKnobRotation(float p);
    void setKnobRotationDefault(float p) { rotateangle_param_->SetDefaultPercentage(p); }
    void setOverlayRotation(float p);
    void setOverlayRotationDefault(float p) { overlay_rotation_param_->SetDefaultPercentage(p); }

    const util::SharedPtr<OnImageParameter<1>>& innerRadiusCopy() const { return innerCopy_; }
    const util::SharedPtr<OnImageParameter<1>>& outerRadiusCopy() const { return outerCopy_; }

protected:
    util::SharedPtr<OnImageParameter<2>> centerpos_param_;
    util::SharedPtr<OnImageParameter<2>> inner_radius_param_;
    util::SharedPtr<OnImageParameter<2>> outer_radius_param_;

private:
    void updateRanges();
    void updateCopies();

    util::SharedPtr<OnImageParameter<1>> innerCopy_;
    util::SharedPtr<OnImageParameter<1>> outerCopy_;
    util::SharedPtr<OnImageParameter<1>> rotateangle_param_;
    util::SharedPtr<OnImageParameter<1>> overlay_rotation_param_;
};

// Tells its owner when the centre or a radius starts (0) and stops (1) being edited, so that it can
// switch to a faster preview while a knob is held.
class DoubleExposureBlurOverlay : public BlurZoomRotateOverlay
{
public:
    DoubleExposureBlurOverlay(util::SharedPtr<OnImageParameter<2>> center,
                              util::SharedPtr<OnImageParameter<2>> innerRadius,
                              util::SharedPtr<OnImageParameter<2>> outerRadius,
                              util::SharedPtr<OnImageParameter<1>> knobRotation,
                              util::SharedPtr<OnImageParameter<1>> overlayRotation);

    util::Connection connectEditing(util::Function1<void, const int&> slot)
    {
        return editingSignal.connect(std::move(slot));
    }

private:
    util::Signal<int> editingSignal;
};

} // namespace oru::plugin_common
