#include "metadata/MetaDataParser.h"

// The metadata written into a saved file by the XMP helper: a TIFF in place, undone should it fail,
// any other file through a work copy in a folder of the write's own beside it.

#include "debug/Log.h"
#include "filesystem/SaveTarget.h"
#include "filesystem/TwinWorkPlace.h"
#include "metadata/MetadataFormat.h"
#include "metadata/TiffStructure.h"
#include "metadata/XmpFields.h"
#include "metadata/XmpHelper.h"
#include "metadata/XmpNamespaces.h"
#include "thread/Thread.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace oru::metadata {


namespace {

// The bytes of a TIFF that a metadata write may change in place: its head and everything from its
// first directory's values on; the pixels lie before them, and the toolkit puts what it adds at the
// end. Kept instead of a copy of the whole file, so that a failed write can be undone.
struct TiffTail
{
    off_t size = 0;
    off_t from = 0;
    std::string head;
    std::string tail;
};

constexpr off_t kMaxTiffTail = off_t(64) << 20;

bool readAt(int fd, off_t at, std::size_t n, std::string& out)
{
    out.assign(n, 0);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, out.data() + got, n - got, at + off_t(got));
        if (r <= 0 && !(r < 0 && errno == EINTR))
            return false;
        got += r > 0 ? std::size_t(r) : 0;
    }
    return true;
}

bool writeAt(int fd, off_t at, const std::string& bytes)
{
    std::size_t put = 0;
    while (put < bytes.size()) {
        const ssize_t w = ::pwrite(fd, bytes.data() + put, bytes.size() - put, at + off_t(put));
        if (w <= 0 && !(w < 0 && errno == EINTR))
            return false;
        put += w > 0 ? std::size_t(w) : 0;
    }
    return true;
}

bool readTiffTail(const std::string& path, TiffTail& t)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 16 && readAt(fd, 0, 16, t.head);
    TiffHead head;
    ok = ok && decodeTiffHead(t.head, head, true);
    t.size = st.st_size;
    const std::uint64_t ifd = ok ? head.firstDirectory : 0;
    std::uint64_t from = ifd;
    std::string count;
    const int countBytes = tiffCountBytes(head.bigTiff), entryBytes = tiffEntryBytes(head.bigTiff);
    ok = ok && ifd >= 8 && ifd < std::uint64_t(t.size) &&
         readAt(fd, off_t(ifd), std::size_t(countBytes), count);
    const std::uint64_t entries = ok ? numberAt(count, 0, countBytes, head.bigEndian) : 0;
    std::string dir;
    ok = ok && entries < 4096 && readAt(fd, off_t(ifd) + countBytes, std::size_t(entries * entryBytes), dir);
    for (std::uint64_t i = 0; ok && i < entries; ++i) {
        const TiffField f = decodeTiffField(dir, std::size_t(i * entryBytes), head.bigEndian, head.bigTiff);
        // A 64-bit type in a classic TIFF counts as its size too: its value moves with the rest.
        const std::uint64_t size = std::uint64_t(tiffTypeSize(f.type, true));
        ok = size != 0;
        // The values that lie outside their entry, and the directories the entry points at.
        if (ok && (f.count * size > std::uint64_t(tiffInlineBytes(head.bigTiff)) || f.tag == 330 ||
                   f.tag == 34665 || f.tag == 34853))
            from = std::min(from, f.value);
    }
    ok = ok && from >= 8 && from <= std::uint64_t(t.size) && t.size - off_t(from) <= kMaxTiffTail;
    t.from = off_t(from);
    ok = ok && readAt(fd, t.from, std::size_t(t.size - t.from), t.tail);
    ::close(fd);
    return ok;
}

bool restoreTiffTail(const std::string& path, const TiffTail& t)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool ok = ::ftruncate(fd, t.size) == 0 && writeAt(fd, t.from, t.tail) && writeAt(fd, 0, t.head);
    return ::close(fd) == 0 && ok;
}

