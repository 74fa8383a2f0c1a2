/*
 * Walks a JPEG's marker segments from the start marker to the start of scan, handing EXIF, XMP and
 * resource segments to their readers and appending ICC chunks to _jpegIccProfile. The walk decodes
 * markers and most lengths with the shared _bigEndian, which readExifBlock switches to the TIFF
 * block's own order for its directories and then puts back for the next segment. A nonzero code
 * from a reader ends the walk at once and becomes its result.
 */
#include "imgio/MetaDataParser.h"

// A JPEG file's segments: the EXIF block, XMP packets, the ICC profile's chunks, the image resources.

#include "imgio/MetaDataParserInternal.h"

namespace oru::metadata {

using binary_parse::ByteArrayCursor;
using binary_parse::CursorOk;
using binary_parse::CursorStatus;
using namespace parser_internal;

// Tries at most 256 offsets, beginning with `from`. The result is 0 when no marker is found, the
// same as for a marker at offset 0.
uint64_t MetaDataParser::findJpegStart(const ByteArrayCursor& data, uint64_t from) const
{
    for (uint64_t n = from; n - from <= 255 && n + 1 < _dataLength; ++n)
    {
        ByteArrayCursor c(data);
        uint8_t a = c.byteAt(n);
        uint8_t b = c.byteAt(n + 1);
        if (!c.ok())
            break;
        if ((uint32_t(a) << 8 | b) == kMarkerStartOfImage)
            return n;
    }
    return 0;
}

// start is the position of the "Exif" signature. Its six bytes precede the TIFF header, so the
// byte order mark is at start + 6 and the first directory's offset at start + 10.
int MetaDataParser::readExifBlock(const ByteArrayCursor& data, uint64_t start, uint64_t size)
{
    bool remembered = _bigEndian;
    ByteArrayCursor bom = data + (start + 6);
    if (bom.bytesLeft() < 2)
        return ParseNoData;
    _bigEndian = !(bom.byteAt(0) == 'I' && bom.byteAt(1) == 'I');
    int r = 0;
    uint32_t ifd0 = parseU32(data + (start + 10), _bigEndian, &r);
    if (r)
        return r;
    // Offsets in the block count from its TIFF header.
    _baseOffset = start + 6;
    std::vector<TiffDirectory> discarded;
    uint64_t limit = size >= 6 ? size - 6u : 0;
    if (int w = readDirectoryChain(data, ifd0, kKindExif, limit, discarded))
        return w;
    _bigEndian = remembered;
    return 0;
}

// ---- JPEG segments, resource blocks, IPTC, XMP ----

int MetaDataParser::readJpegSegments(const ByteArrayCursor& data, uint64_t start)
{
    uint64_t a = start;
    for (;;)
    {
        int r = 0;
        uint16_t marker = parseU16(data + a, _bigEndian, &r);
        if (r)
            return ParseTruncated;
        if (marker == kMarkerExifOrXmp)
        {
            if (matches(data + (a + 4), "Exif") || matches(data + (a + 4), "exif"))
            {
                if ((data + (a + 10)).bytesLeft() < 2)
                    return ParseNoData;
                uint16_t length = parseU16(data + (a + 2), _bigEndian, &r);
                if (r)
                    return r;
                // The segment's length counts its own two bytes before the block.
                if (int w = readExifBlock(data, a + 4, length >= 2 ? length - 2u : 0))
                    return w;
            }
            else
            {
                uint16_t length = parseU16(data + (a + 2), _bigEndian, &r);
                if (r)
                    return r;
                if (int x = readEmbeddedXmpPacket(data, a + 2, length))
                    return x;
            }
        }
        else if (marker == kMarkerIccProfile)
        {
            ByteArrayCursor sig = data + (a + 4);
            if (!sig.ok())
                return ParseNoData;
            if (matches(sig, "ICC_PROFILE"))
            {
                uint16_t length = parseU16(data + (a + 2), true, &r);
                if (r)
                    return ParseTruncated;
                // The 16 bytes are the length field (2), the signature with its zero (12) and the
                // chunk's number and count (2). A length of 1016 leaves 1000 profile bytes; one
                // below 16 would wrap the subtraction.
                if (length < 16)
                    return ParseNoData;
                ByteArrayCursor chunk = data + (a + 18);
                std::vector<uint8_t> bytes = chunk.extractBytes(0, length - 16u);
                if (!chunk.ok())
                    return ParseNoData;
                _jpegIccProfile.insert(_jpegIccProfile.end(), bytes.begin(), bytes.end());
            }
        }
        else if (marker == kMarkerImageResources)
        {
            if (int x = readResourceBlocks(data, a + 18))
                return x;
        }
        // The length counts its own field but not the marker: a segment at 2 with length 100 is
        // followed by one at 104. The start marker has no length.
        uint64_t next = a + 2;
        if (marker != kMarkerStartOfImage)
        {
            uint16_t length = parseU16(data + (a + 2), _bigEndian, &r);
            if (r)
                return ParseTruncated;
            next += length;
        }
        if (marker == kMarkerStartOfScan)
            return 0;
        // Anything but 0xFF after a segment ends the walk as a success, with what was read so far
        // kept.
        ByteArrayCursor n(data);
        uint8_t b = n.byteAt(next);
        if (!n.ok() || b != 0xFF)
            return 0;
        a = next;
    }
}

} // namespace oru::metadata
