#pragma once
// The control a named parameter makes for itself: the labelled parameter slider of a float
// parameter with slider information, the combo box or check box of an int parameter with combo-box
// or check-box information, otherwise the property control.

#include "text/FastString.h"

namespace oru::filtermodule {
class ParameterModel;
}

namespace oru::gui {
class Widget;
}

namespace oru::varnel {

// Null when the model has no parameter of that name; the caller owns the control.
gui::Widget* createParameterControl(const text::FastString& parameterName, const filtermodule::ParameterModel& model);

} // namespace oru::varnel
