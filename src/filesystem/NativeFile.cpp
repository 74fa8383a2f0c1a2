#include "filesystem/NativeFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace oru::filesystem {

namespace {

constexpr size_t kWritePiece = 65536;
// Seconds between 1601-01-01 and 1970-01-01, the origin of Windows file times.
constexpr uint64_t kEpochDelta100ns = 116444736000000000ULL;

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

std::string toSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

uint64_t toFileTime(const timespec& ts)
{
    return kEpochDelta100ns + static_cast<uint64_t>(ts.tv_sec) * 10000000ULL + static_cast<uint64_t>(ts.tv_nsec) / 100;
}

// Birth time where the file system keeps one, else the modification time.
bool creationTimeOf(const char* path, timespec* out)
{
    struct statx sx;
    if (::statx(AT_FDCWD, path, 0, STATX_BTIME | STATX_MTIME, &sx) != 0)
        return false;
    if (sx.stx_mask & STATX_BTIME) {
        out->tv_sec = sx.stx_btime.tv_sec;
        out->tv_nsec = sx.stx_btime.tv_nsec;
    } else {
        out->tv_sec = sx.stx_mtime.tv_sec;
        out->tv_nsec = sx.stx_mtime.tv_nsec;
    }
    return true;
}

std::mutex g_tempMutex;
std::string g_tempFolder;

} // namespace

int openForReading(const char* path)
{
    return ::open(path, O_RDONLY | O_CLOEXEC);
}

int openForReadWrite(const char* path)
{
    return ::open(path, O_RDWR | O_CLOEXEC);
}