struct WriteAttempt
{
    bool written = false;
    // The file is as it was when the write failed.
    bool sound = true;
    bool notStarted = false;
    // Ended from outside: the request is not why.
    bool killed = false;
    // Ended because the disk did not take the write in the disk's time.
    bool byDisk = false;
    // The system refused the helper's start (its error): nothing can be carried.
    int refused = 0;
    // The disk or a file size limit refused the write (an errno value): the save fails as a whole,
    // as it would for its pixels.
    int diskError = 0;
    std::string failure;
    std::string detail;
    // Properties the write left out whole: (name, why).
    std::vector<std::pair<std::string, std::string>> leftOut;
};

bool isDiskError(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO || error == EROFS;
}

// The work place on a disk that stopped answering: its cleaning would wait on that disk for as long
// as it does not answer. A thread that nobody waits for cleans it; where none can be had, what it
// made is left for the next save of the file to clean.
void cleanWithoutWaiting(std::unique_ptr<filesystem::TwinWorkPlace> place)
{
    filesystem::TwinWorkPlace* left = place.release();
    try {
        std::thread([left] {
            thread::leaveEndingSignalsToTheMainThread();
            delete left;
        }).detach();
    } catch (const std::system_error&) {
        ORU_LOG(debug::LogWarning, "the metadata writer's work place is left to the next save's cleaning");
    }
}

// Whether the file system, or the file size limit the program runs under, leaves no room for what
// a write adds: an errno value, 0 when there is room.
int noRoomFor(const std::string& file, std::size_t bytes)
{
    const std::uint64_t needed = std::uint64_t(bytes) * 2 + (std::uint64_t(1) << 20);
    struct statvfs fs
    {
    };
    if (::statvfs(file.c_str(), &fs) == 0 && std::uint64_t(fs.f_bavail) * fs.f_frsize < needed)
        return ENOSPC;
    struct stat st
    {
    };
    rlimit size{};
    if (::stat(file.c_str(), &st) == 0 && ::getrlimit(RLIMIT_FSIZE, &size) == 0 &&
        size.rlim_cur != RLIM_INFINITY && std::uint64_t(size.rlim_cur) < std::uint64_t(st.st_size) + needed)
        return EFBIG;
    return 0;
}

// One write of `request` into `file`: a TIFF in place, undone should it fail; any other file through
// a work copy, which the toolkit rewrites whole anyway. The helper writes in a folder of the write's
// own beside the file, reached through its descriptor alone; where that folder or a TIFF's link to
// the file cannot be had, beside the file.
WriteAttempt attemptWrite(const std::string& file, const std::string& request, const XmpHelperTime& time)
{
    WriteAttempt a;
    TiffTail tail;
    const bool inPlace = readTiffTail(file, tail);
    auto place = std::make_unique<filesystem::TwinWorkPlace>(
        file, inPlace ? filesystem::TwinWorkPlace::InPlace : filesystem::TwinWorkPlace::Copy);
    if (!place->ready()) {
        a.diskError = isDiskError(place->error()) ? place->error() : 0;
        a.failure = "its work copy could not be made (" + filesystem::errorText(place->error()) + ")";
        return a;
    }
    // A TIFF's helper reads and writes its head and directories, not its pixels.
    const std::uint64_t written = inPlace ? std::uint64_t(tail.head.size() + tail.tail.size()) : 0;
    const XmpHelperRun run = runXmpHelper(protocol::kVerbWrite, place->path(), request, time,
                                          {place->folder(), place->name(), written});
    for (const std::string& note : run.answer.notes)
        ORU_LOG(3, "%*") % note;
    a.notStarted = run.result == XmpHelperResult::Missing || run.result == XmpHelperResult::NotStarted;
    a.killed = run.result == XmpHelperResult::Killed;
    a.byDisk = run.byDisk;
    a.refused = run.result == XmpHelperResult::NotStarted ? run.systemError : 0;
    if (run.byDisk) {
        // A disk that did not take the write in its time ends the save here, naming it: no smaller
        // write and no room looked for on it. One that holds the helper still is asked nothing more,
        // not even its cleaning waited for.
        a.failure = run.failure;
        a.diskError = ETIMEDOUT;
        if (run.leftWaiting) {
            a.sound = !inPlace;
            cleanWithoutWaiting(std::move(place));
        } else if (inPlace) {
            a.sound = restoreTiffTail(file, tail);
        }
        return a;
    }
    const bool ok = run.answered() && run.answer.status == frames::kOk;
    // A link the toolkit replaced with a file of its own carries the write as a copy does.
    const int replaced = ok ? place->replaceTwin() : 0;
    if (ok && replaced == 0) {
        a.written = true;
        a.detail = run.answer.detail;
        a.leftOut = run.answer.leftOut;
        return a;
    }
    a.failure = !run.answered() ? run.failure
                : ok ? "its work copy could not replace it (" + filesystem::errorText(replaced) + ")"
                : run.answer.diskError != 0 ? "the disk refused the XMP helper's write (" +
                                                  filesystem::errorText(run.answer.diskError) + ")"
                                            : run.answer.detail;
    // Whatever ended the write, a disk that refused it or a size limit without room for it is what
    // failed.
    a.diskError = run.answer.diskError != 0 ? run.answer.diskError : noRoomFor(file, request.size());
    if (inPlace)
        a.sound = restoreTiffTail(file, tail);
    return a;
}

