#pragma once

// Rebuilds an XMP packet that the XMP toolkit refuses from the properties that can be read, so one
// bad or repeated property does not take the whole packet (rating, labels, lens...) with it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace oru::metadata {

struct XmpRepair
{
    // One rdf:Description holding what was kept; empty when nothing could be kept.
    std::string packet;
    // What was left out, each as "name (repeated)" or "name (unreadable)".
    std::vector<std::string> dropped;
    // Prefixes used without a declaration and read as the namespaces `knownNamespace` gave.
    std::vector<std::string> assumed;
};

// `parses` says whether the toolkit reads a packet. A repeated property keeps its first readable
// occurrence (a repeat of another value is named as left out); a property that the toolkit cannot
// read on its own is left out; an element holding two containers keeps its first. A prefix the
// packet never declares is read as the namespace `knownNamespace` gives for it (empty: none).
XmpRepair repairXmpPacket(const std::string& text, const std::function<bool(const std::string&)>& parses,
                          const std::function<std::string(const std::string&)>& knownNamespace = {});

// The packet with namespace URIs that some writers are known to misspell replaced by the right
// ones, so their properties land in the schema that readers know (the Microsoft Photo rating, for
// one, is written without the URI's final slash). The URIs replaced go to `fixed`.
std::string fixMisspeltNamespaces(const std::string& text, std::vector<std::string>* fixed = nullptr);

} // namespace oru::metadata
