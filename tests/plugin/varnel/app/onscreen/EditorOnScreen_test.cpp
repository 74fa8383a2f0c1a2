// The conversion editor as a person meets it: the product's application starts in a real window on
// the test's X server with the built style sheet and opens the sample photograph. The tests read the
// model and the screen and press the mouse through XTest. With ORU_SCREENSHOT_DIR set the window is
// written there.

#include "BuildPaths.h"
#include "debug/ILogWriter.h"
#include "debug/Log.h"
#include "eos/SystemInformation.h"
#include "filtering/GPUAutoSwitchFilter.h"
#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterModel.h"
#include "gpu/Renderer.h"
#include "gui/Checkbox.h"
#include "gui/GenericViewport.h"
#include "gui/Pusher.h"
#include "gui/ScrollArea.h"
#include "gui/testkit/onscreen/ScreenCapture.h"
#include "gui/x11/ApplicationWin32.h"
#include "gui/x11/GenericViewportWin32.h"
#include "gui/x11/WindowWin32.h"
#include "platform/x11/X11Display.h"
#include "plugin/common/base/FakeConstantsStore.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/gui/DeactivateOnNextClickToggleButton.h"
#include "plugin/common/gui/LeftPanel.h"
#include "plugin/common/gui/base/BaseImageWidget.h"
#include "plugin/common/gui/base/BaseSidePanel.h"
#include "plugin/common/gui/base/BaseWindowForm.h"
#include "plugin/common/gui/PluginTwirlerButton.h"
#include "plugin/common/gui/optionsdialog/OptionsFrame.h"
#include "plugin/common/gui/helpsystem/HelpPanel.h"
#include "plugin/common/gui/helpsystem/WidgetRegistry.h"
#include "plugin/common/historybrowser/BaseHistoryComparisonList.h"
#include "plugin/common/historybrowser/HistoryBrowser.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "plugin/common/stylebrowser/PresetDataController.h"
#include "plugin/varnel/app/SidePanel.h"
#include "plugin/varnel/app/VarnelApplication.h"
#include "plugin/varnel/filtermodule/VarnelFilterModule.h"
#include "undo/CommandManager.h"

// Last of ours: it brings Xlib in.
#include "EditorAtRest.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace oru::varnel {

namespace editor_on_screen_test {
namespace {

namespace pw = platform::x11;
using text::FastString;

struct StandaloneStore : oru::test::FakeConstantsStore
{
    bool isPhotoshopHost() const override { return false; }
    bool hostOffersAfterOkChoice() const override { return false; }
    bool isStandalone() const override { return true; }
};

// The first start asks about usage statistics in a modal screen; these tests are about the editor.
struct QuietFirstStart : VarnelApplication
{
    using VarnelApplication::VarnelApplication;
    void showInstrumentationScreen() override {}
};

// The style sheet logs every part it lacks (it paints a red block there) and every missing icon.
struct MissingParts : debug::ILogWriter
{
    MissingParts() { debug::addLogWriter(this); }
    ~MissingParts() override { debug::removeLogWriter(this); }
    void write(const char*, int, int, const char* text) override
    {
        static const char part[] = "Missing Stylepart ";
        static const char icon[] = "Icon resource ";
        if (std::strncmp(text, part, sizeof part - 1) == 0 || std::strncmp(text, icon, sizeof icon - 1) == 0) {
            std::lock_guard<std::mutex> lock(mutex);
            names.insert(text);
        }
    }
    std::mutex mutex;
    std::set<std::string> names;
};

template <class T>
void collect(gui::Widget* w, std::vector<T*>& out)
{
    if (auto* t = dynamic_cast<T*>(w))
        out.push_back(t);
    for (gui::Widget* c : w->children())
        collect(c, out);
}

// Shown: the widget and every widget around it visible and not folded to nothing (a closed
// section's panel).
bool onShow(gui::Widget* w)
{
    for (; w; w = w->parent())
        if (!w->visible() || w->height() <= 0 || w->width() <= 0)
            return false;
    return true;
}

class EditorOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display || !pw::display())
            GTEST_SKIP() << "no X display";
        // A fresh per-user folder: nothing depends on, or changes, a person's settings.
        _home = std::make_unique<oru::test::DataHomeScope>();
        _configuration = plugin_common::GlobalConfiguration::create();
        // Only Finishing Adjustments and its vignette open, so the vignette's row is on screen.
        const char* collapsed[] = {"CollapseMain", "CollapseControlPoint", "CollapseColorFilter", "CollapseFilmTypes"};
        for (const char* key : collapsed)
            _configuration->setBool(FastString("Sticky UI States"), FastString(key), true, true);
        for (const char* key : {"CollapseStylizing", "CollapseStylizingVignette"})
            _configuration->setBool(FastString("Sticky UI States"), FastString(key), false, true);

