// The one way every program saves: a twin beside the target, renamed over it once complete; the
// twins that saves killed outright left are cleared by the next save of the file, and only those.

#include "filesystem/SaveTarget.h"

#include "filesystem/NativeFile.h"
#include "filesystem/TempDir.h"
#include "filesystem/TwinWorkPlace.h"
#include "support/FreshProcess.h"
#include "support/LimitedRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace oru::filesystem {
namespace {

using test::TempDir;

std::string readText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A whole save of `text` to `target`; the twin's name, or empty when the save failed.
std::string save(const std::string& target, const std::string& text)
{
    SaveTarget twin(target);
    if (!twin.created() || !writeAll(twin.fd(), text.data(), text.size()))
        return {};
    const std::string name = std::filesystem::path(twin.twinPath()).filename().string();
    return twin.commit() ? name : std::string();
}

// A pid that no process of this namespace has: one that has just ended.
pid_t endedPid()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// A twin as a save killed outright leaves it: the name the save gave it, nobody holding it.
std::string deadTwinOf(const std::string& target)
{
    std::string twin;
    {
        SaveTarget killed(target);
        EXPECT_TRUE(killed.created()) << killed.error();
        twin = killed.twinPath();
    }
    writeText(twin, "x");
    return std::filesystem::path(twin).filename().string();
}

// How many of SIGINT, SIGTERM and SIGHUP a save and a save of bytes change the handling of; the
// folder goes with them.
int signalsChangedBySaving(const std::string& folder)
{
    const int sigs[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction before[3]{};
    for (int i = 0; i < 3; ++i)
        ::sigaction(sigs[i], nullptr, &before[i]);
    {
        SaveTarget a(folder + "/out.png");
        writeAll(a.fd(), "x", 1);
        a.commit();
    }
    saveFile(folder + "/Tonvale2.cfg", "<c/>");
    int changed = 0;
    for (int i = 0; i < 3; ++i) {
        struct sigaction after
        {
        };
        ::sigaction(sigs[i], nullptr, &after);
        changed += after.sa_handler != before[i].sa_handler;
    }
    std::filesystem::remove_all(folder);
    std::fflush(nullptr);
    return changed;
}

} // namespace

// The twin is a new file of the mode the saver asks for; committed, it is the target, and the old
// file stays until then.
TEST(SaveTarget, ACommittedTwinBecomesTheTargetWithItsMode)
{
    TempDir dir;
    const std::string target = dir.file("id");
    writeText(target, "old");
    const mode_t mask = ::umask(022);
    {
        SaveTarget twin(target, 0600);
        ASSERT_TRUE(twin.created()) << twin.error();
        ASSERT_GE(twin.fd(), 0);
        ASSERT_TRUE(writeAll(twin.fd(), "new", 3));
        EXPECT_EQ(readText(target), "old");
        ASSERT_TRUE(twin.commit()) << twin.error();
    }
    ::umask(mask);
    EXPECT_EQ(readText(target), "new");
    struct stat st
    {
    };
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"id"});
}

// Someone who plants every name a save of the file could have taken (links into a file of their
// choice, files of their own in a shared sticky folder) can neither make the save fail nor be written
// through: the twin's name holds a part nobody can foresee.
TEST(SaveTarget, TwinNamesPlantedAheadNeitherStopTheSaveNorAreWrittenThrough)
{
    TempDir dir;
    const std::string shared = dir.file("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string victim = dir.file("victim.txt");
    writeText(victim, "precious");
    // Another user's files where this test may make them (as root); links everywhere else.
    const bool asOtherUser = ::geteuid() == 0;
    const std::string pid = std::to_string(::getpid());
    for (int n = 0; n < 5000; ++n) {
        const std::string name = shared + "/.x.saving-" + pid + "-" + std::to_string(n) + ".jpg";
        if (n % 2 == 0 || !asOtherUser) {
            ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0);
        } else {
            writeText(name, "theirs");
            ASSERT_EQ(::chown(name.c_str(), 65534, 65534), 0);
        }
    }
    const std::vector<std::string> planted = namesIn(shared);

    const std::string target = shared + "/x.jpg";
    std::set<std::string> twins;
    for (int run = 0; run < 3; ++run) {
        const std::string twin = save(target, "saved " + std::to_string(run));
        ASSERT_FALSE(twin.empty()) << "run " << run;
        EXPECT_EQ(twin.rfind(".x.saving-" + pid + "-", 0), 0u) << twin;
        twins.insert(twin);
        EXPECT_EQ(readText(target), "saved " + std::to_string(run));
    }
    EXPECT_EQ(twins.size(), 3u);
    EXPECT_EQ(readText(victim), "precious");
    std::vector<std::string> expected = planted;
    expected.push_back("x.jpg");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(shared), expected);
}

