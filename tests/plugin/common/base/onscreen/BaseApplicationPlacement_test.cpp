// The editor's place on the test's X server, opened as the host opens it (its modal loop), on the bare
// server and under a window manager: a fresh settings folder puts it at the default place, and the
// place a person moved it to is stored at OK and is where the next session opens it, also a place a
// little past an edge. On a small work area it opens wholly on it. Places are the frame's top-left
// corner as the server has it, the manager's decoration included.

#include "plugin/common/base/BaseApplication.h"

#include "BuildPaths.h"
#include "eos/DisplayMonitorInfo.h"
#include "eos/SystemInformation.h"
#include "gui/GenericViewport.h"
#include "gui/x11/ApplicationWin32.h"
#include "gui/x11/WindowSystemFixture.h"
#include "gui/x11/WindowWin32.h"
#include "platform/x11/X11Display.h"
#include "plugin/common/base/FakeConstantsStore.h"
#include "plugin/common/core/GlobalConfiguration.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace oru::plugin_common {

namespace base_application_placement_test {
namespace {

namespace pw = platform::x11;
using text::FastString;

// The start-up questions are answered elsewhere, and nothing in a test reaches beyond this machine.
struct QuietApplication : BaseApplication
{
    using BaseApplication::BaseApplication;
    int handleLicenseAgreement() override { return 0; }
    void showInstrumentationScreen() override {}
    void launchUpdateCheck() override {}
};

using Point = std::pair<int, int>;

// The window's ancestor just below the root: the manager's frame, or the window itself.
::Window outermost(::Display* d, ::Window w)
{
    for (;;) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &count))
            return w;
        if (children)
            XFree(children);
        if (!parent || parent == root)
            return w;
        w = parent;
    }
}

Point frameCorner(::Display* d, ::Window w)
{
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(d, outermost(d, w), DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return {x, y};
}

// The outer size of the frame, its border included.
Point frameSize(::Display* d, ::Window w)
{
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(d, outermost(d, w), &root, &x, &y, &width, &height, &border, &depth);
    return {int(width + 2 * border), int(height + 2 * border)};
}

// Shown; under a manager also inside its frame with the frame's extents written.
bool settled(::Display* d, ::Window w, bool managed)
{
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable)
        return false;
    if (!managed)
        return true;
    int n = 0;
    bool extents = false;
    if (Atom* properties = XListProperties(d, w, &n)) {
        for (int i = 0; i < n; ++i)
            extents |= properties[i] == Atom(pw::atom("_NET_FRAME_EXTENTS"));
        XFree(properties);
    }
    return extents && outermost(d, w) != w;
}

// A person's move of the frame: through the manager as a pager asks it, or straight without one.
void moveAsAPerson(::Window w, Point to, bool managed)
{
    ::Display* peer = XOpenDisplay(nullptr);
    ASSERT_NE(peer, nullptr);
    if (managed) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = XInternAtom(peer, "_NET_MOVERESIZE_WINDOW", False);
        ev.xclient.format = 32;
        // North-west gravity, x and y given, asked for by the user's tool (source 2).
        ev.xclient.data.l[0] = NorthWestGravity | (1 << 8) | (1 << 9) | (2 << 12);
        ev.xclient.data.l[1] = to.first;
        ev.xclient.data.l[2] = to.second;
        XSendEvent(peer, DefaultRootWindow(peer), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &ev);
    } else {
        XMoveWindow(peer, w, to.first, to.second);
    }
    XSync(peer, False);
    XCloseDisplay(peer);
}

struct Opening
{
    Point frame{-1, -1};
    Point frameSize{-1, -1};
    math::Vec2i client{-1, -1};
    long positionHint = 0;
};