// What a map holds of the three blocks a write puts into a file, as "XMP, EXIF and IPTC".
std::string blocksOf(const PropertyMap& map)
{
    bool exif = false, iptc = false;
    for (const auto& [name, value] : map) {
        const std::string prefix = prefixOf(name);
        exif = exif || prefix == "exif" || prefix == "exifEX" || prefix == "aux" ||
               (prefix == "tiff" && name != "tiff:ImageWidth" && name != "tiff:ImageLength");
        iptc = iptc || prefix == "photoshop" || prefix == "Iptc4xmpCore" ||
               (prefix == "dc" && name != "dc:format");
    }
    std::vector<std::string> blocks = {"XMP"};
    if (exif)
        blocks.push_back("EXIF");
    if (iptc)
        blocks.push_back("IPTC");
    std::string text;
    for (std::size_t i = 0; i < blocks.size(); ++i)
        text += (i == 0 ? "" : i + 1 == blocks.size() ? " and " : ", ") + blocks[i];
    return text;
}

} // namespace

bool MetaDataParser::writeXmpToFile(const PropertyMap& map, const char* path, bool, bool* packetWritten)
{
    if (packetWritten)
        *packetWritten = false;
    _xmpHelperFailure.clear();
    _xmpWriteLoss.clear();
    _xmpWriteLostAll = false;
    _xmpWriteLeftOut.clear();
    _xmpWriteDropped.clear();
    _properties.setProperties(map);
    std::string request(frames::kHead);
    PropertyCuts cuts;
    DroppedBytes bytesDropped;
    const bool merged = xmpMergeRequest(_properties.properties(), request, cuts, &bytesDropped);
    _properties.setCuts(cuts);
    const std::string file = path ? path : "";
    if (file.empty())
        return false;

    // One processor time a photograph: what its reads took in the helper is not given again here.
    const XmpHelperLimits limits = xmpHelperLimits();
    XmpHelperTime time = wholeXmpHelperTime();
    time.processor =
        !_xmpHelperEndedBy.empty()
            ? std::chrono::milliseconds(0)
            : time.processor - std::chrono::duration_cast<std::chrono::milliseconds>(_xmpHelperTime);
    time.wall -= std::chrono::duration_cast<std::chrono::milliseconds>(_xmpHelperWall);
    const auto left = std::min(time.processor, time.wall);
    WriteAttempt first;
    bool triedAgain = false;
    if (left > std::chrono::milliseconds(0)) {
        first = attemptWrite(file, request, time);
        // A kill from outside (the out-of-memory killer, a person) says nothing of the request: the
        // same write once more, in the time the killed one was given.
        if (!first.written && first.killed && first.sound && !first.diskError) {
            ORU_LOG(debug::LogWarning, "XMP metadata not written into %*: %*; written once more") % file %
                first.failure;
            first = attemptWrite(file, request, time);
            triedAgain = true;
        }
        _xmpWriteLeftOut = first.leftOut;
        if (first.written) {
            _xmpWriteDropped = std::move(bytesDropped);
            if (packetWritten)
                *packetWritten = true;
            return first.detail == frames::kMergedIntoPacket && merged;
        }
    } else {
        // What ended the read is why the write has no time: said as it happened.
        first.failure = !_xmpHelperEndedBy.empty() ? _xmpHelperEndedBy
                        : time.wall <= std::chrono::milliseconds(0)
                            ? "the XMP helper went over the photograph's time on the clock (" +
                                  std::to_string(xmpHelperWallTime(limits).count() / 1000) + " s)"
                            : "the XMP helper went over its time (" + std::to_string(limits.seconds) + " s)";
    }
    // A file that cannot be put back as it was is no output; nor is one the disk has no room for,
    // nor one whose metadata the system left no room to write (a process limit refused the
    // helper): that save fails with its cause instead of passing for a success without metadata.
    if (!first.sound || first.diskError || first.refused) {
        if (first.diskError)
            ORU_LOG(debug::LogWarning, "XMP metadata not written into %*: %*") % file % first.failure;
        errno = first.diskError ? first.diskError : first.refused ? first.refused : EIO;
        return false;
    }
    _xmpHelperFailure = first.failure;
    ORU_LOG(debug::LogWarning, "XMP metadata not written into %*: %*") % file % first.failure;

    // Once more with what a photographer wrote and the EXIF and IPTC blocks only: small and quick,
    // with a short time of its own.
    PropertyMap kept;
    std::vector<std::string> dropped;
    for (const auto& [name, value] : map) {
        if (isPhotographersProperty(name))
            kept.emplace(name, value);
        else if (name != "tiff:ImageWidth" && name != "tiff:ImageLength")
            dropped.push_back(name);
    }
    const bool smaller = !dropped.empty() || left <= std::chrono::milliseconds(0);
    // A disk that did not take the write in its time would hold the smaller write, which rewrites
    // the same file there, as long again.
    if (!first.notStarted && !first.byDisk && !triedAgain && smaller && !kept.empty()) {
        std::string second(frames::kHead);
        PropertyCuts secondCuts;
        DroppedBytes secondDropped;
        xmpMergeRequest(kept, second, secondCuts, &secondDropped);
        const std::chrono::milliseconds slice = std::chrono::seconds(std::max(1u, limits.seconds / 5));
        const WriteAttempt retry =
            attemptWrite(file, second, XmpHelperTime{slice, slice, slice * kWallPerProcessorSecond});
        if (!retry.sound || retry.diskError) {
            errno = retry.diskError ? retry.diskError : EIO;
            return false;
        }
        if (retry.written) {
            _xmpWriteLeftOut = retry.leftOut;
            _xmpWriteDropped = std::move(secondDropped);
            std::string names;
            for (std::size_t i = 0; i < dropped.size() && i < 5; ++i)
                names += (i == 0 ? "" : ", ") + dropped[i];
            if (dropped.size() > 5)
                names += " and " + std::to_string(dropped.size() - 5) + " more";
            if (!dropped.empty())
                _xmpWriteLoss =
                    "with only the photographer's fields, EXIF and IPTC of its metadata, without " +
                    std::to_string(dropped.size()) + " other XMP properties (" + names +
                    "): " + first.failure;
            else
                _xmpHelperFailure.clear();
            if (packetWritten)
                *packetWritten = true;
            return false;
        }
    }
    _xmpWriteLoss = "without its metadata (" + blocksOf(map) + " lost): " + first.failure;
    _xmpWriteLostAll = true;
    if (packetWritten)
        *packetWritten = true;
    return false;
}

} // namespace oru::metadata
