#pragma once
// Vignette and burned-edge presets and the border-type choice. None of these combos has headings,
// so a value is the entry's position.

namespace oru::filtermodule {
struct ComboBoxControlInfo;
}

namespace oru::varnel {

struct VignettePresetValues
{
    float strength = 0.0f;
    float shape = 2.0f;
    float size = 50.0f;
    float centerX = 0.5f;
    float centerY = 0.5f;
};

// Strength, size and transition of one edge.
struct BurnEdgeValues
{
    float strength = 0.0f;
    float size = 0.0f;
    float transition = 0.0f;
};

struct BurnEdgesPresetValues
{
    BurnEdgeValues left;
    BurnEdgeValues right;
    BurnEdgeValues top;
    BurnEdgeValues bottom;
};

void addVignettePresetEntries(filtermodule::ComboBoxControlInfo& info);
void addBurnEdgesPresetEntries(filtermodule::ComboBoxControlInfo& info);
void addBorderTypeEntries(filtermodule::ComboBoxControlInfo& info);

// Values outside the table give the "Off" row.
VignettePresetValues vignettePresetValues(int value);
BurnEdgesPresetValues burnEdgesPresetValues(int value);

} // namespace oru::varnel
