#pragma once
// Animations of a widget's state: pure functions of the time since they began, between the
// widget's start and target state.

#include "gui/WidgetState.h"

namespace oru::gui {

class Widget;

class WidgetAnimation
{
public:
    virtual ~WidgetAnimation();
    // Seconds.
    virtual double duration() const = 0;
    // The state t seconds after the start; every field of out is written. Returns out.
    virtual WidgetState& interpolate(WidgetState& out, double t, const WidgetState& from,
                                     const WidgetState& to) const = 0;
    // A new object of the same kind and parameters, owned by the caller.
    virtual WidgetAnimation* clone() const = 0;
};

// Every component moves linearly; visibility fades the opacity; a rotation or scale keeps the
// point that both transforms put in the same place.
class LinearFadeAnimation : public WidgetAnimation
{
public:
    explicit LinearFadeAnimation(double duration) : _duration(duration) {}
    double duration() const override { return _duration; }
    WidgetState& interpolate(WidgetState& out, double t, const WidgetState& from,
                             const WidgetState& to) const override;
    WidgetAnimation* clone() const override { return new LinearFadeAnimation(_duration); }

protected:
    double _duration;
};

// The linear fade's path through a cosine ease-in-out.
class SmoothFadeAnimation : public LinearFadeAnimation
{
public:
    explicit SmoothFadeAnimation(double duration) : LinearFadeAnimation(duration) {}
    WidgetState& interpolate(WidgetState& out, double t, const WidgetState& from,
                             const WidgetState& to) const override;
    WidgetAnimation* clone() const override { return new SmoothFadeAnimation(_duration); }
};

// A cubic per component that leaves with a given velocity and arrives at rest, so a retargeted
// widget goes on without a jump in speed.
class LinearAccelerationAnimation : public WidgetAnimation
{
public:
    explicit LinearAccelerationAnimation(double duration);
    LinearAccelerationAnimation(double duration, const WidgetState& velocity);
    // velocity = (to - from) x rate
    LinearAccelerationAnimation(double duration, const WidgetState& from, const WidgetState& to, double rate);
    // Continues the widget's running acceleration animation with its current velocity.
    LinearAccelerationAnimation(double duration, const Widget& widget);

    double duration() const override { return _duration; }
    WidgetState& interpolate(WidgetState& out, double t, const WidgetState& from,
                             const WidgetState& to) const override;
    WidgetAnimation* clone() const override { return new LinearAccelerationAnimation(_duration, velocity); }

    // Rate of change per second of every transform element, colour channel and size component.
    WidgetState velocity;

private:
    // The derivative at t of the path from `from` to `to`.
    WidgetState derivative(double t, const WidgetState& from, const WidgetState& to) const;

    double _duration;
};

} // namespace oru::gui
