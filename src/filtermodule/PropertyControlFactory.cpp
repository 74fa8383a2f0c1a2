/*
 * Chooses the widget for a parameter by the control kind in its description and by its value type.
 * An explicit kind points to one built-in creator, while the automatic kind lets the value type,
 * the entries and the choices decide. Because create walks the list from the back, a creator added
 * later can take over parameters that a built-in one would serve. The built-in creators use the
 * parameter without a null test.
 */
#include "filtermodule/PropertyControlFactory.h"

#include "assert/Assert.h"
#include "filtermodule/Parameter.h"
#include "filtermodule/gui/PropertyControls.h"
#include "gui/Slider.h"

namespace oru::filtermodule {

using text::FastString;

namespace {

util::SharedPtr<PropertyControlFactory>& sharedFactory()
{
    static util::SharedPtr<PropertyControlFactory> factory;
    return factory;
}

// The enum has a fixed underlying type, so any int32 converts; a value such as 9 simply matches
// none of the kind tests below.
ControlKind controlKind(const ParameterBase* p) { return ControlKind(p->description().controlType); }

} // namespace

gui::Widget* createPropertySlider(ParameterBase* parameter)
{
    const FastString part("ZuSlider");
    const FastString thumb("ZuSliderThumb");
    // Slider hints are tested before the kind, so called directly this makes a slider even for
    // kind ComboBox. In the factory an int parameter of that kind has already gone to the combo
    // box creator, which is asked earlier.
    if (dynamic_cast<const SliderControlInfo*>(parameter->controlInfo()))
        return new PropertySlider(parameter, nullptr, part, thumb);
    const ControlKind kind = controlKind(parameter);
    if (kind == ControlKind::DiscreteSlider)
        return new PropertySlider(parameter, new gui::DiscreteSlider(part, FastString("RoundSliderThumb"), FastString()),
                                  part, thumb);
    if (kind == ControlKind::Slider || (kind == ControlKind::Automatic && parameterCast<float>(parameter)))
        return new PropertySlider(parameter, nullptr, part, thumb);
    // An automatic int parameter without slider hints, entries or choices ends here and gets no
    // built-in control.
    return nullptr;
}

gui::Widget* createPropertyComboBox(ParameterBase* parameter)
{
    const ControlKind kind = controlKind(parameter);
    auto* p = parameterCast<int>(parameter);
    // The combo box edits an index; for any other value type the next creator decides.
    if (!p)
        return nullptr;
    if (kind == ControlKind::ComboBox || (kind == ControlKind::Automatic && !parameter->description().entries.empty()))
        return new PropertyComboBox(p);
    return nullptr;
}

gui::Widget* createPropertyRadioButtonGroup(ParameterBase* parameter)
{
    const ControlKind kind = controlKind(parameter);
    auto* p = parameterCast<int>(parameter);
    if (!p)
        return nullptr;
    if (kind == ControlKind::RadioButtons || (kind == ControlKind::Automatic && !parameter->description().choices.empty()))
        return new PropertyRadioButtonGroup(p);
    return nullptr;
}

gui::Widget* createPropertyCheckBox(ParameterBase* parameter)
{
    const ControlKind kind = controlKind(parameter);
    // The explicit kind takes any value type; the automatic kind takes bool alone.
    if (kind == ControlKind::CheckBox || (kind == ControlKind::Automatic && parameterCast<bool>(parameter)))
        return new PropertyCheckBox(parameter);
    return nullptr;
}

PropertyControlFactory::PropertyControlFactory()
{
    // The order here is the reverse of the order of asking: check box, radio buttons, combo box,
    // slider. An automatic int parameter with both choices and entries therefore becomes a radio
    // button group.
    addCreator(PropertyControlCreator(&createPropertySlider));
    addCreator(PropertyControlCreator(&createPropertyComboBox));
    addCreator(PropertyControlCreator(&createPropertyRadioButtonGroup));
    addCreator(PropertyControlCreator(&createPropertyCheckBox));
}

PropertyControlFactory::~PropertyControlFactory() = default;

util::SharedPtr<PropertyControlFactory> PropertyControlFactory::instance()
{
    auto& factory = sharedFactory();
    if (!factory)
        factory = util::SharedPtr<PropertyControlFactory>(new PropertyControlFactory);
    return factory;
}

// Whoever still holds the shared pointer keeps the old factory; only later calls of instance build
// a new one.
void PropertyControlFactory::resetInstanceForTesting() { sharedFactory().reset(); }

void PropertyControlFactory::addCreator(const PropertyControlCreator& creator) { _creators.push_back(creator); }

gui::Widget* PropertyControlFactory::create(ParameterBase* parameter) const
{
    for (auto it = _creators.rbegin(); it != _creators.rend(); ++it) {
        if (it->empty())
            continue;
        if (gui::Widget* control = (*it)(parameter))
            return control;
    }
    ORU_ASSERT(false);
    return nullptr;
}

} // namespace oru::filtermodule