class EditorPlacement : public ::testing::Test, public gui::testkit::WindowManagerParam
{
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display || !pw::display())
            GTEST_SKIP() << "no X display";
        // Before the settings folder moves the data folders: the manager finds its theme there.
        startWindowManagerIfAsked();
        if (IsSkipped())
            return;
        scope.emplace();
        configuration = GlobalConfiguration::create();
    }
    void TearDown() override
    {
        configuration.reset();
        scope.reset();
        stopWindowManager();
    }

    int sticky(const char* key)
    {
        return configuration->getInt(FastString("Sticky UI States"), FastString(key), -99999);
    }

    // One editor session as the host runs it: built, shown by its modal loop and, once its frame is
    // on the screen, seen, moved when asked, and ended with OK's save of the placement.
    Opening open(std::optional<Point> moveTo = std::nullopt)
    {
        Opening seen;
        if (gui::hasApplication())
            gui::destroyApplication();
        auto* app = static_cast<gui::ApplicationWin32*>(gui::createDefaultApplication());
        app->applicationName = FastString("oru-placement-test-" + std::to_string(::getpid()));
        app->setResourceFolder(FastString(ORU_BUILT_STYLE_DIR));
        if (!app->startup(true)) {
            ADD_FAILURE() << "the GUI did not start";
            gui::destroyApplication();
            return seen;
        }
        {
            util::SharedPtr<BaseApplication> application(new QuietApplication(
                scope->store, 0, util::SharedPtr<eos::SystemInformation>(eos::SystemInformation::create())));
            application->init();
            app->OnGuiInitialize.emit();
            auto* window = dynamic_cast<gui::WindowWin32*>(application->window());
            if (!window) {
                ADD_FAILURE() << "no editor window";
            } else {
                const bool managed = GetParam();
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                bool moved = false;
                auto step = std::make_shared<std::function<void()>>();
                std::weak_ptr<std::function<void()>> again = step;
                *step = [&, again] {
                    ::Display* d = pw::display();
                    const ::Window w = window->handle();
                    bool done = false;
                    if (std::chrono::steady_clock::now() > deadline) {
                        ADD_FAILURE() << "the editor's frame never settled";
                        done = true;
                    } else if (settled(d, w, managed)) {
                        gui::testkit::syncWithWindowManager();
                        if (moveTo && !moved) {
                            moveAsAPerson(w, *moveTo, managed);
                            moved = true;
                        } else if (!moveTo || frameCorner(d, w) == *moveTo) {
                            seen.frame = frameCorner(d, w);
                            seen.frameSize = frameSize(d, w);
                            seen.client = window->size();
                            XSizeHints hints{};
                            long supplied = 0;
                            if (XGetWMNormalHints(d, w, &hints, &supplied))
                                seen.positionHint = hints.flags & (USPosition | PPosition);
                            // What OK stores.
                            application->saveStickyState();
                            done = true;
                        }
                    }
                    if (done)
                        window->endModal(1);
                    else if (auto next = again.lock())
                        window->viewport()->callLater(0.05, [next] { (*next)(); });
                };
                window->viewport()->callLater(0.05, [step] { (*step)(); });
                window->showModal();
            }
            app->OnGuiShutdown.emit();
        }
        app->shutdown();
        gui::destroyApplication();
        return seen;
    }

    std::optional<test::DataHomeScope> scope;
    util::SharedPtr<GlobalConfiguration> configuration;
};

TEST_P(EditorPlacement, AFreshSettingsFolderOpensTheEditorAtTheDefaultPlace)
{
    const math::Recti work = eos::DisplayMonitorInfo::primary().workRect;
    const int width = int(0.8 * work.width()), height = int(0.8 * work.height());
    const Point expected(work.xmin() + (work.width() - width) / 2,
                         work.ymin() + (work.height() - height) / 3);

    const Opening first = open();
    EXPECT_EQ(first.frame, expected);
    EXPECT_EQ(first.client, math::Vec2i(width, height));
    EXPECT_EQ(first.positionHint, PPosition) << "a place the program chose";
    EXPECT_EQ(Point(sticky("WindowPositionX"), sticky("WindowPositionY")), expected);
}

