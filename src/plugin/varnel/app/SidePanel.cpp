#include "plugin/varnel/app/SidePanel.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "eos/MainThreadCaller.h"
#include "filtermodule/IFilterModule.h"
#include "gui/Application.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/gui/SeparatorLine.h"
#include "plugin/varnel/filtermodule/VarnelFilterModule.h"

namespace oru::varnel {

SidePanel::SidePanel(const util::SharedPtr<plugin_common::ApplicationController>& controller)
    : plugin_common::BaseSidePanel(controller)
{
}

SidePanel::~SidePanel()
{
    cancelPendingControls();
    _arrivalConnections.clear();
    // The column's layout outlives this part of the panel: it must not keep deleted children.
    plugin_common::BaseSidePanel::clearFilterSections();
    _moduleWidget.reset();
    _separatorLine.reset();
}

void SidePanel::initialize()
{
    plugin_common::BaseSidePanel::initialize();
    auto controller = appController();
    if (!controller)
        return;
    // Connected after the base's observer, so it runs before it.
    _arrivalConnections.emplace_back(controller->imageAvailable.OnValueChange.connect(
        [this](const bool& available) { _imageArrived = available; }));
}

void SidePanel::clearFilterSections()
{
    cancelPendingControls();
    plugin_common::BaseSidePanel::clearFilterSections();
    _separatorLine.reset();
    _moduleWidget.reset();
}

void SidePanel::cancelPendingControls()
{
    _paintConnection = util::ScopedConnection();
    _pending.reset();
}

void SidePanel::finishPendingControls()
{
    if (!_pending)
        return;
    cancelPendingControls();
    createModuleControls();
}

void SidePanel::rebuildFilterSections()
{
    const bool arrived = _imageArrived;
    _imageArrived = false;
    clearFilterSections();
    _separatorLine.reset(new plugin_common::SeparatorLine(gui::ColorRGBAf{0.3f, 0.3f, 0.3f, 1.0f}));
    addToScrolledLayout(_separatorLine.get(), gui::FrameLayout::Bottom);

    const auto controller = appController();
    if (!controller || controller->filterModules.get().empty())
        return;
    // The controls take about a tenth of a second on the GUI thread, and a freshly opened image's
    // preview requests its tiles only once its first frame is painted. Building the controls after
    // that frame lets the tiles compute meanwhile; the GUI thread paints again only after the
    // build, so the first complete preview already shows them.
    if (arrived && controller->imageHandler.get() && viewport() && gui::hasApplication()) {
        _pending = std::make_shared<bool>(true);
        std::weak_ptr<bool> token = _pending;
        _paintConnection = util::ScopedConnection(
            gui::application()->OnPaintFinished.connect(util::Function0<void>([this, token] {
                if (token.expired())
                    return;
                // Posted: the preview's own observer of this signal requests the tiles after this one.
                eos::MainThreadCaller::instance().postCall(util::Function0<void>([this, token] {
                    if (!token.expired())
                        finishPendingControls();
                }));
            })));
        return;
    }
    createModuleControls();
}

void SidePanel::createModuleControls()
{
    const auto controller = appController();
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

util::SharedPtr<SidePanel> createVarnelSidePanel(const util::SharedPtr<plugin_common::ApplicationController>& controller)
{
    util::SharedPtr<SidePanel> panel(new SidePanel(controller));
    panel->initialize();
    return panel;
}

} // namespace oru::varnel
