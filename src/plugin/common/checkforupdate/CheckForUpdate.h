#pragma once
// Asks an update service, at most once a day, whether a newer version of the product
// family exists. The exchange runs as one task on the default pool; the answer goes to a callback on
// that pool thread. Its state ("Checkforupdate" of the family's shared configuration) is reached
// through UpdateCheckContext, which the application implements. Its host ("Server") is empty unless a
// deployment sets it, and while it is empty nothing is sent.

#include "plugin/common/http/HttpsClient.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace oru::plugin_common::checkforupdate {

// found, download address, new version (both may be empty); called on the pool thread.
using CheckForUpdateCallback = std::function<void(bool, const std::string&, const std::string&)>;

constexpr std::int64_t OneDayMs = 86400LL * 1000;

// What the check needs of the application and the network.
class UpdateCheckContext
{
public:
    struct Settings
    {
        bool isEnabled = true;
        std::string lastCheck = "0";
        // Empty: no update service, no request.
        std::string server;
    };

    virtual ~UpdateCheckContext();

    // "IsEnabled", "LastCheck" and "Server", read afresh from the shared configuration.
    virtual Settings readSettings() = 0;
    // Stores "LastCheck" alone: the file is read again under its lock and only this key changes,
    // so whatever else changed meanwhile (the user's consent, an accepted licence) stays.
    virtual void storeLastCheck(const std::string& seconds) = 0;
    // The installed version of the family ("Installer"/"Version"), empty when absent.
    virtual std::string installedVersion() = 0;
    virtual std::string languageCode() = 0;
    virtual std::string platformName();
    // Milliseconds since 1970-01-01 UTC.
    virtual std::int64_t now();
    // The request, given up once the check is cancelled.
    virtual bool post(const std::string& host, const std::string& path, const std::string& query,
                      const std::string& body, const http::HttpHeaders& headers, std::string& response);

    // Any thread, at a session's end: the request in flight gives up and none is begun after. The
    // answer is not the user's work, and nothing should wait for a server that does not answer.
    void cancel() { _cancelled = true; }
    bool cancelled() const { return _cancelled; }

protected:
    http::CancelFlag _cancelled{false};
};

// Submits CheckForUpdate to the default pool at priority 0 and returns at once.
void startCheckForUpdate(const std::shared_ptr<UpdateCheckContext>& context, const CheckForUpdateCallback& callback);
// The task: the gated check, then the callback with its outcome. Anything thrown is logged and the
// callback is then not called.
void CheckForUpdate(UpdateCheckContext& context, const CheckForUpdateCallback& callback);
// The once-a-day gate around TryCheckForNewUpdate; "LastCheck" moves on only after a success.
bool TryCheckForNewUpdateIfNeeded(UpdateCheckContext& context, std::string& downloadURL, std::string& newVersion);
// One request and its reply.
bool TryCheckForNewUpdate(UpdateCheckContext& context, std::string& downloadURL, std::string& newVersion);

// The SOAP request to the service on that host; the texts are XML-escaped.
std::string updateRequestBody(const std::string& serviceHost, const std::string& platform, const std::string& version,
                              const std::string& locale);
// "LastCheck" as whole seconds; anything but an optional sign and digits (blanks before them
// allowed) reads as 0.
std::int64_t parseLastCheck(const std::string& text);

} // namespace oru::plugin_common::checkforupdate
