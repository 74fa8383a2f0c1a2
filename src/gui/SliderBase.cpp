/*
 * Holds the slider value and is the one place where it is rounded, clamped and announced. Both
 * setValue and userSetValue run roundAndClamp, then store, which calls onValueChanged on a real
 * change, and only then emit signals. Key presses take the userSetValue path.
 */
#include "gui/SliderBase.h"

#include "gui/GuiTransform.h"

#include <algorithm>
#include <cmath>

namespace oru::gui {

SliderBase::SliderBase(bool acceptsFocus, bool acceptsMouse) : Control(acceptsFocus, acceptsMouse) {}

SliderBase::~SliderBase() = default;

double SliderBase::minimum() const
{
    return _minimum;
}

double SliderBase::maximum() const
{
    return _maximum;
}

double SliderBase::value() const
{
    return _value;
}

int SliderBase::precision() const
{
    return _precision;
}

void SliderBase::setRange(double minimum, double maximum)
{
    _minimum = minimum;
    _maximum = maximum;
    // The hook sees the new limits but still the old value: shrinking to 0 to 50 with value 80
    // calls it at 80, then setValue stores 50.
    onRangeChanged(minimum, maximum);
    setValue(_value, false);
}

double SliderBase::roundAndClamp(double x) const
{
    // Precision 2 turns 3.14159 into floor(314.159 + 0.5) * 0.01 = 3.14. Clamping comes last, so a
    // limit off the grid wins: 2.5 at precision 0 with maximum 2.5 rounds to 3 and returns 2.5.
    if (_precision >= 0) {
        const double a = std::pow(10.0, -double(_precision));
        // Halves go towards +infinity: -2.5 at precision 0 gives -2.
        x = std::floor(x / a + 0.5) * a;
    }
    // Written so that NaN takes the minimum.
    if (x >= _minimum)
        return std::min(_maximum, x);
    return _minimum;
}

bool SliderBase::store(double x)
{
    if (x == _value || std::isnan(x))
        return false;
    _value = x;
    onValueChanged(x);
    return true;
}

void SliderBase::setValue(double value, bool notify)
{
    store(roundAndClamp(value));
    // Signals go out even when nothing changed, and carry the stored value: 150 on a range of 0 to
    // 100 emits 100.
    if (notify) {
        OnValueChanged.emit(_value);
        OnValueChangedFloat.emit(float(_value));
    }
}

void SliderBase::setPrecision(int digits)
{
    _precision = digits;
    setValue(_value, true);
}

void SliderBase::setIntegerMode(bool on)
{
    setPrecision(on ? 0 : -1);
}

void SliderBase::setKeyboardEnabled(bool on)
{
    _keyboardEnabled = on;
}

void SliderBase::setKeySteps(float smallStep, float largeStep)
{
    _smallStep = smallStep;
    _largeStep = largeStep;
}

void SliderBase::setDefaultValue(double value)
{
    _defaultValue = value;
}

void SliderBase::userSetValue(double value)
{
    const bool changed = store(roundAndClamp(value));
    OnValueChanged.emit(_value);
    OnValueChangedFloat.emit(float(_value));
    if (changed)
        OnUserValueChanged.emit(_value);
}

void SliderBase::onValueChanged(double) {}

void SliderBase::onRangeChanged(double, double) {}

bool SliderBase::keyDown(KeyEvent& e)
{
    if (!_keyboardEnabled)
        return false;
    double direction;
    if (e.key == 37)
        direction = -1.0;
    else if (e.key == 39)
        direction = 1.0;
    else
        return false;
    const double step = (e.modifiers & ModShift) ? _largeStep : _smallStep;
    // On a mirrored slider the right arrow still moves the thumb to the right on screen.
    // The unit vector (1, 0) through the linear part has the x component m00.
    if (globalTransform().linearPart().m00 < 0.0)
        direction = -direction;
    // Rounding applies to the sum, so at precision 0 a step of 0.25 from 5 lands on 5 again.
    userSetValue(_value + step * direction);
    return true;
}

} // namespace oru::gui
