// A photograph from the file through the image handler to the preview in a real window: at 100 %
// the preview must show the saved result pixel for pixel (within one level of rounding), and at fit
// it is measured against a box downscale of the saved result. With ORU_SCREENSHOT_DIR set the two
// views are written there.

#include "BuildPaths.h"
#include "OnScreenFixture.h"
#include "gui/Label.h"
#include "gui/Style.h"
#include "gui/testkit/MainThreadPump.h"
#include "guiext/GuiBlockingPerformer.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"
#include "plugin/common/base/FakeApplicationController.h"
#include "plugin/common/filtering/WorkingColorSpaceManager.h"
#include "plugin/common/gui/PluginEditPane.h"
#include "plugin/common/gui/base/BaseImageWidget.h"
#include "plugin/common/gui/zoomandpan/ImageNavigator.h"
#include "plugin/common/gui/zoomandpan/Navigator.h"
#include "plugin/common/gui/zoomandpan/ZoomAndPanControlButtonImpl.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "plugin/common/fileio/FileIOUtilities.h"
#include "plugin/common/imagehandling/ScreenScaledImage.h"
#include "plugin/common/io/SupportedFileType.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace oru::plugin_common {
namespace {

using gui::GuiRect;
using gui::GuiVec2;
using math::Vec2i;
using testing::Capture;
using text::FastString;

// Compares what the window really shows of a photograph with the result that would be saved, and
// drives the navigation controls around it. One image handler supplies both sides: ImageProbe
// draws its screen image into the window, while ResultPixels reads its save image, and
// channelDifference() measures the gap. The later tests put the navigator, the zoom buttons and
// the complete image widget in a window, the last one with synthetic keys and pointer moves. The
// fixture installs the controller and this performer before each test body; a test then publishes
// its handler through the controller, and TearDown() withdraws it.
struct InlinePerformer : guiext::GuiBlockingPerformer
{
    InlinePerformer() : GuiBlockingPerformer(nullptr, {}, {}) {}
    // The job runs on the caller's thread and is finished when this returns, so no progress window
    // appears and the following code can use the job's effects at once.
    void perform(double, const util::Function0<void>& job, const FastString&, const FastString&) override { job(); }
    void setProgress(double) override {}
    void setText(const FastString&) override {}
};

// Draws the image with its top-left corner at `origin`, `scale` window units per image pixel.
struct ImageProbe : gui::Widget
{
    ImageProbe() : gui::Widget(false, false) {}
    void paint(gui::Canvas& canvas) override
    {
        // Without an image nothing is drawn. Two tests rely on this and pass an empty probe to
        // show() just for its waiting and capturing.
        if (!image)
            return;
        // A 2560 x 1600 image at scale 0.25 covers 640 x 400 units. At scale 1 it is larger than
        // the window, and a negative origin selects the part that is seen.
        const GuiVec2 size(image->width() * scale, image->height() * scale);
        image->draw(&canvas, GuiRect(origin, origin + size), nullptr, 0, util::SharedPtr<gui::RequestTracker>());
    }
    util::SharedPtr<gui::LogicalImage> image;
    GuiVec2 origin{0, 0};
    double scale = 1.0;
};

// The saved result read as 8-bit RGB, one tile at a time.
struct ResultPixels
{
    explicit ResultPixels(const imaging::Image::Ptr& image) : _image(image), _tileSize(image->tileLayout().tileSize) {}

