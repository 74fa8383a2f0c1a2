/*
 * Checks what sendSessionReport sends and when it stays silent. It asks a context for consent,
 * service host, token and product data, builds a JSON event, encodes it in Base64 as a query and
 * passes that to the context's get(). The fake context answers from public fields and records the
 * request, so a test sets fields, sends and inspects the lists. One test passes the request on to
 * the real client and a local TLS server.
 */
#include "plugin/common/mixpanel/SessionReport.h"
#include "plugin/common/http/ServiceEndpoints.h"

#include "LocalTlsServer.h"
#include "support/TestLogWriter.h"
#include "text/Encode.h"
#include "text/FastString.h"

#include <gtest/gtest.h>

namespace oru::plugin_common::mixpanel {
namespace {

// A test service's values: a deployment sets them in the shared configuration.
const char* const Host = "analytics.test";
const char* const Token = "0123456789abcdef0123456789abcdef";
const char* const SandboxToken = "fedcba9876543210fedcba9876543210";

class FakeContext : public SessionReportContext
{
public:
    bool allow = true;
    bool sandbox = false;
    std::string host = Host;
    std::string token = Token;
    std::string sandboxToken = SandboxToken;
    std::vector<std::string> hosts, paths, queries;

    bool allowSending() override { return allow; }
    bool useSandbox() override { return sandbox; }
    std::string serviceHost() override { return host; }
    // Both tokens have recognisable, different values, so the token found in an event tells which
    // of the two was asked for.
    std::string projectToken(bool s) override { return s ? sandboxToken : token; }
    std::string productName() override { return "Tonvale 2"; }
    std::string version() override { return "5.0.1.61"; }
    std::string buildNumber() override { return "61"; }
    std::string applicationHost() override { return "Standalone"; }
    std::string userId() override { return "1b4e28ba-2fa1-41d2-883f-0016d3cca427"; }
    std::string platformName() override { return "LINUX"; }
    std::string osVersionName() override { return "Debian GNU/Linux 12 (bookworm) (6.1.0)"; }
    bool is64BitBuild() override { return true; }
    // Records the three parts of the request at the same index and reports success; nothing leaves
    // the process.
    bool get(const std::string& host, const std::string& path, const std::string& query,
             const http::HttpHeaders& headers) override
    {
        EXPECT_TRUE(headers.empty());
        hosts.push_back(host);
        paths.push_back(path);
        queries.push_back(query);
        return true;
    }
};

// Prefix "data=" and suffix "&ip=1" are five characters each, so the payload starts at 5 and is
// ten shorter than the query: the 18 characters of "data=YWJjZA==&ip=1" leave the 8 of "YWJjZA==".
// The checks are EXPECT because a function that returns a value cannot use ASSERT.
std::string decodedEvent(const std::string& query)
{
    EXPECT_EQ(query.rfind("data=", 0), 0u);
    EXPECT_EQ(query.substr(query.size() - 5), "&ip=1");
    text::FastString json;
    EXPECT_TRUE(text::base64DecodeToString(text::FastString(query.substr(5, query.size() - 10)), json));
    return json.toStdString();
}

TEST(SessionReport, QueryCarriesTheExactEvent)
{
    FakeContext context;
    sendSessionReport(context);
    ASSERT_EQ(context.queries.size(), 1u);
    EXPECT_EQ(context.hosts[0], Host);
    EXPECT_EQ(context.paths[0], "/track/");
    EXPECT_EQ(decodedEvent(context.queries[0]),
              std::string("{\"event\":\"Session Started\",\"properties\":{\"token\":\"") + Token +
                  "\",\"distinct_id\":\"1b4e28ba-2fa1-41d2-883f-0016d3cca427\",\"Platform\":\"LINUX\","
                  "\"OS Version\":\"Debian GNU/Linux 12 (bookworm) (6.1.0)\",\"Architecture\":\"64bit\","
                  "\"Plugin Name\":\"Tonvale 2\",\"Plugin Version\":\"5.0.1.61(61)\","
                  "\"Application Host\":\"Standalone\"}}");
}

TEST(SessionReport, SandboxChoosesTheOtherToken)
{
    FakeContext context;
    context.sandbox = true;
    sendSessionReport(context);
    ASSERT_EQ(context.queries.size(), 1u);
    EXPECT_NE(decodedEvent(context.queries[0]).find(SandboxToken), std::string::npos);
}

TEST(SessionReport, PaddingIsSentAsItIs)
{
    // One and two bytes past a multiple of three.
    EXPECT_EQ(sessionReportQuery("abcd"), "data=YWJjZA==&ip=1");
    // Five bytes are one group of three and a rest of two, which makes eight characters with one
    // "=" at the end. The sign goes into the query without percent encoding.
    EXPECT_EQ(sessionReportQuery("abcde"), "data=YWJjZGU=&ip=1");
}

// The refusal is a line of the log: standard output is the host's, and a text without a line end
// there runs into the host's next line.
TEST(SessionReport, WithoutConsentNothingIsSentAndTheLogSaysSo)
{
    test::TestLogWriter log;
    FakeContext context;
    context.allow = false;
    ::testing::internal::CaptureStdout();
    // The capture is open only around this call, so the empty text checked next speaks for the
    // report alone.
    sendSessionReport(context);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(log.countContaining("Mixpanel Analytics have not been enabled"), 1u);
    EXPECT_TRUE(context.queries.empty());
}

// A report that a session's end cancelled before its task ran sends nothing.
TEST(SessionReport, CancelledBeforeItsRequestSendsNothing)
{
    FakeContext context;
    // Cancelled while consent, host and token are all in place, so the cancellation is the only
    // thing that can hold the report back.
    context.cancel();
    sendSessionReport(context);
    EXPECT_TRUE(context.queries.empty());
}

// With the defaults (no host, no token) even a yes sends nothing; a host that is not a plain host
// name is refused too.
TEST(SessionReport, WithoutAServiceNothingIsSentEvenAfterAYes)
{
    struct Case
    {
        const char* host;
        const char* token;
        bool sandbox;
    };
    // Each row leaves out or spoils at least one part of the service. The host with a slash and a
    // question mark would otherwise bring its own path and query into the address.
    const Case cases[] = {
        {"", "", false}, {"", Token, false}, {Host, "", false},
        {"evil.test/x?y=", Token, false}, {Host, Token, true}, // sandbox chosen, its token empty
    };
    for (const Case& c : cases) {
        FakeContext context;
        context.host = c.host;
        context.token = c.token;
        context.sandbox = c.sandbox;
        // Cleared for each row, so the last one has a normal token but none for the sandbox it
        // chose: the normal token must not step in.
        context.sandboxToken.clear();
        sendSessionReport(context);
        EXPECT_TRUE(context.queries.empty()) << c.host << " " << c.token;
    }
}

// The real client against a service on this machine with its own certificate authority.
class ThroughTheClient : public FakeContext
{
public:
    bool get(const std::string& host, const std::string& path, const std::string& query,
             const http::HttpHeaders& headers) override
    {
        // The qualified call skips the recording of FakeContext and runs the base class's own
        // request. The recorded lists stay empty here, and the server's list is the evidence
        // instead.
        return SessionReportContext::get(host, path, query, headers);
    }
};

TEST(SessionReport, ReachesALocalServiceOnlyWhenSetAndAllowed)
{
    oru::testing::LocalTlsServer server(Host);
    ASSERT_TRUE(server.ok());
    // Sends connections for the test host to the local server and names the certificate authority
    // to check it against. The setting is global to the process, so the test's last line puts back
    // an empty one.
    http::setHttpsRouting({server.caFile(), {server.connectTo(Host)}});
    server.setReply(200, "1");
    // The counter covers the whole process, so only its difference counts. It also shows a request
    // that was started but did not reach the server.
    const unsigned before = http::exchangesStarted();

    // The two silent contexts go first, while the server's list is still empty; after the allowed
    // one a stray request would be harder to tell apart.
    ThroughTheClient refused;
    refused.allow = false;
    sendSessionReport(refused);
    ThroughTheClient unset;
    unset.host.clear();
    unset.token.clear();
    sendSessionReport(unset);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(http::exchangesStarted(), before);

    ThroughTheClient allowed;
    sendSessionReport(allowed);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].rfind("GET /track/?data=", 0), 0u) << server.requests()[0];
    EXPECT_EQ(http::exchangesStarted(), before + 1);
    http::setHttpsRouting({});
}

TEST(SessionReport, LogLineShowsNeitherTokenNorUserId)
{
    test::TestLogWriter log;
    FakeContext context;
    sendSessionReport(context);
    // Without this check the loop below would also pass if the event were not logged at all.
    ASSERT_EQ(log.countContaining("Sending metrics json: "), 1u);
    for (const test::LogRecord& record : log.records()) {
        EXPECT_EQ(record.text.find(Token), std::string::npos) << record.text;
        EXPECT_EQ(record.text.find("1b4e28ba-2fa1-41d2-883f-0016d3cca427"), std::string::npos) << record.text;
    }
}

} // namespace
} // namespace oru::plugin_common::mixpanel
