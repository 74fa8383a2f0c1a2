/*
 * Runs folder watchers on real temporary folders and checks which changes they signal. Changes
 * connects to a watcher's OnChange and stores what arrives; the tests poll that store up to a time
 * limit, since signals arrive some time after the change on disk. Code 1 is expected for a change
 * in a folder, code 0 once the watched folder itself is gone. The watchers share one
 * FSWatcherWorker, which is expected to exist only as long as it has watchers to serve.
 */
#include "eos/FSWatcherWorker.h"
#include "eos/FileSystemWatcher.h"

#include "filesystem/TempDir.h"
#include "support/RefusedThreads.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace oru::eos;
using oru::filesystem::test::TempDir;
namespace fs = std::filesystem;

namespace {

struct Changes
{
    std::mutex mutex;
    std::vector<FileSystemChange> seen;

    // The connected lambda keeps a bare pointer to this object, so a Changes has to outlive the
    // watcher. The tests declare it first, and destruction in reverse order then ends the watcher
    // before it.
    void connect(FileSystemWatcher& w)
    {
        w.OnChange.connect([this](const FileSystemChange& c) {
            std::lock_guard<std::mutex> lock(mutex);
            seen.push_back(c);
        });
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        seen.clear();
    }
    // Waits up to 20 seconds for a change with the code (a loaded machine may take its time), then
    // a little longer for strays.
    std::vector<FileSystemChange> waitForCode(int32_t code)
    {
        for (int i = 0; i < 2000; ++i) {
            {
                // Held only while looking at the list: kept during the sleep, it would block the
                // very callback that is being waited for.
                std::lock_guard<std::mutex> lock(mutex);
                if (std::any_of(seen.begin(), seen.end(), [code](const auto& c) { return c.code == code; }))
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::lock_guard<std::mutex> lock(mutex);
        // The copy is made before the lock is released, so a late signal cannot alter the list
        // halfway through.
        return seen;
    }
    // Waits up to limitMs for n changes, then settleMs longer for strays.
    std::vector<FileSystemChange> waitFor(size_t n, int settleMs = 300, int limitMs = 20000)
    {
        // Counts rounds of 10 ms, so a limit of 500 gives 50 rounds. Running out is no error: the
        // caller gets whatever has arrived, perhaps nothing.
        for (int i = 0; i < limitMs / 10; ++i) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (seen.size() >= n)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
};

void touch(const std::string& path)
{
    // The temporary stream closes at the end of the statement, so the file is written before the
    // function returns.
    std::ofstream(path) << "x";
}

TEST(FileSystemWatcherTest, RenameInAFolderSignalsTheFolderAndDeletionEndsTheWatch)
{
    TempDir dir;
    const std::string watched = dir.file("w");
    fs::create_directory(watched);
    touch(watched + "/a.txt");
    Changes changes;
    {
        FileSystemWatcher watcher(watched, false);
        changes.connect(watcher);
        // Gives the watch time to get going; a rename made too early could go unnoticed.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        fs::rename(watched + "/a.txt", watched + "/b.txt");
        auto seen = changes.waitFor(1);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0].path, watched);
        EXPECT_EQ(seen[0].code, 1);

        changes.clear();
        fs::remove_all(watched);
        // Removing the folder removes b.txt as well, which may signal code 1 first, so the wait is
        // for the code and not for a number of changes.
        seen = changes.waitForCode(0);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().path, watched);
        EXPECT_EQ(seen.back().code, 0);
        int gone = 0;
        for (auto& c : seen)
            gone += c.code == 0;
        EXPECT_EQ(gone, 1);
        // The watcher object is still alive here; only its registration ended with the folder.
        EXPECT_EQ(FSWatcherWorker::instance().registeredWatcherCount(), 0u);
    }
    EXPECT_FALSE(FSWatcherWorker::hasInstance());
}

TEST(FileSystemWatcherTest, SubFolderTimeStampIsNotAChangeOfAFlatWatch)
{
    TempDir dir;
    fs::create_directory(dir.file("sub"));
    Changes changes;
    FileSystemWatcher watcher(dir.path(), false);
    changes.connect(watcher);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ::utimensat(AT_FDCWD, dir.file("sub").c_str(), nullptr, 0);
    // Expecting silence costs the full limit of half a second, with no settling time after it. A
    // stray change ends the wait early and fails the test.
    EXPECT_TRUE(changes.waitFor(1, 0, 500).empty());
}

TEST(FileSystemWatcherTest, RecursiveWatchReportsTheFolderHoldingTheEntry)
{
    TempDir dir;
    fs::create_directories(dir.file("a/b"));
    Changes changes;
    FileSystemWatcher watcher(dir.file("a"), true);
    changes.connect(watcher);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    touch(dir.file("a/b/c.txt"));
    auto seen = changes.waitFor(1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].path, dir.file("a/b"));
    EXPECT_EQ(seen[0].code, 1);
}

TEST(FileSystemWatcherTest, WatchersOfOneFolderShareItsWatch)
{
    TempDir dir;
    Changes first, second;
    auto a = std::make_unique<FileSystemWatcher>(dir.path(), false);
    auto b = std::make_unique<FileSystemWatcher>(dir.path(), false);
    first.connect(*a);
    second.connect(*b);
    EXPECT_NE(FSWatcherWorker::instance().describe().find(dir.path()), std::string::npos);
    // Removing one of the two watchers must leave the shared watch running for the other; the
    // worker goes only with the second.
    a.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    touch(dir.file("n.txt"));
    EXPECT_FALSE(second.waitFor(1).empty());
    EXPECT_TRUE(FSWatcherWorker::hasInstance());
    b.reset();
    EXPECT_FALSE(FSWatcherWorker::hasInstance());
}

// A process limit that refuses the watcher's thread leaves folders unwatched, and nothing fails.
TEST(FileSystemWatcherTest, ARefusedThreadLeavesTheFolderUnwatched)
{
    TempDir dir;
    std::unique_ptr<FileSystemWatcher> watcher;
    {
        oru::test::RefusedThreads refused(0);
        watcher = std::make_unique<FileSystemWatcher>(dir.path(), false);
        EXPECT_GE(refused.refused(), 1);
    }
    // A watcher that got no thread must still take calls and be destroyed normally.
    watcher->setEnabled(false);
    watcher.reset();
    EXPECT_FALSE(FSWatcherWorker::hasInstance());
}

TEST(FileSystemWatcherTest, AMissingFolderOrOneBeyondTheLimitNeverSignals)
{
    TempDir dir;
    Changes changes;
    FileSystemWatcher missing(dir.file("none"), false);
    changes.connect(missing);

    std::vector<std::unique_ptr<FileSystemWatcher>> full;
    for (size_t i = 0; i < 63; ++i) {
        fs::create_directory(dir.file(std::to_string(i)));
        full.push_back(std::make_unique<FileSystemWatcher>(dir.file(std::to_string(i)), false));
    }
    fs::create_directory(dir.file("extra"));
    FileSystemWatcher extra(dir.file("extra"), false);
    // Both watchers report into the same list, so the one check for emptiness at the end covers
    // both.
    changes.connect(extra);
    // Neither the missing folder nor the 64th existing one takes a place in the count.
    EXPECT_EQ(FSWatcherWorker::instance().registeredWatcherCount(), 63u);
    // Creating the folder after its watcher does not start a watch on it.
    fs::create_directory(dir.file("none"));
    touch(dir.file("none/x"));
    touch(dir.file("extra/x"));
    EXPECT_TRUE(changes.waitFor(1, 0, 500).empty());
}

} // namespace