        if (gui::hasApplication())
            gui::destroyApplication();
        _app = static_cast<gui::ApplicationWin32*>(gui::createDefaultApplication());
        _app->applicationName = FastString("oru-varnel-editor-test-" + std::to_string(::getpid()));
        _app->setResourceFolder(FastString(ORU_BUILT_STYLE_DIR));
        ASSERT_TRUE(_app->startup(true));
        // The build tree keeps the shaders beside the style sheet's folder.
        if (auto renderer = gpu::renderer())
            renderer->addSearchPath(FastString(ORU_BUILD_RESOURCES));
        _application = util::SharedPtr<VarnelApplication>(
            new QuietFirstStart(util::SharedPtr<plugin_common::PluginConstantsStore>(new StandaloneStore), 0,
                                util::SharedPtr<eos::SystemInformation>(eos::SystemInformation::create())));
        _application->init();
        _app->OnGuiInitialize.emit();
        _window = dynamic_cast<gui::WindowWin32*>(_application->window());
        ASSERT_TRUE(_window);
        // The whole window on the screen, CI's 1600x1200 or a smaller one: input sent past the
        // screen's edge lands on the edge.
        Display* d = pw::display();
        const math::Vec2i screen(DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d)));
        _window->setPosition(math::Vec2i(0, 0));
        _window->setClientSize(math::Vec2i(std::min(1400, screen.x - 40), std::min(1000, screen.y - 60)), true);
        watchTheOpen();
        _application->setImageFiles({FastString(ORU_SAMPLE_PHOTO)});
        _application->autoSignal().emit();
        ASSERT_TRUE(pumpUntil([this] { return controller().imageAvailable.value(); })) << "the photograph did not open";
        // The preview's tiles arrive over a few passes.
        ASSERT_TRUE(pumpUntil([this] { return previewAtRest(); })) << "the preview did not come to rest";
    }

    // Notes the side panel's state at the first frame with the image.
    void watchTheOpen()
    {
        auto* panel = dynamic_cast<SidePanel*>(form().sidePanel().get());
        ASSERT_TRUE(panel);
        _watch.emplace_back(_app->OnPaintFinished.connect(util::Function0<void>([this, panel] {
            if (!controller().imageAvailable.value() || _open.framesAfter++ > 0)
                return;
            _open.pendingAtFirstFrame = panel->controlsPending();
            _open.controlsAtFirstFrame = panel->moduleWidget() != nullptr;
            if (auto handler = controller().imageHandler.value())
                _open.resultsAtFirstFrame = !handler->getResultImages().empty();
        })));
    }

    void TearDown() override
    {
        _watch.clear();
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
    float parameter(const char* name)
    {
        return filtermodule::parameterCast<float>(module()->parameterModel()->findParameter(FastString(name)))
            ->typedValue()
            .value();
    }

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

    // Moves to a point of the viewport and presses and releases the left button there, as a person would.
    void clickAt(gui::GuiVec2 p)
    {
        Display* d = pw::display();
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(d, _window->viewportWin32()->childWindow(), DefaultRootWindow(d), int(p.x), int(p.y), &x,
                              &y, &child);
        EXPECT_TRUE(x >= 0 && y >= 0 && x < DisplayWidth(d, DefaultScreen(d)) && y < DisplayHeight(d, DefaultScreen(d)))
            << "a click at " << x << ", " << y << " is off the screen";
        XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
        // The press goes where the editor has seen the pointer arrive: the widget there is the one
        // under the pointer (a busy machine may hand the motion over late).
        gui::GenericViewport& viewport = *_window->viewport();
        EXPECT_TRUE(pumpUntil([&] {
            handleInput();
            return viewport.widgetUnderCursor() == viewport.widgetAt(p, true);
        })) << "the pointer did not reach " << p.x << ", " << p.y;
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        handleInput();
    }
    void clickOn(gui::Widget& w) { clickAt(w.mapToGlobal(gui::GuiVec2(w.width() / 2, w.height() / 2))); }

    gui::testkit::Capture capture()
    {
        const gui::GuiVec2 size = _window->viewport()->rootWidget()->size();
        return gui::testkit::captureWindow(_window->viewportWin32()->childWindow(), int(size.x), int(size.y));
    }

    std::unique_ptr<oru::test::DataHomeScope> _home;
    util::SharedPtr<plugin_common::GlobalConfiguration> _configuration;
    gui::ApplicationWin32* _app = nullptr;
    util::SharedPtr<VarnelApplication> _application;
    gui::WindowWin32* _window = nullptr;
    std::vector<util::ScopedConnection> _watch;
    struct
    {
        bool pendingAtFirstFrame = false;
        bool controlsAtFirstFrame = true;
        bool resultsAtFirstFrame = false;
        int framesAfter = 0;
    } _open;
};

