// The editor as a demanding photographer uses it, in a real window on the test's X server: drags at
// several speeds, maximise and restore, the instant help over every control, a long history, the
// window's close box. Input goes through XTest into the real event loop; the tests read the model
// and the screen. Every failed assertion the product logs fails the test, as in every on-screen test
// program. With ORU_SCREENSHOT_DIR set the window is written there at each state.

#include "BuildPaths.h"
#include "eos/SystemInformation.h"
#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterModel.h"
#include "gpu/Renderer.h"
#include "gui/ComboBox.h"
#include "gui/GenericMenu.h"
#include "gui/GenericViewport.h"
#include "gui/ScrollArea.h"
#include "gui/ScrollBar.h"
#include "gui/Slider.h"
#include "gui/testkit/onscreen/ScreenCapture.h"
#include "gui/x11/ApplicationWin32.h"
#include "gui/x11/GenericViewportWin32.h"
#include "gui/x11/MenuBarX11.h"
#include "gui/x11/WindowSystemFixture.h"
#include "gui/x11/WindowWin32.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "platform/x11/Messages.h"
#include "platform/x11/X11Display.h"
#include "plugin/common/base/FakeConstantsStore.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/gui/HistoryItem.h"
#include "plugin/common/gui/LeftPanel.h"
#include "plugin/common/gui/base/BaseBottomBar.h"
#include "plugin/common/gui/base/BaseSidePanel.h"
#include "plugin/common/gui/base/BaseTopBar.h"
#include "plugin/common/gui/base/BaseWindowForm.h"
#include "plugin/common/gui/helpsystem/HelpPanel.h"
#include "plugin/common/gui/helpsystem/UserInfoContainer.h"
#include "plugin/common/gui/helpsystem/UserInfoProvider.h"
#include "plugin/common/gui/helpsystem/WidgetRegistry.h"
#include "plugin/common/historybrowser/HistoryBrowser.h"
#include "plugin/varnel/app/SidePanel.h"
#include "plugin/varnel/app/VarnelApplication.h"
#include "plugin/varnel/filtermodule/VarnelFilterModule.h"
#include "undo/CommandManager.h"

// Last of ours: it brings Xlib in.
#include "EditorAtRest.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace oru::varnel {

namespace editor_walk_test {
namespace {

namespace pw = platform::x11;
using text::FastString;

struct StandaloneStore : oru::test::FakeConstantsStore
{
    bool isPhotoshopHost() const override { return false; }
    bool hostOffersAfterOkChoice() const override { return false; }
    bool isStandalone() const override { return true; }
};

// Keeps the session open when the editor asks to quit, and notes the request.
struct WalkApplication : VarnelApplication
{
    using VarnelApplication::VarnelApplication;
    void showInstrumentationScreen() override {}
    void quit(int exitCode) override { quitCodes.push_back(exitCode); }
    std::vector<int> quitCodes;
};

template <class T> void collect(gui::Widget* w, std::vector<T*>& out)
{
    if (auto* t = dynamic_cast<T*>(w))
        out.push_back(t);
    for (gui::Widget* c : w->children())
        collect(c, out);
}

bool anyAnimating(gui::Widget* w)
{
    if (w->isAnimating())
        return true;
    for (gui::Widget* c : w->children())
        if (anyAnimating(c))
            return true;
    return false;
}

bool shownOnScreen(gui::Widget* w)
{
    for (; w; w = w->parent())
        if (!w->visible())
            return false;
    return true;
}

class EditorWalk : public ::testing::Test
{
protected:
    // The instant-help test opens every section to reach every control.
    static bool everySectionOpen()
    {
        return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).find("InstantHelp") !=
               std::string::npos;
    }
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display || !pw::display())
            GTEST_SKIP() << "no X display";
        _home = std::make_unique<oru::test::DataHomeScope>();
        _configuration = plugin_common::GlobalConfiguration::create();
        // Global Adjustments open, the other sections closed: the brightness slider is on screen.
        for (const char* key : {"CollapseControlPoint", "CollapseColorFilter", "CollapseFilmTypes", "CollapseStylizing"})
            _configuration->setBool(FastString("Sticky UI States"), FastString(key), !everySectionOpen(), true);
        _configuration->setBool(FastString("Sticky UI States"), FastString("CollapseMain"), false, true);