TEST_P(EditorPlacement, TheEditorReopensWhereAPersonLeftIt)
{
    const Point left(0, 7);
    const Opening first = open(left);
    ASSERT_EQ(first.frame, left);
    EXPECT_EQ(Point(sticky("WindowPositionX"), sticky("WindowPositionY")), left)
        << "the frame's corner is stored";

    const Opening second = open();
    EXPECT_EQ(second.frame, left);
    EXPECT_EQ(second.client, first.client);
    EXPECT_EQ(second.positionHint, USPosition) << "the place is the person's";
    EXPECT_EQ(Point(sticky("WindowPositionX"), sticky("WindowPositionY")), left)
        << "and stays so at the next OK";

    // A place stored by hand, as a settings file may carry it.
    configuration->setInt(FastString("Sticky UI States"), FastString("WindowPositionX"), 50, true);
    configuration->setInt(FastString("Sticky UI States"), FastString("WindowPositionY"), 40, true);
    EXPECT_EQ(open().frame, Point(50, 40));
}

// Dragged a little past the left edge, as a drag to the edge under some managers leaves it: the place
// is kept, moved in just as far as the screen needs.
TEST_P(EditorPlacement, APlaceALittlePastTheLeftEdgeIsKept)
{
    const Point left(-5, 28);
    const Opening first = open(left);
    ASSERT_EQ(first.frame, left);
    EXPECT_EQ(Point(sticky("ScreenResolutionWidth"), sticky("ScreenResolutionHeight")),
              Point(eos::DisplayMonitorInfo::primary().workRect.xmax(),
                    eos::DisplayMonitorInfo::primary().workRect.ymax()))
        << "the screen it was on";
    const Opening second = open();
    EXPECT_EQ(second.frame, Point(0, 28));
    EXPECT_EQ(second.client, first.client);
}

// A 1024 x 768 work area (a small screen or a task bar): 80 % of its width is narrower than the
// editor's minimum width, and a place stored on it may lie past its edges; the whole frame, the
// manager's decoration included, opens on it either way.
TEST_P(EditorPlacement, TheEditorOpensWhollyOnASmallWorkArea)
{
    gui::testkit::SmallWorkArea small(1024, 768);
    ASSERT_EQ(small.error(), "");
    const auto whollyOn = [](const Opening& o) {
        return o.frame.first >= 0 && o.frame.second >= 0 && o.frame.first + o.frameSize.first <= 1024 &&
               o.frame.second + o.frameSize.second <= 768;
    };
    const Opening fresh = open();
    EXPECT_TRUE(whollyOn(fresh)) << fresh.frame.first << "," << fresh.frame.second << " "
                                 << fresh.frameSize.first << "x" << fresh.frameSize.second;
    EXPECT_GE(fresh.client.x, 976);
    EXPECT_GE(fresh.client.y, 600);

    // Stored on this screen, past its right and bottom edges.
    const FastString group("Sticky UI States");
    configuration->setInt(group, FastString("WindowPositionX"), 100, true);
    configuration->setInt(group, FastString("WindowPositionY"), 200, true);
    configuration->setInt(group, FastString("WindowWidth"), 976, true);
    configuration->setInt(group, FastString("WindowHeight"), 614, true);
    configuration->setInt(group, FastString("ScreenResolutionWidth"), 1024, true);
    configuration->setInt(group, FastString("ScreenResolutionHeight"), 768, true);
    const Opening restored = open();
    EXPECT_TRUE(whollyOn(restored)) << restored.frame.first << "," << restored.frame.second << " "
                                    << restored.frameSize.first << "x" << restored.frameSize.second;
    EXPECT_EQ(restored.client, math::Vec2i(976, 614));
}

INSTANTIATE_TEST_SUITE_P(Placement, EditorPlacement, ::testing::Values(false, true),
                         gui::testkit::WindowManagerParam::name);

} // namespace
} // namespace base_application_placement_test

} // namespace oru::plugin_common
