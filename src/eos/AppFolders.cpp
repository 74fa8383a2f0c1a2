#include "eos/AppFolders.h"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace oru::eos {

using text::FastString;

namespace {

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string homeFolder()
{
    std::string home = env("HOME");
    if (home.empty() || home[0] != '/') {
        std::vector<char> buf(16384);
        struct passwd pw, *result = nullptr;
        if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
            home = result->pw_dir;
    }
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home;
}

std::string withoutTrailingSlash(std::string s)
{
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// An XDG variable; relative values are invalid and fall back to the default.
std::string xdgFolder(const char* variable, const char* homeRelativeDefault)
{
    const std::string value = env(variable);
    if (!value.empty() && value[0] == '/')
        return withoutTrailingSlash(value);
    const std::string home = homeFolder();
    return home.empty() ? std::string() : home + "/" + homeRelativeDefault;
}

// XDG_<NAME>_DIR from the user-dirs file ("$HOME/..." or an absolute path).
std::string userFolder(const char* name, const char* fallback)
{
    const std::string home = homeFolder();
    if (home.empty())
        return std::string();
    const std::string key = std::string("XDG_") + name + "_DIR=";
    std::ifstream in(xdgFolder("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0)
            value = home + value.substr(5);
        if (!value.empty() && value[0] == '/')
            return withoutTrailingSlash(value);
    }
    return home + "/" + fallback;
}

std::string folderOf(const std::string& fileName)
{
    const size_t slash = fileName.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : fileName.substr(0, slash);
}

std::string programFileName()
{
    std::vector<char> buf(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    return n > 0 ? std::string(buf.data(), size_t(n)) : std::string();
}

} // namespace

Module::~Module() = default;

ModuleLinux::ModuleLinux()
{
    // The object that holds this very function, without taking a reference on it.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&folderOf), &info) && info.dli_fname && info.dli_fname[0]) {
        std::string name = info.dli_fname;
        // The main program reports the name it was started with; its real path is in /proc.
        if (name.find('/') == std::string::npos || name[0] != '/') {
            const std::string exe = programFileName();
            if (!exe.empty())
                name = exe;
        }
        _fileName = name;
    }
}

ModuleLinux::~ModuleLinux() = default;

FastString ModuleLinux::folder() const
{
    if (_fileName.empty())
        return FastString();
    return folderOf(_fileName.toStdString());
}

FastString localAppDataFolder()
{
    return xdgFolder("XDG_DATA_HOME", ".local/share");
}

FastString commonAppDataFolder()
{
    std::string dirs = env("XDG_DATA_DIRS");
    const std::string first = dirs.substr(0, dirs.find(':'));
    return !first.empty() && first[0] == '/' ? withoutTrailingSlash(first) : std::string("/usr/local/share");
}

FastString roamingAppDataFolder()
{
    return xdgFolder("XDG_CONFIG_HOME", ".config");
}

FastString documentsFolder()
{
    return userFolder("DOCUMENTS", "Documents");
}

FastString picturesFolder()
{
    return userFolder("PICTURES", "Pictures");
}

FastString musicFolder()
{
    return userFolder("MUSIC", "Music");
}

FastString videosFolder()
{
    return userFolder("VIDEOS", "Videos");
}

FastString userTempFolder()
{
    std::string tmp = env("TMPDIR");
    if (tmp.empty() || tmp[0] != '/')
        tmp = "/tmp";
    return withoutTrailingSlash(tmp) + (tmp == "/" ? "" : "/");
}

FastString moduleFolder(const Module* module)
{
    if (const auto* m = dynamic_cast<const ModuleLinux*>(module))
        if (!m->fileName().empty())
            return folderOf(m->fileName().toStdString());
    const std::string exe = programFileName();
    return exe.empty() ? FastString() : FastString(folderOf(exe));
}

FastString profilesFolder(const Module* module)
{
    return moduleFolder(module) + "/Profiles";
}

FastString resourceFolder(const Module* module)
{
    return moduleFolder(module) + "/resource";
}

} // namespace oru::eos
