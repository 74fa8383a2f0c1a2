/*
 * Drives a screen image made of several sources of different sizes, and the drawing helpers around
 * it, against fake windows and a canvas that records what it is told to draw. Draws build the
 * layers from the source list and leave requests behind; OnPaintFinished starts the computation of
 * tiles, and results come back while the main thread is pumped. A test therefore draws, emits that
 * signal and pumps, in this order. Signals are gathered into one text by Events, so an assertion
 * checks their order as well as their presence. The fixture supplies the application, controller
 * and canvas that these steps share.
 */
#include "plugin/common/gui/CheckerBoard.h"
#include "plugin/common/gui/ScreenSizeUtils.h"
#include "plugin/common/imagehandling/ScreenScaledImage.h"

#include "gui/Application.h"
#include "gui/Canvas.h"
#include "gui/LazyMultiLayeredImage.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/FakeWindow.h"
#include "gui/testkit/MainThreadPump.h"
#include "gui/testkit/RecordingCanvas.h"
#include "gui/testkit/TestApplication.h"
#include "gui/testkit/TestImageSources.h"
#include "imaging/ImageData.h"
#include "plugin/common/base/FakeApplicationController.h"
#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace oru::plugin_common {

namespace screen_scaled_image_test {
namespace test = oru::test;
namespace {

using gui::GuiRect;
using gui::GuiVec2;
using gui::testkit::RecordingCanvas;
using imaging::Image;
using math::Vec2i;

// The tests look only at size and channel count, so the pixels are never filled in. Three channels
// mean no alpha, which the alpha signal depends on.
Image::Ptr rgb8(int w, int h)
{
    return Image::fromImageData(imaging::ImageData<std::uint8_t, 3>::create(w, h));
}

Image::Ptr rgba8(int w, int h)
{
    return Image::fromImageData(imaging::ImageData<std::uint8_t, 4>::create(w, h));
}

// What the image announced, in order.
struct Events
{
    // The handlers capture this, so a recorder has to stay at the address where it was built. The
    // log starts empty and tests clear it between steps to isolate the signals of one call.
    explicit Events(ScreenScaledImage& image)
    {
        image._onSizeChanged.connect(util::Function0<void>([this] { log += "size;"; }));
        image._onChanged.connect(util::Function0<void>([this] { log += "content;"; }));
        // Only width and height are logged, not the position, so equally large tiles at different
        // places give the same text.
        image._onAreaChanged.connect(util::Function1<void, const math::Recti&>([this](const math::Recti& r) {
            log += "area " + std::to_string(r.width()) + "x" + std::to_string(r.height()) + ";";
        }));
        image.alphaChanged.connect(util::Function0<void>([this] { log += "alpha;"; }));
        image.computationStarted.connect(util::Function0<void>([this] { log += "started;"; }));
        image.computationFinished.connect(util::Function0<void>([this] { log += "finished;"; }));
    }
    std::string log;
};

class ScreenScaledImageTest : public ::testing::Test
{
protected:
    // The clip is large enough for the rectangles drawn here. Clearing the ops afterwards keeps
    // anything recorded during set-up out of the counts that tests make.
    void SetUp() override
    {
        gui::testkit::claimMainThread();
        ApplicationController::setInstance(controller);
        canvas.setClipRect(math::Recti(Vec2i(0, 0), Vec2i(2000, 2000)));
    canvas.ops.clear();
    }
    // Runs before the fixture's members are destroyed, so calls still queued for the main thread
    // find the application and controller alive.
    void TearDown() override { gui::testkit::runPendingMainThreadCalls(); }

