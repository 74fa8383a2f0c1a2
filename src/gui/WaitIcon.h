#pragma once
// The busy spinner: a ring of spokes whose opacities travel around it, repainted by a ticker while
// the icon is on screen. The ticker may be shared by several icons so that they turn in step.

#include "gui/IGenericViewport.h"
#include "gui/Widget.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstdint>

namespace oru::gui {

class WaitIconTicker
{
public:
    // Ticks at once and then every interval seconds through the viewport's delayed calls.
    WaitIconTicker(GenericViewport* viewport, double interval);
    virtual ~WaitIconTicker();
    WaitIconTicker(const WaitIconTicker&) = delete;
    WaitIconTicker& operator=(const WaitIconTicker&) = delete;

    double interval() const { return _interval; }
    // Emits OnTick and asks for the next tick.
    void tick();

    util::Signal<> OnTick;

private:
    void scheduleNext();

    double _interval;
    TimerHandle _pending;
    GenericViewport* _vp;
};

class WaitIcon : public Widget
{
public:
    // styleName is kept for the owner; speed in turns per second; spokeStyle 1 draws strokes, any
    // other value dots.
    WaitIcon(const text::FastString& styleName, double speed, std::uint32_t spokeCount, bool clockwise,
             std::int32_t spokeStyle);
    ~WaitIcon() override;

    // Runs with the given ticker, or the current one, or a new one of the viewport when there is none.
    void start(const util::SharedPtr<WaitIconTicker>& ticker);
    void setColorName(const text::FastString& name) { _colorName = name; }
    bool isRunning() const { return _running; }
    double phase() const { return _phase; }
    const util::SharedPtr<WaitIconTicker>& ticker() const { return _ticker; }

    void paint(Canvas& canvas) override;
    void shownChanged(bool shown) override;

private:
    bool _running = false;
    util::SharedPtr<WaitIconTicker> _ticker;
    util::Connection _tickConnection;
    std::uint32_t _spokeCount;
    text::FastString _styleName;
    text::FastString _colorName;
    bool _clockwise;
    double _speed;
    double _phase = 0.0;
    std::int64_t _lastTime;
    std::int32_t _spokeStyle;
};

} // namespace oru::gui
