/*
 * Couples a labelled slider to a float or int parameter. Two number spaces are in play, parameter
 * values and slider positions, and _mapping converts between them. The constructor settles
 * mapping, unit and look first, because the range, the default, the start value and the value text
 * are all computed from them. Afterwards a user's change goes through onUserValueChanged into the
 * parameter, and a change of the parameter goes through onParameterValueChanged back to the thumb.
 */
#include "filtermodule/gui/PropertySlider.h"

#include "assert/Assert.h"
#include "filtermodule/Parameter.h"
#include "i18n/Translate.h"
#include "text/Format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace oru::filtermodule {

using text::FastString;

namespace {

// Case-sensitive, and a name equal to the prefix matches too.
bool startsWith(const FastString& name, const char* prefix)
{
    return std::strncmp(name.c_str(), prefix, std::strlen(prefix)) == 0;
}

// First matching prefix wins.
const char* lookForName(const FastString& name)
{
    // No prefix here begins another, so the order has no effect yet; a longer variant of an
    // existing prefix would have to stand before it. For example, "hueShift" takes
    // "ZuSliderRainbow".
    static const struct
    {
        const char* prefix;
        const char* part;
    } table[] = {
        {"hue", "ZuSliderRainbow"},
        {"brightness", "ZuSliderBrightness"},
        {"contrast", "ZuSliderContrast"},
        {"saturation", "ZuSliderSaturation"},
        {"warmth", "ZuSliderWarmth"},
        {"temperature", "ZuSliderWarmth"},
        {"light_temperature", "ZuSliderWarmthFlipped"},
        {"tint", "SliderTint"},
    };
    for (const auto& row : table)
        if (startsWith(name, row.prefix))
            return row.part;
    // Null tells the constructor to keep the slider part it was given.
    return nullptr;
}

// The value of a float or int parameter as a float; false for other types.
bool currentValue(ParameterBase* p, float& value)
{
    if (auto* f = parameterCast<float>(p)) {
        value = f->typedValue().value();
        return true;
    }
    if (auto* i = parameterCast<int>(p)) {
        value = float(i->typedValue().value());
        return true;
    }
    // The output is left untouched here, which is why callers set it to 0 beforehand.
    return false;
}

} // namespace

// Every matching row overrides the ones before it.
FastString unitForName(const FastString& name)
{
    FastString unit("%");
    // The two bytes are the degree sign in UTF-8.
    if (startsWith(name, "rotation") || startsWith(name, "hue"))
        unit = FastString("\xC2\xB0");
    if (startsWith(name, "light_temperature"))
        unit = FastString("K");
    if (startsWith(name, "grainSliderStrength"))
        unit = FastString();
    return unit;
}

