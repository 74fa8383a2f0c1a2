#pragma once
// The product's loupe and histogram tab control: the pin-tool variant with the zone strip along the
// bottom edge, fading with the tab buttons.

#include "plugin/common/gui/overlay/SpecialTabControlWithPinTool.h"

namespace oru::plugin_common {

class ZoneWidget;

class SpecialTabControlWithZones : public SpecialTabControlWithPinTool
{
public:
    explicit SpecialTabControlWithZones(const util::SharedPtr<ApplicationController>& controller);
    ~SpecialTabControlWithZones() override;

    void onResized() override;
    void hoverEntered() override;
    void hoverLeft() override;

    ZoneWidget& zoneWidget() { return *_zoneWidget; }

private:
    std::unique_ptr<ZoneWidget> _zoneWidget;
};

} // namespace oru::plugin_common
