#pragma once
// The description of a parameter: a copy of the bound filter parameter's declaration, its display
// settings and its default as text. Plain, copyable, public fields.

#include "text/FastString.h"
#include "util/Function.h"

#include <cstdint>
#include <vector>

namespace oru::util {
class ValueBase;
}

namespace oru::filtermodule {

struct ParameterDescription
{
    struct Entry
    {
        text::FastString text;
        float value = 0.0f;
        text::FastString heading;
        text::FastString image;
    };

    struct Choice
    {
        text::FastString label;
        int32_t value = 0;
    };

    using Formatter = util::Function1<text::FastString, double>;
    using Conversion = util::Function1<double, double>;

    // Sets the value from defaultValueAsString (asserts when that is empty).
    void applyDefault(util::ValueBase& value) const;

    // Declaration of the filter parameter.
    text::FastString name;
    uint64_t components = 0;
    float value[4] = {0, 0, 0, 0};
    float minValue[4] = {0, 0, 0, 0};
    float maxValue[4] = {0, 0, 0, 0};
    float defaultValue[4] = {0, 0, 0, 0};
    uint8_t integral = false;

    text::FastString valueText;
    text::FastString displayName;
    text::FastString auxText;

    // Stepping.
    float displayHint = 25.0f;
    float keyStep = 1.0f;
    float largeKeyStep = 10.0f;
    int32_t displayIndex = -1;
    uint8_t collapsible = false;
    Formatter formatValue;

    // Generic slider.
    int32_t precision = 0;
    float displayScale = 100.0f;
    float displayMin = 0.0f;
    float displayMax = 0.0f;
    text::FastString unit = text::FastString("undefined");
    text::FastString auxText2;
    text::FastString auxText3;
    uint8_t hueStyle = true;
    Conversion toDisplay;
    Conversion fromDisplay;

    std::vector<Entry> entries;
    int32_t applyOnChoice = 1;
    std::vector<Choice> choices;
    text::FastString defaultValueAsString;
    int32_t controlType = 0;
    int32_t serializable = 1;
};

} // namespace oru::filtermodule
