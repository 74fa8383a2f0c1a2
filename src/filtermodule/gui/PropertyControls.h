#pragma once
// The property controls: widgets bound to one model parameter through its description. The slider
// lives in PropertySlider.h; here are the combo box, the radio-button group, the check box and the
// host widget around whatever the shared factory makes for a parameter. Each keeps its connections
// and does not own its parameter, which must outlive it.

#include "filtermodule/Parameter.h"
#include "filtermodule/gui/PluginComboBox.h"
#include "filtermodule/gui/PropertySlider.h"
#include "gui/Checkbox.h"
#include "gui/FrameLayout.h"
#include "gui/ToggleButtonGroup.h"

#include <cstdint>
#include <vector>

namespace oru::filtermodule {

class PropertyComboBox : public PluginComboBox
{
public:
    explicit PropertyComboBox(Parameter<int>* parameter);
    ~PropertyComboBox() override;

    void onMenuAboutToOpen();
    void onMenuClosed();
    void onParameterValueChanged(int value);
    void onItemPicked(std::uint64_t index);
    void onItemHighlighted(std::uint64_t index);

    bool picked() const { return _picked; }

private:
    Parameter<int>* _parameter;
    bool _picked = false;
    std::vector<util::ScopedConnection> _connections;
};

class PropertyRadioButtonGroup : public gui::MultiToggleButtonGroup
{
public:
    explicit PropertyRadioButtonGroup(Parameter<int>* parameter);
    ~PropertyRadioButtonGroup() override;

    void onParameterValueChanged(int value);
    void onButtonChosen(std::size_t index);

private:
    Parameter<int>* _parameter;
    std::vector<util::ScopedConnection> _connections;
};

class PropertyCheckBox : public gui::Checkbox
{
public:
    // Meant for Parameter<bool> and Parameter<int>.
    explicit PropertyCheckBox(ParameterBase* parameter);
    ~PropertyCheckBox() override;

    void onParameterValueChanged(bool value);
    void onParameterValueChanged(int value);
    void onUserToggled(bool checked);

private:
    ParameterBase* _parameter;
    std::vector<util::ScopedConnection> _connections;
};

// Hosts the control that the shared factory makes for a parameter.
class PropertyControl : public gui::FrameLayout
{
public:
    explicit PropertyControl(ParameterBase* parameter);
    ~PropertyControl() override;

    // Null when no creator served the parameter.
    gui::Widget* control() const { return _control; }

    void setFocus() override;
    void focusEnteredSubtree() override;

    util::Signal<> focusEntered;

private:
    gui::Widget* _control = nullptr;
};

} // namespace oru::filtermodule
