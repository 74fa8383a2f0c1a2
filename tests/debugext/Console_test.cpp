/*
 * Tests the debug logger with its settings file, switches, numbered text dumps and console
 * commands, by direct calls and over a Unix socket. The fixture points XDG_STATE_HOME at a
 * temporary folder, so settings, log and dumps of a test lie there. LoggerImpl is one instance per
 * process: the fixture's start shuts the old one down, writes the settings and lets the next
 * instance() call read them. Results are then checked in the log file, in the replies or in a
 * switch's value.
 */
#include "debugext/Console.h"
#include "debugext/LoggerImpl.h"
#include "util/SingletonRegistry.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace console_test {

namespace fs = std::filesystem;

namespace {

// Reads in binary mode so that the CR LF line ends can be compared. A missing file gives an empty
// string.
std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

// "dd.mm.yyyy hh:mm:ss:mmm " at the start of the text.
bool startsWithStamp(const std::string& text)
{
    // The letter d stands for a digit and other characters for themselves. The shape is 24
    // characters long with its final blank, which is where the layout test starts to read the
    // thread id.
    const std::string shape = "dd.dd.dddd dd:dd:dd:ddd ";
    if (text.size() < shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i])
            return false;
    }
    return true;
}

// LoggerImpl::log takes a va_list, so this wrapper turns plain arguments into one and lets a test
// choose the name column.
void logNamed(const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LoggerImpl::instance()->log(name, format, args);
    va_end(args);
}

class DebugLoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An instance left by an earlier test would still use that test's folder. It has to go
        // before the environment is changed.
        LoggerImpl::shutdown();
        char pattern[] = "/tmp/oru_debuglog_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        ::setenv("XDG_STATE_HOME", root.c_str(), 1);
        folder = root / "Ferrow" / "log";
        fs::create_directories(folder / "files");
        // Begins with a folder that is open to its owner alone, whatever the umask; a later test
        // opens it up on purpose.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        // The settings and log files are named after the running program, so the test asks for the
        // name instead of fixing it.
        const std::string app = oru::debugext::applicationName();
        ini = folder / (app + ".ini");
        logFile = folder / (app + ".log");
    }
    void TearDown() override
    {
        LoggerImpl::shutdown();
        fs::remove_all(root);
    }
    // Restarts the logger with the given settings. The file must be written between shutdown and
    // instance(), or the new instance would begin with the old settings.
    LoggerImpl* start(const std::string& settings)
    {
        LoggerImpl::shutdown();
        writeFile(ini, settings);
        return LoggerImpl::instance();
    }

    fs::path root, folder, ini, logFile;
};

} // namespace

TEST(DebugLoggerName, ApplicationNameFromExecutablePath)
{
    using oru::debugext::applicationNameFromPath;
    // The extension is not part of the name, so runner.exe and runner give the same result, and
    // the dot in the folder app.d is not taken for the start of one.
    EXPECT_EQ(applicationNameFromPath("/usr/lib/host/Photo.bin"), "Photo");
    EXPECT_EQ(applicationNameFromPath("/usr/lib/host/tonvale-host"), "Pelmark 3");
    EXPECT_EQ(applicationNameFromPath("/opt/app.d/runner"), "Pelmark 3");
    EXPECT_EQ(applicationNameFromPath("runner.exe"), "Pelmark 3");
}

TEST_F(DebugLoggerTest, WithoutSettingsEverythingIsOff)
{
    // SetUp makes the folders but no settings file, and without that file neither a log nor a
    // socket comes into being.
    LoggerImpl* logger = LoggerImpl::instance();
    DebugSwitch sw("anything");
    debugPrint("hello %d", 1);
    logger->writeTextFile("dump", "text");
    EXPECT_EQ(sw._value, 0);
    EXPECT_FALSE(logger->hasSettings());
    EXPECT_FALSE(logger->isActive());
    EXPECT_FALSE(fs::exists(logFile));
    EXPECT_TRUE(logger->socketPath().empty());
}