        if (gui::hasApplication())
            gui::destroyApplication();
        _app = static_cast<gui::ApplicationWin32*>(gui::createDefaultApplication());
        _app->applicationName = FastString("oru-varnel-walk-test-" + std::to_string(::getpid()));
        _app->setResourceFolder(FastString(ORU_BUILT_STYLE_DIR));
        ASSERT_TRUE(_app->startup(true));
        // The build tree keeps the shaders beside the style sheet's folder.
        if (auto renderer = gpu::renderer())
            renderer->addSearchPath(FastString(ORU_BUILD_RESOURCES));
        _walk = new WalkApplication(util::SharedPtr<plugin_common::PluginConstantsStore>(new StandaloneStore), 0,
                                    util::SharedPtr<eos::SystemInformation>(eos::SystemInformation::create()));
        _application = util::SharedPtr<VarnelApplication>(_walk);
        _application->init();
        _app->OnGuiInitialize.emit();
        _window = dynamic_cast<gui::WindowWin32*>(_application->window());
        ASSERT_TRUE(_window);
        _window->setClientSize(math::Vec2i(1280, 900), true);
        _application->setImageFiles({FastString(photograph())});
        _application->autoSignal().emit();
        ASSERT_TRUE(pumpUntil([this] { return controller().imageAvailable.value(); })) << "the photograph did not open";
        // The preview's tiles arrive over a few passes.
        ASSERT_TRUE(pumpUntil([this] { return previewAtRest(); })) << "the preview did not come to rest";
    }

    // The photograph the editor opens; an OK would write it.
    virtual std::string photograph() { return ORU_SAMPLE_PHOTO; }

    void TearDown() override
    {
        if (_application) {
            _app->OnGuiShutdown.emit();
            _application.reset();
        }
        if (_app) {
            _app->shutdown();
            gui::destroyApplication();
        }
        _configuration.reset();
        _home.reset();
    }

    plugin_common::ApplicationController& controller() { return *_application->controller(); }
    plugin_common::BaseWindowForm& form() { return *_application->mainWindowForm(); }
    VarnelFilterModule* module()
    {
        const auto& modules = controller().filterModules.value();
        return modules.empty() ? nullptr : dynamic_cast<VarnelFilterModule*>(modules.front().get());
    }
    filtermodule::Parameter<float>* floatParameter(const char* name)
    {
        return filtermodule::parameterCast<float>(module()->parameterModel()->findParameter(FastString(name)));
    }
    gui::Widget* registered(const char* id) { return controller().widgetRegistry->getWidget(FastString(id)); }

    void pumpFor(double seconds) { gui::testkit::pumpEvents(*_app, seconds); }
    bool pumpUntil(const std::function<bool()>& condition, int seconds = 60)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            gui::testkit::pumpEvents(*_app, 0.005);
        }
        return true;
    }
    void handleInput() { test::editor_at_rest::handleInput(*_app); }
    bool previewAtRest() { return test::editor_at_rest::previewAtRest(*_app, controller()); }
    // Nothing on the screen moves: no panel opens or closes, no list scrolls, and the preview rests.
    bool screenAtRest() { return previewAtRest() && !anyAnimating(_window->viewport()->rootWidget()); }

    // The root window's point of a point of the viewport.
    math::Vec2i onRoot(gui::GuiVec2 p)
    {
        Display* d = pw::display();
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(d, _window->viewportWin32()->childWindow(), DefaultRootWindow(d), int(std::lround(p.x)),
                              int(std::lround(p.y)), &x, &y, &child);
        return math::Vec2i(x, y);
    }
    void moveTo(gui::GuiVec2 p)
    {
        const math::Vec2i r = onRoot(p);
        XTestFakeMotionEvent(pw::display(), -1, r.x, r.y, CurrentTime);
        XSync(pw::display(), False);
    }
    gui::GuiVec2 centreOf(gui::Widget& w) { return w.mapToGlobal(gui::GuiVec2(w.width() / 2, w.height() / 2)); }
    void pressKey(KeySym sym)
    {
        Display* d = pw::display();
        const KeyCode code = XKeysymToKeycode(d, sym);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        XSync(d, False);
    }

    gui::testkit::Capture capture()
    {
        const gui::GuiVec2 size = _window->viewport()->rootWidget()->size();
        return gui::testkit::captureWindow(_window->viewportWin32()->childWindow(), int(size.x), int(size.y));
    }
    // Only when pictures are asked for (ORU_SCREENSHOT_DIR): the window once the preview is at rest.
    void shoot(const std::string& name)
    {
        if (!std::getenv("ORU_SCREENSHOT_DIR"))
            return;
        pumpUntil([this] { return previewAtRest(); });
        gui::testkit::saveScreenshot(capture(), "walk_" + name);
    }

    std::unique_ptr<oru::test::DataHomeScope> _home;
    util::SharedPtr<plugin_common::GlobalConfiguration> _configuration;
    gui::ApplicationWin32* _app = nullptr;
    WalkApplication* _walk = nullptr;
    util::SharedPtr<VarnelApplication> _application;
    gui::WindowWin32* _window = nullptr;
};

