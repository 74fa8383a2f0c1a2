#pragma once
// The value model of every slider: a double kept inside a range, optionally rounded to a number of
// decimal digits, with a default value, arrow-key stepping and change signals. Programmatic changes
// go through setValue, everything the user does through userSetValue, and only the latter emits
// OnUserValueChanged.

#include "gui/Widget.h"
#include "util/Signal.h"

namespace oru::gui {

class SliderBase : public Control
{
public:
    SliderBase(bool acceptsFocus, bool acceptsMouse);
    ~SliderBase() override;

    virtual double minimum() const;
    virtual double maximum() const;
    virtual double value() const;
    virtual int precision() const;
    // No check that minimum <= maximum; the value is re-rounded and re-clamped without signals.
    virtual void setRange(double minimum, double maximum);
    virtual void setValue(double value, bool notify = true);
    // -1 turns rounding off.
    virtual void setPrecision(int digits);
    virtual void setIntegerMode(bool on);
    virtual void setKeyboardEnabled(bool on);
    virtual void setKeySteps(float smallStep, float largeStep);
    virtual void setDefaultValue(double value);
    virtual bool isDragging() const = 0;
    // Every change the user makes (mouse, keys, double click) comes through here.
    virtual void userSetValue(double value);
    // After _value changed, before any signal.
    virtual void onValueChanged(double value);
    virtual void onRangeChanged(double minimum, double maximum);

    bool keyDown(KeyEvent& e) override;

    double defaultValue() const { return _defaultValue; }
    bool isKeyboardEnabled() const { return _keyboardEnabled; }
    float smallStep() const { return _smallStep; }
    float largeStep() const { return _largeStep; }

    util::Signal<double> OnValueChanged;
    util::Signal<float> OnValueChangedFloat;
    util::Signal<double> OnUserValueChanged;
    util::Signal<> OnMouseDragStart;
    util::Signal<> OnMouseDragFinish;
    util::Signal<> OnPress;
    util::Signal<> OnRelease;
    util::Signal<> OnMouseEnter;
    util::Signal<> OnMouseLeave;
    util::Signal<> OnClick;

protected:
    // Rounds to the precision, then clamps; NaN becomes the minimum.
    double roundAndClamp(double x) const;
    // Stores x when it differs and runs onValueChanged; true when it changed.
    bool store(double x);

    double _value = 0.0;
    double _minimum = 0.0;
    double _maximum = 100.0;
    double _defaultValue = 0.0;
    int _precision = -1;
    bool _keyboardEnabled = false;
    float _smallStep = 1.0f;
    float _largeStep = 10.0f;
};

} // namespace oru::gui
