#pragma once
// The fixed parts of the web services' requests. Their hosts and the analytics project's tokens are
// settings of the family's shared configuration, empty unless a deployment sets them: the product
// itself runs no such service, and with them empty nothing is sent. The tokens identify the project
// in every report (they are not secrets), but log lines show them masked all the same, as they do
// the user's identifier.

#include <string>
#include <vector>

namespace oru::plugin_common::http {

// The update service's request path; its request element's namespace is made from its host.
extern const char* const UpdateServicePath;
std::string updateServiceNamespace(const std::string& host);

extern const char* const AnalyticsPath;

// The text with every occurrence of the given texts replaced by its first four characters and "...";
// texts shorter than eight characters are left alone.
std::string maskIdentifiers(const std::string& text, const std::vector<std::string>& secrets);

// A host name alone: letters, digits, '-' and '.', nothing that could change what a URL names.
bool isPlainHostName(const std::string& host);

} // namespace oru::plugin_common::http
