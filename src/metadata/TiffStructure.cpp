/*
 * Decodes TIFF heads and directory entries, and looks up or replaces entry values in a byte store
 * that is either a string or an open file. A caller reads the head first, because later calls need
 * its byte order and the tag search starts from its directory offset. The search yields an entry's
 * bytes and its offset: the value is read through the bytes, and a new one is stored by writing
 * the entry back at that offset. The store-based functions work on classic 12-byte entries, while
 * the field decoders also take BigTIFF's 20-byte ones.
 */
#include "metadata/TiffStructure.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace oru::metadata {

int tiffTypeSize(int type, bool bigTiff)
{
    switch (type)
    {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: return 8;
    case 16: case 17: case 18: return bigTiff ? 8 : 0;
    default: return 0;
    }
}

std::uint64_t numberAt(const std::string& b, std::size_t at, int n, bool big)
{
    std::uint64_t v = 0;
    // Bytes 01 02 give 0x0102 big-endian and 0x0201 little-endian. The cast to unsigned char keeps
    // a byte of 0x80 or more from sign-extending over the higher bits.
    for (int i = 0; i < n; ++i)
        v |= std::uint64_t(static_cast<unsigned char>(b[at + std::size_t(big ? n - 1 - i : i)])) << (8 * i);
    return v;
}

void putNumberAt(std::string& b, std::size_t at, std::uint64_t v, int n, bool big)
{
    for (int i = 0; i < n; ++i)
        b[at + std::size_t(big ? n - 1 - i : i)] = char((v >> (8 * i)) & 0xFF);
}

bool decodeTiffHead(const std::string& h, TiffHead& head, bool allowBigTiff)
{
    if (h.size() < 8 || !(h.compare(0, 2, "II") == 0 || h.compare(0, 2, "MM") == 0))
        return false;
    head.bigEndian = h[0] == 'M';
    const std::uint64_t magic = numberAt(h, 2, 2, head.bigEndian);
    head.bigTiff = magic == 43;
    if (head.bigTiff) {
        if (!allowBigTiff || h.size() < 16)
            return false;
        head.firstDirectory = numberAt(h, 8, 8, head.bigEndian);
        return true;
    }
    // Reached with any magic but 43, so the head is filled in even when the result is false.
    head.firstDirectory = numberAt(h, 4, 4, head.bigEndian);
    return magic == 42;
}

TiffField decodeTiffField(const std::string& entry, std::size_t at, bool big, bool bigTiff)
{
    TiffField f;
    f.tag = std::uint16_t(numberAt(entry, at, 2, big));
    f.type = std::uint16_t(numberAt(entry, at + 2, 2, big));
    f.count = numberAt(entry, at + 4, bigTiff ? 8 : 4, big);
    // Decoded as one number over the whole field, so a shorter big-endian value sits in the high
    // bytes: a single SHORT 5, stored as 00 05 00 00, gives 0x00050000.
    f.value = numberAt(entry, at + (bigTiff ? 12 : 8), tiffInlineBytes(bigTiff), big);
    f.bytes = f.count * std::uint64_t(tiffTypeSize(f.type, bigTiff));
    return f;
}

TiffField decodeTiffField(const unsigned char* entry, bool big, bool bigTiff)
{
    return decodeTiffField(std::string(reinterpret_cast<const char*>(entry), std::size_t(tiffEntryBytes(bigTiff))),
                           0, big, bigTiff);
}

bool MemoryTiffBytes::read(std::uint64_t at, std::size_t n, std::string& out)
{
    // Subtracting instead of adding keeps a huge offset from wrapping around; the first test keeps
    // the difference from going below zero.
    if (at > _b.size() || n > _b.size() - at)
        return false;
    out = _b.substr(std::size_t(at), n);
    return true;
}

bool MemoryTiffBytes::write(std::uint64_t at, const std::string& bytes)
{
    if (at > _b.size() || bytes.size() > _b.size() - at)
        return false;
    _b.replace(std::size_t(at), bytes.size(), bytes);
    return true;
}

bool MemoryTiffBytes::append(const std::string& bytes, std::uint32_t& at)
{
    if (_b.size() % 2)
        _b.push_back(0);
    at = std::uint32_t(_b.size());
    _b += bytes;
    return true;
}

bool FileTiffBytes::read(std::uint64_t at, std::size_t n, std::string& out)
{
    out.assign(n, 0);
    for (std::size_t got = 0; got < n;) {
        const ssize_t r = ::pread(_fd, out.data() + got, n - got, off_t(at + got));
        if (r < 0 && errno == EINTR)
            continue;
        // A result of 0 is the end of the file: a range only partly there fails, leaving `out` at
        // n bytes.
        if (r <= 0)
            return false;
        got += std::size_t(r);
    }
    return true;
}

bool FileTiffBytes::write(std::uint64_t at, const std::string& bytes)
{
    for (std::size_t put = 0; put < bytes.size();) {
        const ssize_t w = ::pwrite(_fd, bytes.data() + put, bytes.size() - put, off_t(at + put));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        put += std::size_t(w);
    }
    return true;
}

bool FileTiffBytes::append(const std::string& bytes, std::uint32_t& at)
{
    struct stat st
    {
    };
    if (::fstat(_fd, &st) != 0)
        return false;
    std::uint64_t end = std::uint64_t(st.st_size);
    const std::string pad(end % 2, '\0');
    end += pad.size();
    if (end + bytes.size() > 0xFFFFFFFFull)
        return false;
    at = std::uint32_t(end);
    // Padding and value go out together from the old end: in a file of 101 bytes the zero lands at
    // 101 and the value at 102.
    return write(end - pad.size(), pad + bytes);
}

bool readTiffHead(TiffBytes& b, TiffHead& head)
{
    std::string h;
    return b.read(0, 8, h) && decodeTiffHead(h, head);
}

bool findTiffEntry(TiffBytes& b, bool big, std::uint64_t dir, std::uint16_t tag, std::uint64_t& at, std::string& entry)
{
    std::string count;
    if (dir == 0 || !b.read(dir, 2, count))
        return false;
    const std::uint64_t n = numberAt(count, 0, 2, big);
    for (std::uint64_t i = 0; i < n; ++i) {
        // The third entry of a directory at 8 lies at 8 + 2 + 24 = 34. The scan assumes no tag
        // order, and the first match wins.
        at = dir + 2 + 12 * i;
        if (!b.read(at, 12, entry))
            return false;
        if (numberAt(entry, 0, 2, big) == tag)
            return true;
    }
    return false;
}

bool tiffEntryValue(TiffBytes& b, bool big, const std::string& entry, std::uint64_t size, std::string& value)
{
    if (size <= 4) {
        // The bytes stay in the structure's own order; the caller decodes them.
        value = entry.substr(8, std::size_t(size));
        return true;
    }
    return b.read(numberAt(entry, 8, 4, big), std::size_t(size), value);
}

bool setTiffEntryValue(TiffBytes& b, bool big, std::uint64_t at, std::string entry, std::uint16_t type,
                       std::uint32_t count, const std::string& value)
{
    putNumberAt(entry, 2, type, 2, big);
    putNumberAt(entry, 4, count, 4, big);
    if (value.size() <= 4) {
        entry.replace(8, 4, value + std::string(4 - value.size(), '\0'));
    } else {
        std::uint32_t where = 0;
        // Appending comes before the entry is rewritten, so a failed append leaves the old entry
        // and its value in force.
        if (!b.append(value, where))
            return false;
        putNumberAt(entry, 8, where, 4, big);
    }
    return b.write(at, entry);
}

} // namespace oru::metadata
