/*
 * Turns raw gesture and flick notifications into GestureEvents. A gesture's Begin stores its point
 * and argument, and the following notifications are expressed as changes against the one before,
 * so they must arrive in order and go to the same translator. GestureSupport holds that
 * translator, creating it only where touch is available and dropping it when gestures are switched
 * off.
 */
#include "gui/x11/ProcessGesture.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gui/Application.h"
#include "gui/x11/XInputGestures.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace oru::gui {

namespace {

// The event's value slots are integers, so a float travels as its bit pattern: 1.0f becomes
// 0x3F800000. The receiver must copy the bits back, not convert the number.
std::uint32_t bitsOf(float f)
{
    std::uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Maps 0..65535 linearly to -2π..2π radians, so the middle of the range, about 32768, is no
// rotation.
float angleOf(std::uint32_t a)
{
    constexpr double pi = 3.14159265358979323846;
    return float(double(a) * 4.0 * pi / 65535.0 - 2.0 * pi);
}

// Begin is tested first and wins when a notification carries both flags.
std::int32_t phaseOf(std::uint32_t flags)
{
    if (flags & GF_BEGIN)
        return GestureEvent::Begin;
    if (flags & GF_END)
        return GestureEvent::End;
    return GestureEvent::Update;
}

} // namespace

bool gesturesAvailable()
{
    ORU_ASSERT(isGuiThreadOrNoApplication());
    // Touch points come from XInput 2.2 and later (the check is made once).
    return XInputGestures::serverMinorVersion() >= 2;
}

ProcessGesture::ProcessGesture(Deliver deliver, ToClient toClient, Configure configure)
    : _deliver(std::move(deliver)), _toClient(std::move(toClient)), _configure(std::move(configure))
{
}

// With single-finger panning off, the bits 0x6 move from the pan entry's second field to its
// third: 0x19 and 0x6 together make up 0x1F again.
std::vector<GestureConfig> ProcessGesture::configuration(bool singleFingerPanning)
{
    return {
        {GID_ZOOM, 1, 0},
        {GID_ROTATE, 1, 0},
        singleFingerPanning ? GestureConfig{GID_PAN, 0x1F, 0} : GestureConfig{GID_PAN, 0x19, 0x6},
        {GID_TWOFINGERTAP, 1, 0},
        {GID_PRESSANDTAP, 1, 0},
    };
}

// Reduces a ratio of distances to a step of one or two: 1.2 gives 1, 1.5 gives 2, 0.8 and 0.5 give
// -1, 0.4 gives -2. A ratio of exactly 1 gives 1; processGesture asks for that only at a zoom's
// end.
float ProcessGesture::zoomStep(float factor)
{
    if (factor > 1.0f)
        return factor >= 1.5f ? 2.0f : 1.0f;
    if (factor < 1.0f)
        return factor >= 0.5f ? -1.0f : -2.0f;
    return 1.0f;
}

void ProcessGesture::gestureNotify(bool singleFingerPanning)
{
    if (_configured)
        return;
    // A failure is retried with the next notification.
    if (_configure && _configure(configuration(singleFingerPanning)))
        _configured = true;
}

// Returns true when the notification was understood, even if no event was sent because nothing
// changed. An unknown id gives false.
bool ProcessGesture::processGesture(const GestureInfo& info)
{
    int location[2] = {info.x, info.y};
    if (_toClient)
        _toClient(location);
    const std::int32_t phase = phaseOf(info.flags);
    const std::uint32_t argument = std::uint32_t(info.arguments);
    GestureEvent e;
    e.phase = phase;
    // A gesture's first event: where it starts, and the argument the later ones compare with.
    const auto begin = [&](std::uint32_t startArgument) {
        _argument = startArgument;
        _previous[0] = location[0];
        _previous[1] = location[1];
        send(e);
    };
    // Must run after the event is built, as it overwrites the point and argument the event is
    // measured against.
    const auto moveOn = [&] {
        _previous[0] = _current[0];
        _previous[1] = _current[1];
        _argument = argument;
    };
    switch (info.id) {
    case GID_ZOOM:
        e.type = GestureEvent::Zoom;
        if (phase == GestureEvent::Begin) {
            begin(argument);
            return true;
        }
        _current[0] = location[0];
        _current[1] = location[1];
        {
            // A zoom that never began has no distance to compare with.
            const float factor =
                _argument ? float(double(argument & 0xFFFF) / double(_argument)) : 1.0f;
            // An unchanged distance sends nothing, except at the end, which the receiver has to
            // see. From a distance of 200 to 300 the factor is 1.5 and the step 2; a further 300
            // compares with the last 300, not with the first 200.
            if (factor != 1.0f || phase == GestureEvent::End) {
                e.value[0] = bitsOf(zoomStep(factor));
                e.position[0] = float((_previous[0] + _current[0]) / 2.0);
                e.position[1] = float((_previous[1] + _current[1]) / 2.0);
                send(e);
            }
        }
        moveOn();
        return true;
    case GID_PAN:
        e.type = GestureEvent::Pan;
        if (phase == GestureEvent::Begin) {
            begin(0);
            return true;
        }
        _current[0] = location[0];
        _current[1] = location[1];
        if (_current[0] != _previous[0] || _current[1] != _previous[1] || phase == GestureEvent::End) {
            // The distance is previous minus current: a finger going from x 100 to 90 gives 10.
            // The position reported is the point the movement started from.
            e.value[0] = bitsOf(float(_previous[0] - _current[0]));
            e.value[1] = bitsOf(float(_previous[1] - _current[1]));
            e.position[0] = float(_previous[0]);
            e.position[1] = float(_previous[1]);
            e.inertia = (info.flags & GF_INERTIA) != 0;
            send(e);
        }
        moveOn();
        return true;
    case GID_ROTATE:
        e.type = GestureEvent::Rotate;
        if (phase == GestureEvent::Begin) {
            begin(0);
            return true;
        }
        // 57.29578 turns radians into degrees. Going from 32768 to 33000 is 232 steps of 720/65535
        // degrees, about 2.5. The new angle is then stored, so the next event again carries only
        // the change.
        e.value[0] = bitsOf(float((angleOf(argument & 0xFFFF) - angleOf(_argument)) * 57.29578f));
        e.position[0] = float(location[0]);
        e.position[1] = float(location[1]);
        send(e);
        _argument = argument & 0xFFFF;
        return true;
    case GID_TWOFINGERTAP:
    case GID_PRESSANDTAP:
        _argument = argument;
        _previous[0] = location[0];
        _previous[1] = location[1];
        e.type = info.id == GID_TWOFINGERTAP ? GestureEvent::TwoFingerTap : GestureEvent::PressAndTap;
        e.phase = GestureEvent::Update;
        // Unlike the other gestures, a tap passes its argument as the plain integer, not as float
        // bits. It has no course of its own, so its phase is Update whatever the flags say.
        e.value[0] = _argument;
        e.position[0] = float(location[0]);
        e.position[1] = float(location[1]);
        send(e);
        return true;
    default:
        return false;
    }
}

bool ProcessGesture::processFlick(std::uintptr_t wParam, std::intptr_t lParam)
{
    // The point is packed as two 16-bit halves, x in the lower: 0x00C80064 is x 100, y 200.
    int location[2] = {int(lParam & 0xFFFF), int((lParam >> 16) & 0xFFFF)};
    if (_toClient)
        _toClient(location);
    // The direction is in bits 5 to 7, so 0x40 gives 2, which sets the second value to 1. Only the
    // four even directions are supported; an odd one sends nothing and returns false.
    const unsigned direction = unsigned(wParam >> 5) & 7;
    float value[2] = {0.0f, 0.0f};
    switch (direction) {
    case 0:
        value[0] = -1.0f;
        break;
    case 2:
        value[1] = 1.0f;
        break;
    case 4:
        value[0] = 1.0f;
        break;
    case 6:
        value[1] = -1.0f;
        break;
    default:
        ORU_ASSERT(!"flick direction");
        ORU_LOG(debug::LogDebug, "Unknown or not Supported Flick Direction %*") % direction;
        return false;
    }
    GestureEvent e;
    e.type = GestureEvent::Flick;
    e.phase = GestureEvent::Update;
    e.value[0] = bitsOf(value[0]);
    e.value[1] = bitsOf(value[1]);
    e.position[0] = float(location[0]);
    e.position[1] = float(location[1]);
    send(e);
    return true;
}

GestureSupport::GestureSupport(MakeTranslator make) : _make(std::move(make))
{
    if (gesturesAvailable() && _make)
        _translator = _make();
}

void GestureSupport::setGesturesEnabled(bool on)
{
    if (on == _enabled)
        return;
    // Dropping the translator also forgets a gesture in progress; switching on again starts with a
    // new one.
    if (!on)
        _translator.reset();
    else if (gesturesAvailable() && _make)
        _translator = _make();
    // Records the wish, not the outcome: with no touch support this becomes true while there is
    // still no translator, so users of the translator have to test it.
    _enabled = on;
}

void GestureSupport::setSingleFingerPanning(bool on)
{
    if (on == _singleFinger)
        return;
    // Kept even when no translator exists at the moment. An existing one is told, because
    // gestureNotify skips the configuration once it has succeeded.
    _singleFinger = on;
    if (_translator)
        _translator->invalidateConfiguration();
}

} // namespace oru::gui
