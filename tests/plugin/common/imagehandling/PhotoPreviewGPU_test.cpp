// A real photograph from the file through the image handler to the screen-scaled preview, drawn by
// the GPU canvas on Mesa and read back once its tiles have arrived: the photograph at fit-to-view. With ORU_SCREENSHOT_DIR set the finished frame is written there as
// "photo_preview.png" for a person to look at.

#include "gui/gpu/CanvasGPUTestSupport.h"
#include "gui/testkit/MainThreadPump.h"
#include "gui/testkit/TestApplication.h"
#include "guiext/GuiBlockingPerformer.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"
#include "plugin/common/base/FakeApplicationController.h"
#include "plugin/common/filtering/WorkingColorSpaceManager.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "plugin/common/fileio/FileIOUtilities.h"
#include "plugin/common/imagehandling/ScreenScaledImage.h"
#include "plugin/common/io/SupportedFileType.h"



#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace oru::plugin_common {
namespace {

using math::Vec2i;
using text::FastString;


// Jobs run inside perform(), so the handler's pyramids are ready when create() returns. Titles and
// progress are dropped.
struct InlinePerformer : guiext::GuiBlockingPerformer
{
    InlinePerformer() : GuiBlockingPerformer(nullptr, {}, {}) {}
    void perform(double, const util::Function0<void>& job, const FastString&, const FastString&) override { job(); }
    void setProgress(double) override {}
    void setText(const FastString&) override {}
};

class PhotoPreviewGPUTest : public test::CanvasGPUTest
{
protected:
    void SetUp() override
    {
        // The base comes first because gl() is used below to make the render target. A failed
        // ASSERT in here skips the test body, but TearDown still runs.
        test::CanvasGPUTest::SetUp();
        gui::testkit::claimMainThread();
        ApplicationController::setInstance(controller);
        guiext::GuiBlockingPerformer::setInstance(performer);
        manager->setSetupWorkingColorSpaceFromImage(true);
        view = gl().createTextureTarget(kView, imaging::PfRGBA8, gpu::DrawParameters());
        ASSERT_TRUE(view);
    }
    void TearDown() override
    {
        // The target was made through the base fixture's gl(), so it is let go before the base
        // tears down.
        view = nullptr;
        guiext::GuiBlockingPerformer::setInstance({});
        gui::testkit::runPendingMainThreadCalls();
        test::CanvasGPUTest::TearDown();
    }

    // Draws one frame into the off-screen target and returns its pixels. They are read before
    // endRender(), and OnPaintFinished is emitted by hand afterwards, as no window paints here.
    // The clear to zero alpha makes places where nothing was drawn differ from the opaque
    // photograph.
    util::SharedPtr<test::RGBAImage> paint(ScreenScaledImage& image)
    {
        gui::CanvasGPU c;
        c.beginRender(view);
        c.clear(gui::ColorRGBAf(0, 0, 0, 0));
        image.draw(&c, gui::GuiRect(gui::GuiVec2(0, 0), gui::GuiVec2(kView.x, kView.y)), nullptr, 0, nullptr);
        auto pixels = readAll(c);
        c.endRender();
        app->OnPaintFinished.emit();
        return pixels;
    }

    // Exactly half of the 1280 x 800 photograph on both sides, so one pyramid level matches the
    // view pixel for pixel.
    const Vec2i kView{640, 400};
    gui::testkit::ScopedTestApplication app;
    util::SharedPtr<test::NullController> controller{new test::NullController};
    util::SharedPtr<InlinePerformer> performer{new InlinePerformer};
    WorkingColorSpaceManager::Ptr manager = WorkingColorSpaceManager::create();
    FileIOUtilities::Ptr io =
        FileIOUtilities::create(util::SharedPtr<SupportedFileType>(new BaseSupportedFileType), FastString());
    util::SharedPtr<gpu::TextureTarget> view;
};

TEST_F(PhotoPreviewGPUTest, APhotographShowsAtFitOnceItsTilesArrive)
{
    auto file = io->load(FastString(ORU_TEST_PHOTO), {});
    ASSERT_EQ(file->image->size(), Vec2i(1280, 800));
    auto handler = BaseImageHandler::create(file, Vec2i(800, 500), 1.0, 1.0);
    auto screen = handler->getScreenScaledImage();

    // This frame is thrown away; drawing is what sets the tile loading going. The second paint,
    // after the image reports idle, is the one compared.
    paint(*screen);
    bool idle = false;
    screen->callWhenIdle([&] { idle = true; });
    // Gives false if idle never comes, which ends the test before an unfinished frame is compared.
    ASSERT_TRUE(gui::testkit::pumpMainThreadUntil([&] { return idle; }));
    const auto shown = paint(*screen);
    // Saved ahead of the comparison, so the picture is there even when the points don't match.
    gui::testkit::saveScreenshot(*shown, "photo_preview");

    // The view shows the 640 x 400 level of the results: compare a grid of points with it.
    const auto level = handler->getResultImageForSize(640, 400, BaseImageHandler::SmallestCovering);
    // With equal sizes, view pixel (x, y) is level pixel (x, y) and no scaling enters the
    // comparison.
    ASSERT_EQ(level->size(), kView);
    int compared = 0, close = 0;
    // Seven rows (20 to 380) by eleven columns (20 to 620) give 77 points.
    for (int y = 20; y < kView.y; y += 60)
        for (int x = 20; x < kView.x; x += 60) {
            const auto layout = level->tileLayout();
            const Vec2i tileSize = layout.tileSize;
            // Division picks the tile and the remainder the pixel in it: with tiles of 256, the
            // point (320, 260) would be pixel (64, 4) of tile (1, 1).
            auto tile = level->getTile(x / tileSize.x, y / tileSize.y, false, nullptr, {});
            ASSERT_TRUE(tile);
            auto data = tile->getRawImageStorage()->getData<imaging::PfRGB8>();
            ASSERT_TRUE(data);
            const std::uint8_t* p = data->line(y % tileSize.y) + 3 * (x % tileSize.x);
            const test::RGBA want{p[0], p[1], p[2], 255};
            ++compared;
            close += test::near(test::at(*shown, x, y), want, 3) ? 1 : 0;
        }
    // Every point must be within the tolerance of 3; counting them first makes a failure tell how
    // many were off.
    EXPECT_EQ(close, compared);
}

} // namespace
} // namespace oru::plugin_common