TEST_F(EditorWalk, ASliderDraggedAtAnySpeedLandsWhereItIsLetGo)
{
    gui::Widget* control = registered("Varnel_globalBrightness");
    ASSERT_TRUE(control);
    std::vector<gui::Slider*> sliders;
    collect(control, sliders);
    ASSERT_EQ(sliders.size(), 1u);
    gui::Slider& slider = *sliders.front();
    ASSERT_TRUE(shownOnScreen(&slider));
    filtermodule::Parameter<float>* brightness = floatParameter("globalBrightness");
    ASSERT_TRUE(brightness);

    // The thumb's centre, where a person takes it.
    const auto thumbCentre = [&] {
        gui::Widget* thumb = *slider.children().begin();
        return centreOf(*thumb);
    };
    // 0: a move per step with the events served in between; 1: all moves and the release sent at
    // once, as a quick flick arrives; 2: one jump and the release at once.
    struct Case
    {
        double distance;
        int style;
    };
    const Case cases[] = {{60, 0}, {-45, 1}, {70, 1}, {-80, 2}, {35, 2}, {-40, 0}};
    Display* d = pw::display();
    for (const Case& c : cases) {
        brightness->typedValue().set(0.0f);
        ASSERT_TRUE(pumpUntil([&] { return slider.value() == 0.0 && screenAtRest(); }));
        const gui::GuiVec2 from = thumbCentre();
        const gui::GuiVec2 to = from + gui::GuiVec2(c.distance, 0);
        moveTo(from);
        handleInput();
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        handleInput();
        const int steps = c.style == 2 ? 1 : 10;
        for (int i = 1; i <= steps; ++i) {
            moveTo(from + gui::GuiVec2(c.distance * i / steps, 0));
            if (c.style == 0)
                handleInput();
        }
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        handleInput();
        // The thumb's centre sits under the release point, to the rounding of the value.
        pumpUntil([&] { return std::abs(thumbCentre().x - to.x) <= 1.5 && brightness->typedValue().value() != 0.0f; },
                  10);
        EXPECT_NEAR(thumbCentre().x, to.x, 1.5) << "distance " << c.distance << ", style " << c.style;
        EXPECT_NE(brightness->typedValue().value(), 0.0f) << "distance " << c.distance << ", style " << c.style;
    }
    shoot("slider_after_flicks");
}

