#pragma once
// A choice parameter shown as its label at the left and its combo box at the right. Its creator is
// registered with the property-control factory; it serves choice parameters with a label text.

#include "filtermodule/Parameter.h"
#include "gui/FrameLayout.h"

namespace oru::filtermodule {

class ParameterLabelComboBox : public gui::FrameLayout
{
public:
    explicit ParameterLabelComboBox(Parameter<int>* parameter);
    ~ParameterLabelComboBox() override;
};

// An int parameter of control kind 3, or of kind 0 with option labels.
bool isChoiceParameter(const ParameterBase* parameter);
// A new ParameterLabelComboBox for a choice parameter whose label text is not empty; else null.
gui::Widget* createParameterLabelComboBox(ParameterBase* parameter);

} // namespace oru::filtermodule
