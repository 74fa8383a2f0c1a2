// Shows the preset library on a photograph in a real window and writes the picture as a PNG: the
// combined browser (tag buttons above a grid of preset tiles) whose thumbnails the thumbnail
// calculator renders on the pool from a mini copy of the photograph.
//
//   oru_preset_browser_shot PHOTO OUTPUT.png
//
// The looks are simple monochrome mixes (channel weights, contrast, a tone), enough to tell the
// thumbnails apart; the product's conversion graph renders the real presets.

#include "BuildPaths.h"
#include "filesystem/RandomAccessFile.h"
#include "filesystem/SaveTarget.h"
#include "gui/Application.h"
#include "gui/Button.h"
#include "gui/GenericViewport.h"
#include "gui/Window.h"
#include "gui/testkit/onscreen/ScreenCapture.h"
#include "gui/x11/ApplicationWin32.h"
#include "gui/x11/GenericViewportWin32.h"
#include "gui/x11/WindowWin32.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"
#include "imgio/ImageLoaderFactory.h"
#include "imgio/ImageLoaderInterface.h"
#include "platform/x11/X11Display.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/core/UiStateFlags.h"
#include "plugin/common/gui/BaseFactory.h"
#include "plugin/common/stylebrowser/CombinedPresetBrowser.h"
#include "plugin/common/stylebrowser/PresetDataController.h"
#include "plugin/common/stylebrowser/PresetImageCalculator.h"
#include "plugin/common/stylebrowser/PresetListBrowser.h"
#include "plugin/common/stylebrowser/PresetTagList.h"
#include "plugin/common/stylebrowser/PresetWidget.h"


#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace oru;
using namespace oru::plugin_common;
using text::FastString;
using Rgba8 = imaging::ImageData<std::uint8_t, 4>;
namespace pw = platform::x11;

