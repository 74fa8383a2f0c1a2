/*
 * Sends one HTTPS request per call through libcurl and blocks until a response, a failure or a
 * cancel ends it. The GET and POST helpers funnel into sendHttpsRequest, which assembles the URL
 * from its parts, configures a fresh easy handle and runs the transfer, while callbacks on the
 * calling thread gather the body and poll the cancel flag. Calls on different threads share the
 * routing, copied under a mutex, an atomic exchange counter and libcurl's one-time global set-up.
 */
#include "plugin/common/http/HttpsClient.h"

#include "debug/Log.h"

#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace oru::plugin_common::http {

namespace {

constexpr const char* UserAgent = "Oru Collection";
// Name resolution, connecting and the TLS handshake together; then the whole exchange, so that a
// server that answers a byte now and then cannot hold a pool thread for ever.
constexpr long ConnectTimeoutMs = 30000;
// This limit includes the connect phase: a connection that takes 20 s leaves 90 s for the request
// and the response.
constexpr long TimeoutMs = 110000;

std::atomic<unsigned> s_exchanges{0};
std::mutex s_routingMutex;
HttpsRouting s_routing;

// Must run before other libcurl use. Threads that arrive together wait in call_once until the
// first has finished the set-up.
void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Returns a copy, so a request keeps one consistent routing even if setHttpsRouting replaces it
// meanwhile, and the lock is not held during a transfer.
HttpsRouting routing()
{
    std::lock_guard<std::mutex> lock(s_routingMutex);
    return s_routing;
}

struct EasyDeleter
{
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter
{
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The flag tells a body refused for its length from other failures, since libcurl reports the
// refusal merely as a write error.
struct Body
{
    std::string bytes;
    bool tooLong = false;
};

// Called once per arriving chunk, so the limit is checked against the running total. With 10 bytes
// of room left, a 10-byte chunk is kept and an 11-byte one is refused whole.
size_t appendBody(char* data, size_t size, size_t count, void* user)
{
    auto* body = static_cast<Body*>(user);
    const size_t n = size * count;
    if (body->bytes.size() + n > MaxResponseBytes) {
        body->tooLong = true;
        return 0; // makes the transfer fail with a write error
    }
    body->bytes.append(data, n);
    return n;
}

// The URL from its parts: a host or path that is not what it claims to be cannot turn into
// another address.
std::string buildUrl(const std::string& host, int port, const std::string& path, const std::string& query)
{
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url)
        return std::string();
    const std::string portText = std::to_string(port);
    if (curl_url_set(url.get(), CURLUPART_SCHEME, "https", 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PORT, portText.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PATH, path.empty() ? "/" : path.c_str(), 0) != CURLUE_OK)
        return std::string();
    if (!query.empty() && curl_url_set(url.get(), CURLUPART_QUERY, query.c_str(), 0) != CURLUE_OK)
        return std::string();
    char* text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || !text)
        return std::string();
    std::string result = text;
    // The text belongs to libcurl's allocator, so it is copied first and released with curl_free.
    curl_free(text);
    return result;
}

// Called by the transfer about once a second even while nothing arrives: a non-zero answer ends it.
int checkCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* cancel = static_cast<const CancelFlag*>(user);
    return cancel && cancel->load() ? 1 : 0;
}

// Chooses the log wording only. The listed codes mean the exchange broke down on the receiving
// side; everything else counts as a send failure, including a time-out that strikes while the body
// is arriving.
bool isSendFailure(CURLcode code)
{
    switch (code) {
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return false;
    default:
        return true;
    }
}

} // namespace

// Every header ends with a newline, the last one too: A=1 and B=2 give "A: 1\nB: 2\n". No headers
// give an empty string.
std::string formatRequestHeaders(const HttpHeaders& headers)
{
    std::string block;
    for (const auto& [name, value] : headers)
        block += name + ": " + value + "\n";
    return block;
}

std::string objectName(const std::string& path, const std::string& query)
{
    return query.empty() ? path : path + "?" + query;
}

// Affects requests that have not yet taken their copy; transfers under way keep the old routing.
void setHttpsRouting(const HttpsRouting& newRouting)
{
    std::lock_guard<std::mutex> lock(s_routingMutex);
    s_routing = newRouting;
}

// Counts attempts, not successes: a request that fails during set-up is included, one cancelled
// before it began is not.
unsigned exchangesStarted()
{
    return s_exchanges.load();
}

