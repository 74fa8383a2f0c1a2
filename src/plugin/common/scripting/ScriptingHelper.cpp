#include "plugin/common/scripting/ScriptingHelper.h"

#include "debug/Log.h"
#include "filtermodule/FilterModel.h"
#include "filtermodule/IFilterModule.h"
#include "filtermodule/Parameter.h"
#include "plugin/common/scripting/CommandReceiver.h"

namespace oru::plugin_common::scripting {

using text::FastString;

namespace {

// The model of the edited image's last filter module; empty without one.
util::SharedPtr<filtermodule::FilterModel> lastFilterModel(CommandReceiver& receiver)
{
    const CommandReceiver::ModuleList modules = receiver.scriptFilterModules();
    if (modules.empty() || !modules.back())
        return {};
    return modules.back()->filterModel();
}

// The value is stored as given: ranges and item counts are the controls' business, not a script's.
template <class T>
bool setParameter(CommandReceiver& receiver, const FastString& name, const T& value, const char* withoutFilter,
                  const char* withoutParameter)
{
    const auto model = lastFilterModel(receiver);
    if (!model) {
        ORU_LOG(debug::LogError, "%*") % withoutFilter;
        return false;
    }
    auto* parameter = filtermodule::parameterCast<T>(model->ParameterModel::findParameter(name));
    if (!parameter) {
        ORU_LOG(debug::LogError, "%*") % withoutParameter;
        return false;
    }
    parameter->typedValue() = value;
    return true;
}

// A new control point at (x, y) of the given size; empty (logged) when none could be made.
guiext::ControlPointPtr addPoint(CommandReceiver& receiver, float x, float y, float size)
{
    const auto model = lastFilterModel(receiver);
    if (!model) {
        ORU_LOG(debug::LogError, "SetSliderValue without filter");
        return {};
    }
    guiext::ControlPointPtr point = model->addControlPoint();
    if (!point) {
        ORU_LOG(debug::LogError, "Adding control point failed");
        return {};
    }
    point->setPosition(math::GenVec<double, 2>(x, y));
    point->setParam(FastString("diameter"), size);
    return point;
}

} // namespace

bool SetComboboxValue(CommandReceiver& receiver, const FastString& name, int index)
{
    return setParameter<int>(receiver, name, index, "SetComboboxValue without filter",
                             "SetComboboxValue without Combobox");
}

bool SetSliderValue(CommandReceiver& receiver, const FastString& name, float value)
{
    return setParameter<float>(receiver, name, value, "SetSliderValue without filter", "SetSliderValue without slider");
}

bool AddControlPoint(CommandReceiver& receiver, float x, float y, float size)
{
    return static_cast<bool>(addPoint(receiver, x, y, size));
}

bool AddControlPointWithStrength(CommandReceiver& receiver, float x, float y, float size, float strength)
{
    const guiext::ControlPointPtr point = addPoint(receiver, x, y, size);
    if (!point)
        return false;
    point->setParam(FastString("strength"), strength);
    return true;
}

bool SetCPSliderValue(CommandReceiver& receiver, const FastString& name, float value)
{
    const auto model = lastFilterModel(receiver);
    if (!model) {
        ORU_LOG(debug::LogError, "SetCPSliderValue without filter");
        return false;
    }
    const int count = model->numControlPoints();
    if (count == 0) {
        ORU_LOG(debug::LogError, "SetCPSliderValue without control point");
        return false;
    }
    model->controlPoint(count - 1)->setParam(name, value);
    return true;
}

double WaitForFinishCommand::timeout() const { return floatParameter(0); }

void WaitForFinishCommand::execute(CommandReceiver& receiver, std::uint64_t id)
{
    // The receiver lives as long as the editor, which outlives every preview it shows.
    CommandReceiver* target = &receiver;
    receiver.callWhenPreviewFinished(util::Function0<void>([target, id] { target->commandFinished.emit(id); }));
}

double WaitCommand::seconds() const { return floatParameter(0); }

void WaitCommand::execute(CommandReceiver& receiver, std::uint64_t id) { receiver.commandFinished.emit(id); }

void EmptyCommand::execute(CommandReceiver& receiver, std::uint64_t id) { receiver.commandFinished.emit(id); }

} // namespace oru::plugin_common::scripting
