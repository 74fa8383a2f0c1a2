#include "plugin/varnel/app/SidePanel.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filtermodule/IFilterModule.h"
#include "plugin/common/base/ApplicationController.h"
#include "plugin/common/gui/SeparatorLine.h"
#include "plugin/varnel/filtermodule/VarnelFilterModule.h"

namespace oru::varnel {

SidePanel::SidePanel() = default;

SidePanel::~SidePanel()
{
    // The column's layout outlives this part of the panel: it must not keep deleted children.
    plugin_common::BaseSidePanel::clearFilterSections();
    _moduleWidget.reset();
    _separatorLine.reset();
}

void SidePanel::clearFilterSections()
{
    plugin_common::BaseSidePanel::clearFilterSections();
    _separatorLine.reset();
    _moduleWidget.reset();
}

void SidePanel::rebuildFilterSections()
{
    clearFilterSections();
    _separatorLine.reset(new plugin_common::SeparatorLine(gui::ColorRGBAf{0.3f, 0.3f, 0.3f, 1.0f}));
    addToScrolledLayout(_separatorLine.get(), gui::FrameLayout::Bottom);

    const auto controller = plugin_common::ApplicationController::instance();
    if (!controller)
        return;
    const auto filterModuleList = controller->filterModules.get();
    if (filterModuleList.empty())
        return;
    ORU_ASSERT(filterModuleList.size() == 1);
    ORU_ASSERT(filterModuleList.front());
    if (!filterModuleList.front())
        return;
    ORU_LOG(debug::LogTrace, "Side panel: creating the module's controls.");
    _moduleWidget.reset(filterModuleList.front()->createWidget());
    ORU_LOG(debug::LogTrace, "Side panel: controls created.");
    if (_moduleWidget)
        addToScrolledLayout(_moduleWidget.get(), gui::FrameLayout::Bottom);
    ORU_LOG(debug::LogTrace, "Side panel: controls placed.");
    if (auto* module = dynamic_cast<VarnelFilterModule*>(filterModuleList.front().get()))
        module->setUpperScrollArea(&scrollArea());
}

util::SharedPtr<SidePanel> createVarnelSidePanel()
{
    util::SharedPtr<SidePanel> panel(new SidePanel());
    panel->initialize();
    return panel;
}

} // namespace oru::varnel
