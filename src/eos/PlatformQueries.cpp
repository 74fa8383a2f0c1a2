#include "eos/PlatformQueries.h"

#include "debug/Log.h"
#include "eos/Spawn.h"
#include "filesystem/FSOperations.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

namespace oru::eos {

using text::FastString;

namespace {

int s_markerFd = -1;
int s_folderFd = -1;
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

enum class LockOutcome
{
    Taken,
    Held,
    Refused,
};

// Only its owner may open a folder that neither its group nor others may read, so only its owner
// can lock it.
bool isPrivate(const struct stat& st)
{
    return (st.st_mode & (S_IRGRP | S_IROTH)) == 0;
}

// Locks the file `path` in the folder `dir` (created there when missing), which must be a regular
// file of this user's: a lock that another user may hold is no lock of ours.
LockOutcome lockFile(int dir, const std::string& path, int& fd, std::string& why)
{
    const std::string name = path.substr(path.rfind('/') + 1);
    // Never waits: a pipe in the file's place opens at once (and is then refused).
    fd = ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    int error = errno;
    bool missing = false;
    if (fd < 0 && error != ELOOP) {
        // A lock needs no write access: a file that cannot be written (on a read-only disk, say) still
        // serves.
        fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        missing = fd < 0 && errno == ENOENT;
        if (fd < 0 && !missing)
            error = errno;
    }
    struct stat st;
    if (fd < 0)
        why = error == ELOOP
                  ? "the lock file " + path + " is a symbolic link"
                  : "the lock file " + path + (missing ? " cannot be created (" : " cannot be opened (") +
                        std::strerror(error) + ")";
    else if (::fstat(fd, &st) != 0)
        why = "the lock file " + path + " cannot be read (" + std::strerror(errno) + ")";
    else if (!S_ISREG(st.st_mode))
        why = "the lock file " + path + " is not a regular file";
    else if (st.st_uid != ::getuid())
        why = "the lock file " + path + " belongs to another user";
    if (!why.empty()) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        return LockOutcome::Refused;
    }
    // The lock test and the taking are one step, so two instances starting together cannot both win.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return LockOutcome::Taken;
    const int flockError = errno;
    ::close(fd);
    fd = -1;
    if (flockError == EWOULDBLOCK)
        return LockOutcome::Held;
    why = "the lock file " + path + " cannot be locked (" + std::strerror(flockError) + ")";
    return LockOutcome::Refused;
}

// The lock of one settings folder: the folder itself when only this user may open it (then it can
// always be taken, even on a read-only folder), and the lock file `name` in it, which is the whole
// lock when others may read the folder. A lock that cannot be taken is a refusal with its reason,
// never a silent go-ahead. held[0] is the file's descriptor, held[1] the folder's.
LockOutcome lockSettingsFolder(const std::string& folder, const std::string& name, int held[2],
                               std::string& why)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        why = "the settings folder " + folder + " cannot be opened (" + std::strerror(errno) + ")";
        return LockOutcome::Refused;
    }
    struct stat st;
    if (::fstat(dir, &st) != 0 || st.st_uid != ::getuid()) {
        why = "the settings folder " + folder + " belongs to another user";
        ::close(dir);
        return LockOutcome::Refused;
    }
    const bool folderLock = isPrivate(st);
    if (folderLock && ::flock(dir, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(dir);
        if (error == EWOULDBLOCK)
            return LockOutcome::Held;
        why = "the settings folder " + folder + " cannot be locked (" + std::strerror(error) + ")";
        return LockOutcome::Refused;
    }
    // Taken beside the folder's lock too: it keeps out an editor that locks only the file.
    const LockOutcome file = lockFile(dir, folder + "/" + name, held[0], why);
    if (file == LockOutcome::Refused && folderLock) {
        ORU_LOG(debug::LogWarning, "The settings folder itself is locked instead: %*") % why;
        why.clear();
    } else if (file != LockOutcome::Taken) {
        ::close(dir);
        return file;
    }
    if (folderLock)
        held[1] = dir;
    else
        ::close(dir);
    return LockOutcome::Taken;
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

bool isUniqueAppInstance(const FastString& identifier, const FastString& settingsFolder, std::string* refusal)
{
    std::lock_guard<std::mutex> lock(s_markerMutex);
    if (s_markerFd >= 0 || s_folderFd >= 0)
        return true;
    std::string why;
    int held[2] = {-1, -1};
    LockOutcome outcome;
    if (settingsFolder.empty()) {
        // The runtime folder is private and the user's own: nobody else can put a file there.
        const std::string path = uniqueAppMarkerPath(identifier);
        if (path.empty()) {
            outcome = LockOutcome::Refused;
            why = "this user has no private runtime folder for the single-instance lock";
        } else if (const int dir =
                       ::open(path.substr(0, path.rfind('/')).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                   dir >= 0) {
            outcome = lockFile(dir, path, held[0], why);
            ::close(dir);
        } else {
            outcome = LockOutcome::Refused;
            why = "the runtime folder of " + path + " cannot be opened (" + std::strerror(errno) + ")";
        }
    } else {
        try {
            if (!filesystem::exists(settingsFolder))
                filesystem::createDirectories(settingsFolder);
        } catch (const filesystem::FSException&) {
        }
        std::string folder = settingsFolder.toStdString();
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        outcome = lockSettingsFolder(folder, markerName(identifier), held, why);
    }
    if (outcome == LockOutcome::Refused) {
        ORU_LOG(debug::LogError, "The single-instance lock cannot be taken: %*") % why;
        if (refusal)
            *refusal = why;
        return false;
    }
    if (outcome == LockOutcome::Held)
        return false;
    s_markerFd = held[0];
    s_folderFd = held[1];
    return true;
}

bool activateOtherInstance(const FastString& identifier, const FastString& settingsFolder)
{
    {
        std::lock_guard<std::mutex> lock(s_markerMutex);
        if (s_markerFd >= 0 || s_folderFd >= 0)
            return false;
    }
    auto heldElsewhere = [](int fd) {
        const bool held = fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (fd >= 0)
            ::close(fd);
        return held;
    };
    if (!settingsFolder.empty()) {
        const int dir = ::open(settingsFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st;
        if (dir >= 0 && ::fstat(dir, &st) == 0 && st.st_uid == ::getuid() && isPrivate(st))
            return heldElsewhere(dir);
        if (dir >= 0)
            ::close(dir);
    }
    const std::string path = uniqueAppMarkerPath(identifier, settingsFolder);
    return heldElsewhere(path.empty() ? -1
                                      : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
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
    if (spawnWithStandardStreams(&pid, argv.data()) != 0)
        return false;
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

} // namespace oru::eos
