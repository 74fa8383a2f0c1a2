/*
 * Drives the update check through a context that answers from memory and records what it was
 * asked, so request, gate and stored date can be checked without a network.
 * TryCheckForNewUpdateIfNeeded returns whether a check was made and completed, while
 * CheckForUpdate hands its result to a callback. A completed check stores the current time in
 * whole seconds; a failed, skipped or cancelled one stores nothing. One test swaps the canned
 * answer for the real HTTPS client and a local TLS server.
 */
#include "plugin/common/checkforupdate/CheckForUpdate.h"
#include "plugin/common/http/ServiceEndpoints.h"

#include "LocalTlsServer.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace oru::plugin_common::checkforupdate {
namespace {

// A day and a bit after the epoch of these tests, in whole seconds.
constexpr std::int64_t NowMs = 1700000000LL * 1000;

// A test service's host: a deployment sets it as "Server".
const char* const Server = "updates.test";

class FakeContext : public UpdateCheckContext
{
public:
    // Default settings have no server, and without one nothing is sent, so the tests that expect a
    // request need this.
    FakeContext() { settings.server = Server; }

    Settings settings;
    std::int64_t nowMs = NowMs;
    // False makes post report a failed exchange, whatever reply holds.
    bool answer = true;
    std::string reply;
    bool throwOnRead = false;

    // Each post appends one entry to all three lists, so equal indexes belong to the same request
    // and the size is the number of requests.
    std::vector<std::string> hosts;
    std::vector<std::string> bodies;
    std::vector<http::HttpHeaders> headers;
    std::vector<std::string> stored;

