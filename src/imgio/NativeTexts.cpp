/*
 * Works on a saved photograph's native metadata blocks, the EXIF directories and the IPTC record,
 * below the level of the XMP toolkit. One path collects the texts that lose bytes in XMP, finds
 * where the file holds their reduced form and puts the full bytes back. A second lays a JPEG's
 * EXIF block out anew and trims it until one segment holds it, and a third compares the IPTC
 * record with the metadata to list shortened texts. All three parse through the same segment,
 * directory and resource readers, and a JPEG is replaced as a whole while a TIFF is edited in
 * place. Restoring matches on the reduced form, so it belongs after the toolkit has written the
 * file.
 */
#include "imgio/NativeTexts.h"

#include "filesystem/SaveTarget.h"
#include "imgio/MetaData.h"
#include "imgio/Metadata.h"
#include "imgio/TagTables.h"
#include "util/Md5.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace oru::imgio {

namespace {

// The EXIF texts a photograph's metadata keeps under these names, in the Exif directory or the first.
constexpr struct
{
    // For a text of the Exif directory the entry is looked up through the pointer in the first
    // directory; for the others it is looked up in the first directory itself.
    std::uint16_t tag;
    bool exifDirectory;
    const char* name;
} kExifTexts[] = {{270, false, "dc:description"},      {271, false, "tiff:Make"},
                  {272, false, "tiff:Model"},          {305, false, "xmp:CreatorTool"},
                  {315, false, "dc:creator"},          {33432, false, "dc:rights"},
                  {42016, true, "exif:ImageUniqueID"}, {42036, true, "aux:Lens"}};

constexpr std::uint16_t kIptcRecordResource = 0x0404;
constexpr std::uint16_t kIptcDigestResource = 0x0425;
constexpr std::uint16_t kTagExifPointer = 34665;
constexpr std::uint16_t kTagIptc = 33723;
constexpr std::uint16_t kTagImageResources = 34377;

// This must drop the same bytes as the XMP write did, since restoring and cut detection both
// compare its result with what the file holds. A text made only of such bytes gives an empty
// string.
std::string withoutBytesXmpCannotCarry(const std::string& text)
{
    std::string kept;
    for (unsigned char c : text)
        if (!metadata::xmpCannotCarry(c))
            kept += char(c);
    return kept;
}

// Reads n bytes, at most 4, as an unsigned number; the caller has checked that at + n lies within
// b. The loop goes from the least significant byte up, so big-endian input is indexed from its
// end: the bytes 01 02 give 258 when big and 513 when not.
std::uint32_t number(const std::string& b, std::size_t at, int n, bool big)
{
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= std::uint32_t(static_cast<unsigned char>(b[at + std::size_t(big ? n - 1 - i : i)])) << (8 * i);
    return v;
}

// The counterpart of number(): it overwrites n bytes that must exist already and never grows the
// string, so callers fill the place with zeros first. Bits of v above n bytes are dropped.
void putNumber(std::string& b, std::size_t at, std::uint32_t v, int n, bool big)
{
    for (int i = 0; i < n; ++i)
        b[at + std::size_t(big ? n - 1 - i : i)] = char((v >> (8 * i)) & 0xFF);
}

// Calls fn(at, marker, length) for each of a JPEG's segments before its scan, `at` at the
// segment's 0xFF and its payload the length - 2 bytes from at + 4, until fn answers false or the
// segments end or break off; fill bytes between segments are stepped over.
template <typename Fn>
void walkJpegSegments(const std::string& file, Fn&& fn)
{
    // The walk starts after the two bytes of the start marker. Four bytes are needed for a marker
    // and its length, so a file that ends earlier simply ends the walk.
    for (std::size_t at = 2; at + 4 <= file.size() && static_cast<unsigned char>(file[at]) == 0xFF;) {
        const unsigned char marker = static_cast<unsigned char>(file[at + 1]);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // Entropy-coded data follows the scan header, where a 0xFF no longer starts a segment with
        // a length, so nothing after it may be read this way.
        if (marker == 0xDA || marker == 0xD9)
            return;
        // The length counts its own two bytes but not the marker, so 2 is an empty payload and
        // less is malformed. A segment at 2 with length 16 has 14 payload bytes from 6 on, and the
        // next one starts at 20.
        const std::size_t length = number(file, at + 2, 2, true);
        if (length < 2 || at + 2 + length > file.size() || !fn(at, marker, length))
            return;
        at += 2 + length;
    }
}

// The bytes of a TIFF structure: a JPEG's EXIF block in memory, or a TIFF file.
class TiffBytes
{
public:
    virtual ~TiffBytes() = default;
    // Both read and write answer false when the bytes cannot be had or put in full; `out` is to be
    // used only after true.
    virtual bool read(std::uint64_t at, std::size_t n, std::string& out) = 0;
    virtual bool write(std::uint64_t at, const std::string& bytes) = 0;
    // At an even offset past everything, which it gives.
    virtual bool append(const std::string& bytes, std::uint32_t& at) = 0;
};

// Works on the caller's string by reference, which must outlive it. Writes stay within the present
// size and only append() makes the string longer, so offsets handed out earlier remain right.
class MemoryBytes : public TiffBytes
{
public:
    explicit MemoryBytes(std::string& bytes) : _b(bytes) {}
    bool read(std::uint64_t at, std::size_t n, std::string& out) override
    {
        // The length is compared with what remains after `at`, rather than adding the two, so a
        // huge offset or length from a damaged entry cannot wrap around and pass.
        if (at > _b.size() || n > _b.size() - at)
            return false;
        out = _b.substr(std::size_t(at), n);
        return true;
    }
    bool write(std::uint64_t at, const std::string& bytes) override
    {
        if (at > _b.size() || bytes.size() > _b.size() - at)
            return false;
        _b.replace(std::size_t(at), bytes.size(), bytes);
        return true;
    }
    bool append(const std::string& bytes, std::uint32_t& at) override
    {
        if (_b.size() % 2)
            _b.push_back(0);
        at = std::uint32_t(_b.size());
        _b += bytes;
        return true;
    }

private:
    std::string& _b;
};

// Uses a descriptor that the caller opened and closes. Reads and writes name their offset, so the
// file position plays no part. Unlike the version in memory, a write here may go past the end and
// lengthen the file, which append() relies on.
class FileBytes : public TiffBytes
{
public:
    explicit FileBytes(int fd) : _fd(fd) {}
    bool read(std::uint64_t at, std::size_t n, std::string& out) override
    {
        out.assign(n, 0);
        for (std::size_t got = 0; got < n;) {
            const ssize_t r = ::pread(_fd, out.data() + got, n - got, off_t(at + got));
            if (r < 0 && errno == EINTR)
                continue;
            // Zero means the file ended before n bytes came, which counts as a failure: a caller
            // never gets a short value.
            if (r <= 0)
                return false;
            got += std::size_t(r);
        }
        return true;
    }
    bool write(std::uint64_t at, const std::string& bytes) override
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
    bool append(const std::string& bytes, std::uint32_t& at) override
    {
        struct stat st
        {
        };
        if (::fstat(_fd, &st) != 0)
            return false;
        // An odd end gets one zero byte first, written together with the value: a file of 101
        // bytes takes the pad at 101 and the value at 102, and 102 is the offset given back.
        std::uint64_t end = std::uint64_t(st.st_size);
        const std::string pad(end % 2, '\0');
        end += pad.size();
        // Offsets in a TIFF entry have 32 bits, so a value that would end beyond them could not be
        // pointed at.
        if (end + bytes.size() > 0xFFFFFFFFull)
            return false;
        at = std::uint32_t(end);
        return write(end - pad.size(), pad + bytes);
    }

private:
    int _fd;
};

struct TiffHead
{
    bool big = false;
    std::uint32_t ifd0 = 0;
};

bool readHead(TiffBytes& b, TiffHead& head)
{
    std::string h;
    if (!b.read(0, 8, h) || !(h.compare(0, 2, "II") == 0 || h.compare(0, 2, "MM") == 0))
        return false;
    head.big = h[0] == 'M';
    // Both fields are filled before the magic number is checked, so they mean something only when
    // this function answers true.
    head.ifd0 = number(h, 4, 4, head.big);
    return number(h, 2, 2, head.big) == 42;
}

// The place of `tag`'s entry in the directory at `dir`, with the entry; false when it has none.
bool findEntry(TiffBytes& b, bool big, std::uint32_t dir, std::uint16_t tag, std::uint64_t& at,
               std::string& entry)
{
    std::string count;
    // Zero stands for a directory the file does not have, as when restoreExifTexts() found no Exif
    // pointer.
    if (dir == 0 || !b.read(dir, 2, count))
        return false;
    const std::uint32_t n = number(count, 0, 2, big);
    for (std::uint32_t i = 0; i < n; ++i) {
        // Entries of 12 bytes follow the 2-byte count, so in a directory at 8 the third entry (i =
        // 2) is at 34. After a failed search `at` and `entry` may still hold the last entry looked
        // at, so callers use them only on true.
        at = std::uint64_t(dir) + 2 + 12 * std::uint64_t(i);
        if (!b.read(at, 12, entry))
            return false;
        if (number(entry, 0, 2, big) == tag)
            return true;
    }
    return false;
}

// The value of an entry of `bytes` bytes: in it, or where it points.
bool entryValue(TiffBytes& b, bool big, const std::string& entry, std::uint32_t bytes, std::string& value)
{
    // Up to four bytes stand in the entry's own value field from offset 8, from its start in
    // either byte order; only a longer value has an offset there.
    if (bytes <= 4) {
        value = entry.substr(8, bytes);
        return true;
    }
    return b.read(number(entry, 8, 4, big), bytes, value);
}

// Gives the entry `value` as its new value of `count` items of `type`.
bool setEntryValue(TiffBytes& b, bool big, std::uint64_t at, std::string entry, std::uint16_t type,
                   std::uint32_t count, const std::string& value)
{
    // The entry is a copy, changed here and written last. When appending the value fails, the
    // directory in the file still points at the old one.
    putNumber(entry, 2, type, 2, big);
    putNumber(entry, 4, count, 4, big);
    if (value.size() <= 4) {
        // The unused rest of the field is zeroed so that no bytes of the former value or offset
        // stay behind.
        entry.replace(8, 4, value + std::string(4 - value.size(), '\0'));
    } else {
        std::uint32_t where = 0;
        // A longer value goes to the end instead of over the old one, which may be too short for
        // it and have other data right after it. The old bytes stay where they were, with this
        // entry no longer pointing at them.
        if (!b.append(value, where))
            return false;
        putNumber(entry, 8, where, 4, big);
    }
    return b.write(at, entry);
}

// The EXIF texts put back where the directories hold them as XMP took them.
void restoreExifTexts(TiffBytes& b, const std::vector<NativeText>& texts, std::set<std::string>& kept)
{
    TiffHead head;
    if (!readHead(b, head))
        return;
    std::uint32_t exifDir = 0;
    std::uint64_t at = 0;
    std::string entry;
    if (findEntry(b, head.big, head.ifd0, kTagExifPointer, at, entry))
        exifDir = number(entry, 8, 4, head.big);
    for (const NativeText& t : texts) {
        // An EXIF entry holds one text, so a list is taken only when it has exactly one item.
        if (t.exifTag == 0 || t.items.size() != 1)
            continue;
        const std::uint32_t dir = t.exifDirectory ? exifDir : head.ifd0;
        std::string value;
        if (!findEntry(b, head.big, dir, t.exifTag, at, entry) || number(entry, 2, 2, head.big) != 2 ||
            !entryValue(b, head.big, entry, number(entry, 4, 4, head.big), value))
            continue;
        // The stored count includes the ending zero, and padding may follow it; the comparison is
        // of the text before the first zero.
        value = value.substr(0, value.find('\0'));
        if (value == t.items.front()) {
            kept.insert(t.name);
            continue;
        }
        // Three cases: the entry already has the full text and counts as kept, it has the text as
        // XMP took it and is rewritten, or it has something else, such as a cut text, and stays
        // untouched. With the item "A", 0x01, "B", an entry reading "AB" is the second case.
        const std::string text = t.items.front() + '\0';
        if (value == t.inXmp.front() &&
            setEntryValue(b, head.big, at, entry, 2, std::uint32_t(text.size()), text))
            kept.insert(t.name);
    }
}

// An IPTC record with the texts' datasets, where they hold them as XMP took them, as they were read;
// false when nothing changed.
bool restoreIptcRecord(std::string& record, const std::vector<NativeText>& texts, std::set<std::string>& kept)
{
    struct Dataset
    {
        std::uint16_t key;
        std::string data;
    };
    // Parsed into a list so that lengths can change and everything be written back in order. Each
    // dataset is 0x1C, two key bytes, a 2-byte big-endian length and the data; the key bytes 02 19
    // become the key 0x0219.
    std::vector<Dataset> datasets;
    std::size_t at = 0;
    while (at + 5 <= record.size() && record[at] == 0x1C) {
        const std::uint32_t length = number(record, at + 3, 2, true);
        // A dataset of the extended length form is no text of these.
        if (length & 0x8000 || at + 5 + length > record.size())
            return false;
        datasets.push_back({std::uint16_t(number(record, at + 1, 2, true)), record.substr(at + 5, length)});
        at += 5 + length;
    }
    // Whatever follows the last dataset, such as zero padding, is carried over unread.
    const std::string rest = record.substr(at);
    bool changed = false;
    for (const NativeText& t : texts) {
        if (t.iptcDataset == 0)
            continue;
        // Pointers into `datasets` are sound here because the vector no longer grows after
        // parsing.
        std::vector<std::string*> values;
        for (Dataset& d : datasets)
            if (d.key == t.iptcDataset)
                values.push_back(&d.data);
        auto holds = [&values](const std::vector<std::string>& items) {
            if (values.size() != items.size())
                return false;
            for (std::size_t i = 0; i < items.size(); ++i)
                if (*values[i] != items[i])
                    return false;
            return true;
        };
        // A text that is whole already is reported in `kept` without marking a change. A result of
        // false therefore does not mean that `kept` gained nothing.
        if (holds(t.items)) {
            kept.insert(t.name);
            continue;
        }
        bool fits = true;
        // From 0x8000 on, the length's high bit would mark the extended form, which this writer
        // does not produce.
        for (const std::string& item : t.items)
            fits = fits && item.size() < 0x8000;
        // Both the number of datasets and each one's bytes must match. If one item of a list was
        // shortened or left out, the whole list stays as the file has it, since the items could no
        // longer be paired by position.
        if (!fits || !holds(t.inXmp))
            continue;
        for (std::size_t i = 0; i < values.size(); ++i)
            *values[i] = t.items[i];
        kept.insert(t.name);
        changed = true;
    }
    if (!changed)
        return false;
    record.clear();
    for (const Dataset& d : datasets) {
        record += char(0x1C);
        record += char(d.key >> 8);
        record += char(d.key & 0xFF);
        record += char(d.data.size() >> 8);
        record += char(d.data.size() & 0xFF);
        record += d.data;
    }
    record += rest;
    return true;
}

// The digest is 16 raw bytes, not hex text, the same form in which the digest resource holds it.
// It has to be taken after the record has its final bytes.
std::string digestOf(const std::string& record)
{
    const util::Md5Digest d = util::bufferMd5(record.data(), std::int32_t(record.size()));
    return std::string(reinterpret_cast<const char*>(d.bytes), 16);
}

// Image resources: "8BIM", an id, a name padded to even, a size and the data padded to even.
struct Resource
{
    std::string head; // "8BIM", the id and the name
    std::uint16_t id = 0;
    std::string data;
};

bool readResources(const std::string& bytes, std::vector<Resource>& out)
{
    for (std::size_t at = 0; at < bytes.size();) {
        // The smallest resource has 12 bytes: four of signature, two of id, two for an empty name
        // and four of size.
        if (bytes.size() - at < 12 || bytes.compare(at, 4, "8BIM") != 0)
            return false;
        // The name's length byte and its characters together are rounded up to an even number: a
        // length of 0 takes 2 bytes, 3 takes 4 and 4 takes 6.
        const std::size_t name =
            (std::size_t(static_cast<unsigned char>(bytes[at + 6])) + 2) & ~std::size_t(1);
        if (at + 6 + name + 4 > bytes.size())
            return false;
        const std::uint32_t size = number(bytes, at + 6 + name, 4, true);
        const std::size_t data = at + 6 + name + 4;
        // On a broken resource the ones before it remain in `out`. restoreIptcResources() discards
        // them, while readIptcRecord() still uses them.
        if (size > bytes.size() - data)
            return false;
        out.push_back({bytes.substr(at, 6 + name), std::uint16_t(number(bytes, at + 4, 2, true)),
                       bytes.substr(data, size)});
        // The size does not count the padding byte. If the last resource lacks it, `at` ends one
        // past the bytes and the loop stops there.
        at = data + size + (size % 2);
    }
    return true;
}

std::string writeResources(const std::vector<Resource>& resources)
{
    std::string out;
    for (const Resource& r : resources) {
        out += r.head;
        std::string size(4, '\0');
        // The size is taken from the data as it is now, so callers change `data` alone. The
        // signature, id and name go out as they were read.
        putNumber(size, 0, std::uint32_t(r.data.size()), 4, true);
        out += size + r.data;
        if (r.data.size() % 2)
            out += '\0';
    }
    return out;
}

// The IPTC record among image resources, and its digest, put right; false when nothing changed.
bool restoreIptcResources(std::string& bytes, const std::vector<NativeText>& texts,
                          std::set<std::string>& kept)
{
    std::vector<Resource> resources;
    if (!readResources(bytes, resources))
        return false;
    bool changed = false;
    std::string digest;
    for (Resource& r : resources)
        if (r.id == kIptcRecordResource && restoreIptcRecord(r.data, texts, kept)) {
            changed = true;
            digest = digestOf(r.data);
        }
    if (!changed)
        return false;
    // The digest is replaced in a second pass, as its resource may stand before the record's. One
    // of another size than 16 bytes is left alone, and none is added where the file had none.
    for (Resource& r : resources)
        if (r.id == kIptcDigestResource && r.data.size() == 16)
            r.data = digest;
    bytes = writeResources(resources);
    return true;
}

bool readFile(const std::string& path, std::string& out)
{
    // O_NOFOLLOW makes the open fail when the path's last part is a symbolic link; the check below
    // also turns away anything but a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    FileBytes b(fd);
    ok = ok && b.read(0, std::size_t(st.st_size), out);
    ::close(fd);
    return ok;
}

// The file anew beside it, renamed over it: it is whole or as it was.
bool replaceFile(const std::string& path, const std::string& bytes)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return false;
    // The copy lies in the same directory, so the rename stays within one file system and replaces
    // the name in one step. A leftover copy is removed first because O_EXCL would refuse to open
    // over it.
    const std::string work = path + filesystem::kTwinWorkCopySuffix;
    ::unlink(work.c_str());
    const int fd = ::open(work.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    FileBytes b(fd);
    // The file is created for its owner only and takes the old file's mode before any content is
    // written.
    bool ok = ::fchmod(fd, st.st_mode & 07777) == 0 && b.write(0, bytes);
    // The result of close counts too, since some file systems report a failed write only then. It
    // is called even when the write failed, so the descriptor is not leaked.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(work.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(work.c_str());
    return ok;
}

bool restoreInJpeg(const std::string& path, const std::vector<NativeText>& texts, std::set<std::string>& kept)
{
    std::string file;
    if (!readFile(path, file))
        return false;
    std::string out = file.substr(0, 2);
    bool changed = false;
    // Everything before `copied` in `file` is already represented in `out`, changed or not. Each
    // segment first adds the gap up to itself, then either its old bytes or its new ones.
    std::size_t copied = 2;
    walkJpegSegments(file, [&](std::size_t at, unsigned char marker, std::size_t length) {
        // Fill bytes before the segment go along as they were.
        out.append(file, copied, at - copied);
        copied = at + 2 + length;
        std::string payload = file.substr(at + 4, length - 2);
        static const std::string kExif("Exif\0\0", 6), kPhotoshop("Photoshop 3.0\0", 14);
        bool patched = false;
        if (marker == 0xE1 && payload.compare(0, kExif.size(), kExif) == 0) {
            std::string tiff = payload.substr(kExif.size());
            MemoryBytes b(tiff);
            // Names go into a set of their own first, because a text put back in memory counts
            // only if the segment that holds it can be written.
            std::set<std::string> now;
            restoreExifTexts(b, texts, now);
            // The 2-byte length covers itself, the 6 bytes of "Exif\0\0" and the block, so the
            // block may have 65527 bytes at most. A larger one is dropped here, and the old
            // payload stays with none of its texts reported as kept.
            if (tiff.size() + kExif.size() + 2 <= 0xFFFF) {
                kept.insert(now.begin(), now.end());
                patched = tiff != payload.substr(kExif.size());
                payload = kExif + tiff;
            }
        } else if (marker == 0xED && payload.compare(0, kPhotoshop.size(), kPhotoshop) == 0) {
            std::string resources = payload.substr(kPhotoshop.size());
            // Three outcomes: changed and small enough, so the new resources are used; unchanged,
            // where texts found whole already are still reported; changed but too large, where the
            // old segment stays and nothing is reported.
            std::set<std::string> now;
            if (restoreIptcResources(resources, texts, now) &&
                resources.size() + kPhotoshop.size() + 2 <= 0xFFFF) {
                kept.insert(now.begin(), now.end());
                payload = kPhotoshop + resources;
                patched = true;
            } else if (resources == payload.substr(kPhotoshop.size()))
                kept.insert(now.begin(), now.end());
        }
        if (patched) {
            changed = true;
            std::string head(4, '\0');
            head[0] = char(0xFF);
            head[1] = char(marker);
            putNumber(head, 2, std::uint32_t(payload.size() + 2), 2, true);
            out += head + payload;
        } else {
            out.append(file, at, 2 + length);
        }
        return true;
    });
    // With nothing to change the file is not rewritten at all, and that is a success. What was put
    // back can be told only from `kept`.
    if (!changed)
        return true;
    // The rest, from the end of the last segment walked, includes the scan and is copied as it is.
    out.append(file, copied, std::string::npos);
    return replaceFile(path, out);
}

bool restoreInTiff(const std::string& path, const std::vector<NativeText>& texts, std::set<std::string>& kept)
{
    // A TIFF is changed in place: new values are appended and entries redirected, so its image
    // data is neither read nor moved.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    FileBytes b(fd);
    restoreExifTexts(b, texts, kept);
    TiffHead head;
    std::uint64_t at = 0, resourcesAt = 0;
    std::string entry, record, resourcesEntry, resources;
    bool ok = true;
    if (readHead(b, head) && findEntry(b, head.big, head.ifd0, kTagIptc, at, entry)) {
        const std::uint32_t type = number(entry, 2, 2, head.big);
        const std::uint32_t count = number(entry, 4, 4, head.big);
        // The count is in items of the entry's type: four bytes for type 4, one for types 1 and 7.
        // Another type gives 0 and the record is left alone. The bound on the count keeps count *
        // 4 within 32 bits: 0x0FFFFFFF items make 0x3FFFFFFC bytes.
        const std::uint32_t unit = type == 4 ? 4 : type == 1 || type == 7 ? 1 : 0;
        if (unit && count < 0x10000000u && entryValue(b, head.big, entry, count * unit, record) &&
            restoreIptcRecord(record, texts, kept)) {
            // The record's digest among the image resources follows it; the toolkit's own type stays.
            const std::string padded =
                unit == 4 ? record + std::string((4 - record.size() % 4) % 4, '\0') : record;
            // For 4-byte items the record was filled with zeros to a whole number of them: 10
            // bytes become 12 and the count 3. The digest below is taken over these padded bytes,
            // as they are what the entry now holds.
            ok = setEntryValue(b, head.big, at, entry, std::uint16_t(type),
                               std::uint32_t(padded.size() / unit), padded);
            if (ok && findEntry(b, head.big, head.ifd0, kTagImageResources, resourcesAt, resourcesEntry) &&
                entryValue(b, head.big, resourcesEntry, number(resourcesEntry, 4, 4, head.big), resources)) {
                std::vector<Resource> list;
                if (readResources(resources, list)) {
                    for (Resource& r : list)
                        if (r.id == kIptcDigestResource && r.data.size() == 16)
                            r.data = digestOf(padded);
                    const std::string written = writeResources(list);
                    // A digest takes the place of one of equal length, so the block can be written
                    // over itself and its entry needs no change. If the size came out different,
                    // overwriting could reach into data that follows, so it is not written.
                    ok = written.size() == resources.size() &&
                         b.write(number(resourcesEntry, 8, 4, head.big), written);
                }
            }
        }
    }
    return ::close(fd) == 0 && ok;
}

// ---- A JPEG's EXIF block in one segment ----

// What an APP1 segment holds after "Exif\0\0" and its own length.
constexpr std::size_t kMaxExifInSegment = 0xFFFF - 2 - 6;
constexpr std::uint16_t kTagGpsPointer = 34853;
constexpr std::uint16_t kTagInteroperabilityPointer = 40965;
constexpr std::uint16_t kTagThumbnailOffset = 513;
constexpr std::uint16_t kTagThumbnailLength = 514;
constexpr std::uint16_t kTagUserComment = 37510;

// Bytes per item of a TIFF type. Zero means an unknown type, and callers must treat it apart: the
// size of such a value cannot be told, and cut() divides by this number.
std::uint32_t typeSize(std::uint32_t type)
{
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
        return 1;
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
    case 13:
        return 4;
    case 5:
    case 10:
    case 12:
        return 8;
    default:
        return 0;
    }
}

