// The save of the result on a pool the system refused threads, with the GUI thread in the save's
// progress loop: the save never runs on the GUI thread, its writes hold no lock while the host's
// thread serves their advance, and the GUI thread's loop serves the calls posted to it.

#include "plugin/common/host_integration/photoshop/PhotoshopImageSaver.h"

#include "plugin/common/host_integration/HostFixture.h"
#include "eos/MainThreadCaller.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/TileTestSources.h"
#include "plugin/common/host_integration/photoshop/PhotoshopFilterImageLoader.h"
#include "support/ShortDefaultPool.h"
#include "sync/ThreadId.h"
#include "thread/Task.h"
#include "thread/ThreadPool.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

namespace oru::test {
namespace PhotoshopImageSaver_refused_test {
namespace {

using imaging::ComputedTileInfo;

// A thread stuck for good cannot be ended: the program is.
[[noreturn]] void hung(const char* what)
{
    std::fprintf(stderr, "%s: the save never ended: it waits for good\n", what);
    std::fflush(stderr);
    ::_exit(1);
}

} // namespace

// The only worker is busy with another request, one tile of which waits at a gate; the save's job
// is queued behind it and the GUI thread turns its progress loop, lending the pool a hand as a
// thread that waits does. Once the gate opens the save runs on the worker: its request comes after
// the other one, and each of its tiles is written through the host's advance, which the GUI
// thread's loop serves.
TEST(PhotoshopImageSaverRefused, TheSaveNeverRunsInTheGuiThreadsLoopAndEveryTileIsWritten)
{
    eos::MainThreadCaller& caller = eos::MainThreadCaller::instance();
    ASSERT_TRUE(caller.isMainThread());
    const std::uint32_t gui = sync::currentThreadId();
    for (const int workers : {1, 2, 4}) {
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(std::to_string(workers) + " workers, run " + std::to_string(run));
            ShortDefaultPool shortPool(workers);
            ASSERT_EQ(shortPool.pool->workerCount(), workers);
            HostFixture f(600, 300, 1);
            for (int y = 0; y < 300; ++y)
                for (int x = 0; x < 600; ++x)
                    f.core->pixel(x, y)[0] = std::uint8_t(x + y);
            imaging::ImageSource::Ptr source;
            hostapp::HostCore::runServingHostCalls(
                [&] { source = photoshop::imageio::PhotoshopFilterImageLoader(f.record).load({}); });
            ASSERT_TRUE(source);
            const int reads = f.core->advanceCalls();
            std::fill(f.core->pixels().begin(), f.core->pixels().end(), 0);

            // Every worker busy: one in a request whose tile waits at the gate, the others blocked.
            imaging::test::Gate gate;
            const auto busy = imaging::test::makeConstantSource(math::Vec2i(64, 64), 64, 1);
            busy->hook = [&gate](int, int) { gate.wait(); };
            const auto held = busy->requestTilesWithCallback(imaging::test::allTiles(*busy), {},
                                                             [](const ComputedTileInfo&) {});
            gate.waitEntered();
            imaging::test::Gate others;
            std::vector<thread::TaskPtr> blockers;
            for (int w = 1; w < workers; ++w)
                blockers.push_back(shortPool.pool->submit([&others] { others.wait(); }));

            photoshop::PhotoshopImageSaver saver(imaging::Image::create(source), {}, f.record);
            std::mutex mutex;
            std::condition_variable changed;
            std::uint32_t ranOn = 0;
            int turns = 0;
            bool done = false;
            const auto tell = [&](const std::function<void()>& change) {
                std::lock_guard<std::mutex> lock(mutex);
                change();
                changed.notify_all();
            };
            const thread::TaskPtr save = shortPool.pool->submit(
                [&] {
                    tell([&] { ranOn = sync::currentThreadId(); });
                    saver.run({});
                    tell([&] { done = true; });
                },
                thread::Task::OOB);
            // The gates open after a few turns of the loop, or at once should the save start on
            // this thread, which would then wait for good; a save that does not end in its time
            // ends the program.
            std::thread opener([&] {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return turns >= 3 || ranOn == gui; });
                lock.unlock();
                gate.release();
                others.release();
                lock.lock();
                if (!changed.wait_for(lock, std::chrono::seconds(120), [&] { return done; }))
                    hung("TheSaveNeverRunsInTheGuiThreadsLoopAndEveryTileIsWritten");
            });
            // The progress loop: the calls posted to this thread and a hand for the pool, turn
            // after turn, each turn waiting a little for the job's end as a dialog's loop does.
            for (;;) {
                caller.processPendingCalls();
                thread::helpDefaultThreadPool();
                std::unique_lock<std::mutex> lock(mutex);
                ++turns;
                changed.notify_all();
                if (changed.wait_for(lock, std::chrono::milliseconds(5), [&] { return done; }))
                    break;
            }
            opener.join();
            EXPECT_TRUE(shortPool.pool->wait(save, 60));
            EXPECT_EQ(save->status(), thread::Task::Finished);
            EXPECT_NE(ranOn, gui);
            for (const thread::TaskPtr& b : blockers)
                EXPECT_TRUE(shortPool.pool->wait(b, 60));
            caller.processPendingCalls();
            f.core->commitOutput();
            // Six tiles of 256 x 256, each written with one advance.
            EXPECT_EQ(f.core->advanceCalls() - reads, 6);
            EXPECT_EQ(f.core->pixel(599, 299)[0], std::uint8_t(599 + 299));
            EXPECT_EQ(f.core->pixel(300, 10)[0], std::uint8_t(310));
        }
    }
}

} // namespace PhotoshopImageSaver_refused_test
} // namespace oru::test