    // Declared first, so it exists before the controller and the canvas and is destroyed after
    // them.
    gui::testkit::ScopedTestApplication app;
    util::SharedPtr<test::NullController> controller{new test::NullController};
    RecordingCanvas canvas;
};

TEST_F(ScreenScaledImageTest, NothingToShowDrawsOpaqueBlack)
{
    auto screen = ScreenScaledImage::create();
    // An image without sources reports 1x1 rather than 0x0.
    EXPECT_EQ(screen->size(), Vec2i(1, 1));
    screen->draw(&canvas, GuiRect(GuiVec2(0, 0), GuiVec2(100, 50)), nullptr, 0, nullptr);
    // Sources only one pixel wide count as nothing to show, whatever their height: the polygon
    // comes out black and no layer is built.
    screen->setImages({rgb8(1, 500), rgb8(1, 250)});
    screen->drawPolygon(&canvas, {GuiVec2(0, 0), GuiVec2(10, 0), GuiVec2(10, 10)}, gui::GuiTransform(), true,
                        nullptr);
    const std::string black = RecordingCanvas::colorText(gui::ColorRGBAf(0, 0, 0, 1));
    const auto fills = canvas.opsStartingWith("fill");
    const auto triangles = canvas.opsStartingWith("drawTriangles");
    // The rectangle draw gives the single fill and the polygon draw the single triangle call, so
    // each count also shows that neither draw painted anything further.
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0], "fillRect 0,0,100,50 " + black);
    ASSERT_EQ(triangles.size(), 1u);
    EXPECT_NE(triangles[0].find(black), std::string::npos) << triangles[0];
    EXPECT_EQ(screen->multiImage()->layerCount(), 0u);
}

TEST_F(ScreenScaledImageTest, ReplacingTheListSignalsOnlyWhatChanged)
{
    const Image::Ptr big = rgb8(400, 300), small = rgb8(200, 150);
    auto screen = ScreenScaledImage::create();
    Events events(*screen);
    EXPECT_EQ(screen->setImages({big, small}), 2u);
    // The announced area is that of the first image in the list, which sets the size of the whole.
    EXPECT_EQ(events.log, "size;content;area 400x300;");

    events.log.clear();
    EXPECT_EQ(screen->setImages({big, small}), 2u);
    EXPECT_EQ(events.log, "");
    // The same two images in another order are a real change: 200x150 now comes first and becomes
    // the size. The same order, just above, stays silent.
    EXPECT_EQ(screen->setImages({small, big}), 2u);
    EXPECT_EQ(events.log, "size;content;area 200x150;");

    // Three channels become four at the same size.
    screen->setImages({rgb8(100, 80)});
    events.log.clear();
    screen->setImages({rgba8(100, 80)});
    EXPECT_EQ(events.log, "content;area 100x80;alpha;");
    EXPECT_TRUE(screen->hasAlpha());

    events.log.clear();
    // Back to the 1x1 of an empty image. Alpha is signalled because the four-channel source that
    // had it is gone; clearing again changes nothing and says nothing.
    screen->clear(true);
    EXPECT_EQ(events.log, "size;content;area 1x1;alpha;");
    events.log.clear();
    screen->clear(true);
    EXPECT_EQ(events.log, "");

    test::AssertionRecorder asserts;
    // A null image trips an assertion, which the recorder catches, and is not added to the list.
    screen->addImage(Image::Ptr(), true);
    EXPECT_TRUE(asserts.saw("img"));
    EXPECT_TRUE(screen->images().empty());
}

TEST_F(ScreenScaledImageTest, DrawsReuseTheLayersUntilTheListOrAProfileChanges)
{
    const Image::Ptr big = rgb8(400, 300), small = rgb8(200, 150);
    auto screen = ScreenScaledImage::create();
    screen->setImages({big, small});
    const GuiRect rect(GuiVec2(0, 0), GuiVec2(400, 300));
    screen->draw(&canvas, rect, nullptr, 0, nullptr);
    // The first index picks the layer, the second an image within it. Layer 1 holds small at index
    // 1, after the large image at index 0.
    ASSERT_EQ(screen->multiImage()->layerCount(), 2u);
    EXPECT_EQ(screen->multiImage()->image(0, 0), big);
    EXPECT_EQ(screen->multiImage()->image(1, 1), small);
    EXPECT_EQ(screen->multiImage()->size(), Vec2i(400, 300));

    // A new source profile makes the layers stale, so they are dropped at once and the next draw
    // builds them again.
    screen->setColorProfile(icc::ColorProfile::fromStandard(icc::SRGB));
    EXPECT_EQ(screen->multiImage()->layerCount(), 0u);
    screen->draw(&canvas, rect, nullptr, 0, nullptr);
    EXPECT_EQ(screen->multiImage()->layerCount(), 2u);

    // With a display profile the layers hold the colour-managed twins of the sources, one twin per
    // source for both layers, while layer queries still answer with the sources.
    controller->screenColorProfile.set(icc::ColorProfile::fromStandard(icc::ADOBE_RGB_1998));
    EXPECT_EQ(screen->multiImage()->layerCount(), 0u);
    screen->draw(&canvas, rect, nullptr, 0, nullptr);
    auto multi = screen->multiImage();
    ASSERT_EQ(multi->layerCount(), 2u);
    EXPECT_EQ(multi->image(0, 0), big);
    // The qualified call skips the override that answers with sources and returns what the layer
    // really holds, here the converted twin.
    const Image::Ptr shown = multi->gui::LazyMultiLayeredImage::image(0, 0);
    ASSERT_TRUE(shown);
    EXPECT_NE(shown, big);
    EXPECT_EQ(shown->size(), big->size());
    // Layer 1 holds the very same twin of big as layer 0, so the source is not converted once per
    // layer.
    EXPECT_EQ(multi->gui::LazyMultiLayeredImage::image(1, 0), shown);
    EXPECT_NE(multi->gui::LazyMultiLayeredImage::image(1, 1), small);
    controller->screenColorProfile.set({});
}

