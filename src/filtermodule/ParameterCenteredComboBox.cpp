/*
 * Wraps the combo box of a choice parameter in a frame that sizes itself and centres the box, and
 * gives null for other parameters.
 */
#include "filtermodule/ParameterCenteredComboBox.h"

#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterLabelComboBox.h"
#include "filtermodule/PropertyControlFactory.h"
#include "gui/Font.h"

namespace oru::filtermodule {

ParameterCenteredComboBox::ParameterCenteredComboBox(Parameter<int>* parameter)
{
    gui::Widget* comboBox = createPropertyComboBox(parameter);
    setAutoSize(true);
    // Its own size, centred both ways.
    setOwnedClient(comboBox, 5, 0, 10, 10, gui::AlignHCenter | gui::AlignVCenter);
}

ParameterCenteredComboBox::~ParameterCenteredComboBox() = default;

gui::Widget* createParameterCenteredComboBox(ParameterBase* parameter)
{
    // This test comes first because parameterCast yields null for other types and the constructor
    // passes its argument on unchecked.
    if (!isChoiceParameter(parameter))
        return nullptr;
    return new ParameterCenteredComboBox(parameterCast<int>(parameter));
}

} // namespace oru::filtermodule
