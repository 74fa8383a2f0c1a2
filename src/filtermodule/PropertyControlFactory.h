#pragma once
// Decides which control shows a parameter: an ordered list of creators, asked newest first; the
// first control made wins. Starts with the four built-in property-control creators; the
// application adds its own at start-up. GUI thread only.

#include "util/Function.h"
#include "util/SharedPtr.h"

#include <cstdint>
#include <vector>

namespace oru::gui {
class Widget;
}

namespace oru::filtermodule {

class ParameterBase;

// The control a parameter's description asks for (its controlType); other values get no built-in
// control.
enum class ControlKind : std::int32_t
{
    Automatic = 0,
    Slider = 1,
    DiscreteSlider = 2,
    ComboBox = 3,
    RadioButtons = 4,
    CheckBox = 5,
};

// A new control owned by the caller, or null when the creator does not serve the parameter.
using PropertyControlCreator = util::Function1<gui::Widget*, ParameterBase*>;
using ControlCreator = PropertyControlCreator;

class PropertyControlFactory
{
public:
    PropertyControlFactory(const PropertyControlFactory&) = delete;
    PropertyControlFactory& operator=(const PropertyControlFactory&) = delete;
    ~PropertyControlFactory();

    // Created with the built-in creators on first use.
    static util::SharedPtr<PropertyControlFactory> instance();
    // Drops the shared instance, so the next use starts with the built-in creators again; for tests.
    static void resetInstanceForTesting();

    // Appended; an empty function object is skipped when creating.
    void addCreator(const PropertyControlCreator& creator);
    // Null (reported) when no creator serves the parameter.
    gui::Widget* create(ParameterBase* parameter) const;

    // Earlier names of the two operations.
    void registerCreator(const PropertyControlCreator& creator) { addCreator(creator); }
    gui::Widget* createControl(ParameterBase* parameter) const { return create(parameter); }

private:
    PropertyControlFactory();

    std::vector<PropertyControlCreator> _creators;
};

gui::Widget* createPropertySlider(ParameterBase* parameter);
gui::Widget* createPropertyComboBox(ParameterBase* parameter);
gui::Widget* createPropertyRadioButtonGroup(ParameterBase* parameter);
gui::Widget* createPropertyCheckBox(ParameterBase* parameter);

} // namespace oru::filtermodule