TEST_F(EditorWalk, MaximiseAndRestoreLayOutTheEditorForEachSize)
{
    gui::Widget& root = *_window->viewport()->rootWidget();
    const math::Vec2i before = _window->clientSize();
    shoot("window_before_maximise");
    const auto laidOutForTheWindow = [&] {
        // The menu bar, where the window shows one, takes the top of the client area.
        math::Vec2i client = _window->clientSize();
        if (_window->menuBar())
            client.y -= gui::MenuBarX11::Height;
        gui::Widget& bar = *form().bottomBar();
        const gui::GuiVec2 barEnd = bar.mapToGlobal(bar.size());
        gui::Widget& side = *form().sidePanel();
        const gui::GuiVec2 sideEnd = side.mapToGlobal(side.size());
        return std::abs(root.width() - client.x) < 1 && std::abs(root.height() - client.y) < 1 &&
               barEnd.x <= client.x + 0.5 && barEnd.y <= client.y + 0.5 && sideEnd.x <= client.x + 0.5;
    };
    int keys = 0;
    util::ScopedConnection keyWatch(_window->viewport()->keyPressed.connect([&](gui::KeyEvent) { ++keys; }));
    // F maximises, F again restores: twice over, as a person checks a print and goes back.
    for (int round = 0; round < 2; ++round) {
        pressKey(XK_f);
        ASSERT_TRUE(pumpUntil([&] { return _window->clientSize().x > before.x; }, 20)) << "round " << round;
        ASSERT_TRUE(pumpUntil([this] { return screenAtRest(); }));
        EXPECT_TRUE(pumpUntil(laidOutForTheWindow, 20)) << "maximised, round " << round;
        if (round == 0)
            shoot("window_maximised");
        pressKey(XK_f);
        ASSERT_TRUE(pumpUntil([&] { return _window->clientSize() == before; }, 20))
            << "round " << round << ": " << _window->clientSize().x << "x" << _window->clientSize().y << ", state "
            << _window->windowState() << ", root " << root.width() << "x" << root.height() << ", keys " << keys;
        ASSERT_TRUE(pumpUntil([this] { return screenAtRest(); }));
        EXPECT_TRUE(pumpUntil(laidOutForTheWindow, 20)) << "restored, round " << round;
    }
    shoot("window_restored");
    const gui::testkit::Capture picture = capture();
    ASSERT_FALSE(picture.empty());
    EXPECT_EQ(picture.width, before.x);
}

TEST_F(EditorWalk, InstantHelpSpeaksForEveryControlOfTheSidePanel)
{
    auto& provider = *controller().userInfoProvider;
    auto& registry = *controller().widgetRegistry;
    // Every slider, check box and button of the side panel's sections lies in a control with a
    // help text; the section and group headers open first, so that every control is on show.
    auto* side = dynamic_cast<SidePanel*>(form().sidePanel().get());
    ASSERT_TRUE(side);
    gui::Widget* panel = side->moduleWidget();
    ASSERT_TRUE(panel);
    std::vector<gui::Control*> controls;
    collect(panel, controls);
    int checked = 0;
    for (gui::Control* c : controls) {
        if (!dynamic_cast<gui::SliderBase*>(c) && !dynamic_cast<gui::Pusher*>(c))
            continue;
        bool inScrollBar = false;
        for (gui::Widget* w = c; w && w != panel; w = w->parent())
            inScrollBar |= dynamic_cast<gui::ScrollBar*>(w) != nullptr;
        if (inScrollBar || !c->visible() || c->width() < 1 || c->height() < 1)
            continue;
        FastString id;
        for (gui::Widget* w = c; w && w != panel && id.empty(); w = w->parent())
            id = registry.getWidgetId(w);
        EXPECT_FALSE(id.empty()) << gui::Widget::typeName(*c) << " '" << c->styleName() << "'";
        if (!id.empty()) {
            EXPECT_TRUE(provider.info(id)) << id;
        }
        ++checked;
    }
    EXPECT_GT(checked, 30);

    // The pointer over the brightness slider shows its text in the panel.
    const plugin_common::UserInfoContent* expected = provider.info(FastString("Varnel_globalBrightness"));
    ASSERT_TRUE(expected);
    const plugin_common::UserInfoContainer* shown = nullptr;
    util::ScopedConnection watch(controller().OnShowUserInfo.connect(
        [&](const plugin_common::UserInfoContent& content) { shown = content.caption; }));
    gui::Widget* brightness = registered("Varnel_globalBrightness");
    ASSERT_TRUE(brightness);
    moveTo(centreOf(*brightness) + gui::GuiVec2(0, -2));
    ASSERT_TRUE(pumpUntil([&] { return shown == expected->caption; }, 10));
    shoot("instant_help_brightness");

    // The panel's close box closes it: it leaves the left panel, and nothing of it stays squashed.
    auto* left = dynamic_cast<plugin_common::LeftPanel*>(form().leftPanel().get());
    ASSERT_TRUE(left);
    plugin_common::HelpPanel* help = left->helpPanel();
    ASSERT_TRUE(help);
    std::vector<gui::Pusher*> buttons;
    collect(help, buttons);
    gui::Pusher* close = nullptr;
    for (gui::Pusher* b : buttons) {
        if (b->styleName() == FastString("SmallCancelButton"))
            close = b;
    }
    ASSERT_TRUE(close);
    moveTo(centreOf(*close));
    handleInput();
    XTestFakeButtonEvent(pw::display(), 1, True, CurrentTime);
    XTestFakeButtonEvent(pw::display(), 1, False, CurrentTime);
    XSync(pw::display(), False);
    const bool closed = pumpUntil([&] { return !controller().showHelpPanel.get(); }, 10);
    shoot("instant_help_after_close_click");
    ASSERT_TRUE(closed)
        << "close box at " << centreOf(*close).x << "," << centreOf(*close).y << " size " << close->width() << "x"
        << close->height();
    ASSERT_TRUE(pumpUntil([this] { return screenAtRest(); }));
    EXPECT_LT(help->height(), 1.0);
    shoot("instant_help_closed");
}

