/*
 * Connects a slider, a combo box and a check box to one parameter in both directions: a change of
 * the parameter moves the control, and a user action writes the value and its display text back.
 * Drags, menu choices and clicks are framed by the parameter's editBegin and editFinished or
 * editCancelled signals. The handlers sit in the control's _connections and use raw pointers, so
 * the parameter has to outlive the binding. The create functions pick the bound control when the
 * control information matches and fall back to a property control otherwise.
 */
#include "filtermodule/gui/ParameterSlider.h"

#include "assert/Assert.h"
#include "filtermodule/PropertyControlFactory.h"
#include "filtermodule/gui/PropertySlider.h"
#include "text/Format.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace oru::filtermodule {

using text::FastString;

namespace detail {

namespace {

FastString sliderPartOf(const SliderControlInfo& info)
{
    return info.sliderStyle.empty() ? FastString("ZuSlider") : info.sliderStyle;
}

} // namespace

// The range and unit handed to the base are placeholders; bind overwrites them at once from the
// information.
ParameterSlider::ParameterSlider(const SliderControlInfo& info, Parameter<float>* parameter)
    : LabeledSlider(sliderPartOf(info), FastString("ZuSliderThumb"), info.graphic, 0.0f, 1.0f, 0.0f, 0, FastString("%"),
                    FastString())
{
    bind(info, parameter);
}

// Disconnects before the members and the base go, so no signal reaches a half-destroyed slider.
ParameterSlider::~ParameterSlider() { _connections.clear(); }

void ParameterSlider::bind(const SliderControlInfo& info, Parameter<float>* parameter)
{
    _mapping.valueMinimum = info.valueMin;
    _mapping.valueMaximum = info.valueMax;
    _mapping.positionMinimum = info.positionMin;
    _mapping.positionMaximum = info.positionMax;
    _unit = info.unit;
    _parameter = parameter;

    setMargins(0, 0, 2, 2);
    setSliderPart(sliderPartOf(info));
    // Without a position range the slider shows the value itself, so it spans the value range.
    if (_mapping.isLinear())
        setRange(_mapping.positionMinimum, _mapping.positionMaximum);
    else
        setRange(_mapping.valueMinimum, _mapping.valueMaximum);
    setUnit(_unit);
    setPrecision(info.precision);
    setToolTip(info.toolTip);
    setSteps(info.keyStep, info.largeKeyStep);
    setCaption(info.caption);
    if (!info.indicatorStyle.empty())
        setFill(true, info.indicatorStyle);
    if (!info.secondCaption.empty())
        showTextInsteadOfValue(info.secondCaption);
    setDefaultValue(info.defaultPosition);

    // The old handlers must go before new ones are added; a rebound slider would otherwise still
    // follow the previous parameter and report its drags there.
    _connections.clear();
    _connections.emplace_back(
        parameter->typedValue().OnValueChange.connect([this](const float& v) { followParameter(v); }));
    _connections.emplace_back(_userValueChanged.connect([this](const double& x) { writeBack(x); }));
    _connections.emplace_back(_dragStarted.connect([parameter] { parameter->editBegin.emit(); }));
    _connections.emplace_back(_dragFinished.connect([parameter] { parameter->editFinished.emit(parameter); }));

    // Done last, because toPosition needs the new mapping and the slider needs its new range.
    setValue(toPosition(parameter->typedValue().value()), true);
}

FastString ParameterSlider::valueText(float value) const
{
    return sliderPositionText(toPosition(value), precision(), _unit);
}

void ParameterSlider::setFocus() { focusSlider(); }

void ParameterSlider::followParameter(float value) { setValue(toPosition(value), true); }

// The text is set before the value, so a listener of OnValueChange already finds the text that
// belongs to the new value. An unchanged value is not set again, though its text is still written.
void ParameterSlider::writeBack(double position)
{
    const float v = _mapping.clampValue(toValue(float(position)));
    _parameter->setValueText(valueText(v));
    if (v != _parameter->typedValue().value())
        _parameter->typedValue().set(v);
}

ComboBox::ComboBox(const ComboBoxControlInfo& info, Parameter<int>* parameter)
    : PluginComboBox(FastString("ZuComboBoxDark"), FastString("ComboBox")), _parameter(parameter)
{
    setAutoSize(true);
    setMinimumSize(gui::GuiVec2(100.0, 18.0));
    setCaptionPart(FastString("ComboboxText"));
    // The parameter's int is a menu position, and a third text makes addItem put a gap row first.
    // With entries A and B where B has a third text, the rows are A 0, gap 1, B 2, so choosing B
    // stores 2.
    for (const ComboBoxEntry& e : info.entries)
        addItem(e.text, e.secondText, e.thirdText, e.thirdText.empty() ? 0.0 : 10.0, 2);
    const int current = parameter->typedValue().value();
    setSelectedIndex(current);
    parameter->setValueText(itemText(current));

    _connections.emplace_back(menuAboutToOpen.connect([this] {
        // The arrow keys also set _chosen while the menu is closed; that earlier choice must not
        // make a cancelled menu look finished.
        _chosen = false;
        _parameter->editBegin.emit();
    }));
    _connections.emplace_back(menuClosed.connect([this](const bool&) {
        if (_chosen) {
            _parameter->setValueText(itemText(_parameter->typedValue().value()));
            _parameter->editFinished.emit(_parameter);
        } else {
            // Closing without a choice reports a cancelled edit. Putting back a value that a hover
            // preview has set is left to the listeners.
            _parameter->editCancelled.emit();
        }
        _chosen = false;
    }));
    _connections.emplace_back(parameter->typedValue().OnValueChange.connect([this](const int& i) {
        _parameter->setValueText(itemText(i));
        // setSelectedIndex emits nothing, so following the parameter does not come back as a new
        // choice.
        setSelectedIndex(i);
    }));
    auto choose = [this](std::uint64_t i) {
        _chosen = true;
        _parameter->setValueText(itemText(std::int64_t(i)));
        if (std::int64_t(i) != _parameter->typedValue().value())
            _parameter->typedValue().set(int(i));
    };
    _connections.emplace_back(selectionChanged.connect([choose](const std::uint64_t& i) { choose(i); }));
    if (info.previewOnHover) {
        _connections.emplace_back(highlightChanged.connect([this, choose](const std::uint64_t& i) {
            // A hover writes the value as a choice does, but the flag is taken back, so leaving
            // the menu afterwards still counts as cancelled.
            choose(i);
            _chosen = false;
        }));
    }
}

ComboBox::~ComboBox() { _connections.clear(); }

Checkbox::Checkbox(const CheckboxControlInfo& info, Parameter<int>* parameter)
    : gui::Checkbox(FastString(), FastString("ZuCheckbox"), FastString("Checkbox"), true),
      _checkedText(info.checkedText), _uncheckedText(info.uncheckedText), _parameter(parameter)
{
    setAutoSize(true);
    setMinimumSize(gui::GuiVec2(18.0, 18.0));
    setCaption(info.displayName);
    setToolTip(info.toolTip);
    _connections.emplace_back(
        parameter->typedValue().OnValueChange.connect([this](const int& v) { setChecked(v > 0, true); }));
    // One click is a complete edit: begin, value, text, finish. A value above 0 shows as checked,
    // but a click stores exactly 1 or 0. With both texts empty the value text is left as it is.
    _connections.emplace_back(OnUserChecked.connect([this](const bool& c) {
        _parameter->editBegin.emit();
        if (_parameter->typedValue().value() != (c ? 1 : 0))
            _parameter->typedValue().set(c ? 1 : 0);
        if (!_checkedText.empty() || !_uncheckedText.empty())
            _parameter->setValueText(c ? _checkedText : _uncheckedText);
        _parameter->editFinished.emit(_parameter);
    }));
    setChecked(parameter->typedValue().value() > 0, true);
}

Checkbox::~Checkbox() { _connections.clear(); }

} // namespace detail