    // The coordinates must lie inside the image; there is no range check.
    std::uint32_t at(int x, int y)
    {
        // With tiles of 256 x 256, for example, pixel (880, 550) is in tile (3, 2), at column 112
        // and row 38 of it.
        const Vec2i tile(x / _tileSize.x, y / _tileSize.y);
        // Neighbouring reads mostly hit the same tile, so the last one is kept and fetched anew
        // only when a read crosses a tile border. The test for empty data covers the first call.
        if (!_data || tile != _tile) {
            _tileRef = _image->getTile(tile.x, tile.y, false, nullptr, {});
            _data = _tileRef->getRawImageStorage()->getData<imaging::PfRGB8>();
            _tile = tile;
        }
        const std::uint8_t* p = _data->line(y % _tileSize.y) + 3 * (x % _tileSize.x);
        // Packed as red, green, blue from the high byte down, the order channelDifference() takes
        // apart again.
        return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    }

private:
    imaging::Image::Ptr _image;
    Vec2i _tileSize;
    // No valid pixel gives this tile index.
    Vec2i _tile{-1, -1};
    // Held next to the view so that the tile the view was taken from stays referenced while it is
    // being read.
    imaging::ImageTile::Ptr _tileRef;
    imaging::RawImageStorage::ViewFor<imaging::PfRGB8> _data;
};

// The largest of the three channel gaps, not their sum: 0x102030 against 0x11202C gives 4.
int channelDifference(std::uint32_t a, std::uint32_t b)
{
    int worst = 0;
    // Each channel becomes a signed int before the subtraction; unsigned values would wrap when
    // the second is larger.
    for (int shift : {16, 8, 0})
        worst = std::max(worst, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
    return worst;
}

class ImageViewOnScreen : public testing::OnScreenTest
{
protected:
    void SetUp() override
    {
        testing::OnScreenTest::SetUp();
        // A skip or fatal failure inside the base SetUp() returns only from that function, so it
        // must be looked up here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        photo = std::string(ORU_SHARED_PHOTOS_DIR) + "/Kite.jpg";
        if (!std::filesystem::exists(photo))
            GTEST_SKIP() << "no photograph at " << photo;
        // Both instances are in place before a test body loads a file or creates a handler.
        ApplicationController::setInstance(controller);
        guiext::GuiBlockingPerformer::setInstance(performer);
        manager->setSetupWorkingColorSpaceFromImage(true);
    }
    // GoogleTest calls this after a skipped SetUp() too, so it has to work when no handler was
    // ever published.
    void TearDown() override
    {
        // The images go while the application that draws them still runs.
        oru::test::setAsController(controller->imageHandler, BaseImageHandler::Ptr());
        // Undone in the reverse order of a test: handler first, then the performer, then the base
        // fixture with its application.
        guiext::GuiBlockingPerformer::setInstance({});
        testing::OnScreenTest::TearDown();
    }

    // Draws once, waits for every tile, draws again and reads the window back.
    Capture show(gui::WindowWin32& window, ImageProbe& probe, ScreenScaledImage& image)
    {
        // This first paint makes the image ask for the tiles it needs. The idle callback is
        // registered only after events have been pumped, since before the paint there would be no
        // request to wait for.
        probe.update();
        gui::testkit::pumpEvents(*app(), 0.2);
        bool idle = false;
        image.callWhenIdle([&] { idle = true; });
        EXPECT_TRUE(pumpUntil([&] { return idle; }));
        // The first paint may have shown tiles that were not ready; this one draws with all of
        // them finished.
        probe.update();
        gui::testkit::pumpEvents(*app(), 0.3);
        return testing::captureWindow(window.viewportWin32()->childWindow());
    }

    std::string photo;
    util::SharedPtr<test::NullController> controller{new test::NullController};
    util::SharedPtr<InlinePerformer> performer{new InlinePerformer};
    WorkingColorSpaceManager::Ptr manager = WorkingColorSpaceManager::create();
    FileIOUtilities::Ptr io =
        FileIOUtilities::create(util::SharedPtr<SupportedFileType>(new BaseSupportedFileType), FastString());
};

TEST_F(ImageViewOnScreen, TheViewDoesNotLieAboutTheSavedFile)
{
    const Vec2i view(800, 500);
    auto file = io->load(FastString(photo), {});
    // The corner and box arithmetic below is written for exactly this size.
    ASSERT_EQ(file->image->size(), Vec2i(2560, 1600));
    auto handler = BaseImageHandler::create(file, view, 1.0, 1.0);
    oru::test::setAsController(controller->imageHandler, handler);
    auto screen = handler->getScreenScaledImage();
    ASSERT_TRUE(screen);
    // Made by the same handler as the screen image, so a difference between the two comes from the
    // display path.
    auto saved = handler->createSaveImageFile();
    ASSERT_TRUE(saved && saved->image);
    // Equal sizes let one pixel coordinate address both images.
    ASSERT_EQ(saved->image->size(), Vec2i(2560, 1600));
    ResultPixels result(saved->image);

    std::unique_ptr<gui::WindowWin32> window(createWindow());
    window->setClientSize(view, true);
    ImageProbe probe;
    probe.image = screen;
    window->viewport()->rootWidget()->addChild(&probe);
    probe.resize(GuiVec2(view.x, view.y));
    window->show();
    ASSERT_TRUE(pumpUntil([&] { return isMapped(window.get()); }));

    // 100 %: the middle of the photograph, one window pixel per image pixel.
    const Vec2i corner(880, 550);
    // The corner centres the view: (2560 - 800) / 2 = 880 and (1600 - 500) / 2 = 550. Its negative
    // moves that image pixel to the window's top left.
    probe.origin = GuiVec2(-corner.x, -corner.y);
    probe.scale = 1.0;
    const Capture actual = show(*window, probe, *screen);
    ASSERT_FALSE(actual.empty());
    testing::saveScreenshot(actual, "image_view_100_percent");
    int worst = 0;
    long long off = 0;
    for (int y = 0; y < view.y; ++y)
        for (int x = 0; x < view.x; ++x) {
            // Window pixel (0, 0) is checked against image pixel (880, 550), and the last one,
            // (799, 499), against (1679, 1049), still inside the photograph.
            const int d = channelDifference(actual.at(x, y), result.at(corner.x + x, corner.y + y));
            worst = std::max(worst, d);
            // A gap of one level is rounding and not counted. The count only feeds the failure
            // message, to tell a stray pixel from a wrong picture.
            off += d > 1 ? 1 : 0;
        }
    EXPECT_LE(worst, 1) << off << " pixels differ by more than one level";

    // Fit: the whole photograph at a quarter, against a 4 x 4 box average of the saved result.
    probe.origin = GuiVec2(0, 0);
    probe.scale = 0.25;
    const Capture fit = show(*window, probe, *screen);
    testing::saveScreenshot(fit, "image_view_fit");
    double sum = 0;
    int fitWorst = 0;
    // 2560 / 4 and 1600 / 4. The window is larger than that, and the area beyond the photograph is
    // not compared.
    const int w = 640, h = 400;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int box[3] = {0, 0, 0};
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 4; ++dx) {
                    const std::uint32_t p = result.at(4 * x + dx, 4 * y + dy);
                    box[0] += (p >> 16) & 255;
                    box[1] += (p >> 8) & 255;
                    box[2] += p & 255;
                }
            // Adding 8, half of the 16 samples, rounds to the nearest level: a sum of 1000 gives
            // 63, where plain division would give 62.
            const std::uint32_t mean = std::uint32_t((box[0] + 8) / 16) << 16 | std::uint32_t((box[1] + 8) / 16) << 8 |
                                       std::uint32_t((box[2] + 8) / 16);
            const int d = channelDifference(fit.at(x, y), mean);
            fitWorst = std::max(fitWorst, d);
            sum += d;
        }
    const double meanDifference = sum / (w * h);
    // The worst gap is printed but not asserted: a different downscaling filter may stray far at a
    // sharp edge and still be close on average.
    std::printf("fit view against a box downscale of the saved result: mean %.3f, worst %d levels\n",
                meanDifference, fitWorst);
    // The screen pyramid is a downscale of the same result: close on average.
    EXPECT_LT(meanDifference, 3.0);
    window->viewport()->rootWidget()->removeChild(&probe);
}

