/*
 * Recognises a GPS timestamp that is a date alone, and takes an all-zero GPS time out of a saved
 * file. The file's kind picks the route: a JPEG is edited in memory and replaced whole, a TIFF is
 * edited in place through its descriptor. Both routes share one edit of the directory, which
 * changes no sizes, so offsets elsewhere stay true.
 */
#include "metadata/GpsDateAlone.h"

#include "metadata/SavedFileBytes.h"
#include "metadata/TiffStructure.h"
#include "metadata/TiffTags.h"

#include <fcntl.h>
#include <unistd.h>

namespace oru::metadata {

namespace {

constexpr std::uint16_t kTagGpsTimeStamp = 7;

// The GPS time's entry out of its directory, the entries after it one place up; false when there
// was none to take out, or a write failed.
bool removeFrom(TiffBytes& b, bool& failed)
{
    TiffHead head;
    std::uint64_t at = 0;
    std::string entry, count, value;
    if (!readTiffHead(b, head) ||
        !findTiffEntry(b, head.bigEndian, head.firstDirectory, kTagGpsPointer, at, entry))
        return false;
    const std::uint64_t dir = numberAt(entry, 8, 4, head.bigEndian);
    if (!findTiffEntry(b, head.bigEndian, dir, kTagGpsTimeStamp, at, entry) ||
        numberAt(entry, 2, 2, head.bigEndian) != 5 || numberAt(entry, 4, 4, head.bigEndian) != 3 ||
        !tiffEntryValue(b, head.bigEndian, entry, 24, value) || !b.read(dir, 2, count))
        return false;
    // Midnight, however its denominators are written.
    for (int i = 0; i < 3; ++i)
        if (numberAt(value, std::size_t(8 * i), 4, head.bigEndian) != 0)
            return false;
    const std::uint64_t n = numberAt(count, 0, 2, head.bigEndian);
    // With dir 100 and 3 entries, end is 142. Taking out the entry at 114 moves the 16 bytes from
    // 126 down to 114 and zeros 130 to 142.
    const std::uint64_t end = dir + 2 + 12 * n + 4; // past the next directory's offset
    std::string rest;
    if (!b.read(at + 12, std::size_t(end - at - 12), rest))
        return false;
    putNumberAt(count, 0, n - 1, 2, head.bigEndian);
    // The next directory's offset moves along with the entries, since it must follow the last one
    // counted. The count is written only once the entries are in place.
    failed = !b.write(at, rest + std::string(12, '\0')) || !b.write(dir, count);
    return !failed;
}

bool removeInJpeg(const std::string& path)
{
    std::string file;
    if (!readFile(path, file))
        return false;
    bool changed = false, failed = false;
    walkJpegSegments(file, [&](std::size_t at, unsigned char marker, std::size_t length) {
        static const std::string kExif("Exif\0\0", 6);
        if (marker != 0xE1 || file.compare(at + 4, kExif.size(), kExif) != 0)
            return true;
        // The segment's length counts its own two bytes, and the signature is no part of the TIFF
        // block.
        std::string tiff = file.substr(at + 4 + kExif.size(), length - 2 - kExif.size());
        MemoryTiffBytes b(tiff);
        // The block keeps its size: the entry's place is left as zeros.
        if (removeFrom(b, failed) && tiff.size() == length - 2 - kExif.size()) {
            file.replace(at + 4 + kExif.size(), tiff.size(), tiff);
            changed = true;
        }
        return false;
    });
    return !changed || replaceFile(path, file);
}

bool removeInTiff(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    FileTiffBytes b(fd);
    bool failed = false;
    removeFrom(b, failed);
    // Closing comes first in the test, so the descriptor is released even after a failed write.
    return ::close(fd) == 0 && !failed;
}

} // namespace

bool isGpsDateAlone(const PropertyMap& values)
{
    const auto it = values.find("exif:GPSTimeStamp");
    // "2008-05-08" passes; a value with a time after the date is longer than 10 characters.
    return it != values.end() && it->second.kind == ValueKind::Text && it->second.text.size() == 10 &&
           it->second.text[4] == '-' && it->second.text[7] == '-';
}

bool removeMadeUpGpsTime(const std::string& path)
{
    switch (savedFileKind(path)) {
    case SavedFileKind::Unreadable:
        return false;
    case SavedFileKind::Jpeg:
        return removeInJpeg(path);
    case SavedFileKind::Tiff:
        return removeInTiff(path);
    case SavedFileKind::Other:
        break;
    }
    return true;
}

} // namespace oru::metadata
