/*
 * Reads tags and image positions from three camera-raw containers into the parser's property store
 * and its _imageSlots. A CRW heap is walked through the directory its last bytes point to, with
 * one recursive call for a nested heap, and the first nonzero code ends the whole walk. An MRW
 * file is scanned for a marker. A RAF file has its JPEG read first, because several slot fields
 * are then taken back out of the property store, and its raw block last.
 */
#include "metadata/MetaDataParser.h"

// Camera-raw containers that are not TIFF files: the CRW heap, the MRW header, the RAF header.

#include "metadata/MetaDataParserInternal.h"
#include "metadata/MetadataFormat.h"

#include <cstdlib>

namespace oru::metadata {

using binary_parse::ByteArrayCursor;
using parser_internal::kMarkerQuantisationTable;

namespace {

// Tags of a CRW heap's entries; an entry of the heap type holds a heap of its own.
constexpr uint32_t kCrwMakeModel = 0x080A;
constexpr uint32_t kCrwOwnerName = 0x0810;
constexpr uint32_t kCrwImageInfo = 0x1810;
constexpr uint32_t kCrwRawData = 0x2005;
constexpr uint32_t kCrwJpegImage = 0x2007;
constexpr int kCrwTypeHeap = 13;
constexpr uint32_t kCompressionOldJpeg = 6;

// Big-endian fields of a RAF header: where its JPEG and its raw block lie.
constexpr uint64_t kRafJpegOffset = 84;
constexpr uint64_t kRafJpegLength = 88;
constexpr uint64_t kRafRawOffset = 100;
constexpr uint64_t kRafRawLength = 104;

// The value type lies in the tag's own bits. 0x1810 & 0x3800 is 0x1800, so type 4; 0x2807 has bit
// 0x2000 set and 0x2807 >> 11 & 7 is 5, so it is a heap; 0x2005 gives 4 there and returns 0.
int crwValueType(uint32_t tag)
{
    if (tag & 0x2000)
    {
        uint32_t bits = tag >> 11 & 7;
        return bits == 5 || bits == 6 ? kCrwTypeHeap : 0;
    }
    switch (tag & 0x3800)
    {
    case 0x0000: return 1;
    case 0x0800: return 2;
    case 0x1000: return 3;
    case 0x1800: return 4;
    default: return 0;
    }
}

} // namespace

int MetaDataParser::readCrwHeap(const ByteArrayCursor& data, uint64_t length, uint64_t start)
{
    if (_depth >= MaxDepth)
        return ParseTruncated;
    // Gives the level back on every return below, so sibling heaps don't use up the depth meant
    // for nested ones.
    struct DepthScope
    {
        int& d;
        explicit DepthScope(int& depth) : d(depth) { ++d; }
        ~DepthScope() { --d; }
    } scope(_depth);

    int r = 0;
    // Keeps the subtraction of 4 below from wrapping around.
    if (start + length < 4)
        return ParseTruncated;
    // The heap's last four bytes hold its directory's offset, counted from the heap's start.
    uint32_t dirOffset = parseU32(data + (start + length - 4), _bigEndian, &r);
    if (r)
        return ParseTruncated;
    uint64_t dirPos = start + dirOffset;
    ByteArrayCursor dc = data + dirPos;
    if (!dc.ok())
        return ParseTruncated;
    // A directory may be entered once only, or a heap that points back to an outer one would
    // recurse until the depth limit. The cursor's position is added because a nested call gets a
    // cursor that has been moved on.
    if (!_visitedDirectories.insert(data.position() + dirPos).second)
        return ParseLoop;
    uint16_t entries = parseU16(dc, _bigEndian, &r);
    if (r)
        return ParseTruncated;
    if (entries > 100)
        return ParseBadValue;
    for (uint32_t i = 0; i < entries; ++i)
    {
        // An entry takes 10 bytes after the two-byte count: tag 2, size 4, offset 4. Entry 3 thus
        // starts 32 bytes into the directory.
        uint64_t e = dirPos + 2 + 10 * uint64_t(i);
        uint16_t tag = parseU16(data + e, _bigEndian, &r);
        uint32_t size = parseU32(data + (e + 2), _bigEndian, &r);
        uint32_t offset = parseU32(data + (e + 6), _bigEndian, &r);
        if (r)
            return ParseTruncated;
        ByteArrayCursor vc = data + (start + offset);
        int type = crwValueType(tag);
        int x = 0;
        switch (tag)
        {
        case kCrwMakeModel:
        {
            uint64_t makeLength = vc.zeroTerminatedLength();
            x = _properties.addTagValue("tiff:Make", vc, 2, int(makeLength), _bigEndian, 0);
            if (x == 0)
            {
                // Make and model share one value as two zero-terminated texts. With "AB", a zero
                // and "CD", makeLength is 2 and the model starts at 3.
                ByteArrayCursor model = vc + (makeLength + 1);
                x = _properties.addTagValue("tiff:Model", model, 2, int(model.zeroTerminatedLength()), _bigEndian, 0);
            }
            break;
        }
        case kCrwOwnerName:
            x = _properties.addTagValue("dc:creator", vc, 2, int(vc.zeroTerminatedLength()), _bigEndian, 0);
            break;
        case kCrwImageInfo:
        {
            x = _properties.addTagValue("tiff:ImageWidth", vc, 4, 1, _bigEndian, 0);
            if (x == 0)
                x = _properties.addTagValue("tiff:ImageLength", vc + 4, 4, 1, _bigEndian, 0);
            if (x == 0)
                x = _properties.addTagValue("tiff:Orientation", vc + 12, 4, 1, _bigEndian, 0);
            if (x == 0)
                x = _properties.addTagValue("tiff:BitsPerSample", vc + 16, 4, 1, _bigEndian, 0);
            break;
        }
        case kCrwRawData:
            _imageSlots[2].offset = uint32_t(start + offset);
            _imageSlots[2].length = size;
            _imageSlots[2].bitsPerSample = 12;
            break;
        case kCrwJpegImage:
            _imageSlots[0].offset = uint32_t(start + offset);
            _imageSlots[0].length = size;
            _imageSlots[0].compression = kCompressionOldJpeg;
            break;
        default:
            break;
        }
        if (x)
            return x;
        // The cursor moves to this heap's start and the entry's offset becomes the new start. With
        // start 26, offset 100 and size 50, the nested heap's directory offset is read at 26 + 146
        // = 172.
        if (type == kCrwTypeHeap)
            if (int h = readCrwHeap(data + start, size, offset))
                return h;
    }
    return 0;
}

int MetaDataParser::readMrw(const ByteArrayCursor& data)
{
    if (!data.ok())
        return ParseTruncated;
    ByteArrayCursor fw(data);
    if (int x = _properties.addValue("aux:Firmware", fw.substring(16, 8), 0, 1, true))
        return x;
    uint64_t p = 0;
    int result = 0;
    // Steps by one byte, so the marker is found at odd positions too; the first failed read ends
    // the scan.
    for (;; ++p)
    {
        int r = 0;
        uint16_t v = parseU16(data + p, _bigEndian, &r);
        if (r)
        {
            result = ParseTruncated;
            break;
        }
        if (v == kMarkerQuantisationTable)
            break;
    }
    _properties.addValue("exif:ThumbnailOffset", formatInteger(int32_t(p)), 0, 1, true);
    return result;
}

int MetaDataParser::readRaf(const ByteArrayCursor& data)
{
    int r = 0;
    _imageSlots[1].offset = parseU32(data + kRafJpegOffset, true, &r);
    _imageSlots[1].length = parseU32(data + kRafJpegLength, true, &r);
    if (r)
        return ParseTruncated;
    if (int x = readJpegSegments(data, _imageSlots[1].offset))
        return x;
    // Reads a property back as a number; a text that is empty or doesn't start with digits gives
    // 0.
    auto number = [this](const char* name) {
        std::string v;
        _properties.getValue(name, v);
        return uint32_t(std::atoi(v.c_str()));
    };
    // These properties are looked up only after readJpegSegments has run, since it is the step
    // that can fill them from the JPEG.
    _imageSlots[1].width = number("exif:PixelXDimension");
    _imageSlots[1].height = number("exif:PixelYDimension");
    _imageSlots[1].orientation = number("tiff:Orientation");
    _imageSlots[0].offset = number("exif:ThumbnailOffset");
    _imageSlots[0].length = number("exif:ThumbnailLength");
    // The header's numbers are big-endian whatever the raw block uses, hence the fixed true.
    _imageSlots[2].offset = parseU32(data + kRafRawOffset, true, &r);
    _imageSlots[2].length = parseU32(data + kRafRawLength, true, &r);
    if (r)
        return ParseTruncated;
    ByteArrayCursor raw = data + _imageSlots[2].offset;
    if (raw.bytesLeft() < 2)
        return ParseNoData;
    // The raw block names its own byte order: "II" is little-endian, anything else is taken as
    // big-endian. It must be set before the directories are read.
    _bigEndian = !(raw.byteAt(0) == 'I' && raw.byteAt(1) == 'I');
    _baseOffset = 0;
    std::vector<TiffDirectory> discarded;
    return readDirectoryChain(raw, 8, 2, _imageSlots[2].length, discarded);
}

} // namespace oru::metadata
