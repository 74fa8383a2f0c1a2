/*
 * Implements the type-independent part of a parameter and the builders for combo and slider
 * parameters. A parameter is made either with a control info or with a description, and the text
 * getters choose their source by whether the control info is set. Parameter<T> holds the value and
 * calls connectValueSignals from its constructor, so a change of the value also reaches listeners
 * of the parameter.
 */
#include "filtermodule/Parameter.h"

#include "assert/Assert.h"
#include "math/Vec.h"

#include <cstdint>

namespace oru::filtermodule {

ParameterBase::ParameterBase(const text::FastString& name, ParameterControlInfo* controlInfo)
    : _controlInfo(controlInfo), _name(name)
{
}

ParameterBase::ParameterBase(const text::FastString& name, ParameterDescription description)
    : _description(std::move(description)), _name(name)
{
}

ParameterBase::~ParameterBase() = default;

// Reaching this is a programming error; Parameter<T> overrides it with a reset that goes through
// the control info or the description.
void ParameterBase::resetToDefault() { ORU_ASSERT(false); }

bool ParameterBase::sameValue(const ParameterBase& other) const
{
    // Values that differ only beyond the digits of their text count as equal here. Parameter<T>
    // compares the values themselves and comes here only when the other parameter is of another
    // type.
    return value().toString() == other.value().toString();
}

text::FastString ParameterBase::displayName() const
{
    return _controlInfo ? _controlInfo->displayName : _description.displayName;
}

text::FastString ParameterBase::auxText() const
{
    return _controlInfo ? text::FastString() : _description.auxText;
}

text::FastString ParameterBase::auxText2() const
{
    return _controlInfo ? text::FastString() : _description.auxText2;
}

text::FastString ParameterBase::auxText3() const
{
    return _controlInfo ? text::FastString() : _description.auxText3;
}

text::FastString ParameterBase::valueText() const
{
    return _controlInfo ? _valueText : _description.valueText;
}

void ParameterBase::setValueText(const text::FastString& text)
{
    // The text must go to the same place valueText reads it from, or the getter would return a
    // stale one.
    if (_controlInfo)
        _valueText = text;
    else
        _description.valueText = text;
}

void ParameterBase::connectValueSignals(util::ValueBase& value)
{
    // The relays die with the value, which the parameter owns: the raw this is safe.
    value.OnChange.connect([this] { valueChanged.emit(); });
    value.OnBeforeChange.connect([this] { valueAboutToChange.emit(); });
}

Parameter<int>* makeComboParameter(const text::FastString& name, ComboBoxControlInfo* info,
                                   util::Function1<void, const int&> onChange)
{
    // The info must not be null, as its default is read here. The parameter takes ownership of it,
    // and the caller owns the parameter.
    auto* p = new Parameter<int>(name, info, info->defaultIndex);
    p->typedValue().OnValueChange.connect(std::move(onChange));
    return p;
}

Parameter<float>* makeSliderParameter(const text::FastString& name, SliderControlInfo* info,
                                      util::Function1<void, const float&> onChange)
{
    auto* p = new Parameter<float>(name, info, info->defaultValue());
    p->typedValue().OnValueChange.connect(std::move(onChange));
    return p;
}

text::FastString percentText(double x)
{
    double p = x * 100.0;
    // The cast cuts towards zero, so half is added away from zero first: -0.255 gives -25.5, then
    // -26.0, and "-26%". The percentage must fit in an int32_t.
    auto n = static_cast<int32_t>(p >= 0 ? p + 0.5 : p - 0.5);
    return text::FastString::fromInt(n) + text::FastString("%");
}

template class Parameter<int>;
template class Parameter<float>;
template class Parameter<bool>;
template class Parameter<text::FastString>;
template class Parameter<math::GenVec<float, 2>>;
template class Parameter<math::GenVec<float, 3>>;
template class Parameter<math::GenVec<float, 4>>;

} // namespace oru::filtermodule