namespace {

struct Factory : BaseFactory
{
    SpecialTabControlWithPinTool* createLoupeTabControl(const util::SharedPtr<ApplicationController>&) override
    {
        return nullptr;
    }
    PluginTwirlerButton* createLoupeHistogramHeader() override { return nullptr; }
    util::SharedPtr<IHistoryComparisonList> createHistoryComparisonList() override { return {}; }
    // Not the source of the library: main constructs the PresetDataController directly and stores
    // it in the controller.
    util::SharedPtr<PresetDataController> createPresetDataController(const util::SharedPtr<ApplicationController>&) override
    {
        return {};
    }
    LoupeHistogramWidget* createLoupeHistogramWidget(const util::SharedPtr<ApplicationController>&) override { return nullptr; }
    AppControlledLoupe* createLoupe(const util::SharedPtr<ApplicationController>&) override { return nullptr; }
    gui::Window* createWindow(int, gui::Window*) override { return nullptr; }
    gui::FileOpenDialog* createFileDialog(gui::Window*, const FastString&) override { return nullptr; }
    util::SharedPtr<PresetWidget> createPresetWidget(PresetBrowser*, bool, bool) override { return {}; }
    OnImageControlFactory* createOnImageControlFactory() override { return nullptr; }
    FilterNamePanel* createFilterNamePanel() override { return nullptr; }
};

// The editor's controller with nothing behind its operations: the tool only shows the library.
struct ShotController : ApplicationController
{
    void restoreUiState(const UiStateFlags&) override {}
    void saveUiState(UiStateFlags*) override {}
    void cancel() override {}
    void acceptAndQuit() override {}
    void ok() override {}
    void openImages() override {}
    void saveImageAs() override {}
    void saveFilterStateAsPreset() override {}
    void openWebHelp() override {}
    void applySelectively() override {}
    void showOptionsDialog() override {}
    void undo() override {}
    void redo() override {}
    void toggleSidePanels() override {}
    void cycleBackgroundColor() override {}
    // The one operation with a visible effect, so errors raised inside the library still reach the
    // terminal.
    void showError(const FastString& message) override { std::fprintf(stderr, "error: %s\n", message.c_str()); }
    gui::Window* mainWindow() override { return nullptr; }
    bool isAboutMode() const override { return false; }
    void beginImageLoad() override {}
    void endImageLoad() override {}
    BaseFactory& factory() override { return _factory; }
    // The size is made signed before the subtraction, so an empty list gives -1 instead of
    // wrapping round.
    int32_t lastIndex(const ModuleList& list) const override { return static_cast<int32_t>(list.size()) - 1; }
    bool registerStatefulUiElement(StatefulUiElement*) override { return true; }
    bool unregisterStatefulUiElement(StatefulUiElement*) override { return true; }
    UiStateFlags captureUiState() override { return {}; }
    void applyUiState(const UiStateFlags&) override {}
    // Held by value, so the reference factory() returns is valid as long as the controller lives.
    Factory _factory;
};

// The name ties a look to its preset: main creates a preset under it and LookProvider finds the
// look again by comparing names. Names must therefore stay unique.
struct Look
{
    const char* name;
    // Each row's weights add up to 1, so white stays white and black stays black until the
    // contrast is applied.
    float r, g, b;  // channel weights of the grey
    // Above 1 spreads the greys, below 1 pulls them together: at 1.5 a grey of 0.2 becomes 0.5 -
    // 0.3 * 1.5 = 0.05.
    float contrast; // around mid grey
    float tone[3];  // multiplies the grey per channel
    bool favourite;
};

// The order matters. Entry 0 is the fallback for an unknown name, and main fills its preset list
// in the same order, then selects index 1 (Red Filter) and hovers index 4 (Low Key). Rows moved or
// removed change what the picture shows.
const Look Looks[] = {
    {"Neutral", 0.30f, 0.59f, 0.11f, 1.0f, {1, 1, 1}, false},
    {"Red Filter", 0.85f, 0.15f, 0.0f, 1.25f, {1, 1, 1}, true},
    {"Green Filter", 0.15f, 0.8f, 0.05f, 1.1f, {1, 1, 1}, false},
    {"High Key", 0.3f, 0.6f, 0.1f, 0.7f, {1.12f, 1.12f, 1.12f}, false},
    {"Low Key", 0.4f, 0.5f, 0.1f, 1.5f, {0.72f, 0.72f, 0.72f}, true},
    {"Sepia Print", 0.35f, 0.55f, 0.1f, 1.1f, {1.08f, 0.94f, 0.76f}, false},
    {"Selenium", 0.3f, 0.6f, 0.1f, 1.2f, {0.95f, 0.9f, 1.0f}, false},
    {"Blue Filter", 0.05f, 0.25f, 0.7f, 1.15f, {1, 1, 1}, false},
};

// Renders the look a preset names on the input, pixel by pixel, when the tile is asked for.
struct LookProvider : IPresetImageProvider
{
    // Applies no look: the input comes back unchanged. Looks are rendered only in renderPreset,
    // which works on pyramids.
    imaging::Image::Ptr renderPresetOnImage(const util::WeakPtr<Preset>&, const imaging::Image::Ptr& input,
                                            const ImageMap&) override
    {
        return input;
    }
    // Works on level 0 alone and builds a fresh pyramid from the result, so the input is left as
    // it was. An expired preset or a missing input gives an empty pointer.
    imaging::ImagePyramid::Ptr renderPreset(const util::WeakPtr<Preset>& weak, const imaging::ImagePyramid::Ptr& input,
                                            const PyramidMap&) override
    {
        // The lock keeps the preset alive until the rendering is done, even if its other owners
        // let go meanwhile.
        auto preset = weak.lock();
        if (!preset || !input)
            return {};
        // A preset whose name matches no look is rendered as the first one, Neutral.
        const Look* look = &Looks[0];
        for (const Look& l : Looks)
            if (preset->name() == FastString(l.name))
                look = &l;
        auto source = input->getLevel(0);
        auto tile = source->createTileFromRegion(math::Recti(source->size()), false, imaging::RequestHandleCallback());
        auto in = tile->getRawImageStorage()->getDataRGBA8();
        auto out = Rgba8::createShared(in->width(), in->height());
        for (int y = 0; y < in->height(); ++y)
            for (int x = 0; x < in->width(); ++x) {
                const std::uint8_t* p = in->pixelAt(x, y);
                std::uint8_t* q = out->pixelAt(x, y);
                // Bytes are weighted first and then scaled to 0..1. With Red Filter, pure red
                // (255, 0, 0) gives 0.85, which its contrast of 1.25 lifts to 0.5 + 0.35 * 1.25 =
                // 0.9375, stored as 239.
                const float grey = (look->r * p[0] + look->g * p[1] + look->b * p[2]) / 255.0f;
                // Clamped before toning, so the tone scales a value within 0..1. High Key turns
                // black into 0.15 and white into 0.85 here; its tone of 1.12 then makes them bytes
                // 43 and 243.
                const float c = std::clamp(0.5f + (grey - 0.5f) * look->contrast, 0.0f, 1.0f);
                // Tones above 1 need the second clamp: Sepia Print's 1.08 on white would be 275,
                // too large for a byte. Adding 0.5 rounds to the nearest value.
                for (int k = 0; k < 3; ++k)
                    q[k] = static_cast<std::uint8_t>(std::clamp(c * look->tone[k], 0.0f, 1.0f) * 255.0f + 0.5f);
                // The result is opaque whatever alpha the input had.
                q[3] = 255;
            }
        return imaging::ImagePyramid::fromImage(imaging::Image::fromImageData(out));
    }
};

// The photograph reduced to about 360 pixels wide, as the editor's preset preview is.
imaging::Image::Ptr miniImage(const std::string& path)
{
    filesystem::RandomAccessFileStd file(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    auto loader = imgio::createImageLoader(file);
    // No loader for the file and a failed load both end in an empty pointer, which main reports as
    // an unreadable photograph.
    if (!loader)
        return {};
    auto source = loader->load();
    if (!source)
        return {};
    auto full = imaging::Image::create(source);
    auto tile = full->createTileFromRegion(math::Recti(full->size()), false, imaging::RequestHandleCallback());
    auto in = tile->getRawImageStorage()->getDataRGBA8();
    // Whole-number reduction: a width of 4000 gives step 11 and a picture 363 wide. Photographs
    // under 720 wide keep their size, and the lower bound of 1 prevents a division by zero below
    // 360.
    const int step = std::max(1, in->width() / 360);
    // Rounding down keeps every box inside the source. At 4000 wide, the last 7 columns (4000 -
    // 363 * 11) are left out.
    const int w = in->width() / step, h = in->height() / step;
    auto out = Rgba8::createShared(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each output pixel is the average of a step by step box, summed in int so that many
            // bytes can be added without overflow.
            int sum[3] = {0, 0, 0};
            for (int j = 0; j < step; ++j)
                for (int i = 0; i < step; ++i) {
                    const std::uint8_t* p = in->pixelAt(x * step + i, y * step + j);
                    for (int k = 0; k < 3; ++k)
                        sum[k] += p[k];
                }
            std::uint8_t* q = out->pixelAt(x, y);
            // Integer division rounds down: a sum of 41 over four pixels gives 10.
            for (int k = 0; k < 3; ++k)
                q[k] = static_cast<std::uint8_t>(sum[k] / (step * step));
            q[3] = 255;
        }
    return imaging::Image::fromImageData(out);
}

} // namespace

// Checks the command line and the display, sets up a temporary data folder, starts the
// application, then builds the library, calculator and browser, waits for the thumbnails and
// captures the window. Teardown runs in the reverse direction, with the application shut down
// after the objects that use it.
int main(int argc, char** argv)
{
    // An interrupted save leaves no partial picture or setting behind.
    filesystem::removeSaveTwinsOnSignals();
    static const char* const Usage =
        "usage: oru_preset_browser_shot PHOTO OUTPUT.png\n"
        "       oru_preset_browser_shot -h | --help\n"
        "Shows the preset library on PHOTO in a real window (needs an X display) and writes its picture,\n"
        "thumbnails rendered, to OUTPUT.png. Exit status: 0 written, 1 failure, 2 wrong command line.\n";
    // Help counts only as the sole argument; it goes to standard output and is a success.
    if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
        std::fputs(Usage, stdout);
        return 0;
    }
    // A leading dash always marks an option, so a file with such a name has to be given as
    // ./-name. The count is tested first, which keeps argv[1] and argv[2] from being read when
    // absent.
    if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') {
        // Names only the first option found. With a wrong count as well, the message below follows
        // it, so a lone -x prints both.
        for (int i = 1; i < argc; ++i)
            if (argv[i][0] == '-') {
                std::fprintf(stderr, "oru_preset_browser_shot: unknown option %s\n", argv[i]);
                break;
            }
        if (argc != 3)
            std::fprintf(stderr, "oru_preset_browser_shot: PHOTO and OUTPUT.png are needed, %d given\n", argc - 1);
        std::fputs(Usage, stderr);
        return 2;
    }
    // The variable is tested first, so no connection is tried when DISPLAY is unset.
    if (!std::getenv("DISPLAY") || !pw::display()) {
        std::fprintf(stderr, "oru_preset_browser_shot: no X display\n");
        return 1;
    }
    // A writable array, because mkdtemp puts the final name into it in place.
    char pattern[] = "/tmp/oru_presetshot_XXXXXX";
    const std::string home = mkdtemp(pattern);
    // Set before the application exists, so whatever looks up the data folder from here on gets
    // the temporary one and not the user's own.
    setenv("XDG_DATA_HOME", home.c_str(), 1);

    auto* app = static_cast<gui::ApplicationWin32*>(gui::createDefaultApplication());
    app->setResourceFolder(FastString(ORU_BUILT_STYLE_DIR));
    if (!app->startup(true)) {
        std::fprintf(stderr, "oru_preset_browser_shot: the application did not start\n");
        return 1;
    }
    // The block below limits the lifetime of its locals: they are gone before the application is
    // shut down.
    int result = 0;
    {
        auto controller = util::makeShared<ShotController>();
        ApplicationController::setInstance(controller);
        auto library = util::makeShared<PresetDataController>(controller);
        controller->presetDataController = library;
        library->setResourceFolder(FastString(home));
        library->startLoading();
        // The presets are created only after loading has finished, so the two do not overlap.
        library->waitForLoading();
        gui::testkit::pumpEvents(*app, 0.2);
        std::vector<util::SharedPtr<Preset>> presets;
        for (const Look& look : Looks) {
            // The configuration stays empty: LookProvider goes by the preset's name alone.
            auto state = util::makeShared<FilterModuleXMLConfiguration>();
            auto preset = library->createUserPreset(FastString(look.name), state, false);
            if (look.favourite)
                library->setFavorite(preset, true);
            // These references keep the presets alive, so the weak pointers given to the provider
            // can still be locked while thumbnails are rendered.
            presets.push_back(preset);
        }

        auto mini = miniImage(argv[1]);
        if (!mini) {
            std::fprintf(stderr, "oru_preset_browser_shot: %s cannot be read\n", argv[1]);
            return 1;
        }
        auto calculator = util::makeShared<PresetImageCalculator>(util::makeShared<LookProvider>());
        // The lambda keeps its own copy of the pointer to the mini picture and builds a new
        // pyramid from it on each call.
        calculator->setInputSource(PresetImageCalculator::InputSource([mini] {
            PresetThumbnailInput input;
            input.miniImage = mini;
            input.inputPyramid = imaging::ImagePyramid::fromImage(mini);
            return input;
        }));
        controller->imageAvailable.set(true);

        // One size for the window, the browser, the repaints and the capture; they must agree or
        // the picture is cropped or padded.
        const int w = 470, h = 760;
        std::unique_ptr<gui::Window> window(
            app->createWindow(gui::WindowCaption | gui::WindowSystemMenu | gui::WindowForceGpu, nullptr));
        // A null window passes through the cast as null, so the test below covers both a missing
        // window and one of another type.
        auto* win = dynamic_cast<gui::WindowWin32*>(window.get());
        gui::GenericViewport* viewport = window ? window->viewport() : nullptr;
        if (!win || !viewport || !win->viewportWin32()) {
            std::fprintf(stderr, "oru_preset_browser_shot: no window\n");
            // Recorded instead of returned, so the releases and the shutdown below still run.
            result = 1;
        } else {
            window->setTitle("Preset library");
            window->setClientSize(math::Vec2i(w, h), true);
            auto tagList = util::makeShared<PresetTagList>(180, 28, 15, 2, controller);
            // Owned here although it also becomes a child of the root widget, hence the explicit
            // removal before this pointer goes out of scope.
            auto browser = std::make_unique<CombinedPresetBrowser>(calculator, tagList, library);
            viewport->rootWidget()->addChild(browser.get());
            browser->setAutoSize(false);
            browser->setGeometry(gui::GuiRect(gui::GuiVec2(0, 0), gui::GuiVec2(w, h)));
            // The calculator announces the box for this photograph; the browser sizes its cells.
            calculator->updateMiniImage();
            UiStateFlags state;
            state.selectedPresetTagIndex = 1;
            tagList->restoreUiState(state);
            auto& list = *browser->listBrowser();
            list.selectPreset(presets[1]);
            // The list may have no entry for the preset. Calling the handler directly shows the
            // hover state without a real pointer over the tile.
            if (auto hovered = list.entry(presets[4]))
                hovered->hoverEntered();
            window->show();
            // A steady clock, so a change of the system time neither shortens nor prolongs the
            // wait.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            auto allReady = [&] {
                return std::all_of(presets.begin(), presets.end(), [](const auto& p) { return p->isThumbnailReady(); });
            };
            // Repaints and event handling alternate until every thumbnail is ready or the time is
            // up; a timeout is no error and the picture is taken anyway.
            while (!allReady() && std::chrono::steady_clock::now() < deadline) {
                viewport->update(gui::GuiRect(0, 0, w, h));
                gui::testkit::pumpEvents(*app, 0.1);
            }
            // The loop can end straight after handling events, so one more repaint brings in
            // thumbnails that became ready in that last round.
            viewport->update(gui::GuiRect(0, 0, w, h));
            gui::testkit::pumpEvents(*app, 1.0);
            const auto picture = gui::testkit::captureWindow(win->viewportWin32()->childWindow(), w, h);
            if (!gui::testkit::writePng(argv[2], picture)) {
                std::fprintf(stderr, "oru_preset_browser_shot: %s\n",
                             picture.empty() ? "no picture" : "the picture could not be written");
                result = 1;
            } else {
                // Missing thumbnails change only this text, not the exit status, which tells
                // whether the PNG was written.
                std::printf("%s (%s)\n", argv[2], allReady() ? "all thumbnails" : "thumbnails missing");
            }
            // Must come before the browser is destroyed at the end of this branch, or the root
            // widget would keep a pointer to a deleted child.
            browser->parent()->removeChild(browser.get());
        }
        // Released from the outside in: the window first, then the calculator, then the library.
        window.reset();
        calculator.reset();
        // The controller holds a reference to the library too; it has to go for the reset below to
        // be able to release the library.
        controller->presetDataController.reset();
        library.reset();
    }
    app->shutdown();
    gui::destroyApplication();
    // With an error code the removal does not throw, and a folder that cannot be deleted leaves
    // the exit status alone.
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}
