#pragma once
// Control hints: how the editor shows a parameter and what its default is.

#include "text/FastString.h"

#include <cstdint>
#include <vector>

namespace oru::util {
class ValueBase;
}

namespace oru::filtermodule {

struct ParameterControlInfo
{
    ParameterControlInfo() = default;
    ParameterControlInfo(const ParameterControlInfo&) = default;
    ParameterControlInfo& operator=(const ParameterControlInfo&) = default;
    virtual ~ParameterControlInfo() = default;

    virtual ParameterControlInfo* clone() const;
    // The default in the text form of the parameter's value type.
    virtual text::FastString defaultValueText() const;
    text::FastString defaultValueAsString() const { return defaultValueText(); }

    virtual void applyDefault(util::ValueBase& value) const;

    text::FastString group;
    text::FastString displayName;
    // The display name as the program writes it, before translation: a script names the control
    // by it in every language. Empty when the display name is not translated.
    text::FastString englishDisplayName;
    uint8_t excludedFromUndo = false;
};

// Position scale [positionMin, positionMax] maps linearly onto the value range [valueMin, valueMax].
struct SliderControlInfo : ParameterControlInfo
{
    SliderControlInfo* clone() const override;
    text::FastString defaultValueText() const override;
    float defaultValue() const;

    int32_t precision = 0;
    float valueMin = 0.0f;
    float valueMax = 1.0f;
    float positionMin = 0.0f;
    float positionMax = 100.0f;
    float defaultPosition = 50.0f;
    text::FastString sliderStyle;
    text::FastString indicatorStyle;
    text::FastString unit = text::FastString("%");
    text::FastString caption;
    // The caption before translation (see englishDisplayName).
    text::FastString englishCaption;
    text::FastString secondCaption;
    text::FastString graphic;
    float keyStep = 1.0f;
    float largeKeyStep = 10.0f;
    text::FastString toolTip;
};

struct ComboBoxEntry
{
    text::FastString text;
    text::FastString secondText;
    text::FastString thirdText;

    bool operator==(const ComboBoxEntry&) const = default;
};

struct ComboBoxControlInfo : ParameterControlInfo
{
    ComboBoxControlInfo* clone() const override;
    text::FastString defaultValueText() const override;
    int32_t getDefaultIndex() const { return defaultIndex; }

    uint8_t previewOnHover = true;
    int32_t defaultIndex = 0;
    std::vector<ComboBoxEntry> entries;
};

struct CheckboxControlInfo : ParameterControlInfo
{
    CheckboxControlInfo* clone() const override;
    text::FastString defaultValueText() const override;
    // Check boxes sit on integer values: "true"/"false" must land as 1/0, or a reset would switch a
    // default-on box off.
    void applyDefault(util::ValueBase& value) const override;
    bool isDefaultChecked() const { return defaultChecked != 0; }

    uint8_t defaultChecked = false;
    text::FastString checkedText;
    text::FastString uncheckedText;
    text::FastString toolTip;
};

struct NoUiFloatControlInfo : ParameterControlInfo
{
    NoUiFloatControlInfo* clone() const override;
    text::FastString defaultValueText() const override;

    float defaultValue = 0.0f;
};

} // namespace oru::filtermodule
