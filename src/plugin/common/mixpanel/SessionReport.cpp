/*
 * Builds one usage event as JSON and sends it as an HTTPS GET from a task on the default pool.
 * startSessionReport queues sendSessionReport, which checks permission, host, token and
 * cancellation in turn before it asks the context for the user's identifier and hands it the
 * finished query. The context supplies these inputs and makes the request through virtual methods,
 * so a subclass can replace them. Its cancel flag is shared between the pool task and the thread
 * that ends the session.
 */
#include "plugin/common/mixpanel/SessionReport.h"

#include "debug/Log.h"
#include "eos/PlatformQueries.h"
#include "plugin/common/http/ServiceEndpoints.h"
#include "plugin/common/io/FerrowUserID.h"
#include "text/Encode.h"
#include "text/JsonParser.h"
#include "thread/IThreadPool.h"
#include "thread/ThreadPool.h"

namespace oru::plugin_common::mixpanel {

using text::FastString;
using text::JsonNode;

SessionReportContext::~SessionReportContext() = default;

std::string SessionReportContext::userId()
{
    return FerrowUserID().get();
}

std::string SessionReportContext::platformName()
{
    return eos::platformName();
}

std::string SessionReportContext::osVersionName()
{
    return eos::osVersionName();
}

// Tells the bitness of this binary, not of the system: a 32-bit build on a 64-bit system has
// 4-byte pointers and gives false.
bool SessionReportContext::is64BitBuild()
{
    return sizeof(void*) == 8;
}

bool SessionReportContext::get(const std::string& host, const std::string& path, const std::string& query,
                               const http::HttpHeaders& headers)
{
    // The request gets the flag's address, not its value, so a later cancel() can reach it; the
    // context has to outlive the call.
    return http::httpsGet(host, path, query, headers, &_cancelled);
}

std::string sessionEventJson(SessionReportContext& context, const std::string& token, const std::string& userId)
{
    auto text = [](const std::string& s) { return JsonNode(JsonNode::String, FastString(s)); };
    JsonNode properties;
    properties.setMember("token", text(token));
    properties.setMember("distinct_id", text(userId));
    properties.setMember("Platform", text(context.platformName()));
    properties.setMember("OS Version", text(context.osVersionName()));
    properties.setMember("Architecture", text(context.is64BitBuild() ? "64bit" : "32bit"));
    properties.setMember("Plugin Name", text(context.productName()));
    // Version "1.2" with build number "34" is reported as "1.2(34)".
    properties.setMember("Plugin Version", text(context.version() + "(" + context.buildNumber() + ")"));
    properties.setMember("Application Host", text(context.applicationHost()));
    JsonNode event;
    event.setMember("event", text("Session Started"));
    event.setMember("properties", properties);
    return event.toString().toStdString();
}

std::string sessionReportQuery(const std::string& json)
{
    return "data=" + text::base64Encode(json.data(), json.size()).toStdString() + "&ip=1";
}

void sendSessionReport(SessionReportContext& context)
{
    if (!context.allowSending()) {
        // The log, not standard output: that belongs to the host, whose own lines it would break.
        ORU_LOG(debug::LogInfo, "Mixpanel Analytics have not been enabled");
        return;
    }
    const std::string host = context.serviceHost();
    // The sandbox setting selects the token only; the host is the same either way.
    const std::string token = context.projectToken(context.useSandbox());
    if (host.empty() || token.empty()) {
        ORU_LOG(debug::LogInfo, "No usage-statistics service is set: nothing is sent");
        return;
    }
    if (!http::isPlainHostName(host)) {
        ORU_LOG(debug::LogWarning, "Ignoring usage-statistics server '%*', which is not a host name") % host;
        return;
    }
    // Comes before userId(), which may make and store an identifier: a report cancelled while
    // still queued does not cause one to be created.
    if (context.cancelled()) {
        ORU_LOG(debug::LogInfo, "Usage report cancelled before its request");
        return;
    }
    const std::string userId = context.userId();
    const std::string json = sessionEventJson(context, token, userId);
    // The project token and the user's identifier stay out of the log.
    ORU_LOG(debug::LogDebug, "Sending metrics json: %*") % http::maskIdentifiers(json, {token, userId});
    context.get(host, http::AnalyticsPath, sessionReportQuery(json), http::HttpHeaders());
}

void startSessionReport(const std::shared_ptr<SessionReportContext>& context)
{
    if (!context)
        return;
    // Named before it is queued, for the log of a session's end that finds it still running.
    util::SharedPtr<thread::IThreadPool> pool = thread::defaultThreadPool();
    // The task captures the shared pointer by value, which keeps the context alive until the task
    // is done, even if the caller has dropped its own reference.
    thread::TaskPtr task =
        pool->submit(util::Function0<void>([context] { sendSessionReport(*context); }), 0, true);
    task->setName("usage report");
    pool->start(task);
}

} // namespace oru::plugin_common::mixpanel
