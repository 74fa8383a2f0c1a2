/*
 * Walks the segments of a JPEG from marker to marker and hands each kind of metadata to its
 * reader. EXIF blocks, main XMP packets and image resources are read as they are met, and ICC
 * chunks are gathered into one buffer. Extended XMP parts are only collected; readExtendedXmp
 * joins them, and must run after the walk and after the main packet has stored its GUID property.
 * Damage inside an EXIF block, the image resources or the extended XMP is noted in _lost and the
 * rest is still read, while a nonzero return ends the walk.
 */
#include "metadata/MetaDataParser.h"

// A JPEG file's segments: the EXIF block, XMP packets, the ICC profile's chunks, the image resources.

#include "metadata/MetaDataParserInternal.h"
#include "util/Md5.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace oru::metadata {

using binary_parse::ByteArrayCursor;
using binary_parse::CursorOk;
using binary_parse::CursorStatus;
using namespace parser_internal;

namespace {

// An extended XMP part's segment: the signature with its zero byte, the packet's GUID (the MD5 of
// the whole extended packet, 32 hexadecimal digits), its full length and this part's offset in it.
constexpr char kExtendedXmpSignature[] = "http://ns.adobe.com/xmp/extension/";
// sizeof counts the literal's closing zero, which the segment holds as well, so the GUID begins
// right after these 35 bytes.
constexpr uint64_t kExtendedXmpSignatureBytes = sizeof kExtendedXmpSignature;
// 35 + 32 + 4 + 4 = 75 bytes stand before a part's own share of the packet.
constexpr uint64_t kExtendedXmpHeadBytes = kExtendedXmpSignatureBytes + 32 + 4 + 4;

bool isExtendedXmpSegment(const ByteArrayCursor& payload)
{
    ByteArrayCursor zero = payload + (kExtendedXmpSignatureBytes - 1);
    return matches(payload, kExtendedXmpSignature) && zero.ok() && zero.byteAt(0) == 0;
}

// The GUID's hexadecimal digits may be in either case. The casts matter because toupper is
// undefined for a negative char.
bool sameGuid(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

std::string md5Text(const std::string& bytes)
{
    util::Md5Context md5;
    // The length passed to update is 32 bits wide, so the text goes in by slices of at most 1 GiB.
    for (uint64_t at = 0; at < bytes.size(); at += uint64_t(1) << 30)
        md5.update(bytes.data() + at, uint32_t(std::min<uint64_t>(bytes.size() - at, uint64_t(1) << 30)));
    util::Md5Digest digest;
    md5.finish(digest);
    return digest.toString();
}

} // namespace

// Tries the 256 offsets beginning at `from` for a start-of-image marker. 0 means that none was
// found.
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

// Follows the segments right after the one at `a` for as long as they carry on its EXIF block, and
// gives their marker offsets. `last` ends on the final segment of the run, or on `a` itself when
// there is none.
std::vector<uint64_t> MetaDataParser::exifContinuations(const ByteArrayCursor& data, uint64_t a,
                                                        uint64_t& last) const
{
    std::vector<uint64_t> found;
    last = a;
    for (;;) {
        int r = 0;
        // The length does not count the two marker bytes: a segment at 2 with length 1000 is
        // followed by one at 1004.
        const uint64_t next = last + 2 + parseU16(data + (last + 2), true, &r);
        const uint16_t marker = parseU16(data + next, true, &r);
        const uint16_t length = parseU16(data + (next + 2), true, &r);
        // 12 is the least that holds the length field, the six signature bytes and the four bytes
        // compared with a TIFF header below.
        if (r || marker != kMarkerExifOrXmp || length < 12 || (data + (next + 2)).bytesLeft() < length)
            return found;
        const std::string head = (data + (next + 4)).substring(0, 10);
        // A segment that begins with a TIFF header holds a block of its own.
        if (head.compare(0, 6, std::string("Exif\0\0", 6)) != 0 || head.compare(6, 4, "II*\0", 4) == 0 ||
            head.compare(6, 4, "MM\0*", 4) == 0)
            return found;
        found.push_back(next);
        last = next;
    }
}

// Reads one block whose "Exif" signature is at `start`, and returns 0 even for a damaged one so
// that the caller's walk goes on.
int MetaDataParser::readExifBlock(const ByteArrayCursor& data, uint64_t start, uint64_t size)
{
    // The segment walk reads its lengths with this same member. Left at the order of an "II"
    // block, a next length of 0x0010 would be read as 0x1000.
    const bool remembered = _bigEndian;
    std::vector<TiffDirectory> read;
    // Stays true until the first directory's offset is read, which tells a block cut in its header
    // from one damaged further on.
    bool header = true;
    auto walk = [&]() -> int {
        ByteArrayCursor bom = data + (start + 6);
        if (bom.bytesLeft() < 2)
            return ParseNoData;
        // Whatever is not "II" is read as big-endian.
        _bigEndian = !(bom.byteAt(0) == 'I' && bom.byteAt(1) == 'I');
        int r = 0;
        uint32_t ifd0 = parseU32(data + (start + 10), _bigEndian, &r);
        if (r)
            return r;
        // Offsets in the block count from its TIFF header.
        _baseOffset = start + 6;
        // The limit counts from the TIFF header as the offsets do, so the six signature bytes come
        // off: 1000 becomes 994.
        const uint64_t limit = size >= 6 ? size - 6u : 0;
        header = false;
        return readDirectoryChain(data, ifd0, kKindExif, limit, read);
    };
    _inExifBlock = true;
    const int w = walk();
    _inExifBlock = false;
    _bigEndian = remembered;
    // A damaged block costs what it holds past the damage, never the file's other blocks.
    if (w != 0 && header)
        _lost.push_back("the EXIF block, as it ends inside its header");
    else if (w != 0)
        noteDamagedExifBlock(w, read);
    return 0;
}

void MetaDataParser::noteDamagedExifBlock(int code, const std::vector<TiffDirectory>& read)
{
    // A matching code means that the damage was recorded at an entry. Otherwise, with no entry
    // read, the whole block is reported as lost rather than its remainder.
    const bool atAnEntry = _damage.code == code;
    const bool nothingRead = read.size() <= 1 && (read.empty() || read[0].tagOrder().empty());
    if (!atAnEntry && nothingRead)
        _lost.push_back("the EXIF block, as " + parseResultInWords(code));
    else
        _lost.push_back("what the EXIF block holds from where it is damaged on (" + damageInWords(code) +
                        ")");
    // Reading stopped inside the GPS directory, so its time may be stored while its date lay past
    // the damage.
    if (atAnEntry && std::string(_damage.directory) == kGpsDirectoryName)
        _properties.dropGpsTimeWithoutDate();
    // Cleared so that the next block's code is not compared with this block's damage.
    _damage = Damage();
}

// ---- JPEG segments, resource blocks, IPTC, XMP ----

int MetaDataParser::readJpegSegments(const ByteArrayCursor& data, uint64_t start)
{
    // `a` is the offset of the current segment's marker: its length is at a + 2 and its payload at
    // a + 4.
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
                // The signature takes six bytes from a + 4, so the byte-order mark must be at a +
                // 10.
                if ((data + (a + 10)).bytesLeft() < 2)
                    return ParseNoData;
                uint16_t length = parseU16(data + (a + 2), _bigEndian, &r);
                if (r)
                    return r;
                // The segment's length counts its own two bytes before the block.
                const uint64_t size = length >= 2 ? length - 2u : 0;
                uint64_t last = a;
                const std::vector<uint64_t> more = exifContinuations(data, a, last);
                if (more.empty()) {
                    // The block ends with its segment: the bytes after it are the next segment's,
                    // never a directory's entries or values.
                    ByteArrayCursor segment = data + (a + 4);
                    segment = segment.subCursor(0, std::min(size, segment.bytesLeft()));
                    readExifBlock(segment, 0, segment.bytesLeft());
                } else {
                    // A block past one segment's 64 KB goes on in the APP1 "Exif" segments after it,
                    // each without a header of its own.
                    std::vector<uint8_t> whole = (data + (a + 4)).extractBytes(0, size);
                    for (uint64_t at : more) {
                        const uint16_t l = parseU16(data + (at + 2), true, &r);
                        // The data begins after the marker, length and signature, at + 10. The
                        // length counts all of these but the marker, hence 8 less;
                        // exifContinuations let through no length under 12.
                        const std::vector<uint8_t> rest = (data + (at + 10)).extractBytes(0, l - 8u);
                        whole.insert(whole.end(), rest.begin(), rest.end());
                    }
                    // The cursor is built on a pointer into this buffer, so the parser owns it
                    // beyond this call. Each block has its own allocation and stays put as the
                    // list grows.
                    _joinedBlocks.push_back(std::make_unique<std::vector<uint8_t>>(std::move(whole)));
                    const std::vector<uint8_t>& block = *_joinedBlocks.back();
                    readExifBlock(ByteArrayCursor(block.data(), block.size()), 0, block.size());
                    // Steps over the whole run. Otherwise the next turns would take each
                    // continuation for a block of its own.
                    a = last;
                }
            } else if (isExtendedXmpSegment(data + (a + 4))) {
                uint16_t length = parseU16(data + (a + 2), _bigEndian, &r);
                if (r)
                    return r;
                // Joined once the walk has seen every segment: the parts may come before the main
                // packet, and in any order.
                const uint64_t payload = length >= 2 ? length - 2u : 0;
                ExtendedXmpPart part;
                int bad = 0;
                if (payload >= kExtendedXmpHeadBytes) {
                    part.guid = (data + (a + 4 + kExtendedXmpSignatureBytes)).substring(0, 32);
                    part.fullLength = parseU32(data + (a + 4 + kExtendedXmpSignatureBytes + 32), true, &bad);
                    part.offset = parseU32(data + (a + 4 + kExtendedXmpSignatureBytes + 36), true, &bad);
                    part.bytes = data + (a + 4 + kExtendedXmpHeadBytes);
                    part.length = payload - kExtendedXmpHeadBytes;
                }
                // A part cut short is counted and passed over, and the segments after it are still
                // read.
                if (payload < kExtendedXmpHeadBytes || bad || part.bytes.bytesLeft() < part.length)
                    ++_brokenExtendedXmpParts;
                else
                    _extendedXmpParts.push_back(part);
            } else {
                uint16_t length = parseU16(data + (a + 2), _bigEndian, &r);
                if (r)
                    return r;
                // An APP1 segment that is neither EXIF nor extended XMP is tried as a main packet.
                // The cursor begins at the length field, not at the payload.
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
                // 16 covers the length field, the 12 signature bytes with their zero, and the
                // chunk's number and count. The profile's bytes follow at a + 18.
                if (length < 16)
                    return ParseNoData;
                ByteArrayCursor chunk = data + (a + 18);
                std::vector<uint8_t> bytes = chunk.extractBytes(0, length - 16u);
                if (!chunk.ok())
                    return ParseNoData;
                // Chunks are joined in the order in which the walk meets them.
                _jpegIccProfile.insert(_jpegIccProfile.end(), bytes.begin(), bytes.end());
            }
        }
        else if (marker == kMarkerImageResources)
        {
            const uint16_t length = parseU16(data + (a + 2), _bigEndian, &r);
            if (r)
                return ParseTruncated;
            // The resources follow the segment's 14-byte signature and end with the segment.
            if (readResourceBlocks(data, a + 18, length >= 16 ? length - 16u : 0) != 0)
                _lost.push_back("what its image resources hold from where they run past the end of the file");
        }
        uint64_t next = a + 2;
        // The start-of-image marker stands alone, with no length after it.
        if (marker != kMarkerStartOfImage)
        {
            uint16_t length = parseU16(data + (a + 2), _bigEndian, &r);
            if (r)
                return ParseTruncated;
            next += length;
        }
        // Compressed image data follows the scan's header, and it is not laid out in segments.
        if (marker == kMarkerStartOfScan)
            return 0;
        ByteArrayCursor n(data);
        uint8_t b = n.byteAt(next);
        // Bytes that begin no marker end the walk without an error, and what was read before them
        // stands.
        if (!n.ok() || b != 0xFF)
            return 0;
        a = next;
    }
}

