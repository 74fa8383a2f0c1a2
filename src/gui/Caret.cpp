#include "gui/Caret.h"

#include "gui/Canvas.h"
#include "gui/GenericViewport.h"
#include "gui/WidgetAnimation.h"

namespace oru::gui {

namespace {

// The viewport's one-shot timer; no viewport, no timer.
TimerHandle callLater(Widget& w, double seconds, const util::Function0<void>& f)
{
    if (GenericViewport* vp = w.viewport())
        return vp->callLater(seconds, f);
    return {};
}

} // namespace

Caret::Caret(const ColorRGBAf& color) : Widget(false, false), _color(color)
{
    hide();
}

Caret::~Caret()
{
    cancelBlink();
}

void Caret::cancelBlink()
{
    if (_blinkTimer && _blinkTimer->connected())
        _blinkTimer->disconnect();
    _blinkTimer.reset();
}

void Caret::setActive(bool active)
{
    _active = active;
    hide();
    if (viewport())
        cancelBlink();
    blink(false);
}

void Caret::setColor(const ColorRGBAf& color)
{
    _color = color;
    update();
}

bool Caret::isBlinkPending() const
{
    return _blinkTimer && _blinkTimer->connected();
}

void Caret::blink(bool animate)
{
    if (!viewport())
        return;
    cancelBlink();
    if (!_active) {
        hide();
        return;
    }
    if (targetState().visible)
        hide(animate ? new SmoothFadeAnimation(0.2) : nullptr);
    else
        show(animate ? new SmoothFadeAnimation(0.1) : nullptr);
    _blinkTimer = callLater(*this, BlinkInterval, util::Function0<void>([this, animate] { blink(animate); }));
}

void Caret::paint(Canvas& canvas)
{
    // Through the middle, so a caret of any width fills its own rectangle instead of straddling its
    // left edge and losing half of the line to the clip.
    const double x = width() / 2;
    canvas.drawLine(GuiVec2(x, 0), GuiVec2(x, height()), LineStyle(_color, width()));
}

} // namespace oru::gui
