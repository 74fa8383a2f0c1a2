#pragma once
// The toning presets: 24 numbered entries in nine families, each writing the six toning values.

namespace oru::filtermodule {
struct ComboBoxControlInfo;
}

namespace oru::varnel {

struct ToningPresetValues
{
    float toningStrength = 0.0f;
    float toneHueLow = 30.0f;
    float toneStrengthLow = 0.0f;
    float toneHueBalance = 0.0f;
    float toneHueHigh = 50.0f;
    float toneStrengthHigh = 0.0f;
};

void addToningPresetEntries(filtermodule::ComboBoxControlInfo& info);

// Spacer and unknown values are logged and give the neutral preset (value 1).
ToningPresetValues toningPresetValues(int value);

} // namespace oru::varnel
