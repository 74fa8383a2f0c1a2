#include "plugin/varnel/app/Factory.h"

#include "plugin/common/gui/overlay/SpecialTabControlWithZones.h"
#include "plugin/common/historybrowser/BaseHistoryComparisonList.h"
#include "plugin/common/stylebrowser/PresetDataController.h"

namespace oru::varnel {

Factory::~Factory() = default;

plugin_common::SpecialTabControlWithPinTool*
Factory::createLoupeTabControl(const util::SharedPtr<plugin_common::ApplicationController>& controller)
{
    return createSpecialTabControl(controller);
}

plugin_common::SpecialTabControlWithPinTool*
Factory::createSpecialTabControl(const util::SharedPtr<plugin_common::ApplicationController>& controller)
{
    return new plugin_common::SpecialTabControlWithZones(controller);
}

util::SharedPtr<plugin_common::IHistoryComparisonList> Factory::createHistoryComparisonList()
{
    return util::SharedPtr<plugin_common::IHistoryComparisonList>(new plugin_common::BaseHistoryComparisonList);
}

util::SharedPtr<plugin_common::PresetDataController>
Factory::createPresetDataController(const util::SharedPtr<plugin_common::ApplicationController>& controller)
{
    // The base controller asks while it is still being constructed; the library needs the shared
    // controller, so installPresetLibrary makes it once the controller is shared.
    if (!controller)
        return {};
    return util::SharedPtr<plugin_common::PresetDataController>(new plugin_common::PresetDataController(controller));
}

} // namespace oru::varnel
