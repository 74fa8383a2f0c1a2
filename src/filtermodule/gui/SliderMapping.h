#pragma once
// Where a parameter value stands on a slider, for every slider bound to a parameter. With a
// position range (its minimum below its maximum) the value range maps onto it linearly; without
// one the position is the value times a scale. All arithmetic is single precision.

#include "text/FastString.h"

#include <cstdint>

namespace oru::filtermodule {

struct SliderMapping
{
    float valueMinimum = 0.0f;
    float valueMaximum = 0.0f;
    float positionMinimum = 0.0f;
    float positionMaximum = 0.0f;
    float scale = 1.0f;

    bool isLinear() const { return positionMinimum < positionMaximum; }
    float toPosition(float value) const;
    float toValue(float position) const;
    // Below the minimum, or not a number, gives the minimum; above the maximum the maximum.
    float clampValue(float value) const;
};

// The position rounded half up to the steps of the given number of decimals. A position whose
// step count is outside the 32-bit range stays as it is: a float that large has no fraction left.
float roundToDecimals(float position, std::int32_t decimals);
// What a slider shows at the position: rounded to its decimals, followed by its unit.
text::FastString sliderPositionText(float position, std::int32_t decimals, const text::FastString& unit);

} // namespace oru::filtermodule
