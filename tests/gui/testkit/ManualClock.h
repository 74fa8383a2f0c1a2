#pragma once
// A clock that moves only when the test says so; installed as the GUI clock while it lives.

#include "gui/Clock.h"

namespace oru::gui::testkit {

class ManualClock final : public Clock
{
public:
    explicit ManualClock(double start = 1000.0) : _now(start) { setClock(this); }
    ~ManualClock() override { setClock(nullptr); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    double seconds() const override { return _now; }
    void advance(double seconds) { _now += seconds; }
    void advanceMilliseconds(double ms) { _now += ms / 1000.0; }

private:
    double _now;
};

} // namespace oru::gui::testkit
