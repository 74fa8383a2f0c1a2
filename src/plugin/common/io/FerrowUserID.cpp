/*
 * Keeps one identifier text per user in a value store and makes it on first use. get() asks read()
 * first and only when that comes back empty draws a new UUID text and hands it to write(). The
 * file store turns a value name into a file in one folder. Its query and set answer with a bool
 * plus an error text, and an empty text from a failed query means the value does not exist.
 * Nothing is cached here, so each get() goes to the store again.
 */
#include "plugin/common/io/FerrowUserID.h"

#include "debug/Log.h"
#include "filesystem/NativeFile.h"
#include "filesystem/SaveTarget.h"
#include "util/Uuid.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace oru::plugin_common {

namespace {

// A value is never larger than this; anything bigger is not ours.
constexpr size_t MaxValueBytes = 4096;

std::string errorText(int error)
{
    char buffer[512];
    // The GNU variant returns the text, which may or may not be the buffer.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    return text ? std::string(text) : std::string("error ") + std::to_string(error);
}

// HOME counts only as an absolute path; otherwise the password database entry of the real user id
// decides. Empty when neither gives a folder.
std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return std::string();
}

// Creates the missing folders of the path, private to the user; existing ones are left as they are.
bool makeFolders(const std::string& path, std::string& error)
{
    // Makes one prefix per round: for "/a/b" the first search starts at index 2 and yields "/a",
    // the next finds no slash, so substr takes the whole "/a/b" and the loop ends after making it.
    for (size_t at = 1; at != std::string::npos;) {
        at = path.find('/', at + 1);
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = errorText(errno);
            return false;
        }
    }
    // mkdir also answers EEXIST for a plain file or a link, so the last component is checked here.
    // lstat does not follow it, so a link to a folder is refused too.
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "not a folder: " + path;
        return false;
    }
    return true;
}

// The name is appended to the folder as a single path component; a slash, "." or ".." would lead
// to something other than a file directly inside it.
bool isValueName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

} // namespace

UserValueStore::~UserValueStore() = default;

FileUserValueStore::FileUserValueStore(const std::string& folder) : _folder(folder.empty() ? defaultFolder() : folder)
{
}

std::string FileUserValueStore::defaultFolder()
{
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        config = xdg;
    else if (const std::string home = homeFolder(); !home.empty())
        config = home + "/.config";
    // With no base folder the result stays empty, which makes query and set refuse instead of
    // working on a path under the root.
    return config.empty() ? std::string() : config + "/Ferrow/registry/Software/Ferrow";
}

bool FileUserValueStore::query(const std::string& name, std::string& bytes, std::string& error)
{
    bytes.clear();
    if (_folder.empty() || !isValueName(name)) {
        error = "no such value";
        return false;
    }
    const std::string path = _folder + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // A missing file or folder is reported with an empty error, which read() takes as the
        // ordinary first run and does not log.
        error = errno == ENOENT || errno == ENOTDIR ? std::string() : errorText(errno);
        return false;
    }
    char buffer[1024];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errorText(errno);
            ok = false;
            break;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
        // Checked after appending, so at most 4096 + 1024 = 5120 bytes are gathered. The query
        // still succeeds with the cut content; read() then refuses it by its size.
        if (bytes.size() > MaxValueBytes)
            break;
    }
    ::close(fd);
    return ok;
}

bool FileUserValueStore::set(const std::string& name, const std::string& bytes, std::string& error)
{
    if (_folder.empty() || !isValueName(name)) {
        error = "no folder for the user's values";
        return false;
    }
    if (!makeFolders(_folder, error))
        return false;
    if (const filesystem::SavedFile saved = filesystem::saveFile(_folder + "/" + name, bytes, 0600); !saved) {
        error = errorText(saved.error);
        return false;
    }
    return true;
}

FerrowUserID::FerrowUserID(std::shared_ptr<UserValueStore> store)
    : _store(store ? std::move(store) : std::make_shared<FileUserValueStore>())
{
}

std::string FerrowUserID::read()
{
    std::string bytes;
    std::string error;
    if (!_store->query("UserID", bytes, error)) {
        // No value stored yet is the ordinary first run, not an error.
        if (!error.empty())
            ORU_LOG(debug::LogError, "Invalid size for FerrowUserID value retrieved from registry (%1 instead %2") %
                0 % static_cast<int>(ValueSize);
        return std::string();
    }
    if (bytes.size() != ValueSize) {
        ORU_LOG(debug::LogError, "Invalid size for FerrowUserID value retrieved from registry (%1 instead %2") %
            static_cast<std::uint64_t>(bytes.size()) % static_cast<int>(ValueSize);
        return std::string();
    }
    // Drops the terminating zero: 37 bytes ending in one give 36 characters. A zero in first place
    // gives an empty text, which get() treats like a missing identifier.
    return bytes.substr(0, bytes.find('\0'));
}

void FerrowUserID::write(const std::string& id)
{
    std::string error;
    // The stored text carries its terminating zero, as it always has.
    if (!_store->set("UserID", id + std::string(1, '\0'), error))
        ORU_LOG(debug::LogError, "Failed writing UserID to registry: %*") % error;
}

std::string FerrowUserID::get()
{
    std::string id = read();
    if (!id.empty())
        return id;
    id = util::createUuidString();
    // A failed write is only logged, so the caller still gets this identifier, but the next get()
    // finds nothing stored and makes another.
    write(id);
    return id;
}

} // namespace oru::plugin_common
