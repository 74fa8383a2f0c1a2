#include "filtermodule/PropertyControlFactory.h"

#include "assert/Assert.h"
#include "filtermodule/Parameter.h"
#include "filtermodule/gui/PropertyControls.h"

namespace oru::filtermodule {

using text::FastString;

namespace {

util::SharedPtr<PropertyControlFactory>& sharedFactory()
{
    static util::SharedPtr<PropertyControlFactory> factory;
    return factory;
}

// Plain dynamic type test: derived parameter classes count as well.
template <class T> Parameter<T>* asParameter(ParameterBase* p)
{
    return dynamic_cast<Parameter<T>*>(p);
}

int controlType(const ParameterBase* p)
{
    return p->description().controlType;
}

gui::Widget* slider(ParameterBase* p, gui::Widget* sliderWidget)
{
    auto make = propertyControlMakers().propertySlider;
    return make ? make(p, sliderWidget, FastString("ZuSlider"), FastString("ZuSliderThumb")) : nullptr;
}

} // namespace

gui::Widget* createPropertySlider(ParameterBase* parameter)
{
    if (dynamic_cast<const SliderControlInfo*>(parameter->controlInfo()))
        return slider(parameter, nullptr);
    const int type = controlType(parameter);
    if (type == 2) {
        auto discrete = propertyControlMakers().discreteSlider;
        gui::Widget* sliderWidget =
            discrete ? discrete(FastString("ZuSlider"), FastString("RoundSliderThumb"), FastString())
                     : nullptr;
        return slider(parameter, sliderWidget);
    }
    if (type == 1 || (type == 0 && asParameter<float>(parameter)))
        return slider(parameter, nullptr);
    return nullptr;
}

gui::Widget* createPropertyComboBox(ParameterBase* parameter)
{
    const int type = controlType(parameter);
    auto* p = asParameter<int>(parameter);
    // A combo box edits an integer; other value types are left to the next creator.
    if (!p)
        return nullptr;
    if (type == 3 || (type == 0 && !parameter->description().entries.empty())) {
        auto make = propertyControlMakers().propertyComboBox;
        return make ? make(p) : nullptr;
    }
    return nullptr;
}

gui::Widget* createPropertyRadioButtonGroup(ParameterBase* parameter)
{
    const int type = controlType(parameter);
    auto* p = asParameter<int>(parameter);
    if (!p)
        return nullptr;
    if (type == 4 || (type == 0 && !parameter->description().choices.empty())) {
        auto make = propertyControlMakers().propertyRadioButtonGroup;
        return make ? make(p) : nullptr;
    }
    return nullptr;
}

gui::Widget* createPropertyCheckBox(ParameterBase* parameter)
{
    const int type = controlType(parameter);
    if (type == 5 || (type == 0 && asParameter<bool>(parameter))) {
        auto make = propertyControlMakers().propertyCheckBox;
        return make ? make(parameter) : nullptr;
    }
    return nullptr;
}

PropertyControlFactory::PropertyControlFactory()
{
    registerCreator(ControlCreator(&createPropertySlider));
    registerCreator(ControlCreator(&createPropertyComboBox));
    registerCreator(ControlCreator(&createPropertyRadioButtonGroup));
    registerCreator(ControlCreator(&createPropertyCheckBox));
}

PropertyControlFactory::~PropertyControlFactory() = default;

util::SharedPtr<PropertyControlFactory> PropertyControlFactory::instance()
{
    auto& factory = sharedFactory();
    if (!factory)
        factory = util::SharedPtr<PropertyControlFactory>(new PropertyControlFactory);
    return factory;
}

void PropertyControlFactory::resetInstanceForTesting()
{
    sharedFactory().reset();
}

void PropertyControlFactory::registerCreator(const ControlCreator& creator)
{
    _creators.push_back(creator);
}

gui::Widget* PropertyControlFactory::createControl(ParameterBase* parameter) const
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
