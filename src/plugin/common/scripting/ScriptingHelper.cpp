#include "plugin/common/scripting/ScriptingHelper.h"

#include "debug/Log.h"
#include "filtermodule/FilterModel.h"
#include "filtermodule/IFilterModule.h"
#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterControlInfo.h"
#include "plugin/common/scripting/CommandReceiver.h"
#include "text/Parse.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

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

FastString lowered(const FastString& text)
{
    std::string out = text::trim(text).toStdString();
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return FastString(out);
}

// The caption beside a slider, or a hint-less parameter's.
FastString captionOf(const filtermodule::ParameterBase& parameter)
{
    if (const auto* slider = dynamic_cast<const filtermodule::SliderControlInfo*>(parameter.controlInfo()))
        return slider->caption;
    return parameter.caption();
}

// "globalBrightness (Brightness, -100 to 100 %)": the name a script gives and what a person sees.
FastString describe(const filtermodule::ParameterBase& parameter)
{
    FastString text = parameter.name();
    const FastString shown = parameter.displayName();
    FastString details = shown != parameter.name() ? shown : FastString();
    if (const auto* slider = dynamic_cast<const filtermodule::SliderControlInfo*>(parameter.controlInfo())) {
        char range[64];
        std::snprintf(range, sizeof range, "%g to %g", double(slider->valueMin), double(slider->valueMax));
        if (!details.empty())
            details += FastString(", ");
        details += FastString(range);
        if (!slider->unit.empty())
            details += FastString(" ") + slider->unit;
    }
    if (!details.empty())
        text += FastString(" (") + details + FastString(")");
    return text;
}

// The parameter of type T a script means by the name: its own name, or else, ignoring case, its
// name, the label a person sees or its caption, when only one parameter answers to it. Null
// (logged, with the names to choose from) when none or several do.
template <class T>
filtermodule::Parameter<T>* resolve(const filtermodule::ParameterModel& model, const FastString& name,
                                    const char* command, const char* kind)
{
    if (auto* exact = filtermodule::parameterCast<T>(model.findParameter(name)))
        return exact;
    const FastString wanted = lowered(name);
    std::vector<filtermodule::Parameter<T>*> matches, all;
    for (filtermodule::ParameterBase* candidate : model.parameterList()) {
        auto* typed = filtermodule::parameterCast<T>(candidate);
        if (!typed)
            continue;
        all.push_back(typed);
        if (!wanted.empty() &&
            (lowered(candidate->name()) == wanted || lowered(candidate->displayName()) == wanted ||
             lowered(captionOf(*candidate)) == wanted))
            matches.push_back(typed);
    }
    if (matches.size() == 1)
        return matches.front();
    const std::vector<filtermodule::Parameter<T>*>& offered = matches.empty() ? all : matches;
    FastString list;
    for (const auto* parameter : offered)
        list += (list.empty() ? FastString() : FastString("; ")) + describe(*parameter);
    if (matches.empty())
        ORU_LOG(debug::LogError, "%*: no %* is named '%*'; the names are: %*") % command % kind % name % list;
    else
        ORU_LOG(debug::LogError, "%*: '%*' can mean more than one %*; name one of: %*") % command % name %
            kind % list;
    return nullptr;
}

// The value is stored as given: ranges and item counts are the controls' business, not a script's.
template <class T>
bool setParameter(CommandReceiver& receiver, const FastString& name, const T& value,
                  const char* withoutFilter, const char* command, const char* kind)
{
    const auto model = lastFilterModel(receiver);
    if (!model) {
        ORU_LOG(debug::LogError, "%*") % withoutFilter;
        return false;
    }
    auto* parameter = resolve<T>(*model, name, command, kind);
    if (!parameter)
        return false;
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
    return setParameter<int>(receiver, name, index, "SetComboboxValue without filter", "SETCOMBOBOXVALUE",
                             "combo box or switch");
}

bool SetSliderValue(CommandReceiver& receiver, const FastString& name, float value)
{
    return setParameter<float>(receiver, name, value, "SetSliderValue without filter", "SETSLIDERVALUE",
                               "slider");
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
    // The value's own name, or else, ignoring case, the name or the label a person sees, when only
    // one value answers to it.
    const auto& parameters = model->guiext::ControlPointSet::parameters();
    FastString found;
    std::vector<FastString> matches;
    const FastString wanted = lowered(name);
    for (const auto& parameter : parameters) {
        if (parameter.declaration.name == name) {
            matches = {parameter.declaration.name};
            break;
        }
        if (!wanted.empty() &&
            (lowered(parameter.declaration.name) == wanted || lowered(parameter.info.label) == wanted))
            matches.push_back(parameter.declaration.name);
    }
    if (matches.size() != 1) {
        FastString list;
        for (const auto& parameter : parameters) {
            if (!matches.empty() &&
                std::find(matches.begin(), matches.end(), parameter.declaration.name) == matches.end())
                continue;
            list += (list.empty() ? FastString() : FastString("; ")) + parameter.declaration.name;
            if (!parameter.info.label.empty() && parameter.info.label != parameter.declaration.name)
                list += FastString(" (") + parameter.info.label + FastString(")");
        }
        if (matches.empty())
            ORU_LOG(debug::LogError,
                    "SETCPSLIDERVALUE: no control-point value is named '%*'; the names are: %*") %
                name % list;
        else
            ORU_LOG(debug::LogError,
                    "SETCPSLIDERVALUE: '%*' can mean more than one control-point value; name one "
                    "of: %*") %
                name % list;
        return false;
    }
    model->controlPoint(count - 1)->setParam(matches.front(), value);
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
