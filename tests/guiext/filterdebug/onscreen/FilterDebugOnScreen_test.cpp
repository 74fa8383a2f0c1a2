// The filter-debug window in a real window, drawn with the product's style sheet, showing the
// graph of the product's conversion of a small photograph while its tiles are computed, and the
// thread timeline below it. With ORU_SCREENSHOT_DIR set the picture is written there as
// "filter_debug_window.png", and the thread timeline alone as "thread_record_view.png".

#include "BuildPaths.h"
#include "filesystem/RandomAccessFile.h"
#include "filtering/Filter.h"
#include "filtering/GPUAutoSwitchFilter.h"
#include "filters/LSCFilter.h"
#include "filters/ScaledImageSource.h"
#include "filters/SinterFilter.h"
#include "gui/ListCtrl.h"
#include "gui/testkit/onscreen/ScreenCapture.h"
#include "gui/x11/WindowSystemFixture.h"
#include "guiext/filterdebug/FilterDebugWindow.h"
#include "guiext/filterdebug/FilterGraphView.h"
#include "guiext/filterdebug/ThreadRecordView.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "imaging/TileRequestTaskMerger.h"
#include "imgio/JpegLoader.h"
#include "plugin/varnel/filters/VarnelFilter.h"
#include "plugin/varnel/model/VarnelFilterModel.h"
#include "thread/ClientThreadPool.h"
#include "thread/JobScoreFunction.h"
#include "thread/Task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace oru::guiext {
namespace {

using text::FastString;

class FilterDebugOnScreen : public gui::testkit::WindowSystemTest
{
protected:
    void SetUp() override
    {
        gui::testkit::WindowSystemTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        app()->setResourceFolder(ORU_BUILT_STYLE_DIR);
        filtering::GPUAutoSwitchFilter::setGlobalGPUFiltering(false);
    }
};

imaging::Image::Ptr loadSmallPhoto()
{
    const std::string path = std::string(ORU_SAMPLE_PHOTOS_DIR) + "/Kite.jpg";
    filesystem::RandomAccessFileStd file(path.c_str(), filesystem::RandomAccessFileStd::ReadOnly);
    imgio::JpegLoader loader(&file);
    if (!loader.readHeader())
        return {};
    const imaging::Image::Ptr photo = imaging::Image::create(loader.load(imgio::ProgressFunction()));
    return imaging::Image::create(
        filtering::ScaledImageSource::create(photo, math::Vec2i(200, 320), math::Vec2i(128, 128)));
}

imaging::Image::Ptr greyPaper()
{
    const math::Vec2i size(64, 64);
    auto tile = imaging::ImageTile::create(size, imaging::PixelFormat(imaging::PfRGB8));
    auto data = tile->getOrCreateRawImageStorage()->getDataTarget<imaging::PfRGB8>();
    for (int y = 0; y < size.y; ++y)
        std::fill(data->line(y), data->line(y) + 3 * size.x, std::uint8_t(128));
    return imaging::Image::fromTile(tile);
}

// The conversion's inputs as the product builds them: the photograph, five paper textures and
// the seven local-contrast transfers of the photograph, left as sources so they show in the graph.
filtering::Filter::ImageList conversionInputs(const imaging::Image::Ptr& photo)
{
    filtering::Filter::ImageList inputs{photo};
    for (int t = 0; t < 5; ++t)
        inputs.push_back(greyPaper());
    const float lsc[3][2] = {{0.03125f, 7.0f}, {0.02f, 5.0f}, {0.05f, 41.0f}};
    for (const auto& s : lsc) {
        filtering::FilterReference f = filtering::LSCFilter::create(true, 2);
        auto l = f->lock();
        l->setParameter(FastString("tileSize"), s[0], s[0]);
        l->setParameter(FastString("sigma2"), s[1]);
        l->setParameter(FastString("rgbMode"), 0.0f);
        inputs.push_back(l->createImageSource({photo}));
    }
    const float sinter[4][4] = {{0.02f, 28.4f, 2.4f, 0.0f},
                                {0.15f, 50.4f, 4.0f, 1.0f},
                                {0.2f, 50.4f, 4.0f, 2.0f},
                                {0.167f, 50.0f, 4.0f, 0.0f}};
    for (const auto& s : sinter) {
        filtering::FilterReference f = filtering::SinterFilter::create(2, true);
        auto l = f->lock();
        l->setParameter(FastString("tileSize"), s[0], s[0]);
        l->setParameter(FastString("sigma2"), s[1]);
        l->setParameter(FastString("maxDeriv"), s[2]);
        l->setParameter(FastString("lemmingType"), s[3]);
        inputs.push_back(l->createImageSource({photo}));
    }
    return inputs;
}

TEST_F(FilterDebugOnScreen, TheConversionGraphOfASmallPhotographWithItsJobsAndThreads)
{
    std::unique_ptr<gui::WindowWin32> editor(createWindow());
    FilterDebugWindow debug(editor.get());
    gui::Window* w = debug.window();
    ASSERT_TRUE(w);
    w->setClientSize(math::Vec2i(1500, 980), true);
    w->show();

    const imaging::Image::Ptr photo = loadSmallPhoto();
    ASSERT_TRUE(photo);
    filtering::FilterReference filter = (new varnel::VarnelFilter(true, false))->sharedFromThis();
    varnel::VarnelFilterModel model(filter, true);
    {
        auto f = filter->lock();
        f->setParameter(FastString("originalWidth"), float(photo->size().x));
        f->setParameter(FastString("originalHeight"), float(photo->size().y));
    }
    const imaging::Image::Ptr result = filter->lockShared()->createImageSource(conversionInputs(photo));
    ASSERT_TRUE(result);
    const imaging::ImageSource::Ptr root = result->source();

    // The request comes from a worker, as the preview's nested requests do: the window hears of it
    // through the class-wide signal and refreshes on this (the GUI) thread.
    const auto requestAll = [&] {
        std::atomic<bool> finished{false};
        imaging::TileIndexSet tiles;
        const imaging::TileLayout layout = root->tileLayout();
        for (int r = 0; r < layout.tileCount.y; ++r)
            for (int c = 0; c < layout.tileCount.x; ++c)
                tiles.insert(math::Vec2i(c, r));
        const auto handle = root->requestTilesWithCallback(
            tiles, util::SharedPtr<thread::JobScoreFunction>(new thread::DFSOrderScoreFunction),
            [&](const imaging::ComputedTileInfo& info) {
                if (info.kind == imaging::ComputedTileInfo::RequestFinished)
                    finished = true;
            });
        return pumpUntil([&] { return finished.load(); });
    };
    ASSERT_TRUE(requestAll());
    gui::testkit::pumpEvents(*app(), 1.0);

    // The conversion's source is listed and its graph drawn: one box per source, the photograph's
    // scaling at the bottom.
    ASSERT_FALSE(debug.listedSources().empty());
    EXPECT_NE(std::find(debug.listedSources().begin(), debug.listedSources().end(), root),
              debug.listedSources().end());
    debug.refreshSourceList(root);
    gui::testkit::pumpEvents(*app(), 0.5);
    const FilterGraphViewPane& pane = debug.graphView().pane();
    EXPECT_EQ(pane.rootSource(), root);
    // The result is not cached, so a second request computes again; now the graph shows, its boxes
    // get the request's jobs.
    ASSERT_TRUE(requestAll());
    gui::testkit::pumpEvents(*app(), 0.5);
    EXPECT_FALSE(pane.nodeOf(root.get())->jobs().empty());
    EXPECT_GE(pane.nodes().size(), 10u);
    EXPECT_TRUE(pane.nodeOf(photo->source().get()));
    EXPECT_TRUE(pane.isRefreshArmed());
    EXPECT_TRUE(debug.threadControl().isTimerArmed());
    EXPECT_GT(debug.threadControl().view().rowCount(), 1u);

    // For the picture: the whole recorded time rather than the last half second, and the graph
    // scrolled so that the root's box shows.
    ThreadRecordViewControl& threads = debug.threadControl();
    threads.shift(-1.0);
    EXPECT_FALSE(threads.isFollowing());
    threads.view().setInterval(threads.view().dataStart(), threads.view().dataEnd());
    const gui::GuiRect rootBox = pane.nodeOf(root.get())->geometry();
    debug.graphView().setScrollPosition(gui::GuiVec2(
        std::max(0.0, (rootBox.mins.x + rootBox.maxs.x - debug.graphView().width()) / 2.0), 0.0));
    gui::testkit::pumpEvents(*app(), 0.5);

    const gui::testkit::Capture picture =
        gui::testkit::captureWindow(static_cast<gui::WindowWin32*>(w)->viewportWin32()->childWindow());
    ASSERT_FALSE(picture.pixels.empty());
    gui::testkit::saveScreenshot(picture, "filter_debug_window");
}

} // namespace
} // namespace oru::guiext

