/*
 * Reads one folder through readdir and hands each entry, with its status, to a visitor between
 * onBegin and onEnd. The path length is checked before the folder is opened, and the open listing
 * is kept in the walker so that the destructor can close it. ListGetter is the visitor that copies
 * names into lists, and listDirectory joins the two for callers who want only names.
 */
#include "filesystem/DirectoryWalker.h"

#include "assert/Assert.h"
#include "filesystem/NativeFile.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace oru::filesystem {

namespace {

// The listing's path buffer of the original layout: folder + "\*.*" must stay below it.
constexpr size_t kPathBuffer = 1040;
// The 100-ns units from 1601 to 1970, where Unix time starts.
constexpr uint64_t kEpochDelta100ns = 116444736000000000ULL;

std::string cut(std::string text)
{
    if (text.size() > kPathBuffer - 1)
        return text.substr(0, kPathBuffer - 1);
    return text;
}

bool endsWith(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// Fills the entry's fields from the entry's own status (links are not followed).
bool describe(DIR* dir, const char* name, DirEntry& entry, bool& isFolder)
{
    struct stat st;
    if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    isFolder = S_ISDIR(st.st_mode);
    // A file written 1 s and 500 ns after the start of 1970 gets the delta + 10000000 + 5.
    entry.lastWriteTime = kEpochDelta100ns + static_cast<uint64_t>(st.st_mtim.tv_sec) * 10000000ULL +
                          static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
    // Larger sizes wrap: a file of 4 GiB and 1 byte shows as 1.
    entry.size = static_cast<uint32_t>(static_cast<uint64_t>(st.st_size));
    entry.readOnly = (st.st_mode & S_IWUSR) == 0;
    entry.hidden = name[0] == '.';
    entry.system = false;
    return true;
}

} // namespace

ListGetter::ListGetter(std::vector<std::string>* directories, std::vector<std::string>* files)
    : _directories(directories), _files(files)
{
}

int ListGetter::onFile(const DirEntry& entry)
{
    if (_files)
        _files->push_back(entry.name);
    return 0;
}

int ListGetter::onDirectory(const DirEntry& entry)
{
    if (_directories)
        _directories->push_back(entry.name);
    return 1;
}

DirectoryWalker::DirectoryWalker(bool fullPath, DirEntryGetter* getter) : _fullPath(fullPath), _getter(getter) {}

DirectoryWalker::~DirectoryWalker()
{
    if (_dir)
        ::closedir(_dir);
}

int DirectoryWalker::walk(const char* folder, const char* pattern)
{
    // One listing at a time: a visitor that calls walk again on this walker gets an error instead
    // of replacing the open listing.
    ORU_ASSERT(_dir == nullptr);
    if (_dir)
        return ErrReadDirectory;
    const std::string folderPath = folder ? folder : "";
    // A folder of 1035 bytes still passes (1039 < 1040), one of 1036 is refused.
    if (folderPath.size() + 4 >= kPathBuffer)
        return ErrFileNameTooLong;
    _dir = ::opendir(folderPath.c_str());
    if (!_dir)
        return ErrCantOpenDirectory;

    errno = 0;
    dirent* current = ::readdir(_dir);
    DirEntry folderRecord;
    folderRecord.path = folderPath.c_str();
    if (current) {
        bool isFolder = false;
        describe(_dir, current->d_name, folderRecord, isFolder);
    }
    if (_getter)
        _getter->onBegin(folderRecord);

    int result = Ok;
    try {
    while (current) {
        const std::string name = cut(current->d_name);
        DirEntry entry;
        bool isFolder = false;
        // An entry that vanished since the listing was read is passed over.
        if (name != "." && name != ".." && describe(_dir, current->d_name, entry, isFolder)) {
            const std::string path = _fullPath ? cut(folderPath + "/" + name) : std::string();
            // Points into strings of this loop pass, which is why a visitor has to copy what it
            // wants to keep.
            entry.path = _fullPath ? path.c_str() : nullptr;
            entry.name = name.c_str();
            entry.link = endsWith(name, ".lnk");
            if (_getter) {
                // The pattern filters files only; folders are reported whatever their name. The
                // visitor's return values are not used.
                if (isFolder)
                    _getter->onDirectory(entry);
                else if (!pattern || matchesFilePattern(name.c_str(), pattern))
                    _getter->onFile(entry);
            }
        }
        // readdir returns null both at the end and on failure; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        current = ::readdir(_dir);
        if (!current && errno != 0)
            result = ErrReadDirectory;
    }
    } catch (...) {
        // A throwing visitor must not leave the listing open for the next walk.
        ::closedir(_dir);
        _dir = nullptr;
        throw;
    }

    ::closedir(_dir);
    // Cleared before onEnd, which also follows a read error that cut the listing short.
    _dir = nullptr;
    if (_getter)
        _getter->onEnd(folderRecord);
    return result;
}

int DirectoryWalker::listDirectory(const char* folder, std::vector<std::string>* directories, std::vector<std::string>* files)
{
    // Names are appended to what the lists already hold, and a read error leaves those found so
    // far in them.
    ListGetter getter(directories, files);
    DirectoryWalker walker(false, &getter);
    return walker.walk(folder, nullptr);
}

const char* DirectoryWalker::errorName(int code)
{
    switch (code) {
    case Ok: return "Ok";
    case ErrCantOpenDirectory: return "ErrCantOpenDirectory";
    case ErrFileNameTooLong: return "ErrFileNameTooLong";
    case ErrReadDirectory: return "ErrReadDirectory";
    default: return "ErrUnknown";
    }
}

} // namespace oru::filesystem
