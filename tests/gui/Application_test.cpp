/*
 * Takes an application through start-up, work and shut-down, and checks the order in which
 * services go, which thread runs posted calls and GL jobs, and how windows and dialogs are
 * handled. The creating thread is the GUI thread. Work queued for it waits until
 * processPendingWork, which the tests call by hand in place of an event loop. Much of the outcome
 * is visible only in recorded assertions and log lines, so these are compared too.
 */
#include "gui/Application.h"

#include "debug/Log.h"
#include "eos/MainThreadCaller.h"
#include "exception/Exception.h"
#include "gpu/Renderer.h"
#include "gui/FontManager.h"
#include "gui/testkit/ManualClock.h"
#include "gui/testkit/TestApplication.h"
#include "imaging/ImageStorageManager.h"
#include "imaging/ManagedImageData.h"
#include "support/SchedulingOf.h"
#include "support/TestLogWriter.h"
#include "thread/JobDispatcher.h"
#include "thread/Thread.h"
#include "thread/ThreadPool.h"
#include "util/AssertionRecorder.h"
#include "util/SingletonRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace oru;
using namespace oru::gui;
using testkit::FakeWindow;
using testkit::ScopedTestApplication;

namespace {

// Notes its shut-down and its deletion in a list owned by the test. The list has to outlive the
// manager, because the destructor still writes to it.
struct RecordingFontManager : FontManager
{
    explicit RecordingFontManager(std::vector<std::string>* log) : _log(log) {}
    ~RecordingFontManager() override { _log->push_back("font manager deleted"); }
    void shutdown() override { _log->push_back("font manager shut down"); }
    Font::Ref createFont(const FontDescription&) override { return {}; }
    std::vector<std::string>* _log;
};

// Lowers the log threshold to 0 so that debug lines reach the test's log writer, and restores it
// when the scope ends, also after an ASSERT that returns early. The member is initialised before
// the constructor's body runs, so it holds the old level.
struct LevelGuard
{
    int saved = debug::minimumLogLevel();
    LevelGuard() { debug::setMinimumLogLevel(0); }
    ~LevelGuard() { debug::setMinimumLogLevel(saved); }
};

TEST(Application, StartupAndShutdownRunInOrder)
{
    LevelGuard level;
    test::TestLogWriter logs;
    ScopedTestApplication app;
    app->setResourceFolder("/tmp/oru-resources");
    std::vector<std::string> fontLog;
    // The shut-down deletes this manager, as the second entry of fontLog shows, so the test must
    // not delete it.
    setFontManager(new RecordingFontManager(&fontLog));

    ASSERT_TRUE(app->startup(true));
    EXPECT_TRUE(app->isInitialized());
    ASSERT_TRUE(gpu::renderer());
    auto* storage = imaging::ImageStorageManager::instance();
    // The limits are 2 to the 29th and 2 to the 30th, so the CPU may hold twice as much as the
    // GPU.
    EXPECT_EQ(storage->limit(imaging::ImageStorageManager::GpuMemory), 536870912u);
    EXPECT_EQ(storage->limit(imaging::ImageStorageManager::CpuMemory), 1073741824u);
    EXPECT_TRUE(thread::defaultJobDispatcher()->isGLThread());

    // Removes the lines from start-up, so that those examined below stem from the shut-down.
    logs.clear();
    app->shutdown();
    EXPECT_FALSE(app->isInitialized());
    EXPECT_FALSE(gpu::renderer());
    EXPECT_EQ(fontLog, (std::vector<std::string>{"font manager shut down", "font manager deleted"}));

    std::vector<std::string> lines;
    for (const auto& r : logs.records())
        if (r.level == debug::LogDebug)
            lines.push_back(r.text);
    // Image storage goes while the renderer still exists, and the job dispatcher goes after both.
    // Only the order of these lines counts: other debug lines are filtered out below and may
    // appear between them.
    const std::vector<std::string> expected = {
        "FontManager released",
        "TileCache released",
        "Unused storage freed",
        "ImageStorageManager released",
        "Renderer released",
        "DefaultJobDispatcher released",
        "Releasing ImageMemoryManager ressources",
        "Application Shutdown finished",
    };
    // Repeated lines are kept, so a service that is released twice fails the comparison as well.
    std::vector<std::string> seen;
    for (const auto& l : lines)
        if (std::find(expected.begin(), expected.end(), l) != expected.end())
            seen.push_back(l);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(app->calls, (std::vector<std::string>{"beforeStartup", "initializePlatform", "afterStartup",
                                                    "beforeShutdown", "afterShutdown"}));

    // The host runs the editor again in the same process.
    app->calls.clear();
    ASSERT_TRUE(app->startup(true));
    app->shutdown();
    EXPECT_EQ(app->calls.size(), 5u);
}

TEST(Application, StartupWithoutRendererFailsButServesCalls)
{
    test::AssertionRecorder asserts;
    ScopedTestApplication app;
    app->loadRendererOnStart = false;
    EXPECT_FALSE(app->startup(true));
    EXPECT_TRUE(asserts.saw("gpu::renderer()"));
    EXPECT_FALSE(app->isInitialized());

    // The posted-call slot and the wake-up stay connected.
    const int wakeUpsBefore = app->wakeUps;
    int ran = 0;
    // The thread is joined before the check although nothing has processed its call yet, so
    // callOnMainThread must queue the call and return without waiting.
    std::thread([&] { app->callOnMainThread([&ran] { ++ran; }); }).join();
    EXPECT_GT(app->wakeUps, wakeUpsBefore);
    EXPECT_EQ(ran, 0);
    app->processPendingWork();
    EXPECT_EQ(ran, 1);
    app->shutdown();
}

TEST(Application, CallAndWaitRunsOnTheGuiThreadAndRethrows)
{
    ScopedTestApplication app;
    ASSERT_TRUE(app->startup(false));
    const std::thread::id gui = std::this_thread::get_id();

    bool ranHere = false;
    // Called on the GUI thread itself, this has to run at once. If it were queued, the thread
    // would wait for work that only it can process.
    callOnMainThreadAndWait([&] { ranHere = std::this_thread::get_id() == gui; });
    EXPECT_TRUE(ranHere);

    std::atomic<bool> done{false};
    std::string caught;
    std::thread::id ranOn;
    // The worker is blocked until the GUI thread has run its call, so this thread has to keep
    // processing work in the loop below. Joining right away would never return.
    std::thread worker([&] {
        try {
            callOnMainThreadAndWait([&] {
                ranOn = std::this_thread::get_id();
                // Thrown on the GUI thread but caught on the worker: the exception is carried back
                // to the waiting caller and does not escape from processPendingWork.
                throw Exception("broken on the GUI thread");
            });
        } catch (const Exception& e) {
            caught = e.what();
        }
        done = true;
    });
    while (!done) {
        app->processPendingWork();
        std::this_thread::yield();
    }
    // ranOn and caught are plain variables; the join makes the worker's writes to them visible
    // before they are read.
    worker.join();
    EXPECT_EQ(ranOn, gui);
    EXPECT_EQ(caught, "broken on the GUI thread");
    app->shutdown();
}

// Woken by a finished tile or a person's input on a busy machine, the GUI thread runs at once rather
// than after another program's slice; the threads it starts meanwhile (the software renderer's) too.
TEST(Application, TheGuiThreadRunsWithTheShortestSliceUntilTheShutdown)
{
    const test::Scheduling before = test::schedulingOfThisThread();
    // If the thread already had the short slice, the checks below would pass without start-up
    // having done anything.
    if (before.sliceNanoseconds == 0 || before.sliceNanoseconds == thread::kShortSliceNanoseconds)
        GTEST_SKIP() << "the system keeps no slice of its own for this thread";
    {
        ScopedTestApplication app;
        ASSERT_TRUE(app->startup(false));
        const test::Scheduling running = test::schedulingOfThisThread();
        EXPECT_EQ(running.sliceNanoseconds, thread::kShortSliceNanoseconds);
        EXPECT_EQ(running.policy, before.policy);
        EXPECT_EQ(running.nice, before.nice);
        std::uint64_t started = 0;
        // A new Linux thread takes over the scheduling of its creator, so the slice is read on the
        // new thread itself.
        std::thread t([&] { started = test::schedulingOfThisThread().sliceNanoseconds; });
        t.join();
        EXPECT_EQ(started, thread::kShortSliceNanoseconds);
        app->shutdown();
        EXPECT_EQ(test::schedulingOfThisThread().sliceNanoseconds, before.sliceNanoseconds);
    }
}

TEST(Application, GLJobsRunInTheIdlePassUnlessPaused)
{
    // Time for the pause moves only when the test advances this clock, so no real waiting is
    // needed.
    testkit::ManualClock clock;
    ScopedTestApplication app;
    ASSERT_TRUE(app->startup(false));
    auto dispatcher = thread::defaultJobDispatcher();
    int ran = 0;
    const int wakeUpsBefore = app->wakeUps;
    // Adding the job wakes the GUI thread but does not run it; that is left to processPendingWork.
    dispatcher->addJob([&ran] { ++ran; }, thread::JobDispatcher::GLJob);
    EXPECT_GT(app->wakeUps, wakeUpsBefore);

    app->setGLPauseEnabled(true);
    app->pauseGLProcessing();
    app->processPendingWork();
    EXPECT_EQ(ran, 0);
    // The job is still held back at 1.9 and runs at 1.9 + 0.2 = 2.1, so the pause runs out by
    // itself in between, without a call to resumeGLProcessing.
    clock.advance(1.9);
    app->processPendingWork();
    EXPECT_EQ(ran, 0);
    clock.advance(0.2);
    app->processPendingWork();
    EXPECT_EQ(ran, 1);

    dispatcher->addJob([&ran] { ++ran; }, thread::JobDispatcher::GLJob);
    // The clock stands still here, so it is the resume and not the passing of time that lets the
    // second job run.
    app->pauseGLProcessing();
    app->resumeGLProcessing();
    app->processPendingWork();
    EXPECT_EQ(ran, 2);
    // Gives up the test's own reference before the shut-down releases the dispatcher.
    dispatcher.reset();
    app->shutdown();
}

TEST(Application, ActiveWindowIsAGpuWindow)
{
    ScopedTestApplication app;
    FakeWindow soft(false), gpuA(true), gpuB(true);
    app->registerWindow(&soft);
    // A window that does not use the GPU is registered but never becomes the active one.
    EXPECT_EQ(app->activeWindow(), nullptr);
    app->registerWindow(&gpuA);
    app->registerWindow(&gpuB);
    EXPECT_EQ(app->activeWindow(), &gpuA);
    app->unregisterWindow(&gpuA);
    // When the active window goes, the other GPU window takes over. Once that has gone too, the
    // result is null although soft is still registered.
    EXPECT_EQ(app->activeWindow(), &gpuB);
    app->unregisterWindow(&gpuB);
    EXPECT_EQ(app->activeWindow(), nullptr);

    test::AssertionRecorder asserts;
    // soft was never unregistered, so this is a second registration; gpuA below is already gone,
    // so that one is removed twice. Both are reported by an assertion.
    app->registerWindow(&soft);
    EXPECT_TRUE(asserts.saw("_registeredWindows.find(window) == _registeredWindows.end()"));
    app->unregisterWindow(&gpuA);
    EXPECT_TRUE(asserts.saw("_registeredWindows.find(window) != _registeredWindows.end()"));
}

TEST(Application, NoApplication)
{
    // Removes an application that may be left from before, so the result does not depend on what
    // ran earlier.
    destroyApplication();
    test::AssertionRecorder asserts;
    // The absence is reported by an assertion as well as by the null result.
    EXPECT_EQ(application(), nullptr);
    EXPECT_TRUE(asserts.saw("s_app"));
    EXPECT_TRUE(isGuiThreadOrNoApplication());
    EXPECT_FALSE(hasApplication());
}

TEST(Application, AutomaticDialogsAnswerWithoutShowing)
{
    ScopedTestApplication app;
    test::AssertionRecorder asserts;
    // Without automatic dialogs the box counts as shown. The counter must still be 1 after the
    // cases below, which are answered without showing one.
    EXPECT_EQ(app->messageBox(MbIconQuestion, MbYesNo, "c", "t", nullptr), MbAnswerCancel);
    EXPECT_EQ(app->messageBoxesShown, 1);

    app->setAutomaticDialogs(true);
    // The last field tells whether the answer comes with an assertion. That holds for
    // abort/retry/ignore and for the unknown value 17, which still get an answer so that the
    // caller can go on.
    struct Case
    {
        int buttons, answer;
        bool asserts;
    };
    for (Case c : {Case{MbOk, MbAnswerOk, false}, Case{MbOkCancel, MbAnswerOk, false},
                   Case{MbYesNo, MbAnswerYes, false}, Case{MbYesNoCancel, MbAnswerYes, false},
                   Case{MbAbortRetryIgnore, MbAnswerAbort, true}, Case{17, MbAnswerOk, true}}) {
        asserts.clear();
        EXPECT_EQ(app->messageBox(MbIconWarning, c.buttons, "c", "t", nullptr), c.answer) << c.buttons;
        EXPECT_EQ(asserts.saw("false"), c.asserts) << c.buttons;
    }
    EXPECT_EQ(app->messageBoxesShown, 1);
    asserts.clear();
    // No file can be picked on a person's behalf, so the result is null and an assertion reports
    // the call.
    EXPECT_EQ(app->fileDialog(nullptr, "Open"), nullptr);
    EXPECT_TRUE(asserts.saw("false"));

    int hooked = 0;
    // The hook takes the place of the built-in answers: a yes/no box would give MbAnswerYes by
    // itself, so the MbAnswerNo below can only come from the hook.
    app->setAutomaticDialogs(true,
                             [&](int, int, const text::FastString&, const text::FastString& text, Window*) {
                                 ++hooked;
                                 return text == "ask" ? MbAnswerNo : MbAnswerRetry;
                             });
    EXPECT_EQ(app->messageBox(MbIconNone, MbYesNo, "c", "ask", nullptr), MbAnswerNo);
    EXPECT_EQ(hooked, 1);
}

// The release lambda captures nothing and so works on these two at file scope. The registry is
// given the record's address, which must stay valid until the lambda removes it.
util::SingletonRecord s_leftOver;
bool s_leftOverReleased = false;

TEST(Application, SingletonsLeftAtShutdownAreReportedAndReleased)
{
    ScopedTestApplication app;
    ASSERT_TRUE(app->startup(false));
    s_leftOver.release = [] {
        s_leftOverReleased = true;
        // Releasing includes leaving the registry; without this call existSingletons would still
        // be true after the shut-down.
        util::SingletonRegistry::getInstance()->removeSingleton(&s_leftOver);
    };
    util::SingletonRegistry::getInstance()->addSingleton(&s_leftOver);
    test::AssertionRecorder asserts;
    app->shutdown();
    EXPECT_TRUE(asserts.saw("!util::SingletonRegistry::getInstance() ->existSingletons()"));
    EXPECT_TRUE(s_leftOverReleased);
    EXPECT_FALSE(util::SingletonRegistry::getInstance()->existSingletons());
}

// A session that ends while a pool task is still at work (a request of the editor just closed):
// the task holds the job dispatcher and image memory, and waits for a GL job that only the GUI
// thread runs. The shut-down runs that job and waits for the task before anything goes, so no
// service is released under it and the next session starts on clean ones.
TEST(Application, WorkInFlightEndsBeforeTheServicesGo)
{
    ScopedTestApplication app;
    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE(session);
        ASSERT_TRUE(app->startup(false));
        std::promise<void> started, ended;
        std::atomic<bool> glJobRan{false}, giveUp{false};
        thread::defaultThreadPool()->submit([&] {
            util::SharedPtr<thread::JobDispatcher> dispatcher = thread::defaultJobDispatcher();
            auto pixels = imaging::ManagedImageData<std::uint8_t, 4>::create(64, 64);
            const std::int32_t id =
                dispatcher->addJob([&glJobRan] { glJobRan = true; }, thread::JobDispatcher::GLJob);
            started.set_value();
            // Bounded only so that a shut-down that never runs the job lets the test end.
            while (dispatcher->isJobActive(id) && !giveUp)
                dispatcher->yieldToJobs();
            // Both references go before the signal, so once ended is set the task no longer uses
            // any service.
            pixels.reset();
            dispatcher.reset();
            ended.set_value();
        });
        // By now the task holds its image and its GL job is queued. An earlier shut-down might
        // find nothing at work and prove nothing.
        ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);

