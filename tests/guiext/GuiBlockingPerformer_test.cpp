/*
 * Checks a performer that runs a job on a thread pool while the GUI thread waits, opens a progress
 * dialog if the job outlasts the wait, and throws the job's exception on to the caller. The
 * fixture's factory hands it a recording dialog, so the tests read the order of dialog calls from
 * one log. The dialog's exec pumps the fake application's queue until finish clears running, and
 * this is how reports posted by the worker reach it. Through duringExec a test can act from inside
 * that loop. The last test covers a GUI thread that refuses calls, where jobs run in place.
 */
#include "guiext/GuiBlockingPerformer.h"

#include "eos/MainThreadCaller.h"
#include "gui/Application.h"
#include "gui/testkit/FakeGuiApplication.h"
#include "guiext/IProgressDialog.h"
#include "guiext/ProgressDialog.h"
#include "thread/ThreadPool.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace oru;
using guiext::GuiBlockingPerformer;
using guiext::GuiBlockingPerformerException;
using text::FastString;

namespace {

// Records every call in order; exec serves the GUI thread's queue until finish, as a modal loop.
struct RecordingDialog : guiext::IProgressDialog
{
    // The log is held by reference and belongs to the fixture, so the destroy entry can still be
    // read when the dialog is gone.
    explicit RecordingDialog(std::vector<std::string>& log) : calls(log) { calls.push_back("create"); }
    ~RecordingDialog() override { calls.push_back("destroy"); }
    void setProgressAndText(int p, const FastString& t) override
    {
        calls.push_back("progressAndText " + std::to_string(p) + " " + t.toStdString());
    }
    void setTitle(const FastString& t) override { calls.push_back("title " + t.toStdString()); }
    void setText(const FastString& t) override { calls.push_back("text " + t.toStdString()); }
    void setProgress(int p) override { calls.push_back("progress " + std::to_string(p)); }
    void setIndeterminate(int f) override { calls.push_back("indeterminate " + std::to_string(f)); }
    void setReservedFlagA(bool f) override { calls.push_back(std::string("flagA ") + (f ? "1" : "0")); }
    void setReservedFlagB(bool f) override { calls.push_back(std::string("flagB ") + (f ? "1" : "0")); }
    void exec() override
    {
        calls.push_back("exec");
        // Must be set before the queue is served: a finish that is already posted can run in the
        // next call, and setting the flag after it would leave the loop waiting for an end that
        // has passed.
        running = true;
        gui::application()->processPendingWork();
        auto* app = static_cast<gui::testkit::FakeGuiApplication*>(gui::application());
        app->pumpUntil([this] {
            if (duringExec) {
                // Moved out and cleared before the call, so a nested pump inside f cannot run it a
                // second time. The explicit nullptr is needed because a moved-from std::function
                // has an unspecified value.
                auto f = std::move(duringExec);
                duringExec = nullptr;
                f();
            }
            return !running;
        });
    }
    int finish() override
    {
        calls.push_back("finish");
        // Answers 1 when it ended a running loop and 0 when there was none, as before exec or on a
        // second call.
        const int was = running ? 1 : 0;
        running = false;
        return was;
    }

    std::vector<std::string>& calls;
    bool running = false;
    std::function<void()> duringExec;
};

struct PerformerTest : ::testing::Test
{
    PerformerTest()
    {
        performer.reset(new GuiBlockingPerformer(&parent, thread::defaultThreadPool(), [this](gui::Window* w) {
            EXPECT_EQ(w, &parent);
            dialog = new RecordingDialog(calls);
            // Copied when the dialog is made, not when the fixture is built, so a test may set
            // duringExec at any time before perform.
            dialog->duringExec = duringExec;
            return static_cast<guiext::IProgressDialog*>(dialog);
        }));
    }

