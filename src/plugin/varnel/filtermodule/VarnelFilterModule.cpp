/*
 * Sets up the model and the two on-image controls, builds the side panel's column, and routes
 * edits into undo groups. The constructor only registers factories; the overlays come into being
 * when those run. From then on the list's actions and the add-point mode flow from the module into
 * the control-point overlay, while the overlay's start and finish signals flow back and open and
 * close a command group. Resets take a separate path through UndoGroup, which closes its group by
 * scope.
 */
#include "plugin/varnel/filtermodule/VarnelFilterModule.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filtermodule/Parameter.h"
#include "gui/SnapPanel.h"
#include "i18n/Translate.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/gui/BaseFactory.h"
#include "plugin/common/gui/overlay/ControlPointOverlayWrapper.h"
#include "plugin/common/gui/overlay/MouseClickPositionOverlay.h"
#include "plugin/common/gui/overlay/OicUtil.h"
#include "plugin/common/gui/overlay/UndoControlPointOverlay.h"
#include "plugin/varnel/filtermodule/ControlHelp.h"
#include "plugin/varnel/filtermodule/FilterUIStickyness.h"
#include "plugin/varnel/filtermodule/UndoGroup.h"
#include "plugin/varnel/filters/VarnelFilter.h"
#include "plugin/varnel/model/VarnelFilterModel.h"
#include "undo/CommandManager.h"

#include <memory>

