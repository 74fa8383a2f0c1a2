#include "plugin/varnel/app/LeftSidePanel.h"

#include "plugin/common/stylebrowser/PresetLeftPanelBrowsers.h"
#include "plugin/varnel/app/PresetTagList.h"

namespace oru::varnel {

LeftSidePanel::~LeftSidePanel() = default;

util::SharedPtr<plugin_common::PresetTagList> LeftSidePanel::createTagList()
{
    return util::SharedPtr<plugin_common::PresetTagList>(new PresetTagList(appController()));
}

util::SharedPtr<LeftSidePanel> createLeftSidePanel(const util::SharedPtr<plugin_common::ApplicationController>& controller)
{
    // The panel takes the preset library's browsers when it is built and keeps them; the global
    // slot is cleared again so no browser outlives the controller whose library it follows.
    plugin_common::LeftPanelBrowsers::setInstance(
        util::SharedPtr<plugin_common::LeftPanelBrowsers>(new plugin_common::PresetLeftPanelBrowsers(controller)));
    util::SharedPtr<LeftSidePanel> panel = plugin_common::LeftPanel::make<LeftSidePanel>(controller);
    plugin_common::LeftPanelBrowsers::setInstance({});
    return panel;
}

} // namespace oru::varnel
