#pragma once
// A lens flare's centre and second point; both may range over the whole image.

#include "plugin/common/gui/overlay/OnImageControl.h"
#include "plugin/common/gui/overlay/OnImageParameter.h"

namespace oru::plugin_common {

class LensFlareOverlay : public OnImageControl
{
public:
    LensFlareOverlay(util::SharedPtr<OnImageParameter<2>> flareCenter, util::SharedPtr<OnImageParameter<2>> secondPoint);

    void updateParameterRanges() override;

    // With asDefault set the value becomes the default first.
    void setFlareCenter(const OverlayVector<2>& percentage, bool asDefault);
    void setSecondPoint(const OverlayVector<2>& percentage, bool asDefault);
    ParameterConnector<2> flareCenterConnector() const { return makeConnector(flareCenter_); }
    ParameterConnector<2> secondPointConnector() const { return makeConnector(secondPoint_); }

private:
    util::SharedPtr<OnImageParameter<2>> flareCenter_;
    util::SharedPtr<OnImageParameter<2>> secondPoint_;
};

} // namespace oru::plugin_common