// One directory entry with its value copied out of the block, so that it can be laid out at any
// new offset.
struct ExifField
{
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    // Counted in items of `type`, not in bytes, and it must follow whenever `value` changes
    // length.
    std::uint32_t count = 0;
    // Its value's bytes; four as they stood for a type of no known size.
    std::string value;
    // The directory it points at, -1 for none.
    int child = -1;
    // The text's bytes before its first cut, 0 while it is whole.
    std::uint64_t whole = 0;
};

// The thumbnail is kept beside the fields because its entry holds only an offset, which changes
// with the layout. `next` is an index into the tree's list of directories, and `gps` decides how
// low tag numbers are named.
struct ExifDirectory
{
    std::vector<ExifField> fields;
    std::string thumbnail;
    int next = -1;
    bool gps = false;
};

// The directories of an EXIF block, to be laid out anew: the toolkit writes no maker note or other
// value that points into the block from inside itself.
class ExifTree
{
public:
    // To be called once on a fresh tree. The string is needed only during this call, as values are
    // copied, and the cast is harmless because readHead() only reads. The first directory must get
    // index 0, where write() starts. On false the tree is incomplete and must not be written.
    bool read(const std::string& tiff)
    {
        _b = &tiff;
        TiffHead head;
        MemoryBytes bytes(const_cast<std::string&>(tiff));
        if (!readHead(bytes, head))
            return false;
        _big = head.big;
        _little = tiff.substr(0, 2) == "II";
        return readDirectory(head.ifd0, 0, true, false) == 0;
    }

