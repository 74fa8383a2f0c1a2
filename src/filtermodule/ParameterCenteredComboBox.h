#pragma once
// A choice parameter shown as its combo box alone, centred. Its creator is registered with the
// property-control factory before the labelled one, so it serves the choice parameters without a
// label text.

#include "filtermodule/Parameter.h"
#include "gui/FrameLayout.h"

namespace oru::filtermodule {

class ParameterCenteredComboBox : public gui::FrameLayout
{
public:
    explicit ParameterCenteredComboBox(Parameter<int>* parameter);
    ~ParameterCenteredComboBox() override;
};

// A new ParameterCenteredComboBox for a choice parameter; else null.
gui::Widget* createParameterCenteredComboBox(ParameterBase* parameter);

} // namespace oru::filtermodule
