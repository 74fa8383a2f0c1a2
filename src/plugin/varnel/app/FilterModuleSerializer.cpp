/*
 * Turns a stored configuration into filter modules. When the group "filter_parameters" is present,
 * a fresh module comes from the application controller's module manager and the entries are
 * written into its parameter model by name; any other configuration goes to the base class. The
 * import walks the names twice, presets first and then the rest, and fills in the curve from the
 * second group at the end. An entry that cannot be used leaves the module's own value in place, so
 * one bad entry does not stop the import.
 */
#include "plugin/varnel/app/FilterModuleSerializer.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filtering/LevelsAndCurvesData.h"
#include "filtermodule/FilterModuleManager.h"
#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterControlInfo.h"
#include "filtermodule/ParameterModel.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/filtering/LacDataValue.h"
#include "plugin/common/io/Configuration.h"
#include "plugin/varnel/app/VarnelFilterModuleManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace oru::varnel {

using filtermodule::Parameter;
using filtermodule::ParameterBase;
using filtermodule::ParameterModel;
using plugin_common::Configuration;
using text::FastString;

namespace {

const char* const kGroup = "filter_parameters";
const char* const kLacGroup = "filter_parameters_lac";

// Written through setInteger in the first pass and skipped in the second, so a name listed here
// needs no place in kIntegers.
const char* const kFirstPass[] = {"borderType", "filmTypesPresets", "toningPresets", "vignettePresets",
                                  "burnEdgesPresets"};
// The second pass takes each name outside these lists for a float. An integer parameter that is
// not listed here would reach setFloat, which refuses it with a warning and leaves it unset.
const char* const kIntegers[] = {"mainControlsEnabled",     "controlPointListEnabled", "colorFilterSectionEnabled",
                                 "filmTypesSectionEnabled", "stylizingSectionEnabled", "inkingDeaktivatedForSaving"};
// Dropped without a log line, even if the model has a parameter of that name.
const char* const kIgnored[] = {"imageBordersPresets", "toneStrengthHighRelative", "toneStrengthLowRelative"};

template <size_t N>
bool isOneOf(const FastString& name, const char* const (&names)[N])
{
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return name == FastString(n); });
}

// An entry's number, whatever type an earlier version wrote it in; false when it has none that
// can be used (a text, a list, or not a finite number).
bool readNumber(const Configuration& configuration, int group, const FastString& name, double* out)
{
    // NaN as the default tells a missing float from a stored one; with 0 as the default, a stored
    // 0 would look missing. A stored NaN also counts as missing and goes on to the type switch.
    const float quiet = std::numeric_limits<float>::quiet_NaN();
    const float f = configuration.getFloat(group, name, quiet);
    if (!std::isnan(f)) {
        // NaN is ruled out by now, so this catches the two infinities.
        if (!std::isfinite(f)) {
            ORU_LOG(debug::LogWarning, "Legacy filter parameter '%*' is not a finite number; it is left as it is.")
                % name;
            return false;
        }
        *out = f;
        return true;
    }
    // The type is looked up by the name of kGroup, not by the index passed in, so the index must
    // be that of kGroup. The callers here pass that one.
    switch (configuration.valueType(FastString(kGroup), name)) {
    case Configuration::Int:
        *out = configuration.getInt(group, name, 0);
        return true;
    case Configuration::UInt:
        *out = configuration.getUInt(group, name, 0);
        return true;
    case Configuration::Bool:
        *out = configuration.getBool(group, name, false) ? 1.0 : 0.0;
        return true;
    default:
        ORU_LOG(debug::LogWarning, "Legacy filter parameter '%*' holds no usable number; it is left as it is.")
            % name;
        return false;
    }
}

// The integer a stored number stands for, inside what the parameter can hold: a combo box's
// entries, a check box's two states, else the range of an int.
int32_t boundedInteger(const Parameter<int>& parameter, double value)
{
    // The limits are doubles so that the value can be clamped before it is converted: converting a
    // double outside the range of int32_t is undefined behaviour. Both limits are exact in a
    // double.
    double low = std::numeric_limits<int32_t>::min();
    double high = std::numeric_limits<int32_t>::max();
    if (const auto* combo = dynamic_cast<const filtermodule::ComboBoxControlInfo*>(parameter.controlInfo())) {
        // An empty combo box keeps the full integer range, since size() - 1 would wrap around for
        // it.
        if (!combo->entries.empty()) {
            low = 0;
            high = static_cast<double>(combo->entries.size() - 1);
        }
    } else if (dynamic_cast<const filtermodule::CheckboxControlInfo*>(parameter.controlInfo())) {
        low = 0;
        high = 1;
    }
    // Clamps first, then cuts towards zero. With five combo entries a stored 7 gives 4 and 2.9
    // gives 2; a check box stored as 0.6 gives 0. The value must not be NaN, which readNumber has
    // already refused.
    return static_cast<int32_t>(std::trunc(std::clamp(value, low, high)));
}

