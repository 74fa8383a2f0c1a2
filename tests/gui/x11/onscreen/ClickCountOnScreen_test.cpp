// Click counting with real presses: XTest clicks reach a viewport window, and a press after a
// double click counts three only inside the double click's 10 by 10 box, whose right and bottom
// edges lie outside it.

#include "gui/x11/WindowSystemFixture.h"

#include "gui/Widget.h"
#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace click_count_on_screen_test {

using namespace oru;
using namespace oru::gui;
namespace pw = oru::platform::x11;

namespace {

class PressRecorder : public Widget
{
public:
    PressRecorder() : Widget(true, true) {}
    bool mouseDown(MouseButtonEvent& e) override
    {
        clicks.push_back(e.clicks);
        return true;
    }
    bool mouseUp(MouseButtonEvent&) override { return true; }
    std::vector<int> clicks;
};

class ClickCountOnScreen : public testkit::WindowSystemTest
{
};

} // namespace

TEST_F(ClickCountOnScreen, APressAfterADoubleClickCountsThreeOnlyInsideTheBox)
{
    struct Case
    {
        int x, y, clicks;
    };
    for (const Case& k : {Case{105, 100, 1}, Case{104, 96, 3}, Case{100, 105, 1}, Case{95, 95, 3}}) {
        WindowWin32* w = createWindow();
        w->setPosition(math::Vec2i(150, 120));
        w->setSize(math::Vec2i(300, 200), true);
        auto* recorder = new PressRecorder;
        w->viewportWin32()->rootWidget()->addChild(recorder);
        w->show();
        pw::Display* d = pw::display();
        ASSERT_TRUE(pumpUntil([&] {
            XWindowAttributes a{};
            return XGetWindowAttributes(d, w->viewportWin32()->childWindow(), &a) &&
                   a.map_state == IsViewable;
        }));
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(d, w->viewportWin32()->childWindow(), DefaultRootWindow(d), 0, 0, &x, &y,
                              &child);
        // Presses within the double-click time of each other (XTest sends them at once).
        XTestFakeMotionEvent(d, -1, x + 100, y + 100, CurrentTime);
        for (int i = 0; i < 2; ++i) {
            XTestFakeButtonEvent(d, 1, True, CurrentTime);
            XTestFakeButtonEvent(d, 1, False, CurrentTime);
        }
        XTestFakeMotionEvent(d, -1, x + k.x, y + k.y, CurrentTime);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
        EXPECT_TRUE(pumpUntil([&] { return recorder->clicks.size() >= 3; }));
        EXPECT_EQ(recorder->clicks, (std::vector<int>{1, 2, k.clicks})) << k.x << "," << k.y;
        // Widgets do not own their children.
        delete recorder;
        delete w;
    }
}

} // namespace click_count_on_screen_test
