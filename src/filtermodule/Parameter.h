#pragma once
// Typed, observable model parameters. A parameter does not know its filter: the model that creates
// it connects the value's typed signal to whatever forwards the change.

#include "filtermodule/ParameterControlInfo.h"
#include "filtermodule/ParameterDescription.h"
#include "text/FastString.h"
#include "util/Signal.h"
#include "util/Value.h"

#include <cstring>
#include <memory>
#include <typeinfo>

namespace oru::filtermodule {

class ParameterBase
{
public:
    ParameterBase(const text::FastString& name, ParameterControlInfo* controlInfo);
    ParameterBase(const text::FastString& name, ParameterDescription description);
    ParameterBase(const ParameterBase&) = delete;
    ParameterBase& operator=(const ParameterBase&) = delete;
    virtual ~ParameterBase();

    virtual ParameterBase* clone() const = 0;
    // A detached parameter of the same type that holds this one's value exactly, where the value
    // text may round it; the undo history keeps these. The default is a full clone.
    virtual ParameterBase* cloneValue() const { return clone(); }
    // True when the other parameter, of the same type, holds the same value. The default compares
    // the value texts.
    virtual bool sameValue(const ParameterBase& other) const;
    virtual void resetToDefault();
    virtual text::FastString name() const { return _name; }
    virtual void setName(const text::FastString& name) { _name = name; }
    // The hint's display name when there is a hint, else the description's.
    virtual text::FastString displayName() const;
    virtual text::FastString label() const { return displayName(); }
    virtual text::FastString displayLabel() const { return label(); }
    virtual text::FastString auxText() const;
    virtual text::FastString auxText2() const;
    virtual text::FastString auxText3() const;
    virtual text::FastString valueText() const;
    virtual util::ValueBase& value() = 0;
    virtual const util::ValueBase& value() const = 0;

    // The texts a hint-less parameter's controls show as tool tip, caption and second caption.
    text::FastString toolTip() const { return auxText(); }
    text::FastString caption() const { return auxText2(); }
    text::FastString secondCaption() const { return auxText3(); }

    void setValueText(const text::FastString& text);
    const ParameterControlInfo* controlInfo() const { return _controlInfo.get(); }
    ParameterControlInfo* controlInfo() { return _controlInfo.get(); }
    ParameterDescription& description() { return _description; }
    const ParameterDescription& description() const { return _description; }

    util::Signal<> editBegin;
    util::Signal<ParameterBase*> editFinished;
    util::Signal<> editCancelled;
    util::Signal<> valueAboutToChange;
    util::Signal<> valueChanged;

protected:
    // Relays the value's signals; made first, so these relays run ahead of every later slot.
    void connectValueSignals(util::ValueBase& value);

    ParameterDescription _description;
    std::unique_ptr<ParameterControlInfo> _controlInfo;
    text::FastString _name;
    text::FastString _valueText;
};

template <class T, class Traits = util::DefaultSerializationTraits<T>>
class Parameter : public ParameterBase
{
public:
    using ValueType = util::Value<T, Traits>;

    Parameter(const text::FastString& name, ParameterControlInfo* controlInfo, const T& initial)
        : ParameterBase(name, controlInfo), _value(initial)
    {
        connectValueSignals(_value);
    }
    Parameter(const text::FastString& name, ParameterDescription description, const T& initial)
        : ParameterBase(name, std::move(description)), _value(initial)
    {
        connectValueSignals(_value);
    }
    ~Parameter() override = default;

    Parameter* clone() const override
    {
        if (_controlInfo)
            return new Parameter(_name, _controlInfo->clone(), _value.value());
        return new Parameter(_name, _description, _value.value());
    }

    Parameter* cloneValue() const override
    {
        return new Parameter(_name, ParameterDescription(), _value.value());
    }

    bool sameValue(const ParameterBase& other) const override
    {
        const auto* o = dynamic_cast<const Parameter*>(&other);
        return o ? util::ValueEquality<T>::equal(_value.value(), o->_value.value())
                 : ParameterBase::sameValue(other);
    }

    void resetToDefault() override
    {
        if (_controlInfo)
            _controlInfo->applyDefault(_value);
        else
            _description.applyDefault(_value);
    }

    ValueType& value() override { return _value; }
    const ValueType& value() const override { return _value; }
    ValueType& typedValue() { return _value; }
    const ValueType& typedValue() const { return _value; }

private:
    ValueType _value;
};

namespace detail {
// Type records first; names second, so that a type seen through another module still matches.
inline bool sameType(const std::type_info& a, const std::type_info& b)
{
    return a == b || std::strcmp(a.name(), b.name()) == 0;
}
} // namespace detail

// The parameter itself when its dynamic type is exactly Parameter<T>, else null.
template <class T>
Parameter<T>* parameterCast(ParameterBase* p)
{
    if (!p || !detail::sameType(typeid(*p), typeid(Parameter<T>)))
        return nullptr;
    return static_cast<Parameter<T>*>(p);
}

template <class T>
const Parameter<T>* parameterCast(const ParameterBase* p)
{
    return parameterCast<T>(const_cast<ParameterBase*>(p));
}

template <class T>
util::Value<T>* valueCast(util::ValueBase* v)
{
    if (!v || !detail::sameType(typeid(*v), typeid(util::Value<T>)))
        return nullptr;
    return static_cast<util::Value<T>*>(v);
}

template <class T>
const util::Value<T>* valueCast(const util::ValueBase* v)
{
    return valueCast<T>(const_cast<util::ValueBase*>(v));
}

// Builders used by the product's parameter list. The info passes to the parameter; the slot is
// connected to the value's typed signal.
Parameter<int>* makeComboParameter(const text::FastString& name, ComboBoxControlInfo* info,
                                   util::Function1<void, const int&> onChange);
Parameter<float>* makeSliderParameter(const text::FastString& name, SliderControlInfo* info,
                                      util::Function1<void, const float&> onChange);

// Value formatter of the control-point parameters: 0.255 -> "26%".
text::FastString percentText(double x);

} // namespace oru::filtermodule
