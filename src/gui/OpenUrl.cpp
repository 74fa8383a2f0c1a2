/*
 * Turns an address or a path into one checked argument and starts an external opener program with
 * it. Only http and https addresses and existing local files get through, the files rewritten as
 * percent-encoded file URIs. A refused input is logged and returns false without calling the
 * failure handler; the handler hears of an opener that cannot be started or that ends badly. The
 * second case is found on a detached thread that waits for the process, so the handler can run on
 * another thread than the caller's and is kept behind a mutex.
 */
#include "gui/OpenUrl.h"

#include "debug/Log.h"
#include "eos/Spawn.h"
#include "text/Encode.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace oru::gui {

namespace {

// Only s is lowered, and only its ASCII letters, so the prefix must be given in lower case.
bool startsWithIgnoreCase(const std::string& s, const char* prefix)
{
    for (size_t i = 0; prefix[i]; ++i) {
        if (i >= s.size())
            return false;
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// Percent-encodes what a path may hold but a URL may not.
std::string encodePath(const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The bytes are read as unsigned so that the shift gives a table index from 0 to 15. A space
    // (0x20) becomes "%20", and a percent sign becomes "%25", so decoding gives the same path
    // back.
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The local path of a file URL ("file:///p", "file://localhost/p", "file:/p"), percent-decoded;
// empty for another host, a bad escape or a decoded NUL.
std::string pathOfFileUrl(const std::string& url)
{
    // The caller has already matched "file:", so there are at least five characters to skip.
    std::string rest = url.substr(5); // after "file:"
    if (rest.rfind("//", 0) == 0) {
        const size_t slash = rest.find('/', 2);
        if (slash == std::string::npos)
            return {};
        const std::string host = rest.substr(2, slash - 2);
        if (!host.empty() && !(host.size() == 9 && startsWithIgnoreCase(host, "localhost")))
            return {};
        rest = rest.substr(slash);
    }
    if (rest.empty() || rest[0] != '/')
        return {};
    std::string out;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            out += rest[i];
            continue;
        }
        // Both digits must exist, so a "%4" at the end is refused.
        if (i + 2 >= rest.size())
            return {};
        const int hi = text::hexDigitValue(rest[i + 1]), lo = text::hexDigitValue(rest[i + 2]);
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
            return {};
        out += char(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// The file URI of an existing local file or folder, or empty.
text::FastString existingFileUri(std::string path)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return {};
    if (path[0] != '/') {
        // A relative path is taken from the working folder, as the opener would.
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            return {};
        path = std::string(cwd) + "/" + path;
    }
    std::error_code ec;
    // With the error code overload a path that cannot be examined counts as missing instead of
    // throwing.
    if (!std::filesystem::exists(path, ec))
        return {};
    return text::FastString("file://" + encodePath(path));
}

std::string& openerProgram()
{
    static std::string s_program = "xdg-open";
    return s_program;
}

std::mutex& failureMutex()
{
    static std::mutex s_mutex;
    return s_mutex;
}

UrlFailureHandler& failureHandler()
{
    static UrlFailureHandler s_handler;
    return s_handler;
}

void reportFailure(const text::FastString& url)
{
    // The handler is copied under the lock and called outside it, so it may itself call
    // setUrlFailureHandler() without locking the mutex twice.
    UrlFailureHandler handler;
    {
        std::lock_guard<std::mutex> lock(failureMutex());
        handler = failureHandler();
    }
    if (!handler.empty())
        handler(url);
}

} // namespace

void setUrlFailureHandler(const UrlFailureHandler& handler)
{
    std::lock_guard<std::mutex> lock(failureMutex());
    failureHandler() = handler;
}

void setUrlOpener(const text::FastString& program)
{
    openerProgram() = program.empty() ? std::string("xdg-open") : program.toStdString();
}

text::FastString urlOpener()
{
    return text::FastString(openerProgram());
}

text::FastString openUrlArgument(const text::FastString& url, bool isFile)
{
    const std::string s = url.toStdString();
    if (s.empty() || s.find('\0') != std::string::npos)
        return {};
    // The scheme is tested before isFile, so a file URL is decoded whichever way the flag is set.
    if (startsWithIgnoreCase(s, "file:")) {
        const std::string path = pathOfFileUrl(s);
        return path.empty() ? text::FastString() : existingFileUri(path);
    }
    if (isFile)
        return existingFileUri(s);
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return {};
    if (startsWithIgnoreCase(s, "http://") || startsWithIgnoreCase(s, "https://"))
        return text::FastString(s);
    return {};
}

bool openUrl(const text::FastString& url, bool isFile)
{
    const text::FastString arg = openUrlArgument(url, isFile);
    if (arg.empty()) {
        ORU_LOG(debug::LogWarning, "Refused to open '%*': only http and https addresses and existing files are opened") %
            url;
        return false;
    }
    std::string program = openerProgram();
    std::string argument = arg.toStdString();
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (eos::spawnWithStandardStreams(&pid, argv) != 0) {
        ORU_LOG(debug::LogWarning, "The opener '%1' could not be started for '%2'") % text::FastString(program) % arg;
        reportFailure(url);
        return false;
    }
    // Reaped in the background so no zombie stays behind; a browser may keep the opener waiting
    // for as long as it runs. Its failure status means nothing took the address.
    try {
        // Everything is captured by value because the thread can outlive this call.
        std::thread([pid, url, program] {
            int status = 0;
            if (waitpid(pid, &status, 0) != pid)
                return;
            // The exit status has a meaning only after a normal exit, so that is tested first; an
            // opener ended by a signal counts as failed.
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                ORU_LOG(debug::LogWarning, "The opener '%1' could not open '%2'") %
                    text::FastString(program) % url;
                reportFailure(url);
            }
        }).detach();
    } catch (const std::system_error& e) {
        // The opener runs all the same; only its failure would go unheard.
        ORU_LOG(debug::LogWarning, "The system refused the thread that waits for the opener of '%1' (%2)") %
            url % text::FastString(e.what());
    }
    // True means that the opener was started, not that the address was opened.
    return true;
}

} // namespace oru::gui