namespace oru::guiext {
namespace {

TEST_F(FilterDebugOnScreen, TheThreadTimelineOfPoolTasksSleepsAndJoins)
{
    std::unique_ptr<gui::WindowWin32> w(createWindow());
    w->setClientSize(math::Vec2i(1000, 360), true);
    ThreadRecordViewControl control;
    w->viewport()->rootWidget()->addChild(&control);
    control.resize(1000, 360);

    // Named pool tasks of different lengths, recorded through the pool's own signals, and a thread
    // of the test's that sleeps, joins and says something.
    ThreadEventRecorder& recorder = ThreadEventRecorder::instance();
    recorder.recordMainThread();
    const util::SharedPtr<thread::ClientThreadPool> pool = thread::ClientThreadPool::instance(0, -2);
    std::vector<thread::TaskPtr> tasks;
    for (int i = 0; i < 6; ++i) {
        thread::TaskPtr t = pool->submit(
            [i] { std::this_thread::sleep_for(std::chrono::milliseconds(40 + 30 * i)); }, 0, true);
        t->setName("tile " + std::to_string(i));
        pool->start(t);
        tasks.push_back(t);
    }
    const std::uint32_t helper = 4000000000u;
    recorder.recordThreadStarted(helper, "helper");
    recorder.recordSleep(helper, 0.1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    recorder.recordSleepFinished(helper);
    recorder.recordMessage("work handed over", helper);
    recorder.recordJoining(helper);
    for (const thread::TaskPtr& t : tasks)
        pool->wait(t, 10.0);
    recorder.recordJoinFinished(helper);
    recorder.recordThreadEnded(helper);
    control.setRecordFeed([] {
        ThreadEventRecorder& r = ThreadEventRecorder::instance();
        return r.flush() ? r.snapshot() : ThreadMapPtr();
    });

    w->show();
    gui::testkit::pumpEvents(*app(), 0.5);
    EXPECT_TRUE(control.isTimerArmed());
    EXPECT_GE(control.view().rowCount(), 2u);
    // The recorded time, not the last half second.
    control.shift(-1.0);
    control.view().setInterval(control.view().dataStart(), control.view().dataEnd());
    gui::testkit::pumpEvents(*app(), 0.3);
    const gui::testkit::Capture picture = gui::testkit::captureWindow(w->viewportWin32()->childWindow());
    ASSERT_FALSE(picture.pixels.empty());
    gui::testkit::saveScreenshot(picture, "thread_record_view");
    w->viewport()->rootWidget()->removeChild(&control);
}

} // namespace
} // namespace oru::guiext