// True means that a complete response arrived, whatever its status: a 404 returns true. On false,
// status and response are left untouched. A null cancel makes the request run until it finishes or
// times out; otherwise the flag must outlive the call.
bool sendHttpsRequest(const std::string& host, int port, const std::string& path, const std::string& query,
                      const HttpHeaders& headers, const std::string& verb, const std::string& body,
                      std::uint32_t& status, std::string& response, const CancelFlag* cancel)
{
    if (cancel && cancel->load()) {
        ORU_LOG(debug::LogInfo, "http-win: request to %* cancelled before it began") % host;
        return false;
    }
    ++s_exchanges;
    globalInit();
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) {
        ORU_LOG(debug::LogWarning, "http-win: cannot create hSession %*") % static_cast<int>(CURLE_FAILED_INIT);
        return false;
    }
    CURL* c = curl.get();

    CURLcode code = CURLE_OK;
    // Every option in the braces is applied before the loop looks at the results, so code ends up
    // with the last failure, not the first.
    for (CURLcode step : {curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, ConnectTimeoutMs),
                          curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, TimeoutMs)})
        if (step != CURLE_OK)
            code = step;
    if (code != CURLE_OK) {
        ORU_LOG(debug::LogWarning, "http-win: cannot set timeouts properties %*") % static_cast<int>(code);
        return false;
    }

    const std::string url = buildUrl(host, port, path, query);
    if (url.empty()) {
        ORU_LOG(debug::LogWarning, "http-win: cannot create hConnect %*") % static_cast<int>(CURLE_URL_MALFORMAT);
        return false;
    }

    const HttpsRouting route = routing();
    std::unique_ptr<curl_slist, ListDeleter> connectTo;
    // The append returns the head of the list, usually the same pointer as before. Releasing it
    // first keeps reset from freeing the list it is about to hold.
    for (const std::string& entry : route.connectTo)
        connectTo.reset(curl_slist_append(connectTo.release(), entry.c_str()));

    // CONNECT_TO changes where the connection goes, not the name in the URL, so the certificate is
    // still checked against the requested host. libcurl keeps a pointer to that list rather than a
    // copy, so it must live until the transfer ends. NOSIGNAL keeps time-outs from using signals,
    // which matters with several threads.
    for (CURLcode step :
         {curl_easy_setopt(c, CURLOPT_URL, url.c_str()), curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https"),
          curl_easy_setopt(c, CURLOPT_USERAGENT, UserAgent), curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L),
          curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L), curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L),
          route.caFile.empty() ? CURLE_OK : curl_easy_setopt(c, CURLOPT_CAINFO, route.caFile.c_str()),
          connectTo ? curl_easy_setopt(c, CURLOPT_CONNECT_TO, connectTo.get()) : CURLE_OK,
          // A transfer ended while its name lookup still runs (a cancel, the time-out) leaves the
          // lookup behind instead of waiting for it: with name servers that never answer, the
          // system's resolver can take minutes to give up.
          curl_easy_setopt(c, CURLOPT_QUICK_EXIT, 1L)})
        if (step != CURLE_OK)
            code = step;
    if (code != CURLE_OK) {
        ORU_LOG(debug::LogWarning, "http-win: cannot create hRequest %*") % static_cast<int>(code);
        return false;
    }
    // A redirect comes back as an ordinary response with its 3xx status, so the caller's headers
    // and body are not sent on to another address.
    if ((code = curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L)) != CURLE_OK) {
        ORU_LOG(debug::LogWarning, "http-win: cannot set option WINHTTP_DISABLE_REDIRECTS %*") % static_cast<int>(code);
        return false;
    }

    // The verb and the body. libcurl adds no body to a GET; a POST sends the bytes as they are.
    if (verb == "GET") {
        code = curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else {
        // The explicit size lets a body contain zero bytes. POSTFIELDS does not copy, so body must
        // stay unchanged until the transfer ends. Another verb, such as PUT, is sent like a POST
        // with only the method word replaced.
        code = curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        if (code == CURLE_OK)
            code = curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
        if (code == CURLE_OK && verb != "POST")
            code = curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, verb.c_str());
    }

    // Caller headers replace libcurl's own of the same name. Without a Content-Type here, a POST
    // goes out as application/x-www-form-urlencoded.
    std::unique_ptr<curl_slist, ListDeleter> headerList;
    for (const auto& [name, value] : headers)
        headerList.reset(curl_slist_append(headerList.release(), (name + ": " + value).c_str()));
    if (code == CURLE_OK && headerList)
        code = curl_easy_setopt(c, CURLOPT_HTTPHEADER, headerList.get());

    Body received;
    char errorText[CURL_ERROR_SIZE] = {0};
    if (code == CURLE_OK)
        code = curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &appendBody);
    if (code == CURLE_OK)
        code = curl_easy_setopt(c, CURLOPT_WRITEDATA, &received);
    if (code == CURLE_OK)
        code = curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    // libcurl leaves the progress callback uncalled unless NOPROGRESS is switched off, so without
    // that last step a cancel would go unnoticed.
    if (code == CURLE_OK && cancel) {
        code = curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &checkCancel);
        if (code == CURLE_OK)
            code = curl_easy_setopt(c, CURLOPT_XFERINFODATA, cancel);
        if (code == CURLE_OK)
            code = curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }
    if (code == CURLE_OK)
        code = curl_easy_perform(c);

    // Set-up failures since the verb was chosen land here too. The order of the tests matters: an
    // overlong body ends in a write error, which isSendFailure would report as a failure to send.
    if (code != CURLE_OK) {
        if (code == CURLE_ABORTED_BY_CALLBACK)
            ORU_LOG(debug::LogInfo, "http-win: request to %* cancelled") % host;
        else if (received.tooLong)
            ORU_LOG(debug::LogWarning, "http-win: could not read data %*") % static_cast<int>(code);
        else if (isSendFailure(code))
            ORU_LOG(debug::LogWarning, "http-win: cannot call WinHttpSendRequest %*") % static_cast<int>(code);
        else
            ORU_LOG(debug::LogWarning, "http-win: unable to receive valid response %*") % static_cast<int>(code);
        if (errorText[0])
            ORU_LOG(debug::LogDebug, "http-win: %*") % errorText;
        return false;
    }
    long statusCode = 0;
    if ((code = curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &statusCode)) != CURLE_OK) {
        ORU_LOG(debug::LogWarning, "http-win: unable to retrieve status code %*") % static_cast<int>(code);
        return false;
    }
    status = static_cast<std::uint32_t>(statusCode);
    // Handed over only now, so a partly received body never reaches the caller.
    response = std::move(received.bytes);
    return true;
}