    // Lays the whole tree out again with the first directory at 8, right after the header. Bytes
    // that no entry refers to are not carried over, so the result can be shorter than the block
    // read even before anything is cut.
    std::string write() const
    {
        std::string out(_little ? std::string("II*\0", 4) : std::string("MM\0*", 4));
        out += std::string(4, '\0');
        putNumber(out, 4, 8, 4, _big);
        writeDirectory(out, 0);
        return out;
    }

    // Cuts the longest text, down to the next longest at most, so that long texts keep the same
    // share (left out where nothing would be left); else leaves out the largest value. False when
    // nothing is left to take.
    bool shrink(std::size_t excess, std::vector<ExifCut>& leftOut)
    {
        // Only values over four bytes are candidates, since shorter ones sit inside their entries
        // and shortening them frees nothing. `next` becomes the size of the second longest text
        // and `asLong` the number that share the greatest length.
        ExifField* longest = nullptr;
        std::size_t dirOfLongest = 0, next = 0, asLong = 0;
        for (std::size_t d = 0; d < _dirs.size(); ++d)
            for (ExifField& f : _dirs[d].fields) {
                if (!isText(f) || f.value.size() <= 4)
                    continue;
                if (!longest || f.value.size() > longest->value.size()) {
                    next = longest ? longest->value.size() : 0;
                    longest = &f;
                    dirOfLongest = d;
                    asLong = 1;
                } else {
                    asLong += f.value.size() == longest->value.size();
                    next = std::max(next, f.value.size());
                }
            }
        if (longest) {
            // With texts of 50000 and 30000 bytes and 5000 too many, the first loses all 5000.
            // With two of 40000 and 5001 too many, the first loses its rounded-up half, 2501; the
            // next call finds the other longest and cuts that, so the two end about equal.
            const std::size_t above = longest->value.size() - next;
            cut(*longest, above > 0 ? std::min(excess, above) : (excess + asLong - 1) / asLong);
            if (longest->value.empty())
                leave(dirOfLongest, *longest, leftOut);
            return true;
        }
        // Reached once no long text is left. Pointers to directories are passed over, as leaving
        // one out would drop a whole directory, and the thumbnail is no candidate because it is
        // not a field's value.
        for (std::size_t d = 0; d < _dirs.size(); ++d)
            for (ExifField& f : _dirs[d].fields)
                if (f.child < 0 && f.value.size() > 4 &&
                    (!longest || f.value.size() > longest->value.size())) {
                    longest = &f;
                    dirOfLongest = d;
                }
        if (!longest)
            return false;
        leave(dirOfLongest, *longest, leftOut);
        return true;
    }