PropertySlider::PropertySlider(ParameterBase* parameter, gui::Slider* slider, const FastString& sliderPart,
                               const FastString& thumbPart)
    : LabeledSlider(slider, sliderPart, thumbPart, FastString(), 0.0f, 1.0f, 0.0f, 0, FastString("%"), FastString()),
      _parameter(parameter)
{
    setAutoSize(true);
    setMargins(0, 0, 2, 2);

    if (auto* f = parameterCast<float>(parameter)) {
        _propertyConnections.emplace_back(
            f->typedValue().OnValueChange.connect([this](const float& v) { onParameterValueChanged(v); }));
    } else if (auto* i = parameterCast<int>(parameter)) {
        _propertyConnections.emplace_back(
            i->typedValue().OnValueChange.connect([this](const int& v) { onParameterValueChanged(v); }));
    } else {
        ORU_ASSERT(false);
    }
    _propertyConnections.emplace_back(_userValueChanged.connect([this](const double& p) { onUserValueChanged(p); }));
    // The drag signals frame the edit, so the many value changes of one drag lie between a single
    // editBegin and editFinished.
    _propertyConnections.emplace_back(_dragStarted.connect([parameter] { parameter->editBegin.emit(); }));
    _propertyConnections.emplace_back(_dragFinished.connect([parameter] { parameter->editFinished.emit(parameter); }));

    const ParameterDescription& d = parameter->description();
    if (const auto* info = dynamic_cast<const SliderControlInfo*>(parameter->controlInfo())) {
        ORU_ASSERT(info == nullptr);
        // The description is not read; the slider still maps the information's own ranges, so
        // that it edits the parameter within them.
        _mapping.scale = 1.0f;
        // If the information has no position range either, the scale of 1 makes the position equal
        // the value.
        _mapping.valueMinimum = info->valueMin;
        _mapping.valueMaximum = info->valueMax;
        _mapping.positionMinimum = info->positionMin;
        _mapping.positionMaximum = info->positionMax;
    } else {
        // With displayMin below displayMax the value range is stretched onto that range; otherwise
        // the scale counts, so a scale of 100 puts 0.25 at position 25.
        _mapping.scale = d.displayScale;
        _mapping.valueMinimum = d.minValue[0];
        _mapping.valueMaximum = d.maxValue[0];
        _mapping.positionMinimum = d.displayMin;
        _mapping.positionMaximum = d.displayMax;
        _unit = d.unit;
        _captionCopy = d.displayName;
        const FastString name = parameter->name();
        // Only hueStyle lets the name choose the look; a name without a table row keeps the part
        // passed in.
        if (d.hueStyle) {
            if (const char* part = lookForName(name))
                setSliderPart(FastString(part));
        }
        // The word "undefined" is the marker for a missing unit. An empty unit is a valid choice
        // and stays empty.
        if (_unit == FastString("undefined"))
            _unit = unitForName(name);
    }
    setUnit(_unit);
    setPrecision(d.precision);

    const bool hasEntries = !d.choices.empty();
    // The two asserts state one rule: a parameter has either a value range or a list of choices.
    // Choices go with equal limits, since their range is derived from the list further down.
    if (_mapping.valueMaximum == _mapping.valueMinimum && !hasEntries)
        ORU_ASSERT(_mapping.valueMaximum != _mapping.valueMinimum);
    if (_mapping.valueMaximum != _mapping.valueMinimum && hasEntries)
        ORU_ASSERT(_mapping.valueMaximum == _mapping.valueMinimum);

    float current = 0.0f;
    currentValue(parameter, current);
    // Choices replace the range by their indices, so position and value coincide: four choices
    // give 0 to 3, and index 2 stands at 2. A single choice makes both ends 0, which is no linear
    // range, and then the scale of 1 applies.
    if (d.components == 0 && hasEntries) {
        const float last = float(d.choices.size() - 1);
        _mapping.positionMinimum = 0.0f;
        _mapping.positionMaximum = last;
        _mapping.scale = 1.0f;
        _mapping.valueMinimum = 0.0f;
        _mapping.valueMaximum = last;
        // A value outside the entries shows the nearest entry, where the slider stands too.
        long index = long(std::trunc(current));
        // With four choices a value of 7 gives index 3 and a value of -2 gives index 0.
        index = std::max(0L, std::min(index, long(d.choices.size()) - 1));
        showTextInsteadOfValue(d.choices[size_t(index)].label);
    }
    // The slider works in positions, so both limits are converted, and only after the choices have
    // had their say on the mapping.
    setRange(toSlider(_mapping.valueMinimum), toSlider(_mapping.valueMaximum));

    // The default text is parsed into a clone, so the live parameter neither changes nor signals.
    // Without a default text the value held by the clone serves as the default.
    std::unique_ptr<ParameterBase> copy(parameter->clone());
    if (copy) {
        if (!d.defaultValueAsString.empty())
            copy->value().fromString(d.defaultValueAsString);
        float defaultValue = 0.0f;
        if (currentValue(copy.get(), defaultValue))
            setDefaultValue(toSlider(defaultValue));
    }

    // The conversions are used as a pair, since text shown through one has to be read back through
    // the other.
    if (!d.toDisplay.empty() && !d.fromDisplay.empty()) {
        Conversion to = d.toDisplay;
        Conversion from = d.fromDisplay;
        setConversions(to, from);
    }

    setValue(toSlider(current), true);
    parameter->setValueText(formatValue(current));

    setCaption(i18n::translate(d.displayName));
    if (!d.auxText2.empty())
        setCaption(i18n::translate(d.auxText2));
    // Comes after the choice label was set, so that this fixed text wins over it.
    if (!d.auxText3.empty())
        showTextInsteadOfValue(i18n::translate(d.auxText3));
    setToolTip(i18n::translate(d.auxText));
    setSteps(d.keyStep, d.largeKeyStep);
}

PropertySlider::~PropertySlider() { _propertyConnections.clear(); }

FastString PropertySlider::formatValue(float value) const
{
    // Value texts are in position units: with a scale of 100 and the unit "%", 0.25 reads as 25%.
    return sliderPositionText(toSlider(value), precision(), _unit);
}

void PropertySlider::onParameterValueChanged(double value)
{
    const ParameterDescription& d = _parameter->description();
    if (!d.choices.empty()) {
        const long index = long(std::trunc(value));
        const long count = long(d.choices.size());
        // Too large an index is a programming error, while a negative one passes the assert; in
        // both cases the label is left alone and setValue below still runs.
        ORU_ASSERT(index < count);
        if (index >= 0 && index < count) {
            showTextInsteadOfValue(d.choices[size_t(index)].label);
            _parameter->setValueText(d.choices[size_t(index)].label);
        }
    }
    setValue(toSlider(float(value)), true);
}

void PropertySlider::onUserValueChanged(double position)
{
    // Converting back in single precision can land slightly beyond a limit, so the value is
    // clamped before it is stored.
    const float v = _mapping.clampValue(fromSlider(float(position)));
    // The text is written before the value, so listeners of the value change find it up to date;
    // for choices, onParameterValueChanged can then replace it by the label.
    _parameter->setValueText(formatValue(v));
    if (auto* f = parameterCast<float>(_parameter))
        f->typedValue().set(v);
    else if (auto* i = parameterCast<int>(_parameter))
        i->typedValue().set(int(std::trunc(v)));
}

void PropertySlider::setFocus() { focusSlider(); }

} // namespace oru::filtermodule
