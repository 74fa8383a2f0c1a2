#pragma once
// The parameter controls (labelled slider, combo box, radio buttons, check box) and the discrete
// slider are made by the parameter controls and widget modules, which sit above the filter
// modules: they install their makers here. A maker that is not installed makes nothing.

#include "filtermodule/Parameter.h"
#include "text/FastString.h"

namespace oru::gui {
class Widget;
}

namespace oru::filtermodule {

struct PropertyControlMakers
{
    // A labelled slider editing the parameter; a null slider widget means the control's own.
    gui::Widget* (*propertySlider)(ParameterBase* parameter, gui::Widget* sliderWidget,
                                   const text::FastString& style,
                                   const text::FastString& thumbStyle) = nullptr;
    gui::Widget* (*propertyComboBox)(Parameter<int>* parameter) = nullptr;
    gui::Widget* (*propertyRadioButtonGroup)(Parameter<int>* parameter) = nullptr;
    // For a Parameter<bool> or a Parameter<int>.
    gui::Widget* (*propertyCheckBox)(ParameterBase* parameter) = nullptr;
    gui::Widget* (*discreteSlider)(const text::FastString& style, const text::FastString& thumbStyle,
                                   const text::FastString& text) = nullptr;
};

inline PropertyControlMakers& propertyControlMakers()
{
    static PropertyControlMakers makers;
    return makers;
}

} // namespace oru::filtermodule
