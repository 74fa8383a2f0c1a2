// Touch points and touchpad pinches as XInput 2 reports them, through the event conversion and the
// gesture feed into the gesture translator: the events the viewport gets. The server cannot be made
// to send touch events, so the XInput 2 events are made here; a real window shows that it asks for
// them.

#include "gui/x11/ProcessGesture.h"
#include "gui/x11/ViewportMessages.h"
#include "gui/x11/XInputGestures.h"
#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace xinput_gestures_test {

using namespace oru;
using namespace oru::gui;
namespace pw = oru::platform::x11;

namespace {

struct Recorded
{
    std::vector<GestureEvent> gestures;
    std::vector<std::string> mouse;
};

// The feed in front of a real translator whose client area starts at (0, 0) of the screen.
struct Rig
{
    Recorded out;
    ProcessGesture translator{[this](const GestureEvent& e) { out.gestures.push_back(e); }, [](int*) {},
                              [](const std::vector<GestureConfig>&) { return true; }};
    TouchGestureFeed feed{[this](const GestureInfo& info) { translator.processGesture(info); },
                          [this](std::uint32_t message, int x, int y) {
                              const char* name = message == pw::WM_LBUTTONDOWN ? "down"
                                                 : message == pw::WM_LBUTTONUP ? "up"
                                                                               : "move";
                              out.mouse.push_back(std::string(name) + " " + std::to_string(x) + "," +
                                                  std::to_string(y));
                          }};
    bool singleFinger = false;

    // An XInput 2 touch event as the server would send it, through the conversion.
    void touch(int evtype, int id, double x, double y)
    {
        XIDeviceEvent e{};
        e.evtype = evtype;
        e.detail = id;
        e.root_x = x;
        e.root_y = y;
        e.event = 42;
        XiGestureRecord r;
        ASSERT_TRUE(gestureRecordFromXi(evtype, &e, r));
        EXPECT_EQ(r.window, 42u);
        feed.feed(r, singleFinger);
    }
    void pinch(int evtype, double scale, double dx = 0, double dy = 0)
    {
        XIGesturePinchEvent e{};
        e.evtype = evtype;
        e.root_x = 500;
        e.root_y = 400;
        e.scale = scale;
        e.delta_x = dx;
        e.delta_y = dy;
        e.event = 42;
        XiGestureRecord r;
        ASSERT_TRUE(gestureRecordFromXi(evtype, &e, r));
        feed.feed(r, singleFinger);
    }
};

float valueOf(const GestureEvent& e, int i)
{
    return std::bit_cast<float>(e.value[i]);
}

// The zoom steps of the recorded events after the begin.
std::vector<float> zoomSteps(const Recorded& r)
{
    std::vector<float> steps;
    for (const GestureEvent& e : r.gestures)
        if (e.type == GestureEvent::Zoom && e.phase != GestureEvent::Begin)
            steps.push_back(valueOf(e, 0));
    return steps;
}

} // namespace

TEST(XInputGestures, TwoFingersZoomByTheirDistanceAndPanByTheirMidpoint)
{
    Rig rig;
    rig.touch(XI_TouchBegin, 1, 100, 100);
    // The first finger acts as the mouse until the second lands.
    rig.touch(XI_TouchBegin, 2, 300, 100);
    EXPECT_EQ(rig.out.mouse, (std::vector<std::string>{"down 100,100", "up 100,100"}));
    ASSERT_EQ(rig.out.gestures.size(), 2u);
    EXPECT_EQ(rig.out.gestures[0].type, GestureEvent::Pan);
    EXPECT_EQ(rig.out.gestures[1].type, GestureEvent::Zoom);
    EXPECT_EQ(rig.out.gestures[1].phase, GestureEvent::Begin);

    // 200 -> 250 pixels apart: factor 1.25, one step in; a small change sends no zoom; 250 -> 400:
    // factor 1.6, two steps; 400 -> 180: factor 0.45, two steps out.
    rig.touch(XI_TouchUpdate, 2, 350, 100);
    rig.touch(XI_TouchUpdate, 2, 360, 100);
    rig.touch(XI_TouchUpdate, 2, 500, 100);
    rig.touch(XI_TouchUpdate, 2, 280, 100);
    EXPECT_EQ(zoomSteps(rig.out), (std::vector<float>{1.0f, 2.0f, -2.0f}));

    // Both fingers 10 pixels to the right: the pan value is previous minus current.
    rig.out.gestures.clear();
    rig.touch(XI_TouchUpdate, 1, 110, 100);
    rig.touch(XI_TouchUpdate, 2, 290, 100);
    ASSERT_EQ(rig.out.gestures.size(), 2u);
    for (const GestureEvent& e : rig.out.gestures) {
        EXPECT_EQ(e.type, GestureEvent::Pan);
        EXPECT_EQ(e.phase, GestureEvent::Update);
        EXPECT_EQ(valueOf(e, 0), -5.0f);
        EXPECT_EQ(valueOf(e, 1), 0.0f);
    }
    // Lifting a finger ends the gesture with a pan end and no further zoom step; the other finger
    // then does nothing until all are up.
    rig.out.gestures.clear();
    rig.touch(XI_TouchEnd, 2, 290, 100);
    ASSERT_EQ(rig.out.gestures.size(), 1u);
    EXPECT_EQ(rig.out.gestures[0].type, GestureEvent::Pan);
    EXPECT_EQ(rig.out.gestures[0].phase, GestureEvent::End);
    rig.touch(XI_TouchUpdate, 1, 150, 100);
    rig.touch(XI_TouchEnd, 1, 150, 100);
    EXPECT_EQ(rig.out.gestures.size(), 1u);
    EXPECT_EQ(rig.out.mouse.size(), 2u);
}