TEST_F(EditorWalk, TheHistoryScrollsAndKeepsTheNewestStepInView)
{
    auto* left = dynamic_cast<plugin_common::LeftPanel*>(form().leftPanel().get());
    ASSERT_TRUE(left);
    auto* history = dynamic_cast<plugin_common::HistoryBrowser*>(registered("CommonHistoryListArea"));
    ASSERT_TRUE(history);
    auto& commands = *controller().commandManager.value();
    const char* names[] = {"globalBrightness", "globalContrast", "globalStructure"};
    // Forty-five steps, more than the list shows at once.
    for (int i = 0; i < 45; ++i) {
        filtermodule::Parameter<float>* p = floatParameter(names[i % 3]);
        ASSERT_TRUE(p);
        p->typedValue().set(float(i % 40) - 20.0f + 0.5f);
        handleInput();
    }
    ASSERT_GE(commands.count(), 40u);
    moveTo(gui::GuiVec2(5, 5));
    moveTo(centreOf(*left->headerButton(plugin_common::LeftPanel::HistorySection)));
    handleInput();
    XTestFakeButtonEvent(pw::display(), 1, True, CurrentTime);
    XTestFakeButtonEvent(pw::display(), 1, False, CurrentTime);
    XSync(pw::display(), False);
    ASSERT_TRUE(pumpUntil([&] { return left->currentSection() == plugin_common::LeftPanel::HistorySection; }));

    // The history ends inside the window, and its newest row is on show once the section is open.
    const double windowHeight = _window->viewport()->rootWidget()->height();
    const auto historyEnd = [&] { return history->mapToGlobal(history->size()); };
    const auto& rows = history->stateRows();
    ASSERT_FALSE(rows.empty());
    const auto rowVisible = [&](gui::Widget& row) {
        const double top = row.mapToGlobal(gui::GuiVec2(0, 0)).y;
        const double bottom = row.mapToGlobal(gui::GuiVec2(0, row.height())).y;
        const double listTop = history->mapToGlobal(gui::GuiVec2(0, 0)).y;
        return top >= listTop - 0.5 && bottom <= historyEnd().y + 0.5;
    };
    ASSERT_TRUE(pumpUntil([this] { return screenAtRest(); }));
    shoot("history_long");
    EXPECT_LE(historyEnd().y, windowHeight + 0.5);
    EXPECT_TRUE(rowVisible(*rows.back()));
    EXPECT_FALSE(rowVisible(*rows.front()));
    std::vector<gui::ScrollBar*> bars;
    collect(history, bars);
    bool barShown = false;
    for (gui::ScrollBar* bar : bars)
        barShown |= shownOnScreen(bar) && bar->height() > bar->width();
    EXPECT_TRUE(barShown);

    // The wheel over the list scrolls it back to the first steps.
    moveTo(centreOf(*history));
    handleInput();
    for (int i = 0; i < 40; ++i) {
        XTestFakeButtonEvent(pw::display(), 4, True, CurrentTime);
        XTestFakeButtonEvent(pw::display(), 4, False, CurrentTime);
    }
    handleInput();
    ASSERT_TRUE(pumpUntil([this] { return screenAtRest(); }));
    EXPECT_TRUE(rowVisible(*rows.front()));
    EXPECT_FALSE(rowVisible(*rows.back()));
    shoot("history_scrolled_up");

    // A new step brings the newest row back into view.
    floatParameter("globalBrightness")->typedValue().set(33.0f);
    ASSERT_TRUE(pumpUntil([this] { return screenAtRest(); }));
    EXPECT_TRUE(rowVisible(*history->stateRows().back()));
}

