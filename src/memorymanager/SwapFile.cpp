/*
 * Hands out ranges of a temporary swap file in 512-byte units and moves blocks of bytes to and
 * from them. Callers get a position from allocate, pass it to write and read, and give it back to
 * release with the same byte count. One mutex guards the free ranges and the file's size, a second
 * serialises transfers. The file comes into being on the first growth or transfer, and the
 * counters are shared by all SwapFile objects.
 */
#include "memorymanager/SwapFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oru::memorymanager {

namespace {

constexpr std::uint64_t kUnit = 512;            // disc space granularity
constexpr std::uint64_t kFileStepUnits = 65536; // the swap file grows and shrinks by 32 MiB

// Process-wide disc counters; they survive a manager's release.
std::atomic<std::uint64_t> g_discUnits{0};
std::atomic<std::uint32_t> g_readOps{0}, g_writeOps{0}, g_readKB{0}, g_writeKB{0};

// All the bytes through pread or pwrite from offset on, again after an interruption; false on an
// error or at the file's end.
template <class Io, class Bytes>
bool transferAll(Io io, int fd, Bytes* p, std::uint64_t bytes, std::uint64_t offset)
{
    // A call may move fewer bytes than asked: if 1000 of 4096 bytes at offset 512 go through, the
    // next call asks for 3096 at 1512.
    while (bytes) {
        const ssize_t n = io(fd, p, bytes, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        offset += static_cast<std::uint64_t>(n);
        bytes -= static_cast<std::uint64_t>(n);
    }
    return true;
}

} // namespace

SwapFile::SwapFile(std::string folder, std::string name, bool privateFolder)
    : _folder(std::move(folder)), _name(std::move(name)), _privateFolder(privateFolder)
{
    // Provisional: openLocked replaces it when the file gets a private folder or another name.
    _path = joinPath(_folder, _name);
}

SwapFile::~SwapFile()
{
    if (_fd >= 0)
        ::close(_fd);
    // The counter covers everything below _end, free ranges included, so the whole of _end is
    // taken back.
    g_discUnits.fetch_sub(_end);
}

// Returns a position in units, not bytes, or -1 when the file can't be opened or grown; _end and
// the free ranges are then unchanged.
std::int64_t SwapFile::allocate(std::uint64_t bytes)
{
    const std::uint64_t units = (bytes + kUnit - 1) / kUnit;
    std::lock_guard<std::mutex> lock(_allocMutex);
    // Nothing is reserved for zero bytes, and release ignores such a range in turn.
    if (units == 0)
        return static_cast<std::int64_t>(_end);
    // Exact fit first, then the first range that is larger.
    for (auto it = _free.begin(); it != _free.end(); ++it) {
        if (it->second == units) {
            const std::uint64_t start = it->first;
            _free.erase(it);
            return static_cast<std::int64_t>(start);
        }
    }
    for (auto it = _free.begin(); it != _free.end(); ++it) {
        if (it->second > units) {
            const std::uint64_t start = it->first, count = it->second;
            _free.erase(it);
            // The tail stays free: 3 units from a range of 8 at 20 return 20 and leave 5 at 23.
            _free.emplace(start + units, count - units);
            return static_cast<std::int64_t>(start);
        }
    }
    if (_end + units > _fileSize) {
        if (!openLocked())
            return -1;
        std::uint64_t size = _end + units;
        // With _end at 65500, a request for 100 units needs 65600 and grows the file to 131072
        // units. If the rounding overflows, the exact size is used.
        const std::uint64_t rounded = (size + kFileStepUnits - 1) / kFileStepUnits * kFileStepUnits;
        if (rounded >= size)
            size = rounded;
        if (::ftruncate(_fd, static_cast<off_t>(size * kUnit)) != 0)
            return -1;
        _fileSize = size;
    }
    const std::uint64_t start = _end;
    _end += units;
    g_discUnits.fetch_add(units);
    return static_cast<std::int64_t>(start);
}

// The byte count must round to the same units as in allocate, since the range's length isn't
// stored while it is in use.
void SwapFile::release(std::int64_t position, std::uint64_t bytes)
{
    const std::uint64_t units = (bytes + kUnit - 1) / kUnit;
    if (position < 0 || units == 0)
        return;
    std::lock_guard<std::mutex> lock(_allocMutex);
    std::uint64_t start = static_cast<std::uint64_t>(position), count = units;
    // Merging with both neighbours keeps free ranges from ever touching: with 4 units free at 0
    // and 2 at 10, releasing 6 at 4 leaves one range of 12 at 0.
    auto next = _free.lower_bound(start);
    if (next != _free.begin()) {
        auto prev = std::prev(next);
        if (prev->first + prev->second == start) {
            start = prev->first;
            count += prev->second;
            _free.erase(prev);
        }
    }
    if (next != _free.end() && start + count == next->first) {
        count += next->second;
        _free.erase(next);
    }
    _free.emplace(start, count);

    // Trim the end only when no transfer runs; a later release tries again.
    std::unique_lock<std::mutex> io(_ioMutex, std::try_to_lock);
    // Waiting here could deadlock, because read and write take _ioMutex first and _allocMutex
    // inside it, the reverse of this order. The range is already in _free, so it can be reused
    // even without the trim.
    if (!io.owns_lock())
        return;
    // The range just added guarantees that a last one exists, and as neighbours are merged, no
    // second range can end at the new _end.
    auto last = std::prev(_free.end());
    if (last->first + last->second == _end) {
        _end -= last->second;
        g_discUnits.fetch_sub(last->second);
        _free.erase(last);
        const std::uint64_t rounded = (_end + kFileStepUnits - 1) / kFileStepUnits * kFileStepUnits;
        // _fileSize changes only if the truncation succeeds, so it keeps matching the file: an
        // _end of 70000 cuts a file of 196608 units to 131072.
        if (rounded < _fileSize && _fd >= 0 && ::ftruncate(_fd, static_cast<off_t>(rounded * kUnit)) == 0)
            _fileSize = rounded;
    }
}

bool SwapFile::write(std::int64_t position, const void* data, std::uint64_t bytes)
{
    // Held for the whole transfer, which also keeps release from shrinking the file meanwhile.
    std::lock_guard<std::mutex> io(_ioMutex);
    // Counted before the outcome is known, so failed transfers are included; kilobytes round down
    // for each call.
    g_writeOps.fetch_add(1);
    g_writeKB.fetch_add(static_cast<std::uint32_t>(bytes / 1024));
    if (!open())
        return false;
    return transferAll(::pwrite, _fd, static_cast<const char*>(data), bytes,
                       static_cast<std::uint64_t>(position) * kUnit);
}

bool SwapFile::read(std::int64_t position, void* data, std::uint64_t bytes)
{
    std::lock_guard<std::mutex> io(_ioMutex);
    g_readOps.fetch_add(1);
    g_readKB.fetch_add(static_cast<std::uint32_t>(bytes / 1024));
    if (!open())
        return false;
    return transferAll(::pread, _fd, static_cast<char*>(data), bytes,
                       static_cast<std::uint64_t>(position) * kUnit);
}

std::uint64_t SwapFile::end()
{
    std::lock_guard<std::mutex> lock(_allocMutex);
    return _end;
}

std::size_t SwapFile::freeRanges()
{
    std::lock_guard<std::mutex> lock(_allocMutex);
    return _free.size();
}

std::string SwapFile::joinPath(const std::string& folder, const std::string& name)
{
    // An empty folder yields the bare name, relative to the working directory.
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// For callers that don't hold _allocMutex; allocate already does and calls openLocked directly, as
// the mutex can't be taken twice.
bool SwapFile::open()
{
    std::lock_guard<std::mutex> lock(_allocMutex);
    return openLocked();
}

// The file is created exclusively, private to the user, and unlinked at once: nobody can
// plant a link at its name or read the pixels, and nothing stays behind after a crash.
bool SwapFile::openLocked()
{
    if (_fd >= 0)
        return true;
    std::string folder = _folder;
    std::string privateDir;
    if (_privateFolder) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/oru-swap-XXXXXX";
        // mkdtemp writes the chosen name into pattern itself, which is the folder's path from here
        // on.
        if (!::mkdtemp(pattern.data()))
            return false;
        privateDir = pattern;
        folder = pattern;
    }
    std::string name = _name;
    int fd = -1;
    for (int attempt = 0; attempt < 1000 && fd < 0; ++attempt) {
        const std::string path = joinPath(folder, name);
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::unlink(path.c_str());
            _path = path;
            break;
        }
        // Only a taken name is worth another try; a missing folder or denied access would fail the
        // same way each time.
        if (errno != EEXIST)
            break;
        name = nextName(name, attempt + 1);
    }
    // The folder is empty by now, whether the open failed or the file was unlinked, so it can go
    // while the descriptor stays usable.
    if (!privateDir.empty())
        ::rmdir(privateDir.c_str());
    if (fd < 0)
        return false;
    _fd = fd;
    if (_fileSize && ::ftruncate(_fd, static_cast<off_t>(_fileSize * kUnit)) != 0)
        _fileSize = 0;
    return true;
}

// A taken name: try the next counter value after the base name's.
std::string SwapFile::nextName(const std::string& base, int step)
{
    // Parses at most 16 leading hex digits; a name that starts with none counts as 0.
    unsigned long long value =
        std::strtoull(base.substr(0, 16).c_str(), nullptr, 16) + static_cast<unsigned>(step);
    char text[32];
    // Two 32-bit halves make 16 digits, with the carry kept: 00000000ffffffff and step 1 give
    // 0000000100000000.tmp.
    std::snprintf(text, sizeof text, "%08x%08x.tmp", static_cast<unsigned>(value >> 32),
                  static_cast<unsigned>(value & 0xFFFFFFFFu));
    return text;
}

std::uint64_t SwapFile::discUnits()
{
    return g_discUnits.load();
}

std::uint32_t SwapFile::readOperations()
{
    return g_readOps.load();
}

std::uint32_t SwapFile::writeOperations()
{
    return g_writeOps.load();
}

std::uint32_t SwapFile::readKBytes()
{
    return g_readKB.load();
}

std::uint32_t SwapFile::writeKBytes()
{
    return g_writeKB.load();
}

} // namespace oru::memorymanager
