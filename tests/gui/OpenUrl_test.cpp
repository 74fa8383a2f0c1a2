/*
 * Checks how addresses and files reach the program that opens them. openUrlArgument turns a text
 * into the one argument to hand over, or into an empty string when it is refused, and openUrl
 * starts the opener with it. The process tests put small recording programs in the opener's place
 * and wait for their output, since the opener may still be running when openUrl returns. Opener,
 * failure handler and environment belong to the whole process, so tests that change them set them
 * back at their end.
 */
#include "gui/OpenUrl.h"

#include "support/DescriptorList.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>

using namespace oru;
using gui::openUrl;
using gui::openUrlArgument;

namespace {

// A folder under the temporary folder with one file whose name needs escaping.
class TempFiles
{
public:
    // The process number keeps test runs at the same time apart. The space in the folder name and
    // the semicolon in the file name are what has to be escaped.
    TempFiles()
    {
        dir = std::filesystem::temp_directory_path() / ("oru_openurl_files_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "help files");
        // The temporary stream closes at the end of the statement, so the file exists when the
        // constructor returns.
        std::ofstream(dir / "help files" / "a;b.html") << "<html/>";
    }
    ~TempFiles() { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST(OpenUrl, OnlyWebAddressesAndExistingFilesAreHandedOver)
{
    TempFiles files;
    const std::string path = (files.dir / "help files" / "a;b.html").string();
    // The folder is inserted unescaped, so the expected value holds only while the temporary path
    // has no character that needs escaping.
    const std::string uri = "file://" + files.dir.string() + "/help%20files/a%3Bb.html";
    struct Case
    {
        std::string url;
        bool isFile;
        std::string argument;
    };
    // File URLs are decoded and encoded again, which is why %3b comes back as %3B. They are
    // recognised whatever the flag says, whereas a plain path needs it set. A zero byte, a broken
    // escape, a foreign host or a line break leads to refusal.
    for (const Case& c : {
             Case{"https://example.org/a?b=c&d", false, "https://example.org/a?b=c&d"},
             Case{"HTTP://example.org", false, "HTTP://example.org"},
             // Existing files, as paths or as file URLs (also given as a web address), become one
             // encoded URI; anything else of the file kind is refused.
             Case{path, true, uri},
             Case{"file://" + files.dir.string() + "/help%20files/a%3bb.html", false, uri},
             Case{"file://localhost" + files.dir.string() + "/help%20files/a%3Bb.html", true, uri},
             Case{"file:" + files.dir.string() + "/help%20files/a%3Bb.html", false, uri},
             Case{files.dir.string() + "/missing.html", true, ""},
             Case{"file://otherhost" + path, false, ""},
             Case{"file:///tmp/%00x", false, ""},
             Case{"file:///tmp/%zz", false, ""},
             // The Windows form (file:/// and the path with backslashes) names no file here.
             Case{"C:\\Temp\\a.txt", true, ""},
             Case{"javascript:alert(1)", false, ""},
             Case{"--help", false, ""},
             Case{"ftp://example.org", false, ""},
             Case{"smb://server/share", false, ""},
             Case{"https://example.org/\nsecond", false, ""},
             Case{"", false, ""},
             Case{"", true, ""},
         })
        EXPECT_EQ(openUrlArgument(c.url, c.isFile), c.argument) << c.url;
    EXPECT_FALSE(openUrl("smb://server/share", false));
    EXPECT_FALSE(openUrl("", false));
}

// A launcher script that writes its argument count and every argument, one per line.
class FakeLauncher
{
public:
    FakeLauncher()
    {
        dir = std::filesystem::temp_directory_path() / ("oru_openurl_launcher_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        out = dir / "args";
        std::ofstream script(dir / "fake-open");
        // The script writes to a temporary name and then renames it, so the awaited file appears
        // with its full contents and a reader cannot catch it half written.
        script << "#!/bin/sh\n{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \""
               << out.string() << ".tmp\"\nmv \"" << out.string() << ".tmp\" \"" << out.string() << "\"\n";
        // Closed explicitly so that the script is written out before it is made executable and
        // started.
        script.close();
        ::chmod((dir / "fake-open").c_str(), 0700);
        gui::setUrlOpener((dir / "fake-open").string());
    }
    ~FakeLauncher()
    {
        // Reset first, so that the opener does not name a script that has been deleted.
        gui::setUrlOpener("");
        std::filesystem::remove_all(dir);
    }
    // What the launcher wrote, once it has run.
    std::string lines()
    {
        // Waits up to about ten seconds (1000 times 10 ms). If the launcher never ran, the stream
        // fails to open and the result is empty, which the caller's comparison then shows.
        for (int i = 0; i < 1000 && !std::filesystem::exists(out); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        // Removed so that the next call waits for the next run instead of reading this output
        // again.
        std::filesystem::remove(out);
        return text.str();
    }
    std::filesystem::path dir, out;
};

// The opener inherits standard input, output and error only, also while this process holds a
// descriptor that a library opened without close-on-exec.
TEST(OpenUrl, TheOpenerInheritsOnlyTheStandardStreams)
{
    const std::string fifo =
        std::filesystem::temp_directory_path() / ("oru_openurl_descriptors_" + std::to_string(::getpid()));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Non-blocking, as opening a FIFO for reading would otherwise wait for a writer. Close-on-exec
    // keeps this end out of the opener, so the other descriptor is the one under test.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // Opened without close-on-exec on purpose: a plain fork and exec would pass it on.
    const int inheritable = ::open("/dev/null", O_RDONLY);
    // A number up to 2 would be one of the standard streams and prove nothing.
    ASSERT_GT(inheritable, 2);
    ::setenv("ORU_TEST_DESCRIPTORS", fifo.c_str(), 1);
    // The variable with the FIFO's path is set before the start, because a child gets its
    // environment when it is started.
    gui::setUrlOpener(ORU_TEST_DESCRIPTOR_LIST);
    EXPECT_TRUE(openUrl("https://example.org/", false));
    ::close(inheritable);
    // What the opener wrote, once it closed its end (a FIFO reports no end before a writer came).
    std::string text;
    // Each round waits up to 60 seconds for data or for the writer to close. A read of 0 bytes is
    // the end; EAGAIN and EINTR mean another round. Output longer than the buffer is gathered over
    // several rounds.
    for (pollfd p{reader, POLLIN, 0}; ::poll(&p, 1, 60000) == 1;) {
        char buffer[256];
        const ssize_t n = ::read(reader, buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, std::size_t(n));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    gui::setUrlOpener("");
    ::unsetenv("ORU_TEST_DESCRIPTORS");
    ::close(reader);
    std::filesystem::remove(fifo);
    EXPECT_EQ(text, oru::test::standardStreamsOpen());
}

TEST(OpenUrl, TheLauncherGetsExactlyOneArgument)
{
    // Also depends on the earlier tests having reset the opener, as it is shared by the process.
    EXPECT_EQ(gui::urlOpener(), "xdg-open");
    FakeLauncher launcher;
    // A shell would split this text or run parts of it. The count of 1 and the unchanged text show
    // that none came between.
    const std::string url = "https://example.org/?q=$(touch x);rm -rf ~ `id` \"quoted\" 'single'";
    ASSERT_TRUE(openUrl(url, false));
    EXPECT_EQ(launcher.lines(), "1\n" + url + "\n");
    // A file is handed over as its URI.
    std::ofstream(launcher.dir / "a b.txt") << "x";
    ASSERT_TRUE(openUrl((launcher.dir / "a b.txt").string(), true));
    EXPECT_EQ(launcher.lines(), "1\nfile://" + launcher.dir.string() + "/a%20b.txt\n");
    // A refused text starts nothing.
    EXPECT_FALSE(openUrl("-e /bin/sh", false));
    // That nothing started can only be seen by waiting a little. The output file was removed by
    // the last lines(), so its presence would mean a new run.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(std::filesystem::exists(launcher.out));
}

TEST(OpenUrl, StartsTheOpenerWithOneArgumentAndNoShell)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("oru_openurl_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path out = dir / "args";
    {
        // Named like the default opener and placed in a folder at the front of PATH, so it is
        // found by name without setUrlOpener.
        std::ofstream script(dir / "xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" << out.string() << ".tmp\"\nmv \""
               << out.string() << ".tmp\" \"" << out.string() << "\"\n";
    }
    ::chmod((dir / "xdg-open").c_str(), 0700);
    const char* oldPath = std::getenv("PATH");
    // Copied, because the pointer from getenv may no longer be valid after setenv.
    const std::string saved = oldPath ? oldPath : "";
    ::setenv("PATH", (dir.string() + ":" + saved).c_str(), 1);

    const std::string url = "https://example.org/?q=$(touch x);rm -rf ~ `id`";
    const bool started = openUrl(url, false);
    ::setenv("PATH", saved.c_str(), 1);
    // Asserted after PATH is restored, so a failure here does not leave the changed path to later
    // tests.
    ASSERT_TRUE(started);
    for (int i = 0; i < 1000 && !std::filesystem::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "1\n" + url + "\n");
    std::filesystem::remove_all(dir);
}

// Collects the addresses that no browser took; the reports may come from another thread.
struct FailureLog
{
    // The handler keeps a pointer to this object, so the destructor must unregister it before the
    // mutex and the list go away.
    FailureLog()
    {
        gui::setUrlFailureHandler([this](const text::FastString& url) {
            std::lock_guard<std::mutex> lock(mutex);
            urls.push_back(url.toStdString());
            changed.notify_all();
        });
    }
    ~FailureLog() { gui::setUrlFailureHandler({}); }
    // Returns a copy made under the lock, at once if enough reports are there, otherwise after at
    // most 20 seconds with whatever has arrived. Callers therefore check the size themselves.
    std::vector<std::string> waitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return urls.size() >= count; });
        return urls;
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> urls;
};

TEST(OpenUrl, AnAddressThatNoBrowserTookIsReported)
{
    const std::string url = "https://help.example.org/help/tv2";
    FailureLog failures;
    const struct
    {
        const char* opener;
        bool started;
        bool reported;
    } cases[] = {
        {"/nonexistent/oru-opener", false, true}, // no opener installed
        {"false", true, true},                    // the opener found no browser
        {"true", true, false},                    // a browser took it
    };
    // A running total, as the log is not cleared between rows: 1 after the first, 2 after the
    // second and still 2 after the third.
    std::size_t expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opener);
        gui::setUrlOpener(c.opener);
        EXPECT_EQ(openUrl(url, false), c.started);
        if (c.reported)
            ++expected;
        const std::vector<std::string> seen = failures.waitFor(expected);
        ASSERT_EQ(seen.size(), expected);
        if (c.reported) {
            EXPECT_EQ(seen.back(), url);
        }
    }
    // A refused text is no failure of the opener.
    EXPECT_FALSE(openUrl("javascript:alert(1)", false));
    // The wait for an unchanged total returns immediately, so this pause gives an unwanted late
    // report time to show up in the last count.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(failures.waitFor(expected).size(), expected);
    gui::setUrlOpener("");
}

} // namespace