TEST_F(EditorOnScreen, TheSidePanelsControlsFollowThePreviewsFirstFrame)
{
    // The first frame after the open requests the preview's tiles; the controls are built next,
    // while the tiles compute, and are in place once the open is over.
    EXPECT_TRUE(_open.pendingAtFirstFrame);
    EXPECT_GT(_open.framesAfter, 0);
    EXPECT_FALSE(_open.controlsAtFirstFrame);
    EXPECT_TRUE(_open.resultsAtFirstFrame);
    auto* panel = dynamic_cast<SidePanel*>(form().sidePanel().get());
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->controlsPending());
    ASSERT_TRUE(panel->moduleWidget());
    EXPECT_EQ(panel->scrolledMainLayout().itemWidget(1), panel->moduleWidget());
    EXPECT_EQ(module()->upperScrollArea(), &panel->scrollArea());
    // A new module list while nothing waits builds the controls at once, as before.
    panel->rebuildFilterSections();
    EXPECT_FALSE(panel->controlsPending());
    EXPECT_TRUE(panel->moduleWidget());
}

TEST_F(EditorOnScreen, TheLeftPanelOffersTheBuiltInPresetsTheHistoryAndTheHelpPanel)
{
    MissingParts missing;
    auto presets = controller().presetDataController;
    ASSERT_TRUE(presets);
    // The presets load on the pool with their thumbnails; a loaded machine takes minutes.
    ASSERT_TRUE(pumpUntil([&] { return presets->presets().size() >= 9; }, 300)) << presets->presets().size();
    for (const char* tag : {"All", "Classic", "Modern", "Vintage"}) {
        ASSERT_TRUE(presets->findTag(FastString(tag))) << tag;
        EXPECT_FALSE(presets->findTag(FastString(tag))->presets().empty()) << tag;
    }
    const auto comparison = controller().historyComparisonList.value();
    ASSERT_TRUE(dynamic_cast<plugin_common::BaseHistoryComparisonList*>(comparison.get()));
    // The shipped comparison state: the photograph as it came.
    EXPECT_EQ(comparison->numberOfStaticEntries(), 1u);
    EXPECT_EQ(comparison->stateName(0), FastString("Original"));

    auto* left = dynamic_cast<plugin_common::LeftPanel*>(form().leftPanel().get());
    ASSERT_TRUE(left);
    auto& registry = *controller().widgetRegistry;
    auto* history = dynamic_cast<plugin_common::HistoryBrowser*>(registry.getWidget(FastString("CommonHistoryListArea")));
    ASSERT_TRUE(history);
    EXPECT_EQ(registry.getWidget(FastString("CommonInstantHelpPanel")), left->helpPanel());

    ASSERT_TRUE(pumpUntil([this] { return previewAtRest(); }));
    gui::testkit::saveScreenshot(capture(), "varnel_editor_presets");

    // A built-in preset applied is one step of the history, which the history section lists.
    const int rowsBefore = history->rowCount();
    presets->applyPreset(presets->findTag(FastString("Vintage"))->presets().front(), false);
    handleInput();
    // The preset's values go into the one module the editor shows and the preview renders.
    EXPECT_EQ(controller().filterModules.value().size(), 1u);
    clickOn(*left->headerButton(plugin_common::LeftPanel::HistorySection));
    ASSERT_TRUE(pumpUntil([&] { return left->currentSection() == plugin_common::LeftPanel::HistorySection; }));
    EXPECT_TRUE(pumpUntil([&] { return history->rowCount() > rowsBefore; })) << "the history lists no new step";
    // The toned preview computes on the pool and arrives tile by tile.
    ASSERT_TRUE(pumpUntil([this] { return previewAtRest(); }, 300));
    const gui::testkit::Capture picture = capture();
    gui::testkit::saveScreenshot(picture, "varnel_editor_history");
    // A part the sheet lacks is painted pure red.
    EXPECT_EQ(picture.countOtherThan(0, 0, picture.width, picture.height, 0xff0000, 0), picture.width * picture.height);
    std::lock_guard<std::mutex> lock(missing.mutex);
    for (const std::string& name : missing.names)
        ADD_FAILURE() << name;
}

