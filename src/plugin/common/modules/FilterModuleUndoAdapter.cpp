#include "plugin/common/modules/FilterModuleUndoAdapter.h"

#include "assert/Assert.h"
#include "filtermodule/FilterModel.h"
#include "filtermodule/IFilterModule.h"
#include "filtermodule/ParameterText.h"
#include "plugin/common/core/ApplicationController.h"
#include "undo/CommandManager.h"

namespace oru::plugin_common {

using filtermodule::ParameterBase;
using filtermodule::ParameterModel;
using text::FastString;

namespace {

bool recording(undo::CommandManager* manager)
{
    return manager && !manager->isUndoingOrRedoing();
}

} // namespace

FastString commandDescription(const FastString& label, const ParameterBase& parameter)
{
    FastString text = label.toUpper();
    const FastString name = parameter.displayName();
    if (!name.empty())
        text = text + "\t" + name;
    const FastString value = parameter.valueText();
    if (!value.empty())
        text = text + "\t" + value;
    return text;
}

FilterModuleUndoAdapter::FilterModuleUndoAdapter(ApplicationController& controller) : _controller(controller)
{
    _permanentConnection.emplace_back(controller.imageAvailable.OnValueChange.connect(
        [this](const bool& available) { onImageAvailableChanged(available); }));
    ApplicationController* appctrl = &controller;
    ORU_ASSERT(!appctrl->imageAvailable);
}

FilterModuleUndoAdapter::~FilterModuleUndoAdapter()
{
    disconnectAll();
    _listConnection.clear();
    _permanentConnection.clear();
}

void FilterModuleUndoAdapter::onImageAvailableChanged(bool available)
{
    if (available) {
        _listConnection.clear();
        _listConnection.emplace_back(_controller.filterModules.OnChange.connect([this] { rebind(); }));
        rebind();
    } else {
        _listConnection.clear();
        disconnectAll();
    }
}

void FilterModuleUndoAdapter::rebind()
{
    bind(ModuleList(_controller.filterModules.get()), _controller.commandManager.get());
}

void FilterModuleUndoAdapter::disconnectAll()
{
    _modelConnections.clear();
    for (ValueConnection& c : _valueConnections)
        if (!c.model.lock().isNull())
            c.connection.disconnect();
    _valueConnections.clear();
}

void FilterModuleUndoAdapter::onBeforeValueChange(ParameterBase* parameter, undo::CommandManager* manager)
{
    // Kept during undo and redo as well, so the next recorded change starts from the right text.
    _oldValues[parameter] = filtermodule::parameterValueText(*parameter);
    _exactOldValues[parameter] = filtermodule::snapshotParameterValue(*parameter);
    if (recording(manager))
        manager->beginCommandGroup();
}

void FilterModuleUndoAdapter::onValueChanged(ParameterBase* parameter,
                                             const util::WeakPtr<ParameterModel>& model,
                                             const FastString& label, undo::CommandManager* manager)
{
    if (!recording(manager))
        return;
    manager->execute(filtermodule::createParameterCommand(parameter, model, _oldValues[parameter],
                                                          commandDescription(label, *parameter),
                                                          _exactOldValues[parameter]));
}

void FilterModuleUndoAdapter::bind(const ModuleList& modules,
                                   const util::SharedPtr<undo::CommandManager>& commandManager)
{
    disconnectAll();
    undo::CommandManager* manager = commandManager.get();
    for (const auto& module : modules) {
        auto filterModel = module ? module->filterModel() : util::SharedPtr<filtermodule::FilterModel>();
        if (!filterModel)
            continue;
        const auto model = util::staticPointerCast<ParameterModel>(filterModel);
        const util::WeakPtr<ParameterModel> weakModel(model);
        const FastString moduleName = module->moduleInfo().displayName;
        // The slots keep the manager alive while they are connected.
        const util::SharedPtr<undo::CommandManager> held = commandManager;

        _modelConnections.emplace_back(model->editBegin.connect([held, manager] {
            if (recording(manager))
                manager->beginCommandGroup();
        }),
                                       model);
        _modelConnections.emplace_back(model->editCancelled.connect([held, manager] {
            if (recording(manager))
                manager->cancelCommandGroup();
        }),
                                       model);
        _modelConnections.emplace_back(
            model->editFinished.connect([held, manager, moduleName](ParameterBase* const& p) {
                if (recording(manager)) {
                    const auto* info = p ? p->controlInfo() : nullptr;
                    const FastString label = info && !info->group.empty() ? info->group : moduleName;
                    manager->endCommandGroup(p ? commandDescription(label, *p) : label.toUpper());
                }
                if (manager)
                    manager->disableMerge();
            }),
            model);

        for (ParameterBase* parameter : std::vector<ParameterBase*>(model->parameterList())) {
            const auto* info = parameter->controlInfo();
            const FastString label = info && !info->group.empty() ? info->group : moduleName;
            util::ValueBase& value = parameter->value();
            _valueConnections.push_back(
                ValueConnection{weakModel, value.OnBeforeChange.connect([this, held, manager, parameter] {
                                    onBeforeValueChange(parameter, manager);
                                })});
            if (!(info && info->excludedFromUndo))
                _valueConnections.push_back(ValueConnection{
                    weakModel, value.OnChange.connect([this, held, manager, parameter, weakModel, label] {
                        onValueChanged(parameter, weakModel, label, manager);
                    })});
            _valueConnections.push_back(
                ValueConnection{weakModel, value.OnAfterChange.connect([held, manager, parameter, label] {
                                    if (recording(manager))
                                        manager->endCommandGroup(commandDescription(label, *parameter));
                                    if (manager)
                                        manager->disableMerge();
                                })});
        }
    }
}

} // namespace oru::plugin_common
