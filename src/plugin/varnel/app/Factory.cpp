#include "plugin/varnel/app/Factory.h"

#include "plugin/common/gui/overlay/SpecialTabControlWithZones.h"

namespace oru::varnel {

Factory::~Factory() = default;

plugin_common::SpecialTabControlWithPinTool* Factory::createLoupeTabControl()
{
    return createSpecialTabControl();
}

plugin_common::SpecialTabControlWithPinTool* Factory::createSpecialTabControl()
{
    return new plugin_common::SpecialTabControlWithZones();
}

} // namespace oru::varnel