    // Reports the shortened texts still in the tree. Fields taken out entirely are no longer here;
    // leave() has already listed them, so the two lists do not overlap.
    void cuts(std::vector<ExifCut>& out) const
    {
        for (std::size_t d = 0; d < _dirs.size(); ++d)
            for (const ExifField& f : _dirs[d].fields)
                if (f.whole != 0)
                    out.push_back({nameOf(_dirs[d], f.tag), f.whole, textOf(f).size()});
    }

private:
    // Such texts are cut at an even byte. For a user comment the first letter of its 8-byte
    // character code decides.
    static bool isUtf16(const ExifField& f)
    {
        return (f.tag >= 0x9C9B && f.tag <= 0x9C9F && f.type == 1) ||
               (f.tag == kTagUserComment && !f.value.empty() && f.value[0] == 'U');
    }
    static bool isText(const ExifField& f)
    {
        // A user comment counts as a text only when something follows its 8-byte character code.
        return (f.type == 2 && f.child < 0) || (f.tag == kTagUserComment && f.value.size() > 8) ||
               (f.tag >= 0x9C9B && f.tag <= 0x9C9F && f.type == 1);
    }
    // A text's bytes without its character code and its ending zeros.
    static std::string textOf(const ExifField& f)
    {
        std::string t = f.tag == kTagUserComment && f.type != 2
                            ? f.value.substr(std::min<std::size_t>(8, f.value.size()))
                            : f.value;
        if (f.type == 2)
            return t.substr(0, t.find('\0'));
        if (isUtf16(f))
            while (t.size() >= 2 && t[t.size() - 1] == 0 && t[t.size() - 2] == 0)
                t.resize(t.size() - 2);
        return t;
    }
    static void cut(ExifField& f, std::size_t excess)
    {
        const std::string text = textOf(f);
        // Set at the first cut only, so after several rounds the report still compares with the
        // original length.
        if (f.whole == 0)
            f.whole = text.size();
        // text[keep] is the first byte dropped. If it continues a UTF-8 character, the cut moves
        // back to that character's start: "aé" is 61 C3 A9, and one byte too many gives keep = 2,
        // then 1, leaving "a". In two-byte text an odd 7 becomes 6.
        std::size_t keep = text.size() > excess ? text.size() - excess : 0;
        if (isUtf16(f))
            keep &= ~std::size_t(1);
        else // never inside a character
            while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80)
                --keep;
        // An empty value tells shrink() to take the field out altogether rather than keep one with
        // no text.
        if (keep == 0) {
            f.value.clear();
            return;
        }
        const std::string head =
            f.tag == kTagUserComment && f.type != 2 ? f.value.substr(0, 8) : std::string();
        const std::string end = f.type == 2                              ? std::string(1, '\0')
                                : isUtf16(f) && f.tag != kTagUserComment ? std::string(2, '\0')
                                                                         : std::string();
        f.value = head + text.substr(0, keep) + end;
        // The divisor is not zero here: values of unknown type are kept as four bytes, and
        // shrink() passes only longer ones.
        f.count = std::uint32_t(f.value.size() / typeSize(f.type));
    }
    void leave(std::size_t d, const ExifField& f, std::vector<ExifCut>& leftOut)
    {
        // Must come before the erase, which ends the life of `f`. The field is found by its
        // address, not its tag, because a directory may hold the same tag twice. The length given
        // is that before the first cut, if there was one.
        leftOut.push_back({nameOf(_dirs[d], f.tag), f.whole ? f.whole : f.value.size(), 0});
        auto& fields = _dirs[d].fields;
        fields.erase(
            std::find_if(fields.begin(), fields.end(), [&f](const ExifField& g) { return &g == &f; }));
    }
    static std::string nameOf(const ExifDirectory& d, std::uint16_t tag)
    {
        // The table's names of tags below 256 are those of the GPS directory.
        const auto& table = metadata::exifTagTable();
        const auto row = table.find(tag);
        if (row != table.end() && (d.gps || tag >= 256))
            return row->second.name;
        char hex[32];
        std::snprintf(hex, sizeof hex, "EXIF tag 0x%04X", tag);
        return hex;
    }

    int readDirectory(std::uint32_t at, int depth, bool chain, bool gps)
    {
        const std::string& b = *_b;
        // Offsets already visited are refused, so pointers that form a loop end here, as does
        // nesting deeper than the limit. An offset below 8 would lie in the header. Any failure
        // inside makes the whole read fail, as a tree with gaps would lose values when written.
        if (depth > 4 || !_seen.insert(at).second || at < 8 || at + 2 > b.size())
            return -1;
        const std::uint32_t n = number(b, at, 2, _big);
        // Room is needed for the count, the entries and the 4-byte pointer to the next directory:
        // 10 entries take 126 bytes. The sum is made in 64 bits so that it cannot wrap.
        if (std::uint64_t(at) + 2 + 12 * std::uint64_t(n) + 4 > b.size())
            return -1;
        // The directory is reached by index throughout, never by a kept reference, because reading
        // a child adds to `_dirs` and may move its elements. Taking the index before any child is
        // read also gives the first directory number 0.
        const int index = int(_dirs.size());
        _dirs.emplace_back();
        _dirs[std::size_t(index)].gps = gps;
        std::uint32_t thumbnailAt = 0, thumbnailLength = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::size_t e = at + 2 + 12 * std::size_t(i);
            ExifField f;
            f.tag = std::uint16_t(number(b, e, 2, _big));
            f.type = std::uint16_t(number(b, e + 2, 2, _big));
            f.count = number(b, e + 4, 4, _big);
            const std::uint32_t field = number(b, e + 8, 4, _big);
            const std::uint64_t size = std::uint64_t(typeSize(f.type)) * f.count;
            // The size of an unknown type cannot be computed, so its four field bytes are kept as
            // they stand; if they are an offset, it is not adjusted. A known type with a count of
            // 0 takes the next branch and has an empty value.
            if (size == 0 && typeSize(f.type) == 0)
                f.value = b.substr(e + 8, 4);
            else if (size <= 4)
                f.value = b.substr(e + 8, std::size_t(size));
            else if (std::uint64_t(field) + size <= b.size())
                f.value = b.substr(field, std::size_t(size));
            else
                return -1;
            // An entry with one of these tags but another type or count is kept as a plain value
            // and not followed.
            const bool pointer = (f.tag == kTagExifPointer || f.tag == kTagGpsPointer ||
                                  f.tag == kTagInteroperabilityPointer) &&
                                 (f.type == 4 || f.type == 13) && f.count == 1;
            if (pointer) {
                const int child = readDirectory(field, depth + 1, false, f.tag == kTagGpsPointer);
                if (child < 0)
                    return -1;
                f.child = child;
            }
            if (f.tag == kTagThumbnailOffset && f.count == 1)
                thumbnailAt = field;
            // A 2-byte number stands at the start of the 4-byte field. In big-endian order a
            // length of 5000 read as four bytes would be 0x13880000, so it is read from the two
            // bytes of the value instead.
            if (f.tag == kTagThumbnailLength && f.count == 1)
                thumbnailLength = f.type == 3 ? number(f.value, 0, 2, _big) : field;
            _dirs[std::size_t(index)].fields.push_back(std::move(f));
        }
        if (thumbnailAt != 0) {
            if (std::uint64_t(thumbnailAt) + thumbnailLength > b.size())
                return -1;
            _dirs[std::size_t(index)].thumbnail = b.substr(thumbnailAt, thumbnailLength);
        }
        const std::uint32_t next = number(b, at + 2 + 12 * std::size_t(n), 4, _big);
        // Only the first directory is read with `chain` set, so its successor is followed but not
        // that one's own successor; a pointer there is written as zero.
        if (chain && next != 0) {
            const int following = readDirectory(next, depth + 1, false, false);
            if (following < 0)
                return -1;
            _dirs[std::size_t(index)].next = following;
        }
        return index;
    }

    // The directory at the end of `out`, its values after it, then the directories it points at.
    void writeDirectory(std::string& out, int index) const
    {
        const ExifDirectory& d = _dirs[std::size_t(index)];
        const std::size_t at = out.size();
        std::string count(2, '\0');
        putNumber(count, 0, std::uint32_t(d.fields.size()), 2, _big);
        // Entries and the next pointer are reserved as zeros and filled in below. That pads short
        // values in their fields and leaves the next pointer 0 when no directory follows.
        out += count + std::string(12 * d.fields.size() + 4, '\0');
        auto entry = [&](std::size_t i) { return at + 2 + 12 * i; };
        auto even = [&out]() {
            if (out.size() % 2)
                out.push_back('\0');
        };
        for (std::size_t i = 0; i < d.fields.size(); ++i) {
            const ExifField& f = d.fields[i];
            putNumber(out, entry(i), f.tag, 2, _big);
            putNumber(out, entry(i) + 2, f.type, 2, _big);
            putNumber(out, entry(i) + 4, f.count, 4, _big);
            if (f.value.size() <= 4)
                out.replace(entry(i) + 8, f.value.size(), f.value);
        }
        // Long values follow the entries, each at an even offset. Offsets are simply positions in
        // `out`, which begins with the TIFF header. The thumbnail's entry is handled here although
        // its value is short, because it must point at where the thumbnail now goes.
        for (std::size_t i = 0; i < d.fields.size(); ++i) {
            const ExifField& f = d.fields[i];
            if (f.child >= 0 || (f.value.size() <= 4 && f.tag != kTagThumbnailOffset))
                continue;
            even();
            putNumber(out, entry(i) + 8, std::uint32_t(out.size()), 4, _big);
            out += f.tag == kTagThumbnailOffset ? d.thumbnail : f.value;
        }
        for (std::size_t i = 0; i < d.fields.size(); ++i)
            if (d.fields[i].child >= 0) {
                even();
                putNumber(out, entry(i) + 8, std::uint32_t(out.size()), 4, _big);
                // The child begins exactly at the offset just stored, so nothing may be added to
                // `out` between the two steps.
                writeDirectory(out, d.fields[i].child);
            }
        if (d.next >= 0) {
            even();
            putNumber(out, entry(d.fields.size()), std::uint32_t(out.size()), 4, _big);
            writeDirectory(out, d.next);
        }
    }

    const std::string* _b = nullptr;
    bool _big = true;
    bool _little = false;
    // Children and successors are named by index into this list. Fields may be removed from a
    // directory, but directories never are, so the indices hold.
    std::vector<ExifDirectory> _dirs;
    // The offsets of the directories read so far, each of which may be read only once.
    std::set<std::uint32_t> _seen;
};

} // namespace

