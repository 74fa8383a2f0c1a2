/*
 * Turns XInput 2 touch and touchpad pinch events into pan and zoom gestures, or into left button
 * mouse messages for a single finger that does not pan. XInputGestures selects the events on its
 * window and filters the event stream; gestureRecordFromXi flattens an event into a record, and
 * TouchGestureFeed runs those records through its state and calls the gesture or mouse callback.
 * Points stay in root window coordinates throughout. The opcode found by serverMinorVersion is
 * shared by all instances, so that call must come before filtering.
 */
#include "gui/x11/XInputGestures.h"

#include "debug/Log.h"
#include "gui/x11/ViewportMessages.h"
#include "platform/x11/Messages.h"
#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace oru::gui {

namespace pw = platform::x11;

namespace {

// The extension's major opcode, 0 without XInput 2.
int s_xiOpcode = 0;

} // namespace

// Returns false for null data and for other event types, leaving the record as it was. Touch
// records leave scale, dx and dy unset, so these are read for pinches only.
bool gestureRecordFromXi(int evtype, const void* data, XiGestureRecord& record)
{
    if (!data)
        return false;
    switch (evtype) {
    case XI_TouchBegin:
    case XI_TouchUpdate:
    case XI_TouchEnd: {
        const auto* e = static_cast<const XIDeviceEvent*>(data);
        record.window = e->event;
        record.kind = evtype == XI_TouchBegin    ? XiGestureRecord::TouchBegin
                      : evtype == XI_TouchUpdate ? XiGestureRecord::TouchUpdate
                                                 : XiGestureRecord::TouchEnd;
        record.touch = e->detail;
        record.x = e->root_x;
        record.y = e->root_y;
        return true;
    }
    case XI_GesturePinchBegin:
    case XI_GesturePinchUpdate:
    case XI_GesturePinchEnd: {
        const auto* e = static_cast<const XIGesturePinchEvent*>(data);
        record.window = e->event;
        record.kind = evtype == XI_GesturePinchBegin    ? XiGestureRecord::PinchBegin
                      : evtype == XI_GesturePinchUpdate ? XiGestureRecord::PinchUpdate
                                                        : XiGestureRecord::PinchEnd;
        record.touch = 0;
        record.x = e->root_x;
        record.y = e->root_y;
        record.scale = e->scale;
        record.dx = e->delta_x;
        record.dy = e->delta_y;
        return true;
    }
    default:
        return false;
    }
}

// --- TouchGestureFeed -----------------------------------------------------------------------------

TouchGestureFeed::TouchGestureFeed(Gesture gesture, Mouse mouse)
    : _gesture(std::move(gesture)), _mouse(std::move(mouse))
{
}

// Needs at least two touches, which the callers ensure. Fingers at (100, 200) and (400, 600) give
// the midpoint (250, 400) and the distance 500.
std::pair<TouchGestureFeed::Point, double> TouchGestureFeed::midpointAndDistance() const
{
    // The first two fingers down make the gesture.
    auto a = _touches.begin();
    auto b = std::next(a);
    const Point mid{(a->second.x + b->second.x) / 2.0, (a->second.y + b->second.y) / 2.0};
    return {mid, std::hypot(a->second.x - b->second.x, a->second.y - b->second.y)};
}

void TouchGestureFeed::sendZoom(std::uint32_t flags, double distance, Point at)
{
    GestureInfo info;
    info.id = GID_ZOOM;
    info.flags = flags;
    info.x = int(std::lround(at.x));
    info.y = int(std::lround(at.y));
    // The distance is rounded and kept in 1 to 65535: 0.3 becomes 1 and 70000 becomes 65535.
    info.arguments = std::uint64_t(std::clamp<long>(std::lround(distance), 1, 0xFFFF));
    // Remembers what was sent, not the raw distance. It is at least 1, so the ratios taken against
    // it later cannot divide by zero.
    _zoomDistance = double(info.arguments);
    _gesture(info);
}

void TouchGestureFeed::sendPan(std::uint32_t flags, Point at)
{
    // The translator keeps one argument for every gesture: a pan carries the distance of the last
    // zoom, as the system's pans carry the fingers' distance, so that the next zoom compares with it.
    GestureInfo info;
    info.id = GID_PAN;
    info.flags = flags;
    info.arguments = std::uint64_t(_zoomDistance);
    info.x = int(std::lround(at.x));
    info.y = int(std::lround(at.y));
    _gesture(info);
}

void TouchGestureFeed::beginTwoFingers()
{
    const auto [mid, distance] = midpointAndDistance();
    _gestureActive = true;
    // The pan's begin forgets the argument; the zoom's begin sets it. Updates pan first, so that the
    // pan compares its point with the last pan's and not with the zoom's.
    sendPan(GF_BEGIN, mid);
    sendZoom(GF_BEGIN, distance, mid);
}

