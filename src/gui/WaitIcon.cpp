/*
 * Animates a ring of spokes by repainting it at intervals. The ticker re-arms a delayed call of
 * the viewport after each tick, and a running icon answers OnTick with update(). The angle does
 * not depend on the number of ticks: paint() works it out from the clock time since the last
 * paint, so late or missing ticks do not slow the turning. Hiding the icon drops its connection
 * but keeps the ticker for the next showing.
 */
#include "gui/WaitIcon.h"

#include "assert/Assert.h"
#include "gui/Canvas.h"
#include "gui/Clock.h"
#include "gui/GenericViewport.h"
#include "gui/Style.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace oru::gui {

WaitIconTicker::WaitIconTicker(GenericViewport* viewport, double interval) : _interval(interval), _vp(viewport)
{
    ORU_ASSERT(_vp);
    // Nothing can be connected to OnTick yet, so the effect of this first tick is to schedule the
    // next one.
    if (_vp)
        tick();
}

WaitIconTicker::~WaitIconTicker()
{
    // Through the handle: it stays safe when the viewport went first.
    if (_pending)
        _pending->disconnect();
}

void WaitIconTicker::tick()
{
    OnTick.emit();
    scheduleNext();
}

void WaitIconTicker::scheduleNext()
{
    if (_vp)
        _pending = _vp->callLater(_interval, [this] { tick(); });
}

WaitIcon::WaitIcon(const text::FastString& styleName, double speed, std::uint32_t spokeCount, bool clockwise,
                   std::int32_t spokeStyle)
    : Widget(false, false), _spokeCount(spokeCount), _styleName(styleName), _clockwise(clockwise), _speed(speed),
      _lastTime(clock().milliseconds()), _spokeStyle(spokeStyle)
{
}

WaitIcon::~WaitIcon()
{
    // The slot captures this, and a shared ticker can outlive the icon.
    if (_tickConnection.connected())
        _tickConnection.disconnect();
}

void WaitIcon::start(const util::SharedPtr<WaitIconTicker>& ticker)
{
    _running = true;
    if (ticker && ticker != _ticker) {
        if (_tickConnection.connected())
            _tickConnection.disconnect();
        _ticker = ticker;
    }
    if (!_ticker && viewport())
        _ticker = util::SharedPtr<WaitIconTicker>(new WaitIconTicker(viewport(), 0.05));
    if (_ticker) {
        // Starting twice must not leave two connections, which would ask for two updates per tick.
        if (_tickConnection.connected())
            _tickConnection.disconnect();
        _tickConnection = _ticker->OnTick.connect([this] { update(); });
    }
    update();
}

void WaitIcon::shownChanged(bool shown)
{
    if (shown) {
        start(_ticker);
    } else {
        _running = false;
        // A hidden icon that never ran has nothing to disconnect.
        if (_tickConnection.connected())
            _tickConnection.disconnect();
    }
}

void WaitIcon::paint(Canvas& canvas)
{
    const std::int64_t now = _running ? clock().milliseconds() : _lastTime;
    // Half a turn per second over 100 ms adds 0.05. Taking off the floor keeps the phase from 0 up
    // to 1 in both directions: -0.05 becomes 0.95.
    const double b = double(now - _lastTime) / 1000.0 * (_clockwise ? _speed : -_speed) + _phase;
    _phase = b - std::floor(b);
    _lastTime = now;
    if (_spokeCount == 0)
        return;

    const double w = width();
    const double h = height();
    const double g = 1.0 / _spokeCount;
    const double radius = std::min(w, h) * (5.0 / 12.0);
    Style* s = style();
    const ColorRGBAf color =
        (!_colorName.empty() && s) ? s->color(_colorName) : ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f);
    for (std::uint32_t i = 0; i < _spokeCount; ++i) {
        GuiTransform t = GuiTransform::makeTranslation(GuiVec2(radius, 0));
        t.rotate(i * 2.0 * std::numbers::pi * g);
        t.translate(GuiVec2(w / 2, h / 2));
        canvas.pushTransform(t);
        // With 8 spokes and phase 0, spoke 4 has f = 0.5 and opacity 0.5 / 0.875 = 0.57, and spoke
        // 7 has f = 0.875 and opacity 1. Above 0.875 the opacity falls back to 0 within one spoke
        // gap, so a spoke does not jump from full to clear.
        const double x = i * g - _phase;
        const double f = x - std::floor(x);
        // The brightest spoke leads; the ones behind it fade out over the rest of the ring.
        const double a = f < 1.0 - g ? f / (1.0 - g) : 1.0 - (f + g - 1.0) / g;
        canvas.pushColorFactor(ColorRGBAf(1.0f, 1.0f, 1.0f, float(a)));
        if (_spokeStyle == 1)
            canvas.drawLine(GuiVec2(0, 0), GuiVec2(-0.22 * w, 0), LineStyle(color, 0.09 * w));
        else
            canvas.fillCircle(GuiVec2(0, 0), 0.09 * w, color);
        canvas.popColorFactor();
        canvas.popTransform();
    }
}

} // namespace oru::gui