TEST_F(ScreenScaledImageTest, HooksRunAroundEveryDrawWithTheCorners)
{
    auto screen = ScreenScaledImage::create(rgb8(64, 64));
    std::vector<std::string> calls;
    screen->setPreDrawHook([&](gui::Canvas*, const std::vector<GuiVec2>& pts, const gui::GuiTransform&) {
        calls.push_back("pre " + std::to_string(pts.size()) + " " + std::to_string(int(pts[2].x)));
    });
    screen->setPostDrawHook(
        [&](gui::Canvas*, const std::vector<GuiVec2>&, const gui::GuiTransform&) { calls.push_back("post"); });
    // The hooks get the four corners of the rectangle. The third one lies on its right edge, hence
    // x = 74.
    screen->draw(&canvas, GuiRect(GuiVec2(10, 10), GuiVec2(74, 74)), nullptr, 0, nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"pre 4 74", "post"}));
}

TEST_F(ScreenScaledImageTest, OverlappingComputationsMakeOneBusyPeriodAndIdleWaitersRunFirst)
{
    auto screen = ScreenScaledImage::create(rgb8(64, 64));
    Events events(*screen);
    auto a = gui::testkit::ColorTileSource::create(Vec2i(64, 64), 32);
    auto b = gui::testkit::ColorTileSource::create(Vec2i(32, 32), 32);
    int idleCalls = 0;
    // Nothing is being computed yet, so the callback runs before callWhenIdle returns.
    screen->callWhenIdle([&] { ++idleCalls; });
    EXPECT_EQ(idleCalls, 1);

    auto& multi = *screen->multiImage();
    // Emitting the layered image's own signals plays out computations without any tile being made.
    // Source a starts twice but finishes once, so busy sources have to be tracked as a set: with a
    // plain counter, 3 starts and 2 finishes would leave the image busy for good.
    multi._onComputeStarted.emit(a);
    multi._onComputeStarted.emit(b);
    multi._onComputeStarted.emit(a);
    screen->callWhenIdle([&] {
        ++idleCalls;
        events.log += "idle;";
    });
    multi._onComputeFinished.emit(a);
    EXPECT_TRUE(screen->isBusy());
    multi._onComputeFinished.emit(b);
    // Three starts give one "started". The waiter runs before "finished" is announced, and the
    // earlier waiter is not called a second time.
    EXPECT_EQ(events.log, "started;idle;finished;");
    EXPECT_EQ(idleCalls, 2);
}