void TouchGestureFeed::updateTwoFingers()
{
    const auto [mid, distance] = midpointAndDistance();
    sendPan(0, mid);
    // Compared with the last zoom sent, not the last update, so slow spreading adds up until it
    // counts. After a zoom at 200, the next goes out at 200 * ZoomThreshold or more, or at 200 /
    // ZoomThreshold or less.
    const double ratio = std::max(distance, 1.0) / _zoomDistance;
    if (ratio >= ZoomThreshold || ratio <= 1.0 / ZoomThreshold)
        sendZoom(0, distance, mid);
}

// Ends with a pan at the fingers' midpoint, or at the tracked pinch location when the touchpad
// made the gesture and no touches are held.
void TouchGestureFeed::endGesture()
{
    // The zoom sends no end of its own: the translator would take an end with the distance unchanged
    // as one more step in.
    if (!_touches.empty() && _touches.size() >= 2) {
        sendPan(GF_END, midpointAndDistance().first);
    } else {
        sendPan(GF_END, _pinchLocation);
    }
    _gestureActive = false;
}

// One finger pans or acts as the left button; a second one ends that and starts a two-finger
// gesture. Further fingers are stored but start nothing while it runs. When it ends, a finger
// still down does nothing by itself, since _singleTouch is -1, but another finger joining it
// starts a new gesture.
void TouchGestureFeed::feed(const XiGestureRecord& r, bool singleFingerPanning)
{
    const Point at{r.x, r.y};
    switch (r.kind) {
    case XiGestureRecord::TouchBegin:
        _touches[r.touch] = at;
        if (_touches.size() == 1 && !_gestureActive) {
            _singleTouch = r.touch;
            // Fixed for the whole touch: a setting that changes while the finger is down cannot
            // pair a pan's begin with a button release.
            _singlePans = singleFingerPanning;
            if (_singlePans) {
                _pinchLocation = at;
                sendPan(GF_BEGIN, at);
            } else {
                _mouse(pw::WM_LBUTTONDOWN, int(std::lround(at.x)), int(std::lround(at.y)));
            }
        } else if (_touches.size() == 2 && !_gestureActive) {
            // The second finger turns the single finger's work into a two-finger gesture.
            if (_singleTouch >= 0) {
                // The last stored position of the first finger, where its pan ends or its button
                // is released before the two-finger gesture begins.
                const Point first = _touches[_singleTouch];
                if (_singlePans)
                    sendPan(GF_END, first);
                else
                    _mouse(pw::WM_LBUTTONUP, int(std::lround(first.x)), int(std::lround(first.y)));
                _singleTouch = -1;
            }
            beginTwoFingers();
        }
        return;
    case XiGestureRecord::TouchUpdate: {
        auto it = _touches.find(r.touch);
        // A touch whose begin was not fed here is ignored.
        if (it == _touches.end())
            return;
        it->second = at;
        if (_gestureActive && _touches.size() >= 2) {
            updateTwoFingers();
        } else if (r.touch == _singleTouch) {
            if (_singlePans)
                sendPan(0, at);
            else
                _mouse(pw::WM_MOUSEMOVE, int(std::lround(at.x)), int(std::lround(at.y)));
        }
        return;
    }
    case XiGestureRecord::TouchEnd: {
        auto it = _touches.find(r.touch);
        if (it == _touches.end())
            return;
        // Stored before the gesture ends and erased after it, so that the closing midpoint still
        // counts the lifted finger: one at (100, 100) and one lifted at (300, 100) end the pan at
        // (200, 100).
        it->second = at;
        if (_gestureActive && _touches.size() >= 2) {
            endGesture();
        } else if (r.touch == _singleTouch) {
            if (_singlePans)
                sendPan(GF_END, at);
            else
                _mouse(pw::WM_LBUTTONUP, int(std::lround(at.x)), int(std::lround(at.y)));
            _singleTouch = -1;
        }
        _touches.erase(r.touch);
        return;
    }
    case XiGestureRecord::PinchBegin:
        // A gesture already running, from fingers or an earlier pinch, keeps its state.
        if (_gestureActive)
            return;
        _gestureActive = true;
        _pinchLocation = at;
        sendPan(GF_BEGIN, at);
        // A pinch reports a scale, not a distance; multiplied by a fixed base it passes through
        // the same zoom path as two fingers.
        sendZoom(GF_BEGIN, PinchBaseDistance * r.scale, at);
        return;
    case XiGestureRecord::PinchUpdate: {
        // Held touches own the gesture, so pinch records must not move or end it.
        if (!_gestureActive || !_touches.empty())
            return;
        // The pointer stays where it is during a pinch; the fingers' movement moves the pan's location.
        _pinchLocation.x += r.dx;
        _pinchLocation.y += r.dy;
        // The location keeps its fractions and sendPan rounds a copy: ten steps of 0.3 move the
        // pan by 3 instead of being lost one by one.
        sendPan(0, _pinchLocation);
        const double distance = PinchBaseDistance * r.scale;
        const double ratio = std::max(distance, 1.0) / _zoomDistance;
        if (ratio >= ZoomThreshold || ratio <= 1.0 / ZoomThreshold)
            sendZoom(0, distance, _pinchLocation);
        return;
    }
    case XiGestureRecord::PinchEnd:
        if (!_gestureActive || !_touches.empty())
            return;
        endGesture();
        return;
    }
}

