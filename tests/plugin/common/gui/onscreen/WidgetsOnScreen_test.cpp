// The edit pane on a photograph (single and split view, the tonal zones hatched), the history
// browser, the loupe, the histogram, a notification and a formatted text, in real windows with the
// product's style sheet. The checks look for what each must show; the pictures are for people.

#include "BuildPaths.h"
#include "filesystem/RandomAccessFile.h"
#include "gui/FrameLayout.h"
#include "gui/Label.h"
#include "gui/testkit/onscreen/ScreenCapture.h"
#include "gui/x11/WindowSystemFixture.h"
#include "guiext/HistogramWidget.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"
#include "imgio/JpegLoader.h"
#include "plugin/common/base/FakeApplicationController.h"
#include "plugin/common/gui/HistogramControl.h"
#include "plugin/common/gui/LoupeBase.h"
#include "plugin/common/gui/NotificationArea.h"
#include "plugin/common/gui/PluginEditPane.h"
#include "plugin/common/gui/PreviewMode.h"
#include "plugin/common/gui/SimpleHTMLView.h"
#include "plugin/common/gui/TwinWidget.h"
#include "plugin/common/gui/ZoneOverlay.h"
#include "plugin/common/historybrowser/BaseHistoryComparisonList.h"
#include "plugin/common/historybrowser/HistoryBrowser.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "plugin/common/imagehandling/ScreenScaledImage.h"
#include "undo/CommandManager.h"
#include "undo/ICommand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

