#include "plugin/common/http/HttpsClient.h"
#include "plugin/common/http/ServiceEndpoints.h"

#include "LocalTlsServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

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
