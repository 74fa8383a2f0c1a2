#include "plugin/common/http/HttpsClient.h"
#include "plugin/common/http/ServiceEndpoints.h"

#include "LocalTlsServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

namespace oru::plugin_common::http {
namespace {

const std::string Host = "updates.test";

class HttpsClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.ok()) << "the local TLS server did not start";
        setHttpsRouting({server.caFile(), {server.connectTo(Host)}});
    }
    void TearDown() override { setHttpsRouting({}); }

    std::string onlyRequest()
    {
        const std::vector<std::string> requests = server.requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? std::string() : requests.front();
    }

    oru::testing::LocalTlsServer server{Host};
};

TEST(HttpsHeaders, BlockIsInNameOrderWithLineFeedsOnly)
{
    HttpHeaders headers;
    headers["X-Later"] = "2";
    headers["Content-Type"] = "text/xml";
    EXPECT_EQ(formatRequestHeaders(headers), "Content-Type: text/xml\nX-Later: 2\n");
    EXPECT_EQ(formatRequestHeaders({}), "");
    EXPECT_EQ(objectName("/a", ""), "/a");
    EXPECT_EQ(objectName("/a", "b=1"), "/a?b=1");
}

TEST_F(HttpsClientTest, PostSendsBodyAndSortedHeadersAndReturnsTheReply)
{
    server.setReply(200, "<answer/>");
    HttpHeaders headers;
    headers["X-Zulu"] = "z";
    headers["X-Alpha"] = "a";
    std::string response = "old";
    ASSERT_TRUE(httpsPost(Host, "/svc/check.asmx", "", "<body/>", headers, response));
    EXPECT_EQ(response, "<answer/>");

    const std::string request = onlyRequest();
    EXPECT_EQ(request.rfind("POST /svc/check.asmx HTTP/1.1\r\n", 0), 0u) << request;
    const size_t alpha = request.find("X-Alpha: a\r\n");
    const size_t zulu = request.find("X-Zulu: z\r\n");
    ASSERT_NE(alpha, std::string::npos);
    ASSERT_NE(zulu, std::string::npos);
    EXPECT_LT(alpha, zulu);
    EXPECT_NE(request.find("User-Agent: Oru Collection\r\n"), std::string::npos);
    EXPECT_EQ(request.substr(request.size() - 7), "<body/>");
}