// A program that asked for it removes the twins of its saves in flight when interrupted and then dies
// of the signal, as a parent expects; a signal it was started with ignored stays ignored.
TEST(SaveTargetDeathTest, ASignalRemovesTwinsInFlightAndEndsTheProgramByItself)
{
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(sig);
        const int ignored = sig == SIGHUP ? SIGINT : SIGHUP;
        TempDir dir;
        EXPECT_EXIT(
            {
                // As a terminal's user would send it, whatever the launcher left ignored.
                ::signal(sig, SIG_DFL);
                ::signal(ignored, SIG_IGN);
                removeSaveTwinsOnSignals();
                SaveTarget a(dir.file("out.tif"));
                SaveTarget b(dir.file("Tonvale2.cfg"));
                writeAll(a.fd(), "x", 1);
                writeAll(b.fd(), "y", 1);
                std::raise(ignored);
                std::raise(sig);
            },
            ::testing::KilledBySignal(sig), "");
        EXPECT_TRUE(namesIn(dir.path()).empty());
    }
}

namespace {
// Where the other copy's twin lies, for its removal in a signal handler.
char s_otherCopysTwin[256];
} // namespace

// A plug-in's copy of the saving code has saves in flight of its own; the program's handler
// removes them through the entry the plug-in gave.
TEST(SaveTargetDeathTest, ASignalAlsoRemovesTheTwinsOfAnotherCopy)
{
    TempDir dir;
    const std::string twin = dir.file(".settings.saving-1-2.cfg");
    ASSERT_LT(twin.size(), sizeof s_otherCopysTwin);
    std::memcpy(s_otherCopysTwin, twin.c_str(), twin.size() + 1);
    EXPECT_EXIT(
        {
            removeSaveTwinsOnSignals();
            writeText(twin, "partial");
            const auto otherCopy = [] { ::unlink(s_otherCopysTwin); };
            if (alsoRemoveOnSignals(otherCopy) && alsoRemoveOnSignals(otherCopy))
                std::raise(SIGTERM);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_TRUE(namesIn(dir.path()).empty());
}

namespace {
// Between a signal's cleanup, held in another copy's removal, and the test.
int s_cleanupStarted[2];
int s_cleanupGoesOn[2];
} // namespace

// A signal whose cleanup runs on another thread while main ends the program (returns or calls
// exit) ends the program by that signal, not by main's status: also a cleanup held (here in another
// copy's removal) past the bound that the program's end waits for it.
TEST(SaveTargetDeathTest, ASignalWhoseCleanupRunsWhileTheProgramExitsEndsIt)
{
    EXPECT_EXIT(
        {
            removeSaveTwinsOnSignals();
            if (::pipe(s_cleanupStarted) != 0 || ::pipe(s_cleanupGoesOn) != 0)
                ::_exit(2);
            alsoRemoveOnSignals([] {
                char c = 0;
                (void)!::write(s_cleanupStarted[1], &c, 1);
                (void)!::read(s_cleanupGoesOn[0], &c, 1);
            });
            // The signal goes to the program's other thread: main blocks it.
            std::thread([] {
                for (;;)
                    ::pause();
            }).detach();
            sigset_t term;
            sigemptyset(&term);
            sigaddset(&term, SIGTERM);
            ::pthread_sigmask(SIG_BLOCK, &term, nullptr);
            ::kill(::getpid(), SIGTERM);
            char c = 0;
            if (::read(s_cleanupStarted[0], &c, 1) != 1)
                ::_exit(3);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

// The metadata writer's work copy of a twin, its folder of its own and the XMP toolkit's temporary
// files beside either go with the twin on a signal, also when the helper writing them was killed
// first.
TEST(SaveTargetDeathTest, SignalRemovesTheTwinsCompanions)
{
    TempDir dir;
    EXPECT_EXIT(
        {
            removeSaveTwinsOnSignals();
            SaveTarget a(dir.file("out.jpg"));
            for (const char* companion : {"._00_", "._01_", "._w_", "._w_._00_", "._w_._01_"})
                writeText(a.twinPath() + companion, "c");
            const std::string own = a.twinPath() + kTwinWorkFolderSuffix;
            const std::string inside = own + "/" + std::filesystem::path(a.twinPath()).filename().string();
            if (::mkdir(own.c_str(), 0700) != 0)
                ::_exit(2);
            for (const char* companion : {"", "._00_", "._01_"})
                writeText(inside + companion, "c");
            std::raise(SIGTERM);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_TRUE(namesIn(dir.path()).empty());
}

// Where someone took the metadata writer's folder name ahead, the folder it makes under a name of
// its own goes with the twin on a signal too, with the work copy it holds; the folder taken ahead
// stays with what it holds.
TEST(SaveTargetDeathTest, SignalRemovesTheWritersFolderUnderANameOfItsOwn)
{
    TempDir dir;
    EXPECT_EXIT(
        {
            removeSaveTwinsOnSignals();
            SaveTarget a(dir.file("out.jpg"));
            writeText(a.twinPath(), "pixels");
            const std::string taken = a.twinPath() + kTwinWorkFolderSuffix;
            if (::mkdir(taken.c_str(), 0700) != 0)
                ::_exit(2);
            writeText(taken + "/theirs.txt", "t");
            TwinWorkPlace place(a.twinPath(), TwinWorkPlace::Copy);
            if (!place.ready() || !place.ownFolder())
                ::_exit(3);
            std::raise(SIGTERM);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    const std::vector<std::string> left = namesIn(dir.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(namesIn(dir.file(left[0])), std::vector<std::string>{"theirs.txt"});
}

// Another user who may write in the folder puts a link to a folder of the person's at the writer's
// folder's name: whether a signal ends the save (the writer then works in a folder under a name of
// its own) or the save is given up, the person's files of the names the writer uses stay where the
// link leads.
TEST(SaveTargetDeathTest, NothingGoesThroughALinkAtTheWritersFolderName)
{
    for (const bool bySignal : {true, false}) {
        SCOPED_TRACE(bySignal ? "ended by a signal" : "given up");
        TempDir dir, mine;
        EXPECT_EXIT(
            {
                removeSaveTwinsOnSignals();
                {
                    SaveTarget a(dir.file("out.jpg"));
                    writeText(a.twinPath(), "pixels");
                    const std::string twinName = std::filesystem::path(a.twinPath()).filename().string();
                    for (const char* suffix : {"", "._00_", "._01_"})
                        writeText(mine.file(twinName + suffix), "mine");
                    if (::symlink(mine.path().c_str(), (a.twinPath() + kTwinWorkFolderSuffix).c_str()) != 0)
                        ::_exit(2);
                    TwinWorkPlace place(a.twinPath(), TwinWorkPlace::Copy);
                    if (!place.ready() || !place.ownFolder())
                        ::_exit(3);
                    if (bySignal)
                        std::raise(SIGTERM);
                }
                ::_exit(0);
            },
            [bySignal](int status) {
                return bySignal ? WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM
                                : WIFEXITED(status) && WEXITSTATUS(status) == 0;
            },
            "");
        EXPECT_EQ(namesIn(mine.path()).size(), 3u);
    }
}

// A signal while the writer's folder is made and not yet open (the test's hold, where another user
// told of it by inotify would act) removes that folder, and nothing that someone put under its name
// meanwhile: here an empty folder of the person's, renamed there once the one made was moved away.
TEST(SaveTarget, ASignalWhileTheWritersFolderIsMadeRemovesThatFolderAlone)
{
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "another folder swapped in" : "the folder made");
        TempDir dir, hold;
        const std::string fifo = hold.file("hold");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const int told = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(told, 0);
        struct stat mine
        {
        };
        if (swapped)
            ASSERT_TRUE(::mkdir(dir.file("mine").c_str(), 0700) == 0 &&
                        ::stat(dir.file("mine").c_str(), &mine) == 0);
        std::fflush(nullptr);
        const pid_t saver = ::fork();
        if (saver == 0) {
            ::close(told);
            removeSaveTwinsOnSignals();
            ::setenv("ORU_TEST_HOLD_WRITE_FOLDER", fifo.c_str(), 1);
            SaveTarget a(dir.file("out.jpg"));
            writeText(a.twinPath(), "pixels");
            TwinWorkPlace place(a.twinPath(), TwinWorkPlace::Copy);
            ::_exit(2);
        }
        pollfd p{told, POLLIN, 0};
        std::string name;
        while (name.empty() || name.back() != '\n') {
            char c[256];
            const ssize_t n = ::poll(&p, 1, 60000) == 1 ? ::read(told, c, sizeof c) : -1;
            if (n <= 0)
                break;
            name.append(c, std::size_t(n));
        }
        const bool held = !name.empty();
        if (held)
            name.pop_back();
        const bool swappedThere =
            !swapped || (held && ::rename(dir.file(name).c_str(), dir.file("moved").c_str()) == 0 &&
                         ::rename(dir.file("mine").c_str(), dir.file(name).c_str()) == 0);
        // Ended whatever came of the hold: a save left held would wait for a minute.
        ::kill(saver, held ? SIGTERM : SIGKILL);
        int status = -1;
        ASSERT_EQ(::waitpid(saver, &status, 0), saver);
        ::close(told);
        ASSERT_TRUE(held) << "the writer's folder was not held";
        ASSERT_TRUE(swappedThere);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        if (!swapped) {
            EXPECT_TRUE(namesIn(dir.path()).empty());
            continue;
        }
        // The folder made, moved away, is no longer the save's to find.
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{name, "moved"}));
        struct stat st
        {
        };
        EXPECT_TRUE(::stat(dir.file(name).c_str(), &st) == 0 && st.st_ino == mine.st_ino)
            << "the person's folder was removed";
    }
}

// Saving is no reason to take over the program's signals (the plug-in saves inside a host's
// process): whatever handled them before handles them after. A fresh process, as the first save of
// a process is what would take them.
TEST(SaveTargetDeathTest, ASaveLeavesTheProgramsSignalsAlone)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    EXPECT_EXIT(::_exit(signalsChangedBySaving(dir.path())), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// A twin handed on to the disk while it is written: committed, the target holds every byte and no
// twin is left; given up, the old file stays.
TEST(SaveTarget, TwinSyncedWhileWrittenIsCommittedWholeOrLeftOut)
{
    TempDir dir;
    const std::string path = dir.file("out.bin");
    for (const bool keep : {true, false}) {
        writeText(path, "old");
        std::string written;
        {
            SaveTarget target(path);
            for (int part = 0; part < 5; ++part) {
                const std::string bytes(100000, char('a' + part));
                ASSERT_TRUE(writeAll(target.fd(), bytes.data(), bytes.size()));
                written += bytes;
                target.startWriteback();
            }
            if (keep) {
                ASSERT_TRUE(target.commit()) << target.error();
            }
        }
        EXPECT_EQ(readText(path), keep ? written : std::string("old"));
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.bin"});
    }
}

// A save clears only what saves of the same file left when killed outright: twins nobody holds,
// whatever pid their name carries. Files that only look like twins, twins of other files and the
// twin of a save in progress stay.
TEST(SaveTarget, OnlyDeadTwinsOfTheSavedFileAreRemoved)
{
    TempDir dir;
    const std::string gone = std::to_string(endedPid());
    const std::string parent = std::to_string(::getppid());
    const std::vector<std::string> kept = {
        ".report.saving-" + gone + "-0.docx",
        ".notes.saving-" + gone + "-7.txt.bak",
        "..saving-" + gone + "-2",
        ".other.saving-" + gone + "-0.tif",
        ".out.saving-" + gone + "-3.tif.bak",
        ".out.saving-" + gone + "-3.tiff",
        ".out.saving-0" + gone + "-3.tif",
        "out.saving-" + gone + "-1.tif",
        ".out.saving-" + gone + "-x.tif",
        ".out.saving-" + gone + "-04.tif",
        ".out.saving-" + gone + "-12345678901.tif",
    };
    // Counters of older saves and random parts of today's alike.
    const std::vector<std::string> dead = {".out.saving-" + gone + "-3.tif",
                                           ".out.saving-" + parent + "-4.tif",
                                           ".out.saving-" + gone + "-4294967295.tif"};
    const std::string out = dir.file("out.tif");
    SaveTarget live(out);
    ASSERT_TRUE(live.created()) << live.error();
    for (const auto& name : kept)
        writeText(dir.file(name), "k");
    for (const auto& name : dead)
        writeText(dir.file(name), "d");

    ASSERT_FALSE(save(out, "saved").empty());
    std::vector<std::string> expected = kept;
    expected.push_back("out.tif");
    expected.push_back(std::filesystem::path(live.twinPath()).filename().string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dir.path()), expected);

    ASSERT_TRUE(writeAll(live.fd(), "live", 4));
    ASSERT_TRUE(live.commit()) << live.error();
    EXPECT_EQ(readText(out), "live");
}

// A save killed outright while the helper wrote the metadata leaves the twin's companions: the next
// save removes those of dead twins and those whose twin has gone, and keeps those of a live save
// and files that only look like companions.
TEST(SaveTarget, TheNextSaveRemovesTheCompanionsOfDeadTwins)
{
    TempDir dir;
    const std::string out = dir.file("out.jpg");
    const std::string dead = deadTwinOf(out);
    const std::string gone = ".out.saving-" + std::to_string(endedPid()) + "-5.jpg";
    SaveTarget live(out);
    ASSERT_TRUE(live.created()) << live.error();
    const std::string liveName = std::filesystem::path(live.twinPath()).filename().string();
    std::vector<std::string> kept = {"out.jpg._00_", ".other.saving-1-2.jpg._00_", liveName};
    for (const std::string& twin : {dead, gone, liveName}) {
        for (const char* companion : {"._00_", "._w_", "._w_._01_", "._w0a1b2c_", "._w0a1b2c_._00_"}) {
            writeText(dir.file(twin + companion), "c");
            if (twin == liveName)
                kept.push_back(twin + companion);
        }
        // Its folder under its own name, and under a name of its own where that was taken.
        for (const char* suffix : {kTwinWorkFolderSuffix, "._d3d4e5f_"}) {
            const std::string own = twin + suffix;
            ASSERT_EQ(::mkdir(dir.file(own).c_str(), 0700), 0);
            writeText(dir.file(own + "/" + twin), "c");
            writeText(dir.file(own + "/" + twin + "._00_"), "c");
            if (twin == liveName)
                kept.push_back(own);
        }
    }
    writeText(dir.file("out.jpg._00_"), "k");
    writeText(dir.file(".other.saving-1-2.jpg._00_"), "k");

    ASSERT_FALSE(save(out, "saved").empty());
    kept.push_back("out.jpg");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(namesIn(dir.path()), kept);
}

// A save in another pid namespace (a container) whose pid is no process here: its twin is held,
// so a save from here leaves it, and both saves end well.
TEST(SaveTarget, ALiveSaveInAnotherPidNamespaceKeepsItsTwin)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a pid namespace of a chosen pid needs root";
    TempDir dir;
    const pid_t wanted = endedPid();
    const std::string out = dir.file("out.tif");
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    constexpr int kNoNamespace = 77;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        // The namespace's own /proc, in a mount namespace of its own, sets the pid its next process gets.
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(kNoNamespace);
        const pid_t init = ::fork();
        if (init == 0) {
            const std::string last = std::to_string(wanted - 1);
            const int fd = ::mount("proc", "/proc", "proc", 0, nullptr) == 0
                               ? ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY)
                               : -1;
            if (fd < 0 || ::write(fd, last.data(), last.size()) != ssize_t(last.size()))
                ::_exit(kNoNamespace);
            ::close(fd);
            const pid_t saver = ::fork();
            if (saver == 0) {
                SaveTarget target(out);
                const std::string name = target.created() ? target.twinPath() + "\n" : "\n";
                if (::write(ready[1], name.data(), name.size()) != ssize_t(name.size()))
                    ::_exit(2);
                char byte;
                while (::read(release[0], &byte, 1) > 0) {
                }
                ::_exit(writeAll(target.fd(), "theirs", 6) && target.commit() ? 0 : 1);
            }
            int status = 0;
            ::waitpid(saver, &status, 0);
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 3);
        }
        int status = 0;
        ::waitpid(init, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 3);
    }
    ::close(ready[1]);
    ::close(release[0]);
    std::string twin;
    char c;
    while (::read(ready[0], &c, 1) == 1 && c != '\n')
        twin += c;
    ::close(ready[0]);
    if (twin.empty()) {
        ::close(release[1]);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace)
            GTEST_SKIP() << "no pid namespace here";
        FAIL() << "the other save made no twin: " << status;
    }
    EXPECT_NE(twin.find(".saving-" + std::to_string(wanted) + "-"), std::string::npos) << twin;

    const bool saved = !save(out, "ours").empty();
    EXPECT_TRUE(std::filesystem::exists(twin)) << twin;
    ::close(release[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(readText(out), "theirs");
}

// A cut twin's name still tells whose twin it is: two long names alike in their first 240 bytes
// have twins apart, and a save clears only its own file's dead ones.
TEST(SaveTarget, ALongNamesTwinIsItsFilesAlone)
{
    TempDir dir;
    const std::string head(240, 'n');
    const std::string a = dir.file(head + "-one.jpg"), b = dir.file(head + "-two.jpg");
    const std::string deadOfA = deadTwinOf(a), deadOfB = deadTwinOf(b);
    EXPECT_NE(deadOfA.substr(0, deadOfA.find(".saving-")), deadOfB.substr(0, deadOfB.find(".saving-")));
    for (const std::string& twin : {deadOfA, deadOfB}) {
        // With room for the metadata toolkit's temporary file beside the twin.
        EXPECT_LE(twin.size() + std::strlen("._00_"), std::size_t(NAME_MAX)) << twin;
        EXPECT_EQ(std::filesystem::path(twin).extension(), ".jpg");
    }
    SaveTarget liveOfA(a);
    ASSERT_TRUE(liveOfA.created()) << liveOfA.error();
    const std::string liveTwin = std::filesystem::path(liveOfA.twinPath()).filename().string();
    removeStaleSaveTwins(a);
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{std::min(deadOfB, liveTwin), std::max(deadOfB, liveTwin)}));
    removeStaleSaveTwins(b);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{liveTwin});
}

