/*
 * Exercises the channel through which a second start of the program reaches the one already
 * running. Incoming text is either a request to come to the front or a list of file names, and the
 * handler turns it into one of two signals. The tests feed that text in directly or fork a child
 * that plays the second process, while the parent serves the socket in a loop. The socket path
 * depends on the application name and on the settings folder, so both sides must agree on the two.
 */
#include "plugin/common/ddehandler/DDEHandler.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace oru::plugin_common {
namespace {

using text::FastString;

// A private runtime folder per test, as the session would have.
class DDEHandlerTest : public ::testing::Test
{
protected:
    // mkdtemp() writes the final name into its argument, so the pattern must be a writable array
    // and not a literal.
    void SetUp() override
    {
        char pattern[] = "/tmp/oru-runtime-test-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        _folder = pattern;
        setenv("XDG_RUNTIME_DIR", _folder.c_str(), 1);
    }
    // rmdir() removes only an empty folder, so a test has to clear away what it created there, as
    // the last one does.
    void TearDown() override
    {
        unsetenv("XDG_RUNTIME_DIR");
        rmdir(_folder.c_str());
    }

    std::string _folder;
};

// Counts the pauses between connection attempts instead of sleeping. At 20 to 30 pauses of 400 to
// 800 ms, a real wait would take between 8 and 24 seconds.
class QuickHandler : public DDEHandler
{
public:
    using DDEHandler::DDEHandler;
    int pauses = 0;

protected:
    void pause(int milliseconds) override
    {
        EXPECT_GE(milliseconds, 400);
        EXPECT_LE(milliseconds, 800);
        ++pauses;
    }
};

struct Received
{
    int raised = 0;
    std::vector<std::vector<FastString>> lists;
};

// A scoped connection disconnects when it is destroyed, so the caller keeps them in its vector for
// as long as it expects signals. Declaring that vector after received ends the connections before
// their target goes.
void record(DDEHandler& handler, Received& received, std::vector<util::ScopedConnection>& connections)
{
    connections.emplace_back(handler.OnBringToFrontRequest.connect([&received] { ++received.raised; }));
    connections.emplace_back(handler.OnFilesReceived.connect(
        [&received](const std::vector<FastString>& names) { received.lists.push_back(names); }));
}

TEST_F(DDEHandlerTest, ExecuteTextIsARaiseOrAListOfFiles)
{
    DDEHandler handler(FastString("Tonvale2"));
    Received received;
    std::vector<util::ScopedConnection> connections;
    record(handler, received, connections);

    handler.handleExecute(FastString("BringToFrontRequest"));
    // Names are split at the bar only; the blank in the second one belongs to the name.
    handler.handleExecute(FastString("a.jpg|b c.tif|/x/d.png"));
    // Without a bar the text is a list with one name.
    handler.handleExecute(FastString("only.jpg"));
    EXPECT_EQ(received.raised, 1);
    ASSERT_EQ(received.lists.size(), 2u);
    EXPECT_EQ(received.lists[0], (std::vector<FastString>{"a.jpg", "b c.tif", "/x/d.png"}));
    EXPECT_EQ(received.lists[1], std::vector<FastString>{"only.jpg"});
}

TEST_F(DDEHandlerTest, SecondProcessRaisesTheFirstAndHandsOverItsFiles)
{
    DDEHandler first(FastString("Tonvale2"));
    Received received;
    std::vector<util::ScopedConnection> connections;
    record(first, received, connections);
    ASSERT_TRUE(first.startServer());
    EXPECT_FALSE(first.sendMessage(FastString("to myself"))) << "a server sends nothing";

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DDEHandler second(FastString("Tonvale2"));
        // Not const, because sendFileList() empties the list once it is handed over, and the child
        // checks that too.
        std::vector<FastString> files{"a.jpg", "b.tif", "c.png"};
        const bool ok = second.connectToServer() && second.sendBringToFront() && second.sendFileList(files) &&
                        files.empty();
        // _exit() skips destructors and exit handlers. A normal return would run the cleanup of
        // the copied server and fixture in the child as well.
        _exit(ok ? 0 : 1);
    }
    // If the child never finishes, the -1 stays and fails the WIFEXITED check below.
    int status = -1;
    // The parent has to serve while the child is talking, so it polls without blocking. 1000
    // rounds of 5 ms limit the wait to roughly five seconds.
    for (int i = 0; i < 1000 && waitpid(child, &status, WNOHANG) == 0; ++i) {
        first.serveWaiting();
        usleep(5000);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(received.raised, 1);
    // The three names arrive as one list, not as three signals.
    ASSERT_EQ(received.lists.size(), 1u);
    EXPECT_EQ(received.lists[0], (std::vector<FastString>{"a.jpg", "b.tif", "c.png"}));

    first.stopServer();
    EXPECT_FALSE(first.isServing());
}

TEST_F(DDEHandlerTest, WithoutAFirstInstanceTheConnectionGivesUpAfterItsRetries)
{
    QuickHandler lonely(FastString("Tonvale2"));
    EXPECT_FALSE(lonely.connectToServer());
    // 21 to 31 attempts in all: one, then a pause before each retry.
    EXPECT_GE(lonely.pauses, 20);
    EXPECT_LE(lonely.pauses, 30);
    // Without a connection, sending reports failure.
    EXPECT_FALSE(lonely.sendBringToFront());
}

// Copies on other settings folders never reach this one; every spelling of its own folder does.
TEST_F(DDEHandlerTest, EachSettingsFolderHasAChannelOfItsOwn)
{
    // The folder other is never created, yet a spelling that leads through it must still find
    // mine.
    const std::string mine = _folder + "/mine", other = _folder + "/other", link = _folder + "/link";
    ASSERT_EQ(mkdir(mine.c_str(), 0700), 0);
    ASSERT_EQ(symlink(mine.c_str(), link.c_str()), 0);
    DDEHandler first(FastString("Tonvale2"), FastString(mine));
    Received received;
    std::vector<util::ScopedConnection> connections;
    record(first, received, connections);
    ASSERT_TRUE(first.startServer());

    for (const std::string& spelling : {mine + "/", other + "/../mine", link})
        EXPECT_EQ(DDEHandler(FastString("Tonvale2"), FastString(spelling)).socketPath(), first.socketPath())
            << spelling;
    // Giving no settings folder also results in a channel of its own.
    EXPECT_NE(DDEHandler(FastString("Tonvale2")).socketPath(), first.socketPath());
    QuickHandler stranger(FastString("Tonvale2"), FastString(other));
    EXPECT_NE(stranger.socketPath(), first.socketPath());
    // The first handler is serving under the same application name, so only the different folder
    // keeps the stranger out.
    EXPECT_FALSE(stranger.connectToServer());
    EXPECT_FALSE(stranger.sendBringToFront());

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child comes in through the symbolic link, which must lead to the same socket.
        DDEHandler second(FastString("Tonvale2"), FastString(link));
        std::vector<FastString> files{"a.jpg"};
        _exit(second.connectToServer() && second.sendFileList(files) ? 0 : 1);
    }
    int status = -1;
    for (int i = 0; i < 1000 && waitpid(child, &status, WNOHANG) == 0; ++i) {
        first.serveWaiting();
        usleep(5000);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The child sends only files, so a raise could come only from the stranger.
    EXPECT_EQ(received.raised, 0);
    ASSERT_EQ(received.lists.size(), 1u);
    EXPECT_EQ(received.lists[0], std::vector<FastString>{"a.jpg"});
    // The server, the link and the folder go before TearDown() removes their parent.
    first.stopServer();
    unlink(link.c_str());
    rmdir(mine.c_str());
}

} // namespace
} // namespace oru::plugin_common
