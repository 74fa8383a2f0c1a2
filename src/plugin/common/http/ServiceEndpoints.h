#pragma once
// The hosts and project tokens of the web services, kept in one place. The tokens identify the
// analytics project in every report (they are not secrets), but log lines show them masked all the
// same, as they do the user's identifier.

#include <string>

namespace oru::plugin_common::http {

// The update service's host, its request path and the namespace of its request element.
extern const char* const UpdateServiceHost;
extern const char* const UpdateServicePath;
extern const char* const UpdateServiceNamespace;

extern const char* const AnalyticsHost;
extern const char* const AnalyticsPath;
extern const char* const AnalyticsProductionToken;
extern const char* const AnalyticsSandboxToken;

// The text with every occurrence of the tokens, and of the extra texts given, replaced by its first
// four characters and "...".
std::string maskIdentifiers(const std::string& text, const std::string& extra = std::string());

// A host name alone: letters, digits, '-' and '.', nothing that could change what a URL names.
bool isPlainHostName(const std::string& host);

} // namespace oru::plugin_common::http
