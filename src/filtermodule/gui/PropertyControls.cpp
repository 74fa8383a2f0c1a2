/*
 * Keeps a combo box, a radio-button group and a check box in step with one parameter each, and
 * wraps factory-made controls in a frame. Traffic runs both ways: a change of the typed value
 * arrives in onParameterValueChanged and moves the widget, while a user action goes to another
 * handler that writes the typed value only if it differs, so the two directions do not chase each
 * other. The combo box stretches one edit from the opening of its menu to the closing, while the
 * check box begins and finishes an edit within a single toggle.
 */
#include "filtermodule/gui/PropertyControls.h"

#include "assert/Assert.h"
#include "filtermodule/PropertyControlFactory.h"
#include "i18n/Translate.h"

namespace oru::filtermodule {

using text::FastString;

// ---------------------------------------------------------------------------------------------
// PropertyComboBox

PropertyComboBox::PropertyComboBox(Parameter<int>* parameter)
    : PluginComboBox(FastString("ZuComboBoxDark"), FastString("Button")), _parameter(parameter)
{
    setAutoSize(true);
    setMinimumSize(gui::GuiVec2(100.0, 18.0));
    setCaptionPart(FastString("ComboboxText"));

    // Not const, because the code below may write entries into the description.
    ParameterDescription& d = parameter->description();
    // Later controls of the same parameter find these entries in the description.
    if (d.entries.empty() && !d.choices.empty()) {
        for (const ParameterDescription::Choice& c : d.choices)
            d.entries.push_back(ParameterDescription::Entry{c.label, float(c.value), FastString(), FastString()});
    }
    // Items are added in entry order because the parameter's value is used unchanged as the item
    // index, here and in the handlers; the number stored in an entry plays no part in it.
    for (const ParameterDescription::Entry& e : d.entries) {
        addItem(i18n::translate(e.text), e.image, e.heading.empty() ? FastString() : i18n::translate(e.heading),
                e.heading.empty() ? 0.0 : 10.0, 2);
    }

    _connections.emplace_back(menuAboutToOpen.connect([this] { onMenuAboutToOpen(); }));
    _connections.emplace_back(menuClosed.connect([this](const bool&) { onMenuClosed(); }));
    _connections.emplace_back(
        parameter->typedValue().OnValueChange.connect([this](const int& v) { onParameterValueChanged(v); }));
    _connections.emplace_back(selectionChanged.connect([this](const std::uint64_t& i) { onItemPicked(i); }));
    // Only with applyOnChoice does moving through the open menu write the parameter; otherwise the
    // value waits for a real pick.
    if (d.applyOnChoice)
        _connections.emplace_back(
            highlightChanged.connect([this](const std::uint64_t& i) { onItemHighlighted(i); }));

    const int current = parameter->typedValue().value();
    setSelectedIndex(current);
    parameter->setValueText(itemText(current));
}

// The parameter outlives this widget and its signal holds a lambda that captures this, so the
// connection must end with the widget.
PropertyComboBox::~PropertyComboBox() { _connections.clear(); }

void PropertyComboBox::onMenuAboutToOpen()
{
    // A pick reported outside a menu session may have left the flag set; without this reset,
    // closing the menu untouched would count as a finished edit.
    _picked = false;
    _parameter->editBegin.emit();
}

void PropertyComboBox::onMenuClosed()
{
    // Each close emits exactly one of editFinished and editCancelled, as the counterpart of the
    // editBegin sent on opening.
    if (_picked) {
        _parameter->setValueText(itemText(_parameter->typedValue().value()));
        _parameter->editFinished.emit(_parameter);
    } else {
        // Highlighting may already have changed the value. This handler does not put the old one
        // back, it only reports the cancel.
        _parameter->editCancelled.emit();
    }
    _picked = false;
}

void PropertyComboBox::onParameterValueChanged(int value)
{
    _parameter->setValueText(itemText(value));
    setSelectedIndex(value);
}

void PropertyComboBox::onItemPicked(std::uint64_t index)
{
    // Set even when the picked item is the current one, so choosing it again still finishes the
    // edit.
    _picked = true;
    _parameter->setValueText(itemText(std::int64_t(index)));
    if (std::int64_t(index) != _parameter->typedValue().value())
        _parameter->typedValue().set(int(index));
}

void PropertyComboBox::onItemHighlighted(std::uint64_t index)
{
    // A highlight writes value and text just as a pick does, then withdraws the flag, so that
    // leaving the menu without choosing ends in editCancelled.
    onItemPicked(index);
    _picked = false;
}

// ---------------------------------------------------------------------------------------------
// PropertyRadioButtonGroup

PropertyRadioButtonGroup::PropertyRadioButtonGroup(Parameter<int>* parameter)
    : gui::MultiToggleButtonGroup(parameter->description().choices.size(), FastString("RadioButton"), false,
                                  FastString("Button")),
      _parameter(parameter)
{
    setAutoSize(true);
    const ParameterDescription& d = parameter->description();
    for (std::size_t i = 0; i < d.choices.size(); ++i) {
        gui::ToggleButtonGroupButton* b = button(i);
        b->setToolTip(d.choices[i].label);
        b->setAutoSize(true);
        b->setMetricsName(FastString("PropertyRadioButton"));
    }
    _connections.emplace_back(
        parameter->typedValue().OnValueChange.connect([this](const int& v) { onParameterValueChanged(v); }));
    _connections.emplace_back(currentChanged.connect([this](const std::size_t& i) { onButtonChosen(i); }));
    // Sets up the initial state through the normal handler. Should checking the button report back
    // to onButtonChosen, the index equals the value and nothing is written.
    onParameterValueChanged(parameter->typedValue().value());
}

PropertyRadioButtonGroup::~PropertyRadioButtonGroup() { _connections.clear(); }

void PropertyRadioButtonGroup::onParameterValueChanged(int value)
{
    // A value that is no entry leaves the buttons and the text as they are.
    const auto& choices = _parameter->description().choices;
    // The value is the index into the choices: with three of them 0 to 2 pass, while -1 and 3
    // return here.
    if (value < 0 || std::size_t(value) >= choices.size())
        return;
    _parameter->setValueText(choices[std::size_t(value)].label);
    button(std::size_t(value))->setChecked(true);
}

void PropertyRadioButtonGroup::onButtonChosen(std::size_t index)
{
    const auto& choices = _parameter->description().choices;
    if (index >= choices.size())
        return;
    _parameter->setValueText(choices[index].label);
    if (int(index) != _parameter->typedValue().value())
        _parameter->typedValue().set(int(index));
}

// ---------------------------------------------------------------------------------------------
// PropertyCheckBox

PropertyCheckBox::PropertyCheckBox(ParameterBase* parameter)
    : gui::Checkbox(FastString(), FastString("ZuCheckbox"), FastString("Checkbox"), true), _parameter(parameter)
{
    setAutoSize(true);
    setMinimumSize(gui::GuiVec2(18.0, 18.0));
    bool initial = false;
    // Either type can back the box. An int counts as checked when above 0, so 5 starts checked and
    // -1 unchecked.
    if (auto* b = parameterCast<bool>(parameter)) {
        _connections.emplace_back(
            b->typedValue().OnValueChange.connect([this](const bool& v) { onParameterValueChanged(v); }));
        initial = b->typedValue().value();
    } else if (auto* i = parameterCast<int>(parameter)) {
        _connections.emplace_back(
            i->typedValue().OnValueChange.connect([this](const int& v) { onParameterValueChanged(v); }));
        initial = i->typedValue().value() > 0;
    } else {
        ORU_ASSERT(false);
    }
    _connections.emplace_back(OnUserChecked.connect([this](const bool& c) { onUserToggled(c); }));
    setChecked(initial, true);
    const ParameterDescription& d = parameter->description();
    setCaption(i18n::translate(d.displayName));
    // A non-empty auxText2 takes the place of the display name.
    if (!d.auxText2.empty())
        setCaption(i18n::translate(d.auxText2));
    setToolTip(i18n::translate(d.auxText));
}

PropertyCheckBox::~PropertyCheckBox() { _connections.clear(); }

void PropertyCheckBox::onParameterValueChanged(bool value) { setChecked(value, true); }

// Without its own overload an int would convert to bool, and -1 would show as checked.
void PropertyCheckBox::onParameterValueChanged(int value) { setChecked(value > 0, true); }

void PropertyCheckBox::onUserToggled(bool checked)
{
    // One toggle is a whole edit, so begin and finish are both emitted here, even if the stored
    // value already matches.
    _parameter->editBegin.emit();
    if (auto* b = parameterCast<bool>(_parameter)) {
        if (b->typedValue().value() != checked)
            b->typedValue().set(checked);
    } else if (auto* i = parameterCast<int>(_parameter)) {
        // Compares with the number to be written, not with the checked state: a stored 5 becomes 1
        // when true arrives.
        if (i->typedValue().value() != (checked ? 1 : 0))
            i->typedValue().set(checked ? 1 : 0);
    } else {
        ORU_ASSERT(false);
    }
    const auto& choices = _parameter->description().choices;
    // Exactly two choices are read as the labels for off (0) and on (1); with another count the
    // value text stays as it was.
    if (choices.size() == 2)
        _parameter->setValueText(choices[checked ? 1 : 0].label);
    _parameter->editFinished.emit(_parameter);
}

// ---------------------------------------------------------------------------------------------
// PropertyControl

PropertyControl::PropertyControl(ParameterBase* parameter) : gui::FrameLayout(false, true)
{
    setAutoSize(true);
    // The factory may return null, which leaves the frame empty. Otherwise the frame takes
    // ownership and _control is only a plain pointer for access.
    _control = PropertyControlFactory::instance()->create(parameter);
    if (_control)
        setOwnedClient(_control);
}

PropertyControl::~PropertyControl() = default;

void PropertyControl::setFocus()
{
    if (_control)
        _control->setFocus();
}

void PropertyControl::focusEnteredSubtree() { focusEntered.emit(); }

} // namespace oru::filtermodule
