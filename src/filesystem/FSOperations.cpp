#include "filesystem/FSOperations.h"

#include "assert/Assert.h"
#include "debug/Log.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace oru::filesystem {

namespace fs = std::filesystem;

namespace {

fs::path toPath(const FastString& path)
{
    return fs::path(path.toStdString());
}

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The path between double quotes, a blank and the library's text.
[[noreturn]] void throwStandard(const FastString& path, const std::error_code& ec)
{
    throw FSException("\"" + path.toStdString() + "\" " + ec.message());
}

[[noreturn]] void throwTwoPaths(const FastString& source, const FastString& destination, const std::error_code& ec)
{
    throw FSException("src \"" + source.toStdString() + "\" dst\"" + destination.toStdString() + "\" " + ec.message());
}

time::Timestamp toTimestamp(const timespec& ts)
{
    return time::Timestamp(static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

FastString fromStd(const std::string& s)
{
    return FastString(s);
}

} // namespace

bool exists(const FastString& path)
{
    std::error_code ec;
    const fs::file_status st = fs::status(toPath(path), ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
        ORU_LOG(debug::LogWarning, "File possibly not there: %*") % ec.message();
    return st.type() != fs::file_type::none && st.type() != fs::file_type::not_found;
}

bool isDirectory(const FastString& path)
{
    std::error_code ec;
    const fs::file_status st = fs::status(toPath(path), ec);
    if (ec && st.type() != fs::file_type::not_found)
        throwStandard(path, ec);
    return st.type() == fs::file_type::directory;
}

bool isEmpty(const FastString& path)
{
    std::error_code ec;
    const bool result = fs::is_empty(toPath(path), ec);
    if (ec)
        throwStandard(path, ec);
    return result;
}

uint64_t fileSize(const FastString& path)
{
    std::error_code ec;
    const uintmax_t size = fs::file_size(toPath(path), ec);
    if (ec)
        throwStandard(path, ec);
    return size;
}

bool isReadOnly(const FastString& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return false;
    // The owner's write bit stands in for the read-only attribute.
    return (st.st_mode & S_IWUSR) == 0;
}

bool isWritable(const FastString& path)
{
    return !isReadOnly(path);
}

bool isHidden(const FastString& path)
{
    const FastString name = fileName(path);
    return !name.empty() && name[0] == '.';
}

time::Timestamp lastWriteTime(const FastString& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        throw FSException("\"" + path.toStdString() + "\" couldn't retrieve last write time");
    return toTimestamp(st.st_mtim);
}

time::Timestamp creationTime(const FastString& path)
{
    struct statx sx;
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) != 0)
        throw FSException("\"" + path.toStdString() + "\" couldn't retrieve creation time");
    // File systems without a birth time give the modification time.
    const statx_timestamp& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
    return time::Timestamp(static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000);
}

void createDirectories(const FastString& path)
{
    std::error_code ec;
    fs::create_directories(toPath(path), ec);
    if (ec)
        throwStandard(path, ec);
}

void removeAll(const FastString& path)
{
    std::error_code ec;
    fs::remove_all(toPath(path), ec);
    if (ec)
        throwStandard(path, ec);
}

void rename(const FastString& source, const FastString& destination)
{
    std::error_code ec;
    fs::rename(toPath(source), toPath(destination), ec);
    if (ec == std::errc::cross_device_link) {
        // Another volume: copy, then delete the source.
        ec.clear();
        fs::copy(toPath(source), toPath(destination),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks, ec);
        if (!ec)
            fs::remove_all(toPath(source), ec);
    }
    if (ec)
        throwTwoPaths(source, destination, ec);
}

void copyFile(const FastString& source, const FastString& destination)
{
    std::error_code ec;
    if (fs::exists(fs::symlink_status(toPath(destination), ec))) {
        throwTwoPaths(source, destination, std::make_error_code(std::errc::file_exists));
    }
    ec.clear();
    fs::copy_file(toPath(source), toPath(destination), fs::copy_options::none, ec);
    if (ec)
        throwTwoPaths(source, destination, ec);
}

FastString join(const FastString& path1, const FastString& path2)
{
    ORU_ASSERT(!path1.empty() || !path2.empty());
    if (path1.empty())
        return path2;
    if (path2.empty())
        return path1;
    std::string result;
    result.reserve(path1.length() + path2.length() + 1);
    for (uint64_t i = 0; i < path1.length(); ++i) {
        const char c = path1[i];
        if (isSeparator(c)) {
            if (i + 1 == path1.length())
                continue;
            result += '/';
        } else {
            result += c;
        }
    }
    result += '/';
    for (uint64_t i = 0; i < path2.length(); ++i) {
        const char c = path2[i];
        if (isSeparator(c)) {
            if (i == 0)
                continue;
            result += '/';
        } else {
            result += c;
        }
    }
    return fromStd(result);
}

FastString fileName(const FastString& path)
{
    for (uint64_t i = path.length(); i > 0; --i)
        if (isSeparator(path[i - 1]))
            return path.substr(i);
    return path;
}

FastString leafName(const FastString& path)
{
    uint64_t end = path.length();
    while (end > 0 && isSeparator(path[end - 1]))
        --end;
    uint64_t begin = end;
    while (begin > 0 && !isSeparator(path[begin - 1]))
        --begin;
    return path.substr(begin, end - begin);
}

FastString parentPath(const FastString& path)
{
    // The last separator that is not the final character.
    uint64_t leafBegin = 0;
    bool found = false;
    if (path.length() > 1) {
        for (uint64_t i = path.length() - 1; i > 0; --i) {
            if (isSeparator(path[i - 1])) {
                leafBegin = i - 1;
                found = true;
                break;
            }
        }
    }
    if (!found) {
        if (path.length() > 1)
            ORU_ASSERT(leafBegin > 0);
        else
            ORU_ASSERT(path.length() > 1);
        return path;
    }
    if (leafBegin == 0)
        return FastString("/");
    return path.substr(0, leafBegin);
}

namespace {

// Position of the extension's dot, or npos.
uint64_t extensionDot(const FastString& path)
{
    for (uint64_t i = path.length(); i > 0; --i) {
        const char c = path[i - 1];
        if (isSeparator(c))
            return FastString::npos;
        if (c == '.') {
            if (i - 1 == 0 || isSeparator(path[i - 2]))
                return FastString::npos;
            return i - 1;
        }
    }
    return FastString::npos;
}

} // namespace

FastString extension(const FastString& path)
{
    const uint64_t dot = extensionDot(path);
    return dot == FastString::npos ? FastString() : path.substr(dot);
}

FastString removeExtension(const FastString& path)
{
    const uint64_t dot = extensionDot(path);
    return dot == FastString::npos ? path : path.substr(0, dot);
}

FastString toForwardSlashes(const FastString& path)
{
    ORU_ASSERT(!path.empty());
    std::string result = path.toStdString();
    for (char& c : result)
        if (c == '\\')
            c = '/';
    return fromStd(result);
}

FastString toNativeSeparators(const FastString& path)
{
    return path;
}

FastString sanitizeFileName(const FastString& name, const FastString& replacement)
{
    if (name.empty())
        return FastString();
    uint64_t begin = 0;
    uint64_t end = name.length();
    while (begin + 1 < end && name[begin] == ' ')
        ++begin;
    while (end - 1 > begin && name[end - 1] == ' ')
        --end;
    const std::string rep = replacement.toStdString();
    std::string result;
    for (uint64_t i = begin; i < end; ++i) {
        const char c = name[i];
        const bool dotAtEdge = c == '.' && (i == begin || i + 1 == end);
        switch (c) {
        case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
            result += rep;
            break;
        default:
            if (dotAtEdge)
                result += rep;
            else
                result += c;
        }
    }
    return fromStd(result);
}

std::vector<FastString> splitArguments(const FastString& text)
{
    std::vector<FastString> args;
    if (text.empty())
        return args;
    const std::string s = text.toStdString();
    // Removes every backslash that directly precedes `marker`.
    auto unescape = [](const std::string& token, char marker) {
        std::string out;
        for (size_t i = 0; i < token.size(); ++i) {
            if (token[i] == '\\' && i + 1 < token.size() && token[i + 1] == marker)
                continue;
            out += token[i];
        }
        return out;
    };
    size_t start = 0;
    bool quoted = false;
    for (size_t i = 0; i <= s.size(); ++i) {
        const bool escaped = i > 0 && s[i - 1] == '\\';
        if (i == s.size() || (s[i] == ' ' && !quoted && !escaped)) {
            if (i > start) {
                const std::string token = unescape(s.substr(start, i - start), ' ');
                if (!token.empty())
                    args.push_back(fromStd(token));
            }
            start = i + 1;
        } else if (s[i] == '"' && (i == 0 || !escaped)) {
            if (quoted) {
                args.push_back(fromStd(unescape(s.substr(start, i - start), '"')));
                quoted = false;
            } else {
                quoted = true;
            }
            start = i + 1;
        }
    }
    ORU_ASSERT(!quoted);
    return args;
}

struct DirectoryIterator::Position
{
    fs::directory_iterator it;
};

DirectoryIterator::DirectoryIterator(const FastString& folder)
{
    std::error_code ec;
    fs::directory_iterator it(toPath(folder), ec);
    if (ec)
        throw FSException(ec.message());
    if (it != fs::directory_iterator())
        _position.reset(new Position{it});
}

DirectoryIterator::DirectoryIterator() = default;
DirectoryIterator::~DirectoryIterator() = default;

DirectoryIterator::DirectoryIterator(const DirectoryIterator& other)
    : _position(other._position ? new Position{other._position->it} : nullptr)
{
}

DirectoryIterator& DirectoryIterator::operator=(const DirectoryIterator& other)
{
    if (this != &other)
        _position.reset(other._position ? new Position{other._position->it} : nullptr);
    return *this;
}

FastString DirectoryIterator::path() const
{
    if (!_position || _position->it == fs::directory_iterator())
        return FastString();
    return fromStd(_position->it->path().string());
}

DirectoryIterator& DirectoryIterator::operator++()
{
    if (!ORU_VERIFY(_position))
        return *this;
    std::error_code ec;
    _position->it.increment(ec);
    if (ec)
        throw FSException(ec.message());
    if (_position->it == fs::directory_iterator())
        _position.reset();
    return *this;
}

bool DirectoryIterator::operator==(const DirectoryIterator& other) const
{
    if (!_position || !other._position)
        return !_position && !other._position;
    return _position->it == other._position->it;
}

} // namespace oru::filesystem