TEST_F(ImageViewOnScreen, NavigatorPanelAndZoomButtonsAsAPersonSeesThem)
{
    auto file = io->load(FastString(photo), {});
    auto handler = BaseImageHandler::create(file, Vec2i(800, 500), 1.0, 1.0);
    oru::test::setAsController(controller->imageHandler, handler);
    auto screen = handler->getScreenScaledImage();

    std::unique_ptr<gui::WindowWin32> window(createWindow());
    window->setClientSize(Vec2i(600, 400), true);
    gui::Widget* root = window->viewport()->rootWidget();
    // The preview's medium grey under the panel, as in the editor; the root fills it to the window.
    struct Fill : gui::Widget
    {
        Fill() : gui::Widget(false, false) {}
        void paint(gui::Canvas& c) override
        {
            // Draws the style's part over the whole widget, and nothing when the widget has no
            // style.
            if (gui::Style* s = style())
                s->drawPart(c, GuiRect(GuiVec2(0, 0), size()), styleName(), stateName(), FastString());
        }
    } fill;
    fill.setStyleName(FastString("BackgroundColorMedium"));
    fill.resize(GuiVec2(600, 400));
    root->addChild(&fill);

    Navigator panel(FastString("NavigatorBG"), FastString("Navigator"));
    fill.addChild(&panel);
    panel.setImage(screen);
    // The frame is given in fractions of the image: 40 to 70 % across and 20 to 50 % down. The
    // brightness check below depends on these numbers.
    panel.setRect(GuiRect(GuiVec2(0.4, 0.2), GuiVec2(0.7, 0.5)), false);
    panel.fadeIn();

    // The edit pane pointer is empty: the buttons are only looked at here, not used to zoom.
    ZoomAndPanControlButtonsImpl buttons(ZoomFactorList(true), util::SharedPtr<PluginEditPane>());
    fill.addChild(&buttons);
    buttons.resizeComboBox(25, 24);
    // The width is taken from the hint after the combo box was resized, so that the hint can take
    // account of it.
    buttons.resize(GuiVec2(buttons.sizeHint().x, 24));
    buttons.setTransform(gui::GuiTransform::makeTranslation(GuiVec2(20, 20)));
    buttons.selectStage(3);

    window->show();
    ASSERT_TRUE(pumpUntil([&] { return isMapped(window.get()); }));
    // Never added to the window. It fills show()'s parameter, which is wanted here for waiting
    // until the thumbnail's image is idle.
    ImageProbe none;
    const Capture picture = show(*window, none, *screen);
    testing::saveScreenshot(picture, "navigator_and_zoom_buttons");

    // The panel sits in the top-right corner, its thumbnail 150 units on the longer side.
    EXPECT_EQ(panel.navCanvas()->size(), GuiVec2(150, 94));
    // 600 is the client width, so the panel's right edge touches the window's.
    EXPECT_EQ(panel.position().x + panel.width(), 600);
    EXPECT_EQ(panel.position().y, 0);
    // Inside the frame the thumbnail is brighter than the dimmed part around it.
    const GuiVec2 thumb = panel.navCanvas()->mapToGlobal(GuiVec2(0, 0));
    const auto brightness = [&](double u, double v) {
        // Takes fractions of the thumbnail. Its height of 94 is 150 * 1600 / 2560 = 93.75,
        // rounded.
        const std::uint32_t p = picture.at(int(thumb.x + u * 150), int(thumb.y + v * 94));
        return int((p >> 16) & 255) + int((p >> 8) & 255) + int(p & 255);
    };
    // The first point lies inside the frame, the second in the same column below its lower edge at
    // 0.5. They are different spots of the photograph, so the result depends on this picture as
    // well as on the dimming.
    EXPECT_GT(brightness(0.55, 0.35), brightness(0.55, 0.7));
    // Children leave before their parent, while all of them still exist.
    fill.removeChild(&buttons);
    fill.removeChild(&panel);
    root->removeChild(&fill);
}

