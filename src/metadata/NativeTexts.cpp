/*
 * Finds the property texts that lose bytes on their way through XMP and puts them back into the
 * blocks of a saved file. textsXmpCannotCarry pairs each such item with its reduced form, and
 * restoreNativeTexts later picks the path by file kind: a JPEG is rebuilt in memory and replaced,
 * a TIFF is patched through its descriptor. Both paths share the EXIF and IPTC steps, which touch
 * a value only if it still matches what XMP took, so a text edited since then stays as edited. The
 * names of texts found or put back whole gather in the caller's set.
 */
#include "metadata/NativeTexts.h"

#include "metadata/SavedFileBytes.h"
#include "metadata/TagTables.h"
#include "metadata/TiffStructure.h"
#include "metadata/TiffTags.h"
#include "metadata/XmpTexts.h"

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace oru::metadata {

namespace {

// The EXIF texts a photograph's metadata keeps under these names, in the Exif directory or the first.
constexpr struct
{
    std::uint16_t tag;
    bool exifDirectory;
    const char* name;
} kExifTexts[] = {{270, false, "dc:description"},      {271, false, "tiff:Make"},
                  {272, false, "tiff:Model"},          {305, false, "xmp:CreatorTool"},
                  {315, false, "dc:creator"},          {33432, false, "dc:rights"},
                  {42016, true, "exif:ImageUniqueID"}, {42036, true, "aux:Lens"}};


// The EXIF texts put back where the directories hold them as XMP took them.
void restoreExifTexts(TiffBytes& b, const std::vector<NativeText>& texts, std::set<std::string>& kept)
{
    TiffHead head;
    if (!readTiffHead(b, head))
        return;
    std::uint32_t exifDir = 0;
    std::uint64_t at = 0;
    std::string entry;
    if (findTiffEntry(b, head.bigEndian, head.firstDirectory, kTagExifPointer, at, entry))
        exifDir = numberAt(entry, 8, 4, head.bigEndian);
    for (const NativeText& t : texts) {
        // An EXIF entry is matched against one text here, so a list of two creators, say, is left
        // to its IPTC dataset.
        if (t.exifTag == 0 || t.items.size() != 1)
            continue;
        const std::uint32_t dir = t.exifDirectory ? exifDir : head.firstDirectory;
        std::string value;
        // Type 2 is TIFF's ASCII, whose count is a number of bytes, so the count can serve
        // directly as the length to read.
        if (!findTiffEntry(b, head.bigEndian, dir, t.exifTag, at, entry) || numberAt(entry, 2, 2, head.bigEndian) != 2 ||
            !tiffEntryValue(b, head.bigEndian, entry, numberAt(entry, 4, 4, head.bigEndian), value))
            continue;
        value = value.substr(0, value.find('\0'));
        // The block already holds the text as read: there is nothing to write, but the name still
        // counts as kept.
        if (value == t.items.front()) {
            kept.insert(t.name);
            continue;
        }
        // The closing NUL belongs to an ASCII entry's count, so a text of 5 bytes is written with
        // a count of 6.
        const std::string text = t.items.front() + '\0';
        if (sameButForBytesXmpCannotCarry(value, t.inXmp.front()) &&
            setTiffEntryValue(b, head.bigEndian, at, entry, 2, std::uint32_t(text.size()), text))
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
    std::vector<Dataset> datasets;
    std::size_t at = 0;
    // Each dataset has a five-byte head: 0x1C, the record number, the dataset number and a
    // big-endian length of two bytes. Reading the two numbers as one gives the key, so dataset
    // 2:120 becomes 2 × 256 + 120 = 632.
    while (at + 5 <= record.size() && record[at] == 0x1C) {
        const std::uint32_t length = numberAt(record, at + 3, 2, true);
        // A dataset of the extended length form is no text of these.
        if (length & 0x8000 || at + 5 + length > record.size())
            return false;
        datasets.push_back({std::uint16_t(numberAt(record, at + 1, 2, true)), record.substr(at + 5, length)});
        at += 5 + length;
    }
    // Bytes after the last dataset, such as padding, are carried over unchanged behind the rebuilt
    // ones.
    const std::string rest = record.substr(at);
    bool changed = false;
    for (const NativeText& t : texts) {
        if (t.iptcDataset == 0)
            continue;
        // A repeatable dataset occurs once for each item, so values are collected in record order
        // and matched to the items by position. The pointers lead into `datasets`, which must not
        // grow or shrink while they are in use.
        std::vector<std::string*> values;
        for (Dataset& d : datasets)
            if (d.key == t.iptcDataset)
                values.push_back(&d.data);
        // As the toolkit wrote them from XMP, a line break as a carriage return.
        bool fits = values.size() == t.items.size();
        // All items must match before one is changed. The size limit keeps the top bit of the
        // length field clear, since that bit marks the extended form.
        for (std::size_t i = 0; fits && i < t.items.size(); ++i)
            fits = t.items[i].size() < 0x8000 && sameButForBytesXmpCannotCarry(*values[i], t.inXmp[i]);
        if (!fits)
            continue;
        // The items XMP took without some of their bytes get them back; the others stay as written.
        for (std::size_t i = 0; i < values.size(); ++i)
            if (holdsBytesXmpCannotCarry(t.items[i]) && *values[i] != t.items[i]) {
                *values[i] = t.items[i];
                changed = true;
            }
        // The name is entered even if no byte had to change, so a false result does not mean that
        // nothing was kept.
        kept.insert(t.name);
    }
    if (!changed)
        return false;
    // The heads are written anew because a restored item is longer than the one it replaces. A
    // length of 300 goes out as 0x01 0x2C.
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
    // This needs a pass of its own, as the digest may stand before the record it describes. Only
    // an existing digest of 16 bytes is replaced; none is added.
    for (Resource& r : resources)
        if (r.id == kIptcDigestResource && r.data.size() == 16)
            r.data = digest;
    bytes = writeResources(resources);
    return true;
}

bool restoreInJpeg(const std::string& path, const std::vector<NativeText>& texts, std::set<std::string>& kept)
{
    std::string file;
    if (!readFile(path, file))
        return false;
    std::string out = file.substr(0, 2);
    bool changed = false;
    // Marks how far the input has been carried into `out`; everything before it has been copied or
    // replaced.
    std::size_t copied = 2;
    walkJpegSegments(file, [&](std::size_t at, unsigned char marker, std::size_t length) {
        // Fill bytes before the segment go along as they were.
        out.append(file, copied, at - copied);
        // The segment's length counts its own two bytes but not the marker. With a length of 16
        // the segment fills 18 bytes of the file, and its payload is the 14 bytes from at + 4.
        copied = at + 2 + length;
        std::string payload = file.substr(at + 4, length - 2);
        static const std::string kExif("Exif\0\0", 6), kPhotoshop("Photoshop 3.0\0", 14);
        bool patched = false;
        if (marker == 0xE1 && payload.compare(0, kExif.size(), kExif) == 0) {
            std::string tiff = payload.substr(kExif.size());
            MemoryTiffBytes b(tiff);
            // Names go into a set of their own first: if the patched segment turns out too long,
            // its changes are dropped and the names must not be reported.
            std::set<std::string> now;
            restoreExifTexts(b, texts, now);
            // The length field ends at 65535 and covers itself and the prefix, which leaves 65527
            // bytes for the TIFF data.
            if (tiff.size() + kExif.size() + 2 <= 0xFFFF) {
                kept.insert(now.begin(), now.end());
                patched = tiff != payload.substr(kExif.size());
                payload = kExif + tiff;
            }
        } else if (marker == 0xED && payload.compare(0, kPhotoshop.size(), kPhotoshop) == 0) {
            std::string resources = payload.substr(kPhotoshop.size());
            // Three outcomes follow. A changed block that fits is written and its names are
            // reported; an unchanged one only reports its names; a changed one that is too long
            // differs from the payload, so neither happens.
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
            putNumberAt(head, 2, std::uint32_t(payload.size() + 2), 2, true);
            out += head + payload;
        } else {
            out.append(file, at, 2 + length);
        }
        return true;
    });
    // An unchanged file is not rewritten, and that counts as success.
    if (!changed)
        return true;
    // What follows the last segment walked, the image data included, is appended byte for byte.
    out.append(file, copied, std::string::npos);
    return replaceFile(path, out);
}

bool restoreInTiff(const std::string& path, const std::vector<NativeText>& texts, std::set<std::string>& kept)
{
    // O_NOFOLLOW makes the open fail if the path's last component is a symbolic link, so the
    // link's target is not written to.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    FileTiffBytes b(fd);
    restoreExifTexts(b, texts, kept);
    TiffHead head;
    std::uint64_t at = 0, resourcesAt = 0;
    std::string entry, record, resourcesEntry, resources;
    bool ok = true;
    if (readTiffHead(b, head) && findTiffEntry(b, head.bigEndian, head.firstDirectory, kTagIptc, at, entry)) {
        const std::uint32_t type = numberAt(entry, 2, 2, head.bigEndian);
        const std::uint32_t count = numberAt(entry, 4, 4, head.bigEndian);
        // Bytes per counted value: 4 for LONG, 1 for BYTE and UNDEFINED. Another type gives 0, and
        // the record is left alone.
        const std::uint32_t unit = type == 4 ? 4 : type == 1 || type == 7 ? 1 : 0;
        // The bound on count keeps count * unit within 32 bits, even at four bytes a value.
        if (unit && count < 0x10000000u && tiffEntryValue(b, head.bigEndian, entry, count * unit, record) &&
            restoreIptcRecord(record, texts, kept)) {
            // The record's digest among the image resources follows it; the toolkit's own type stays.
            const std::string padded =
                unit == 4 ? record + std::string((4 - record.size() % 4) % 4, '\0') : record;
            // The count is in units of the type, which is why a LONG record is padded first: 10
            // bytes become 12, stored as a count of 3.
            ok = setTiffEntryValue(b, head.bigEndian, at, entry, std::uint16_t(type),
                               std::uint32_t(padded.size() / unit), padded);
            if (ok && findTiffEntry(b, head.bigEndian, head.firstDirectory, kTagImageResources, resourcesAt, resourcesEntry) &&
                tiffEntryValue(b, head.bigEndian, resourcesEntry, numberAt(resourcesEntry, 4, 4, head.bigEndian), resources)) {
                std::vector<Resource> list;
                if (readResources(resources, list)) {
                    // The digest is taken over the padded bytes, as they now stand in the file.
                    for (Resource& r : list)
                        if (r.id == kIptcDigestResource && r.data.size() == 16)
                            r.data = digestOf(padded);
                    const std::string written = writeResources(list);
                    // The resources go straight over the old ones at the entry's offset and the
                    // entry itself is not updated, so only a block of the same length may be
                    // written.
                    ok = written.size() == resources.size() &&
                         b.write(numberAt(resourcesEntry, 8, 4, head.bigEndian), written);
                }
            }
        }
    }
    // close comes first in the condition so that the descriptor is released even when an earlier
    // step failed.
    return ::close(fd) == 0 && ok;
}

} // namespace

std::vector<NativeText> textsXmpCannotCarry(const PropertyMap& values)
{
    // Property name to IPTC dataset, the reverse of the tag table. If two rows share a name,
    // emplace keeps the first one met.
    std::map<std::string, std::uint16_t> datasets;
    for (const auto& [key, row] : iptcTagTable())
        datasets.emplace(row.name, std::uint16_t(key));
    std::vector<NativeText> out;
    for (const auto& [key, value] : values) {
        const PropertyValue* v = &value;
        if (v->kind == ValueKind::Tree)
            continue;
        const std::vector<std::string> items =
            v->kind == ValueKind::List ? v->items : std::vector<std::string>{v->text};
        // One affected item is enough to take the whole list, because restoreIptcRecord compares
        // the items one by one and needs the unaffected ones too.
        if (std::none_of(items.begin(), items.end(), holdsBytesXmpCannotCarry))
            continue;
        NativeText t;
        t.name = key;
        for (const auto& e : kExifTexts)
            if (t.name == e.name) {
                t.exifTag = e.tag;
                t.exifDirectory = e.exifDirectory;
            }
        if (const auto d = datasets.find(t.name); d != datasets.end())
            t.iptcDataset = d->second;
        // Without an EXIF tag or an IPTC dataset there is no block to put the text back into.
        if (t.exifTag == 0 && t.iptcDataset == 0)
            continue;
        // XMP took the items that kept a byte, each without those it cannot carry.
        for (const std::string& item : items) {
            std::string inXmp = withoutBytesXmpCannotCarry(item);
            // An item left with nothing has no counterpart in the blocks and would upset the
            // matching by position. One with a NUL could not be read back whole, as an EXIF value
            // is taken up to its first NUL.
            if (inXmp.empty() || item.find('\0') != std::string::npos)
                continue;
            // Both lists grow together, so index i names the same item in each. An item "a",
            // control character, "b" is paired with "ab".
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
    if (texts.empty())
        return true;
    // A file that is neither JPEG nor TIFF is left as it is and reported as success; only an
    // unreadable one fails here.
    switch (savedFileKind(path)) {
    case SavedFileKind::Unreadable:
        return false;
    case SavedFileKind::Jpeg:
        return restoreInJpeg(path, texts, kept);
    case SavedFileKind::Tiff:
        return restoreInTiff(path, texts, kept);
    case SavedFileKind::Other:
        break;
    }
    return true;
}

} // namespace oru::metadata
