/*
 * Runs an update check as one pool task: startCheckForUpdate queues CheckForUpdate, which passes
 * through the daily gate to TryCheckForNewUpdate, and that posts a SOAP body and picks two texts
 * out of the XML reply. The context carries what the steps share: settings, clock, transport and
 * the cancel flag. Results come back through the two string references. The boolean beside them
 * says that the exchange succeeded, not that a newer version exists.
 */
#include "plugin/common/checkforupdate/CheckForUpdate.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "eos/PlatformQueries.h"
#include "plugin/common/http/ServiceEndpoints.h"
#include "text/Encode.h"
#include "thread/IThreadPool.h"
#include "thread/ThreadPool.h"
#include "time/Timestamp.h"
#include "xml/XmlDocument.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <limits>

namespace oru::plugin_common::checkforupdate {

namespace {

constexpr const char* ProductName = "Oru Collection 2018";
constexpr const char* BadFormat = "Xml document bad format";

// Thrown by readElement when a body gives an empty document. TryCheckForNewUpdate catches it and
// turns it into a plain false, so a malformed reply never reaches the asserting handlers of
// CheckForUpdate.
class XmlReadError : public std::exception
{
public:
    const char* what() const noexcept override { return BadFormat; }
};

// The first non-empty text of an element of that name, the node itself first, then its children in
// document order.
std::string findElementText(const xml::XmlDocument::NodeIterator& node, const std::string& name)
{
    if (!node.valid())
        return std::string();
    // A matching node ends the descent here, even with empty text. The caller's loop takes the
    // empty string as not found and moves on to the next sibling.
    if (node.name().toStdString() == name)
        return node.value().toStdString();
    for (xml::XmlDocument::NodeIterator child = node.firstChild(); child.valid(); ++child) {
        if (child.name().empty())
            continue; // text between elements
        std::string found = findElementText(child, name);
        if (!found.empty())
            return found;
    }
    return std::string();
}

// Each read parses the body anew, as a reply is read one element at a time.
std::string readElement(const std::string& body, const std::string& name)
{
    const xml::XmlDocument document = xml::XmlDocument::fromString(text::FastString(body));
    if (document.empty())
        throw XmlReadError();
    // A missing element gives an empty string, not an exception; only an empty document throws.
    return findElementText(document.root(), name);
}

} // namespace

UpdateCheckContext::~UpdateCheckContext() = default;

std::string UpdateCheckContext::platformName()
{
    return eos::platformName();
}

std::int64_t UpdateCheckContext::now()
{
    return time::Timestamp::now().value();
}

bool UpdateCheckContext::post(const std::string& host, const std::string& path, const std::string& query,
                              const std::string& body, const http::HttpHeaders& headers, std::string& response)
{
    // The flag goes in by address, so a cancel() from another thread can reach a request already
    // under way.
    return http::httpsPost(host, path, query, body, headers, response, &_cancelled);
}

std::string updateRequestBody(const std::string& serviceHost, const std::string& platform, const std::string& version,
                              const std::string& locale)
{
    // The product name goes in unescaped because it is a constant without markup characters; the
    // other texts vary at run time and are escaped.
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                       "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\""
                       " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
                       " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
                       "<soap:Body><FindUpdate xmlns=\"") +
           text::xmlEscape(http::updateServiceNamespace(serviceHost)) + "\"><product>" + ProductName + "</product><platform>" +
           text::xmlEscape(platform) + "</platform><version>" + text::xmlEscape(version) + "</version><locale>" +
           text::xmlEscape(locale) + "</locale><auto>true</auto></FindUpdate></soap:Body></soap:Envelope>";
}

std::int64_t parseLastCheck(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const size_t digits = i;
    // 64 bits: seconds since 1970 outgrow 32 bits in 2038.
    std::int64_t value = 0;
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max();
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const int d = text[i] - '0';
        // Saturates instead of overflowing. At 922337203685477580 a further 7 gives exactly the
        // 64-bit maximum, while a further 8 makes the bound 922337203685477579 and the result is
        // pinned to the limit, where later digits leave it.
        value = value > (limit - d) / 10 ? limit : value * 10 + d;
    }
    // Rejects a lone sign or empty text (no digit consumed) and anything after the digits: "-",
    // "12x" and "12 " all give 0.
    if (i == digits || i != text.size())
        return 0;
    return negative ? -value : value;
}