TEST_F(DebugLoggerTest, EmptySettingsFileStartsAFreshLogAndDropsOldDumps)
{
    writeFile(folder / "files" / "0001_old.txt", "old");
    // The clearing at the start does not go into subfolders, so the inner file has to survive.
    fs::create_directories(folder / "files" / "keep");
    writeFile(folder / "files" / "keep" / "inner.txt", "stays");
    writeFile(logFile, "previous run\n");

    LoggerImpl* logger = start("");
    EXPECT_TRUE(logger->isActive());
    EXPECT_FALSE(fs::exists(folder / "files" / "0001_old.txt"));
    EXPECT_TRUE(fs::exists(folder / "files" / "keep" / "inner.txt"));
    EXPECT_EQ(readFile(logFile), "");
    EXPECT_EQ(fs::status(logFile).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // An empty settings file is enough to open the log but turns no switch on.
    DebugSwitch sw("x");
    EXPECT_EQ(sw._value, 0);
    debugPrint("one");
    EXPECT_NE(readFile(logFile).find(": one\r\n"), std::string::npos);
}

TEST_F(DebugLoggerTest, SettingsLinesDecideTheSwitches)
{
    // The last matching line wins: a "!" line after singleton.* turns stop off, and before it has
    // no effect. A star stands for any ending, but a name that begins with $ needs its full line,
    // so neither * nor $no* reaches $no_flush. Blanks around a name are ignored, lines with # are
    // comments, and render alone does not cover render.tiles.
    struct Case
    {
        const char* settings;
        const char* name;
        bool on;
    } cases[] = {
        {"singleton.*\n", "singleton.start", true},
        {"singleton.*\n", "singleton.stop", true},
        {"singleton.*\n!singleton.stop\n", "singleton.stop", false},
        {"singleton.*\n!singleton.stop\n", "singleton.start", true},
        {"!singleton.stop\nsingleton.*\n", "singleton.stop", true},
        {"*\n", "whatever", true},
        {"*\n", "$no_flush", false},
        {"$no*\n", "$no_flush", false},
        {"$no_flush\n", "$no_flush", true},
        {"single*", "sing", false},
        {"# comment\r\n\r\n \t \r\n  render.tiles \t\r\n", "render.tiles", true},
        {"# render.tiles\n", "render.tiles", false},
        {"render\n", "render.tiles", false},
    };
    // Each case restarts the logger, so no setting carries over to the next one.
    for (const Case& c : cases) {
        LoggerImpl* logger = start(c.settings);
        EXPECT_EQ(logger->isEnabled(c.name), c.on) << c.settings << " / " << c.name;
    }
}

TEST_F(DebugLoggerTest, LineLayout)
{
    start("");
    debugPrint("value %d", 42);
    // Ten characters wider than the name column: the name must be printed in full, not cut to 50.
    const std::string name60(60, 'n');
    logNamed(name60.c_str(), "x");
    const std::string text = readFile(logFile);
    ASSERT_TRUE(startsWithStamp(text)) << text;
    // The thread id right-aligned in four columns and a blank, then 50 blanks for the empty name.
    const std::size_t colon = text.find(": value 42\r\n");
    ASSERT_NE(colon, std::string::npos);
    // What remains between the 24 characters of the stamp and the 50 of the name is the id column.
    // It has at least 5 characters, four columns and a blank, and grows with longer ids.
    const std::string id = text.substr(24, colon - 50 - 24);
    EXPECT_GE(id.size(), 5u);
    EXPECT_EQ(id.back(), ' ');
    EXPECT_GT(std::atoi(id.c_str()), 0);
    EXPECT_EQ(text.substr(colon - 50, 50), std::string(50, ' '));
    EXPECT_NE(text.find(" " + name60 + ": x\r\n"), std::string::npos);

    start("$log_no_thread_id\n");
    debugPrint("plain");
    const std::string plain = readFile(logFile);
    EXPECT_TRUE(startsWithStamp(plain));
    // Without the id column the name's 50 blanks follow the stamp directly.
    EXPECT_EQ(plain.substr(24), std::string(50, ' ') + ": plain\r\n");
}

TEST_F(DebugLoggerTest, TextDumpsAreNumberedPerName)
{
    LoggerImpl* logger = start("");
    // Characters unfit for a file name are replaced: the slash by an underscore, the angle
    // brackets by round ones.
    logger->writeTextFile("a/b<c>", "first");
    logger->writeTextFile("a/b<c>", "second");
    // The five characters between x and y shrink to a single underscore, and the new name starts
    // its own count at 0001.
    logger->writeTextFile("x:*?\"|y", "other");
    EXPECT_EQ(readFile(folder / "files" / "0001_a_b(c).txt"), "first");
    EXPECT_EQ(readFile(folder / "files" / "0002_a_b(c).txt"), "second");
    EXPECT_EQ(readFile(folder / "files" / "0001_x_y.txt"), "other");
    EXPECT_NE(
        readFile(logFile).find("*** writing text to " + (folder / "files" / "0002_a_b(c).txt").string()),
        std::string::npos);
}

TEST_F(DebugLoggerTest, ConsoleCommands)
{
    LoggerImpl* logger = start("");
    // No handler is set yet, so pset gets a fixed answer.
    EXPECT_EQ(logger->handleRequest("pset 7"), "no active FC\n");
    EXPECT_EQ(logger->handleRequest("PRINT hello"), "unknown command\n");
    EXPECT_EQ(logger->handleRequest(""), "unknown command\n");

    // A handler without captures can still reach a static variable. As that outlives the test
    // body, it is cleared for a repeated run.
    static std::vector<std::pair<int, int>> calls;
    calls.clear();
    // The handler's text starts the reply, and its result decides whether "ok" follows. For 99 it
    // returns false, which leaves "set " and the line end.
    logger->setParameterHandler([](std::string& reply, int a, int b) {
        calls.emplace_back(a, b);
        reply = "set ";
        return a != 99;
    });
    EXPECT_EQ(logger->handleRequest("pset 7"), "set ok\n");
    EXPECT_EQ(logger->handleRequest("pset\t\r\n"), "set ok\n");
    EXPECT_EQ(logger->handleRequest(" pset 1"),
              "unknown command\n"); // the command is what precedes the first blank
    // Several blanks count as one separator, and the third number is ignored.
    EXPECT_EQ(logger->handleRequest("pset 3  -4 5"), "set ok\n");
    EXPECT_EQ(logger->handleRequest("pset 99"), "set \n");
    // Missing numbers arrive as 0, and the request with the leading blank never reached the
    // handler.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{7, 0}, {0, 0}, {3, -4}, {99, 0}}));

    EXPECT_EQ(logger->handleRequest("print  marker text \r\n"), "ok\n");
    const std::string stars(60, '*');
    // The text is trimmed and stands between two rows of 60 stars, with no stamp in front of it.
    EXPECT_NE(readFile(logFile).find(stars + "\r\nmarker text\r\n" + stars + "\r\n"), std::string::npos);
}

TEST_F(DebugLoggerTest, ReloadRefreshesRegisteredSwitches)
{
    LoggerImpl* logger = start("feature.a\n");
    // Both switches exist before the reload, so their values change only if the logger reaches
    // objects made earlier.
    DebugSwitch a("feature.a");
    DebugSwitch b("feature.b");
    EXPECT_EQ(a._value, 1);
    EXPECT_EQ(b._value, 0);
    writeFile(ini, "feature.b\n");
    EXPECT_EQ(logger->handleRequest("reload"), "ok\n");
    EXPECT_EQ(a._value, 0);
    EXPECT_EQ(b._value, 1);

    fs::remove(ini); // a failed read leaves no settings
    EXPECT_EQ(logger->handleRequest("reload"), "ok\n");
    EXPECT_FALSE(logger->hasSettings());
    EXPECT_EQ(b._value, 0);
}

TEST_F(DebugLoggerTest, ConsoleSocketAnswersOwnUserAndStopsOnShutdown)
{
    // The $listen line makes the logger open its console socket.
    LoggerImpl* logger = start("$listen\n");
    const std::string path = logger->socketPath();
    ASSERT_FALSE(path.empty());
    struct stat st;
    // lstat does not follow links, so the path itself must be a socket.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));

    auto connectToConsole = [&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        // EXPECT is used because ASSERT would have to leave the lambda without returning a
        // descriptor.
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return fd;
    };
    const int fd = connectToConsole();
    const char request[] = "print over the socket";
    // The size less 1 leaves the terminating zero out of the request.
    ASSERT_EQ(::send(fd, request, sizeof request - 1, 0), static_cast<ssize_t>(sizeof request - 1));
    char reply[16] = {};
    // MSG_WAITALL asks for all 16 bytes, so a result of 3 means that the console sent "ok" with a
    // line end and then closed the connection.
    EXPECT_EQ(::recv(fd, reply, sizeof reply, MSG_WAITALL), 3);
    EXPECT_STREQ(reply, "ok\n");
    ::close(fd);
    EXPECT_NE(readFile(logFile).find("over the socket"), std::string::npos);

    // A client that never sends must not hold up the shutdown.
    const int idle = connectToConsole();
    const auto before = std::chrono::steady_clock::now();
    LoggerImpl::shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
    EXPECT_FALSE(fs::exists(path));
    ::close(idle);
}

TEST_F(DebugLoggerTest, RefusesSymbolicLinksAndForeignFolders)
{
    const fs::path victim = root / "victim.txt";
    writeFile(victim, "keep me");
    // The link stands where the log would be created. Following it would empty or extend the
    // victim file, whose text is checked below.
    fs::create_symlink(victim, logFile);
    LoggerImpl* logger = start("a\n");
    EXPECT_TRUE(logger->hasSettings()); // settings work, the log stays closed
    EXPECT_FALSE(logger->isActive());
    EXPECT_EQ(readFile(victim), "keep me");
    fs::remove(logFile);

    // A settings file reached through a link is not read.
    fs::remove(ini);
    // If the link were followed, the victim's text would count as settings and hasSettings() would
    // be true.
    fs::create_symlink(victim, ini);
    LoggerImpl::shutdown();
    EXPECT_FALSE(LoggerImpl::instance()->hasSettings());
    fs::remove(ini);

    // A folder left open to others is closed before use.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all,
                    fs::perm_options::replace);
    start("");
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(DebugLoggerTest, SingletonRegistryPrintsThroughTheLogger)
{
    start("singleton.stop\n");
    // The end message shows that the logger can still write when the release of the singletons is
    // over.
    oru::util::SingletonRegistry::getInstance()->releaseAllSingletons();
    const std::string text = readFile(logFile);
    EXPECT_NE(text.find(": releaseAllSingletons begin\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(": releaseAllSingletons end\r\n"), std::string::npos);
}

} // namespace console_test
