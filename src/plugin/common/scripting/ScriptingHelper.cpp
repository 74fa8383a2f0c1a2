#include "plugin/common/scripting/ScriptingHelper.h"

#include "debug/Log.h"
#include "filtermodule/FilterModel.h"
#include "filtermodule/IFilterModule.h"
#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterControlInfo.h"
#include "filtermodule/gui/ParameterSlider.h"
#include "plugin/common/scripting/CommandReceiver.h"
#include "text/Parse.h"

#include <algorithm>
#include <cctype>
#include <cmath>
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

// The label and caption as the program writes them, which every language's person may name; the
// shown ones where they are not translated.
FastString englishLabelOf(const filtermodule::ParameterBase& parameter)
{
    const filtermodule::ParameterControlInfo* info = parameter.controlInfo();
    return info && !info->englishDisplayName.empty() ? info->englishDisplayName : parameter.displayName();
}

FastString englishCaptionOf(const filtermodule::ParameterBase& parameter)
{
    const auto* slider = dynamic_cast<const filtermodule::SliderControlInfo*>(parameter.controlInfo());
    return slider && !slider->englishCaption.empty() ? slider->englishCaption : captionOf(parameter);
}

// "globalBrightness (Luminosité / Brightness, -100 to 100 %)": the name a script gives, what a
// person sees and its English label.
FastString describe(const filtermodule::ParameterBase& parameter)
{
    FastString text = parameter.name();
    const FastString shown = parameter.displayName(), english = englishLabelOf(parameter);
    FastString details = shown != parameter.name() ? shown : FastString();
    if (english != shown && english != parameter.name())
        details += (details.empty() ? FastString() : FastString(" / ")) + english;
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
// name, its English label or caption, or the label or caption a person sees in the shown language,
// in that order, when only one parameter answers to it. The English texts come before the shown
// ones so that a script means the same slider whatever the language of the person who runs it.
// Null (logged, with the names to choose from) when none or several do.
template <class T>
filtermodule::Parameter<T>* resolve(const filtermodule::ParameterModel& model, const FastString& name,
                                    const char* command, const char* kind)
{
    if (auto* exact = filtermodule::parameterCast<T>(model.findParameter(name)))
        return exact;
    const FastString wanted = lowered(name);
    std::vector<filtermodule::Parameter<T>*> all;
    for (filtermodule::ParameterBase* candidate : model.parameterList())
        if (auto* typed = filtermodule::parameterCast<T>(candidate))
            all.push_back(typed);
    using Texts = std::vector<FastString> (*)(const filtermodule::ParameterBase&);
    const Texts tiers[] = {
        [](const filtermodule::ParameterBase& p) { return std::vector<FastString>{p.name()}; },
        [](const filtermodule::ParameterBase& p) {
            return std::vector<FastString>{englishLabelOf(p), englishCaptionOf(p)};
        },
        [](const filtermodule::ParameterBase& p) {
            return std::vector<FastString>{p.displayName(), captionOf(p)};
        },
    };
    std::vector<filtermodule::Parameter<T>*> matches;
    for (const Texts texts : tiers) {
        if (wanted.empty())
            break;
        for (auto* candidate : all) {
            const std::vector<FastString> answers = texts(*candidate);
            if (std::any_of(answers.begin(), answers.end(),
                            [&](const FastString& answer) { return lowered(answer) == wanted; }))
                matches.push_back(candidate);
        }
        if (!matches.empty())
            break;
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

// The indices a choice or switch takes, from its control, from the combo box a hidden "_intern"
// twin follows, or from the filter parameter's range; unknown gives lo > hi.
struct IndexRange
{
    int lo = 0;
    int hi = -1;
};

IndexRange choiceIndices(const filtermodule::ParameterModel& model,
                         const filtermodule::ParameterBase& parameter)
{
    const filtermodule::ParameterBase* shown = &parameter;
    const std::string name = parameter.name().toStdString();
    const std::string twin = "_intern";
    if (!dynamic_cast<const filtermodule::ComboBoxControlInfo*>(parameter.controlInfo()) &&
        name.size() > twin.size() && name.compare(name.size() - twin.size(), twin.size(), twin) == 0)
        if (const auto* base = model.findParameter(FastString(name.substr(0, name.size() - twin.size()))))
            shown = base;
    if (const auto* combo = dynamic_cast<const filtermodule::ComboBoxControlInfo*>(shown->controlInfo());
        combo && !combo->entries.empty())
        return {0, int(combo->entries.size()) - 1};
    if (dynamic_cast<const filtermodule::CheckboxControlInfo*>(shown->controlInfo()))
        return {0, 1};
    const filtermodule::ParameterDescription& d = parameter.description();
    if (d.maxValue[0] > d.minValue[0])
        return {int(std::ceil(d.minValue[0])), int(std::floor(d.maxValue[0]))};
    return {};
}

} // namespace

bool SetComboboxValue(CommandReceiver& receiver, const FastString& name, int index)
{
    const auto model = lastFilterModel(receiver);
    if (!model) {
        ORU_LOG(debug::LogError, "SetComboboxValue without filter");
        return false;
    }
    auto* parameter = resolve<int>(*model, name, "SETCOMBOBOXVALUE", "combo box or switch");
    if (!parameter)
        return false;
    // Scripts count items from 1; an item the control does not have would be stored unseen.
    const IndexRange range = choiceIndices(*model, *parameter);
    const bool known = range.lo <= range.hi;
    if (known ? (index < range.lo || index > range.hi) : index < 0) {
        const FastString item = FastString::fromInt(std::int64_t(index) + 1);
        if (known)
            ORU_LOG(debug::LogError, "SETCOMBOBOXVALUE: %* has the items %* to %*; %* is not one of them") %
                parameter->name() % (range.lo + 1) % (range.hi + 1) % item;
        else
            ORU_LOG(debug::LogError, "SETCOMBOBOXVALUE: items count from 1; %* is not one") % item;
        return false;
    }
    parameter->typedValue() = index;
    return true;
}

bool SetSliderValue(CommandReceiver& receiver, const FastString& name, float value)
{
    const auto model = lastFilterModel(receiver);
    if (!model) {
        ORU_LOG(debug::LogError, "SetSliderValue without filter");
        return false;
    }
    // Slider values are stored as given.
    auto* parameter = resolve<float>(*model, name, "SETSLIDERVALUE", "slider");
    if (!parameter)
        return false;
    // As a change with the slider does: the history row of the change shows the value.
    parameter->setValueText(filtermodule::sliderValueText(*parameter, value));
    parameter->typedValue() = value;
    return true;
}

namespace {

// A new control point at (x, y) of the given size; empty (logged) when none could be made.
guiext::ControlPointPtr addPoint(CommandReceiver& receiver, float x, float y, float size)
{
    const auto model = lastFilterModel(receiver);
    if (!model) {
        ORU_LOG(debug::LogError, "SetSliderValue without filter");
        return {};
    }
    // Fractions of the photograph: a point off it, or wider than it, is a mistake in the script.
    const std::pair<const char*, float> values[] = {{"x", x}, {"y", y}, {"size", size}};
    for (const auto& [what, value] : values)
        if (!(value >= 0.0f && value <= 1.0f)) {
            char text[32];
            std::snprintf(text, sizeof text, "%g", double(value));
            ORU_LOG(debug::LogError,
                    "ADDCP: %* is %*; x, y and size lie between 0 and 1 (x from the left edge, y from the "
                    "top, size as a part of the photograph); no control point was added") %
                what % text;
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
    // The value's own name, or else, ignoring case, its name, its English label or the label a
    // person sees, in that order, when only one value answers to it (as the sliders are named).
    const auto& parameters = model->guiext::ControlPointSet::parameters();
    std::vector<FastString> matches;
    const FastString wanted = lowered(name);
    for (const auto& parameter : parameters)
        if (parameter.declaration.name == name)
            matches = {parameter.declaration.name};
    for (int tier = 0; matches.empty() && !wanted.empty() && tier < 3; ++tier)
        for (const auto& parameter : parameters) {
            const FastString& text = tier == 0 ? parameter.declaration.name
                                     : tier == 1
                                         ? (parameter.info.englishLabel.empty() ? parameter.info.label
                                                                                : parameter.info.englishLabel)
                                         : parameter.info.label;
            if (lowered(text) == wanted)
                matches.push_back(parameter.declaration.name);
        }
    if (matches.size() != 1) {
        FastString list;
        for (const auto& parameter : parameters) {
            if (!matches.empty() &&
                std::find(matches.begin(), matches.end(), parameter.declaration.name) == matches.end())
                continue;
            list += (list.empty() ? FastString() : FastString("; ")) + parameter.declaration.name;
            const FastString& shown = parameter.info.label;
            const FastString& english = parameter.info.englishLabel;
            FastString labels = shown != parameter.declaration.name ? shown : FastString();
            if (!english.empty() && english != shown && english != parameter.declaration.name)
                labels += (labels.empty() ? FastString() : FastString(" / ")) + english;
            if (!labels.empty())
                list += FastString(" (") + labels + FastString(")");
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
    // A control-point value outside the filter's range is a mistake in the script (40 meant as the
    // slider's 40% is 0.4): refused as ADDCP refuses its own, naming the range and how it is shown.
    const auto chosen = std::find_if(parameters.begin(), parameters.end(),
                                     [&](const auto& p) { return p.declaration.name == matches.front(); });
    const guiext::HandleParameterDeclaration& declaration = chosen->declaration;
    const float lo = declaration.minValue[0], hi = declaration.maxValue[0];
    if (!(value >= lo && value <= hi)) {
        char text[3][32];
        std::snprintf(text[0], sizeof text[0], "%g", double(value));
        std::snprintf(text[1], sizeof text[1], "%g", double(lo));
        std::snprintf(text[2], sizeof text[2], "%g", double(hi));
        FastString shown;
        if (chosen->info.formatter)
            shown = FastString(" (shown as ") + chosen->info.formatter(lo) + FastString(" to ") +
                    chosen->info.formatter(hi) + FastString(")");
        ORU_LOG(debug::LogError,
                "SETCPSLIDERVALUE: %* is %*; it lies between %* and %*%*; the control point was not changed") %
            declaration.name % text[0] % text[1] % text[2] % shown;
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
