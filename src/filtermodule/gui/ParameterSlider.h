#pragma once
// The side panel's controls bound to one parameter through its typed control information: a
// labelled slider for a float parameter with slider information, a combo box and a check box for
// int parameters with combo-box or check-box information. Without the matching information the
// creators fall back to the property controls.

#include "filtermodule/Parameter.h"
#include "filtermodule/gui/LabeledSlider.h"
#include "filtermodule/gui/PluginComboBox.h"
#include "filtermodule/gui/SliderMapping.h"
#include "gui/Checkbox.h"

#include <vector>

namespace oru::filtermodule {

namespace detail {

class ParameterSlider : public LabeledSlider
{
public:
    ParameterSlider(const SliderControlInfo& info, Parameter<float>* parameter);
    ~ParameterSlider() override;

    // Binds the slider (again) to a parameter with the given information.
    void bind(const SliderControlInfo& info, Parameter<float>* parameter);

    float toValue(float position) const { return _mapping.toValue(position); }
    float toPosition(float value) const { return _mapping.toPosition(value); }
    text::FastString valueText(float value) const;
    Parameter<float>* parameter() const { return _parameter; }

    void setFocus() override;

private:
    void followParameter(float value);
    void writeBack(double position);

    // Scale 1: without a position range the slider shows the value itself.
    SliderMapping _mapping{0.0f, 1.0f, 0.0f, 100.0f, 1.0f};
    text::FastString _unit;
    Parameter<float>* _parameter = nullptr;
    std::vector<util::ScopedConnection> _connections;
};

class ComboBox : public PluginComboBox
{
public:
    ComboBox(const ComboBoxControlInfo& info, Parameter<int>* parameter);
    ~ComboBox() override;

private:
    bool _chosen = false;
    Parameter<int>* _parameter;
    std::vector<util::ScopedConnection> _connections;
};

class Checkbox : public gui::Checkbox
{
public:
    Checkbox(const CheckboxControlInfo& info, Parameter<int>* parameter);
    ~Checkbox() override;

private:
    text::FastString _checkedText;
    text::FastString _uncheckedText;
    Parameter<int>* _parameter;
    std::vector<util::ScopedConnection> _connections;
};

} // namespace detail

// The text the side panel's slider for the parameter shows at the value: what a change made with
// that slider writes into the parameter's value text, so that a change made without it (a script)
// can write the same and its history row reads like a live one. A choice gives its label.
text::FastString sliderValueText(const ParameterBase& parameter, float value);

gui::Widget* createParameterSlider(ParameterBase* parameter);
// Null for a parameter that is not an int parameter.
gui::Widget* createParameterComboBox(ParameterBase* parameter);
gui::Widget* createParameterCheckbox(ParameterBase* parameter);
// Binds a parameter-bound slider to another parameter; a mismatch is reported and changes nothing.
void rebindParameterSlider(gui::Widget* widget, ParameterBase* parameter);

} // namespace oru::filtermodule
