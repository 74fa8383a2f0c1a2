#pragma once

// The namespaces that read packets brought in, by prefix, for writing their properties back: the
// helper that read them is gone by then.

#include <string>
#include <utility>
#include <vector>

namespace oru::metadata {

// Keeps each prefix's first URI; bounded, since a hostile file names a thousand and many files more.
void learnNamespaces(const std::vector<std::pair<std::string, std::string>>& namespaces);
// The URI a packet gave `prefix`; false when none did.
bool learnedNamespace(const std::string& prefix, std::string& uri);
// "dc" of "dc:title"; a name without a prefix is its own.
std::string prefixOf(const std::string& name);

} // namespace oru::metadata