TEST_F(EditorWalk, TheCloseBoxAsksBeforeDroppingEdits)
{
    Display* d = pw::display();
    const auto closeBox = [&](::Window w) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, w, False, NoEventMask, &ev);
        XSync(d, False);
    };
    const ::Window main = ::Window(_window->handle());
    // An edit, then the close box: a question comes; closing the question keeps the session.
    floatParameter("globalBrightness")->typedValue().set(25.0f);
    handleInput();
    ASSERT_GT(controller().commandManager.value()->doneCount(), 0u);
    // Answers the question as a person would, with its own close box, once it is on screen.
    struct Answerer
    {
        struct State
        {
            int questions = 0;
            std::chrono::steady_clock::time_point deadline;
        };
        std::shared_ptr<State> state;
        ::Window main;
        std::function<void(::Window)> close;
        void operator()() const
        {
            Display* d = pw::display();
            for (pw::Hwnd w : pw::topLevelWindows()) {
                XWindowAttributes a{};
                if (::Window(w) != main && pw::isWindowEnabled(w) && XGetWindowAttributes(d, ::Window(w), &a) &&
                    a.map_state == IsViewable) {
                    ++state->questions;
                    close(::Window(w));
                    return;
                }
            }
            if (std::chrono::steady_clock::now() < state->deadline)
                gui::callOnMainThread(util::Function0<void>(*this));
        }
    };
    auto state = std::make_shared<Answerer::State>();
    state->deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const Answerer answer{state, main, closeBox};
    closeBox(main);
    gui::callOnMainThread(util::Function0<void>(answer));
    ASSERT_TRUE(pumpUntil([&] { return state->questions > 0 || !_walk->quitCodes.empty(); }, 30));
    // The question was modal: the close box's answer is in once the loop is back here, and a
    // second question would have come before.
    handleInput();
    state->deadline = std::chrono::steady_clock::now();
    const int questions = state->questions;
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(_walk->quitCodes.empty());
    EXPECT_TRUE(controller().imageAvailable.value());

    // With every edit undone the close box closes at once.
    while (controller().commandManager.value()->doneCount() > 0)
        controller().commandManager.value()->undo();
    handleInput();
    closeBox(main);
    ASSERT_TRUE(pumpUntil([&] { return !_walk->quitCodes.empty(); }, 10));
    EXPECT_EQ(state->questions, 1);
}

