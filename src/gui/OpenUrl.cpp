#include "gui/OpenUrl.h"

#include "debug/Log.h"

#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace oru::gui {

namespace {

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

} // namespace

text::FastString openUrlArgument(const text::FastString& url, bool isFile)
{
    std::string s = url.toStdString();
    if (s.empty() || s.find('\0') != std::string::npos)
        return {};
    if (isFile) {
        if (startsWithIgnoreCase(s, "file:"))
            return text::FastString(s);
        if (s[0] != '/') {
            // A relative path is taken from the working folder, as the opener would.
            char cwd[4096];
            if (!getcwd(cwd, sizeof cwd))
                return {};
            s = std::string(cwd) + "/" + s;
        }
        return text::FastString("file://" + encodePath(s));
    }
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return {};
    if (startsWithIgnoreCase(s, "http://") || startsWithIgnoreCase(s, "https://") ||
        startsWithIgnoreCase(s, "file:"))
        return text::FastString(s);
    return {};
}

bool openUrl(const text::FastString& url, bool isFile)
{
    const text::FastString arg = openUrlArgument(url, isFile);
    if (arg.empty()) {
        ORU_LOG(debug::LogWarning, "Refused to open '%*': only http, https and file URLs are opened") % url;
        return false;
    }
    std::string program("xdg-open");
    std::string argument = arg.toStdString();
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return false;
    // Reaped in the background so no zombie stays behind.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

} // namespace oru::gui
