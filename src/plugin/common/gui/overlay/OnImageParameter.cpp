/*
 * Keeps a value of one or two components both as a fraction and as an absolute number within a
 * range, and signals listeners when a setter changes it. Limits are stored as fractions, so they
 * scale with the range, and changing them sends the current value through SetPercentage again.
 * BeginValueChange and FinishValueChange bracket an edit and must alternate. The free functions at
 * the end apply the same fraction mapping to filter-module parameters and compose the text shown
 * for their values.
 */
#include "plugin/common/gui/overlay/OnImageParameter.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "exception/Exception.h"
#include "filtermodule/Parameter.h"
#include "filtermodule/gui/PropertySlider.h"
#include "text/Format.h"

#include <algorithm>
#include <cmath>

namespace oru::plugin_common {

namespace {

// NaN passes through because v is the first argument of std::max and comparisons with NaN are
// false. The setters rely on this when they test the clamped result with isnan.
float clampf(float v, float lo, float hi)
{
    return std::min(std::max(v, lo), hi);
}

} // namespace

// Maps 15 in the range 10..30 to 0.25, and 40 to 1.
float percentageFromAbsolute(float value, float minimum, float maximum)
{
    if (minimum > maximum) {
        ORU_ASSERT_MSG(false, "invalid range for absolute value given");
        return 0.0f;
    }
    // An empty range has no meaningful fraction, and the division below would be by zero.
    if (minimum == maximum)
        return 0.0f;
    return clampf((value - minimum) / (maximum - minimum), 0.0f, 1.0f);
}

// The inverse mapping: 0.25 of 10..30 is 15, and 1.5 is held at 30. For a reversed range the
// fraction itself comes back after the assert.
float absoluteFromPercentage(float percentage, float minimum, float maximum)
{
    if (minimum > maximum) {
        ORU_ASSERT_MSG(false, "invalid range for absolute value given");
        return percentage;
    }
    return clampf(minimum + percentage * (maximum - minimum), minimum, maximum);
}

template <int N>
OnImageParameter<N>::OnImageParameter()
{
    for (int i = 0; i < N; ++i) {
        component(rangeMax_, i) = 1.0f;
        component(limitMax_, i) = 1.0f;
    }
    // Derives the absolute value at once, so both forms agree before the first setter runs.
    recomputeAbsolute();
}

template <int N>
OnImageParameter<N>::~OnImageParameter() = default;

// Treats the fractions as the source and overwrites the absolute values. It emits nothing;
// signalling is left to the caller.
template <int N>
void OnImageParameter<N>::recomputeAbsolute()
{
    for (int i = 0; i < N; ++i)
        component(absolute_, i) =
            absoluteFromPercentage(component(percentage_, i), component(rangeMin_, i), component(rangeMax_, i));
}

// Handles components one after another, so a listener of the first runs before the second is
// stored. With limits 0.2..0.8, an input of 1 is stored as 0.8, and repeating the call emits
// nothing.
template <int N>
void OnImageParameter<N>::SetPercentage(const Vector& percentage)
{
    for (int i = 0; i < N; ++i) {
        const float p = clampf(component(percentage, i), component(limitMin_, i), component(limitMax_, i));
        // Skipping equal values stops a listener that writes the same value back from looping;
        // skipping NaN keeps it out of the stored state.
        if (p == component(percentage_, i) || std::isnan(p))
            continue;
        component(percentage_, i) = p;
        recomputeAbsolute();
        percentageChanged_[i].emit(p);
    }
}

// Flips within 0..1 first, and the limits then apply to the flipped number: 0.3 becomes 0.7, or
// 0.6 if that is the upper limit.
template <int N>
void OnImageParameter<N>::SetInvertedPercentage(const Vector& percentage)
{
    Vector v;
    for (int i = 0; i < N; ++i)
        component(v, i) = 1.0f - clampf(component(percentage, i), 0.0f, 1.0f);
    SetPercentage(v);
}

// Here the absolute value is the source and is stored as clamped, without a round trip through the
// fraction that could alter it. With range 10..30 and limits 0..0.5, an input of 25 is stored as
// 20 with fraction 0.5.
template <int N>
void OnImageParameter<N>::SetAbsoluteValue(const Vector& value)
{
    const Vector lo = GetAbsoluteLimitMin();
    const Vector hi = GetAbsoluteLimitMax();
    for (int i = 0; i < N; ++i) {
        const float v = clampf(component(value, i), component(lo, i), component(hi, i));
        if (v == component(absolute_, i) || std::isnan(v))
            continue;
        component(absolute_, i) = v;
        // The fractions must be refreshed before the signal, which carries one of them.
        for (int j = 0; j < N; ++j)
            component(percentage_, j) =
                percentageFromAbsolute(component(absolute_, j), component(rangeMin_, j), component(rangeMax_, j));
        percentageChanged_[i].emit(component(percentage_, i));
    }
}

template <int N>
typename OnImageParameter<N>::Vector OnImageParameter<N>::GetInvertedPercentage() const
{
    Vector v;
    for (int i = 0; i < N; ++i)
        component(v, i) = 1.0f - clampf(component(percentage_, i), 0.0f, 1.0f);
    return v;
}

template <int N>
void OnImageParameter<N>::SetAbsoluteRange(const Vector& minimum, const Vector& maximum)
{
    for (int i = 0; i < N; ++i) {
        if (component(minimum, i) > component(maximum, i)) {
            ORU_ASSERT_MSG(false, "invalid absolute Range given");
            return;
        }
        component(rangeMin_, i) = component(minimum, i);
        component(rangeMax_, i) = component(maximum, i);
    }
    recomputeAbsolute();
}

// Computed on demand, so it follows the current range: a limit of 0.2 in 10..30 gives 14.
template <int N>
typename OnImageParameter<N>::Vector OnImageParameter<N>::GetAbsoluteLimitMin() const
{
    Vector v;
    for (int i = 0; i < N; ++i)
        component(v, i) =
            absoluteFromPercentage(component(limitMin_, i), component(rangeMin_, i), component(rangeMax_, i));
    return v;
}

template <int N>
typename OnImageParameter<N>::Vector OnImageParameter<N>::GetAbsoluteLimitMax() const
{
    Vector v;
    for (int i = 0; i < N; ++i)
        component(v, i) =
            absoluteFromPercentage(component(limitMax_, i), component(rangeMin_, i), component(rangeMax_, i));
    return v;
}

// The limits are converted with the range in force now, so set the range first. 50..150 within
// 0..200 is kept as 0.25..0.75, and a later range of 0..100 turns that into 25..75. Bounds outside
// the range are held at its ends.
template <int N>
void OnImageParameter<N>::LimitAbsoluteValueRange(const Vector& minimum, const Vector& maximum)
{
    for (int i = 0; i < N; ++i) {
        if (component(minimum, i) > component(maximum, i)) {
            ORU_LOG(debug::LogError, "LimitAbsoluteValueRange(): Invalid range given.");
            return;
        }
        component(limitMin_, i) =
            percentageFromAbsolute(component(minimum, i), component(rangeMin_, i), component(rangeMax_, i));
        component(limitMax_, i) =
            percentageFromAbsolute(component(maximum, i), component(rangeMin_, i), component(rangeMax_, i));
    }
    // Pulls a value that now lies outside the limits back in and signals it. Passing the member
    // itself works because each component is read before it is written.
    SetPercentage(percentage_);
}

template <int N>
void OnImageParameter<N>::LimitPercentageRange(const Vector& minimum, const Vector& maximum)
{
    for (int i = 0; i < N; ++i) {
        const float lo = component(minimum, i);
        const float hi = component(maximum, i);
        if (lo > hi) {
            ORU_ASSERT_MSG(false, "invalid percentage limit given");
            return;
        }
        // Written as a negated test so that NaN, which the lo > hi check lets through, is refused
        // too.
        if (!(lo >= 0.0f && lo <= 1.0f && hi >= 0.0f && hi <= 1.0f)) {
            ORU_ASSERT_MSG(false, "percentage must be between 0.0 and 1.0");
            return;
        }
    }
    // Stored only after every component has passed, so a refused call leaves the old limits whole.
    limitMin_ = minimum;
    limitMax_ = maximum;
    SetPercentage(percentage_);
}

// Clamps to the limits in force now and leaves the current value alone. ResetToDefault clamps
// again through SetPercentage, so limits narrowed later still hold.
template <int N>
void OnImageParameter<N>::SetDefaultPercentage(const Vector& percentage)
{
    for (int i = 0; i < N; ++i)
        component(default_, i) = clampf(component(percentage, i), component(limitMin_, i), component(limitMax_, i));
}

template <int N>
void OnImageParameter<N>::ResetToDefault()
{
    SetPercentage(default_);
}

// Edits do not nest: a second call before FinishValueChange is logged and ignored. The setters do
// not consult changeOpen_, so values can also change outside such a bracket.
template <int N>
void OnImageParameter<N>::BeginValueChange()
{
    if (changeOpen_) {
        ORU_LOG(debug::LogError, "Tried to start a value change more than once!");
        return;
    }
    changeStarted_.emit();
    changeOpen_ = true;
}

template <int N>
void OnImageParameter<N>::FinishValueChange()
{
    if (!changeOpen_) {
        ORU_LOG(debug::LogError, "Tried to finish value change that was not started!");
        return;
    }
    // Listeners get the final fractions of every component, unlike the per-component change
    // signal.
    changeFinished_.emit(percentage_);
    changeOpen_ = false;
}

template <int N>
util::Connection OnImageParameter<N>::ConnectPercentageChanged(int index, PercentageSlot slot)
{
    // A bad index asserts and yields a default Connection, with the slot left unconnected.
    if (index < 0 || index > N - 1) {
        ORU_ASSERT(false);
        return util::Connection();
    }
    return percentageChanged_[index].connect(std::move(slot));
}

template <int N>
util::Connection OnImageParameter<N>::ConnectValueChangeStarted(StartedSlot slot)
{
    return changeStarted_.connect(std::move(slot));
}

template <int N>
util::Connection OnImageParameter<N>::ConnectValueChangeFinished(FinishedSlot slot)
{
    return changeFinished_.connect(std::move(slot));
}

// The member bodies live in this source file, so only the sizes instantiated here can be linked
// from elsewhere. Another size needs its own line.
template class OnImageParameter<1>;
template class OnImageParameter<2>;

// ---- filter-module parameters ----

std::pair<float, float> parameterValueRange(const filtermodule::ParameterBase& parameter)
{
    // Control info takes precedence over the description. Without it, the first component's value
    // range is used if it is not empty, otherwise the display range.
    const filtermodule::ParameterControlInfo* info = parameter.controlInfo();
    if (!info) {
        const filtermodule::ParameterDescription& d = parameter.description();
        if (d.minValue[0] < d.maxValue[0])
            return {d.minValue[0], d.maxValue[0]};
        return {d.displayMin, d.displayMax};
    }
    if (auto* slider = dynamic_cast<const filtermodule::SliderControlInfo*>(info))
        return {slider->valueMin, slider->valueMax};
    // A combo box value is an entry index, so three entries give 0..2.
    if (auto* combo = dynamic_cast<const filtermodule::ComboBoxControlInfo*>(info))
        return {0.0f, float(combo->entries.size()) - 1.0f};
    ORU_ASSERT(false);
    throw Exception("Invalid type");
}

namespace {

// Rounds halves upward: 3.14159 with 2 decimals gives 3.14, and -2.5 with none gives -2.
double roundToDecimals(double display, int decimals)
{
    const double step = std::pow(10.0, -double(decimals));
    return std::floor(display / step + 0.5) * step;
}

} // namespace

void updateValueText(float value, filtermodule::ParameterBase& parameter)
{
    const filtermodule::ParameterControlInfo* info = parameter.controlInfo();
    if (info) {
        if (auto* slider = dynamic_cast<const filtermodule::SliderControlInfo*>(info)) {
            double display = value;
            // Maps the value range onto the slider positions: 0.256 in 0..1 with positions 0..100
            // is 25.6, shown as 26 at precision 0. Equal value bounds would divide by zero, so the
            // raw value is shown then.
            if (slider->valueMax != slider->valueMin)
                display = double(slider->positionMax - slider->positionMin) * (value - slider->valueMin) /
                              double(slider->valueMax - slider->valueMin) +
                          slider->positionMin;
            const double shown = roundToDecimals(display, slider->precision);
            parameter.setValueText(text::toString(shown, 0) + slider->unit);
            return;
        }
        // The text of a combo box parameter is left as it is.
        if (dynamic_cast<const filtermodule::ComboBoxControlInfo*>(info))
            return;
        ORU_ASSERT(false);
        throw Exception("Invalid type");
    }
    const filtermodule::ParameterDescription& d = parameter.description();
    double display;
    // Without a display range the value is only scaled; with one but no value range it is shown
    // raw; with both it is mapped linearly. For values -1..1 displayed as 0..200, 0.5 becomes 150.
    if (!(d.displayMin < d.displayMax))
        display = double(value) * d.displayScale;
    else if (!(d.minValue[0] < d.maxValue[0]))
        display = value;
    else
        display = double(value - d.minValue[0]) * double(d.displayMax - d.displayMin) /
                      double(d.maxValue[0] - d.minValue[0]) +
                  d.displayMin;
    const double shown = roundToDecimals(display, d.precision);
    text::FastString unit = d.unit;
    // The word "undefined" marks a description without a unit of its own, and the unit is then
    // looked up by parameter name.
    if (unit == "undefined")
        unit = filtermodule::unitForName(parameter.name());
    parameter.setValueText(text::toString(shown, 0) + unit);
}

namespace {

template <class T>
void setFromPercentage(filtermodule::Parameter<T, util::DefaultSerializationTraits<T>>* parameter, float fraction,
                       bool invert)
{
    if (!parameter) {
        ORU_ASSERT_MSG(false, "filter_param");
        return;
    }
    const std::pair<float, float> range = parameterValueRange(*parameter);
    float value = absoluteFromPercentage(fraction, range.first, range.second);
    if (invert)
        value = range.second - value;
    const T typed = T(value); // the integer variant truncates toward zero
    // The text is built from the converted value, so an integer parameter at 0.55 of 0..10 shows
    // 5, the number it stores. It is refreshed even if the value turns out unchanged, whereas set
    // runs only on a difference.
    updateValueText(float(typed), *parameter);
    if (typed != parameter->typedValue().value())
        parameter->typedValue().set(typed);
}

} // namespace

void setParameterFromPercentage(filtermodule::Parameter<float, util::DefaultSerializationTraits<float>>* parameter,
                                float fraction, bool invert)
{
    setFromPercentage<float>(parameter, fraction, invert);
}

void setIntParameterFromPercentage(filtermodule::Parameter<int, util::DefaultSerializationTraits<int>>* parameter,
                                   float fraction, bool invert)
{
    setFromPercentage<int>(parameter, fraction, invert);
}

// Rebuilds the text from the value already held, without changing it. Types other than float and
// int keep their text.
void refreshValueText(filtermodule::ParameterBase* parameter)
{
    if (!parameter) {
        ORU_ASSERT_MSG(false, "filter_param");
        return;
    }
    const util::ValueBase& v = parameter->value();
    if (auto* f = filtermodule::valueCast<float>(&v))
        updateValueText(f->value(), *parameter);
    else if (auto* i = filtermodule::valueCast<int>(&v))
        updateValueText(float(i->value()), *parameter);
}

} // namespace oru::plugin_common