TEST_F(HttpsClientTest, GetCarriesTheQueryAndNoBody)
{
    ASSERT_TRUE(httpsGet(Host, "/track/", "data=eyJ9+/=&ip=1", {}));
    const std::string request = onlyRequest();
    EXPECT_EQ(request.rfind("GET /track/?data=eyJ9+/=&ip=1 HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_EQ(request.substr(request.size() - 4), "\r\n\r\n");
}

TEST_F(HttpsClientTest, StatusOutsideTwoHundredsFailsWithTheBodyRead)
{
    for (int status : {404, 500}) {
        server.setReply(status, "not here");
        std::string response;
        EXPECT_FALSE(httpsPost(Host, "/x", "", "", {}, response)) << status;
        EXPECT_EQ(response, "not here") << status;
    }
}

TEST_F(HttpsClientTest, RedirectIsNotFollowed)
{
    server.setReply(302, "moved", "Location: https://" + Host + "/elsewhere\r\n");
    std::string response;
    EXPECT_FALSE(httpsPost(Host, "/x", "", "", {}, response));
    EXPECT_EQ(response, "moved");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpsClientTest, WholeLongBodyArrives)
{
    std::string body(200000, 'v');
    for (size_t i = 0; i < body.size(); i += 97)
        body[i] = static_cast<char>('a' + i % 26);
    server.setReply(200, body);
    std::string response;
    ASSERT_TRUE(httpsPost(Host, "/x", "", "", {}, response));
    EXPECT_EQ(response, body);
}

TEST_F(HttpsClientTest, UrlFormRefusesPlainHttpAndAlwaysUsesPort443)
{
    std::string response = "kept";
    EXPECT_FALSE(httpsPostUrl("http://" + Host + "/x", "b", {}, response));
    EXPECT_FALSE(httpsPostUrl("file:///etc/passwd", "b", {}, response));
    EXPECT_EQ(response, "kept");
    EXPECT_TRUE(server.requests().empty());

    server.setReply(200, "ok");
    // The routing only knows port 443: the request reaches the server only when 8443 is ignored.
    ASSERT_TRUE(httpsPostUrl("https://" + Host + ":8443/path?q=1", "b", {}, response));
    EXPECT_EQ(response, "ok");
    EXPECT_EQ(onlyRequest().rfind("POST /path?q=1 HTTP/1.1\r\n", 0), 0u);
}

TEST_F(HttpsClientTest, CertificateChecksStayOn)
{
    // The server's certificate does not name this host.
    setHttpsRouting({server.caFile(), {server.connectTo("other.test")}});
    std::string response = "kept";
    EXPECT_FALSE(httpsPost("other.test", "/x", "", "", {}, response));
    EXPECT_EQ(response, "kept");

    // Nor is its authority one the client trusts without being told.
    setHttpsRouting({std::string(), {server.connectTo(Host)}});
    EXPECT_FALSE(httpsPost(Host, "/x", "", "", {}, response));
    EXPECT_EQ(response, "kept");
}

TEST_F(HttpsClientTest, HostThatIsNotAHostNameIsNotContacted)
{
    std::string response;
    EXPECT_FALSE(httpsPost("evil.test/x?y=", "/x", "", "", {}, response));
    EXPECT_FALSE(httpsPost("user@" + Host, "/x", "", "", {}, response));
    EXPECT_TRUE(server.requests().empty());
}

// A server that holds its client (accepting and saying nothing, or answering a byte now and then)
// holds a request only until its caller gives it up: the request then fails at once, whatever
// phase it was in. One asked for after that is not begun.
TEST_F(HttpsClientTest, ARequestHeldByItsServerEndsOnceCancelled)
{
    using Behaviour = oru::testing::LocalTlsServer::Behaviour;
    for (const Behaviour behaviour : {Behaviour::Silent, Behaviour::Trickle}) {
        SCOPED_TRACE(behaviour == Behaviour::Silent ? "silent" : "trickling");
        server.setBehaviour(behaviour);
        const int acceptedBefore = server.accepted();
        const std::size_t requestsBefore = server.requests().size();
        CancelFlag cancel{false};
        std::promise<bool> answer;
        std::thread client([&] { answer.set_value(httpsGet(Host, "/track/", "data=x", {}, &cancel)); });
        // The request is held: accepted, and for the trickling server read, before it is given up.
        auto held = [&] {
            return server.accepted() > acceptedBefore &&
                   (behaviour == Behaviour::Silent || server.requests().size() > requestsBefore);
        };
        for (int i = 0; i < 6000 && !held(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(held());
        cancel = true;
        std::future<bool> ended = answer.get_future();
        // Bounded only so that a request that ignores its flag fails the test instead of hanging it.
        const bool endedInTime = ended.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        if (!endedInTime)
            server.stop();
        client.join();
        EXPECT_TRUE(endedInTime) << "the cancelled request went on";
        EXPECT_FALSE(ended.get());
    }

    const unsigned exchanges = exchangesStarted();
    const int accepted = server.accepted();
    const CancelFlag cancelled{true};
    std::string response = "kept";
    EXPECT_FALSE(httpsPost(Host, "/x", "", "b", {}, response, &cancelled));
    EXPECT_EQ(response, "kept");
    EXPECT_EQ(exchangesStarted(), exchanges);
    EXPECT_EQ(server.accepted(), accepted);
}

// The name server of the silent network: the descriptor of its socket in the child that runs there.
constexpr const char* SilentNameServerVariable = "ORU_TEST_SILENT_NAME_SERVER_FD";
// The child's answers when this system's lookups never reach a name server (no DNS in its hosts
// line), and when it gives no namespaces to a test.
constexpr int NoNameServerAsked = 77;
constexpr int NoNamespace = 78;
// Where the child finds the name server's socket.
constexpr int SilentNameServerFd = 200;

bool writeWhole(const char* path, const char* text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t n = ::write(fd, text, std::strlen(text));
    ::close(fd);
    return n == static_cast<ssize_t>(std::strlen(text));
}

// In the forked child, before it runs anything else: a network of its own with only loopback, a
// resolver configuration naming 127.0.0.1, and a socket there that takes every query and never
// answers (the lookups last minutes: 30 s a try, five tries). Only system calls, on strings made
// before the fork. Answers the socket, -1 when this system gives no such namespaces.
int enterSilentNetwork(const char* resolverFile, const char* uidMap, const char* gidMap)
{
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) != 0)
        return -1;
    writeWhole("/proc/self/setgroups", "deny");
    if (!writeWhole("/proc/self/uid_map", uidMap) || !writeWhole("/proc/self/gid_map", gidMap))
        return -1;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(resolverFile, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
        return -1;
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq loopback{};
    std::strcpy(loopback.ifr_name, "lo");
    if (control < 0 || ::ioctl(control, SIOCGIFFLAGS, &loopback) != 0)
        return -1;
    loopback.ifr_flags |= IFF_UP;
    if (::ioctl(control, SIOCSIFFLAGS, &loopback) != 0)
        return -1;
    ::close(control);
    const int server = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return -1;
    return server;
}

// A name server that never answers (a VPN that is down, a firewalled resolver) holds a request
// still looking up its server's name only until the request is given up. Runs in a child process
// in a network of its own (the part below, which is skipped in the test program's own run).
TEST(HttpsClientSilentNameServer, ARequestStillLookingUpItsServerEndsOnceCancelled)
{
    char folder[] = "/tmp/oru_silent_dns_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string resolverFile = std::string(folder) + "/resolv.conf";
    std::ofstream(resolverFile) << "nameserver 127.0.0.1\noptions timeout:30 attempts:5\n";
    const std::string uidMap = "0 " + std::to_string(::getuid()) + " 1";
    const std::string gidMap = "0 " + std::to_string(::getgid()) + " 1";
    const std::string self = "/proc/self/exe";
    const std::string filter = "--gtest_filter=HttpsClientSilentNameServer.InsideTheSilentNetwork";
    // The child's own run of the test program: no shard, no report file of the parent's.
    std::vector<std::string> environment{std::string(SilentNameServerVariable) + "=" +
                                         std::to_string(SilentNameServerFd)};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "GTEST_", 6) != 0 &&
            std::strncmp(*e, SilentNameServerVariable, std::strlen(SilentNameServerVariable)) != 0)
            environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char* const argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()), nullptr};

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int server = enterSilentNetwork(resolverFile.c_str(), uidMap.c_str(), gidMap.c_str());
        if (server < 0 || ::dup2(server, SilentNameServerFd) < 0)
            ::_exit(NoNamespace);
        ::execve(self.c_str(), argv, envp.data());
        ::_exit(127);
    }
    // Bounded only so that a request that waits for the lookup fails the test instead of hanging it.
    const int childEnd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    pollfd end{childEnd, POLLIN, 0};
    int polled = -1;
    while (childEnd >= 0 && (polled = ::poll(&end, 1, 120 * 1000)) < 0 && errno == EINTR) {
    }
    const bool endedInTime = polled == 1;
    if (!endedInTime)
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (childEnd >= 0)
        ::close(childEnd);
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
    ASSERT_TRUE(endedInTime) << "the child in the silent network did not end";
    ASSERT_TRUE(WIFEXITED(status)) << "the child in the silent network died by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == NoNamespace)
        GTEST_SKIP() << "this system gives a test no network namespace of its own";
    if (WEXITSTATUS(status) == NoNameServerAsked)
        GTEST_SKIP() << "this system's lookups ask no name server";
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "the request in the silent network failed its checks (see its output)";
}

