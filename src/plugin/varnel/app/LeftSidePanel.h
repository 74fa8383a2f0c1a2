#pragma once
// The editor's left panel with the product's preset tags.

#include "plugin/common/gui/LeftPanel.h"

namespace oru::varnel {

class LeftSidePanel : public plugin_common::LeftPanel
{
public:
    using plugin_common::LeftPanel::LeftPanel;
    ~LeftSidePanel() override;

    util::SharedPtr<plugin_common::PresetTagList> createTagList() override;
    util::SharedPtr<plugin_common::PresetTagList> createPresetTagList() { return createTagList(); }
};

util::SharedPtr<LeftSidePanel> createLeftSidePanel(const util::SharedPtr<plugin_common::ApplicationController>& controller);

} // namespace oru::varnel