bool fitExifInOneSegment(const std::string& path, std::vector<ExifCut>& cuts)
{
    cuts.clear();
    std::string file;
    if (!readFile(path, file))
        return false;
    static const std::string kExif("Exif\0\0", 6);
    // The block's first segment and those that go on with it, each after "Exif\0\0" with no header
    // of its own.
    std::size_t first = std::string::npos, end = 0;
    std::string tiff;
    walkJpegSegments(file, [&](std::size_t at, unsigned char marker, std::size_t length) {
        const std::string payload = file.substr(at + 4, length - 2);
        const bool exif = marker == 0xE1 && payload.compare(0, kExif.size(), kExif) == 0;
        // The header is looked for after the 6 bytes of "Exif\0\0". The size is tested first
        // because compare() throws when its start lies past the end of the string.
        const bool header = payload.size() >= 10 && (payload.compare(6, 4, "II*\0", 4) == 0 ||
                                                     payload.compare(6, 4, "MM\0*", 4) == 0);
        if (first == std::string::npos && exif && header) {
            first = at;
            tiff = payload.substr(kExif.size());
        } else if (first != std::string::npos && exif && !header) {
            tiff += payload.substr(kExif.size());
        } else if (first != std::string::npos) {
            // The first segment that does not go on with the block ends the walk, so the segments
            // joined are consecutive and [first, end) covers just them.
            return false;
        }
        end = at + 2 + length;
        return true;
    });
    // A file with no EXIF block, or with one small enough, is left as it is.
    if (first == std::string::npos || tiff.size() + kExif.size() + 2 <= 0xFFFF)
        return true;
    ExifTree tree;
    // True with the file untouched and `cuts` empty: a block that cannot be read completely is
    // better left than written anew with losses. The same holds below when nothing is left to take
    // out.
    if (!tree.read(tiff))
        return true;
    std::vector<ExifCut> leftOut;
    std::string block = tree.write();
    // The block is laid out again after each step because padding and removed entries change its
    // size too. A block of 70000 bytes starts with an excess of 4473, the limit being 65527.
    while (block.size() > kMaxExifInSegment) {
        if (!tree.shrink(block.size() - kMaxExifInSegment, leftOut))
            return true;
        block = tree.write();
    }
    tree.cuts(cuts);
    cuts.insert(cuts.end(), leftOut.begin(), leftOut.end());
    std::string head(4, '\0');
    head[0] = char(0xFF);
    head[1] = char(0xE1);
    putNumber(head, 2, std::uint32_t(2 + kExif.size() + block.size()), 2, true);
    // One segment takes the place of all those joined, and what stood before and after them is
    // copied unchanged.
    return replaceFile(path, file.substr(0, first) + head + kExif + block + file.substr(end));
}

