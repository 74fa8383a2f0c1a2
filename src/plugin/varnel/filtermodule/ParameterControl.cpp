/*
 * Turns a parameter's name into a control bound to that parameter. The model's list is searched in
 * order, and the first match chooses the control by its value type and its control information
 * together. The control is registered for help before it is handed to the caller.
 */
#include "plugin/varnel/filtermodule/ParameterControl.h"

#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterControlInfo.h"
#include "filtermodule/ParameterModel.h"
#include "filtermodule/PropertyControlFactory.h"
#include "filtermodule/gui/ParameterSlider.h"
#include "plugin/varnel/filtermodule/ControlHelp.h"

namespace oru::varnel {

gui::Widget* createParameterControl(const text::FastString& parameterName, const filtermodule::ParameterModel& model)
{
    using namespace filtermodule;
    for (ParameterBase* parameter : model.parameterList()) {
        if (!parameter || parameter->name() != parameterName)
            continue;
        const ParameterControlInfo* info = parameter->controlInfo();
        gui::Widget* control = nullptr;
        // Both tests must hold: an int parameter with slider information falls through to the
        // property control.
        if (parameterCast<float>(parameter) && dynamic_cast<const SliderControlInfo*>(info)) {
            control = createParameterSlider(parameter);
        } else if (parameterCast<int>(parameter) && dynamic_cast<const ComboBoxControlInfo*>(info)) {
            control = createParameterComboBox(parameter);
        } else if (parameterCast<int>(parameter) && dynamic_cast<const CheckboxControlInfo*>(info)) {
            control = createParameterCheckbox(parameter);
        } else {
            // Without a factory the result is null, so a null return can also mean a known
            // parameter for which no control could be made.
            auto factory = PropertyControlFactory::instance();
            control = factory ? factory->create(parameter) : nullptr;
        }
        registerControlHelp(control, parameterHelpId(parameterName), parameter->displayName());
        return control;
    }
    return nullptr;
}

} // namespace oru::varnel