ParameterBase* lookUp(ParameterModel& model, const FastString& name)
{
    ParameterBase* parameter = model.findParameter(name);
    // Names of other versions are expected in old files: worth a line, not a failed check.
    if (!parameter)
        ORU_LOG(debug::LogInfo, "Legacy filter parameter '%*' has no parameter here; it is skipped.") % name;
    return parameter;
}

// Leaves the parameter as it is when the name is unknown, the parameter has another type, or the
// entry holds no usable number.
void setInteger(ParameterModel& model, const Configuration& configuration, int group, const FastString& name)
{
    ParameterBase* base = lookUp(model, name);
    if (!base)
        return;
    auto* parameter = filtermodule::parameterCast<int>(base);
    if (!parameter) {
        ORU_LOG(debug::LogWarning, "Legacy filter parameter '%*' is not an integer parameter here.") % name;
        return;
    }
    double value = 0;
    if (!readNumber(configuration, group, name, &value))
        return;
    const int32_t v = boundedInteger(*parameter, value);
    // An equal value is not assigned, so whatever follows from an assignment, such as a preset
    // rewriting its stage, is left out when nothing changes.
    if (parameter->typedValue().value() != v)
        parameter->typedValue() = v;
}

// Same steps as setInteger, but no range of the control is applied here: any finite number goes
// through.
void setFloat(ParameterModel& model, const Configuration& configuration, int group, const FastString& name)
{
    ParameterBase* base = lookUp(model, name);
    if (!base)
        return;
    auto* parameter = filtermodule::parameterCast<float>(base);
    if (!parameter) {
        ORU_LOG(debug::LogWarning, "Legacy filter parameter '%*' is not a floating-point parameter here.") % name;
        return;
    }
    double value = 0;
    if (!readNumber(configuration, group, name, &value))
        return;
    // Narrowing can round a large integer entry: 16777217 becomes 16777216.
    const float v = static_cast<float>(value);
    if (parameter->typedValue().value() != v)
        parameter->typedValue() = v;
}

float readCoordinate(const Configuration& configuration, int group, const FastString& key, float defaultValue)
{
    const float v = configuration.getFloat(group, key, defaultValue);
    // A finite value outside the range moves to the nearer edge, 1.2 to 1, while an infinity or
    // NaN gives the default instead.
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : defaultValue;
}

