// The textures' threads on a pool the system refused threads: they wait for tiles and may lend
// the pool a hand while they do, but never with the pre-processing job that waits for them.

#include "plugin/varnel/app/VarnelLoadImagePostProcessing.h"

#include "PreprocessingFixture.h"
#include "support/ShortDefaultPool.h"
#include "thread/Gate.h"
#include "thread/Task.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>

namespace oru::varnel {
namespace VarnelLoadImagePostProcessing_refused_test {
namespace {

using math::Vec2i;

// A thread that ran the waiting job would wait for itself for good: the test cannot end then.
[[noreturn]] void hung(const char* what)
{
    std::fprintf(stderr, "%s: the textures never ended (a thread they wait for runs the job that waits for them)\n",
                 what);
    std::fflush(stderr);
    ::_exit(1);
}

} // namespace

using PreprocessingRefused = test::PreprocessingFixture;

// Every worker is busy and the pool cannot grow: the job that waits for the textures (the
// pre-processing) stays queued while the textures' threads and their helpers wait for their tiles,
// which they compute themselves. The textures end; the job then runs on a worker.
TEST_F(PreprocessingRefused, TheTexturesThreadsNeverRunTheJobThatWaitsForThem)
{
    const std::vector<Vec2i> sizes{Vec2i(640, 480), Vec2i(320, 240), Vec2i(168, 126)};
    for (const int workers : {1, 2, 4}) {
        for (int run = 0; run < 5; ++run) {
            SCOPED_TRACE(std::to_string(workers) + " workers, run " + std::to_string(run));
            oru::test::ShortDefaultPool shortPool(workers);
            ASSERT_EQ(shortPool.pool->workerCount(), workers);
            ASSERT_EQ(shortPool.pool->oobWorkerCount(), 0);
            thread::test::Gate busy;
            std::vector<thread::TaskPtr> blockers;
            for (int w = 0; w < workers; ++w)
                blockers.push_back(shortPool.pool->submit([&busy] { busy.pass(); }));
            ASSERT_TRUE(busy.waitForWaiting(workers, 60000));

            // Queued before the textures start, as the pre-processing behind its dialog is.
            std::promise<void> texturesTaken;
            std::shared_future<void> taken = texturesTaken.get_future().share();
            const thread::TaskPtr job = shortPool.pool->submit([taken] { taken.wait(); }, thread::Task::OOB);
            std::shared_ptr<PendingTextures> pending = startTextures(sizes);
            for (auto& texture : pending->textures) {
                if (texture.wait_for(std::chrono::seconds(120)) != std::future_status::ready)
                    hung("TheTexturesThreadsNeverRunTheJobThatWaitsForThem");
                EXPECT_EQ(texture.get().size(), sizes.size());
            }
            EXPECT_EQ(job->status(), thread::Task::Queued);
            texturesTaken.set_value();
            busy.open();
            EXPECT_TRUE(shortPool.pool->wait(job, 120));
            EXPECT_EQ(job->status(), thread::Task::Finished);
            for (const thread::TaskPtr& b : blockers)
                EXPECT_TRUE(shortPool.pool->wait(b, 120));
        }
    }
}

} // namespace VarnelLoadImagePostProcessing_refused_test
} // namespace oru::varnel