// A save of bytes ends with the file holding them, or with the cause and the old file whole: a
// folder that is missing, or a disk that fills up on the way (a file size limit here).
TEST(SaveTarget, ASaveOfBytesKeepsTheOldFileWhenItFails)
{
    TempDir dir;
    const std::string path = dir.file("UserID");
    const mode_t mask = ::umask(022);
    SavedFile saved = saveFile(path, std::string("id\0", 3), 0600);
    ::umask(mask);
    EXPECT_TRUE(saved);
    EXPECT_EQ(readText(path), std::string("id\0", 3));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    saved = saveFile(dir.file("none/UserID"), "x");
    EXPECT_FALSE(saved);
    EXPECT_FALSE(saved.twinMade);
    EXPECT_EQ(saved.error, ENOENT);

    struct rlimit limit
    {
    };
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const struct rlimit small = {64, limit.rlim_max};
    const auto previous = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    saved = saveFile(path, std::string(1000, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(saved.twinMade);
    EXPECT_EQ(saved.error, EFBIG);
    EXPECT_EQ(readText(path), std::string("id\0", 3));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"UserID"});
}

// A name the folder cannot take, and a folder that is missing, are refused before any work.
TEST(SaveTarget, ATargetThatCannotBeMadeIsRefusedWithItsCause)
{
    TempDir dir;
    SaveTarget tooLong(dir.file(std::string(NAME_MAX + 1, 'a')));
    EXPECT_FALSE(tooLong.created());
    EXPECT_EQ(tooLong.errorNumber(), ENAMETOOLONG);
    SaveTarget missing(dir.file("none/x.cfg"));
    EXPECT_FALSE(missing.created());
    EXPECT_EQ(missing.errorNumber(), ENOENT);
    EXPECT_FALSE(missing.commit());
    EXPECT_TRUE(namesIn(dir.path()).empty());
}

