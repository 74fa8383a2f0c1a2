/*
 * Adds a zone strip to the pin-tool tab control, stretched over the full width, set against the
 * bottom edge and faded in and out with hovering. Each override also calls the pin-tool version,
 * so the pin button keeps its place and its own fade.
 */
#include "plugin/common/gui/overlay/SpecialTabControlWithZones.h"

#include "plugin/common/gui/ZoneWidget.h"

namespace oru::plugin_common {

SpecialTabControlWithZones::SpecialTabControlWithZones(const util::SharedPtr<ApplicationController>& controller)
    : SpecialTabControlWithPinTool(controller), _zoneWidget(new ZoneWidget(controller))
{
    addChild(_zoneWidget.get());
}

SpecialTabControlWithZones::~SpecialTabControlWithZones()
{
    // The strip is owned here and destroyed before the base class destructor runs, so it has to
    // leave the child list first.
    removeChild(_zoneWidget.get());
}

void SpecialTabControlWithZones::onResized()
{
    SpecialTabControlWithPinTool::onResized();
    _zoneWidget->resize(width(), _zoneWidget->height());
    // In a 300 high control, a 20 high strip starts at y = 280.
    _zoneWidget->setTransform(
        gui::GuiTransform::makeTranslation(gui::GuiVec2(0, height() - _zoneWidget->height())));
}

void SpecialTabControlWithZones::hoverEntered()
{
    _zoneWidget->fadeIn();
    SpecialTabControlWithPinTool::hoverEntered();
}

void SpecialTabControlWithZones::hoverLeft()
{
    _zoneWidget->fadeOut();
    SpecialTabControlWithPinTool::hoverLeft();
}

} // namespace oru::plugin_common