// Stricter than sendHttpsRequest: a 404 gives false, yet response then holds the server's error
// body.
bool httpsPost(const std::string& host, const std::string& path, const std::string& query,
               const std::string& body, const HttpHeaders& headers, std::string& response,
               const CancelFlag* cancel)
{
    std::uint32_t status = 0;
    return sendHttpsRequest(host, 443, path, query, headers, "POST", body, status, response, cancel) &&
           status >= 200 && status <= 299;
}

// The body is received and thrown away, but the size limit still applies, so an overlong one makes
// the call fail.
bool httpsGet(const std::string& host, const std::string& path, const std::string& query,
              const HttpHeaders& headers, const CancelFlag* cancel)
{
    std::uint32_t status = 0;
    std::string dropped;
    return sendHttpsRequest(host, 443, path, query, headers, "GET", std::string(), status, dropped, cancel) &&
           status >= 200 && status <= 299;
}

// Takes no cancel flag, so the call can last until the overall time-out.
bool httpsPostUrl(const std::string& url, const std::string& body, const HttpHeaders& headers, std::string& response)
{
    globalInit();
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    // With no flags set, a URL lacking a scheme is a parse error instead of being given a default
    // one.
    CURLUcode code = parsed ? curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) : CURLUE_OUT_OF_MEMORY;
    if (code != CURLUE_OK) {
        ORU_LOG(debug::LogError, "http-win: cannot parse url %*") % static_cast<int>(code);
        return false;
    }
    // A part the URL does not have, such as a query, yields an empty string, which buildUrl
    // accepts for path and query. curl_free does nothing for null.
    auto part = [&parsed](CURLUPart which) {
        char* text = nullptr;
        std::string result;
        if (curl_url_get(parsed.get(), which, &text, 0) == CURLUE_OK && text)
            result = text;
        curl_free(text);
        return result;
    };
    const std::string scheme = part(CURLUPART_SCHEME);
    if (scheme != "https") {
        ORU_LOG(debug::LogError, "http-win: only HTTPS urls are supported %*") % scheme;
        return false;
    }
    std::uint32_t status = 0;
    return sendHttpsRequest(part(CURLUPART_HOST), 443, part(CURLUPART_PATH), part(CURLUPART_QUERY), headers, "POST",
                            body, status, response) &&
           status >= 200 && status <= 299;
}

} // namespace oru::plugin_common::http