bool TryCheckForNewUpdate(UpdateCheckContext& context, std::string& downloadURL, std::string& newVersion)
{
    ORU_LOG(debug::LogInfo, "TryCheckForNewUpdate");
    // Read here as well as in the gate, so a direct call still honours the enabled switch and the
    // server setting.
    const UpdateCheckContext::Settings settings = context.readSettings();
    if (!settings.isEnabled)
        return false;
    const std::string& server = settings.server;
    if (server.empty()) {
        ORU_LOG(debug::LogInfo, "No update service is set: the check sends nothing");
        return false;
    }
    // The name becomes both the request's host and part of the XML namespace in the body, so it is
    // checked before either is built.
    if (!http::isPlainHostName(server)) {
        ORU_LOG(debug::LogWarning, "Ignoring update server '%*', which is not a host name") % server;
        return false;
    }
    const std::string body =
        updateRequestBody(server, context.platformName(), context.installedVersion(), context.languageCode());
    if (context.cancelled()) {
        ORU_LOG(debug::LogInfo, "Update check cancelled before its request");
        return false;
    }
    ORU_LOG(debug::LogDebug, "Contacting %* for check for update") % server;

    std::string response;
    if (!context.post(server, http::UpdateServicePath, std::string(),
                      body, {{"Content-Type", "text/xml; charset=utf-8"}}, response)) {
        // post() reports cancellation and failure alike as false; the flag tells them apart, so
        // that a cancelled check is not logged as a warning.
        if (context.cancelled())
            ORU_LOG(debug::LogInfo, "Update check cancelled while contacting %*") % server;
        else
            ORU_LOG(debug::LogWarning, "Invalid response while contacting check for update server %*") %
                server;
        return false;
    }
    ORU_LOG(debug::LogDebug, "Got response %*") % response;
    // An empty reply counts as a completed check: both output strings stay as they were, and the
    // gate records the time.
    if (response.empty())
        return true;
    try {
        downloadURL = readElement(response, "downloadURL");
        newVersion = readElement(response, "newVersion");
    } catch (const XmlReadError& e) {
        ORU_LOG(debug::LogError, "Could not read server response: %*") % e.what();
        return false;
    }
    return true;
}

bool TryCheckForNewUpdateIfNeeded(UpdateCheckContext& context, std::string& downloadURL, std::string& newVersion)
{
    ORU_LOG(debug::LogInfo, "TryCheckForNewUpdateIfNeeded");
    const UpdateCheckContext::Settings settings = context.readSettings();
    if (!settings.isEnabled)
        return false;
    // The stored seconds come from a file anyone may edit: clamped, so the milliseconds below and
    // the difference to now stay within 64 bits (4e15 s is far beyond any real date either way).
    constexpr std::int64_t LastCheckLimit = 4'000'000'000'000'000;
    const std::int64_t lastCheck =
        std::clamp<std::int64_t>(parseLastCheck(settings.lastCheck), -LastCheckLimit, LastCheckLimit);
    ORU_LOG(debug::LogDebug, "Last check for update: %*") % lastCheck;
    const std::int64_t now = context.now();
    // Compares milliseconds with stored seconds: a last check at 1000000 s lets the next one
    // through only once now exceeds 1086400000 ms; exactly one day is still too early. An
    // unreadable value parses as 0 and so counts as long overdue.
    if (now - lastCheck * 1000 <= OneDayMs)
        return false;
    ORU_LOG(debug::LogDebug, "Check for update requested");
    const bool result = TryCheckForNewUpdate(context, downloadURL, newVersion);
    // Stores the time taken before the request, cut to whole seconds. After a failure or
    // cancellation the old value stays, so the next call may try again at once.
    if (result)
        context.storeLastCheck(std::to_string(now / 1000));
    return result;
}

void CheckForUpdate(UpdateCheckContext& context, const CheckForUpdateCallback& callback)
{
    std::string downloadURL;
    std::string newVersion;
    bool found = false;
    try {
        found = TryCheckForNewUpdateIfNeeded(context, downloadURL, newVersion);
    } catch (const std::exception& e) {
        ORU_LOG(debug::LogError, "CheckForUpdate: Task terminated with an uncaught exception: %*") % e.what();
        ORU_ASSERT(false);
        return;
    } catch (...) {
        ORU_LOG(debug::LogError, "CheckForUpdate: Task terminated with an unkonwn uncaught exception");
        ORU_ASSERT(false);
        return;
    }
    // Also called with false when the gate declined, so the receiver hears of a check that sent
    // nothing.
    if (callback)
        callback(found, downloadURL, newVersion);
}

void startCheckForUpdate(const std::shared_ptr<UpdateCheckContext>& context, const CheckForUpdateCallback& callback)
{
    if (!context)
        return;
    // Named before it is queued, for the log of a session's end that finds it still running.
    util::SharedPtr<thread::IThreadPool> pool = thread::defaultThreadPool();
    // The lambda holds its own shared reference to the context, which keeps it alive for the task
    // even if the caller lets go.
    thread::TaskPtr task = pool->submit(
        util::Function0<void>([context, callback] { CheckForUpdate(*context, callback); }), 0, true);
    task->setName("update check");
    pool->start(task);
}

} // namespace oru::plugin_common::checkforupdate
