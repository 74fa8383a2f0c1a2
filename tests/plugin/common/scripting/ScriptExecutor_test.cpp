/*
 * Runs whole scripts through the executor against the recording receiver, and checks the order of
 * calls, the counts in the status and the log. A script goes into a temporary file, the executor
 * reads it, and its GUI work lands in the receiver's queue, which the test's own thread empties in
 * runGuiUntil(). Without that pumping a script cannot get past a command that needs the GUI. Tests
 * that need a wait to last set previewIdle to false before starting, then fire the parked reports
 * themselves.
 */
#include "plugin/common/scripting/ScriptExecutor.h"

#include "plugin/common/scripting/FakeReceiver.h"
#include "support/RefusedThreads.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

using namespace oru;
using namespace oru::plugin_common::scripting;
using text::FastString;

namespace {

using Calls = std::vector<std::string>;

struct ScriptExecutorTest : ::testing::Test
{
    ScriptExecutorTest()
    {
        folder = std::filesystem::temp_directory_path() / ("oru_script_" + std::to_string(::getpid()) + "_" +
                                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    ~ScriptExecutorTest() override
    {
        // Ends the run before its folder is deleted and while the receiver, to which the posting
        // function holds a bare pointer, still exists.
        executor.reset();
        std::filesystem::remove_all(folder);
    }

    FastString write(const std::string& text)
    {
        const auto path = folder / "script.txt";
        // Binary mode keeps "\r\n" and "\n" exactly as the test spells them. The temporary stream
        // closes at the end of the statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return FastString(path.string());
    }

    // Reads the script and runs it until it has ended and its last call ran.
    void start(const std::string& text)
    {
        executor = std::make_unique<ScriptExecutor>(write(text), receiver, receiver->post());
        executor->start();
    }
    bool runToEnd()
    {
        const auto status = executor->status();
        // Both conditions are needed: ended may turn true while the final call still waits in the
        // queue.
        return receiver->runGuiUntil([&] { return status->ended && receiver->queuedCalls() == 0; });
    }

    test::TestLogWriter log;
    std::filesystem::path folder;
    util::SharedPtr<test::FakeReceiver> receiver{new test::FakeReceiver};
    std::unique_ptr<ScriptExecutor> executor;
};

TEST_F(ScriptExecutorTest, RunsTheCommandsInOrderAndEndsWithSaveAndQuit)
{
    receiver->previewIdle = false;
    start("openFile(\"a.jpg\")\r\n// the preview first\r\n\r\nWAITFORFINISH(30)\r\nSAVEANDQUIT()\r\nQUIT()\r\n");
    ASSERT_TRUE(receiver->runGuiUntil([&] { return !receiver->pendingPreview.empty(); }));
    // Nothing goes on while the preview is computing.
    EXPECT_EQ(receiver->recorded(), (Calls{"add a.jpg", "select 0", "waitPreview"}));
    receiver->pendingPreview.front()();
    ASSERT_TRUE(runToEnd());
    // Lines after SAVEANDQUIT are never run.
    EXPECT_EQ(receiver->recorded(), (Calls{"add a.jpg", "select 0", "waitPreview", "saveAndQuit"}));
    EXPECT_TRUE(executor->status()->succeeded());
    // The three are openFile, WAITFORFINISH and SAVEANDQUIT. openFile counts once although it
    // makes two calls, and the comment, the blank line and the unreached QUIT do not count.
    EXPECT_EQ(executor->status()->executedCommands, 3u);
}

// A process limit that refuses the script's thread ends the run failed, with the reason, at once.
TEST_F(ScriptExecutorTest, ARefusedThreadEndsTheRunFailed)
{
    {
        oru::test::RefusedThreads refused(0);
        start("SETZOOMFACTOR(2)\nQUIT()\n");
    }
    const auto status = executor->status();
    // Checked without running the GUI queue, so start() itself must have marked the run as ended.
    EXPECT_TRUE(status->ended);
    EXPECT_FALSE(status->succeeded());
    EXPECT_TRUE(receiver->recorded().empty());
    EXPECT_EQ(log.countContaining("SCRIPTING: the script cannot run: the system refused its thread"), 1u);
    // An executor whose thread never started must also be destroyed without trouble.
    executor.reset();
}

TEST_F(ScriptExecutorTest, BadLinesAreSkippedWithTheirNumberAndFailTheRun)
{
    start("SETZOOMFACTOR(2)\nFOO()\n  # not a comment\nTOGGLEZOOM()\n");
    ASSERT_TRUE(runToEnd());
    // Without QUIT the script ends with one of its own.
    EXPECT_EQ(receiver->recorded(), (Calls{"factor 2", "toggle", "quit"}));
    EXPECT_EQ(log.countContaining("SCRIPTING: line 2: FOO() will be ignored"), 1u);
    // The line is quoted with its own two leading spaces, after the one that follows the colon.
    EXPECT_EQ(log.countContaining("SCRIPTING: line 3:   # not a comment will be ignored"), 1u);
    const auto status = executor->status();
    EXPECT_EQ(status->rejectedLines, 2u);
    EXPECT_TRUE(status->ended);
    EXPECT_FALSE(status->succeeded());
}

TEST_F(ScriptExecutorTest, AFailedCommandFailsTheRunAndTheNextOneRuns)
{
    // The last line has no line break and must still run.
    start("SETPRESET(\"unknown\")\nSETPRESET(\"known\")\nQUIT()");
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(receiver->recorded(), (Calls{"preset unknown", "preset known", "quit"}));
    EXPECT_EQ(executor->status()->failedCommands, 1u);
    EXPECT_FALSE(executor->status()->succeeded());
}

TEST_F(ScriptExecutorTest, WaitsWithoutATimeGoOnAtOnce)
{
    start("WAITFORFINISH(0)\nWAIT(0)\nWAIT(-2)\nWAIT(0.05)\nSETZOOMFACTOR(1)\nQUIT()\n");
    ASSERT_TRUE(runToEnd());
    // WAITFORFINISH(0) fails before it asks the receiver, so there is no "waitPreview" entry.
    EXPECT_EQ(receiver->recorded(), (Calls{"factor 1", "quit"}));
    EXPECT_EQ(log.countContaining("WAITFORFINISH without timeout"), 1u);
    // A wait of no time is no error; a WAITFORFINISH without one is.
    EXPECT_EQ(executor->status()->failedCommands, 1u);
    // A WAIT that took its time was not cut short.
    EXPECT_EQ(log.countContaining("ended after"), 0u);
}

TEST_F(ScriptExecutorTest, AWaitForThePreviewEndsAtItsTimeoutAndALateReportChangesNothing)
{
    receiver->previewIdle = false;
    start("WAITFORFINISH(0.1)\nSETZOOMFACTOR(3)\nWAITFORFINISH(-1)\nQUIT()\n");
    // The third entry is the second wait, so by then the first one has timed out after 0.1 seconds
    // and the zoom command has run.
    ASSERT_TRUE(receiver->runGuiUntil([&] { return receiver->recorded().size() >= 3; }));
    EXPECT_EQ(receiver->recorded(), (Calls{"waitPreview", "factor 3", "waitPreview"}));
    EXPECT_EQ(log.countContaining("SCRIPTING: the wait of command 1 ended after"), 1u);
    // The first preview's report comes late; the second wait has no limit and goes on waiting.
    receiver->pendingPreview.at(0)();
    // Here false is the wanted result: 0.3 seconds pass with nothing queued and the script still
    // waiting. The first wait's report must not release the second.
    EXPECT_FALSE(receiver->runGuiUntil([&] { return executor->status()->ended.load(); }, 0.3));
    receiver->pendingPreview.at(1)();
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(receiver->recorded().back(), "quit");
}

TEST_F(ScriptExecutorTest, ACommandThatThrowsStillEnds)
{
    struct Throwing : test::FakeReceiver
    {
        void setZoomFactor(double) override { throw std::runtime_error("broken"); }
    };
    // The receiver is replaced before start(), because the executor takes both the receiver and
    // its posting function when it is built.
    receiver = util::SharedPtr<test::FakeReceiver>(new Throwing);
    start("SETZOOMFACTOR(2)\nTOGGLEZOOM()\nQUIT()\n");
    ASSERT_TRUE(runToEnd());
    // The override throws before anything is recorded, so "factor 2" is absent while the later
    // commands appear.
    EXPECT_EQ(receiver->recorded(), (Calls{"toggle", "quit"}));
    EXPECT_EQ(log.countContaining("SCRIPTING: SETZOOMFACTOR failed: broken"), 1u);
    EXPECT_EQ(executor->status()->failedCommands, 1u);
}

TEST_F(ScriptExecutorTest, DestroyingTheExecutorRunsNothingMore)
{
    receiver->previewIdle = false;
    start("WAITFORFINISH(-1)\nSETZOOMFACTOR(2)\nQUIT()\n");
    ASSERT_TRUE(receiver->runGuiUntil([&] { return !receiver->pendingPreview.empty(); }));
    // Kept separately so that the status can still be read once the executor is gone.
    const auto status = executor->status();
    // The script is in a wait without limit here, so destruction has to break off that wait or the
    // test would hang.
    executor.reset();
    // The report after the end reaches nobody, and nothing queued runs any more.
    receiver->pendingPreview.front()();
    // The condition never holds, so this just runs whatever is queued until 0.2 seconds pass
    // without a call.
    receiver->runGuiUntil([] { return false; }, 0.2);
    EXPECT_EQ(receiver->recorded(), Calls{"waitPreview"});
    // A run that was broken off does not count as ended.
    EXPECT_FALSE(status->ended);
}

TEST_F(ScriptExecutorTest, ScriptsThatCannotBeReadAreRefused)
{
    try {
        ScriptExecutor missing(FastString((folder / "missing.txt").string()), receiver, receiver->post());
        FAIL() << "a missing script was accepted";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Scripting Filename error");
    }
    // A folder exists but cannot be read as a script, so the constructor must refuse it as well.
    EXPECT_THROW(ScriptExecutor(FastString(folder.string()), receiver, receiver->post()), Exception);

    // A line too long for the reader is refused whole, not cut into pieces.
    start("LOGOUTPUT(\"" + std::string(1100, 'x') + "\")\nQUIT()\n");
    ASSERT_TRUE(runToEnd());
    // The line is 1113 characters long. One rejection shows that it was not split, and the
    // recorded quit shows that reading resumed at the next line.
    EXPECT_EQ(executor->status()->rejectedLines, 1u);
    EXPECT_EQ(receiver->recorded(), Calls{"quit"});
}

} // namespace