namespace {

// The IPTC record of a JPEG (among the image resources of its APP13 segments) or a TIFF (its IPTC
// tag); empty when it has none.
bool readIptcRecord(const std::string& path, std::string& record)
{
    record.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    FileBytes b(fd);
    std::string start;
    bool ok = ::fstat(fd, &st) == 0 && b.read(0, 4, start);
    // A TIFF's pixels are never read: its record is where its directory points.
    if (ok && start.compare(0, 2, "\xFF\xD8") != 0) {
        TiffHead head;
        std::uint64_t at = 0;
        std::string entry;
        if (readHead(b, head) && findEntry(b, head.big, head.ifd0, kTagIptc, at, entry)) {
            const std::uint32_t type = number(entry, 2, 2, head.big);
            // Kept in 64 bits so that count * unit cannot wrap. Comparing with the file's size
            // keeps a damaged count from asking for a huge buffer. A record that cannot be read is
            // treated like one that is absent.
            const std::uint64_t count = number(entry, 4, 4, head.big);
            const std::uint64_t unit = type == 4 ? 4 : type == 1 || type == 7 ? 1 : 0;
            if (unit == 0 || count * unit > std::uint64_t(st.st_size) ||
                !entryValue(b, head.big, entry, std::uint32_t(count * unit), record))
                record.clear();
        }
        return ::close(fd) == 0;
    }
    ::close(fd);
    std::string file;
    if (!ok || !readFile(path, file))
        return false;
    // The toolkit writes image resources past 64 KB (thousands of keywords) over several
    // segments, a resource going on from one into the next.
    static const std::string kPhotoshop("Photoshop 3.0\0", 14);
    std::string bytes;
    walkJpegSegments(file, [&](std::size_t at, unsigned char marker, std::size_t length) {
        if (marker == 0xED && length - 2 >= kPhotoshop.size() &&
            file.compare(at + 4, kPhotoshop.size(), kPhotoshop) == 0)
            bytes.append(file, at + 4 + kPhotoshop.size(), length - 2 - kPhotoshop.size());
        return true;
    });
    std::vector<Resource> resources;
    // The result is not needed: if the resources break off, those read before still count. Several
    // records are joined in file order.
    readResources(bytes, resources);
    for (const Resource& r : resources)
        if (r.id == kIptcRecordResource)
            record += r.data;
    return true;
}

} // namespace