    Settings readSettings() override
    {
        // Lets a test raise an exception inside the check, as opposed to a failure reported by a
        // false return value.
        if (throwOnRead)
            throw std::runtime_error("disk on fire");
        return settings;
    }
    void storeLastCheck(const std::string& seconds) override { stored.push_back(seconds); }
    std::string installedVersion() override { return "2.1.0.5"; }
    std::string languageCode() override { return "en"; }
    std::string platformName() override { return "LINUX"; }
    std::int64_t now() override { return nowMs; }
    bool post(const std::string& host, const std::string& path, const std::string& query, const std::string& body,
              const http::HttpHeaders& h, std::string& response) override
    {
        // Checked on every faked request, so each test that sends also verifies the path. EXPECT
        // is needed here because ASSERT returns without a value and would not compile in a bool
        // function.
        EXPECT_EQ(path, "/CheckForUpdates/WSCheckForUpdates.asmx");
        EXPECT_EQ(query, "");
        hosts.push_back(host);
        bodies.push_back(body);
        headers.push_back(h);
        response = reply;
        return answer;
    }
};

TEST(UpdateRequest, BodyIsTheSoapEnvelopeWithEscapedArguments)
{
    EXPECT_EQ(updateRequestBody(Server, "LINUX", "2.1.0.5", "en"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
              "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\""
              " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
              " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
              "<soap:Body><FindUpdate xmlns=\"" +
                  std::string("http://updates.test/CheckForUpdates") +
                  "\"><product>Oru Collection 2018</product><platform>LINUX</platform>"
                  "<version>2.1.0.5</version><locale>en</locale><auto>true</auto></FindUpdate></soap:Body>"
                  "</soap:Envelope>");
    // This version tries to close its own element and open another. Escaped, it stays plain text
    // inside the version element.
    const std::string hostile = updateRequestBody(Server, "LINUX", "1</version><x>&", "en");
    EXPECT_NE(hostile.find("<version>1&lt;/version&gt;&lt;x&gt;&amp;</version>"), std::string::npos) << hostile;
}

TEST(UpdateRequest, LastCheckParsing)
{
    // Leading spaces and a sign are accepted, but anything after the digits turns the whole text
    // into 0, so "12abc" is not read as 12. A number too large for 64 bits becomes the largest
    // value instead of wrapping.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"0", 0},           {"  1700000000", 1700000000}, {"+12", 12}, {"-5", -5}, {"12abc", 0}, {"", 0},
        {"abc", 0},         {"4102444800", 4102444800LL}, // 2100: past 32 bits
        {"99999999999999999999999", INT64_MAX}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(parseLastCheck(text), value) << text;
}

TEST(UpdateCheck, OnceADayGate)
{
    struct Case
    {
        const char* name;
        std::string lastCheck;
        std::int64_t now;
        bool requested;
    };
    // The stored date is in seconds and the clock in milliseconds, hence the division: 1700000000
    // - 86400 = 1699913600.
    const std::int64_t dayAgo = NowMs / 1000 - 86400;
    // The gate opens only when more than 86400000 ms have passed: exactly that many is too early,
    // one more is enough. A date in the future also keeps it shut. For the clamped rows,
    // 9300000000000000 s times 1000 is 9.3e18, just above the 64-bit limit of about 9.22e18.
    const Case cases[] = {
        {"exactly one day", std::to_string(dayAgo), NowMs, false},
        {"one millisecond more", std::to_string(dayAgo), NowMs + 1, true},
        {"in the future", std::to_string(NowMs / 1000 + 60), NowMs, false},
        {"letters after digits read as 0", std::to_string(NowMs / 1000) + "x", NowMs, true},
        // Beyond 32 bits: a clamped reading would check at every start.
        {"after 2038", "4102444800", 4102444800LL * 1000 + 5000, false},
        // Beyond what milliseconds hold in 64 bits: clamped, never an overflow.
        {"far future", "9300000000000000", NowMs, false},
        {"largest number", "99999999999999999999999", NowMs, false},
        {"far past", "-9300000000000000", NowMs, true},
        {"smallest number", "-99999999999999999999999", NowMs, true},
    };
    for (const Case& c : cases) {
        FakeContext context;
        context.settings.lastCheck = c.lastCheck;
        context.nowMs = c.now;
        context.reply = "<r><downloadURL>https://d.test/x</downloadURL><newVersion>2.2</newVersion></r>";
        std::string url, version;
        // The reply is well formed in every row, so a false result can only come from the gate.
        EXPECT_EQ(TryCheckForNewUpdateIfNeeded(context, url, version), c.requested) << c.name;
        EXPECT_EQ(context.bodies.size(), c.requested ? 1u : 0u) << c.name;
        // The stored time drops the milliseconds: NowMs + 1 is stored as "1700000000".
        EXPECT_EQ(context.stored, c.requested ? std::vector<std::string>{std::to_string(c.now / 1000)}
                                              : std::vector<std::string>{})
            << c.name;
    }
}

TEST(UpdateCheck, DisabledSendsNothingAndReportsFalse)
{
    FakeContext context;
    context.settings.isEnabled = false;
    std::vector<bool> results;
    CheckForUpdate(context, [&](bool found, const std::string&, const std::string&) { results.push_back(found); });
    // Comparing the whole vector also proves that the callback ran exactly once, even though
    // nothing was checked.
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_TRUE(context.bodies.empty());
    EXPECT_TRUE(context.stored.empty());
}

// A check that a session's end cancelled before its task ran sends nothing and moves no date.
TEST(UpdateCheck, CancelledBeforeItsRequestSendsNothing)
{
    FakeContext context;
    context.cancel();
    std::vector<bool> results;
    CheckForUpdate(context,
                   [&](bool found, const std::string&, const std::string&) { results.push_back(found); });
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_TRUE(context.bodies.empty());
    EXPECT_TRUE(context.stored.empty());
}

TEST(UpdateCheck, ReplyIsSearchedAnywhereAndStoredAfterSuccess)
{
    FakeContext context;
    // The version comes before the URL here, the reverse of the other replies, and both sit deep
    // in the envelope beside an XML comment, so neither order nor depth may matter.
    context.reply = "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"s\"><soap:Body><FindUpdateResponse>"
                    "<!-- c --><FindUpdateResult><newVersion>2.2.0.7</newVersion>"
                    "<downloadURL>https://downloads.test/setup</downloadURL></FindUpdateResult>"
                    "</FindUpdateResponse></soap:Body></soap:Envelope>";
    std::vector<std::string> got;
    CheckForUpdate(context, [&](bool found, const std::string& url, const std::string& version) {
        got = {found ? "found" : "none", url, version};
    });
    EXPECT_EQ(got, (std::vector<std::string>{"found", "https://downloads.test/setup", "2.2.0.7"}));
    ASSERT_EQ(context.hosts.size(), 1u);
    EXPECT_EQ(context.hosts[0], Server);
    EXPECT_EQ(context.headers[0], (http::HttpHeaders{{"Content-Type", "text/xml; charset=utf-8"}}));
    EXPECT_EQ(context.stored.size(), 1u);
}

TEST(UpdateCheck, EmptyOrPartialRepliesAreSuccessfulChecksThatFindNothing)
{
    // True means the check completed, not that an update exists. An empty reply is therefore not
    // treated as malformed XML, and the date moves on in both cases.
    for (const char* reply : {"", "<r><downloadURL>https://d.test/x</downloadURL><newVersion></newVersion></r>"}) {
        FakeContext context;
        context.reply = reply;
        std::string url, version;
        EXPECT_TRUE(TryCheckForNewUpdateIfNeeded(context, url, version)) << reply;
        EXPECT_TRUE(version.empty()) << reply;
        EXPECT_EQ(context.stored.size(), 1u) << reply;
    }
}

TEST(UpdateCheck, FailuresLeaveLastCheckAlone)
{
    test::TestLogWriter log;
    FakeContext notXml;
    // The exchange itself succeeds, but text that is not XML fails the check, unlike an empty
    // reply. The date stays put, so the gate does not hold back the next attempt.
    notXml.reply = "Service Unavailable";
    std::string url, version;
    EXPECT_FALSE(TryCheckForNewUpdateIfNeeded(notXml, url, version));
    EXPECT_TRUE(notXml.stored.empty());
    EXPECT_EQ(log.countContaining("Could not read server response: Xml document bad format"), 1u);

    // Here the exchange fails before there is a reply to parse, which logs a different message.
    FakeContext refused;
    refused.answer = false;
    EXPECT_FALSE(TryCheckForNewUpdateIfNeeded(refused, url, version));
    EXPECT_TRUE(refused.stored.empty());
    EXPECT_EQ(log.countContaining("Invalid response while contacting check for update server"), 1u);
}

TEST(UpdateCheck, ServerSettingMustBeAHostName)
{
    FakeContext named;
    named.settings.server = "updates.example.test";
    FakeContext hostile;
    // The slash and question mark would spill into the path and query of the request, so the
    // setting is refused before post is called.
    hostile.settings.server = "evil.test/x?";
    std::string url, version;
    TryCheckForNewUpdate(named, url, version);
    TryCheckForNewUpdate(hostile, url, version);
    EXPECT_EQ(named.hosts, std::vector<std::string>{"updates.example.test"});
    EXPECT_TRUE(hostile.hosts.empty());
}

// The default "Server" is empty: the check sends nothing, finds nothing and tries again next time.
TEST(UpdateCheck, WithoutAServerNothingIsSent)
{
    FakeContext context;
    // Replaces the settings made by the constructor, which had filled in a server.
    context.settings = UpdateCheckContext::Settings();
    std::vector<bool> results;
    CheckForUpdate(context, [&](bool found, const std::string&, const std::string&) { results.push_back(found); });
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_TRUE(context.hosts.empty());
    EXPECT_TRUE(context.stored.empty());
}

// The real client against a service on this machine with its own certificate authority.
class ThroughTheClient : public FakeContext
{
public:
    bool post(const std::string& host, const std::string& path, const std::string& query, const std::string& body,
              const http::HttpHeaders& h, std::string& response) override
    {
        // The qualified call skips the fake's post, so hosts, bodies and headers stay empty and
        // the test has to look at the server's own record of requests.
        return UpdateCheckContext::post(host, path, query, body, h, response);
    }
};

TEST(UpdateCheck, ReachesALocalServiceThroughTheHttpsClient)
{
    oru::testing::LocalTlsServer server(Server);
    ASSERT_TRUE(server.ok());
    // Must be in place before the check: it leads the test host name to the local server and
    // supplies the authority file its certificate is verified against.
    http::setHttpsRouting({server.caFile(), {server.connectTo(Server)}});
    server.setReply(200, "<r><downloadURL>https://d.test/x</downloadURL><newVersion>2.2</newVersion></r>");
    // The counter may already include exchanges from earlier tests, so only the difference is
    // compared.
    const unsigned before = http::exchangesStarted();
    ThroughTheClient context;
    std::vector<std::string> got;
    CheckForUpdate(context, [&](bool found, const std::string& url, const std::string& version) {
        got = {found ? "found" : "none", url, version};
    });
    EXPECT_EQ(got, (std::vector<std::string>{"found", "https://d.test/x", "2.2"}));
    ASSERT_EQ(server.requests().size(), 1u);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(server.requests()[0].rfind("POST /CheckForUpdates/WSCheckForUpdates.asmx HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(http::exchangesStarted(), before + 1);

    // The defaults: no server, so the client is never called.
    ThroughTheClient unset;
    unset.settings.server.clear();
    CheckForUpdate(unset, [](bool, const std::string&, const std::string&) {});
    EXPECT_EQ(server.requests().size(), 1u);
    // An unchanged counter shows that no exchange was even attempted, which the server's request
    // list alone could not tell.
    EXPECT_EQ(http::exchangesStarted(), before + 1);
    // Clears the routing so that later tests in this process do not inherit it.
    http::setHttpsRouting({});
}

TEST(UpdateCheck, ExceptionsAreLoggedAndTheCallbackIsNotCalled)
{
    test::TestLogWriter log;
    FakeContext context;
    context.throwOnRead = true;
    bool called = false;
    CheckForUpdate(context, [&](bool, const std::string&, const std::string&) { called = true; });
    // Unlike the disabled and cancelled checks, which report false, an exception ends the task
    // with a log line and no callback, so a caller cannot count on being called back.
    EXPECT_FALSE(called);
    EXPECT_EQ(log.countContaining("CheckForUpdate: Task terminated with an uncaught exception: disk on fire"), 1u);
}

} // namespace
} // namespace oru::plugin_common::checkforupdate
