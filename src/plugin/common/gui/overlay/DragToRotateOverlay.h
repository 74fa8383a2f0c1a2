#pragma once
// Holds a rectangle's rotation for the click-to-rotate view; pointer moves pass through it to the
// controls below.

#include "plugin/common/gui/overlay/OnImageControl.h"
#include "plugin/common/gui/overlay/OnImageParameter.h"

namespace oru::plugin_common {

class DragToRotateOverlay : public OnImageControl
{
public:
    explicit DragToRotateOverlay(util::SharedPtr<OnImageParameter<1>> rotation);

    void updateParameterRanges() override {}
    bool mouseMoveResult(const gui::GuiVec2&) override { return false; }

    ParameterConnector<1> rotationConnector() const { return makeConnector(rotation_); }
    void setRotation(float percentage);
    void setRotationDefault(float percentage);

private:
    util::SharedPtr<OnImageParameter<1>> rotation_;
};

} // namespace oru::plugin_common
