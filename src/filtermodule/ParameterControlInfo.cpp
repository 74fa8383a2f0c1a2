/*
 * Supplies the default value of each kind of control, as text and, for sliders, as a number. The
 * clone overrides keep the concrete type when Parameter<T> copies its control info through a base
 * pointer. A reset calls applyDefault, whose base version parses the default text into the value.
 */
#include "filtermodule/ParameterControlInfo.h"

#include "assert/Assert.h"
#include "util/Value.h"

namespace oru::filtermodule {

ParameterControlInfo* ParameterControlInfo::clone() const { return new ParameterControlInfo(*this); }

text::FastString ParameterControlInfo::defaultValueText() const
{
    // A control info without a default of its own must not be asked for one.
    ORU_ASSERT(false);
    return text::FastString();
}

void ParameterControlInfo::applyDefault(util::ValueBase& value) const { value.fromString(defaultValueText()); }

SliderControlInfo* SliderControlInfo::clone() const { return new SliderControlInfo(*this); }

float SliderControlInfo::defaultValue() const
{
    // Single precision, in this order: stored defaults depend on the exact rounding.
    float span = valueMax - valueMin;
    // Maps the default position linearly onto the value range. With values -100 to 100, positions
    // 0 to 200 and default position 150, the result is 200 * 150 / 200 - 100 = 50. The two
    // position limits must differ, as their difference is the divisor.
    float offset = defaultPosition - positionMin;
    float positions = positionMax - positionMin;
    return span * offset / positions + valueMin;
}

text::FastString SliderControlInfo::defaultValueText() const
{
    return util::DefaultSerializationTraits<float>::toString(defaultValue());
}

ComboBoxControlInfo* ComboBoxControlInfo::clone() const { return new ComboBoxControlInfo(*this); }

text::FastString ComboBoxControlInfo::defaultValueText() const
{
    return util::DefaultSerializationTraits<int>::toString(defaultIndex);
}

CheckboxControlInfo* CheckboxControlInfo::clone() const { return new CheckboxControlInfo(*this); }

text::FastString CheckboxControlInfo::defaultValueText() const
{
    return text::FastString(defaultChecked ? "true" : "false");
}

void CheckboxControlInfo::applyDefault(util::ValueBase& value) const
{
    // A checkbox may edit an integer value, which gets 1 or 0 directly; other value types parse
    // "true" or "false".
    if (auto* v = dynamic_cast<util::Value<int>*>(&value)) {
        v->set(defaultChecked ? 1 : 0);
        return;
    }
    value.fromString(defaultValueText());
}

NoUiFloatControlInfo* NoUiFloatControlInfo::clone() const { return new NoUiFloatControlInfo(*this); }

text::FastString NoUiFloatControlInfo::defaultValueText() const
{
    return util::DefaultSerializationTraits<float>::toString(defaultValue);
}

} // namespace oru::filtermodule