    gui::testkit::ScopedFakeGuiApplication app;
    gui::testkit::FakeWindow parent;
    std::vector<std::string> calls;
    // Points to the latest dialog. The fixture does not delete it; the performer does, as the
    // destroy entry shows, so the pointer must not be used once perform has returned.
    RecordingDialog* dialog = nullptr;
    // Handed to the next dialog: runs once inside its exec loop.
    std::function<void()> duringExec;
    // Declared last and so destroyed first, while the application, the parent window and the log
    // that it or its factory refer to still exist.
    std::unique_ptr<GuiBlockingPerformer> performer;
};

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TEST_F(PerformerTest, WorkerProgressReachesTheDialogWhichClosesWhenTheJobEnds)
{
    test::AssertionRecorder asserts;
    std::thread::id worker;
    performer->perform(
        0.0,
        [&] {
            worker = std::this_thread::get_id();
            // Gives the GUI thread time to reach exec, so that the reports arrive while the dialog
            // is up.
            sleepMs(50);
            performer->setProgress(0.5);
            performer->setText(FastString("half way"));
        },
        FastString("Saving"), FastString("Title"));

    EXPECT_NE(worker, std::this_thread::get_id());
    // The dialog starts as indeterminate and leaves that state just before the first value. The
    // fraction 0.5 reaches it as 50, whereas the whole number 40 in a later test arrives as 40.
    const std::vector<std::string> expected = {
        "create", "indeterminate 1", "flagA 0",          "flagB 1",          "text Saving", "title Title",
        "exec",   "indeterminate 0", "progress 50",      "text half way",    "finish",      "destroy"};
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(performer->isFinished());
    EXPECT_EQ(parent.activations, 1);
    // Reports from the worker are the designed road: no assertion on the way.
    EXPECT_EQ(asserts.count(), 0u);
}

// A worker's reports are posted to the GUI thread, not waited for: here the GUI thread only waits
// for the job, and the job still ends within the wait.
TEST_F(PerformerTest, WorkerReportsDoNotWaitForTheGuiThread)
{
    // Atomic because the worker writes it and the GUI thread reads it.
    std::atomic<bool> reported{false};
    performer->perform(
        600.0,
        [&] {
            performer->setProgress(0.3);
            performer->setText(FastString("early"));
            reported = true;
        },
        FastString("m"), FastString());
    EXPECT_TRUE(reported);
    // Had a report waited for the GUI thread, both sides would have waited for each other until
    // the 600 ran out and a dialog opened, which would have left entries here.
    EXPECT_TRUE(calls.empty());
    // Runs whatever reports are still queued now that perform has returned and no dialog exists to
    // take them.
    gui::application()->processPendingWork();
}

TEST_F(PerformerTest, JobEndedWithinTheWaitShowsNoDialogAndStillThrows)
{
    // Reported with no job and no dialog; the log checked below must stay empty.
    performer->setProgress(100);
    EXPECT_THROW(performer->perform(
                     10.0, [] { throw std::runtime_error("quick"); }, FastString("m"), FastString()),
                 GuiBlockingPerformerException);
    EXPECT_TRUE(calls.empty());
    // Without a dialog the parent is not activated, unlike the single activation counted after a
    // dialog has closed.
    EXPECT_EQ(parent.activations, 0);
    EXPECT_TRUE(performer->isFinished());
}

// A project exception that keeps its own type through clone and rethrow.
class DerivedException : public CloneableException<DerivedException>
{
public:
    using CloneableException::CloneableException;
};

TEST_F(PerformerTest, JobExceptionsComeBackOnTheGuiThread)
{
    // With a wait of 0.0 and a job that sleeps first, the exception normally comes while the
    // dialog is up, whereas the test above covers a job that fails within the wait.
    auto failing = [&](std::function<void()> thrower) {
        performer->perform(
            0.0,
            [thrower] {
                sleepMs(5);
                thrower();
            },
            FastString("m"), FastString());
    };
    // A standard exception changes its type but keeps its text: std::out_of_range("bad") arrives
    // as the performer's exception with "bad".
    try {
        failing([] { throw std::out_of_range("bad"); });
        FAIL() << "no exception";
    } catch (const GuiBlockingPerformerException& e) {
        EXPECT_STREQ(e.what(), "bad");
    }
    // An int carries no text, so the performer's exception arrives with its default one.
    try {
        failing([] { throw 42; });
        FAIL() << "no exception";
    } catch (const GuiBlockingPerformerException& e) {
        EXPECT_STREQ(e.what(), "oru::Exception");
    }
    // std::bad_alloc is not wrapped like std::out_of_range above but keeps its own type, so
    // callers can still tell lack of memory from a failed job.
    EXPECT_THROW(failing([] { throw std::bad_alloc(); }), std::bad_alloc);
    try {
        failing([] { throw DerivedException("derived"); });
        FAIL() << "no exception";
    } catch (const DerivedException& e) {
        EXPECT_STREQ(e.what(), "derived");
    }
    // The exception is handed over once: the next job succeeds.
    EXPECT_NO_THROW(failing([] {}));
}

TEST_F(PerformerTest, ProgressOnTheGuiThreadFollowsTheDialogRules)
{
    performer->perform(
        0.0,
        [&] {
            sleepMs(20);
            // Applied on the GUI thread: 100 is never passed to a dialog.
            performer->setProgress(100);
            performer->setProgress(40);
        },
        FastString("m"), FastString());
    // Skips the five set-up entries before exec. The first test has six there; the empty title
    // given here makes no title call.
    const std::vector<std::string> tail(calls.begin() + 5, calls.end());
    const std::vector<std::string> expected = {"exec", "indeterminate 0", "progress 40", "finish", "destroy"};
    EXPECT_EQ(tail, expected);
}

TEST_F(PerformerTest, SecondPerformFromInsideTheDialogLoopIsRefused)
{
    test::AssertionRecorder asserts;
    std::atomic<bool> release{false};
    bool refused = false;
    duringExec = [&] {
        // As an event handled inside the dialog's loop could: the running dialog must survive.
        try {
            performer->perform(0.0, [] {}, FastString("inner"), FastString());
        } catch (const GuiBlockingPerformerException&) {
            refused = true;
        }
        // Set whether or not the inner call was refused, since the outer job spins until it sees
        // this and the dialog would otherwise stay open.
        release = true;
    };
    performer->perform(
        0.0,
        [&] {
            // Keeps the outer job running until the inner perform has been tried, so the dialog
            // cannot close too early.
            while (!release)
                sleepMs(1);
        },
        FastString("outer"), FastString());
    EXPECT_TRUE(refused);
    EXPECT_EQ(asserts.countOf("\"_taskFinished == true\""), 1u);
    // A single create shows that the refusal comes before a second dialog is made.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "create"), 1);
    EXPECT_EQ(calls.back(), "destroy");
    EXPECT_TRUE(performer->isFinished());
}

TEST_F(PerformerTest, StartedJobRunsWithoutDialogAndItsExceptionWaitsForTheNextPerform)
{
    std::atomic<bool> ran{false};
    performer->start(0.0, [&] {
        ran = true;
        throw std::runtime_error("later");
    });
    // No caller waits for a started job, so the test pumps the queue until the performer reports
    // its end.
    ASSERT_TRUE(app->pumpUntil([&] { return performer->isFinished(); }));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(app->blockingOperationsBegun, 1);
    // Begun and ended stay paired even though the job threw.
    EXPECT_EQ(app->blockingOperationsEnded, 1);
    EXPECT_EQ(parent.activations, 1);
    // The empty job cannot throw, so the exception seen here is the one held back from the started
    // job.
    EXPECT_THROW(performer->perform(0.0, [] {}, FastString("m"), FastString()), GuiBlockingPerformerException);
}

// At a session's end the GUI thread refuses calls: a dialog would never hear that its job ended,
// and the job's own calls to the GUI thread (the host's, say) would be refused. The job runs in
// place instead, its exception still comes back, and a started job is finished when start returns.
TEST_F(PerformerTest, OnceTheGuiThreadRefusesCallsJobsRunInPlace)
{
    // The refusal belongs to the singleton instance and would outlive this test. A destructor
    // removes that instance even when the test leaves early.
    struct FreshCallerAfterwards
    {
        ~FreshCallerAfterwards() { eos::MainThreadCaller::destroyInstance(); }
    } fresh;
    eos::MainThreadCaller::instance().refuseCalls();
    // Would run only inside a dialog's loop, so a dialog opened by mistake makes the test fail
    // with this text.
    duringExec = [] { throw std::runtime_error("a dialog waits for a job whose end cannot reach it"); };

    std::thread::id ranOn;
    // A plain bool is enough here, unlike the atomics above, because the job runs on this very
    // thread.
    bool hostCallRan = false;
    performer->perform(
        0.0,
        [&] {
            ranOn = std::this_thread::get_id();
            performer->setProgress(0.5);
            // Called from the GUI thread itself, this runs at once and answers true although calls
            // are being refused.
            EXPECT_TRUE(eos::MainThreadCaller::instance().postCallAndWait([&] { hostCallRan = true; }));
        },
        FastString("Saving"), FastString());
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(hostCallRan);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(performer->isFinished());
    EXPECT_THROW(performer->perform(
                     0.0, [] { throw std::runtime_error("failed"); }, FastString("m"), FastString()),
                 GuiBlockingPerformerException);

    bool started = false;
    performer->start(0.0, [&] { started = true; });
    EXPECT_TRUE(started);
    // Checked without pumping the queue first, in contrast to the started job of the test above.
    EXPECT_TRUE(performer->isFinished());
    EXPECT_EQ(app->blockingOperationsEnded, 1);
}

} // namespace
