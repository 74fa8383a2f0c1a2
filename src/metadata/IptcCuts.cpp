#include "metadata/IptcCuts.h"

#include "metadata/SavedFileBytes.h"
#include "metadata/TagTables.h"
#include "metadata/TiffStructure.h"
#include "metadata/TiffTags.h"
#include "metadata/XmpTexts.h"

#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace oru::metadata {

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
    FileTiffBytes b(fd);
    std::string start;
    bool ok = ::fstat(fd, &st) == 0 && b.read(0, 4, start);
    // A TIFF's pixels are never read: its record is where its directory points.
    if (ok && start.compare(0, 2, "\xFF\xD8") != 0) {
        TiffHead head;
        std::uint64_t at = 0;
        std::string entry;
        if (readTiffHead(b, head) && findTiffEntry(b, head.bigEndian, head.firstDirectory, kTagIptc, at, entry)) {
            const std::uint32_t type = numberAt(entry, 2, 2, head.bigEndian);
            const std::uint64_t count = numberAt(entry, 4, 4, head.bigEndian);
            const std::uint64_t unit = type == 4 ? 4 : type == 1 || type == 7 ? 1 : 0;
            if (unit == 0 || count * unit > std::uint64_t(st.st_size) ||
                !tiffEntryValue(b, head.bigEndian, entry, std::uint32_t(count * unit), record))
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
    readResources(bytes, resources);
    for (const Resource& r : resources)
        if (r.id == kIptcRecordResource)
            record += r.data;
    return true;
}

} // namespace

bool findCutInIptc(const std::string& path, const PropertyMap& values, std::vector<ExifCut>& cuts)
{
    cuts.clear();
    std::string record;
    if (!readIptcRecord(path, record))
        return false;
    // The record's texts by dataset, in their order.
    std::map<std::uint16_t, std::vector<std::string>> written;
    for (std::size_t at = 0; at + 5 <= record.size() && record[at] == 0x1C;) {
        const std::uint32_t length = numberAt(record, at + 3, 2, true);
        if (length & 0x8000 || at + 5 + length > record.size())
            break;
        written[std::uint16_t(numberAt(record, at + 1, 2, true))].push_back(record.substr(at + 5, length));
        at += 5 + length;
    }
    for (const auto& [key, row] : iptcTagTable()) {
        const auto w = written.find(std::uint16_t(key));
        const auto found = values.find(row.name);
        const PropertyValue* v = found == values.end() ? nullptr : &found->second;
        if (w == written.end() || !v || v->kind == ValueKind::Tree)
            continue;
        const bool list = v->kind == ValueKind::List;
        const std::vector<std::string> items = list ? v->items : std::vector<std::string>{v->text};
        for (std::size_t i = 0; i < items.size() && i < w->second.size(); ++i) {
            // The toolkit wrote the text as XMP took it; a shorter start of that is a cut.
            const std::string& kept = w->second[i];
            const std::string inXmp = withoutBytesXmpCannotCarry(items[i]);
            if (kept.size() < inXmp.size() && inXmp.compare(0, kept.size(), kept) == 0)
                cuts.push_back({list ? row.name + "[" + std::to_string(i + 1) + "]" : row.name,
                                items[i].size(), kept.size()});
        }
    }
    return true;
}

} // namespace oru::metadata
