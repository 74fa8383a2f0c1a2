#include "plugin/varnel/app/LeftSidePanel.h"

#include "plugin/varnel/app/PresetTagList.h"

namespace oru::varnel {

LeftSidePanel::~LeftSidePanel() = default;

util::SharedPtr<plugin_common::PresetTagList> LeftSidePanel::createTagList()
{
    return util::SharedPtr<plugin_common::PresetTagList>(new PresetTagList);
}

util::SharedPtr<LeftSidePanel> createLeftSidePanel()
{
    return plugin_common::LeftPanel::make<LeftSidePanel>();
}

} // namespace oru::varnel