TEST(XInputGestures, OneFingerIsTheLeftButtonOrPansWhenAsked)
{
    Rig rig;
    rig.touch(XI_TouchBegin, 7, 10, 20);
    rig.touch(XI_TouchUpdate, 7, 15, 20);
    rig.touch(XI_TouchEnd, 7, 15, 22);
    EXPECT_EQ(rig.out.mouse, (std::vector<std::string>{"down 10,20", "move 15,20", "up 15,22"}));
    EXPECT_TRUE(rig.out.gestures.empty());

    rig.singleFinger = true;
    rig.touch(XI_TouchBegin, 8, 10, 20);
    rig.touch(XI_TouchUpdate, 8, 10, 30);
    rig.touch(XI_TouchEnd, 8, 10, 30);
    EXPECT_EQ(rig.out.mouse.size(), 3u);
    ASSERT_EQ(rig.out.gestures.size(), 3u);
    EXPECT_EQ(rig.out.gestures[1].type, GestureEvent::Pan);
    EXPECT_EQ(valueOf(rig.out.gestures[1], 1), -10.0f);
    EXPECT_EQ(rig.out.gestures[2].phase, GestureEvent::End);
}

TEST(XInputGestures, TouchpadPinchesZoomByTheirScaleAndPanByTheFingersMovement)
{
    Rig rig;
    rig.pinch(XI_GesturePinchBegin, 1.0);
    rig.pinch(XI_GesturePinchUpdate, 1.05);
    rig.pinch(XI_GesturePinchUpdate, 1.6);
    rig.pinch(XI_GesturePinchUpdate, 0.72);
    EXPECT_EQ(zoomSteps(rig.out), (std::vector<float>{2.0f, -2.0f}));
    rig.out.gestures.clear();
    rig.pinch(XI_GesturePinchUpdate, 0.72, 0, 12);
    ASSERT_EQ(rig.out.gestures.size(), 1u);
    EXPECT_EQ(rig.out.gestures[0].type, GestureEvent::Pan);
    EXPECT_EQ(valueOf(rig.out.gestures[0], 1), -12.0f);
    rig.pinch(XI_GesturePinchEnd, 0.72);
    EXPECT_EQ(rig.out.gestures.back().phase, GestureEvent::End);
    EXPECT_TRUE(rig.out.mouse.empty());
}

TEST(XInputGestures, OtherEventsAreNoGestures)
{
    XIDeviceEvent e{};
    XiGestureRecord r;
    EXPECT_FALSE(gestureRecordFromXi(XI_Motion, &e, r));
    EXPECT_FALSE(gestureRecordFromXi(XI_TouchBegin, nullptr, r));
}

TEST(XInputGestures, AWindowAsksTheServerForTouchesAndPinchesWhereOffered)
{
    Display* d = pw::display();
    if (!d)
        GTEST_SKIP() << "no X server";
    const int minor = XInputGestures::serverMinorVersion();
    EXPECT_EQ(gesturesAvailable(), minor >= 2);
    if (minor < 2)
        GTEST_SKIP() << "the X server has no touch events";
    const ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    {
        XInputGestures gestures(
            w, [](const GestureInfo&) {}, [](std::uint32_t, int, int) {}, [] { return false; });
        int n = 0;
        XIEventMask* masks = XIGetSelectedEvents(d, w, &n);
        ASSERT_NE(masks, nullptr);
        ASSERT_EQ(n, 1);
        EXPECT_EQ(masks[0].deviceid, XIAllMasterDevices);
        EXPECT_TRUE(XIMaskIsSet(masks[0].mask, XI_TouchBegin));
        EXPECT_TRUE(XIMaskIsSet(masks[0].mask, XI_TouchEnd));
        EXPECT_EQ(masks[0].mask_len > XI_GesturePinchEnd / 8 &&
                      XIMaskIsSet(masks[0].mask, XI_GesturePinchBegin),
                  minor >= 4);
        XFree(masks);
    }
    XDestroyWindow(d, w);
}

} // namespace xinput_gestures_test
