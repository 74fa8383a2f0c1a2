// The assembled editor window in a real window on the test's X server, driven by XTest key presses
// as a person would: Tab hides both panels, P shows the original while held, Escape asks before
// leaving, Enter accepts and ends the run with exit code 1. With ORU_SCREENSHOT_DIR set the window is
// written there as "editor_window.png" and "editor_window_panels_hidden.png".

#include "eos/MainThreadCaller.h"
#include "support/FailOnLoggedAssertion.h"
#include "eos/SystemInformation.h"
#include "gui/x11/ApplicationWin32.h"
#include "plugin/common/base/BaseApplication.h"
#include "plugin/common/base/BaseApplicationController.h"
#include "plugin/common/base/FakeConstantsStore.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/gui/base/BaseBottomBar.h"
#include "plugin/common/gui/base/BaseSidePanel.h"
#include "plugin/common/gui/base/BaseTopBar.h"
#include "plugin/common/gui/base/BaseWindowForm.h"
#include "undo/CommandManager.h"

// Last: the X headers define names that clash with ours.
#include "OnScreenFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace oru::plugin_common {

namespace editor_window_on_screen_test {
namespace {

using text::FastString;

// A host run: OK hands the result back instead of writing files.
struct HostStore : oru::test::FakeConstantsStore
{
    bool isPhotoshopHost() const override { return false; }
};

struct TestController : BaseApplicationController
{
    explicit TestController(BaseApplication* application)
        : BaseApplicationController(application, util::SharedPtr<BaseFactory>())
    {
    }
    bool saveImage(uint64_t, int64_t) override { return true; }
};

struct TestApplication : BaseApplication
{
    explicit TestApplication(const util::SharedPtr<PluginConstantsStore>& store)
        : BaseApplication(store, 0, util::SharedPtr<eos::SystemInformation>(eos::SystemInformation::create()))
    {
    }
    // The start-up questions (licence, usage statistics) are answered elsewhere.
    int handleLicenseAgreement() override { return 0; }
    void showInstrumentationScreen() override {}
    // Nothing in a test reaches beyond this machine.
    void launchUpdateCheck() override {}
    // The code the run ends with, as the host would receive it.
    void quit(int exitCode) override
    {
        exitCodes.push_back(exitCode);
        BaseApplication::quit(exitCode);
    }
    void createController() override
    {
        _applicationController = util::SharedPtr<ApplicationController>(new TestController(this));
        ApplicationController::setInstance(_applicationController);
    }
    std::vector<int> exitCodes;
};

// A small photograph-like picture: a grey ramp with a darker sky.
std::string writeTestImage(const std::string& folder)
{
    gui::testkit::Capture picture;
    picture.width = 320;
    picture.height = 200;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const std::uint32_t g = y < 80 ? 60 + x / 8 : 120 + x / 4;
            picture.pixels.push_back((g << 16) | (g << 8) | g);
        }
    const std::string path = folder + "/ramp.png";
    return gui::testkit::writePng(path, picture) ? path : std::string();
}

// Stands for a change a person made.
struct AnEdit : undo::ICommand
{
    void execute() override {}
    void undo() override {}
    void redo() override {}
};

class EditorWindowOnScreen : public testing::OnScreenTest
{
};

TEST_F(EditorWindowOnScreen, KeysDriveTheAssembledEditorAndEnterEndsTheRunWithOk)
{
    oru::test::DataHomeScope scope;
    util::SharedPtr<PluginConstantsStore> store(new HostStore);
    auto configuration = GlobalConfiguration::create();
    const std::string image = writeTestImage(scope.root);
    ASSERT_FALSE(image.empty());

    util::SharedPtr<TestApplication> application(new TestApplication(store));
    application->init();

    // The run builds the window (the application's start-up hangs on the GUI's initialisation);
    // the test takes over from there, inside the run, through viewport timers.
    std::vector<std::string> seen;
    int step = 0;
    gui::WindowWin32* window = nullptr;
    auto takeOver = [&] {
        window = dynamic_cast<gui::WindowWin32*>(application->window());
        if (!window || !application->mainWindowForm()) {
            ADD_FAILURE() << "no editor window";
            app()->quit(-1);
            return;
        }
        window->setClientSize(math::Vec2i(1100, 700), true);
        window->show();
        application->setImageFiles({FastString(image)});
        application->autoSignal().emit();
        const auto start = std::chrono::steady_clock::now();
        whileModal(window, [&, start] {
            auto controller = application->controller();
            BaseWindowForm& form = *application->mainWindowForm();
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(40)) {
                ADD_FAILURE() << "stuck at step " << step;
                app()->quit(-1);
                return true;
            }
            switch (step) {
            case 0:
                if (!controller->imageAvailable.value() || !isMapped(window))
                    return false;
                EXPECT_FALSE(form.sidePanel()->isCollapsed());
                EXPECT_TRUE(form.topBar()->rightPanelToggle().isChecked());
                testing::saveScreenshot(testing::captureWindow(window->viewportWin32()->childWindow()),
                                        "editor_window");
                pressKey(window, XK_Tab);
                break;
            case 1:
                if (!controller->rightPanelCollapsed.value() || !controller->leftPanelCollapsed.value())
                    return false;
                seen.push_back("panels hidden");
                // The side panel follows the flag; the top bar's toggle shows it.
                EXPECT_TRUE(form.sidePanel()->isCollapsed());
                EXPECT_FALSE(form.topBar()->rightPanelToggle().isChecked());
                break;
            case 2:
                testing::saveScreenshot(testing::captureWindow(window->viewportWin32()->childWindow()),
                                        "editor_window_panels_hidden");
                pressKey(window, XK_Tab);
                break;
            case 3:
                if (controller->rightPanelCollapsed.value())
                    return false;
                seen.push_back("panels shown");
                pressKey(window, XK_p, {}, false);
                break;
            case 4:
                if (!controller->showOriginal.value())
                    return false;
                seen.push_back("compare");
                releaseKey(window, XK_p);
                break;
            case 5:
                if (controller->showOriginal.value())
                    return false;
                seen.push_back("compare off");
                // Escape asks only once something was changed.
                if (auto commands = controller->commandManager.get())
                    commands->execute(new AnEdit);
                pressKey(window, XK_Escape);
                break;
            case 6: {
                // The question is up in a modal window of its own; No keeps the session.
                gui::WindowWin32* question = nullptr;
                for (gui::Window* w : app()->registeredWindows())
                    if (auto* candidate = dynamic_cast<gui::WindowWin32*>(w);
                        candidate && candidate != window && candidate->isShownModal())
                        question = candidate;
                if (!question || !isMapped(question))
                    return false;
                seen.push_back("asked");
                pressKey(question, XK_Escape);
                break;
            }
            case 7:
                for (gui::Window* w : app()->registeredWindows())
                    if (auto* other = dynamic_cast<gui::WindowWin32*>(w); other && other->isShownModal())
                        return false;
                seen.push_back("still editing");
                pressKey(window, XK_Return);
                return true;
            }
            ++step;
            return false;
        });
    };
    // After every slot of the initialisation, the application's own included.
    util::ScopedConnection started(app()->OnGuiInitialize.connect(
        [&] { eos::MainThreadCaller::instance().postCall(util::Function0<void>(takeOver)); }));
    app()->run();
    started = util::ScopedConnection();
    EXPECT_EQ(application->exitCodes, std::vector<int>{BaseApplication::ExitOk});
    EXPECT_EQ(seen, (std::vector<std::string>{"panels hidden", "panels shown", "compare", "compare off",
                                              "asked", "still editing"}));

    application.reset();
}

} // namespace
} // namespace editor_window_on_screen_test

} // namespace oru::plugin_common
