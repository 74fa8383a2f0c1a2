/*
 * Keeps one process-wide table of prefixes and their URIs behind a mutex: learnNamespaces fills
 * it, learnedNamespace copies an entry out under the same lock.
 */
#include "metadata/XmpNamespaces.h"

#include <map>
#include <mutex>

namespace oru::metadata {

namespace {

constexpr std::size_t kMaxLearnedNamespaces = 10000;

std::mutex& learnedMutex()
{
    static std::mutex m;
    return m;
}
std::map<std::string, std::string>& learned()
{
    static std::map<std::string, std::string> namespaces;
    return namespaces;
}

} // namespace

void learnNamespaces(const std::vector<std::pair<std::string, std::string>>& namespaces)
{
    std::lock_guard<std::mutex> lock(learnedMutex());
    // Pairs with an empty prefix or URI are passed over, and so is every pair once the table is
    // full.
    for (const auto& [prefix, uri] : namespaces)
        if (!prefix.empty() && !uri.empty() && learned().size() < kMaxLearnedNamespaces)
            learned().emplace(prefix, uri);
}

bool learnedNamespace(const std::string& prefix, std::string& uri)
{
    std::lock_guard<std::mutex> lock(learnedMutex());
    const auto it = learned().find(prefix);
    if (it == learned().end())
        return false;
    // Written only on a hit: a miss leaves the caller's string as it was.
    uri = it->second;
    return true;
}

std::string prefixOf(const std::string& name)
{
    size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(0, colon);
}

} // namespace oru::metadata
