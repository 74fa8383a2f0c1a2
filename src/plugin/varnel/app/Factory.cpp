#include "plugin/varnel/app/Factory.h"

namespace oru::varnel {

Factory::~Factory() = default;

plugin_common::SpecialTabControlWithPinTool* Factory::createLoupeTabControl()
{
    return createSpecialTabControl();
}

plugin_common::SpecialTabControlWithPinTool* Factory::createSpecialTabControl()
{
    // The zone-system variant comes with the editor shell's tab controls.
    return plugin_common::BaseFactory::createLoupeTabControl();
}

} // namespace oru::varnel