// The pointer at a point of the window's drawing area, through the X server.
void movePointer(gui::WindowWin32& window, GuiVec2 p)
{
    Display* d = platform::x11::display();
    int rx = 0, ry = 0;
    ::Window child = 0;
    // XTest moves the pointer in root window coordinates, so the point is translated from the
    // drawing area first.
    XTranslateCoordinates(d, window.viewportWin32()->childWindow(), DefaultRootWindow(d), int(p.x), int(p.y), &rx,
                          &ry, &child);
    // Screen -1 stands for the screen the pointer is already on.
    XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
    // Waits until the server has processed the motion, so a button press sent next happens at the
    // new place.
    XSync(d, False);
}

void leftButton(bool down)
{
    Display* d = platform::x11::display();
    // Button 1 acts wherever the pointer is, so movePointer() has to come first.
    XTestFakeButtonEvent(d, 1, down ? True : False, CurrentTime);
    XSync(d, False);
}

TEST_F(ImageViewOnScreen, PhotographInTheImageWidgetZoomsAndPansWithTheNavigatorInStep)
{
    std::unique_ptr<gui::WindowWin32> window(createWindow());
    window->setClientSize(Vec2i(1000, 700), true);
    BaseImageWidget widget(controller);
    window->viewport()->rootWidget()->addChild(&widget);
    window->show();
    ASSERT_TRUE(pumpUntil([&] { return isMapped(window.get()); }));

    auto file = io->load(FastString(photo), {});
    auto handler = BaseImageHandler::create(file, Vec2i(1000, 700), 1.0, 1.0);
    oru::test::setAsController(controller->imageHandler, handler);
    // Raised after the handler is published, so whatever reacts to the flag finds an image.
    controller->imageAvailable = true;
    PluginEditPane& pane = *widget.editPane();
    gui::testkit::pumpEvents(*app(), 0.3);
    // Written as a negation so that a NaN is skipped along with zero.
    if (!(pane.fitZoom() > 0))
        GTEST_SKIP() << "the edit pane does not lay out images";
    ImageProbe none;
    const Capture atFit = show(*window, none, *handler->getScreenScaledImage());
    testing::saveScreenshot(atFit, "image_widget_fit");
    EXPECT_TRUE(pane.isAtFit());
    EXPECT_FALSE(widget.navigator()->isNavigatorShown());
    // 2560 x 1600 is 4,096,000 pixels, shown as 4.1 MP. Only the first seven characters are
    // compared, which leaves the rest of the caption free.
    EXPECT_EQ(widget.descriptionLabel()->caption().toStdString().substr(0, 7), "4.1 MP,");

    // A tap of the space key: 100 %, and the navigator's frame is the part shown.
    pressKey(window.get(), XK_space, {}, false);
    gui::testkit::pumpEvents(*app(), 0.1);
    releaseKey(window.get(), XK_space);
    ASSERT_TRUE(pumpUntil([&] { return controller->zoomFactor.get() == 1.0; }));
    gui::testkit::pumpEvents(*app(), 0.5);
    EXPECT_TRUE(widget.navigator()->isNavigatorShown());
    // The visible area is in image pixels, the navigator's frame in fractions: a left edge at
    // pixel 640 of 2560 must give 0.25. Clamping covers a view that reaches beyond the photograph.
    // One left and one lower edge stand for both axes.
    const auto frameMatchesView = [&] {
        const GuiRect visible = pane.visibleArea().get();
        const GuiVec2 size = pane.imageSize();
        const GuiRect frame = widget.navigator()->navigator()->navCanvas()->rect();
        return std::abs(frame.mins.x - std::clamp(visible.mins.x / size.x, 0.0, 1.0)) < 1e-6 &&
               std::abs(frame.maxs.y - std::clamp(visible.maxs.y / size.y, 0.0, 1.0)) < 1e-6;
    };
    EXPECT_TRUE(frameMatchesView());

    // Space held, a left drag of 100 pixels to the right: the view centre moves 100 to the left.
    const GuiVec2 before = controller->zoomCenter.get();
    pressKey(window.get(), XK_space, {}, false);
    gui::testkit::pumpEvents(*app(), 0.1);
    // The pointer is placed before the button goes down, so the drag starts at x = 400.
    movePointer(*window, GuiVec2(400, 350));
    leftButton(true);
    gui::testkit::pumpEvents(*app(), 0.05);
    // Five moves of 20 pixels, from 420 to 500, with events handled in between so that the widget
    // sees a drag and not one jump.
    for (int x = 420; x <= 500; x += 20) {
        movePointer(*window, GuiVec2(x, 350));
        gui::testkit::pumpEvents(*app(), 0.05);
    }
    // The button goes up while space is still held, so the whole drag happens in panning mode.
    leftButton(false);
    gui::testkit::pumpEvents(*app(), 0.1);
    releaseKey(window.get(), XK_space);
    gui::testkit::pumpEvents(*app(), 0.3);
    // At 100 % a window pixel is an image pixel, so the 100 pixels of the drag appear unscaled in
    // the centre.
    EXPECT_DOUBLE_EQ(controller->zoomCenter.get().x, before.x - 100);
    EXPECT_DOUBLE_EQ(controller->zoomCenter.get().y, before.y);
    // The drag used the mouse: releasing the space key did not toggle back to fit.
    EXPECT_EQ(controller->zoomFactor.get(), 1.0);
    EXPECT_TRUE(frameMatchesView());

    const Capture zoomed = show(*window, none, *handler->getScreenScaledImage());
    testing::saveScreenshot(zoomed, "image_widget_100_percent_panned");

    // Back to fit: the navigator fades out.
    controller->zoomFactor = 0.0;
    // Zoom factor 0 stands for fit; half a second leaves time for the fade.
    gui::testkit::pumpEvents(*app(), 0.5);
    EXPECT_FALSE(widget.navigator()->isNavigatorShown());
    // The flag falls before the widget leaves the window, and the handler itself goes later, in
    // TearDown().
    controller->imageAvailable = false;
    window->viewport()->rootWidget()->removeChild(&widget);
}

} // namespace
} // namespace oru::plugin_common
