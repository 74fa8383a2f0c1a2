/*
 * Remembers which sections and groups of the side panel are collapsed. The flags start from the
 * defaults in one table; load replaces them from the application's configuration and save writes
 * them back under the same keys.
 */
#include "plugin/varnel/filtermodule/FilterUIStickyness.h"

#include "plugin/common/core/GlobalConfiguration.h"

namespace oru::varnel {

namespace {

// A row is found by its flag's number, so the rows must stand in the order of the Flag values.
struct FlagEntry
{
    const char* key;
    bool defaultValue;
};

// "Birghtness" is how earlier versions spelled the key in users' files.
constexpr FlagEntry flagTable[FilterUIStickyness::FlagCount] = {
    {"CollapseMain", false},
    {"CollapseMainBirghtness", true},
    {"CollapseMainContrast", true},
    {"CollapseMainStructure", true},
    {"CollapseControlPoint", false},
    {"CollapseColorFilter", false},
    {"CollapseFilmTypes", true},
    {"CollapseStylizing", true},
    {"CollapseStylizingToning", true},
    {"CollapseStylizingVignette", true},
    {"CollapseStylizingBurningEdges", true},
    {"CollapseStylizingImageBorders", true},
    {"CollapseColorFilterDetails", true},
    {"CollapseFilmTypesGrain", true},
    {"CollapseFilmTypesSensitivity", true},
    {"CollapseFilmTypesLAC", true},
    {"CollapseControlPointListDetails", true},
};

} // namespace

FilterUIStickyness::FilterUIStickyness()
{
    for (int i = 0; i < FlagCount; ++i)
        _flags[static_cast<std::size_t>(i)] = flagTable[i].defaultValue;
}

FilterUIStickyness::~FilterUIStickyness() = default;

// A flag outside the table gives an empty string, not null.
const char* FilterUIStickyness::key(Flag f)
{
    return f >= 0 && f < FlagCount ? flagTable[f].key : "";
}

bool FilterUIStickyness::defaultValue(Flag f)
{
    return f >= 0 && f < FlagCount && flagTable[f].defaultValue;
}

// Without a configuration the flags keep their present values; a key that is not stored takes its
// default.
void FilterUIStickyness::load()
{
    auto configuration = plugin_common::GlobalConfiguration::Instance().lock();
    if (!configuration)
        return;
    const text::FastString group(groupName);
    for (int i = 0; i < FlagCount; ++i)
        _flags[static_cast<std::size_t>(i)] =
            configuration->getBool(group, text::FastString(flagTable[i].key), flagTable[i].defaultValue);
}

// Writes each flag, even one still at its default. Without a configuration nothing is stored.
void FilterUIStickyness::save()
{
    auto configuration = plugin_common::GlobalConfiguration::Instance().lock();
    if (!configuration)
        return;
    const text::FastString group(groupName);
    // The application's own sticky state registered earlier and creates the group.
    for (int i = 0; i < FlagCount; ++i)
        configuration->setBool(group, text::FastString(flagTable[i].key), _flags[static_cast<std::size_t>(i)], false);
}

} // namespace oru::varnel