TEST_F(ScreenScaledImageTest, TilesAreComputedAfterTheFrameAndPausingHoldsThemOff)
{
    auto source = gui::testkit::ColorTileSource::create(Vec2i(256, 128), 64);
    auto screen = ScreenScaledImage::create(Image::create(source));
    Events events(*screen);
    const GuiRect rect(GuiVec2(0, 0), GuiVec2(256, 128));

    // The draw falls within the pause, so its tiles are held back even after the paint has ended.
    // That lost work is why resume() announces the whole content again.
    screen->pause();
    screen->draw(&canvas, rect, nullptr, 0, nullptr);
    app->OnPaintFinished.emit();
    gui::testkit::pumpMainThreadFor(50);
    EXPECT_EQ(source->computed.load(), 0);

    screen->resume();
    EXPECT_NE(events.log.find("content;area 256x128;"), std::string::npos);
    events.log.clear();
    screen->draw(&canvas, rect, nullptr, 0, nullptr);
    app->OnPaintFinished.emit();
    ASSERT_TRUE(gui::testkit::pumpMainThreadUntil([&] { return events.log.find("finished;") != std::string::npos; }));
    // 256x128 in tiles of 64 makes 4 x 2 = 8 tiles, each computed once.
    EXPECT_EQ(source->computed.load(), 8);
    EXPECT_NE(events.log.find("started;"), std::string::npos);
    // Each arrived tile is announced as its own area, never as a change of the whole content, which
    // would make the views redraw the whole picture for every tile.
    EXPECT_NE(events.log.find("area 64x64;"), std::string::npos);
    EXPECT_EQ(events.log.find("content;"), std::string::npos) << events.log;
}

// A pause that cost the views nothing (no computation cancelled, no request dropped) ends without
// making them draw the whole picture again.
TEST_F(ScreenScaledImageTest, ResumingAfterAPauseThatCostNothingLeavesTheViewsAlone)
{
    auto source = gui::testkit::ColorTileSource::create(Vec2i(128, 128), 64);
    auto screen = ScreenScaledImage::create(Image::create(source));
    Events events(*screen);
    screen->draw(&canvas, GuiRect(GuiVec2(0, 0), GuiVec2(128, 128)), nullptr, 0, nullptr);
    app->OnPaintFinished.emit();
    // The wait matters: a pause while tiles were still being computed could cancel some, and
    // resume() would then have a reason to announce the content.
    ASSERT_TRUE(gui::testkit::pumpMainThreadUntil([&] { return events.log.find("finished;") != std::string::npos; }));
    events.log.clear();
    screen->pause();
    screen->resume();
    EXPECT_EQ(events.log, "");
}

TEST_F(ScreenScaledImageTest, SuspendedRequestsAreIgnored)
{
    auto source = gui::testkit::ColorTileSource::create(Vec2i(128, 128), 64);
    auto screen = ScreenScaledImage::create(Image::create(source));
    screen->suspendRequests();
    screen->draw(&canvas, GuiRect(GuiVec2(0, 0), GuiVec2(128, 128)), nullptr, 0, nullptr);
    // The draw during the suspension is not remembered for later; it takes a new draw after
    // resumeRequests() to ask again.
    EXPECT_EQ(screen->multiImage()->pendingRequestCount(), 0u);
    screen->resumeRequests();
    screen->draw(&canvas, GuiRect(GuiVec2(0, 0), GuiVec2(128, 128)), nullptr, 0, nullptr);
    // One request stands for the whole draw, though the area spans 2 x 2 = 4 tiles. It stays
    // pending because OnPaintFinished is not emitted.
    EXPECT_EQ(screen->multiImage()->pendingRequestCount(), 1u);
}

TEST(ScreenColorManagement, DeepSourcesAreReducedToEightBitsForTheDisplay)
{
    const auto display = icc::ColorProfile::fromStandard(icc::ADOBE_RGB_1998);
    struct Case
    {
        imaging::PixelFormat format;
        const char* logged; // empty: no conversion line
    };
    const Case cases[] = {
        {imaging::PfRGBA16, "Explicitly converting to"},
        {imaging::PfRGB32F, "Explicitly converting to"},
        {imaging::PfRGB16, "Explicitly converting to"},
        {imaging::PfRGB8, ""},
    };
    for (const Case& c : cases) {
        // A fresh log for each format, so the count starts from zero.
        test::TestLogWriter log;
        const int previous = debug::minimumLogLevel();
        debug::setMinimumLogLevel(debug::LogDebug);
        EXPECT_TRUE(makeScreenColorManagementFilter(c.format, display, {})) << c.format;
        EXPECT_EQ(log.countContaining("Explicitly converting to"), std::string(c.logged).empty() ? 0u : 1u)
            << c.format;
        // Without a display profile there is nothing to convert to, and no filter is made even if
        // the source has a profile.
        EXPECT_FALSE(makeScreenColorManagementFilter(c.format, {}, display));
        debug::setMinimumLogLevel(previous);
    }
    test::TestLogWriter log;
    debug::setMinimumLogLevel(debug::LogDebug);
    makeScreenColorManagementFilter(imaging::PfRGBA16, display, {});
    makeScreenColorManagementFilter(imaging::PfRGB32F, display, {});
    // The reduction keeps the channel count: RGBA16 goes to RGBA8 and RGB32F to RGB8. Neither
    // message contains the other, so the two counts stay separate.
    EXPECT_EQ(log.countContaining("Explicitly converting to RGBA8"), 1u);
    EXPECT_EQ(log.countContaining("Explicitly converting to RGB8"), 1u);
}

