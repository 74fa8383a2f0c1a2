#pragma once
// Which panels of the conversion editor's side panel the user left collapsed, kept from one run to
// the next in the product configuration's "Sticky UI States" group. One instance per run, owned by
// the filter-module manager and shared by pointer with the module and its section builders.

#include "plugin/common/io/IStickyness.h"

#include <array>
#include <cstddef>

namespace oru::varnel {

class FilterUIStickyness : public IStickyness
{
public:
    // True means collapsed. The order is the order of loading and saving.
    enum Flag : int
    {
        CollapseMain = 0,
        CollapseMainBrightness,
        CollapseMainContrast,
        CollapseMainStructure,
        CollapseControlPoint,
        CollapseColorFilter,
        CollapseFilmTypes,
        CollapseStylizing,
        CollapseStylizingToning,
        CollapseStylizingVignette,
        CollapseStylizingBurningEdges,
        CollapseStylizingImageBorders,
        CollapseColorFilterDetails,
        CollapseFilmTypesGrain,
        CollapseFilmTypesSensitivity,
        CollapseFilmTypesLAC,
        CollapseControlPointListDetails,
        FlagCount
    };

    // Registers with the sticky list, so it must exist before the sticky states are loaded. Every
    // flag starts at its default.
    FilterUIStickyness();
    ~FilterUIStickyness() override;

    // Without a global configuration neither changes anything.
    void load();
    void save();

    void loadStickyState() override { load(); }
    void saveStickyState() override { save(); }

    bool flag(Flag f) const { return _flags[static_cast<std::size_t>(f)]; }
    void setFlag(Flag f, bool collapsed) { _flags[static_cast<std::size_t>(f)] = collapsed; }

    // The configuration key and the default of a flag.
    static const char* key(Flag f);
    static bool defaultValue(Flag f);

    static constexpr const char* groupName = "Sticky UI States";

private:
    std::array<bool, FlagCount> _flags;
};

} // namespace oru::varnel
