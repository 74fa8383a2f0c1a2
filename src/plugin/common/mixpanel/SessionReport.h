#pragma once
// One anonymous "Session Started" event per editor start, sent to the usage-analytics service only
// when the user allowed it on the usage-statistics screen or the send-data page, and only to a
// service a deployment has set (host and project token; both empty by default). It runs as one task
// on the default pool; nothing waits for it or looks at its outcome.

#include "plugin/common/http/HttpsClient.h"

#include <memory>
#include <string>

namespace oru::plugin_common::mixpanel {

// What the report needs of the application, the machine and the network.
class SessionReportContext
{
public:
    virtual ~SessionReportContext();

    // "Instrumentation"/"AllowSending" (false when missing) and "MixpanelSandbox".
    virtual bool allowSending() = 0;
    virtual bool useSandbox() = 0;
    // The service's host and the project's token ("AnalyticsServer", "AnalyticsToken" or
    // "AnalyticsSandboxToken"); empty when not set.
    virtual std::string serviceHost() = 0;
    virtual std::string projectToken(bool sandbox) = 0;
    virtual std::string productName() = 0;
    virtual std::string version() = 0;
    virtual std::string buildNumber() = 0;
    // "Photoshop", "Lightroom", "Standalone" or "unknown".
    virtual std::string applicationHost() = 0;
    // The per-user identifier, made and stored on first use.
    virtual std::string userId();
    virtual std::string platformName();
    virtual std::string osVersionName();
    virtual bool is64BitBuild();
    // The request, given up once the report is cancelled.
    virtual bool get(const std::string& host, const std::string& path, const std::string& query,
                     const http::HttpHeaders& headers);

    // Any thread, at a session's end: the request in flight gives up and none is begun after.
    void cancel() { _cancelled = true; }
    bool cancelled() const { return _cancelled; }

protected:
    http::CancelFlag _cancelled{false};
};

// Submits sendSessionReport to the default pool at priority 0 and returns at once.
void startSessionReport(const std::shared_ptr<SessionReportContext>& context);
void sendSessionReport(SessionReportContext& context);

// The event as compact JSON, and the query that carries it ("data=" Base64 "&ip=1").
std::string sessionEventJson(SessionReportContext& context, const std::string& token, const std::string& userId);
std::string sessionReportQuery(const std::string& json);

} // namespace oru::plugin_common::mixpanel