// Picks the parts that belong to the main packet's GUID, checks that they cover the packet
// exactly, and only then reads it. Each failed check leaves a notice in _lost and stores nothing
// of the packet.
void MetaDataParser::readExtendedXmp()
{
    // The GUID is the JPEG layout's own business: it would name nothing in another file.
    std::string guid;
    _properties.getValue("xmpNote:HasExtendedXMP", guid);
    _properties.removeValue("xmpNote:HasExtendedXMP");
    // A main packet the helper could not read names no GUID: parts whose bytes give their own
    // still bring their photographer's fields.
    if (guid.empty() && !_xmpLeftOut.empty() && !_extendedXmpParts.empty())
        guid = _extendedXmpParts.front().guid;
    std::vector<ExtendedXmpPart> parts;
    uint64_t others = 0;
    std::string otherGuid;
    for (const ExtendedXmpPart& part : _extendedXmpParts) {
        // Without a GUID every part counts among the others, so the notice below still mentions
        // them before the early return.
        if (!guid.empty() && sameGuid(part.guid, guid))
            parts.push_back(part);
        else if (++others == 1)
            otherGuid = part.guid;
    }
    const uint64_t broken = _brokenExtendedXmpParts;
    // Emptied before the returns below, so no part is left over for a later call.
    _extendedXmpParts.clear();
    _brokenExtendedXmpParts = 0;
    auto lose = [this](const std::string& why) { _lost.push_back("the extended XMP packet, as " + why); };
    if (others != 0)
        _lost.push_back("extended XMP " + std::string(others == 1 ? "part" : "parts") +
                        " of no packet here (" + std::to_string(others) + ", GUID " + otherGuid + ")");
    if (broken != 0)
        _lost.push_back("extended XMP " + std::string(broken == 1 ? "part" : "parts") +
                        " too short to place (" + std::to_string(broken) + ")");
    if (guid.empty())
        return;
    if (parts.empty())
        return lose("none of its parts is in the file (GUID " + guid + ")");
    // In order of offset, a single pass can find gaps and overlaps.
    std::stable_sort(parts.begin(), parts.end(),
                     [](const ExtendedXmpPart& x, const ExtendedXmpPart& y) { return x.offset < y.offset; });
    const uint64_t full = parts.front().fullLength;
    // The number of bytes covered so far. For a packet of 100000, a part at 0 of 65000 bytes makes
    // it 65000. A second part must then begin exactly there; one at 65400 leaves bytes 65000 to
    // 65400 in no part.
    uint64_t next = 0;
    for (const ExtendedXmpPart& part : parts) {
        if (part.fullLength != full)
            return lose("its parts disagree on its length (" + std::to_string(full) + " and " +
                        std::to_string(part.fullLength) + " bytes)");
        if (part.offset > next)
            return lose("its bytes " + std::to_string(next) + " to " + std::to_string(part.offset) + " of " +
                        std::to_string(full) + " are in no part");
        if (part.offset < next)
            return lose("its parts overlap at byte " + std::to_string(part.offset) + " of " +
                        std::to_string(full));
        next = part.offset + part.length;
    }
    // The loop compares neighbours only, so a missing tail or a surplus shows here.
    if (next != full)
        return lose(next < full
                        ? "its bytes " + std::to_string(next) + " to " + std::to_string(full) + " of " +
                              std::to_string(full) + " are in no part"
                        : "its parts hold " + std::to_string(next) + " bytes of " + std::to_string(full));
    std::string packet;
    // The stated length is used for memory only now that the parts are known to hold that many
    // bytes.
    packet.reserve(size_t(full));
    for (ExtendedXmpPart& part : parts)
        packet += part.bytes.substring(0, part.length);
    // Offsets and lengths can fit while the bytes are wrong; the digest of the joined packet
    // settles it.
    if (!sameGuid(md5Text(packet), guid))
        return lose("its parts do not give the packet its GUID names (" + guid + ")");
    _xmpAddsOnly = true;
    const int r = readXmpPacket(ByteArrayCursor(packet.data(), packet.size()), 0, packet.size());
    // The flag covers this one packet and is cleared whether or not the read succeeded.
    _xmpAddsOnly = false;
    if (r != 0 && _xmpLeftOut.empty())
        lose(r == ParseBadXmp ? "the XMP toolkit cannot read it" : "its properties could not be stored");
}

} // namespace oru::metadata