FastString sliderValueText(const ParameterBase& parameter, float value)
{
    // As the slider the creators make for the parameter maps and shows it.
    if (const auto* info = dynamic_cast<const SliderControlInfo*>(parameter.controlInfo())) {
        const SliderMapping mapping{info->valueMin, info->valueMax, info->positionMin, info->positionMax, 1.0f};
        return sliderPositionText(mapping.toPosition(value), info->precision, info->unit);
    }
    const ParameterDescription& d = parameter.description();
    if (!d.choices.empty()) {
        // Truncated, then clamped into the list: with three choices 1.9 gives index 1, 7 gives 2
        // and -1 gives 0.
        const long last = long(d.choices.size()) - 1;
        return d.choices[std::size_t(std::max(0L, std::min(long(std::trunc(value)), last)))].label;
    }
    const SliderMapping mapping{d.minValue[0], d.maxValue[0], d.displayMin, d.displayMax, d.displayScale};
    // The unit text "undefined" counts as no unit, so one is looked up by the parameter's name.
    const FastString unit = d.unit == FastString("undefined") ? unitForName(parameter.name()) : d.unit;
    return sliderPositionText(mapping.toPosition(value), d.precision, unit);
}

gui::Widget* createParameterSlider(ParameterBase* parameter)
{
    auto* p = parameterCast<float>(parameter);
    const auto* info = parameter ? dynamic_cast<const SliderControlInfo*>(parameter->controlInfo()) : nullptr;
    // Both are needed: a float parameter with other control information, or with none, gets the
    // property slider.
    if (p && info)
        return new detail::ParameterSlider(*info, p);
    return createPropertySlider(parameter);
}

gui::Widget* createParameterComboBox(ParameterBase* parameter)
{
    auto* p = parameterCast<int>(parameter);
    // The int check comes first, so the property combo box is reached only by int parameters
    // without combo-box information.
    if (!p)
        return nullptr;
    if (const auto* info = dynamic_cast<const ComboBoxControlInfo*>(parameter->controlInfo()))
        return new detail::ComboBox(*info, p);
    return createPropertyComboBox(parameter);
}

gui::Widget* createParameterCheckbox(ParameterBase* parameter)
{
    auto* p = parameterCast<int>(parameter);
    const auto* info = parameter ? dynamic_cast<const CheckboxControlInfo*>(parameter->controlInfo()) : nullptr;
    if (p && info)
        return new detail::Checkbox(*info, p);
    return createPropertyCheckBox(parameter);
}

void rebindParameterSlider(gui::Widget* widget, ParameterBase* parameter)
{
    auto* slider = dynamic_cast<detail::ParameterSlider*>(widget);
    auto* p = parameterCast<float>(parameter);
    const auto* info = parameter ? dynamic_cast<const SliderControlInfo*>(parameter->controlInfo()) : nullptr;
    if (!slider || !p || !info) {
        ORU_ASSERT(false);
        return;
    }
    slider->bind(*info, p);
}

} // namespace oru::filtermodule
