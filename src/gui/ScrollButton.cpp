/*
 * Repeats a step while the button is held. A press runs step() directly, and each step starts a
 * one-shot timer for the next; the wait is the previous one divided by the acceleration divisor,
 * but not below the minimum interval.
 */
#include "gui/ScrollButton.h"

#include "gui/GenericViewport.h"

#include <algorithm>

namespace oru::gui {

namespace {

// The viewport's one-shot timer; no viewport, no timer.
TimerHandle callLater(Widget& w, double seconds, const util::Function0<void>& f)
{
    if (GenericViewport* vp = w.viewport())
        return vp->callLater(seconds, f);
    return {};
}

void cancel(TimerHandle& handle)
{
    if (handle && handle->connected())
        handle->disconnect();
    handle.reset();
}

} // namespace

ScrollButton::ScrollButton(const text::FastString& partName, std::int32_t value)
    : Pusher(text::FastString(), partName, text::FastString("Button"), false), _value(value)
{
    connectPress();
}

ScrollButton::~ScrollButton()
{
    cancel(_repeatTimer);
}

// The handler holds its own copy of the delay, so setInitialDelay() must connect again for a
// change to take effect.
void ScrollButton::connectPress()
{
    const double delay = _initialDelay;
    _pressConnection = util::ScopedConnection(OnPress.connect([this, delay](const int&) { step(delay); }));
}

void ScrollButton::setInitialDelay(double seconds)
{
    _initialDelay = seconds;
    connectPress();
}

void ScrollButton::stopRepeat()
{
    cancel(_repeatTimer);
    // A running step starts its next timer after its handlers return, so cancelling alone would
    // not end the repeat; the flag does.
    if (_stepping)
        _stopRequested = true;
}

bool ScrollButton::isRepeatPending() const
{
    return _repeatTimer && _repeatTimer->connected();
}

void ScrollButton::step(double delay)
{
    if (!isPressed())
        return;
    const double amount = delay * _amountFactor;
    _stepping = true;
    if (_repeatTarget)
        _repeatTarget->scrollRepeat(_value, amount);
    repeat.emit(ScrollStep{_value, amount});
    _stepping = false;
    cancel(_repeatTimer);
    if (!_stopRequested) {
        const double next = std::max(delay / _accelerationDivisor, _minimumInterval);
        _repeatTimer = callLater(*this, next, util::Function0<void>([this, next] { step(next); }));
    }
    _stopRequested = false;
}

} // namespace oru::gui