// --- XInputGestures -------------------------------------------------------------------------------

int XInputGestures::serverMinorVersion()
{
    // The server is asked once and the answer kept. It stays 0 without the extension or without
    // version 2, which the constructor treats as no touch support.
    static std::once_flag once;
    static int minor = 0;
    std::call_once(once, [] {
        Display* d = pw::display();
        int event = 0, error = 0;
        if (!d || !XQueryExtension(d, "XInputExtension", &s_xiOpcode, &event, &error)) {
            s_xiOpcode = 0;
            ORU_LOG(debug::LogInfo, "Touch gestures: the X server has no XInput extension");
            return;
        }
        // Passed in as the version wanted and overwritten with the version the server supports, so
        // a 2.2 server leaves 2 in asked.
        int major = 2, asked = 4;
        if (XIQueryVersion(d, &major, &asked) != Success || major < 2) {
            ORU_LOG(debug::LogInfo, "Touch gestures: the X server has no XInput 2");
            return;
        }
        minor = asked;
        if (minor < 4)
            ORU_LOG(debug::LogInfo,
                    "Touch gestures: the X server offers XInput 2.%* without touchpad gestures "
                    "(2.4): touchpad pinches do not reach the program") %
                minor;
    });
    return minor;
}

XInputGestures::XInputGestures(unsigned long window, TouchGestureFeed::Gesture gesture,
                               TouchGestureFeed::Mouse mouse, SingleFinger singleFingerPanning)
    : _window(window), _feed(std::move(gesture), std::move(mouse)),
      _singleFinger(std::move(singleFingerPanning))
{
    Display* d = pw::display();
    const int minor = serverMinorVersion();
    // Touch events came with XInput 2.2. On an older server no filter is registered, and the
    // object stays idle.
    if (!d || !window || minor < 2)
        return;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_TouchBegin);
    XISetMask(bits, XI_TouchUpdate);
    XISetMask(bits, XI_TouchEnd);
    // Pinch events exist from 2.4 on; their bits are set only where the server knows them.
    if (minor >= 4) {
        XISetMask(bits, XI_GesturePinchBegin);
        XISetMask(bits, XI_GesturePinchUpdate);
        XISetMask(bits, XI_GesturePinchEnd);
    }
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XISelectEvents(d, Window(window), &mask, 1);
    XFlush(d);
    // The filter holds this object's address, so the object must stay in place until the
    // destructor removes the filter.
    _filter = pw::addEventFilter([this](const void* e) { return filter(e); });
}

XInputGestures::~XInputGestures()
{
    if (_filter)
        pw::removeEventFilter(_filter);
}

bool XInputGestures::filter(const void* event)
{
    const auto* ev = static_cast<const XEvent*>(event);
    // Extensions share the GenericEvent type; the opcode tells XInput's events from the others.
    if (ev->type != GenericEvent || !s_xiOpcode || ev->xcookie.extension != s_xiOpcode)
        return false;
    // XGetEventData writes the data pointer into the cookie, so a copy is used and the caller's
    // event stays unchanged. Once it succeeds, the same copy must go to XFreeEventData.
    XGenericEventCookie cookie = ev->xcookie;
    Display* d = cookie.display;
    if (!XGetEventData(d, &cookie))
        return false;
    XiGestureRecord record;
    bool ours = false;
    if (gestureRecordFromXi(cookie.evtype, cookie.data, record)) {
        // Each instance sees the events of other windows too; it feeds and claims those selected
        // on its own window.
        ours = record.window == _window;
        // An empty callback means no single-finger panning. The answer is fetched for each record,
        // but feed uses it only when a first finger goes down.
        if (ours)
            _feed.feed(record, _singleFinger && _singleFinger());
    }
    XFreeEventData(d, &cookie);
    return ours;
}

} // namespace oru::gui