// The editor under a window manager, which reparents its frame and owns the focus, as on a desktop.
class EditorWalkUnderAManager : public EditorWalk
{
protected:
    void SetUp() override
    {
        _manager = std::make_unique<gui::testkit::WindowManagerRun>();
        if (!_manager->error().empty())
            GTEST_SKIP() << _manager->error();
        EditorWalk::SetUp();
    }
    void TearDown() override
    {
        EditorWalk::TearDown();
        _manager.reset();
    }
    // A copy in the test's own folder: a key that reached OK would write it, never the sample.
    std::string photograph() override
    {
        const std::filesystem::path folder = std::filesystem::path(_home->root) / "photograph";
        std::filesystem::create_directories(folder);
        const std::filesystem::path copy = folder / std::filesystem::path(ORU_SAMPLE_PHOTO).filename();
        std::filesystem::copy_file(ORU_SAMPLE_PHOTO, copy, std::filesystem::copy_options::overwrite_existing);
        return copy.string();
    }
    // Every file of the photograph's folder with its bytes.
    std::map<std::string, std::string> photographFolder()
    {
        std::map<std::string, std::string> files;
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::path(_home->root) / "photograph")) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return files;
    }
    // The zoom list of the bottom bar: the drawn list whose entries are percentages.
    gui::ComboBox* zoomList()
    {
        std::vector<gui::ComboBox*> boxes;
        collect(_window->viewport()->rootWidget(), boxes);
        for (gui::ComboBox* box : boxes)
            for (const FastString& entry : box->entries())
                if (shownOnScreen(box) && box->usesGenericMenu() &&
                    entry.toStdString().find('%') != std::string::npos)
                    return box;
        return nullptr;
    }

    std::unique_ptr<gui::testkit::WindowManagerRun> _manager;
};

// Escape in the open zoom list closes the list and nothing else: the session goes on without a
// question, edited or not, and the screen under the list is the editor's again.
TEST_F(EditorWalkUnderAManager, EscapeInTheOpenZoomListClosesOnlyTheList)
{
    std::vector<gui::ComboBox*> boxes;
    collect(_window->viewport()->rootWidget(), boxes);
    gui::ComboBox* zoom = nullptr;
    for (gui::ComboBox* box : boxes)
        for (const FastString& entry : box->entries())
            if (shownOnScreen(box) && box->usesGenericMenu() && entry.toStdString().find('%') != std::string::npos)
                zoom = box;
    ASSERT_TRUE(zoom) << "no zoom list on the screen";
    const ::Window main = ::Window(_window->handle());
    Display* d = pw::display();
    // A question that comes is answered with its close box, and counted.
    auto questions = std::make_shared<int>(0);
    auto watching = std::make_shared<bool>(true);
    std::function<void()> answer = [questions, watching, main, &answer] {
        if (!*watching)
            return;
        Display* d = pw::display();
        for (pw::Hwnd w : pw::topLevelWindows()) {
            XWindowAttributes a{};
            // A tip or a drawn menu is no question.
            if (::Window(w) != main && pw::isWindowEnabled(w) && XGetWindowAttributes(d, ::Window(w), &a) &&
                a.map_state == IsViewable && !a.override_redirect) {
                ++*questions;
                XEvent ev{};
                ev.xclient.type = ClientMessage;
                ev.xclient.window = ::Window(w);
                ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
                ev.xclient.format = 32;
                ev.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
                XSendEvent(d, ::Window(w), False, NoEventMask, &ev);
                XSync(d, False);
            }
        }
        gui::callOnMainThread(util::Function0<void>([&answer] { answer(); }));
    };
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "after an edit" : "unchanged");
        if (edited) {
            floatParameter("globalBrightness")->typedValue().set(25.0f);
            ASSERT_TRUE(pumpUntil([this] { return previewAtRest(); }));
            ASSERT_GT(controller().commandManager.value()->doneCount(), 0u);
        }
        // The pointer rests on the list's button, then the screen as it is.
        moveTo(centreOf(*zoom));
        pumpFor(1.0);
        const gui::testkit::Capture before = capture();
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
        ASSERT_TRUE(pumpUntil([&] { return zoom->genericMenu() && zoom->genericMenu()->visible(); }, 20))
            << "the click did not open the list";
        pumpFor(0.5);
        gui::GenericMenu& list = *zoom->genericMenu();
        const gui::GuiVec2 corner = list.mapToGlobal(gui::GuiVec2(0, 0));
        const int x0 = int(corner.x), y0 = int(corner.y);
        const int x1 = std::min(before.width, x0 + int(list.width())),
                  y1 = std::min(before.height, y0 + int(list.height()));
        ASSERT_GT(x1 - x0, 10);
        ASSERT_GT(y1 - y0, 10);
        const auto differing = [&](const gui::testkit::Capture& c) {
            int n = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    n += c.at(x, y) != before.at(x, y);
            return n;
        };
        ASSERT_GT(differing(capture()), (x1 - x0) * (y1 - y0) / 2) << "the list is not on the screen";

        *questions = 0;
        gui::callOnMainThread(util::Function0<void>([&answer] { answer(); }));
        pressKey(XK_Escape);
        ASSERT_TRUE(pumpUntil([&] { return !list.visible() || *questions > 0 || !_walk->quitCodes.empty(); }, 20));
        pumpFor(1.0);
        EXPECT_FALSE(list.visible()) << "the list is still open";
        EXPECT_EQ(*questions, 0) << "Escape asked whether to cancel the session";
        EXPECT_TRUE(_walk->quitCodes.empty()) << "Escape ended the session";
        EXPECT_TRUE(controller().imageAvailable.value());
        // Where the list was, the editor as it was before (a few pixels of slack for the pointer).
        EXPECT_LE(differing(capture()), 16) << "the list's place was not drawn again";
        shoot(std::string("zoom_list_after_escape_") + (edited ? "edited" : "unchanged"));
    }
    *watching = false;
    handleInput();
}

