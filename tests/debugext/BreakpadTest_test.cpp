/*
 * Tests the crash hook from its installation to its removal: the report it leaves, the crash
 * folder it makes or clears away, and the signal handlers it replaces. Each test works below a
 * temporary Folder that is deleted at the end. Crashes and killed runs take place in forked
 * children, and the parent waits for the child before it looks at the files. The hook is state of
 * the whole process, so a test that installs it here must shut it down before the next
 * installation.
 */
#include "debugext/BreakpadTest.h"

#include "support/FreshProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace oru::debugext;
namespace fs = std::filesystem;

namespace {

struct Folder
{
    fs::path path;
    Folder()
    {
        // mkdtemp writes the final name over the X characters, so the pattern has to be a string
        // that can be changed.
        std::string pattern = (fs::temp_directory_path() / "oru_crash_XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
    }
    ~Folder() { fs::remove_all(path); }
};

std::string readFile(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void aCrashingChildLeavesAReportAndTheLogCopy()
{
    Folder base;
    const fs::path crashes = base.path / "crashes";
    const fs::path log = base.path / "run.log";
    std::ofstream(log) << "line one\r\nline two\r\n";
    const fs::path errors = base.path / "stderr.txt";

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Sends the child's standard error into a file, where the parent can later find the hook's
        // messages.
        const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        BreakpadTest::initialize(crashes.string(), {"app", "Tonvale 2", "2.0.1"});
        BreakpadTest::addFileToCopy(log.string());
        // This file does not exist. The failed copy must be reported without costing the report or
        // the copy of the log.
        BreakpadTest::addFileToCopy((base.path / "missing.cfg").string());
        ::raise(SIGSEGV);
        ::_exit(0); // not reached while the hook hands the crash on
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Either a death by signal or a non-zero exit code will do; just a clean exit with 0 is ruled
    // out.
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The report's name carries the process id of the crashed child, which fork gave the parent.
    const std::string report = readFile(crashes / ("crash-" + std::to_string(child) + ".txt"));
    EXPECT_NE(report.find("signal: 11\n"), std::string::npos) << report;
    EXPECT_NE(report.find("prod: Tonvale 2\nver: 2.0.1\n"), std::string::npos);
    EXPECT_NE(report.find("stack:\n"), std::string::npos);
    // The copy keeps its file name and its CR LF line ends.
    EXPECT_EQ(readFile(crashes / "run.log"), "line one\r\nline two\r\n");
    EXPECT_FALSE(fs::exists(crashes / "missing.cfg"));

    const std::string err = readFile(errors);
    EXPECT_NE(err.find("Could not copy additional log file '" + (base.path / "missing.cfg").string() + "'."),
              std::string::npos);
    EXPECT_NE(err.find("The application did crash. Crash info file was generated in '" + crashes.string() + "'."),
              std::string::npos);
}

// The product's texts are those of the process's first installation: the crashing child is forked from
// a process that has installed none.
TEST(BreakpadTestTest, ACrashingChildLeavesAReportAndTheLogCopy)
{
    oru::test::runInAFreshProcess(aCrashingChildLeavesAReportAndTheLogCopy);
}

// A signal's end (from a program's handler, before any shutdown) is as shutdown is to the folder.
TEST(BreakpadTestTest, ShutdownOrASignalRemovesOnlyAnEmptyFolderItMade)
{
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "a signal" : "shutdown");
        // Both ways of ending go through the same three cases: a folder the hook made and left
        // empty, one it made that holds a report, and one that was there before.
        const auto end = [bySignal] {
            if (bySignal)
                BreakpadTest::removeFolderOnSignal();
            else
                BreakpadTest::shutdown();
        };
        Folder base;
        const fs::path made = base.path / "made";
        BreakpadTest::initialize(made.string(), {});
        EXPECT_TRUE(BreakpadTest::isInstalled());
        EXPECT_TRUE(fs::is_directory(made));
        end();
        EXPECT_FALSE(fs::exists(made));
        // In the shutdown round this is a second call in a row and must do no harm. In the signal
        // round it is the call that takes the hook down.
        BreakpadTest::shutdown();
        EXPECT_FALSE(BreakpadTest::isInstalled());

        BreakpadTest::initialize(made.string(), {});
        // Stands in for a crash report: with a file in it, the folder has to stay although the
        // hook made it.
        std::ofstream(made / "crash-1.txt") << "x";
        end();
        EXPECT_TRUE(fs::exists(made / "crash-1.txt"));
        BreakpadTest::shutdown();
        fs::remove_all(made);

        fs::create_directory(made);
        BreakpadTest::initialize(made.string(), {}); // there already: never removed
        end();
        EXPECT_TRUE(fs::exists(made));
        BreakpadTest::shutdown();
        EXPECT_TRUE(fs::exists(made));
    }
}

// A run killed outright never shuts the hook down: its empty folder stays behind, and only the lock
// that died with it tells it from the folder of a run still going.
TEST(BreakpadTestTest, OnlyTheEmptyFolderOfADeadRunCountsAsAbandoned)
{
    Folder base;
    const fs::path killed = base.path / "killed", crashed = base.path / "crashed", live = base.path / "live";
    // The child sends one byte through this pipe once its hook is installed. Without that, the
    // parent could look for the folder before it exists.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        BreakpadTest::initialize(killed.string(), {});
        const char done = 1;
        (void)!::write(ready[1], &done, 1);
        // pause returns after a handled signal, so the loop keeps the child and its lock alive
        // until SIGKILL, which no handler can catch.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ::close(ready[0]);
    EXPECT_FALSE(BreakpadTest::removeAbandonedFolder(killed.string())) << "the run still holds it";
    ::kill(child, SIGKILL);
    int status = 0;
    // Waits until the child has really ended. Checking earlier could still meet its lock and take
    // the folder for one in use.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(fs::is_directory(killed));

    fs::create_directory(crashed);
    std::ofstream(crashed / "crash-1.txt") << "x";
    // This process now holds a folder of its own. It is as empty as the killed run's, so the
    // refusal below cannot come from its contents.
    BreakpadTest::initialize(live.string(), {});
    EXPECT_TRUE(BreakpadTest::removeAbandonedFolder(killed.string()));
    EXPECT_FALSE(BreakpadTest::removeAbandonedFolder(crashed.string()));
    EXPECT_FALSE(BreakpadTest::removeAbandonedFolder(live.string()));
    // A path that does not exist gives false, as nothing was removed.
    EXPECT_FALSE(BreakpadTest::removeAbandonedFolder((base.path / "missing").string()));
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(crashed / "crash-1.txt"));
    EXPECT_TRUE(fs::is_directory(live));
    BreakpadTest::shutdown();
    EXPECT_FALSE(fs::exists(live));
}

TEST(BreakpadTestTest, RemovingTheHookRestoresThePreviousHandler)
{
    struct sigaction mine{}, seen{};
    mine.sa_handler = [](int) {};
    sigemptyset(&mine.sa_mask);
    // Keeps the handler that was there before the test, so that the last call can put it back.
    struct sigaction before{};
    ::sigaction(SIGBUS, &mine, &before);
    Folder base;
    BreakpadTest::initialize(base.path.string(), {});
    ::sigaction(SIGBUS, nullptr, &seen);
    // The hook must have taken SIGBUS over; otherwise finding the old handler after shutdown would
    // prove nothing.
    EXPECT_NE(seen.sa_handler, mine.sa_handler);
    BreakpadTest::shutdown();
    ::sigaction(SIGBUS, nullptr, &seen);
    EXPECT_EQ(seen.sa_handler, mine.sa_handler);
    ::sigaction(SIGBUS, &before, nullptr);
}

} // namespace