        test::AssertionRecorder asserts;
        app->shutdown();
        // Read before giveUp lets the task go, so it tells whether the shut-down itself ran the
        // job.
        const bool ranBeforeTheEnd = glJobRan;
        giveUp = true;
        ASSERT_EQ(ended.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_TRUE(ranBeforeTheEnd);
        EXPECT_EQ(asserts.texts(), std::vector<std::string>());
    }
}

// A task that outlives the session's end by far (a read from a mount that stopped answering)
// holds the end no longer than its bound. The log names it, and what it may still reach (the
// pool, the image memory) is kept, not freed under it: it goes on, and its calls to the GUI thread
// are refused rather than left waiting for ever. The next start-up finds it ended and finishes
// the release, and the session after that ends as ever.
TEST(Application, WorkOutlivingTheBoundIsNamedAndKeepsWhatItReaches)
{
    LevelGuard level;
    test::TestLogWriter logs;
    ScopedTestApplication app;
    // The loop in the task below can last 6000 * 10 ms, a whole minute, which is far beyond this
    // bound.
    app->setWorkInFlightBound(0.05);
    ASSERT_TRUE(app->startup(false));
    std::promise<void> started, ended;
    // imageMade and callAnswer start with the opposite of the expected result, so a task that
    // never gets that far fails the test.
    std::atomic<bool> mayEnd{false}, imageMade{false}, callRan{false}, callAnswer{true};
    util::SharedPtr<thread::IThreadPool> pool = thread::defaultThreadPool();
    thread::TaskPtr task = pool->submit(
        [&] {
            auto pixels = imaging::ManagedImageData<std::uint8_t, 4>::create(64, 64);
            started.set_value();
            // Bounded only so that a shut-down that waits for it without a bound lets the test end.
            for (int i = 0; i < 6000 && !mayEnd; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Reached once mayEnd is set, which happens after the shut-down has returned. From
            // here on the task uses services of a session that is already over.
            imageMade = bool(imaging::ManagedImageData<std::uint8_t, 4>::create(32, 32));
            callAnswer = eos::MainThreadCaller::instance().postCallAndWait([&callRan] { callRan = true; });
            pixels.reset();
            ended.set_value();
        },
        0, true);
    // The name is set before the task starts, since the shut-down's log has to quote it.
    task->setName("slow reader");
    pool->start(task);
    // Without this the test's own reference could be what keeps the pool alive past the shut-down.
    pool.reset();
    ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);

    test::AssertionRecorder asserts;
    app->shutdown();
    // Counted while the task is still held in its loop, so both lines stem from the shut-down that
    // gave up waiting.
    const size_t named = logs.countContaining("still running");
    const size_t naming = logs.countContaining("slow reader");
    mayEnd = true;
    ASSERT_EQ(ended.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(named, 1u);
    EXPECT_EQ(naming, 1u);
    EXPECT_TRUE(imageMade);
    EXPECT_FALSE(callAnswer) << "a call to the GUI thread after the session's end said it ran";
    EXPECT_FALSE(callRan);
    // The test lets go of the ended task before the next start-up, which completes the release.
    task.reset();

    ASSERT_TRUE(app->startup(false));
    EXPECT_EQ(logs.countContaining("its services are released"), 1u);
    app->shutdown();
    // The log covers both sessions, so a count that is still 1 means that the second shut-down had
    // nothing to wait for.
    EXPECT_EQ(logs.countContaining("still running"), 1u);
    EXPECT_EQ(asserts.texts(), std::vector<std::string>());
}

TEST(Application, GuiThreadIsTheCreatingThread)
{
    ScopedTestApplication app;
    EXPECT_TRUE(isGuiThread());
    // Starts as true, so the check fails unless the other thread really got false as its answer.
    bool elsewhere = true;
    std::thread([&] { elsewhere = app->isGuiThread(); }).join();
    EXPECT_FALSE(elsewhere);
    // This is the folder in use when setResourceFolder has not been called.
    EXPECT_EQ(app->resourceFolder(), "resource");
}

} // namespace
