/*
 * Reads a JPEG's EXIF block, joined from its segments, into a tree of directories and writes it
 * back as one block with fresh offsets. fitExifInOneSegment drives the work: it gathers the
 * segments, has ExifTree read them, then alternates shrink and write until the block is within the
 * limit, and splices the result into the file. The tree holds copies of the values and links
 * directories by index, so fields can be cut or dropped with no offsets to mend. Its other methods
 * need a read that succeeded.
 */
#include "metadata/ExifSegmentFit.h"

// The XMP toolkit writes an EXIF block past 64 KB over several APP1 segments, of which a JPEG reader
// takes the first alone. The block is laid out anew in one segment, its longest texts cut.

#include "metadata/SavedFileBytes.h"
#include "metadata/TagTables.h"
#include "metadata/TiffStructure.h"
#include "metadata/TiffTags.h"

#include <algorithm>
#include <set>

namespace oru::metadata {

namespace {

// What an APP1 segment holds after "Exif\0\0" and its own length.
constexpr std::size_t kMaxExifInSegment = 0xFFFF - 2 - 6;

struct ExifField
{
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    // Counts units of the type, not bytes; cut() derives it again from the shortened value.
    std::uint32_t count = 0;
    // Its value's bytes; four as they stood for a type of no known size.
    std::string value;
    // The directory it points at, -1 for none.
    int child = -1;
    // The text's bytes before its first cut, 0 while it is whole.
    std::uint64_t whole = 0;
};

// Links between directories are indices into ExifTree::_dirs, which stay good when that vector
// grows.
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
    // The root has to land at index 0, where write() begins. A failure in a child or a chained
    // directory fails the whole read.
    bool read(const std::string& tiff)
    {
        _b = &tiff;
        TiffHead head;
        MemoryTiffBytes bytes(const_cast<std::string&>(tiff));
        if (!readTiffHead(bytes, head))
            return false;
        _big = head.bigEndian;
        _little = tiff.substr(0, 2) == "II";
        return readDirectory(head.firstDirectory, 0, true, false) == 0;
    }

    // The header is eight bytes, so the first directory's offset is 8. Offsets count from the
    // start of `out`, which is why the header has to be there before a directory is laid out.
    std::string write() const
    {
        std::string out(_little ? std::string("II*\0", 4) : std::string("MM\0*", 4));
        out += std::string(4, '\0');
        putNumberAt(out, 4, 8, 4, _big);
        writeDirectory(out, 0);
        return out;
    }