// The open zoom list owns Return and the arrows: Down and Up move its highlight, Return (or the
// keypad's Enter) picks there, or on the entry the list opened on. The session goes on, unasked, and
// the photograph is not written.
TEST_F(EditorWalkUnderAManager, ReturnAndDownInTheOpenZoomListStayInTheList)
{
    gui::ComboBox* zoom = zoomList();
    ASSERT_TRUE(zoom) << "no zoom list on the screen";
    struct Case
    {
        const char* name;
        std::vector<KeySym> keys;
        int step; // entries down from the one the list opened on
        bool shootFirstKey;
    };
    const Case cases[] = {
        {"Return", {XK_Return}, 0, false},
        {"Down, Return", {XK_Down, XK_Return}, 1, true},
        {"Down, Down, Up, the keypad's Enter", {XK_Down, XK_Down, XK_Up, XK_KP_Enter}, 1, false},
    };
    // An edit, so that an OK would have something to write.
    floatParameter("globalBrightness")->typedValue().set(25.0f);
    handleInput();
    const std::map<std::string, std::string> before = photographFolder();
    int picks = 0;
    util::ScopedConnection pickWatch(zoom->userSelected.connect([&](const int&) { ++picks; }));
    Display* d = pw::display();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int from = zoom->currentIndex();
        ASSERT_GE(from, 0);
        ASSERT_LT(from + c.step, int(zoom->entries().size()));
        moveTo(centreOf(*zoom));
        handleInput();
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
        ASSERT_TRUE(pumpUntil([&] { return zoom->genericMenu() && zoom->genericMenu()->visible(); }, 20))
            << "the click did not open the list";
        handleInput();
        picks = 0;
        for (KeySym k : c.keys) {
            pressKey(k);
            if (c.shootFirstKey && k == c.keys.front())
                shoot("zoom_list_after_down");
        }
        ASSERT_TRUE(pumpUntil([&] { return picks > 0 || !_walk->quitCodes.empty(); }, 20))
            << "nothing was picked";
        // Every key the test sent is handled before the list is looked at: a later one could
        // have picked again.
        handleInput();
        EXPECT_FALSE(zoom->genericMenu()->visible()) << "the list is still open";
        EXPECT_EQ(picks, 1);
        EXPECT_EQ(zoom->currentIndex(), from + c.step);
        EXPECT_TRUE(_walk->quitCodes.empty()) << "a key in the list ended the session";
        EXPECT_TRUE(controller().imageAvailable.value());
    }
    shoot("zoom_list_after_down_return");
    EXPECT_TRUE(photographFolder() == before) << "the photograph was written";
}

} // namespace
} // namespace editor_walk_test

} // namespace oru::varnel