int openForAppend(const char* path)
{
    return ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

int openForWriting(const char* path)
{
    return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

int64_t readBytes(int fd, void* buffer, size_t count)
{
    return ::read(fd, buffer, count);
}

size_t readFully(int fd, char* buffer, size_t count)
{
    size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd, buffer + got, count - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    return got;
}

int readInt32(int fd, int32_t* out)
{
    unsigned char b[4];
    if (::read(fd, b, 4) != 4)
        return -1;
    *out = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return 4;
}

int readInt64(int fd, int64_t* out)
{
    unsigned char b[8];
    if (::read(fd, b, 8) != 8)
        return -1;
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | b[i];
    *out = static_cast<int64_t>(v);
    return 8;
}

bool writeAll(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

int64_t writeBytes(int fd, const void* data, size_t count)
{
    const auto* p = static_cast<const unsigned char*>(data);
    size_t done = 0;
    while (done < count) {
        const size_t piece = std::min(count - done, kWritePiece);
        if (!writeAll(fd, p + done, piece))
            return -1;
        done += piece;
    }
    return static_cast<int64_t>(done);
}

int writeInt32(int fd, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    return writeBytes(fd, b, 4) == 4 ? 4 : -1;
}

int writeInt64(int fd, int64_t value)
{
    auto v = static_cast<uint64_t>(value);
    unsigned char b[8];
    for (auto& byte : b) {
        byte = static_cast<unsigned char>(v);
        v >>= 8;
    }
    return writeBytes(fd, b, 8) == 8 ? 8 : -1;
}

int flushFile(int)
{
    return 0;
}

int closeFile(int fd)
{
    return ::close(fd);
}

int64_t tellFile(int fd)
{
    return ::lseek(fd, 0, SEEK_CUR);
}

int64_t seekFile(int fd, int64_t offset, int origin)
{
    int whence;
    switch (origin) {
    case 0: whence = SEEK_SET; break;
    case 1: whence = SEEK_CUR; break;
    case 2: whence = SEEK_END; break;
    default: errno = EINVAL; return -1;
    }
    return ::lseek(fd, offset, whence);
}

int64_t seekFileTo(int fd, int64_t offset)
{
    return seekFile(fd, offset, 0);
}

int rewindFile(int fd)
{
    return ::lseek(fd, 0, SEEK_SET) == 0 ? 0 : -1;
}

int64_t descriptorSize(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return -1;
    return st.st_size;
}

bool fileExists(const char* path)
{
    struct stat st;
    return path && ::stat(path, &st) == 0;
}

int64_t fileSizeOf(const char* path)
{
    struct stat st;
    if (!path || ::stat(path, &st) != 0)
        return -1;
    return st.st_size;
}

int deleteFile(const char* path)
{
    return ::unlink(path) == 0 ? 0 : -1;
}

int renameFile(const char* oldPath, const char* newPath)
{
    return std::rename(oldPath, newPath);
}

bool isFileReadOnly(const char* path)
{
    if (!path)
        throw std::runtime_error("first parameter invalid");
    return ::access(path, W_OK) != 0;
}

int64_t fileCreationTime(const char* path)
{
    timespec ts;
    if (!path || !creationTimeOf(path, &ts))
        return -1;
    return ts.tv_sec;
}

int64_t fileModificationTime(const char* path)
{
    struct stat st;
    if (!path || ::stat(path, &st) != 0)
        return -1;
    return st.st_mtim.tv_sec;
}

int64_t currentTime()
{
    return static_cast<int64_t>(::time(nullptr));
}

void getFileTimes(const char* path, uint64_t* created, uint64_t* modified, uint64_t* accessed)
{
    struct stat st;
    timespec birth;
    if (!path || ::stat(path, &st) != 0 || !creationTimeOf(path, &birth))
        return;
    if (created)
        *created = toFileTime(birth);
    if (modified)
        *modified = toFileTime(st.st_mtim);
    if (accessed)
        *accessed = toFileTime(st.st_atim);
}

bool matchesFilePattern(const char* name, const char* pattern)
{
    if (!name)
        throw std::runtime_error("first parameter invalid");
    if (!pattern)
        throw std::runtime_error("second parameter invalid");
    if (std::strcmp(pattern, "*") == 0)
        return true;
    if (*pattern == '*')
        ++pattern;
    const size_t nameLen = std::strlen(name);
    const size_t restLen = std::strlen(pattern);
    if (nameLen < restLen)
        return false;
    const char* tail = name + (nameLen - restLen);
    for (size_t i = 0; i < restLen; ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) != std::tolower(static_cast<unsigned char>(pattern[i])))
            return false;
    return true;
}

std::string fileExtensionOf(const std::string& path)
{
    const std::string name = nativeFileName(path);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return std::string();
    return name.substr(dot + 1);
}

void readWholeFile(const char* path, std::string& out)
{
    const int fd = openForReading(path);
    if (fd < 0)
        throw std::runtime_error("file could not open.");
    const int64_t size = descriptorSize(fd);
    if (size < 0) {
        ::close(fd);
        throw std::runtime_error("file could not read");
    }
    std::string content(static_cast<size_t>(size), '\0');
    const size_t got = readFully(fd, content.data(), content.size());
    ::close(fd);
    if (got < content.size())
        throw std::runtime_error("file could not read");
    out.swap(content);
}

std::string createTempFile(const char* prefix)
{
    const std::string folder = tempFolder();
    if (folder.empty())
        return std::string();
    std::string pattern = folder + std::string(prefix ? prefix : "").substr(0, 3) + "XXXXXX";
    // mkostemp creates the file exclusively with mode 0600.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return std::string();
    ::close(fd);
    return pattern;
}

FILE* openStreamFile(const char* path, const char* mode)
{
    if (!path || !mode)
        return nullptr;
    // Never inherited by a program started meanwhile.
    const std::string closeOnExec = std::string(mode) + (std::strchr(mode, 'e') ? "" : "e");
    return std::fopen(path, closeOnExec.c_str());
}

int64_t makeInt64(int32_t high, int32_t low)
{
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | static_cast<uint32_t>(low));
}

std::string systemTempFolder()
{
    const char* env = std::getenv("TMPDIR");
    std::string folder = (env && *env) ? env : "/tmp";
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

std::string tempFolder()
{
    std::lock_guard<std::mutex> lock(g_tempMutex);
    if (g_tempFolder.empty())
        g_tempFolder = systemTempFolder();
    return g_tempFolder;
}

void setTempFolder(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_tempMutex);
    g_tempFolder = path;
}

std::string normalizeNativePath(const std::string& path)
{
    std::string result = toSlashes(path);
    // The root keeps its one separator.
    if (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return result;
}

std::string nativeFileName(const std::string& path)
{
    const size_t pos = path.find_last_of("/\\");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string nativeParentFolder(const std::string& path)
{
    const size_t pos = path.find_last_of("/\\");
    return pos == std::string::npos ? std::string(".") : path.substr(0, pos);
}

std::vector<std::string> splitNativePath(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || isSeparator(path[i])) {
            parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

std::string joinNativePath(const std::string& a, const std::string& b)
{
    return normalizeNativePath(a) + '/' + normalizeNativePath(b);
}

std::string joinNativePath(const std::string& a, const std::string& b, const std::string& c)
{
    return normalizeNativePath(a) + '/' + normalizeNativePath(b) + '/' + normalizeNativePath(c);
}

bool folderExists(const char* path)
{
    if (!path)
        return false;
    struct stat st;
    const std::string p = normalizeNativePath(path);
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool createFolder(const char* path)
{
    if (!path || !*path)
        return false;
    if (::mkdir(path, 0777) != 0)
        throw std::runtime_error("can't create directory");
    return true;
}

bool removeFolder(const char* path)
{
    if (!path || ::rmdir(path) != 0)
        throw std::runtime_error("can't erase directory");
    return true;
}

void createFolderPath(const std::string& path)
{
    if (folderExists(path.c_str()))
        return;
    const std::vector<std::string> parts = splitNativePath(path);
    std::string current = parts.front();
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!folderExists(current.c_str()))
            createFolder(current.c_str());
        if (i + 1 < parts.size())
            current = current.empty() ? "/" + parts[i + 1] : joinNativePath(current, parts[i + 1]);
    }
}

bool freeDiskSpace(const char* path, double* out)
{
    if (!out)
        return false;
    *out = 0;
    struct statvfs sv;
    if (!path || ::statvfs(path, &sv) != 0)
        return false;
    *out = static_cast<double>(sv.f_bavail) * static_cast<double>(sv.f_frsize);
    return true;
}

std::string volumePath(const char* path)
{
    if (!path)
        return std::string();
    char* resolved = ::realpath(path, nullptr);
    if (!resolved)
        return std::string();
    std::string current(resolved);
    std::free(resolved);
    struct stat st;
    if (::stat(current.c_str(), &st) != 0)
        return std::string();
    const dev_t device = st.st_dev;
    // Climb while the parent lies on the same device: the last folder reached is the mount point.
    while (current != "/") {
        size_t pos = current.rfind('/');
        const std::string parent = pos == 0 ? std::string("/") : current.substr(0, pos);
        struct stat pst;
        if (::stat(parent.c_str(), &pst) != 0 || pst.st_dev != device)
            break;
        current = parent;
    }
    if (current.back() != '/')
        current += '/';
    return current;
}

} // namespace oru::filesystem
