#include "plugin/varnel/filtermodule/ParameterControl.h"

#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterControlInfo.h"
#include "filtermodule/ParameterModel.h"
#include "filtermodule/PropertyControlFactory.h"
#include "filtermodule/gui/ParameterSlider.h"

namespace oru::varnel {

gui::Widget* createParameterControl(const text::FastString& parameterName, const filtermodule::ParameterModel& model)
{
    using namespace filtermodule;
    for (ParameterBase* parameter : model.parameterList()) {
        if (!parameter || parameter->name() != parameterName)
            continue;
        const ParameterControlInfo* info = parameter->controlInfo();
        if (parameterCast<float>(parameter) && dynamic_cast<const SliderControlInfo*>(info))
            return createParameterSlider(parameter);
        if (parameterCast<int>(parameter) && dynamic_cast<const ComboBoxControlInfo*>(info))
            return createParameterComboBox(parameter);
        if (parameterCast<int>(parameter) && dynamic_cast<const CheckboxControlInfo*>(info))
            return createParameterCheckbox(parameter);
        auto factory = PropertyControlFactory::instance();
        return factory ? factory->create(parameter) : nullptr;
    }
    return nullptr;
}

} // namespace oru::varnel
