#pragma once
// One blocking HTTPS request per call, on port 443 only, with certificate and host-name checks on,
// no redirects followed and no state kept between calls. Callers run it on pool threads: it may
// block up to its time-out, which bounds the whole exchange (a server that trickles its answer
// holds it no longer), or until the caller's cancel flag is set. No exception leaves for a network
// or HTTP failure; the calls answer false and log why.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace oru::plugin_common::http {

// Sent in the byte order of their names, whatever the order they were added in.
using HttpHeaders = std::map<std::string, std::string>;

// The whole body is kept up to this size; a longer reply fails rather than growing without bound.
constexpr std::size_t MaxResponseBytes = 4 * 1024 * 1024;

// Set by whoever no longer wants the answer (a session that ends): a request in flight gives up
// within about a second, in every phase (its server's name still being looked up included), and one
// asked for once it is set is not begun; both answer false.
using CancelFlag = std::atomic<bool>;

// True for a 2xx status; the body arrives in response also for other statuses, and response keeps
// what it held when the exchange itself fails.
bool httpsPost(const std::string& host, const std::string& path, const std::string& query,
               const std::string& body, const HttpHeaders& headers, std::string& response,
               const CancelFlag* cancel = nullptr);
// The body sent is empty; the one received is read and dropped.
bool httpsGet(const std::string& host, const std::string& path, const std::string& query,
              const HttpHeaders& headers, const CancelFlag* cancel = nullptr);
// An absolute https:// URL (any other scheme is refused before anything is sent); a port in it is
// ignored.
bool httpsPostUrl(const std::string& url, const std::string& body, const HttpHeaders& headers, std::string& response);

// How many exchanges were begun in this process, for tests that prove nothing was sent.
unsigned exchangesStarted();

// The shared worker: true when the exchange went through, whatever the status.
bool sendHttpsRequest(const std::string& host, int port, const std::string& path, const std::string& query,
                      const HttpHeaders& headers, const std::string& verb, const std::string& body,
                      std::uint32_t& status, std::string& response, const CancelFlag* cancel = nullptr);
// "Name: value\n" per header in map order.
std::string formatRequestHeaders(const HttpHeaders& headers);
// The path followed by "?" and the query unless the query is empty.
std::string objectName(const std::string& path, const std::string& query);

// Where requests really go, for tests that serve on this machine: trust this CA file besides the
// system's, and connect "host:443" to another address ("host:443:127.0.0.1:port" entries). Checks
// stay on. Empty settings restore the defaults.
struct HttpsRouting
{
    std::string caFile;
    std::vector<std::string> connectTo;
};
void setHttpsRouting(const HttpsRouting& routing);

} // namespace oru::plugin_common::http
