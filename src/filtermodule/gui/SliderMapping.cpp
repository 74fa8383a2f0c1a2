/*
 * Converts between parameter values and slider positions, and turns a position into the text shown
 * beside the slider.
 */
#include "filtermodule/gui/SliderMapping.h"

#include "text/Format.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace oru::filtermodule {

float SliderMapping::toPosition(float value) const
{
    if (!isLinear())
        return value * scale;
    // Needs a value range of nonzero width. Values 0 to 2 on positions 0 to 100 put 0.5 at 100 *
    // 0.5 / 2 = 25.
    return (positionMaximum - positionMinimum) * (value - valueMinimum) / (valueMaximum - valueMinimum) +
           positionMinimum;
}

float SliderMapping::toValue(float position) const
{
    if (!isLinear())
        return position / scale;
    return (valueMaximum - valueMinimum) * (position - positionMinimum) / (positionMaximum - positionMinimum) +
           valueMinimum;
}

float SliderMapping::clampValue(float value) const
{
    // Written as a negated comparison so that NaN, which fails it, also ends at the minimum.
    if (!(value >= valueMinimum))
        return valueMinimum;
    return std::min(value, valueMaximum);
}

float roundToDecimals(float position, std::int32_t decimals)
{
    // One decimal gives a step of 0.1: 12.36 becomes 124.1 steps, floored to 124, hence 12.4.
    const float step = std::pow(10.0f, -float(decimals));
    const float steps = position / step + 0.5f;
    if (steps >= float(std::numeric_limits<std::int32_t>::min()) &&
        steps <= float(std::numeric_limits<std::int32_t>::max()))
        return std::floor(steps) * step;
    return position;
}

text::FastString sliderPositionText(float position, std::int32_t decimals, const text::FastString& unit)
{
    const float r = roundToDecimals(position, decimals);
    return text::FastString(std::string(text::toString(double(r), 0).c_str()) + unit.c_str());
}

} // namespace oru::filtermodule