TEST_F(EditorOnScreen, PlaceCenterThenAClickOnThePhotographSetsTheVignetteCentreInOneStep)
{
    std::vector<plugin_common::DeactivateOnNextClickToggleButton*> buttons;
    collect(form().sidePanel().get(), buttons);
    plugin_common::DeactivateOnNextClickToggleButton* place = nullptr;
    for (auto* b : buttons)
        if (b->styleName() == FastString("VignetteCenterButton"))
            place = b;
    ASSERT_TRUE(place);
    // The only open section is near the top: the button is inside the window.
    const gui::GuiVec2 at = place->mapToGlobal(gui::GuiVec2(0, 0));
    ASSERT_TRUE(place->visible());
    ASSERT_LT(at.y + place->height(), _window->viewport()->rootWidget()->height());
    auto& commands = *controller().commandManager.value();
    gui::Widget& image = *form().imageWidget();
    const gui::GuiVec2 centre = image.mapToGlobal(gui::GuiVec2(image.width() / 2, image.height() / 2));

    // The photograph is fitted in the middle of the view: a click on the view's centre is the
    // photograph's centre, and clicks up-left and down-right of it land on those sides.
    struct Case
    {
        gui::GuiVec2 offset;
        int sx, sy; // expected side of 0.5 (0: at it)
    };
    const Case cases[] = {{gui::GuiVec2(-120, -80), -1, -1}, {gui::GuiVec2(0, 0), 0, 0}, {gui::GuiVec2(150, 90), 1, 1}};
    for (const Case& c : cases) {
        clickOn(*place);
        ASSERT_TRUE(pumpUntil([&] { return place->isChecked(); }));
        const std::size_t before = commands.count();
        clickAt(centre + c.offset);
        ASSERT_TRUE(pumpUntil([&] { return !place->isChecked(); })) << "the click on the photograph releases the button";
        ASSERT_TRUE(pumpUntil([&] { return commands.count() > before; })) << "the click set no centre";
        ASSERT_EQ(commands.count(), before + 1);
        EXPECT_EQ(commands.commandAt(commands.count() - 1)->description(),
                  FastString("FINISHING ADJUSTMENTS\tSet Vignette Center"));
        const float x = parameter("vignetteCenterX"), y = parameter("vignetteCenterY");
        const auto side = [](float v, int s) { return s == 0 ? std::abs(v - 0.5f) < 0.03f : (v - 0.5f) * s > 0.05f; };
        EXPECT_TRUE(side(x, c.sx) && side(y, c.sy)) << x << ", " << y;
        EXPECT_GT(x, 0.0f);
        EXPECT_LT(x, 1.0f);
        EXPECT_GT(y, 0.0f);
        EXPECT_LT(y, 1.0f);
    }
    // Without the button armed a click on the photograph leaves the centre alone.
    const float x = parameter("vignetteCenterX");
    const std::size_t before = commands.count();
    clickAt(centre + gui::GuiVec2(-150, 0));
    EXPECT_EQ(commands.count(), before);
    EXPECT_EQ(parameter("vignetteCenterX"), x);
    gui::testkit::saveScreenshot(capture(), "varnel_editor_vignette");
}

