#pragma once
// The labelled slider bound to a float or int parameter through the parameter's description: maps
// values to positions (linear or by a scale), takes its look and unit from the parameter's name
// when the description leaves them open, and shows label texts instead of numbers for enumerated
// values.

#include "filtermodule/gui/LabeledSlider.h"
#include "filtermodule/gui/SliderMapping.h"

#include <vector>

namespace oru::gui {
class Slider;
}

namespace oru::filtermodule {

class ParameterBase;

// The unit of a value text whose description leaves it "undefined", by the start of the parameter's
// name: degrees for rotations and hues, kelvin for light temperatures, none for the grain strength,
// else per cent. Sliders and the values shown on the image use it alike.
text::FastString unitForName(const text::FastString& name);

class PropertySlider : public LabeledSlider
{
public:
    // A null slider means the labelled slider's own.
    PropertySlider(ParameterBase* parameter, gui::Slider* slider, const text::FastString& sliderPart,
                   const text::FastString& thumbPart);
    ~PropertySlider() override;

    float toSlider(float value) const { return _mapping.toPosition(value); }
    float fromSlider(float position) const { return _mapping.toValue(position); }
    text::FastString formatValue(float value) const;
    const text::FastString& unit() const { return _unit; }

    void onParameterValueChanged(double value);
    void onUserValueChanged(double position);

    void setFocus() override;

private:
    ParameterBase* _parameter;
    text::FastString _captionCopy;
    std::vector<util::ScopedConnection> _propertyConnections;
    SliderMapping _mapping{0.0f, 0.0f, 0.0f, 0.0f, 100.0f};
    text::FastString _unit;
};

} // namespace oru::filtermodule
