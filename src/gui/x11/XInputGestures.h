#pragma once
// Touch and touchpad gestures from XInput 2: touch points (XInput 2.2) and touchpad pinches
// (XInput 2.4, where the server has them) become the gesture messages the gesture translator
// takes, in the system's own form: zoom with the fingers' distance as its argument, pan with their
// midpoint as its location. A single finger acts as the left mouse button (the program that asks
// for touch points gets no pointer emulation for them), or pans when single-finger panning is on.

#include "gui/x11/ProcessGesture.h"

#include <cstdint>
#include <functional>
#include <map>

namespace oru::gui {

// An XInput 2 event, reduced to what gestures need; positions are screen pixels.
struct XiGestureRecord
{
    enum Kind
    {
        TouchBegin,
        TouchUpdate,
        TouchEnd,
        PinchBegin,
        PinchUpdate,
        PinchEnd,
    };
    Kind kind = TouchBegin;
    // The window the event was selected on.
    unsigned long window = 0;
    int touch = 0;
    double x = 0.0, y = 0.0;
    // Pinches: the scale since the pinch began and the fingers' movement since the last event.
    double scale = 1.0;
    double dx = 0.0, dy = 0.0;
};

// The record of an XInput 2 event (evtype of the extension, the cookie's data); false for events
// that are no touch or pinch events.
bool gestureRecordFromXi(int evtype, const void* data, XiGestureRecord& record);

class TouchGestureFeed
{
public:
    using Gesture = std::function<void(const GestureInfo&)>;
    // A mouse message of the emulated left button (WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP) at a
    // screen position.
    using Mouse = std::function<void(std::uint32_t message, int x, int y)>;

    TouchGestureFeed(Gesture gesture, Mouse mouse);
    void feed(const XiGestureRecord& record, bool singleFingerPanning);

    // The distance of the fingers must change by this factor since the last zoom message before the
    // next one goes out: the translator takes every message as a whole zoom step.
    static constexpr double ZoomThreshold = 1.1;
    // The distance a touchpad pinch starts from (its scale multiplies it).
    static constexpr double PinchBaseDistance = 1000.0;

private:
    struct Point
    {
        double x = 0.0, y = 0.0;
    };
    void beginTwoFingers();
    void updateTwoFingers();
    void endGesture();
    void sendZoom(std::uint32_t flags, double distance, Point at);
    void sendPan(std::uint32_t flags, Point at);
    std::pair<Point, double> midpointAndDistance() const;

    Gesture _gesture;
    Mouse _mouse;
    std::map<int, Point> _touches;
    // The touch that drives the emulated button or the single-finger pan; -1 for none.
    int _singleTouch = -1;
    bool _singlePans = false;
    // A two-finger (or pinch) gesture is under way; the distance of the last zoom message.
    bool _gestureActive = false;
    double _zoomDistance = 0.0;
    Point _pinchLocation;
};

// Asks the server for touch (and pinch) events of one window and feeds them to a translator.
class XInputGestures
{
public:
    using SingleFinger = std::function<bool()>;
    XInputGestures(unsigned long window, TouchGestureFeed::Gesture gesture, TouchGestureFeed::Mouse mouse,
                   SingleFinger singleFingerPanning);
    ~XInputGestures();
    XInputGestures(const XInputGestures&) = delete;
    XInputGestures& operator=(const XInputGestures&) = delete;

    // The server's XInput 2 minor version (0 without XInput 2, 2 for touch, 4 for touchpad
    // gestures as well); asked once per process.
    static int serverMinorVersion();

private:
    bool filter(const void* event);

    unsigned long _window;
    TouchGestureFeed _feed;
    SingleFinger _singleFinger;
    int _filter = 0;
};

} // namespace oru::gui
