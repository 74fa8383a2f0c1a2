// Opens the conversion editor's window on a photograph and writes what it shows as a PNG:
//
//   oru_varnel_shot [PHOTO] [--output OUT.png] [--size WIDTHxHEIGHT] [--border TYPE]
//
// PHOTO defaults to the sample photograph of the tests. --border sets the image border type
// (0 to 14) once the photograph is open, to show the paper textures. Until the image view has its
// edit pane, the converted photograph is shown in a plain fitted image widget.

#include "eos/SystemInformation.h"
#include "filtermodule/IFilterModule.h"
#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterModel.h"
#include "gui/Application.h"
#include "gui/GenericViewport.h"
#include "gui/testkit/onscreen/ScreenCapture.h"
#include "gui/win32/ApplicationWin32.h"
#include "gui/win32/GenericViewportWin32.h"
#include "gui/win32/WindowWin32.h"
#include "platform/win32/X11Display.h"
#include "plugin/common/base/ApplicationController.h"
#include "plugin/common/base/PluginConstantsStore.h"
#include "guiext/ImageWidget.h"
#include "plugin/common/gui/ScreenScaledImage.h"
#include "plugin/common/gui/base/BaseImageWidget.h"
#include "plugin/common/io/BaseImageHandler.h"
#include "plugin/varnel/app/VarnelApplication.h"
#include "plugin/varnel/app/WindowForm.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace oru;
using text::FastString;

namespace {

struct Constants : plugin_common::PluginConstantsStore
{
    FastString productName() const override { return "Tonvale 2"; }
    FastString applicationName() const override { return "Tonvale 2"; }
    FastString productNameWithoutBlanks() const override { return "Tonvale2"; }
    FastString codeName() const override { return "varnel"; }
    FastString productAbbreviation() const override { return "tvl2"; }
    FastString version() const override { return "2.0.0"; }
    FastString collectionFolder() const override { return "/Ferrow/Oru Collection/"; }
    FastString collectionConfigFileName() const override { return "OruCollection.cfg"; }
    FastString productFolder() const override { return "/Ferrow/Tonvale 2/"; }
    FastString windowTitle() const override { return "Tonvale 2"; }
    FastString configFileName() const override { return "Tonvale2.cfg"; }
    FastString revision() const override { return "0"; }
    FastString defaultLanguage() const override { return "en"; }
    FastString hostAbbreviation() const override { return "sa"; }
    bool isPhotoshopHost() const override { return false; }
    bool hostOffersAfterOkChoice() const override { return false; }
    bool hostShowsDialog() const override { return true; }
    bool isLightroomHost() const override { return false; }
    bool isStandalone() const override { return true; }
};

struct Options
{
    std::string photo = ORU_SAMPLE_PHOTO;
    std::string output = "varnel_shot.png";
    int width = 1280;
    int height = 800;
    int border = -1;
};

// While the image view has no edit pane, the converted photograph is shown fitted in a plain image
// widget.
class ShotImageWidget : public plugin_common::BaseImageWidget
{
public:
    ShotImageWidget()
    {
        if (editPane())
            return;
        _fallback = std::make_unique<guiext::ImageWidget>(false, false, true);
        _fallback->setFitMode(guiext::ImageWidget::FitInside);
        addChild(_fallback.get());
        if (auto controller = plugin_common::ApplicationController::instance()) {
            plugin_common::ApplicationController* c = controller.get();
            _connection = util::ScopedConnection(c->imageHandler.OnChange.connect([this, c] { showImage(*c); }));
            showImage(*c);
        }
    }
    ~ShotImageWidget() override
    {
        _connection = util::ScopedConnection();
        if (_fallback)
            removeChild(_fallback.get());
    }
    void onResized() override
    {
        BaseImageWidget::onResized();
        if (!_fallback)
            return;
        constexpr double margin = 40;
        _fallback->setTransform(gui::GuiTransform::makeTranslation(gui::GuiVec2(margin, margin)));
        _fallback->resize(std::max(0.0, width() - 2 * margin), std::max(0.0, height() - 2 * margin));
    }

private:
    void showImage(plugin_common::ApplicationController& c)
    {
        const auto& handler = c.imageHandler.value();
        _fallback->setImage(handler ? util::SharedPtr<gui::LogicalImage>(handler->getScreenScaledImage())
                                    : util::SharedPtr<gui::LogicalImage>());
    }

