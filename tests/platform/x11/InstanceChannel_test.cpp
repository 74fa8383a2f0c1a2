#include "platform/x11/InstanceChannel.h"

#include "debug/Log.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace oru::platform::x11;

namespace {

struct TempFolder
{
    std::string path;
    TempFolder()
    {
        char tmpl[] = "/tmp/oru-instance-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempFolder()
    {
        std::remove((path + "/lock").c_str());
        std::remove((path + "/sock").c_str());
        ::rmdir(path.c_str());
    }
};

// What the GUI loop does: takes the connection, then, once it has been read, answers it.
void serveWhenReady(InstanceServer& server)
{
    pollfd pfd{server.fd(), POLLIN, 0};
    if (::poll(&pfd, 1, 10000) != 1)
        return;
    server.serveOne();
    pollfd ready{server.readyFd(), POLLIN, 0};
    if (::poll(&ready, 1, 10000) == 1)
        server.deliverReady();
}

int connectRaw(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

TEST(InstanceChannel, OneLockHolderAtATime)
{
    TempFolder dir;
    InstanceLock first, second;
    EXPECT_TRUE(first.lock(dir.path + "/lock"));
    EXPECT_FALSE(second.lock(dir.path + "/lock"));
    first.unlock();
    EXPECT_TRUE(second.lock(dir.path + "/lock"));
    EXPECT_FALSE(InstanceLock().lock(""));
}

TEST(InstanceChannel, MessagesReachTheListenerAndItsAnswerComesBack)
{
    TempFolder dir;
    const std::string path = dir.path + "/sock";
    std::uint32_t seenTag = 0;
    std::string seenText;
    InstanceServer server;
    ASSERT_TRUE(server.listen(path, [&](std::uint32_t tag, const std::string& text) {
        seenTag = tag;
        seenText = text;
        return std::int32_t(17);
    }));
    // Only this user may connect.
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);

    std::int32_t answer = 0;
    bool sent = false;
    std::thread client([&] { sent = sendToInstance(path, 1, "\"a b.jpg\" c.jpg", answer); });
    serveWhenReady(server);
    client.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(answer, 17);
    EXPECT_EQ(seenTag, 1u);
    EXPECT_EQ(seenText, "\"a b.jpg\" c.jpg");

    // A second listener does not take a live socket over.
    InstanceServer other;
    EXPECT_FALSE(other.listen(path, {}));
    EXPECT_TRUE(instanceListening(path));
}

TEST(InstanceChannel, OversizedOrBrokenMessagesAreDroppedUnheard)
{
    TempFolder dir;
    const std::string path = dir.path + "/sock";
    int calls = 0;
    InstanceServer server;
    ASSERT_TRUE(server.listen(path, [&](std::uint32_t, const std::string&) { return ++calls; }));
    std::int32_t answer = 0;
    EXPECT_FALSE(sendToInstance(path, 1, std::string(InstanceServer::MaxMessageBytes + 1, 'x'), answer));

    // A peer that announces more than the limit, or hangs up mid-message, gets nothing.
    for (std::uint32_t length : {InstanceServer::MaxMessageBytes + 1, 100u}) {
        const int fd = connectRaw(path);
        ASSERT_GE(fd, 0);
        const std::uint32_t header[2] = {1, length};
        ASSERT_EQ(::write(fd, header, sizeof header), ssize_t(sizeof header));
        ::shutdown(fd, SHUT_WR);
        serveWhenReady(server);
        ::close(fd);
    }
    EXPECT_EQ(calls, 0);
}

// A peer that connects and goes without a byte only looked whether a run listens (a run refused on
// the same settings does): that is no dropped message. One that goes mid-message is.
TEST(InstanceChannel, APeerThatOnlyLooksIsNoDroppedMessage)
{
    TempFolder dir;
    const std::string path = dir.path + "/sock";
    InstanceServer server;
    ASSERT_TRUE(server.listen(path, [](std::uint32_t, const std::string&) { return 0; }));
    const struct
    {
        const char* name;
        std::size_t bytes; // of a header announcing a message of 100 bytes
        int level;
        const char* says;
    } cases[] = {
        {"a look", 0, oru::debug::LogInfo, "Another run looked whether this one listens"},
        {"cut short in the header", 3, oru::debug::LogWarning, "Dropped a message on the instance socket"},
        {"cut short after the header", 8, oru::debug::LogWarning, "Dropped a message on the instance socket"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        oru::test::TestLogWriter log;
        const int fd = connectRaw(path);
        ASSERT_GE(fd, 0);
        const std::uint32_t header[2] = {1, 100};
        ASSERT_EQ(::write(fd, header, c.bytes), ssize_t(c.bytes));
        ::close(fd);
        serveWhenReady(server);
        std::vector<oru::test::LogRecord> said;
        for (const auto& r : log.records())
            if (r.text.find("instance socket") != std::string::npos)
                said.push_back(r);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].level, c.level);
        EXPECT_EQ(said[0].text.rfind(c.says, 0), 0u) << said[0].text;
    }
}

// A deep runtime folder gives a socket path longer than a socket's name holds: the socket is still
// made where every instance looks for it, and found there. A name that cannot fit even so is said.
TEST(InstanceChannel, ASocketPathLongerThanASocketsNameStillServes)
{
    TempFolder dir;
    std::string deep = dir.path;
    std::vector<std::string> made;
    for (int i = 0; i < 4; ++i) {
        deep += "/" + std::string(40, char('a' + i));
        ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
        made.push_back(deep);
    }
    const std::string path = deep + "/UniqueAppID-Tonvale2-0123456789abcdef.sock";
    ASSERT_GT(path.size(), sizeof(sockaddr_un::sun_path));
    {
        InstanceServer server;
        ASSERT_TRUE(server.listen(path, [](std::uint32_t tag, const std::string& text) {
            return std::int32_t(tag + text.size());
        }));
        struct stat st;
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        std::int32_t answer = 0;
        bool sent = false;
        std::thread client([&] { sent = sendToInstance(path, 2, "abc", answer); });
        serveWhenReady(server);
        client.join();
        EXPECT_TRUE(sent);
        EXPECT_EQ(answer, 5);
        EXPECT_TRUE(instanceListening(path));
        EXPECT_FALSE(InstanceServer().listen(path, {}));
    }
    struct stat st;
    EXPECT_NE(::lstat(path.c_str(), &st), 0) << "the socket outlived its server";

    oru::test::TestLogWriter log;
    const std::string unfit = dir.path + "/" + std::string(110, 'n') + ".sock";
    EXPECT_FALSE(InstanceServer().listen(unfit, {}));
    EXPECT_FALSE(instanceListening(unfit));
    EXPECT_EQ(log.countContaining("the socket path " + unfit + " is " + std::to_string(unfit.size()) +
                                  " bytes long, more than the 107 a socket's name may hold"),
              2u);
    for (auto folder = made.rbegin(); folder != made.rend(); ++folder)
        ::rmdir(folder->c_str());
}

TEST(InstanceChannel, StaleSocketsAreReplacedButOtherFilesAreLeftAlone)
{
    TempFolder dir;
    const std::string path = dir.path + "/sock";
    {
        // A socket whose process ended without removing it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    EXPECT_FALSE(instanceListening(path));
    InstanceServer server;
    EXPECT_TRUE(server.listen(path, {}));
    server.close();

    std::ofstream(path) << "not a socket";
    EXPECT_FALSE(server.listen(path, {}));
    std::ifstream in(path);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "not a socket");
}

// A peer that trickles its message one byte at a time is read on a thread of its own: the thread
// that serves the socket answers another sender meanwhile, and the trickler is cut off at the
// deadline without ever reaching the handler.
TEST(InstanceChannel, ASlowPeerHoldsNeitherTheServingThreadNorOtherSenders)
{
    TempFolder dir;
    const std::string path = dir.path + "/sock";
    std::vector<std::string> heard;
    InstanceServer server(1500);
    ASSERT_TRUE(server.listen(path, [&](std::uint32_t, const std::string& text) {
        heard.push_back(text);
        return std::int32_t(5);
    }));

    const int slow = connectRaw(path);
    ASSERT_GE(slow, 0);
    std::atomic<bool> cutOff{false}, stop{false};
    std::thread trickler([&] {
        const std::uint32_t header[2] = {1, 200};
        std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
        bytes += std::string(200, 's');
        for (char byte : bytes) {
            if (stop)
                return;
            if (::send(slow, &byte, 1, MSG_NOSIGNAL) != 1) {
                cutOff = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    pollfd pfd{server.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&pfd, 1, 10000), 1);
    server.serveOne();
    EXPECT_EQ(server.readersBusy(), 1);

    // Another sender is heard and answered while the trickler is still being read.
    std::int32_t answer = 0;
    bool sent = false;
    std::thread client([&] { sent = sendToInstance(path, 1, "quick.jpg", answer); });
    ASSERT_EQ(::poll(&pfd, 1, 10000), 1);
    server.serveOne();
    // The trickler's reader may give up first and wake the loop too: serve until the quick one is heard.
    for (int i = 0; i < 100 && heard.empty(); ++i) {
        pollfd ready{server.readyFd(), POLLIN, 0};
        if (::poll(&ready, 1, 100) == 1)
            server.deliverReady();
    }
    client.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(answer, 5);
    EXPECT_EQ(heard, std::vector<std::string>{"quick.jpg"});

    // The trickler's deadline passes long before its 208 bytes could arrive.
    for (int i = 0; i < 200 && server.readersBusy() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(server.readersBusy(), 0);
    server.deliverReady();
    for (int i = 0; i < 100 && !cutOff; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(cutOff);
    stop = true;
    trickler.join();
    ::close(slow);
    EXPECT_EQ(heard, std::vector<std::string>{"quick.jpg"});
}

TEST(InstanceChannel, ClosingTheServerDoesNotWaitForASilentPeer)
{
    TempFolder dir;
    const std::string path = dir.path + "/sock";
    InstanceServer server(60000);
    ASSERT_TRUE(server.listen(path, [](std::uint32_t, const std::string&) { return std::int32_t(1); }));
    const int silent = connectRaw(path);
    ASSERT_GE(silent, 0);
    pollfd pfd{server.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&pfd, 1, 10000), 1);
    server.serveOne();
    EXPECT_EQ(server.readersBusy(), 1);
    // The reader is told to stop: close returns without the minute's deadline passing.
    server.close();
    EXPECT_EQ(server.readersBusy(), 0);
    EXPECT_FALSE(server.isListening());
    ::close(silent);
}

// Four peers of this user that drip a byte every half second, and connect again when cut off, would
// hold every reader: a real sender, which sends its message at once, takes the place of the one read
// longest and is heard every time.
TEST(InstanceChannel, PeersThatDripBytesDoNotStarveARealSender)
{
    TempFolder dir;
    const std::string path = dir.path + "/sock";
    std::atomic<int> heard{0};
    InstanceServer server;
    ASSERT_TRUE(server.listen(path, [&](std::uint32_t, const std::string& text) {
        heard += text == "real.jpg" ? 1 : 0;
        return std::int32_t(9);
    }));
    std::atomic<bool> stop{false};
    // What the GUI loop does.
    std::thread loop([&] {
        while (!stop) {
            pollfd pfds[2] = {{server.fd(), POLLIN, 0}, {server.readyFd(), POLLIN, 0}};
            if (::poll(pfds, 2, 50) <= 0)
                continue;
            if (pfds[0].revents & POLLIN)
                server.serveOne();
            if (pfds[1].revents & POLLIN)
                server.deliverReady();
        }
    });
    std::vector<std::thread> drippers;
    for (int i = 0; i < InstanceServer::MaxReaders; ++i)
        drippers.emplace_back([&] {
            while (!stop) {
                const int fd = connectRaw(path);
                if (fd < 0)
                    return;
                const std::uint32_t header[2] = {1, 1000};
                const char* bytes = reinterpret_cast<const char*>(header);
                for (std::size_t k = 0; !stop; k = (k + 1) % sizeof header) {
                    if (::send(fd, bytes + k, 1, MSG_NOSIGNAL) != 1)
                        break;
                    for (int t = 0; t < 10 && !stop; ++t)
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                ::close(fd);
            }
        });
    // The drippers hold the readers first.
    for (int i = 0; i < 100 && server.readersBusy() < InstanceServer::MaxReaders; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(server.readersBusy(), InstanceServer::MaxReaders);

    int sent = 0;
    for (int i = 0; i < 12; ++i) {
        std::int32_t answer = 0;
        sent += sendToInstance(path, 1, "real.jpg", answer) && answer == 9 ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    stop = true;
    for (std::thread& t : drippers)
        t.join();
    loop.join();
    EXPECT_EQ(sent, 12);
    EXPECT_EQ(heard, 12);
}