namespace {

// In a folder the person may write in but not list (0333): a save killed outright (a child that
// ends without a word), then a whole save of the same file. As the superuser, who lists any folder,
// the person is a user of their own. True when the folder holds the saved file alone after. With
// `linked`, someone who may write there has put a link to a folder of the person's at the killed
// save's writer's folder name, and the person's files of the names the writer uses there stay.
void killedThenSavedInAFolderThatCannotBeListed(bool linked)
{
    const bool root = ::geteuid() == 0;
    const uid_t person = root ? oru::test::limitedUid(2) : ::geteuid();
    TempDir dir, state, mine;
    for (const std::string& folder : {dir.path(), state.path(), mine.path()})
        ASSERT_EQ(::chown(folder.c_str(), person, gid_t(person)), 0);
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    const std::string out = dir.file("out.jpg");
    std::fflush(nullptr);
    const pid_t saver = ::fork();
    if (saver == 0) {
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(person)) != 0 || ::setuid(person) != 0))
            ::_exit(2);
        if (::chmod(dir.path().c_str(), 0333) != 0)
            ::_exit(3);
        const pid_t killed = ::fork();
        if (killed == 0) {
            SaveTarget twin(out);
            writeText(twin.twinPath() + kTwinWorkCopySuffix, "w");
            const std::string twinName = std::filesystem::path(twin.twinPath()).filename().string();
            if (linked) {
                for (const char* suffix : {"", "._00_", "._01_"})
                    writeText(mine.file(twinName + suffix), "mine");
                if (::symlink(mine.path().c_str(), (twin.twinPath() + kTwinWorkFolderSuffix).c_str()) != 0)
                    ::_exit(1);
            }
            ::_exit(twin.created() && writeAll(twin.fd(), "partial", 7) ? 0 : 1);
        }
        int status = -1;
        if (::waitpid(killed, &status, 0) != killed || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ::_exit(4);
        ::_exit(save(out, "saved").empty() ? 5 : 0);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(WEXITSTATUS(status), 0) << "2: no user of its own; 3: no mode 0333; 4: no killed save; 5: no save";
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(readText(out), "saved");
    if (linked) {
        EXPECT_EQ(namesIn(mine.path()).size(), 3u) << "removed through the link";
        EXPECT_EQ(namesIn(dir.path()).size(), 2u) << "the saved file and the link";
        return;
    }
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.jpg"});
    // And the records of both saves are gone with them.
    const std::string records = state.path() + "/Ferrow/twins";
    EXPECT_TRUE(!std::filesystem::exists(records) || namesIn(records).empty());
}

} // namespace

// A save in a folder that cannot be listed finds the twins that killed saves of the same file left
// there by its records of their names, and removes them as it does anywhere else.
TEST(SaveTarget, TheNextSaveInAFolderThatCannotBeListedRemovesTheTwinsOfKilledSaves)
{
    oru::test::runInAFreshProcess([] { killedThenSavedInAFolderThatCannotBeListed(false); });
}

// And nothing through a link someone put at the killed save's writer's folder name there.
TEST(SaveTarget, TheNextSaveInAFolderThatCannotBeListedRemovesNothingThroughALink)
{
    oru::test::runInAFreshProcess([] { killedThenSavedInAFolderThatCannotBeListed(true); });
}

} // namespace oru::filesystem