    std::unique_ptr<guiext::ImageWidget> _fallback;
    util::ScopedConnection _connection;
};

class ShotForm : public varnel::WindowForm
{
public:
    util::SharedPtr<plugin_common::BaseImageWidget> createImageWidget() override
    {
        return util::SharedPtr<plugin_common::BaseImageWidget>(new ShotImageWidget());
    }
};

class ShotApplication : public varnel::VarnelApplication
{
public:
    using VarnelApplication::VarnelApplication;
    // A picture of the editor, not of the first start's statistics question.
    void showInstrumentationScreen() override {}
    void createMainWindowForm() override
    {
        util::SharedPtr<ShotForm> form(new ShotForm());
        form->initialize();
        _mainWindowForm = form;
    }
};

bool parse(int argc, char** argv, Options& options)
{
    bool photoGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--output" && i + 1 < argc) {
            options.output = argv[++i];
        } else if (arg == "--size" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) != 2 || options.width < 400 ||
                options.height < 300)
                return false;
        } else if (arg == "--border" && i + 1 < argc) {
            options.border = std::atoi(argv[++i]);
            if (options.border < 0 || options.border > 14)
                return false;
        } else if (!arg.empty() && arg[0] != '-' && !photoGiven) {
            options.photo = arg;
            photoGiven = true;
        } else {
            return false;
        }
    }
    return true;
}

void setBorder(plugin_common::ApplicationController& controller, int type)
{
    const auto modules = controller.filterModules.value();
    if (modules.empty() || !modules.front()->parameterModel())
        return;
    if (auto* p = filtermodule::parameterCast<int>(modules.front()->parameterModel()->findParameter(FastString("borderType"))))
        p->typedValue() = type;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: oru_varnel_shot [PHOTO] [--output OUT.png] [--size WIDTHxHEIGHT] [--border 0-14]\n");
        return 2;
    }
    if (!std::filesystem::exists(options.photo)) {
        std::fprintf(stderr, "oru_varnel_shot: %s does not exist\n", options.photo.c_str());
        return 1;
    }
    if (!std::getenv("DISPLAY") || !platform::win32::display()) {
        std::fprintf(stderr, "oru_varnel_shot: no X display\n");
        return 1;
    }
    // A fresh per-user folder: the picture never depends on, or changes, a person's settings.
    char pattern[] = "/tmp/oru_varnelshot_XXXXXX";
    const std::string home = mkdtemp(pattern);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);

    auto* app = static_cast<gui::ApplicationWin32*>(gui::createDefaultApplication());
    app->applicationName = FastString("oru-varnel-shot-" + std::to_string(::getpid()));
    app->setResourceFolder(FastString(ORU_BUILT_STYLE_DIR));
    if (!app->startup(true)) {
        std::fprintf(stderr, "oru_varnel_shot: the application did not start\n");
        return 1;
    }
    int result = 0;
    {
        util::SharedPtr<varnel::VarnelApplication> application(new ShotApplication(
            util::SharedPtr<plugin_common::PluginConstantsStore>(new Constants),
            0, util::SharedPtr<eos::SystemInformation>(eos::SystemInformation::create())));
        application->init();
        app->OnGuiInitialize.emit();
        auto* window = dynamic_cast<gui::WindowWin32*>(application->window());
        if (!window || !application->mainWindowForm()) {
            std::fprintf(stderr, "oru_varnel_shot: no editor window\n");
            result = 1;
        } else {
            window->setClientSize(math::Vec2i(options.width, options.height), true);
            application->setImageFiles({FastString(options.photo)});
            // What the stand-alone start-up does once its window is up: open the first image.
            application->autoSignal().emit();
            auto controller = application->controller();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!controller->imageAvailable.value() && std::chrono::steady_clock::now() < deadline)
                gui::testkit::pumpEvents(*app, 0.1);
            if (!controller->imageAvailable.value())
                std::fprintf(stderr, "oru_varnel_shot: %s was not opened\n", options.photo.c_str());
            if (options.border >= 0)
                setBorder(*controller, options.border);
            // The screen-scaled tiles compute on the pool and arrive over a few passes.
            gui::testkit::pumpEvents(*app, 10.0);
            const gui::GuiVec2 root = window->viewport()->rootWidget()->size();
            const math::Vec2i size(int(root.x), int(root.y));
            const auto picture = gui::testkit::captureWindow(window->viewportWin32()->childWindow(), size.x, size.y);
            if (!gui::testkit::writePng(options.output, picture)) {
                std::fprintf(stderr, "oru_varnel_shot: %s\n",
                             picture.empty() ? "no picture" : "the picture could not be written");
                result = 1;
            } else {
                std::printf("%s (%dx%d, %s)\n", options.output.c_str(), size.x, size.y, options.photo.c_str());
            }
        }
        app->OnGuiShutdown.emit();
    }
    app->shutdown();
    gui::destroyApplication();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}