filtering::LevelsAndCurvesData readCurve(const Configuration& configuration, int group)
{
    using Point = filtering::LevelsAndCurvesData::Point;
    filtering::LevelsAndCurvesData curve;
    const Point low(readCoordinate(configuration, group, FastString("lowNodeX"), 0.0f),
                    readCoordinate(configuration, group, FastString("lowNodeY"), 0.0f));
    const Point high(readCoordinate(configuration, group, FastString("highNodeX"), 1.0f),
                     readCoordinate(configuration, group, FastString("highNodeY"), 1.0f));
    if (low != curve.lowNode())
        curve.setLowNode(low);
    if (high != curve.highNode())
        curve.setHighNode(high);
    // A missing gamma reads as 0, not as the gamma the new curve starts with. Only finiteness is
    // checked, not a range.
    const float gamma = configuration.getFloat(group, FastString("gamma"), 0.0f);
    if (std::isfinite(gamma) && gamma != curve.gamma())
        curve.setGamma(gamma);

    // The curve keeps ten nodes at most; a larger count read from a file asks for no more.
    const int32_t count = std::clamp<int32_t>(configuration.getInt(group, FastString("intNodeCount"), 0), 0,
                                              static_cast<int32_t>(filtering::LevelsAndCurvesData::MAXIMAL_NODECOUNT));
    // The keys carry the index in decimal: "intNodeX0", "intNodeY0", "intNodeX1" and so on. A
    // missing x reads as 0 and is dropped by the end-node test below; a missing y gives a node at
    // height 0.
    for (int32_t i = 0; i < count; ++i) {
        const FastString index = FastString::fromInt(i, 10);
        const float x = configuration.getFloat(group, FastString("intNodeX") + index, 0.0f);
        const float y = configuration.getFloat(group, FastString("intNodeY") + index, 0.0f);
        // Tested before the clamp, which would turn an infinity into a plausible 0 or 1.
        if (!std::isfinite(x) || !std::isfinite(y)) {
            ORU_LOG(debug::LogWarning, "Legacy curve node %* is not a finite point; it is skipped.") % i;
            continue;
        }
        // Clamping treats the axes differently in effect: a y of 1.3 is kept as 1, but an x of 1.3
        // becomes 1 and the node is then refused.
        const Point node(std::clamp(x, 0.0f, 1.0f), std::clamp(y, 0.0f, 1.0f));
        // The end nodes own x 0 and 1, and two nodes at one x make no curve.
        if (node.x <= 0.0f || node.x >= 1.0f ||
            curve.doesXCoordinateExist(node.x, filtering::LevelsAndCurvesData::MAXIMAL_NODECOUNT)) {
            ORU_LOG(debug::LogWarning, "Legacy curve node %* at x %* is taken already; it is skipped.") % i % node.x;
            continue;
        }
        curve.addNode(node);
    }
    return curve;
}

} // namespace

FilterModuleSerializer::~FilterModuleSerializer() = default;

FilterModuleSerializer::ModuleList
FilterModuleSerializer::deserializeModuleList(const util::SharedPtr<Configuration>& configuration,
                                              bool withControlPoints)
{
    // A null configuration also takes the common path. The import makes no use of
    // withControlPoints.
    if (configuration && configuration->groupIndex(FastString(kGroup)) >= 0)
        return importLegacyFilterParameters(*configuration);
    return plugin_common::BaseFilterModuleSerializer::deserializeModuleList(configuration, withControlPoints);
}

FilterModuleSerializer::ModuleList FilterModuleSerializer::importLegacyFilterParameters(const Configuration& configuration)
{
    // The index is used unchecked, so the group must exist; deserializeModuleList tests for it
    // before calling.
    const int group = configuration.groupIndex(FastString(kGroup));
    // Each name once, in the configuration's order (a name stored under two types is one entry).
    std::vector<FastString> names;
    // The set only detects repeats; the names are kept in the vector because a set would sort
    // them.
    std::set<FastString> seen;
    for (const FastString& name : configuration.keys(group))
        if (seen.insert(name).second)
            names.push_back(name);

    const util::SharedPtr<plugin_common::ApplicationController> appctrl = plugin_common::ApplicationController::instance();
    ORU_ASSERT(appctrl);
    // Where the assertion does not stop the program, a missing controller or manager ends in an
    // empty list.
    if (!appctrl || !appctrl->filterModuleManager)
        return {};
    const util::SharedPtr<filtermodule::IFilterModule> module =
        appctrl->filterModuleManager->createFilterModule(FastString(VarnelFilterModuleManager::ModuleId));
    if (!module || !module->parameterModel())
        return {};
    ParameterModel& model = *module->parameterModel();

    // Presets first: choosing one rewrites the values of its stage, which the entries then refine.
    for (const FastString& name : names)
        if (isOneOf(name, kFirstPass))
            setInteger(model, configuration, group, name);
    for (const FastString& name : names) {
        if (isOneOf(name, kFirstPass) || isOneOf(name, kIgnored))
            continue;
        if (isOneOf(name, kIntegers))
            setInteger(model, configuration, group, name);
        else
            setFloat(model, configuration, group, name);
    }

    const int lacGroup = configuration.groupIndex(FastString(kLacGroup));
    // The curve group is optional; without it the module keeps its own curve. It is not enough by
    // itself, since the import is chosen by kGroup alone.
    if (lacGroup >= 0) {
        const filtering::LevelsAndCurvesData curve = readCurve(configuration, lacGroup);
        if (auto* value = dynamic_cast<pluginfilter::LacDataValue*>(model.findValue(FastString("lacdata"))))
            value->set(curve);
    }
    return {module};
}

} // namespace oru::varnel