bool findCutInIptc(const std::string& path, const Metadata& metadata, std::vector<ExifCut>& cuts)
{
    cuts.clear();
    std::string record;
    if (!readIptcRecord(path, record))
        return false;
    // The record's texts by dataset, in their order.
    std::map<std::uint16_t, std::vector<std::string>> written;
    // Reading stops quietly at the first dataset that is extended or runs past the end, so texts
    // after it are not compared.
    for (std::size_t at = 0; at + 5 <= record.size() && record[at] == 0x1C;) {
        const std::uint32_t length = number(record, at + 3, 2, true);
        if (length & 0x8000 || at + 5 + length > record.size())
            break;
        written[std::uint16_t(number(record, at + 1, 2, true))].push_back(record.substr(at + 5, length));
        at += 5 + length;
    }
    for (const auto& [key, row] : metadata::iptcTagTable()) {
        const auto w = written.find(std::uint16_t(key));
        const metadata::PropertyValue* v = metadata.value(FastString(row.name));
        // A tree has no single text or list to compare. A name without datasets in the record is
        // not reported as a cut.
        if (w == written.end() || !v || v->kind == metadata::ValueKind::Tree)
            continue;
        const bool list = v->kind == metadata::ValueKind::List;
        const std::vector<std::string> items = list ? v->items : std::vector<std::string>{v->text};
        // Items are paired with datasets by position, up to the shorter of the two lists.
        for (std::size_t i = 0; i < items.size() && i < w->second.size(); ++i) {
            // The toolkit wrote the text as XMP took it; a shorter start of that is a cut.
            const std::string& kept = w->second[i];
            const std::string inXmp = withoutBytesXmpCannotCarry(items[i]);
            // Only a proper beginning of the text counts, so a different value is not taken for a
            // cut. If 64 of 100 bytes of a list's first item remain, the entry is the name with
            // [1], 100 and 64. The first length is that of the full text, with the bytes XMP
            // lacks.
            if (kept.size() < inXmp.size() && inXmp.compare(0, kept.size(), kept) == 0)
                cuts.push_back({list ? row.name + "[" + std::to_string(i + 1) + "]" : row.name,
                                items[i].size(), kept.size()});
        }
    }
    return true;
}