TEST(HttpsClientSilentNameServer, InsideTheSilentNetwork)
{
    const char* fdText = std::getenv(SilentNameServerVariable);
    if (!fdText)
        GTEST_SKIP() << "runs in the child that the test above starts in a network of its own";
    const int server = std::atoi(fdText);
    ASSERT_EQ(server, SilentNameServerFd);
    // The lookup is for the server itself, not for a proxy's name.
    for (const char* proxy : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(proxy);
    setHttpsRouting({});

    CancelFlag cancel{false};
    std::promise<bool> answer;
    std::future<bool> ended = answer.get_future();
    std::thread client([&] { answer.set_value(httpsGet("updates.test", "/track/", "data=x", {}, &cancel)); });
    pollfd query{server, POLLIN, 0};
    // The resolver has asked; bounded only so that a lookup that never asks ends the test.
    bool asked = false;
    for (int i = 0; i < 600 && !asked; ++i) {
        asked = ::poll(&query, 1, 100) == 1;
        if (!asked && ended.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            break;
    }
    if (!asked) {
        client.join();
        std::_Exit(NoNameServerAsked);
    }
    cancel = true;
    const bool endedInTime = ended.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!endedInTime) {
        ADD_FAILURE() << "the cancelled request waited for its name lookup";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    client.join();
    EXPECT_FALSE(ended.get());
}

TEST(ServiceEndpoints, MaskingAndHostNames)
{
    const std::string token = "0123456789abcdef0123456789abcdef";
    const std::string text = "{\"token\":\"" + token + "\",\"id\":\"1b4e28ba-2fa1\"}";
    const std::string masked = maskIdentifiers(text, {token, "1b4e28ba-2fa1"});
    EXPECT_EQ(masked.find(token), std::string::npos);
    EXPECT_EQ(masked.find("1b4e28ba-2fa1"), std::string::npos);
    EXPECT_NE(masked.find("\"1b4e...\""), std::string::npos) << masked;

    EXPECT_TRUE(isPlainHostName("updates.ferrow.com"));
    for (const char* bad : {"", "a/b", "a@b", "a:443", "-a", "a b", "a?b"})
        EXPECT_FALSE(isPlainHostName(bad)) << bad;
}

} // namespace
} // namespace oru::plugin_common::http
