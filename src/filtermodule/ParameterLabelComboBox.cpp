/*
 * Builds a row for an int parameter with choices, a translated caption beside a combo box.
 * createParameterLabelComboBox tests the parameter first and answers null for what it does not
 * serve; the constructor relies on that test and uses the parameter unchecked.
 */
#include "filtermodule/ParameterLabelComboBox.h"

#include "filtermodule/Parameter.h"
#include "filtermodule/PropertyControlFactory.h"
#include "gui/Font.h"
#include "gui/Label.h"
#include "i18n/Translate.h"

namespace oru::filtermodule {

namespace {
constexpr std::int32_t kControlAutomatic = 0;
constexpr std::int32_t kControlComboBox = 3;
} // namespace

bool isChoiceParameter(const ParameterBase* parameter)
{
    if (!parameter || !parameterCast<int>(parameter))
        return false;
    const ParameterDescription& d = parameter->description();
    // Kind 3 qualifies even without entries, kind 0 needs at least one, and kind 4 is refused
    // whatever entries it has.
    return d.controlType == kControlComboBox || (d.controlType == kControlAutomatic && !d.entries.empty());
}

ParameterLabelComboBox::ParameterLabelComboBox(Parameter<int>* parameter)
{
    // Not null for a parameter that passed isChoiceParameter, because createPropertyComboBox
    // accepts the same value type and kinds.
    gui::Widget* comboBox = createPropertyComboBox(parameter);
    auto* label = new gui::Label("ZuSliderLabelFont", gui::ColorRGBAf(0, 0, 0, 1));
    label->setCaption(i18n::translate(parameter->label()));
    label->setFontStyle("ZuSliderLabelFont");
    label->setStyleName("ZuSliderLabel");
    label->setTextStyle(4);
    label->setAutoSize(true);
    setAutoSize(true);
    // The label keeps its own width at the left, centred vertically; the box sits at the right.
    setOwnedClient(label, 5, 0, 0, 0, gui::AlignLeft | gui::AlignVCenter);
    addOwned(comboBox, Right, 5, 0, 10, 10, 0);
}

ParameterLabelComboBox::~ParameterLabelComboBox() = default;

gui::Widget* createParameterLabelComboBox(ParameterBase* parameter)
{
    if (!isChoiceParameter(parameter) || parameter->label().empty())
        return nullptr;
    return new ParameterLabelComboBox(parameterCast<int>(parameter));
}

} // namespace oru::filtermodule
