#include "plugin/common/http/ServiceEndpoints.h"

#include <cctype>

namespace oru::plugin_common::http {

// Deployment values: the installer's build replaces them for another service or project.
const char* const UpdateServiceHost = "updates.ferrow.com";
const char* const UpdateServicePath = "/CheckForUpdates/WSCheckForUpdates.asmx";
const char* const UpdateServiceNamespace = "http://updates.ferrow.com/CheckForUpdates";

const char* const AnalyticsHost = "api.mixpanel.com";
const char* const AnalyticsPath = "/track/";
const char* const AnalyticsProductionToken = "3f6c1e0a9b2d4c7e8f105a6b7c8d9e0f";
const char* const AnalyticsSandboxToken = "a1b2c3d4e5f60718293a4b5c6d7e8f90";

namespace {

void maskAll(std::string& text, const std::string& secret)
{
    if (secret.size() < 8)
        return;
    const std::string masked = secret.substr(0, 4) + "...";
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + masked.size()))
        text.replace(at, secret.size(), masked);
}

} // namespace

std::string maskIdentifiers(const std::string& text, const std::string& extra)
{
    std::string result = text;
    maskAll(result, AnalyticsProductionToken);
    maskAll(result, AnalyticsSandboxToken);
    if (!extra.empty())
        maskAll(result, extra);
    return result;
}

bool isPlainHostName(const std::string& host)
{
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-')
        return false;
    for (unsigned char c : host)
        if (!std::isalnum(c) && c != '-' && c != '.')
            return false;
    return true;
}

} // namespace oru::plugin_common::http