// Knows a single icon and answers null for other names. The pattern is a plain member so that a
// test can compare against it or take it away.
struct PatternStyle : gui::testkit::FakeStyle
{
    util::SharedPtr<Image> icon(const text::FastString& name) const override
    {
        return name == text::FastString("testpattern") ? pattern : util::SharedPtr<Image>();
    }
    util::SharedPtr<Image> pattern = rgb8(32, 32);
};

TEST_F(ScreenScaledImageTest, TheCheckerBoardTilesSquaresOf500DevicePixels)
{
    gui::testkit::FakeWindow window;
    PatternStyle style;
    static_cast<gui::testkit::FakeViewport*>(window.viewport())->setStyle(&style);
    // Counts only polygons textured with the style's own pattern, so other shapes on the canvas do
    // not disturb the result.
    auto squares = [&] {
        int n = 0;
        for (const auto& shape : canvas.shapes)
            n += shape.kind == "texturedPolygon" && shape.image == style.pattern;
        return n;
    };
    drawCheckerBoard(&canvas, &window, {GuiVec2(0, 0), GuiVec2(1000, 0), GuiVec2(1000, 300), GuiVec2(0, 300)});
    // 1000 units hold two squares of 500, and a height of 300 still needs one row: 2 x 1 = 2.
    EXPECT_EQ(squares(), 2);
    // Zoomed in twice, a square covers 250 canvas units.
    canvas.shapes.clear();
    canvas.pushTransform(gui::GuiTransform(2, 0, 0, 2, GuiVec2(0, 0)));
    drawCheckerBoard(&canvas, &window, {GuiVec2(0, 0), GuiVec2(1000, 0), GuiVec2(1000, 300), GuiVec2(0, 300)});
    canvas.popTransform();
    // 1000 / 250 = 4 columns, and 300 / 250 = 1.2 needs a second row: 4 x 2 = 8.
    EXPECT_EQ(squares(), 8);

    canvas.shapes.clear();
    test::AssertionRecorder asserts;
    // A polygon without height draws no square. The next call passes three corners, which trips
    // the assertion and draws nothing either.
    drawCheckerBoard(&canvas, &window, {GuiVec2(0, 0), GuiVec2(1000, 0), GuiVec2(1000, 0), GuiVec2(0, 0)});
    drawCheckerBoard(&canvas, &window, {GuiVec2(0, 0), GuiVec2(1000, 0), GuiVec2(1000, 300)});
    EXPECT_EQ(squares(), 0);
    EXPECT_TRUE(asserts.saw("inPoly.size() == 4"));
    style.pattern.reset();
    drawCheckerBoard(&canvas, &window, {GuiVec2(0, 0), GuiVec2(10, 0), GuiVec2(10, 10), GuiVec2(0, 10)});
    EXPECT_TRUE(asserts.saw("img"));
    // The style is declared after the window and so is destroyed first; the viewport must let go
    // of the pointer before that.
    static_cast<gui::testkit::FakeViewport*>(window.viewport())->setStyle(nullptr);
}

TEST(ScreenSize, ThePreviewLeavesRoomForTheBars)
{
    // The screen size is multiplied by the factor, then 268 x 145 is taken off: 1920 - 268 = 1652
    // and 1040 - 145 = 895. With factor 2 it is 3840 - 268 = 3572 and 2080 - 145 = 1935, so the
    // room for the bars does not scale.
    EXPECT_EQ(computePreferredSize(Vec2i(1920, 1040), 1.0), Vec2i(1652, 895));
    EXPECT_EQ(computePreferredSize(Vec2i(1920, 1040), 2.0), Vec2i(3572, 1935));
}

} // namespace
} // namespace screen_scaled_image_test

} // namespace oru::plugin_common
