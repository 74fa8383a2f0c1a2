#include "eos/PlatformQueries.h"

#include "debug/Log.h"
#include "filesystem/FSOperations.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <vector>

extern char** environ;

namespace oru::eos {

using text::FastString;

namespace {

int s_markerFd = -1;
std::mutex s_markerMutex;

// $XDG_RUNTIME_DIR when it is ours and private, else a private folder of our own under /tmp.
std::string runtimeFolder()
{
    const uid_t uid = ::getuid();
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && dir[0] == '/') {
        struct stat st;
        if (::stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0)
            return dir;
    }
    // Anyone may make this name first: only a real folder of ours that nobody else may enter will do.
    const std::string own = "/tmp/oru-runtime-" + std::to_string(uid);
    ::mkdir(own.c_str(), 0700);
    struct stat st;
    if (::lstat(own.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
        (st.st_mode & 07777) == 0700)
        return own;
    return std::string();
}

std::string markerName(const FastString& identifier)
{
    std::string name = "UniqueAppID-";
    for (char c : identifier.toStdString())
        name += std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' ? c : '_';
    return name + ".lock";
}

// The part of the user's locale name before '.', '@': "de_DE" of "de_DE.UTF-8".
std::string localeName()
{
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(var); v && *v) {
            std::string s = v;
            s = s.substr(0, s.find_first_of(".@"));
            return s == "C" || s == "POSIX" ? std::string() : s;
        }
    return std::string();
}

std::string localeInfo(nl_item item)
{
    const std::string name = localeName();
    if (name.empty())
        return std::string();
    locale_t loc = ::newlocale(LC_ALL_MASK, (name + ".UTF-8").c_str(), nullptr);
    if (!loc)
        loc = ::newlocale(LC_ALL_MASK, name.c_str(), nullptr);
    if (!loc)
        return std::string();
    std::string result = ::nl_langinfo_l(item, loc);
    ::freelocale(loc);
    return result;
}

bool isHttpAddress(const std::string& s)
{
    return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0;
}

} // namespace

std::string uniqueAppMarkerPath(const FastString& identifier)
{
    const std::string folder = runtimeFolder();
    return folder.empty() ? std::string() : folder + "/" + markerName(identifier);
}

std::string uniqueAppMarkerPath(const FastString& identifier, const FastString& settingsFolder)
{
    if (settingsFolder.empty())
        return uniqueAppMarkerPath(identifier);
    std::string folder = settingsFolder.toStdString();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder + "/" + markerName(identifier);
}

bool isUniqueAppInstance(const FastString& identifier, const FastString& settingsFolder)
{
    std::lock_guard<std::mutex> lock(s_markerMutex);
    if (s_markerFd >= 0)
        return true;
    if (!settingsFolder.empty()) {
        try {
            if (!filesystem::exists(settingsFolder))
                filesystem::createDirectories(settingsFolder);
        } catch (const filesystem::FSException&) {
        }
    }
    const std::string path = uniqueAppMarkerPath(identifier, settingsFolder);
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        // Without a marker nobody can be told apart; go on as the first instance. With a settings
        // folder that is one that cannot hold a file, so no settings can be changed either.
        ORU_LOG(debug::LogError, "Creating Mutex failed. Thus calling isUniqueAppInstance can fail.");
        return true;
    }
    // The lock test and the taking are one step, so two instances starting together cannot both win.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    s_markerFd = fd;
    return true;
}

bool activateOtherInstance(const FastString& identifier, const FastString& settingsFolder)
{
    {
        std::lock_guard<std::mutex> lock(s_markerMutex);
        if (s_markerFd >= 0)
            return false;
    }
    const std::string path = uniqueAppMarkerPath(identifier, settingsFolder);
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

std::string platformName()
{
    return "LINUX";
}

std::string osVersionName()
{
    std::string name;
    std::ifstream in("/etc/os-release");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            name = line.substr(12);
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
                name = name.substr(1, name.size() - 2);
        }
    struct utsname uts{};
    if (::uname(&uts) == 0)
        name = name.empty() ? std::string("Linux (") + uts.release + ")" : name + " (" + uts.release + ")";
    return name;
}

int osVersionNumber()
{
    struct utsname uts{};
    if (::uname(&uts) != 0)
        return 0;
    int major = 0, minor = 0;
    if (std::sscanf(uts.release, "%d.%d", &major, &minor) < 1)
        return 0;
    return major * 1000 + minor;
}

std::string userName()
{
    std::vector<char> buf(16384);
    struct passwd pw, *result = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_name)
        return result->pw_name;
    const char* user = std::getenv("USER");
    return user ? user : "";
}

std::string countryName()
{
    return localeInfo(_NL_IDENTIFICATION_TERRITORY);
}

std::string countryCode()
{
    const std::string name = localeName();
    const size_t underscore = name.find('_');
    return underscore == std::string::npos ? std::string() : name.substr(underscore + 1);
}

std::string languageName()
{
    return localeInfo(_NL_IDENTIFICATION_LANGUAGE);
}

std::string languageCode()
{
    const std::string name = localeName();
    return name.substr(0, name.find('_'));
}

bool isWow64()
{
    return false; // the plug-in is built for the machine's own word size
}

bool shellExecuteAndWait(const FastString& fileText, const FastString& parametersText)
{
    const std::string file = fileText.toStdString();
    std::vector<std::string> args;
    if (isHttpAddress(file)) {
        args = {"xdg-open", file};
    } else if (!file.empty() && file[0] == '/') {
        bool folder = false;
        try {
            folder = filesystem::isDirectory(fileText);
        } catch (const filesystem::FSException&) {
        }
        if (!folder && ::access(file.c_str(), X_OK) == 0) {
            args.push_back(file);
            for (const FastString& p : filesystem::splitArguments(parametersText))
                args.push_back(p.toStdString());
        } else {
            args = {"xdg-open", file};
        }
    } else {
        return false;
    }
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

} // namespace oru::eos
