#include "metadata/MetaDataParser.h"

// TIFF directory chains: the entries into a directory, the image fields into image slots, the pointed-to
// directories, packets and records read in turn.

#include "metadata/MetaDataParserInternal.h"
#include "metadata/MetadataFormat.h"
#include "metadata/TiffStructure.h"

#include <algorithm>
#include <string>

namespace oru::metadata {

using binary_parse::ByteArrayCursor;
using namespace parser_internal;

namespace {
constexpr uint64_t kMaxTileListLength = 100000;

// An entry's text ends at its zero byte and never runs past its own value: a scan to the end of the
// block for every entry that points at a long run of text would cost the block's size each time.
std::string entryText(const ByteArrayCursor& value, uint64_t size)
{
    ByteArrayCursor c(value);
    ByteArrayCursor text = c.subCursor(0, std::min<uint64_t>(size, c.bytesLeft()));
    return text.substring(0, text.zeroTerminatedLength());
}
} // namespace

int MetaDataParser::readDirectoryChain(const ByteArrayCursor& data, uint64_t offset, int kind, uint64_t limit,
                                       std::vector<TiffDirectory>& out)
{
    // Pointer tags recurse; a crafted file could otherwise nest deep enough to exhaust the stack.
    if (_depth >= MaxDepth)
        return ParseTruncated;
    ++_depth;
    int r = readDirectoryChainImpl(data, offset, kind, limit, out);
    --_depth;
    return r;
}

int MetaDataParser::readDirectoryChainImpl(const ByteArrayCursor& data, uint64_t offset, int kind,
                                           uint64_t limit, std::vector<TiffDirectory>& out)
{
    out.clear();
    if (offset == 0)
        return 0;
    // The main chain's directories are named by their place, for a note on damage in one.
    static const char* const kChainNames[] = {"first directory", "second directory", "third directory"};
    struct Restore
    {
        const char*& name;
        const char* const was;
        ~Restore() { name = was; }
    } const restore{_directoryName, _directoryName};
    const bool mainChain = std::string(_directoryName) == kChainNames[0];
    for (;;)
    {
        out.emplace_back();
        size_t dirIndex = out.size() - 1;
        if (mainChain)
            _directoryName = dirIndex < 3 ? kChainNames[dirIndex] : "directory past its third";
        out[dirIndex].setBigEndian(_bigEndian);
        out[dirIndex].setData(data);
        uint64_t dirPos = offset + _baseOffset;
        ByteArrayCursor dc = data + dirPos;
        if (!dc.ok())
            return ParseTruncated;
        if (!_visitedDirectories.insert(data.position() + dirPos).second)
            return ParseLoop;
        int r = 0;
        uint16_t n = parseU16(dc, _bigEndian, &r);
        if (r)
            return ParseTruncated;
        int level = kind;
        if (_fileType == FileJpeg)
        {
            // From an entry that is not there whole on, the entries are the damage the walk below
            // names; those before it are read. A later directory of the chain, which may be the
            // thumbnail's and so no photograph's, goes whole.
            for (uint32_t j = 0; j < n; ++j)
            {
                uint16_t tag = parseU16(data + (dirPos + 2 + 12 * uint64_t(j)), _bigEndian, &r);
                parseU32(data + (dirPos + 2 + 12 * uint64_t(j) + 8), _bigEndian, &r); // the whole entry
                if (r && dirIndex != 0)
                    return ParseTruncated;
                if (r)
                    break;
                if (tag == kTagJpegThumbnailOffset)
                    kind = kKindJpegThumbnail;
            }
            r = 0;
        }
        for (uint32_t j = 0; j < n; ++j)
        {
            // Entries go straight into the directory held by the output vector; child walks use their own vectors.
            if (int e = readEntry(data, dirPos, j, kind, level, limit, out[dirIndex])) {
                // Where the damage is, in the directory the walk went furthest into.
                if (_damage.code == 0) {
                    _damage.code = e;
                    _damage.directory = _directoryName;
                    int unread = 0;
                    const uint64_t at = dirPos + 2 + 12 * uint64_t(j);
                    const uint32_t tag = parseU16(data + at, _bigEndian, &unread);
                    parseU32(data + (at + 8), _bigEndian, &unread); // the whole entry
                    _damage.tag = unread ? kTagOfAnEntryPastTheEnd : tag;
                }
                return e;
            }
        }
        if (n == 0)
            return 0;
        uint32_t lastFirst = parseU32(data + (dirPos + 2 + 12 * uint64_t(n - 1)), _bigEndian, &r);
        if (r)
            return ParseTruncated;
        if (lastFirst == 0)
            return 0;
        uint32_t next = parseU32(data + (dirPos + 2 + 12 * uint64_t(n)), _bigEndian, &r);
        if (r)
            return ParseTruncated;
        if (limit != 0 && next > limit)
            return 0;
        kind = (next == 0 || level > 8) ? kKindBeyondChain : level + 1;
        if (next == 0)
            return 0;
        offset = next;
    }
}

int MetaDataParser::readEntry(const ByteArrayCursor& data, uint64_t dirPos, uint32_t j, int kind, int& level,
                              uint64_t limit, TiffDirectory& dir)
{
    int r = 0;
    uint64_t entryPos = dirPos + 2 + 12 * uint64_t(j);
    ByteArrayCursor ec = data + entryPos;
    std::vector<uint8_t> raw = ec.extractBytes(0, 12);
    if (!ec.ok() || raw.size() != 12)
        return ParseTruncated;
    const TiffField field = decodeTiffField(raw.data(), _bigEndian);
    uint32_t tag = field.tag;
    uint32_t type = field.type;
    uint32_t count = uint32_t(field.count);
    uint32_t valueField = uint32_t(field.value);

    // An offset of the IFD type is a LONG that points at a directory: libtiff gives the Exif, GPS and
    // interoperability pointers that type.
    const bool pointer = tag == kTagExifPointer || tag == kTagGpsPointer || tag == kTagInteroperabilityPointer;
    if (type == kTypeIfd && tag != kTagRafDirectory && !pointer)
        return 0;
    uint32_t typeSize = uint32_t(tiffTypeSize(int(type)));
    if (typeSize == 0)
        return 0;
    uint32_t size = typeSize * count;
    uint32_t valuePos = size <= 4 ? uint32_t(dirPos + 10 + 12 * uint64_t(j)) : uint32_t(valueField + _baseOffset);
    const uint64_t valueAt = size <= 4 ? dirPos + 10 + 12 * uint64_t(j) : uint64_t(valueField) + _baseOffset;
    ByteArrayCursor vc = data + valuePos;
    if (vc.bytesLeft() >= size)
        dir.addEntry(tag, type, count, data.position() + valuePos, size);

    switch (tag)
    {
    case kTagStripOffsets:
    case kTagRawBlockOffset:
        _properties.addValue("exif:ThumbnailOffset", formatInteger(int32_t(valueField)), 0, 1, true);
        break;
    case kTagStripByteCounts:
    case kTagJpegThumbnailLength:
    case kTagRawBlockLength:
        _properties.addValue("exif:ThumbnailLength", formatInteger(int32_t(valueField)), 0, 1, true);
        break;
    case kTagJpegThumbnailOffset:
        _properties.addValue("exif:ThumbnailOffset", formatInteger(int32_t(findJpegStart(data, valueField))), 0, 1,
                             true);
        break;
    default:
        break;
    }

    // A later profile or maker note replaces an earlier one, so only the last is copied, once the
    // read ends: copying each would cost the value's size for every entry that repeats it. One of
    // four bytes or fewer stands in its entry, as any value does.
    if (tag == kTagIccProfile)
    {
        if (count > 0)
        {
            ByteArrayCursor pc = data + valueAt;
            ByteArrayCursor value = pc.subCursor(0, count);
            if (!pc.ok())
                return ParseNoData;
            _pendingIccProfile = value;
        }
        return 0;
    }
    if (tag == kTagMakerNote)
    {
        if (count > 0)
        {
            ByteArrayCursor mc = data + valueAt;
            ByteArrayCursor value = mc.subCursor(0, count);
            if (!mc.ok())
                return ParseNoData;
            _makerNoteOffset = data.position() + valueAt;
            _pendingMakerNote = value;
        }
        return 0;
    }
    bool goOn = true;
    if (int s = updateImageSlot(data, vc, _imageSlots[size_t(kind)], tag, type, count, size, valueField, goOn))
        return s;
    if (!goOn)
        return 0;

    switch (tag) {
    case kTagExifPointer:
    case kTagGpsPointer:
    case kTagInteroperabilityPointer:
    case kTagRawBlockDirectory:
    case kTagRafDirectory:
    case kTagDngPrivateData:
    case kTagSubDirectories:
    case kTagImageSourceData:
        break; // directories, each read once, or nothing
    default:
        if (!withinValueBudget(size))
            return 0;
        break;
    }

    std::vector<TiffDirectory> children;
    // The directory a child walk reads, for naming where a block is damaged.
    struct Named
    {
        MetaDataParser& parser;
        const char* before;
        Named(MetaDataParser& p, const char* name) : parser(p), before(p._directoryName)
        {
            p._directoryName = name;
        }
        ~Named() { parser._directoryName = before; }
    };
    const char* childName = tag == kTagExifPointer               ? "Exif directory"
                            : tag == kTagGpsPointer              ? kGpsDirectoryName
                            : tag == kTagInteroperabilityPointer ? "interoperability directory"
                                                                 : "directory of its own";
    const Named named(*this, childName);
    switch (tag)
    {
    case kTagExifPointer:
    {
        if (int w = readDirectoryChain(data, valueField, kKindExif, limit, children))
            if (!keepDamagedDirectory(w, childName, children))
                return w;
        if (!_exifDirectories.empty())
            return ParseLoop;
        _exifDirectories = std::move(children);
        return 0;
    }
    case kTagGpsPointer:
        if (int w = readDirectoryChain(data, valueField, kKindGps, limit, children))
            return keepDamagedDirectory(w, childName, children) ? 0 : w;
        return 0;
    case kTagInteroperabilityPointer:
        if (limit != 0 && valueField > limit)
            return 0;
        if (int w = readDirectoryChain(data, valueField, kKindInteroperability, limit, children))
            return keepDamagedDirectory(w, childName, children) ? 0 : w;
        return 0;
    case kTagRawBlockDirectory:
        return readDirectoryChain(data, valueField, kind, limit, children);
    case kTagRafDirectory:
    {
        uint32_t target = parseU32(vc, _bigEndian, &r);
        if (r)
            return r;
        return target ? readDirectoryChain(data, target, kind, limit, children) : 0;
    }
    case kTagDngPrivateData:
        if (type == kTypeByte && size == 4)
        {
            uint32_t target = parseU32(vc, _bigEndian, &r);
            if (r)
                return r;
            if (target != 0 && level < 9)
            {
                ++level;
                return readDirectoryChain(data, target, level, limit, children);
            }
        }
        return 0;
    case kTagSubDirectories:
        for (uint32_t i = 0; i < size / 4; ++i)
        {
            uint32_t target = parseU32(vc + 4 * uint64_t(i), _bigEndian, &r);
            if (r)
                return r;
            if (target != 0 && level < 9)
            {
                ++level;
                if (int w = readDirectoryChain(data, target, level, limit, children))
                    return w;
                if (!children.empty())
                    dir.addSubDirectories(children);
            }
        }
        return 0;
    case kTagXmp:
    {
        // The offset in the file's own byte order; the other order only when the packet would not
        // fit in the file otherwise. Trying big-endian first sent a little-endian TIFF whose offset
        // has a zero low byte somewhere inside its pixels, and its packet was lost in silence.
        uint64_t position = valueField;
        if (position + size > _dataLength) {
            const uint64_t swapped = decodeU32(&raw[8], !_bigEndian);
            if (swapped + size <= _dataLength)
                position = swapped;
        }
        return readEmbeddedXmpPacket(data, position, size);
    }
    case kTagIptc:
        return readIptcRecord(data, valueField, size);
    case kTagImageResources:
        if (readResourceBlocks(data, valueField, size) != 0)
            _lost.push_back("what its image resources hold from where they run past the end of the file");
        return 0;
    case kTagCfaRepeatPatternSize:
    {
        int x = _properties.addTagValue("exif:CFAPattern/exif:Columns", vc, int(type), 1, _bigEndian, 0);
        if (x == 0)
            x = _properties.addTagValue("exif:CFAPattern/exif:Rows", vc + 2, int(type), 1, _bigEndian, 0);
        return x;
    }
    case kTagCfaPattern:
        return _properties.addTagValue("exif:CFAPattern/exif:Values", vc, int(type), int(count), _bigEndian, 0);
    case kTagLensModel:
        return _properties.addValue("aux:Lens", entryText(vc, size), 0, 1, true);
    case kTagRafWhiteBalance:
        return _properties.addTagValue("fuji:WB", vc, int(type), int(count), _bigEndian, 0);
    case kTagImageSourceData:
        return 0;
    default:
        break;
    }
    if ((_fileType == FileTiffVariant && kind == 0 && tag < kTagMake) || size == 0)
        return 0;
    if (kind == kKindInteroperability)
    {
        if (tag == kTagInteroperabilityIndex)
            return _properties.addValue("exif:InteroperabilityIndex", entryText(vc, size), 0, 1, true);
        return 0;
    }
    if (kind == kKindJpegThumbnail)
        return 0;
    if (kind == kKindGps && (tag == kTagGpsLatitudeRef || tag == kTagGpsLongitudeRef))
        return _properties.addTagValue(tagName(tag), vc, int(type), int(count), _bigEndian, 3);
    const std::string name = tagName(tag);
    if (name.empty())
        return 0;
    return _properties.addTagValue(name, vc, int(type), int(count), _bigEndian, 0);
}

bool MetaDataParser::keepDamagedDirectory(int code, const char* name, const std::vector<TiffDirectory>& read)
{
    // The EXIF, GPS and interoperability directories of a TIFF or an EXIF block each lie apart: a
    // damaged one costs what it holds from the damage on, never the directory that points at it, nor
    // the directories after it, the XMP packet and the IPTC record.
    if (_fileType != FileTiff && _fileType != FileTiffVariant && _fileType != FileOrf && !_inExifBlock)
        return false;
    const std::string directory =
        _inExifBlock ? std::string("the ") + name + " of its EXIF block" : std::string("its ") + name;
    // A PNG's EXIF block is all the data there is.
    const char* const end = _fileType == FileExif ? "the block" : "the file";
    if (std::string(name) == kGpsDirectoryName)
        _properties.dropGpsTimeWithoutDate();
    const bool atAnEntry = _damage.code == code;
    const std::string words = damageInWords(code, name);
    _damage = Damage();
    // A hostile file may repeat a pointer to nothing in every entry: the note names the first few.
    if (++_damagedDirectories > kNamedDamagedDirectories)
        return true;
    const bool unread = read.size() <= 1 && (read.empty() || read[0].tagOrder().empty());
    if (!atAnEntry && unread)
        _lost.push_back(directory + ", as " +
                        (code == ParseLoop ? std::string("its place is that of a directory read already")
                                           : std::string("it lies past the end of ") + end));
    else
        _lost.push_back("what " + directory + " holds from where it is damaged on (" + words + ")");
    return true;
}

int MetaDataParser::updateImageSlot(const ByteArrayCursor& data, const ByteArrayCursor& vc, ImageSlot& slot,
                                    uint32_t tag, uint32_t type, uint32_t count, uint32_t size, uint32_t valueField,
                                    bool& goOn)
{
    int r = 0;
    goOn = false;
    switch (tag)
    {
    case kTagNewSubfileType:
        slot.subfileTypes.push_back(parseU32(vc, _bigEndian, &r));
        goOn = true;
        break;
    case kTagImageWidth:
    case kTagRafRawWidth:
        slot.width = type == kTypeShort ? parseU16(vc, _bigEndian, &r) : parseU32(vc, _bigEndian, &r);
        goOn = tag == kTagImageWidth;
        break;
    case kTagImageLength:
    case kTagRafRawHeight:
        slot.height = type == kTypeShort ? parseU16(vc, _bigEndian, &r) : parseU32(vc, _bigEndian, &r);
        goOn = tag == kTagImageLength;
        break;
    case kTagBitsPerSample:
    case kTagRafBitsPerSample:
        slot.bitsPerSample = parseU16(vc, _bigEndian, &r);
        goOn = tag == kTagBitsPerSample;
        break;
    case kTagCompression:
        slot.compression = parseU16(vc, _bigEndian, &r);
        break;
    case kTagPhotometricInterpretation:
        slot.photometric = parseU16(vc, _bigEndian, &r);
        goOn = true;
        break;
    case kTagOrientation:
        slot.orientation = parseU16(vc, _bigEndian, &r);
        goOn = true;
        break;
    case kTagStripOffsets:
    case kTagRawBlockOffset:
        slot.offset = size > 4 ? parseU32(data + uint64_t(valueField), _bigEndian, &r) : valueField;
        break;
    case kTagStripByteCounts:
    case kTagJpegThumbnailLength:
    case kTagRawBlockLength:
        slot.length = size > 4 ? parseU32(data + uint64_t(valueField), _bigEndian, &r) : valueField;
        break;
    case kTagJpegThumbnailOffset:
        slot.offset = valueField;
        break;
    case kTagRawBlockKey:
        slot.key = parseU32(vc, _bigEndian, &r);
        break;
    case kTagTileWidth:
        slot.tileWidth = parseU32(vc, _bigEndian, &r);
        goOn = true;
        break;
    case kTagTileLength:
        slot.tileLength = parseU32(vc, _bigEndian, &r);
        goOn = true;
        break;
    case kTagTileOffsets:
    case kTagTileByteCounts: {
        std::vector<uint32_t>& list = tag == kTagTileOffsets ? slot.tileOffsets : slot.tileByteCounts;
        // Repeated tags add to one slot's list: its whole length has the limit of one entry's.
        if (count > kMaxTileListLength || list.size() + count > kMaxTileListLength)
            return 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            int e = 0;
            uint32_t v = parseU32(vc + 4 * uint64_t(i), _bigEndian, &e);
            if (e)
                return 0;
            list.push_back(v);
        }
        goOn = true;
        return 0;
    }
    case kTagRafDataShift:
    {
        uint32_t v = parseU32(vc, _bigEndian, &r);
        slot.offset += v;
        slot.length -= v;
        break;
    }
    default:
        goOn = true;
        return 0;
    }
    return r ? ParseTruncated : 0;
}

} // namespace oru::metadata
