#pragma once
// Decides which control shows a parameter: an ordered registry of creators, asked newest first;
// the first control built wins. Starts with one creator per control kind. GUI thread only.

#include "util/Function.h"
#include "util/SharedPtr.h"

#include <vector>

namespace oru::gui {
class Widget;
}

namespace oru::filtermodule {

class ParameterBase;

// A new control owned by the caller, or null when the creator does not serve the parameter.
using ControlCreator = util::Function1<gui::Widget*, ParameterBase*>;

class PropertyControlFactory
{
public:
    PropertyControlFactory(const PropertyControlFactory&) = delete;
    PropertyControlFactory& operator=(const PropertyControlFactory&) = delete;
    ~PropertyControlFactory();

    // Created with the default creators on first use.
    static util::SharedPtr<PropertyControlFactory> instance();
    // Drops the shared instance; for tests.
    static void resetInstanceForTesting();

    void registerCreator(const ControlCreator& creator);
    // Null (reported) when no creator serves the parameter.
    gui::Widget* createControl(ParameterBase* parameter) const;

private:
    PropertyControlFactory();

    std::vector<ControlCreator> _creators;
};

gui::Widget* createPropertySlider(ParameterBase* parameter);
gui::Widget* createPropertyComboBox(ParameterBase* parameter);
gui::Widget* createPropertyRadioButtonGroup(ParameterBase* parameter);
gui::Widget* createPropertyCheckBox(ParameterBase* parameter);

} // namespace oru::filtermodule
