#pragma once
// A push button that repeats while held: one step at the press, then steps that come faster and
// faster down to a minimum interval. Each step's amount is proportional to the delay that belongs
// to it, so once the repetition has sped up the amount per second is constant.

#include "gui/Pusher.h"
#include "gui/IGenericViewport.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstdint>

namespace oru::gui {

// Argument of ScrollButton::repeat.
struct ScrollStep
{
    std::int32_t value = 0;
    double amount = 0.0;
};

// Receives every step before the repeat signal.
class IScrollRepeatTarget
{
public:
    virtual ~IScrollRepeatTarget() = default;
    virtual void scrollRepeat(std::int32_t value, double amount) = 0;
};

class ScrollButton : public Pusher
{
public:
    // value is passed unchanged with every step (a direction code, say).
    ScrollButton(const text::FastString& partName, std::int32_t value);
    // Cancels the pending step.
    ~ScrollButton() override;

    void setInitialDelay(double seconds);
    void setMinimumInterval(double seconds) { _minimumInterval = seconds; }
    void setAccelerationDivisor(double divisor) { _accelerationDivisor = divisor; }
    void setAmountFactor(double factor) { _amountFactor = factor; }
    void setRepeatTarget(IScrollRepeatTarget* target) { _repeatTarget = target; }
    // Cancels the pending step; called from a step's handler, that step schedules no next one.
    void stopRepeat();

    std::int32_t value() const { return _value; }
    double initialDelay() const { return _initialDelay; }
    double minimumInterval() const { return _minimumInterval; }
    double accelerationDivisor() const { return _accelerationDivisor; }
    double amountFactor() const { return _amountFactor; }
    bool isRepeatPending() const;

    util::Signal<ScrollStep> repeat;

private:
    void connectPress();
    void step(double delay);

    std::int32_t _value;
    double _initialDelay = 0.5;
    double _minimumInterval = 0.05;
    double _accelerationDivisor = 1.5;
    double _amountFactor = 2.0;
    IScrollRepeatTarget* _repeatTarget = nullptr;
    util::ScopedConnection _pressConnection;
    TimerHandle _repeatTimer;
    bool _stepping = false;
    bool _stopRequested = false;
};

} // namespace oru::gui