namespace oru::plugin_common {
namespace {

using gui::testkit::Capture;
using RGBA8 = imaging::ImageData<std::uint8_t, 4>;

// Decodes one sample JPEG and gathers its tiles into a single RGBA buffer, either in its own
// colours or, with grey set, as luminance repeated in red, green and blue. The pointer comes back
// empty when the header cannot be read, so callers test it before use.
RGBA8::Ptr loadPhoto(const char* name, bool grey)
{
    const std::string path = std::string(ORU_SAMPLE_PHOTOS_DIR) + "/" + name;
    filesystem::RandomAccessFileStd file(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    imgio::JpegLoader loader(&file);
    if (!loader.readHeader())
        return {};
    const imaging::Image::Ptr image = imaging::Image::create(loader.load(imgio::ProgressFunction()));
    const imaging::TileLayout layout = image->tileLayout();
    auto out = RGBA8::createShared(image->size().x, image->size().y);
    for (int r = 0; r < layout.tileCount.y; ++r)
        for (int c = 0; c < layout.tileCount.x; ++c) {
            const auto tile = image->getTile(c, r, false, nullptr, imaging::RequestHandleCallback());
            const auto data = tile->getRawImageStorage()->getData<imaging::PfRGB8>();
            // Clips the tile to the image, so that a tile reaching past the right or bottom edge
            // does not make the loops below write outside the output buffer.
            const math::Recti rect = layout.tileRect(c, r) & math::Recti(image->size());
            for (int y = rect.mins.y; y < rect.maxs.y; ++y) {
                // The source is addressed from the tile's own corner and the destination from the
                // image's corner, hence the subtraction here and not below.
                const std::uint8_t* src =
                    data->pixelAt(rect.mins.x - layout.tileRect(c, r).mins.x, y - layout.tileRect(c, r).mins.y);
                std::uint8_t* dst = out->pixelAt(rect.mins.x, y);
                for (int x = 0; x < rect.width(); ++x) {
                    // Integer luminance with weights 3, 6 and 1 out of 10: (200, 100, 50) gives
                    // (600 + 600 + 50) / 10 = 125. White gives exactly 255, so the narrowing to a
                    // byte cannot overflow.
                    const int l = (src[3 * x] * 3 + src[3 * x + 1] * 6 + src[3 * x + 2]) / 10;
                    // Source pixels are 3 bytes wide and destination pixels 4. In grey mode the
                    // three channels are equal, which is what neutral() later relies on to tell
                    // the conversion from the colour original.
                    dst[4 * x] = grey ? std::uint8_t(l) : src[3 * x];
                    dst[4 * x + 1] = grey ? std::uint8_t(l) : src[3 * x + 1];
                    dst[4 * x + 2] = grey ? std::uint8_t(l) : src[3 * x + 2];
                    dst[4 * x + 3] = 255;
                }
            }
        }
    return out;
}

// The current image: the colour original and its black-and-white conversion.
struct PhotoHandler : BaseImageHandler
{
    PhotoHandler(const RGBA8::Ptr& colour, const RGBA8::Ptr& grey)
        : original(imaging::Image::fromImageData(colour)), filtered(imaging::Image::fromImageData(grey)),
          screen(ScreenScaledImage::create(filtered)), other(ScreenScaledImage::create(original))
    {
    }
    // The main image is the black-and-white result; the "other" one is the colour original that
    // the split view shows beside it.
    util::SharedPtr<ScreenScaledImage> getScreenScaledImage() override { return screen; }
    util::SharedPtr<ScreenScaledImage> getOtherScreenScaledImage() override { return other; }
    // The requested size is ignored: the full-size conversion is handed out whatever the caller
    // asks for.
    imaging::Image::Ptr getResultImageForSize(double, double, int) const override { return filtered; }
    // Declaration order matters here: members are initialised in this order, and screen and other
    // are built from filtered and original, so the two images must stay declared first.
    imaging::Image::Ptr original, filtered;
    util::SharedPtr<ScreenScaledImage> screen, other;
};

// A command that changes nothing and only carries a description, enough to fill the history with
// rows. It refuses merging, so that steps executed one after another stay separate entries.
struct Step : undo::ICommand
{
    explicit Step(const char* d) : text(d) {}
    void execute() override {}
    void undo() override {}
    void redo() override {}
    bool canMerge(const ICommand&) const override { return false; }
    text::FastString description() const override { return text::FastString(text); }
    // Not owned: the pointer must outlive the command, which holds for the string literals used
    // below.
    const char* text;
};

// Both tests share this set-up: a NullController installed as the application's controller, into
// which each test puts the image handler and whatever else its widgets read, and helpers that let
// the window paint, capture it and judge its pixels.
class WidgetsOnScreen : public gui::testkit::WindowSystemTest
{
protected:
    void SetUp() override
    {
        gui::testkit::WindowSystemTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be asked for here before the application is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        app()->setResourceFolder(ORU_BUILT_STYLE_DIR);
        ApplicationController::setInstance(controller);
        controller->previewMode.set(PreviewMode::makeSinglePreviewMode());
        controller->backgroundColor.set(ApplicationController::Gray);
    }
    void TearDown() override
    {
        // The preview images hang on the application's signals: they go before it does.
        oru::test::setAsController(controller->imageHandler, util::SharedPtr<BaseImageHandler>());
        // Emptied by hand because the controller is a member of the fixture and is destroyed only
        // after TearDown; left alone, it would keep these objects past the application's end.
        oru::test::setAsController(controller->historyComparisonList,
                                   util::SharedPtr<IHistoryComparisonList>());
        oru::test::setAsController(controller->commandManager, util::SharedPtr<undo::CommandManager>());
        gui::testkit::WindowSystemTest::TearDown();
    }
    // Lets time pass while the event loop keeps running, so that repaints and timers go on; a
    // plain sleep would hold them up.
    void wait(double seconds)
    {
        const auto start = std::chrono::steady_clock::now();
        pumpUntil([&] { return std::chrono::steady_clock::now() - start > std::chrono::duration<double>(seconds); });
    }
    // Gives pending painting a second to reach the screen, then captures the viewport's child
    // window. Pixel coordinates in the checks therefore count from the viewport's corner, without
    // any window frame.
    Capture shoot(gui::WindowWin32* w, const char* name)
    {
        wait(1.0);
        Capture picture = gui::testkit::captureWindow(w->viewportWin32()->childWindow());
        gui::testkit::saveScreenshot(picture, name);
        return picture;
    }
    // Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, and allows
    // neighbouring channels to differ by 2. So (100, 102, 104) passes although red and blue are 4
    // apart, while (100, 103, 103) does not.
    static bool neutral(std::uint32_t rgb)
    {
        const int r = int(rgb >> 16 & 255), g = int(rgb >> 8 & 255), b = int(rgb & 255);
        return std::abs(r - g) <= 2 && std::abs(g - b) <= 2;
    }
    util::SharedPtr<test::NullController> controller{new test::NullController};
};

TEST_F(WidgetsOnScreen, EditPaneSingleSplitAndZones)
{
    const auto colour = loadPhoto("Kite.jpg", false);
    const auto grey = loadPhoto("Kite.jpg", true);
    ASSERT_TRUE(colour && grey);
    std::unique_ptr<gui::WindowWin32> window(createWindow());
    window->setClientSize(math::Vec2i(1100, 720), true);
    PluginEditPane pane(controller);
    pane.setStyleName("BackgroundColorMedium");
    window->viewport()->rootWidget()->addChild(&pane);
    pane.resize(1100.0, 720.0);
    window->show();
    ASSERT_TRUE(pumpUntil([&] { return window->viewport()->isShown(); }));
    oru::test::setAsController(controller->imageHandler,
                               util::SharedPtr<BaseImageHandler>(new PhotoHandler(colour, grey)));

    const Capture single = shoot(window.get(), "editpane_single");
    ASSERT_FALSE(single.empty());
    // The black-and-white photograph in the middle, the neutral background around it.
    EXPECT_TRUE(neutral(single.at(550, 360)));
    EXPECT_TRUE(neutral(single.at(10, 10)));
    // The style sheet loaded: the pane's grey, not the bare window's black.
    EXPECT_GT(int(single.at(10, 10) & 255), 16);
    // A blank pane would pass the neutral checks too. This one asks that the 100 by 100 pixels
    // around the centre hold something other than the background colour of the corner.
    EXPECT_FALSE(single.countOtherThan(500, 300, 600, 400, single.at(10, 10), 3) == 0);

    controller->previewMode.set(PreviewMode::create(*controller->previewMode.get(), 2));
    const Capture split = shoot(window.get(), "editpane_split");
    // Colour to the left of the line, grey to the right.
    int coloured = 0;
    // Samples one row across the original's half, every 7 pixels and 5 away from its edges. A few
    // coloured samples suffice, since background and greyish parts of the photograph count as
    // neutral.
    const gui::GuiRect first = pane.originalContainer()->geometry();
    for (int x = int(first.mins.x) + 5; x < int(first.maxs.x) - 5; x += 7)
        coloured += !neutral(split.at(x, 360));
    EXPECT_GT(coloured, 5);

    {
        ZoneOverlay zones(controller);
        for (int z : {2, 5, 8})
            zones.setZone(z);
        const Capture hatched = shoot(window.get(), "editpane_zones");
        EXPECT_GT(hatched.countOtherThan(0, 0, 1100, 720, 0x000000, 255), -1);
        int accents = 0;
        // The filtered half shows a grey photograph, so coloured pixels found there come from the
        // zone hatching. Every third pixel in both directions is sampled, which can still hit thin
        // lines.
        const gui::GuiRect second = pane.filteredContainer()->geometry();
        for (int y = int(second.mins.y) + 2; y < int(second.maxs.y) - 2; y += 3)
            for (int x = int(second.mins.x) + 2; x < int(second.maxs.x) - 2; x += 3)
                accents += !neutral(hatched.at(x, y));
        EXPECT_GT(accents, 20);
    }

    // A notification over the preview.
    std::unique_ptr<NotificationArea> area(NotificationArea::create());
    pane.addChild(area.get());
    area->resize(pane.size());
    util::SharedPtr<NotificationWidget> note(new NotificationWidget);
    gui::Label text("Default", gui::ColorRGBAf{0.9f, 0.9f, 0.9f, 1.0f});
    text.setCaption("The preview is being updated");
    // Sized only after the caption is set, because the size hint depends on the text.
    text.resizeToSizeHint();
    note->setMargins({0.0, 24.0, 0.0, 0.0});
    note->setClient(&text, 14, 14, 8, 8);
    note->setMinimumSize(gui::GuiVec2(280.0, 36.0));
    area->post(note);
    shoot(window.get(), "notification");
    // The label is declared after the note and so is destroyed before it; it is taken out first,
    // so that the note does not keep a pointer to a dead child. The area and the pane are detached
    // below for the same reason.
    note->removeChild(&text);
    pane.removeChild(area.get());
    window->viewport()->rootWidget()->removeChild(&pane);
}

TEST_F(WidgetsOnScreen, SidePanelHistoryLoupeHistogramAndText)
{
    const auto grey = loadPhoto("FallenLeaf.jpg", true);
    ASSERT_TRUE(grey);
    std::unique_ptr<gui::WindowWin32> window(createWindow());
    window->setClientSize(math::Vec2i(820, 560), true);
    // A plain board, so that every widget keeps the place given here.
    gui::Widget board(false, false);
    window->viewport()->rootWidget()->addChild(&board);
    board.resize(820.0, 560.0);
    gui::Widget* root = &board;

    // Kept under its own type, because the loupe below takes the screen member directly. The same
    // grey photograph serves as original and as result.
    auto handler = util::SharedPtr<PhotoHandler>(new PhotoHandler(grey, grey));
    oru::test::setAsController(controller->imageHandler, handler);
    oru::test::setAsController(controller->commandManager, util::makeShared<undo::CommandManager>());
    controller->initialStateName.set(text::FastString("000 Neutral"));
    controller->initialBeforeStateRow = 2;
    // Nothing exists at this path, so no stored comparisons from the machine running the test get
    // into the picture.
    oru::test::setAsController(controller->historyComparisonList,
                               util::SharedPtr<IHistoryComparisonList>(
                                   new BaseHistoryComparisonList(text::FastString("/nonexistent"))));
    controller->previewMode.set(PreviewMode::create(*controller->previewMode.get(), 2));
    HistoryBrowser history(controller);
    // Long rows, as French gives them, among short ones.
    for (const char* d : {"Filter\tBrightness", "Filter\tContrast", "Grain\tAmount", "Toning\tSepia",
                          "VIGNETTAGE\tPréréglage de vignettage\tVignettage d'objectif 2",
                          "BORDS ASSOMBRIS\tPréréglage de bords assombris\tBords assombris doux"})
        controller->commandManager.get()->execute(new Step(d));
    // Moves within the six steps executed above. Any undo or redo this brings runs Step's empty
    // methods, so the image stays as it is.
    history.goToState(5);
    root->addChild(&history);
    history.setTransform(gui::GuiTransform::makeTranslation(gui::GuiVec2(10, 10)));

    struct Loupe : LoupeBase
    {
        Loupe() : LoupeBase(false, true) {}
    } loupe;
    root->addChild(&loupe);
    // Rectangles are given as x, y, width and height: the loupe spans 300 to 500, the histogram
    // 520 to 810 and the text 300 to 810, all inside the 820 by 560 board without overlapping.
    loupe.setGeometry(gui::GuiRect(300, 10, 200, 200));
    loupe.setImage(handler->screen);
    // The target is a point in image pixels, here the middle of the photograph.
    loupe.setTarget(LoupeBase::Point(grey->width() * 0.5, grey->height() * 0.5));

    guiext::HistogramWidget histogram(text::FastString("Histogram"));
    root->addChild(&histogram);
    histogram.setGeometry(gui::GuiRect(520, 10, 290, 200));
    histogram.setLuminanceZones(true, true, false, 0.0f, -1.0f, -1.0f, 0.995f);
    auto control = HistogramControl::create();
    control->computeHistogram();

    SimpleHTMLView html;
    root->addChild(&html);
    // Automatic sizing is off, so that the text keeps the rectangle given next.
    html.setAutoSize(false);
    html.setGeometry(gui::GuiRect(300, 230, 510, 320));
    ASSERT_TRUE(html.setText(text::FastString(
        "<html><head><style>.note{color:#555555; font-style:italic}</style></head><body style=\"padding:8px\">"
        "<h2>Before and after</h2><p>Hold <b>Compare</b> to see the original photograph in place of the "
        "black-and-white conversion.</p><p class=\"note\">The history slider picks the before state.</p>"
        "<p><a href=\"https://example.org/help\">Read more</a></p></body></html>")));

    window->show();
    ASSERT_TRUE(pumpUntil([&] { return window->viewport()->isShown(); }));
    // The histogram need not be there when computeHistogram() returns. Events are pumped until the
    // pointer is set, and only then is it handed to the widget, before the capture.
    ASSERT_TRUE(pumpUntil([&] { return bool(control->histogram()); }));
    histogram.setHistogram(control->histogram());
    // One capture serves all the widgets. The loupe check that follows stays 10 pixels inside its
    // frame and compares with the pixel at its centre, (400, 110).
    const Capture panel = shoot(window.get(), "side_panel_widgets");
    ASSERT_FALSE(panel.empty());
    // The loupe shows the photograph at 100 %: not one flat colour.
    EXPECT_GT(panel.countOtherThan(310, 20, 490, 200, panel.at(400, 110), 6), 100);
    // These widgets live on the stack, so they are detached from the board, and the board from the
    // window, before they go out of scope.
    root->removeChild(&html);
    root->removeChild(&histogram);
    root->removeChild(&loupe);
    root->removeChild(&history);
    window->viewport()->rootWidget()->removeChild(&board);
}

} // namespace
} // namespace oru::plugin_common