// The GPU switch of the settings as a person uses it: open the settings, open the GPU section, tick
// (or untick) the box, press OK; twice each way, the second time while the preview renders a change.
// OK used to freeze the editor for good.
TEST_F(EditorOnScreen, TheSettingsGpuSwitchTakesEffectOnOkWithoutFreezing)
{
    if (!filtering::GPUAutoSwitchFilter::isGPUFilteringAvailable())
        GTEST_SKIP() << "GPU filtering is unavailable here";
    filtermodule::Parameter<float>* brightness =
        filtermodule::parameterCast<float>(module()->parameterModel()->findParameter(FastString("globalBrightness")));
    ASSERT_TRUE(brightness);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const bool rendering = round >= 2;
        const bool before = filtering::GPUAutoSwitchFilter::isGlobalGPUFilteringOn();
        std::mutex closing;
        std::condition_variable closedChanged;
        bool closed = false;
        std::atomic<bool> checkboxEnabled{true};
        std::thread person([&] {
            Display* input = XOpenDisplay(nullptr);
            // The dialog's widgets, found on the GUI thread: 0 the second section's header, 1 the
            // GPU box, 2 the OK button. `ticked` answers the box's state.
            auto centreOf = [&](int which, int& x, int& y, bool* ticked = nullptr) {
                bool found = false;
                gui::callOnMainThreadAndWait([&] {
                    for (gui::Window* w : gui::application()->registeredWindows()) {
                        auto* window = dynamic_cast<gui::WindowWin32*>(w);
                        if (!window || window == _window || !window->viewport())
                            continue;
                        gui::Widget* root = window->viewport()->rootWidget();
                        std::vector<plugin_common::OptionsFrame*> frames;
                        collect(root, frames);
                        if (frames.empty())
                            continue;
                        gui::Widget* target = nullptr;
                        if (which == 0) {
                            std::vector<plugin_common::PluginTwirlerButton*> headers;
                            collect(root, headers);
                            target = headers.size() > 1 ? headers[1]->captionButton() : nullptr;
                        } else if (which == 1) {
                            std::vector<gui::Checkbox*> boxes;
                            collect(root, boxes);
                            for (gui::Checkbox* box : boxes)
                                if (box->caption() == FastString("Use GPU for image processing") && onShow(box)) {
                                    target = box;
                                    checkboxEnabled = box->isEnabled();
                                    if (ticked)
                                        *ticked = box->isChecked();
                                }
                        } else {
                            target = frames.front()->okButton();
                        }
                        if (!target)
                            return;
                        const gui::GuiVec2 p = target->mapToGlobal(gui::GuiVec2(target->width() / 2, target->height() / 2));
                        ::Window child = 0;
                        found = XTranslateCoordinates(pw::display(), window->viewportWin32()->childWindow(),
                                                      DefaultRootWindow(pw::display()), int(p.x), int(p.y), &x, &y,
                                                      &child);
                    }
                });
                return found;
            };
            // Until the widget is on the screen, looked for on the GUI thread at each of its turns.
            auto await = [&](int which) {
                int x = 0, y = 0;
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (!centreOf(which, x, y)) {
                    if (std::chrono::steady_clock::now() > deadline)
                        return false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                return true;
            };
            auto click = [&](int which) {
                int x = 0, y = 0;
                if (!input || !await(which) || !centreOf(which, x, y))
                    return false;
                XTestFakeMotionEvent(input, -1, x, y, CurrentTime);
                XTestFakeButtonEvent(input, 1, True, CurrentTime);
                XTestFakeButtonEvent(input, 1, False, CurrentTime);
                XSync(input, False);
                return true;
            };
            // The box changes once the GUI has handled the click.
            auto tick = [&] {
                int x = 0, y = 0;
                bool was = false, now = false;
                if (!await(1) || !centreOf(1, x, y, &was) || !checkboxEnabled || !click(1))
                    return false;
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (centreOf(1, x, y, &now) && now == was) {
                    if (std::chrono::steady_clock::now() > deadline)
                        return false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                return now != was;
            };
            const bool clicked = click(0) && tick();
            if (clicked && rendering)
                gui::callOnMainThreadAndWait([&] { brightness->typedValue().set(round == 2 ? 40.0f : -20.0f); });
            if (clicked)
                click(2);
            else
                // A click that went astray must not leave the dialog open: close it as its close box would.
                gui::callOnMainThread([this] {
                    for (gui::Window* w : gui::application()->registeredWindows())
                        if (w != _window)
                            w->OnClose.emit();
                });
            // A frozen GUI thread serves no call: end the program with a word instead of hanging.
            std::unique_lock<std::mutex> lock(closing);
            if (!closedChanged.wait_for(lock, std::chrono::seconds(60), [&] { return closed; })) {
                std::fprintf(stderr, "the editor froze after OK in the settings\n");
                std::_Exit(1);
            }
            if (input)
                XCloseDisplay(input);
        });
        controller().showOptionsDialog();
        {
            std::lock_guard<std::mutex> lock(closing);
            closed = true;
        }
        closedChanged.notify_all();
        person.join();
        if (!checkboxEnabled)
            GTEST_SKIP() << "the settings offer no GPU switch here";
        EXPECT_NE(filtering::GPUAutoSwitchFilter::isGlobalGPUFilteringOn(), before) << "the filters switch on OK";
        EXPECT_EQ(_configuration->getBool(FastString("GPU settings"), FastString("gpu"), before), !before);
        // The editor goes on: the preview follows a change.
        EXPECT_TRUE(pumpUntil([this] { return controller().imageAvailable.value() && previewAtRest(); }));
    }
    filtering::GPUAutoSwitchFilter::setGlobalGPUFiltering(false);
}

} // namespace
} // namespace editor_on_screen_test

} // namespace oru::varnel
