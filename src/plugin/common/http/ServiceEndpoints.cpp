/*
 * Supplies the web services' fixed request paths and pure string helpers, which keep no state, to
 * mask identifiers and check host names.
 */
#include "plugin/common/http/ServiceEndpoints.h"

#include <cctype>

namespace oru::plugin_common::http {

const char* const UpdateServicePath = "/CheckForUpdates/WSCheckForUpdates.asmx";
const char* const AnalyticsPath = "/track/";

std::string updateServiceNamespace(const std::string& host)
{
    return "http://" + host + "/CheckForUpdates";
}

namespace {

void maskAll(std::string& text, const std::string& secret)
{
    if (secret.size() < 8)
        return;
    const std::string masked = secret.substr(0, 4) + "...";
    // The search resumes behind the inserted mask, so replaced text is not scanned again:
    // "abcdefgh" becomes the seven characters "abcd...".
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + masked.size()))
        text.replace(at, secret.size(), masked);
}

} // namespace

std::string maskIdentifiers(const std::string& text, const std::vector<std::string>& secrets)
{
    std::string result = text;
    // Secrets are masked in list order, so one that contains an earlier one no longer matches
    // whole.
    for (const std::string& secret : secrets)
        maskAll(result, secret);
    return result;
}

bool isPlainHostName(const std::string& host)
{
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-')
        return false;
    // Unsigned, because std::isalnum is undefined for negative values; ':' and '/' fail here, so
    // no port or path passes.
    for (unsigned char c : host)
        if (!std::isalnum(c) && c != '-' && c != '.')
            return false;
    return true;
}

} // namespace oru::plugin_common::http