namespace oru::varnel {

VarnelFilterModule::VarnelFilterModule(FilterUIStickyness* stickyness)
    : _stickyness(stickyness), _controlPointActions(new ControlPointActions)
{
    filtering::FilterReference filter = (new VarnelFilter(true, false))->sharedFromThis();
    util::SharedPtr<filtermodule::FilterModel> model(new VarnelFilterModel(filter, true));
    setModel(model);
    setInfo(filtermodule::FilterModuleInfo{text::FastString(moduleId), text::FastString(moduleName)});
    // Both factories capture the module and run later, so what they need, such as the filter
    // model, is looked up at that time.
    registerOnImageControl(text::FastString(vignetteOverlayName), OicFactory([this] { return createVignetteOverlay(); }));
    registerOnImageControl(text::FastString(controlPointOverlayName),
                           OicFactory([this] { return createControlPointOverlay(); }));
    // The control-point overlay is on whenever the module's on-image controls are.
    addStandardOnImageControl(text::FastString(controlPointOverlayName));
}

VarnelFilterModule::~VarnelFilterModule()
{
    // The base deletes the overlay later, after these signals are gone.
    _overlayConnections.clear();
    // Gives up only the module's share; the handlers of the control-point list may still hold the
    // object.
    _controlPointActions.reset();
}

gui::FrameLayout* VarnelFilterModule::createWidget()
{
    auto* column = new ControlHelpColumn();
    // Must be in place before the sections are built: their registerControlHelp calls name no
    // column of their own.
    ControlHelpScope help(column->helpRegistration());
    column->setAutoSize(true);
    column->addOwned(createGlobalAdjustmentsSection(), gui::FrameLayout::Top);
    column->addOwned(createSelectiveAdjustmentsSection(), gui::FrameLayout::Top);
    column->addOwned(createColorFilterSection(), gui::FrameLayout::Top);
    column->addOwned(createFilmTypesSection(), gui::FrameLayout::Top);
    column->addOwned(createFinishingAdjustmentsSection(), gui::FrameLayout::Top);
    return column;
}

// Returns null when there is no application controller or its factory yields no control of the
// wanted type.
plugin_common::OICInterface* VarnelFilterModule::createVignetteOverlay()
{
    auto controller = plugin_common::ApplicationController::instance();
    if (!controller)
        return nullptr;
    auto* concrete_control = plugin_common::createTypedControl<plugin_common::MouseClickPositionOverlay>(
        controller->factory().createOnImageControlFactory(), text::FastString(crossHairControlName));
    if (!concrete_control)
        return nullptr;
    // The centre parameters are fractions of the image, as the relative click position is.
    concrete_control->connectImageClickRelative(
        plugin_common::ClickSlot([this](const plugin_common::ClickPosition& p) { setVignetteCenter(p); }));
    return concrete_control;
}

plugin_common::OICInterface* VarnelFilterModule::createControlPointOverlay()
{
    auto* overlay = new plugin_common::UndoControlPointOverlay();
    util::SharedPtr<guiext::ControlPointSet> cpset = filterModel();
    ORU_ASSERT(cpset);
    overlay->setControlPointSet(cpset);
    overlay->setFlags(1);
    overlay->setSectionName(i18n::translate(text::FastString("Selective Adjustments")).toUpper());

    ControlPointActions& actions = *_controlPointActions;
    // These connections run from signals the module holds into the overlay, through a plain
    // pointer. They are kept as scoped connections so that the destructor can cut them before the
    // overlay goes.
    _overlayConnections.emplace_back(actions.deleteSelected.connect([overlay] { overlay->deleteSelected(); }));
    _overlayConnections.emplace_back(actions.duplicate.connect([overlay] { overlay->duplicateSelection(); }));
    _overlayConnections.emplace_back(actions.group.connect([overlay] { overlay->groupSelection(); }));
    _overlayConnections.emplace_back(actions.ungroup.connect([overlay] { overlay->ungroupSelection(); }));
    _overlayConnections.emplace_back(actions.selectAll.connect([overlay] { overlay->selectAll(); }));

    // Each compound change of the points is one undo step.
    overlay->addStarted.connect([this] { onBeginCPChanged(); });
    // An add or a drag has no description of its own; the empty text makes onEndCPChanged let the
    // group take its first command's. A deletion passes its text along.
    overlay->addFinished.connect([this] { onEndCPChanged(text::FastString()); });
    overlay->dragStarted.connect([this] { onBeginCPChanged(); });
    overlay->dragFinished.connect([this] { onEndCPChanged(text::FastString()); });
    overlay->deleteStarted.connect([this] { onBeginCPChanged(); });
    overlay->deleteFinished.connect([this](const text::FastString& description) { onEndCPChanged(description); });

    _overlayConnections.emplace_back(
        _addControlPointMode.OnValueChange.connect([overlay](const bool& on) { overlay->setAddMode(on); }));
    // The connection above reports later changes only. If the Add button was pressed before the
    // overlay existed, this call brings the overlay into add mode.
    overlay->setAddMode(_addControlPointMode.value());

    // Kept for resetSelectiveAdjustments, which asks its question through this overlay. The
    // pointer does not own; the wrapper returned below does.
    _controlPointOverlay = overlay;
    return new plugin_common::ControlPointOverlayWrapper(overlay);
}

// Opens a group that stays open across events until onEndCPChanged, which is why a scoped
// UndoGroup does not fit here. Each start signal must be followed by its finish signal, or the
// group stays open.
void VarnelFilterModule::onBeginCPChanged()
{
    auto controller = plugin_common::ApplicationController::instance();
    util::SharedPtr<undo::CommandManager> manager = controller ? controller->commandManager.value() : nullptr;
    if (!manager || manager->isUndoingOrRedoing())
        return;
    ORU_LOG(debug::LogInfo, "VarnelFilterModule::onBeginCPChanged():");
    manager->beginCommandGroup();
}

void VarnelFilterModule::onEndCPChanged(const text::FastString& description)
{
    auto controller = plugin_common::ApplicationController::instance();
    util::SharedPtr<undo::CommandManager> manager = controller ? controller->commandManager.value() : nullptr;
    // The same test as in onBeginCPChanged. The pairing relies on both calls seeing the same
    // manager and the same replay state.
    if (!manager || manager->isUndoingOrRedoing())
        return;
    // The second argument is the take-first flag: an empty description gives true, so the first
    // command names the step; a deletion's non-empty text gives false and is used itself.
    manager->endCommandGroup(description, description.empty());
    ORU_LOG(debug::LogInfo, "VarnelFilterModule::onEndCPChanged():");
    // Comes after the group is closed, so that a following edit does not merge into this step: two
    // drags in a row remain two undo steps.
    manager->disableMerge();
}

void VarnelFilterModule::showVignetteOverlay(bool show)
{
    showOnImageControl(text::FastString(show ? vignetteOverlayName : controlPointOverlayName));
}

void VarnelFilterModule::resetParameter(const text::FastString& name)
{
    auto model = parameterModel();
    // A missing model is treated like an unknown name: it is logged and nothing changes, so
    // resetParameters carries on with its remaining names.
    filtermodule::ParameterBase* parameter = model ? model->findParameter(name) : nullptr;
    if (!parameter) {
        ORU_LOG(debug::LogError, "Parameter not found: %*") % name;
        return;
    }
    parameter->resetToDefault();
}

void VarnelFilterModule::resetParameters(const char* caption, const char* const* names, int count)
{
    // Lives to the end of the function, so all resets of the loop fall into one step. False makes
    // the section's own description name it, not the first parameter's command.
    UndoGroup group(sectionDescription(caption, "Reset"), false);
    for (int i = 0; i < count; ++i)
        resetParameter(text::FastString(names[i]));
}

} // namespace oru::varnel
