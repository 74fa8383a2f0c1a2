/*
 * Tests when the histogram is recomputed and what it contains. The fake handler supplies an evenly
 * grey image and counts how often it is asked, while its screen image emits the signal that starts
 * an update. Requests and results arrive through main-thread calls, so the tests pump that queue
 * before they look at counters. Without an image or a handler, the control shows a fallback
 * pattern.
 */
#include "plugin/common/gui/HistogramControl.h"

#include "gui/testkit/MainThreadPump.h"
#include "gui/testkit/TestApplication.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "plugin/common/base/FakeApplicationController.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "plugin/common/imagehandling/ScreenScaledImage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>

namespace oru::plugin_common {
namespace {

struct Screen : ScreenScaledImage
{
};

// The photograph's small result level: one grey value, or nothing at all.
struct Handler : BaseImageHandler
{
    util::SharedPtr<ScreenScaledImage> getScreenScaledImage() override { return screen; }
    imaging::Image::Ptr getResultImageForSize(double, double, int) const override
    {
        // Counted before the early return, so requests that yield no image count as well.
        ++asked;
        if (grey < 0)
            return {};
        auto data = imaging::ImageData<std::uint8_t, 4>::createShared(64, 48);
        // Fills the four bytes of every pixel with the same value, so all pixels fall into one
        // brightness bin.
        for (int y = 0; y < 48; ++y)
            std::memset(data->line(y), grey, 64 * 4);
        return imaging::Image::fromImageData(data);
    }
    util::SharedPtr<ScreenScaledImage> screen = util::SharedPtr<ScreenScaledImage>(new Screen);
    int grey = 118;
    mutable std::atomic<int> asked{0};
};

struct HistogramTest : ::testing::Test
{
    HistogramTest()
    {
        gui::testkit::claimMainThread();
        ApplicationController::setInstance(controller);
        oru::test::setAsController(controller->imageHandler, handler);
        // Set last, when the handler is already in place, so that a control created afterwards
        // finds an image to connect to.
        controller->imageAvailable.set(true);
    }
    gui::testkit::ScopedTestApplication app;
    util::SharedPtr<oru::test::NullController> controller{new oru::test::NullController};
    util::SharedPtr<Handler> handler{new Handler};
};

TEST_F(HistogramTest, ABurstOfUpdatesGivesOneComputationOfTheRealHistogram)
{
    auto control = HistogramControl::create();
    int requested = 0, ready = 0;
    auto a = control->connectUpdateRequested([&] { ++requested; });
    auto b = control->connectHistogramReady([&] { ++ready; });
    // Five signals are merged into one request, which goes out only when the pending main-thread
    // calls run.
    for (int i = 0; i < 5; ++i)
        handler->screen->computationFinished.emit();
    gui::testkit::runPendingMainThreadCalls();
    EXPECT_EQ(requested, 1);
    for (int i = 0; i < 5; ++i)
        control->requestUpdate();
    ASSERT_TRUE(gui::testkit::pumpMainThreadUntil([&] { return ready > 0; }));
    // Waits on after the first result, so that a surplus second computation would have time to
    // show up in the counters.
    gui::testkit::pumpMainThreadFor(300);
    EXPECT_EQ(handler->asked.load(), 1);
    EXPECT_EQ(ready, 1);
    const auto histogram = control->histogram();
    ASSERT_TRUE(histogram);
    EXPECT_EQ(histogram->width(), 256);
    EXPECT_EQ(histogram->height(), 1);
    // Each of the 256 bins has four floats, and the fourth is examined here. An evenly grey image
    // may fill one bin only, the one for 118, whose value lies at index 4 * 118 + 3 = 475.
    int spikes = 0;
    for (int i = 0; i < 256; ++i)
        spikes += histogram->line(0)[4 * i + 3] > 0.0f;
    EXPECT_EQ(spikes, 1);
    EXPECT_GT(histogram->line(0)[4 * 118 + 3], 0.0f);
    // Nothing changed since: painting asks for nothing.
    control->requestUpdate();
    gui::testkit::pumpMainThreadFor(300);
    EXPECT_EQ(handler->asked.load(), 1);
    // The callbacks refer to local counters that are destroyed before the control, so they are cut
    // off first.
    a.disconnect();
    b.disconnect();
}

TEST_F(HistogramTest, WithoutAnImageLevelOrHandlerTheFallbackPatternIsShown)
{
    auto control = HistogramControl::create();
    handler->grey = -1;
    // Called directly, the computation has finished on return and needs no pumping. A negative
    // grey makes the handler return no image.
    control->computeHistogram();
    ASSERT_EQ(control->histogram(), control->fallbackHistogram());
    const float* row = control->histogram()->line(0);
    // Second float of bin 10, index 41: the absolute sine of 20 * pi * 0.020408163, about 0.959.
    EXPECT_FLOAT_EQ(row[4 * 10 + 1], std::fabs(std::sin(float(20) * float(M_PI) * 0.020408163f)));

    oru::test::setAsController(controller->imageHandler, util::SharedPtr<BaseImageHandler>());
    // A new control is used, so the fallback cannot be left over from the computation above.
    auto other = HistogramControl::create();
    other->computeHistogram();
    EXPECT_EQ(other->histogram(), other->fallbackHistogram());
}

TEST_F(HistogramTest, ImageAvailabilityConnectsAndDisconnects)
{
    auto control = HistogramControl::create();
    int requested = 0;
    auto a = control->connectUpdateRequested([&] { ++requested; });
    // Losing the image must cut the connection to the screen image, so the signal that follows
    // leads to no request.
    controller->imageAvailable.set(false);
    handler->screen->computationFinished.emit();
    gui::testkit::runPendingMainThreadCalls();
    EXPECT_EQ(requested, 0);
    controller->imageAvailable.set(true);
    handler->screen->computationFinished.emit();
    gui::testkit::runPendingMainThreadCalls();
    // Exactly one request shows that the connection was restored and that the earlier signal was
    // not kept for later.
    EXPECT_EQ(requested, 1);
    a.disconnect();
}

} // namespace
} // namespace oru::plugin_common