    // Cuts the longest text, down to the next longest at most, so that long texts keep the same
    // share (left out where nothing would be left); else leaves out the largest value. False when
    // nothing is left to take.
    bool shrink(std::size_t excess, std::vector<ExifCut>& leftOut)
    {
        ExifField* longest = nullptr;
        std::size_t dirOfLongest = 0, next = 0, asLong = 0;
        for (std::size_t d = 0; d < _dirs.size(); ++d)
            for (ExifField& f : _dirs[d].fields) {
                // Values of up to four bytes sit inside their entry, so cutting them would free
                // nothing.
                if (!isText(f) || f.value.size() <= 4)
                    continue;
                if (!longest || f.value.size() > longest->value.size()) {
                    // The former longest becomes the runner-up. A tie met later raises `next` to
                    // the same length and is counted in `asLong`.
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
            const std::size_t above = longest->value.size() - next;
            // With texts of 50000 and 30000 bytes and an excess of 25000, the first call takes
            // 20000 from the longer one. Now they tie, `above` is 0, and the 5000 still over is
            // shared by two: 2500 here, and the next call takes 2500 from the other. Rounding up
            // keeps the step above zero.
            cut(*longest, above > 0 ? std::min(excess, above) : (excess + asLong - 1) / asLong);
            if (longest->value.empty())
                leave(dirOfLongest, *longest, leftOut);
            return true;
        }
        // No text is left to cut. Pointers are passed over, as dropping one would lose the
        // directory behind it; the thumbnail is no candidate either, since its field holds just a
        // four-byte offset.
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

    // Reports the fields still in the tree. Dropped ones were noted by leave(), so a field does
    // not show up twice.
    void cuts(std::vector<ExifCut>& out) const
    {
        for (std::size_t d = 0; d < _dirs.size(); ++d)
            for (const ExifField& f : _dirs[d].fields)
                if (f.whole != 0)
                    out.push_back({nameOf(_dirs[d], f.tag), f.whole, textOf(f).size()});
    }

private:
    // A user comment opens with an eight-byte character code, of which the first letter U tells
    // the Unicode one.
    static bool isUtf16(const ExifField& f)
    {
        return (f.tag >= 0x9C9B && f.tag <= 0x9C9F && f.type == 1) ||
               (f.tag == kTagUserComment && !f.value.empty() && f.value[0] == 'U');
    }
    static bool isText(const ExifField& f)
    {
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
    // Shortens the text by at least `excess` bytes, or to nothing, then puts the character code
    // and the terminator back around it.
    static void cut(ExifField& f, std::size_t excess)
    {
        const std::string text = textOf(f);
        // Set at the first cut alone, so that repeated cuts still report the full length.
        if (f.whole == 0)
            f.whole = text.size();
        std::size_t keep = text.size() > excess ? text.size() - excess : 0;
        // UTF-16 rounds down to whole units: 101 becomes 100. Elsewhere a byte of the form
        // 10xxxxxx continues a UTF-8 character, so a cut before the second byte of a two-byte
        // character steps back and drops both.
        if (isUtf16(f))
            keep &= ~std::size_t(1);
        else // never inside a character
            while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80)
                --keep;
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
        f.count = std::uint32_t(f.value.size() / std::uint32_t(tiffTypeSize(f.type)));
    }
    // `f` lies in the vector that is erased from, so the reference is dead afterwards and its name
    // and size are taken first. `whole` gives the size where cut() has already emptied the value.
    void leave(std::size_t d, const ExifField& f, std::vector<ExifCut>& leftOut)
    {
        leftOut.push_back({nameOf(_dirs[d], f.tag), f.whole ? f.whole : f.value.size(), 0});
        auto& fields = _dirs[d].fields;
        // Matched by address, since nothing stops a directory from repeating a tag.
        fields.erase(
            std::find_if(fields.begin(), fields.end(), [&f](const ExifField& g) { return &g == &f; }));
    }
    static std::string nameOf(const ExifDirectory& d, std::uint16_t tag)
    {
        // The table's names of tags below 256 are those of the GPS directory.
        const auto& table = exifTagTable();
        const auto row = table.find(tag);
        // A low tag outside the GPS directory gets its number for a name: tag 1 there reads "EXIF
        // tag 0x0001".
        if (row != table.end() && (d.gps || tag >= 256))
            return row->second.name;
        char hex[32];
        std::snprintf(hex, sizeof hex, "EXIF tag 0x%04X", tag);
        return hex;
    }

    // Appends the directory and what hangs from it to _dirs and returns its index, or -1 for a
    // malformed one. `chain` lets it follow the link to a next directory, which is done for the
    // main chain and not for child directories.
    int readDirectory(std::uint32_t at, int depth, bool chain, bool gps)
    {
        const std::string& b = *_b;
        // An offset met before is refused, which stops loops. Links along the chain count as depth
        // too, so at most five directories can follow one another.
        if (depth > 4 || !_seen.insert(at).second || at < 8 || at + 2 > b.size())
            return -1;
        const std::uint32_t n = numberAt(b, at, 2, _big);
        // Ten entries need 2 + 120 + 4 = 126 bytes, the link to the next directory included. The
        // 64-bit sum cannot wrap.
        if (std::uint64_t(at) + 2 + 12 * std::uint64_t(n) + 4 > b.size())
            return -1;
        // Kept as an index, since the recursive calls append to _dirs and may move its elements.
        const int index = int(_dirs.size());
        _dirs.emplace_back();
        _dirs[std::size_t(index)].gps = gps;
        std::uint32_t thumbnailAt = 0, thumbnailLength = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::size_t e = at + 2 + 12 * std::size_t(i);
            const TiffField entry = decodeTiffField(b, e, _big);
            ExifField f;
            f.tag = entry.tag;
            f.type = entry.type;
            f.count = std::uint32_t(entry.count);
            const std::uint32_t field = std::uint32_t(entry.value);
            const std::uint64_t size = entry.bytes;
            // An unknown type gives no length, so the entry's four value bytes are kept raw and go
            // back in place.
            if (size == 0 && tiffTypeSize(f.type) == 0)
                f.value = b.substr(e + 8, 4);
            else if (size <= 4)
                f.value = b.substr(e + 8, std::size_t(size));
            else if (std::uint64_t(field) + size <= b.size())
                f.value = b.substr(field, std::size_t(size));
            else
                return -1;
            const bool pointer = (f.tag == kTagExifPointer || f.tag == kTagGpsPointer ||
                                  f.tag == kTagInteroperabilityPointer) &&
                                 (f.type == 4 || f.type == 13) && f.count == 1;
            if (pointer) {
                const int child = readDirectory(field, depth + 1, false, f.tag == kTagGpsPointer);
                if (child < 0)
                    return -1;
                f.child = child;
            }
            if (f.tag == kTagJpegThumbnailOffset && f.count == 1)
                thumbnailAt = field;
            // A SHORT fills the first two bytes of the four: big-endian 00 10 00 00 is 16 as a
            // SHORT, but not as a four-byte number.
            if (f.tag == kTagJpegThumbnailLength && f.count == 1)
                thumbnailLength = f.type == 3 ? numberAt(f.value, 0, 2, _big) : field;
            _dirs[std::size_t(index)].fields.push_back(std::move(f));
        }
        // Waits for the end of the loop, as the offset and the length are separate entries.
        if (thumbnailAt != 0) {
            if (std::uint64_t(thumbnailAt) + thumbnailLength > b.size())
                return -1;
            _dirs[std::size_t(index)].thumbnail = b.substr(thumbnailAt, thumbnailLength);
        }
        const std::uint32_t next = numberAt(b, at + 2 + 12 * std::size_t(n), 4, _big);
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
        putNumberAt(count, 0, std::uint32_t(d.fields.size()), 2, _big);
        // Reserves the whole table as zeros, to be filled in once offsets are known. A link left
        // at zero means no next directory.
        out += count + std::string(12 * d.fields.size() + 4, '\0');
        auto entry = [&](std::size_t i) { return at + 2 + 12 * i; };
        auto even = [&out]() {
            if (out.size() % 2)
                out.push_back('\0');
        };
        for (std::size_t i = 0; i < d.fields.size(); ++i) {
            const ExifField& f = d.fields[i];
            putNumberAt(out, entry(i), f.tag, 2, _big);
            putNumberAt(out, entry(i) + 2, f.type, 2, _big);
            putNumberAt(out, entry(i) + 4, f.count, 4, _big);
            // Short values lie at the left of their four bytes. The stale offset of a pointer is
            // copied here too and overwritten below.
            if (f.value.size() <= 4)
                out.replace(entry(i) + 8, f.value.size(), f.value);
        }
        for (std::size_t i = 0; i < d.fields.size(); ++i) {
            const ExifField& f = d.fields[i];
            // The thumbnail's offset field passes despite its four bytes: the image itself is laid
            // out in place of the value.
            if (f.child >= 0 || (f.value.size() <= 4 && f.tag != kTagJpegThumbnailOffset))
                continue;
            // TIFF wants offsets to be even, and the padding has to come before the size is taken
            // as the offset.
            even();
            putNumberAt(out, entry(i) + 8, std::uint32_t(out.size()), 4, _big);
            out += f.tag == kTagJpegThumbnailOffset ? d.thumbnail : f.value;
        }
        for (std::size_t i = 0; i < d.fields.size(); ++i)
            if (d.fields[i].child >= 0) {
                even();
                putNumberAt(out, entry(i) + 8, std::uint32_t(out.size()), 4, _big);
                writeDirectory(out, d.fields[i].child);
            }
        if (d.next >= 0) {
            even();
            putNumberAt(out, entry(d.fields.size()), std::uint32_t(out.size()), 4, _big);
            writeDirectory(out, d.next);
        }
    }

    // Borrowed from read()'s argument and used while reading; write() and shrink() do not go back
    // to it.
    const std::string* _b = nullptr;
    bool _big = true;
    bool _little = false;
    std::vector<ExifDirectory> _dirs;
    std::set<std::uint32_t> _seen;
};

} // namespace

// A block that fits already, cannot be parsed or cannot be made small enough gives true, with the
// file untouched and `cuts` empty.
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
        // A segment's length counts its own two bytes but not the marker's two, hence the payload
        // at `at` + 4.
        const std::string payload = file.substr(at + 4, length - 2);
        const bool exif = marker == 0xE1 && payload.compare(0, kExif.size(), kExif) == 0;
        const bool header = payload.size() >= 10 && (payload.compare(6, 4, "II*\0", 4) == 0 ||
                                                     payload.compare(6, 4, "MM\0*", 4) == 0);
        if (first == std::string::npos && exif && header) {
            first = at;
            tiff = payload.substr(kExif.size());
        } else if (first != std::string::npos && exif && !header) {
            tiff += payload.substr(kExif.size());
        } else if (first != std::string::npos) {
            // The first segment that does not continue the block ends the walk, so `end` stays
            // just past the last one that does.
            return false;
        }
        end = at + 2 + length;
        return true;
    });
    if (first == std::string::npos || tiff.size() + kExif.size() + 2 <= 0xFFFF)
        return true;
    ExifTree tree;
    if (!tree.read(tiff))
        return true;
    std::vector<ExifCut> leftOut;
    std::string block = tree.write();
    // Measured by writing the block out, since padding and dropped entries change the size too.
    // The new layout alone may be short enough, and then nothing is cut.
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
    // At the limit this is 2 + 6 + 65527 = 65535, the most that two bytes hold. JPEG lengths are
    // big-endian whatever the block's own order.
    putNumberAt(head, 2, std::uint32_t(2 + kExif.size() + block.size()), 2, true);
    return replaceFile(path, file.substr(0, first) + head + kExif + block + file.substr(end));
}

} // namespace oru::metadata