std::vector<NativeText> textsXmpCannotCarry(const Metadata& metadata)
{
    // The table goes from key to name and is turned round here; if two keys share a name, the
    // first one met is used.
    std::map<std::string, std::uint16_t> datasets;
    for (const auto& [key, row] : metadata::iptcTagTable())
        datasets.emplace(row.name, std::uint16_t(key));
    std::vector<NativeText> out;
    for (const auto& entry : metadata.properties()) {
        const FastString& key = entry.first;
        const metadata::PropertyValue* v = metadata.value(key);
        if (!v || v->kind == metadata::ValueKind::Tree)
            continue;
        const std::vector<std::string> items =
            v->kind == metadata::ValueKind::List ? v->items : std::vector<std::string>{v->text};
        // One such item is enough to take the whole value, as the datasets of a list are later
        // matched and rewritten together.
        if (std::none_of(items.begin(), items.end(), metadata::holdsBytesXmpCannotCarry))
            continue;
        NativeText t;
        t.name = key.toStdString();
        for (const auto& e : kExifTexts)
            if (t.name == e.name) {
                t.exifTag = e.tag;
                t.exifDirectory = e.exifDirectory;
            }
        if (const auto d = datasets.find(t.name); d != datasets.end())
            t.iptcDataset = d->second;
        // A text with neither an EXIF tag nor an IPTC dataset has no native place to be put back
        // into.
        if (t.exifTag == 0 && t.iptcDataset == 0)
            continue;
        // XMP took the items that kept a byte, each without those it cannot carry.
        for (const std::string& item : items) {
            std::string inXmp = withoutBytesXmpCannotCarry(item);
            // An item with a zero byte is left out as well, since an EXIF text would end there.
            // `items` and `inXmp` grow together and must stay parallel: "a" 0x01 "b", then 0x02
            // alone, then "c" give the items "a" 0x01 "b" and "c", and "ab" and "c" in XMP.
            if (inXmp.empty() || item.find('\0') != std::string::npos)
                continue;
            t.items.push_back(item);
            t.inXmp.push_back(std::move(inXmp));
        }
        if (!t.items.empty())
            out.push_back(std::move(t));
    }
    return out;
}

bool restoreNativeTexts(const std::string& path, const std::vector<NativeText>& texts,
                        std::set<std::string>& kept)
{
    // `kept` is only added to, never cleared, so the caller decides what it holds at the start.
    if (texts.empty())
        return true;
    std::string head;
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return false;
        FileBytes b(fd);
        const bool read = b.read(0, 4, head);
        ::close(fd);
        if (!read)
            return false;
    }
    // The format is told from the first bytes, not from the file's name. The descriptor used for
    // that is closed already, as each branch opens the file in its own way.
    if (head.compare(0, 2, "\xFF\xD8") == 0)
        return restoreInJpeg(path, texts, kept);
    if (head.compare(0, 4, std::string("II*\0", 4)) == 0 || head.compare(0, 4, std::string("MM\0*", 4)) == 0)
        return restoreInTiff(path, texts, kept);
    // Another format has no blocks handled here: that is a success, with nothing added to `kept`.
    return true;
}

} // namespace oru::imgio
