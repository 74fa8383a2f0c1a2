/*
 * Checks a recorded setting before it is used. parseRecordedSetting turns the text into an XML
 * document, checkRecordedFilterState compares the numeric parameters of each filter module with
 * the ranges in the module's model, and checkRecordedValues looks for non-finite numbers in a
 * plain configuration. Damage is reported by throwing RecordedSettingError, whereas a number that
 * is merely out of range is clamped in the configuration and described in a returned note.
 */
#include "plugin/common/host_integration/photoshop/RecordedSetting.h"

#include "debug/Log.h"
#include "filtermodule/FilterModuleXMLConfiguration.h"
#include "filtermodule/IFilterModule.h"
#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterControlInfo.h"
#include "filtermodule/ParameterModel.h"
#include "plugin/common/io/Configuration.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace oru::photoshop {

using text::FastString;

namespace {

// Created once, on first use, and kept for the life of the process. With it the decimal sign is a
// point whatever locale the host has set.
locale_t cLocale()
{
    static const locale_t loc = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}

// The whole text as one finite number (blanks around it allowed); false for anything else.
bool readNumber(const FastString& text, double& value)
{
    const std::string s = text.toStdString();
    const char* begin = s.c_str();
    char* end = nullptr;
    value = ::strtod_l(begin, &end, cLocale());
    // Nothing was consumed, so the text is empty, blank or does not start with a number.
    if (end == begin)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    // Left-over text such as the x in "12x" fails, and so do "nan", "inf" and numbers too large
    // for a double, which strtod_l returns as infinity.
    return *end == '\0' && std::isfinite(value);
}

// Whole numbers are cut towards zero and written without a decimal point. Others are narrowed to
// float first, so 0.1 held as a float prints as 0.1 and not as 0.10000000149011612.
std::string shortest(double value, bool integral)
{
    if (integral)
        return std::to_string(static_cast<long long>(value));
    char buffer[48];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value));
    // to_chars adds no terminating zero, so the string is built from the end pointer.
    return std::string(buffer, result.ptr);
}

// Makes recorded text fit for a message: at most 40 bytes and three dots, with control characters
// such as line breaks turned into blanks.
std::string quoted(const FastString& text)
{
    std::string s = text.toStdString();
    if (s.size() > 40)
        s = s.substr(0, 40) + "...";
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and the letters
    // of UTF-8 text would be blanked too.
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    return "'" + s + "'";
}

// The values the editor lets the user choose: a slider's value range, a list's entries, a check
// box's two states, else the range the bound filter declares. False when nothing bounds it.
bool rangeOf(const filtermodule::ParameterBase& parameter, double& low, double& high, bool& integral)
{
    const auto* info = parameter.controlInfo();
    if (const auto* slider = dynamic_cast<const filtermodule::SliderControlInfo*>(info)) {
        low = std::min(slider->valueMin, slider->valueMax);
        high = std::max(slider->valueMin, slider->valueMax);
        // A slider leaves integral as the caller set it, and one whose two ends are equal counts
        // as unbounded.
        return low < high;
    }
    if (const auto* list = dynamic_cast<const filtermodule::ComboBoxControlInfo*>(info)) {
        if (list->entries.empty())
            return false;
        // A list's value is its row in the drop-down, and the list puts a gap row before every
        // entry under a heading: that numbering is what settings and presets store.
        size_t rows = list->entries.size();
        // Five entries of which two have a heading take 7 rows, so the valid values are 0 to 6.
        for (const filtermodule::ComboBoxEntry& entry : list->entries)
            rows += entry.thirdText.empty() ? 0 : 1;
        low = 0;
        high = double(rows - 1);
        integral = true;
        return true;
    }
    if (dynamic_cast<const filtermodule::CheckboxControlInfo*>(info)) {
        low = 0;
        high = 1;
        integral = true;
        return true;
    }
    const auto& d = parameter.description();
    // Written as a negated comparison so that a NaN limit also means there is no range.
    if (d.components != 1 || !(d.minValue[0] < d.maxValue[0]))
        return false;
    low = d.minValue[0];
    high = d.maxValue[0];
    integral = integral || d.integral;
    return true;
}

} // namespace

xml::XmlDocument parseRecordedSetting(const FastString& text)
{
    // An empty document is taken as the sign that parsing failed.
    xml::XmlDocument document = xml::XmlDocument::fromString(text);
    if (document.empty())
        throw RecordedSettingError("the recorded setting is damaged: it is cut short or not a complete XML document");
    return document;
}

// Works on the configuration in place and adds one note per changed value. A throw can leave
// earlier entries already clamped, so the configuration should not be used after one.
std::vector<std::string> checkRecordedFilterState(plugin_common::FilterModuleXMLConfiguration& configuration,
                                                  const ModuleFactory& factory)
{
    std::vector<std::string> notes;
    const auto& ids = configuration.filterIds();
    if (ids.empty())
        throw RecordedSettingError("the recorded setting holds no filter module");
    for (size_t i = 0; i < ids.size(); ++i) {
        const FastString& id = ids[i];
        // An empty factory makes each filter id count as unknown.
        util::SharedPtr<filtermodule::IFilterModule> module = factory ? factory(id) : nullptr;
        if (!module)
            throw RecordedSettingError("the recorded setting names an unknown filter module " + quoted(id));
        const auto model = module->parameterModel();
        for (const auto& entry : configuration.filterParameters(i)) {
            const bool isFloat = entry->valueType == "float";
            if (!isFloat && entry->valueType != "int")
                continue;
            double value = 0;
            if (!readNumber(entry->value, value))
                throw RecordedSettingError("the recorded setting's parameter " + quoted(entry->name) + " of " +
                                           quoted(id) + " is not a number: " + quoted(entry->value));
            const filtermodule::ParameterBase* parameter = nullptr;
            if (model)
                for (const filtermodule::ParameterBase* p : model->parameterList())
                    if (p->name() == entry->name)
                        parameter = p;
            if (!parameter)
                continue; // the serializer reports names the module does not have
            double low = 0, high = 0;
            // The recorded type gives the first guess; rangeOf can turn it to true but never back
            // to false.
            bool integral = !isFloat;
            if (!rangeOf(*parameter, low, high, integral))
                continue;
            if (value >= low && value <= high)
                continue;
            // With a range of 0 to 100, an int recorded as 150 becomes "100". Values inside the
            // range keep their recorded text untouched.
            const double clamped = value < low ? low : high;
            const std::string text = shortest(clamped, integral);
            notes.push_back("the recorded setting's " + entry->name.toStdString() + " = " + entry->value.toStdString() +
                            " is out of its range " + shortest(low, integral) + " to " +
                            shortest(high, integral) + "; " + text + " is used");
            entry->value = FastString(text);
        }
    }
    return notes;
}

void checkRecordedValues(const plugin_common::Configuration& configuration)
{
    using plugin_common::Configuration;
    for (const FastString& group : configuration.groupNames()) {
        for (const FastString& key : configuration.keys(group)) {
            // Each key is read both as a single number and as an array. The defaults, 0 and an
            // empty array, pass the test, so a key that yields just these is accepted.
            bool finite = std::isfinite(configuration.getFloat(group, key, 0.0f));
            for (float v : configuration.getFloatArray(group, key, {}))
                finite = finite && std::isfinite(v);
            if (!finite)
                throw RecordedSettingError("the recorded setting's value " + quoted(key) + " of " + quoted(group) +
                                           " is not a number");
        }
    }
}

} // namespace oru::photoshop
