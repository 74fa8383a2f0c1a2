/*
 * Reads metadata out of image files and camera raw containers, from memory or a mapped file, and
 * gathers it as named properties, image slots, an ICC profile and a maker note. parse recognises
 * the container by its first bytes, settles the byte order and hands over to a reader for that
 * container. The readers call one another where formats nest: a JPEG segment holds TIFF
 * directories, whose tags lead on to XMP, IPTC or further directories. They share _bigEndian and
 * _baseOffset, which govern how the next number or offset is read, so the order of steps matters
 * wherever a nested block changes them. Visited positions and a depth count keep looping or deeply
 * nested directories from running on.
 */
#include "imgio/MetaDataParser.h"

#include "debug/Log.h"
#include "imgio/FileMapping.h"
#include "imgio/MetadataFormat.h"
#include "imgio/XMPInterface.h"
#include "imgio/XmpRepair.h"

#include <cstring>
#include <memory>
#include <mutex>

namespace oru::metadata {

using binary_parse::ByteArrayCursor;
using binary_parse::CursorOk;
using binary_parse::CursorStatus;

namespace {

// Reads two bytes without a bounds check, so the caller must have made sure they exist. The bytes
// 01 02 give 258 in big-endian order and 513 in little-endian order.
uint32_t decodeU16(const uint8_t* b, bool bigEndian) { return bigEndian ? b[0] << 8 | b[1] : b[1] << 8 | b[0]; }

// Needs four readable bytes. Each byte that is shifted is widened to uint32_t first, because a
// plain uint8_t would be promoted to int and a top byte of 0x80 or more would be shifted into the
// sign bit.
uint32_t decodeU32(const uint8_t* b, bool bigEndian)
{
    return bigEndian ? uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]
                     : uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
}

// The cursor comes by value, so whatever the comparison does to its state stays away from the
// caller's cursor.
bool matches(ByteArrayCursor c, const char* text) { return c.compareText(text) == 0; }

// TIFF field types the directory walk tells apart.
constexpr uint32_t kTypeByte = 1;
constexpr uint32_t kTypeShort = 3;
// readEntry passes over entries of this type, except for the RAF directory tag.
constexpr uint32_t kTypeIfd = 13;

// TIFF tags the directory walk reads itself; every other tag goes through the tag table.
constexpr uint32_t kTagNewSubfileType = 254;
constexpr uint32_t kTagImageWidth = 256;
constexpr uint32_t kTagImageLength = 257;
constexpr uint32_t kTagBitsPerSample = 258;
constexpr uint32_t kTagCompression = 259;
constexpr uint32_t kTagPhotometricInterpretation = 262;
constexpr uint32_t kTagMake = 271; // a TIFF variant's first directory stores no tag below it
constexpr uint32_t kTagStripOffsets = 273;
constexpr uint32_t kTagOrientation = 274;
constexpr uint32_t kTagStripByteCounts = 279;
constexpr uint32_t kTagTileWidth = 322;
constexpr uint32_t kTagTileLength = 323;
constexpr uint32_t kTagTileOffsets = 324;
constexpr uint32_t kTagTileByteCounts = 325;
constexpr uint32_t kTagSubDirectories = 330;
constexpr uint32_t kTagJpegThumbnailOffset = 513;
constexpr uint32_t kTagJpegThumbnailLength = 514;
constexpr uint32_t kTagXmp = 700;
constexpr uint32_t kTagCfaRepeatPatternSize = 33421;
constexpr uint32_t kTagCfaPattern = 33422;
constexpr uint32_t kTagIptc = 33723;
constexpr uint32_t kTagImageResources = 34377;
constexpr uint32_t kTagExifPointer = 34665;
constexpr uint32_t kTagIccProfile = 34675;
constexpr uint32_t kTagGpsPointer = 34853;
constexpr uint32_t kTagMakerNote = 37500;
constexpr uint32_t kTagImageSourceData = 37724;
constexpr uint32_t kTagInteroperabilityPointer = 40965;
constexpr uint32_t kTagLensModel = 42036;
constexpr uint32_t kTagDngPrivateData = 50740;
// A raw maker's private block: where its image lies, its length, its key and its directories.
constexpr uint32_t kTagRawBlockOffset = 29184;
constexpr uint32_t kTagRawBlockLength = 29185;
constexpr uint32_t kTagRawBlockKey = 29217;
constexpr uint32_t kTagRawBlockDirectory = 29249;
// The raw block of a RAF file.
constexpr uint32_t kTagRafDirectory = 61440;
constexpr uint32_t kTagRafRawWidth = 61441;
constexpr uint32_t kTagRafRawHeight = 61442;
constexpr uint32_t kTagRafBitsPerSample = 61443;
constexpr uint32_t kTagRafDataShift = 61447; // moves the image's start forward, shortening it
constexpr uint32_t kTagRafWhiteBalance = 61454;
// Tags whose numbers only mean this inside their own directories.
constexpr uint32_t kTagGpsLatitudeRef = 1;
constexpr uint32_t kTagGpsLongitudeRef = 3;
constexpr uint32_t kTagInteroperabilityIndex = 1;

// IPTC datasets that a record may repeat, each repetition one more item of the list.
bool isRepeatableDataset(const std::string& name)
{
    return name == "dc:subject" || name == "dc:creator" || name == "photoshop:SupplementalCategories" ||
           name == "Iptc4xmpCore:SubjectCode";
}

} // namespace

// ---- TiffDirectory ----

void TiffDirectory::addEntry(uint32_t tag, uint32_t type, uint32_t count, uint64_t position,
                             std::vector<uint8_t> bytes)
{
    // A tag that occurs twice keeps its last entry here, while _tagOrder records both arrivals.
    _entries[tag] = TiffEntry{type, count, position, std::move(bytes)};
    _tagOrder.push_back(tag);
}

// The children are copied, so the caller may reuse its vector for the next walk, as the
// sub-directory loop in readEntry does.
void TiffDirectory::addSubDirectories(const std::vector<TiffDirectory>& dirs)
{
    _subDirectories.insert(_subDirectories.end(), dirs.begin(), dirs.end());
}

// Returns null for an absent tag. The pointer leads into _entries, so it must not outlive this
// directory.
const TiffEntry* TiffDirectory::entry(uint32_t tag) const
{
    auto it = _entries.find(tag);
    return it == _entries.end() ? nullptr : &it->second;
}

// Types 1 and 7 (BYTE and UNDEFINED) both store one byte per value, so no byte order comes into
// play. On failure the output is left as it was.
bool TiffDirectory::bytesOf(uint32_t tag, std::vector<uint8_t>& out) const
{
    const TiffEntry* e = entry(tag);
    if (!e || (e->type != 1 && e->type != 7))
        return false;
    out = e->bytes;
    return true;
}

// Accepts type 2 (ASCII) alone. The stored bytes are copied whole, so a terminating zero counted
// by the entry ends up inside the string.
bool TiffDirectory::textOf(uint32_t tag, std::string& out) const
{
    const TiffEntry* e = entry(tag);
    if (!e || e->type != 2)
        return false;
    out.assign(e->bytes.begin(), e->bytes.end());
    return true;
}

// Accepts SHORT (3) and LONG (4) and widens both to 32 bits. Decoding uses the byte order stored
// with the directory, not the parser's current one, which may have changed since.
bool TiffDirectory::unsignedValues(uint32_t tag, std::vector<uint32_t>& out) const
{
    const TiffEntry* e = entry(tag);
    if (!e || (e->type != 3 && e->type != 4))
        return false;
    size_t size = e->type == 3 ? 2 : 4;
    // Guards the indexing below: three SHORT values need 6 bytes, three LONG values 12.
    if (e->bytes.size() < size_t(e->count) * size)
        return false;
    out.clear();
    for (uint32_t i = 0; i < e->count; ++i)
        out.push_back(size == 2 ? decodeU16(&e->bytes[i * 2], _bigEndian) : decodeU32(&e->bytes[i * 4], _bigEndian));
    return true;
}

// Succeeds for exactly one value; an entry with a count of 0 or 2 fails, and the output then stays
// untouched.
bool TiffDirectory::unsignedValue(uint32_t tag, uint32_t& out) const
{
    std::vector<uint32_t> v;
    if (!unsignedValues(tag, v) || v.size() != 1)
        return false;
    out = v[0];
    return true;
}

// Whole numbers are accepted as fractions over 1, so a SHORT of 72 comes out as 72/1. Real
// RATIONAL values (type 5) take eight bytes each, numerator first.
bool TiffDirectory::unsignedRationals(uint32_t tag, std::vector<std::pair<uint32_t, uint32_t>>& out) const
{
    const TiffEntry* e = entry(tag);
    if (!e)
        return false;
    out.clear();
    if (e->type == 3 || e->type == 4)
    {
        std::vector<uint32_t> v;
        if (!unsignedValues(tag, v))
            return false;
        for (uint32_t x : v)
            out.emplace_back(x, 1);
        return true;
    }
    if (e->type != 5 || e->bytes.size() < size_t(e->count) * 8)
        return false;
    for (uint32_t i = 0; i < e->count; ++i)
    {
        uint32_t d = decodeU32(&e->bytes[i * 8 + 4], _bigEndian);
        // One zero denominator fails the whole call, so a caller can divide by any denominator it
        // is given. Pairs decoded before it may remain in the output, which counts only when the
        // result is true.
        if (d == 0)
            return false;
        out.emplace_back(decodeU32(&e->bytes[i * 8], _bigEndian), d);
    }
    return true;
}

bool TiffDirectory::unsignedRational(uint32_t tag, std::pair<uint32_t, uint32_t>& out) const
{
    std::vector<std::pair<uint32_t, uint32_t>> v;
    if (!unsignedRationals(tag, v) || v.size() != 1)
        return false;
    out = v[0];
    return true;
}

// The signed counterpart of unsignedRationals: SSHORT and SLONG become fractions over 1, SRATIONAL
// is read as a pair, and a zero denominator again fails the call.
bool TiffDirectory::signedRationals(uint32_t tag, std::vector<std::pair<int32_t, int32_t>>& out) const
{
    const TiffEntry* e = entry(tag);
    if (!e)
        return false;
    out.clear();
    // Bytes per value for types 8, 9 and 10; the 0 for any other type doubles as the mark for a
    // refused entry.
    size_t size = e->type == 8 ? 2 : e->type == 9 ? 4 : e->type == 10 ? 8 : 0;
    if (size == 0 || e->bytes.size() < size_t(e->count) * size)
        return false;
    for (uint32_t i = 0; i < e->count; ++i)
    {
        const uint8_t* b = &e->bytes[i * size];
        // The cast through int16_t restores the sign: 0xFFFE becomes -2, where widening it
        // directly would give 65534.
        if (size == 2)
            out.emplace_back(int16_t(decodeU16(b, _bigEndian)), 1);
        else if (size == 4)
            out.emplace_back(int32_t(decodeU32(b, _bigEndian)), 1);
        else
        {
            int32_t d = int32_t(decodeU32(b + 4, _bigEndian));
            if (d == 0)
                return false;
            out.emplace_back(int32_t(decodeU32(b, _bigEndian)), d);
        }
    }
    return true;
}

bool TiffDirectory::signedRational(uint32_t tag, std::pair<int32_t, int32_t>& out) const
{
    std::vector<std::pair<int32_t, int32_t>> v;
    if (!signedRationals(tag, v) || v.size() != 1)
        return false;
    out = v[0];
    return true;
}

// Tells where a value lies in the source rather than what it holds. The position is the one
// readEntry recorded, with the cursor's own position added, and the length is that of the stored
// bytes. The type must match exactly.
bool TiffDirectory::valueLocation(uint32_t tag, uint32_t type, uint64_t& position, uint64_t& length) const
{
    const TiffEntry* e = entry(tag);
    if (!e || e->type != type)
        return false;
    position = e->valuePosition;
    length = e->bytes.size();
    return true;
}

// ---- MetaDataParser ----

MetaDataParser::MetaDataParser()
    : _tagTable(exifTagTable()), _datasetTable(iptcTagTable()), _imageSlots(20)
{
}

// Covers an openFile that no closeFile followed, and an exception that leaves parseFile early.
// After a normal close the second call finds nothing left to release.
MetaDataParser::~MetaDataParser() { closeFile(); }

// Reads from a copy, so the caller's cursor does not move. An error already in result is never
// overwritten, which lets callers make several reads in a row and test result once; the value
// returned means something only if it is still 0.
uint16_t MetaDataParser::parseU16(const ByteArrayCursor& c, bool bigEndian, int* result)
{
    ByteArrayCursor copy(c);
    CursorStatus st = CursorOk;
    uint16_t v = binary_parse::readU16(copy, bigEndian, &st);
    if ((st != CursorOk || !copy.ok()) && *result == 0)
        *result = ParseTruncated;
    return v;
}

uint32_t MetaDataParser::parseU32(const ByteArrayCursor& c, bool bigEndian, int* result)
{
    ByteArrayCursor copy(c);
    CursorStatus st = CursorOk;
    uint32_t v = binary_parse::readU32(copy, bigEndian, &st);
    if ((st != CursorOk || !copy.ok()) && *result == 0)
        *result = ParseTruncated;
    return v;
}

// Unlike parseU16, this does not read at all once result holds an error, and a failed read yields
// 0. The cast turns 0xFFFF into -1.
int16_t MetaDataParser::parseS16(const ByteArrayCursor& c, bool bigEndian, int* result)
{
    if (*result != 0)
        return 0;
    uint16_t v = parseU16(c, bigEndian, result);
    return *result != 0 ? 0 : int16_t(v);
}

int32_t MetaDataParser::parseS32(const ByteArrayCursor& c, bool bigEndian, int* result)
{
    if (*result != 0)
        return 0;
    uint32_t v = parseU32(c, bigEndian, result);
    return *result != 0 ? 0 : int32_t(v);
}

// Tells containers apart by their leading bytes alone. Data too short for a signature simply fails
// to match it, and nothing in the parser changes.
MetadataFileType MetaDataParser::probe(const ByteArrayCursor& cursor) const
{
    ByteArrayCursor c(cursor);
    // Each look uses a fresh copy, so a read past the end cannot spoil later tests. It gives -1,
    // which no byte value equals.
    auto at = [&c](uint64_t i) -> int {
        ByteArrayCursor t(c);
        uint8_t b = t.byteAt(i);
        return t.ok() ? b : -1;
    };
    auto starts = [&](std::initializer_list<int> bytes, uint64_t offset = 0) {
        uint64_t i = offset;
        for (int b : bytes)
            if (at(i++) != b)
                return false;
        return true;
    };
    if (starts({0x4D, 0x4D, 0x00, 0x2A}) || starts({0x49, 0x49, 0x2A, 0x00}))
        return FileTiff;
    if (starts({0x4D, 0x4D, 0x00, 0x18}) || starts({0x49, 0x49, 0x55, 0x00}))
        return FileTiffVariant;
    if (starts({0xFF, 0xD8}))
        return FileJpeg;
    // The two byte-order letters and a four-byte header length come first, which puts the HEAP
    // mark at offset 6; parse reads that length at offset 2.
    if ((starts({'M', 'M'}) || starts({'I', 'I'})) && starts({'H', 'E', 'A', 'P'}, 6))
        return FileCrw;
    if (starts({0x00, 'M', 'R', 'M'}) || starts({'M', 'R', 'I'}, 1))
        return FileMrw;
    if (starts({'M', 'M', 'O', 'R'}) || starts({'I', 'I', 'R', 'O'}))
        return FileOrf;
    if (starts({'F', 'O', 'V', 'b'}))
        return FileX3f;
    if (matches(c, "FUJIFILMCCD-RAW"))
        return FileRaf;
    return FileUnknown;
}

// Anything other than II counts as big-endian. JPEG and RAF data rely on this: they start with FF
// D8 and FU, so the byte order becomes big-endian, as JPEG segment lengths require. MRW data names
// its order in the fourth byte instead.
int MetaDataParser::chooseByteOrder(const ByteArrayCursor& cursor, MetadataFileType type)
{
    ByteArrayCursor c(cursor);
    if (type == FileMrw)
    {
        if (c.bytesLeft() < 4)
            return ParseNoData;
        _bigEndian = c.byteAt(3) != 'I';
        return 0;
    }
    if (c.bytesLeft() < 2)
        return ParseNoData;
    _bigEndian = !(c.byteAt(0) == 'I' && c.byteAt(1) == 'I');
    return 0;
}

int MetaDataParser::parse(const ByteArrayCursor& cursor)
{
    // openFile has already set the length for a mapped file. For a block of memory it comes from
    // the cursor here, and findJpegStart uses it as its bound.
    if (_dataLength == 0)
        _dataLength = cursor.bytesLeft();
    // Positions left from an earlier parse would make this one's directories look like loops.
    _visitedDirectories.clear();
    _fileType = probe(cursor);
    if (_fileType == FileUnknown)
        return ParseUnknownType;
    if (int r = chooseByteOrder(cursor, _fileType))
        return r;
    int r = 0;
    switch (_fileType)
    {
    case FileJpeg:
        return readJpegSegments(cursor, 0);
    case FileTiff:
    case FileOrf:
    case FileTiffVariant:
    {
        uint32_t ifd0 = parseU32(cursor + 4, _bigEndian, &r);
        if (r)
            return ParseTruncated;
        // Offsets in these files count from the start of the data. A TIFF variant keeps the base
        // offset that is already set.
        if (_fileType != FileTiffVariant)
            _baseOffset = 0;
        return readDirectoryChain(cursor, ifd0, 0, cursor.bytesLeft(), _mainDirectories);
    }
    case FileCrw:
    {
        int32_t header = int32_t(parseU32(cursor + 2, _bigEndian, &r));
        if (r)
            return ParseTruncated;
        // A header length outside the data leaves no heap to read.
        if (header < 0 || uint64_t(header) > cursor.bytesLeft())
            return ParseTruncated;
        // The heap is all that follows the header: with a 26-byte header in 1000 bytes of data it
        // starts at 26 and is 974 long.
        return readCrwHeap(cursor, cursor.bytesLeft() - uint64_t(header), uint64_t(header));
    }
    case FileMrw:
        return readMrw(cursor);
    case FileX3f:
        // The type is recognised but not read, so the caller gets a different code than for
        // unknown data.
        return ParseUnsupported;
    case FileRaf:
        return readRaf(cursor);
    default:
        return ParseUnknownType;
    }
}

int MetaDataParser::parseMemory(const void* data, uint64_t length)
{
    if (!data)
        return ParseNoData;
    return parse(ByteArrayCursor(data, length));
}

// The mapping lasts just for the parse. Profile and maker note are held in vectors of the parser's
// own, so they can still be read after the file is closed. The result is kept in a variable so
// that a failed parse closes the file too.
int MetaDataParser::parseFile(const std::string& path)
{
    auto [data, length] = openFile(path);
    if (!data)
        return ParseNoData;
    int r = parseMemory(data, length);
    closeFile();
    return r;
}

// Calls readXmpPacket directly, so a packet that cannot be parsed is reported to the caller,
// whereas one embedded in an image is merely logged.
int MetaDataParser::loadXMPData(const std::string& text)
{
    ByteArrayCursor c(text.data(), text.size());
    return readXmpPacket(c, 0, text.size());
}

// The returned pointer is valid until closeFile or the destructor. Failure to map arrives as an
// exception and leaves here as a null pointer with length 0.
std::pair<const uint8_t*, uint64_t> MetaDataParser::openFile(const std::string& path)
{
    try
    {
        _file = std::make_unique<FileMapping>(path, 0);
        _view = std::make_unique<MappedView>(*_file, false, 0, 0);
        _filePath = path;
        _dataLength = _view->length();
        return {_view->data(), _view->length()};
    }
    catch (const std::exception&)
    {
        _view.reset();
        return {nullptr, 0};
    }
}

void MetaDataParser::closeFile()
{
    // The view was built on the file mapping, so it goes first.
    _view.reset();
    _file.reset();
}

// Gives null and 0 when no file is open; otherwise it also sets _dataLength back to the mapped
// length.
std::pair<const uint8_t*, uint64_t> MetaDataParser::mappedData()
{
    if (!_view)
        return {nullptr, 0};
    _dataLength = _view->length();
    return {_view->data(), _view->length()};
}

// The output is emptied first, so a tag without a name in the table leaves an empty string, not
// the caller's old text.
void MetaDataParser::valueOfTag(uint32_t tag, std::string& out)
{
    const std::string& name = tagName(tag);
    out.clear();
    if (!name.empty())
        _properties.getValue(name, out);
}

// A profile from a TIFF directory takes precedence over one gathered from JPEG segments.
// iccProfileSize and copyIccProfile make the same choice, and the three must stay in step.
std::vector<uint8_t> MetaDataParser::iccProfile() const
{
    return _tiffIccProfile.empty() ? _jpegIccProfile : _tiffIccProfile;
}

uint64_t MetaDataParser::iccProfileSize() const
{
    return _tiffIccProfile.empty() ? _jpegIccProfile.size() : _tiffIccProfile.size();
}

// The size must equal iccProfileSize() exactly; a larger buffer is refused too. With no profile
// and a size of 0 the call succeeds without touching the destination.
int MetaDataParser::copyIccProfile(uint8_t* destination, uint64_t size) const
{
    const std::vector<uint8_t>& p = _tiffIccProfile.empty() ? _jpegIccProfile : _tiffIccProfile;
    if (size != p.size())
        return ParseSizeMismatch;
    if (size)
        std::memcpy(destination, p.data(), size);
    return 0;
}

// The pointer leads into the parser's own copy, so it lapses when the parser is destroyed or reads
// another maker note. The offset tells where the note lay in the source.
MetaDataParser::MakerNote MetaDataParser::makerNote() const
{
    if (_makerNote.empty())
        return {nullptr, 0, 0};
    return {_makerNote.data(), _makerNote.size(), _makerNoteOffset};
}

std::pair<ByteArrayCursor, uint64_t> MetaDataParser::makerNoteCursor() const
{
    if (_makerNote.empty())
        return {ByteArrayCursor(), 0};
    return {ByteArrayCursor(_makerNote.data(), _makerNote.size()), _makerNoteOffset};
}

// Anything but exactly one Exif directory, including a chain of two, yields the shared empty one,
// so callers get a usable reference without a null test.
const TiffDirectory& MetaDataParser::exifDirectory() const
{
    static const TiffDirectory empty; // thread-safe one-time initialisation
    return _exifDirectories.size() == 1 ? _exifDirectories.front() : empty;
}

// Merges the given properties into the XMP of the file at path. The parse of an empty string
// prepares the toolkit object, and nothing is read or written if that fails.
bool MetaDataParser::writeXmpToFile(const PropertyMap& map, const char* path, bool flag, bool* packetWritten)
{
    if (packetWritten)
        *packetWritten = false;
    _properties.setProperties(map);
    XMPInterface xmp;
    if (xmp.parse(std::string()) != 0)
        return false;
    // The three steps run whatever the earlier ones returned, so a packet can be written although
    // reading the old one failed. The result is then false while packetWritten is true, which is
    // how a caller tells the cases apart.
    bool read = xmp.readFromFile(path);
    bool merged = xmp.mergeProperties(_properties.properties());
    bool written = xmp.writeToFile(path, flag);
    if (packetWritten)
        *packetWritten = written;
    return read && merged && written;
}

int MetaDataParser::startToolkit() { return XMPInterface::start(); }
void MetaDataParser::stopToolkit() { XMPInterface::stop(); }

// Looks for the bytes FF D8 at from and the 255 positions after it, since a thumbnail may have a
// small header before it. From 100, with the marker at 128, it returns 128. The result 0 stands
// for not found.
uint64_t MetaDataParser::findJpegStart(const ByteArrayCursor& data, uint64_t from) const
{
    // The test on n + 1 keeps both bytes of the pair inside the data.
    for (uint64_t n = from; n - from <= 255 && n + 1 < _dataLength; ++n)
    {
        ByteArrayCursor c(data);
        uint8_t a = c.byteAt(n);
        uint8_t b = c.byteAt(n + 1);
        if (!c.ok())
            break;
        if (a == 0xFF && b == 0xD8)
            return n;
    }
    return 0;
}

// ---- JPEG segments, resource blocks, IPTC, XMP ----

int MetaDataParser::readJpegSegments(const ByteArrayCursor& data, uint64_t start)
{
    // Position of the current marker. Its length field at a + 2 counts itself but not the marker,
    // so a segment at 2 with length 100 is followed by one at 2 + 2 + 100 = 104.
    uint64_t a = start;
    for (;;)
    {
        int r = 0;
        uint16_t marker = parseU16(data + a, _bigEndian, &r);
        if (r)
            return ParseTruncated;
        if (marker == 0xFFE1)
        {
            if (matches(data + (a + 4), "Exif") || matches(data + (a + 4), "exif"))
            {
                // The Exif block names its own byte order, while the segment lengths around it
                // keep the outer one. Hence the length below is read with the remembered order,
                // which is put back before the walk moves on.
                bool remembered = _bigEndian;
                ByteArrayCursor bom = data + (a + 10);
                if (bom.bytesLeft() < 2)
                    return ParseNoData;
                _bigEndian = !(bom.byteAt(0) == 'I' && bom.byteAt(1) == 'I');
                uint32_t ifd0 = parseU32(data + (a + 14), _bigEndian, &r);
                uint16_t length = parseU16(data + (a + 2), remembered, &r);
                if (r)
                    return r;
                // Offsets in an Exif block count from its byte-order letters, which follow the
                // marker, the length and the six signature bytes. For a segment at 2 the base is
                // 12, so a first directory at offset 8 lies at 20.
                _baseOffset = a + 10;
                // This list is not needed afterwards: the entries have already fed the properties
                // and image slots, and readEntry keeps the Exif directory itself.
                std::vector<TiffDirectory> discarded;
                // The segment length includes 2 bytes for itself and 6 for the signature, so a
                // length of 100 leaves 92 bytes of TIFF data. A limit of 0 means that no limit is
                // applied.
                uint64_t limit = length >= 8 ? length - 8u : 0;
                if (int w = readDirectoryChain(data, ifd0, 10, limit, discarded))
                    return w;
                _bigEndian = remembered;
            }
            else
            {
                // Any other segment with this marker is tried as XMP. Its signature needs no
                // parsing, because readXmpPacket skips ahead to the start of the packet and
                // returns 0 if there is none.
                uint16_t length = parseU16(data + (a + 2), _bigEndian, &r);
                if (r)
                    return r;
                if (int x = readEmbeddedXmpPacket(data, a + 2, length))
                    return x;
            }
        }
        else if (marker == 0xFFE2)
        {
            ByteArrayCursor sig = data + (a + 4);
            if (!sig.ok())
                return ParseNoData;
            if (matches(sig, "ICC_PROFILE"))
            {
                // The length covers itself, the 12-byte signature with its zero, and two bytes of
                // chunk numbering, 16 in all. A length of 1016 thus carries 1000 profile bytes,
                // starting at a + 18.
                uint16_t length = parseU16(data + (a + 2), true, &r);
                if (r)
                    return ParseTruncated;
                if (length < 16)
                    return ParseNoData;
                ByteArrayCursor chunk = data + (a + 18);
                std::vector<uint8_t> bytes = chunk.extractBytes(0, length - 16u);
                if (!chunk.ok())
                    return ParseNoData;
                // A large profile is spread over several segments, so the chunks are joined in the
                // order in which they appear.
                _jpegIccProfile.insert(_jpegIccProfile.end(), bytes.begin(), bytes.end());
            }
        }
        else if (marker == 0xFFED)
        {
            // The blocks start behind marker, length and a 14-byte signature.
            if (int x = readResourceBlocks(data, a + 18))
                return x;
        }
        uint64_t next = a + 2;
        // The start marker FF D8 has no length field; the next marker follows it directly.
        if (marker != 0xFFD8)
        {
            uint16_t length = parseU16(data + (a + 2), _bigEndian, &r);
            if (r)
                return ParseTruncated;
            next += length;
        }
        // Compressed image data follows this marker, so the walk ends here with success.
        if (marker == 0xFFDA)
            return 0;
        ByteArrayCursor n(data);
        uint8_t b = n.byteAt(next);
        if (!n.ok() || b != 0xFF)
            return 0;
        a = next;
    }
}

// Walks a run of blocks that each start with 8BIM, with the id at +4, the size at +8 and the data
// at +12. The size sits at +8 when the name between them takes two bytes, as an empty name does.
int MetaDataParser::readResourceBlocks(const ByteArrayCursor& data, uint64_t offset)
{
    uint64_t a = offset;
    for (;;)
    {
        ByteArrayCursor sig = data + a;
        if (sig.compareText("8BIM") != 0)
        {
            if (sig.bytesLeft() < 4)
                return ParseTruncated;
            // Block data of odd length is padded by one byte, so the signature is also tried one
            // byte further on. A block at 100 with 5 data bytes ends at 117, and the next starts
            // at 118. If neither place matches, the run is over, which is no error while four
            // bytes remain.
            a += 1;
            ByteArrayCursor sig2 = data + a;
            if (sig2.compareText("8BIM") != 0)
                return sig2.bytesLeft() < 4 ? ParseTruncated : 0;
        }
        int r = 0;
        uint16_t id = parseU16(data + (a + 4), _bigEndian, &r);
        uint32_t size = parseU32(data + (a + 8), _bigEndian, &r);
        if (r)
            return ParseTruncated;
        // A larger size ends the walk quietly, leaving what was read so far in place.
        if (size > 65535)
            return 0;
        if (id == 1028)
        {
            if (int x = readIptcDatasets(data, a + 12))
                return x;
        }
        else if (id == 1036)
        {
            // The thumbnail's JPEG data starts after a header inside the block, and the length
            // shrinks by what was skipped. With a = 100, size 5000 and the marker at 140, it is
            // 112 + 5000 - 140 = 4972.
            uint64_t n = findJpegStart(data, a + 12);
            _properties.addValue("exif:ThumbnailOffset", formatInteger(int32_t(n)), 0, 1, true);
            _properties.addValue("exif:ThumbnailLength", formatInteger(int32_t(a + 12 + size - n)), 0, 1, true);
        }
        a = a + 12 + size;
    }
}

int MetaDataParser::readIptcDatasets(const ByteArrayCursor& data, uint64_t o)
{
    ByteArrayCursor base = data + o;
    if (!base.ok())
        return ParseTruncated;
    uint64_t p = 0;
    // Names this record has set: a repeated keyword, by-line or category adds to the list, while a
    // name set earlier by EXIF or XMP keeps that value.
    std::set<std::string> own;
    for (;;)
    {
        ByteArrayCursor c(base);
        uint8_t marker = c.byteAt(p);
        uint8_t record = c.byteAt(p + 1);
        // The data set run has no count: it ends, successfully, at the first byte that is not
        // 0x1C, at record 0 or at the end of the data.
        if (!c.ok() || marker != 0x1C || record == 0)
            return 0;
        int r = 0;
        // Record and dataset number form one table key, so 2 and 25 give 2 * 256 + 25 = 537. Key
        // and length are big-endian whatever order the surrounding file uses.
        uint16_t key = parseU16(base + (p + 1), true, &r);
        uint16_t length = parseU16(base + (p + 3), true, &r);
        if (r)
            return ParseTruncated;
        const std::string name = _datasetTable[key].name;
        std::string before;
        _properties.getValue(name, before);
        const bool more = own.count(name) && isRepeatableDataset(name);
        // A camera's placeholder caption or a blank text read before yields to the user's text.
        if (before.empty() || more || isPlaceholderText(before))
        {
            // With the old value gone, what getValue finds afterwards can only have come from this
            // dataset.
            _properties.removeValue(name);
            if (int x = _properties.addTagValue(name, base + (p + 5), 2, length, true, 0))
                return x;
            std::string added;
            _properties.getValue(name, added);
            // A dataset that yields no text must not wipe out what was there, so the old value is
            // put back.
            if (added.empty() && !before.empty())
                _properties.addValue(name, before, 0, 1, true);
            else if (!added.empty())
            {
                own.insert(name);
                if (more)
                {
                    // The single item just stored is replaced by the whole list: after "a", a
                    // second item "b" gives the two joined by UnitSeparator, and a third is
                    // appended to that.
                    _properties.removeValue(name);
                    _properties.addValue(name, before + UnitSeparator + added, 0, 1, true);
                }
            }
        }
        // Five header bytes precede the text. The step is taken for ignored datasets too, or the
        // loop would stay where it is.
        p = p + 5 + length;
    }
}

// Turns a packet that cannot be parsed into success, so that one bad packet does not stop the
// reading of the rest of the image. Other errors are passed on.
int MetaDataParser::readEmbeddedXmpPacket(const ByteArrayCursor& data, uint64_t position, uint64_t length)
{
    const int r = readXmpPacket(data, position, length);
    if (r != ParseBadXmp)
        return r;
    ORU_LOG(3, "XMP packet skipped: the XMP toolkit could not parse it");
    return 0;
}

namespace {

// A packet the toolkit refuses, rebuilt from what it can read; null when nothing can be kept.
std::unique_ptr<XMPInterface> repairedPacket(const std::string& text, const std::string& complaint)
{
    // Each candidate is tried on a fresh XMPInterface, so a failed attempt leaves nothing behind
    // in the object that is returned.
    const XmpRepair repair = repairXmpPacket(text, [](const std::string& candidate) {
        XMPInterface probe;
        return probe.parse(candidate) == 0;
    });
    std::string dropped;
    for (const std::string& d : repair.dropped)
        dropped += (dropped.empty() ? "" : ", ") + d;
    auto xmp = std::make_unique<XMPInterface>();
    if (repair.packet.empty() || xmp->parse(repair.packet) != 0)
    {
        ORU_LOG(3, "XMP packet unreadable (%*), nothing kept (%*)") % complaint % dropped;
        return nullptr;
    }
    // Once per packet, with the toolkit's own words, which are kept off standard error.
    ORU_LOG(3, "XMP packet repaired (the XMP toolkit refused it: %*); left out: %*") % complaint % dropped;
    return xmp;
}

} // namespace

int MetaDataParser::readXmpPacket(const ByteArrayCursor& data, uint64_t position, uint64_t length)
{
    if (length == 0)
        return 0;
    ByteArrayCursor c = data + position;
    uint64_t left = length;
    // Skips forward to the packet's first "<?" or "<x", counting down the bytes left so that the
    // text still ends where the block does. If the packet starts 31 bytes into a block of 3000,
    // 2969 bytes are read. A block with no such start is not an error.
    for (;;)
    {
        if (!c.ok())
            break;
        // Each comparison gets its own copy, so the first cannot disturb the second or the
        // position of the search.
        ByteArrayCursor a(c), b(c);
        if (a.compareText("<?") == 0 || b.compareText("<x") == 0)
            break;
        c = c + 1;
        if (--left == 0)
            return 0;
    }
    if (!c.ok())
        return ParseTruncated;
    std::vector<std::string> fixedNamespaces;
    std::string text = fixMisspeltNamespaces(c.substring(0, left), &fixedNamespaces);
    if (!c.ok())
        return ParseTruncated;
    for (const std::string& uri : fixedNamespaces)
        ORU_LOG(3, "XMP packet: the misspelt namespace '%*' was read as the one it stands for") % uri;

    XMPInterface parsed;
    const XMPInterface* source = &parsed;
    std::unique_ptr<XMPInterface> repaired;
    // A refused packet gets one attempt at repair. If nothing can be kept, the code of the first
    // parse is returned; otherwise source points to the repaired object, which must live until the
    // visit below is done.
    if (int r = parsed.parse(text))
    {
        repaired = repairedPacket(text, parsed.complaint());
        if (!repaired)
            return r;
        source = repaired.get();
    }
    const XMPInterface& xmp = *source;
    std::string collectedName;
    std::vector<std::string> collected;
    // Array items are held back until their array is complete, because addValue wants the total
    // with each one. Items a, b and c are stored as 0 of 3, 1 of 3 and 2 of 3.
    auto flush = [&]() -> int {
        int n = int(collected.size());
        for (int i = 0; i < n; ++i)
            if (int r = _properties.addValue(collectedName, collected[size_t(i)], i, n, true))
                return r;
        collected.clear();
        return 0;
    };
    int result = xmp.visitProperties([&](const std::string& path, const std::string& value) -> int {
        if (path == "exif:Flash")
            return 0;
        // Paths containing "tiff" or "exif" keep a value found earlier, such as one from the
        // image's own directories. For other paths the packet wins and the old value is removed
        // first: tiff:Make stays, dc:title is replaced.
        if (_properties.hasValue(path))
        {
            if (path.find("tiff") != std::string::npos || path.find("exif") != std::string::npos)
                return 0;
            _properties.removeValue(path);
        }
        size_t bracket = path.find('[');
        if (bracket == std::string::npos)
            return _properties.addValue(path, value, 0, 1, true);
        // Such paths are qualifiers of an array item, as in dc:title[1]/?xml:lang. Collected as
        // values, they would add false items to the array.
        if (path.find("]/?") != std::string::npos)
            return 0;
        std::string arrayName = path.substr(0, bracket);
        // A new array name shows that the previous array is complete. This needs the items of one
        // array to arrive together; a second run of the same name would be numbered from 0 again.
        if (!collected.empty() && arrayName != collectedName)
            if (int r = flush())
                return r;
        collected.push_back(value);
        collectedName = arrayName;
        return 0;
    });
    if (result)
        return result;
    // No further name arrives to complete the last array, so it is stored here.
    return flush();
}

// ---- TIFF directories ----

int MetaDataParser::readDirectoryChain(const ByteArrayCursor& data, uint64_t offset, int kind, uint64_t limit,
                                       std::vector<TiffDirectory>& out)
{
    // Pointer tags recurse; a crafted file could otherwise nest deep enough to exhaust the stack.
    if (_depth >= MaxDepth)
        return ParseTruncated;
    // The counting sits around the implementation so that none of its many early returns can leave
    // _depth too high. readCrwHeap counts on the same field.
    ++_depth;
    int r = readDirectoryChainImpl(data, offset, kind, limit, out);
    --_depth;
    return r;
}

// Reads a directory, then follows its link to the next until a link of 0. The kind is both an
// index into _imageSlots and the role of the directory: 10 for Exif, 11 for GPS, 17 for
// interoperability, 18 for a JPEG thumbnail and 19 for what no longer gets a slot of its own.
int MetaDataParser::readDirectoryChainImpl(const ByteArrayCursor& data, uint64_t offset, int kind,
                                           uint64_t limit, std::vector<TiffDirectory>& out)
{
    out.clear();
    if (offset == 0)
        return 0;
    for (;;)
    {
        out.emplace_back();
        size_t dirIndex = out.size() - 1;
        // Entries are decoded on demand, possibly after _bigEndian has changed, so each directory
        // carries the order it was read with.
        out[dirIndex].setBigEndian(_bigEndian);
        uint64_t dirPos = offset + _baseOffset;
        ByteArrayCursor dc = data + dirPos;
        if (!dc.ok())
            return ParseTruncated;
        // The cursor's own position is added because some callers pass a cursor that starts inside
        // the data. The same directory is then known by one number however it is reached, and a
        // link back to it ends the walk.
        if (!_visitedDirectories.insert(data.position() + dirPos).second)
            return ParseLoop;
        int r = 0;
        uint16_t n = parseU16(dc, _bigEndian, &r);
        if (r)
            return ParseTruncated;
        // Remembers the kind before the thumbnail test below may change it. readEntry raises it by
        // one for each sub-directory it opens, so the next directory in the chain gets a slot
        // after theirs.
        int level = kind;
        if (_fileType == FileJpeg)
        {
            // The whole directory is searched for the thumbnail tag before an entry is read,
            // because entries ahead of that tag must also go to slot 18 and not to the main image.
            for (uint32_t j = 0; j < n; ++j)
            {
                uint16_t tag = parseU16(data + (dirPos + 2 + 12 * uint64_t(j)), _bigEndian, &r);
                parseU32(data + (dirPos + 2 + 12 * uint64_t(j) + 8), _bigEndian, &r); // the whole entry must be there
                if (r)
                    return ParseTruncated;
                if (tag == kTagJpegThumbnailOffset)
                    kind = 18;
            }
        }
        for (uint32_t j = 0; j < n; ++j)
        {
            // Entries go straight into the directory held by the output vector; child walks use their own vectors.
            if (int e = readEntry(data, dirPos, j, kind, level, limit, out[dirIndex]))
                return e;
        }
        if (n == 0)
            return 0;
        // A last entry whose tag and type are both zero is taken as filler, and the link behind it
        // is not followed.
        uint32_t lastFirst = parseU32(data + (dirPos + 2 + 12 * uint64_t(n - 1)), _bigEndian, &r);
        if (r)
            return ParseTruncated;
        if (lastFirst == 0)
            return 0;
        // The link lies behind the two-byte count and the 12-byte entries: with 10 entries, at 122
        // bytes from the start of the directory.
        uint32_t next = parseU32(data + (dirPos + 2 + 12 * uint64_t(n)), _bigEndian, &r);
        if (r)
            return ParseTruncated;
        if (limit != 0 && next > limit)
            return 0;
        // Keeps the index within the 20 slots and clear of the special kinds. Level 0 is followed
        // by 1 and level 8 by 9; anything higher, Exif and GPS included, goes to 19.
        kind = (next == 0 || level > 8) ? 19 : level + 1;
        if (next == 0)
            return 0;
        offset = next;
    }
}

// Handles one 12-byte entry in stages: store its raw value in dir, note thumbnail positions, keep
// profile or maker note, update the image slot, follow pointer tags, and finally turn what remains
// into a property through the tag table. An earlier stage may end the entry.
int MetaDataParser::readEntry(const ByteArrayCursor& data, uint64_t dirPos, uint32_t j, int kind, int& level,
                              uint64_t limit, TiffDirectory& dir)
{
    int r = 0;
    uint64_t entryPos = dirPos + 2 + 12 * uint64_t(j);
    ByteArrayCursor ec = data + entryPos;
    std::vector<uint8_t> raw = ec.extractBytes(0, 12);
    if (!ec.ok() || raw.size() != 12)
        return ParseTruncated;
    uint32_t tag = decodeU16(&raw[0], _bigEndian);
    uint32_t type = decodeU16(&raw[2], _bigEndian);
    uint32_t count = decodeU32(&raw[4], _bigEndian);
    uint32_t valueField = decodeU32(&raw[8], _bigEndian);

    if (type == kTypeIfd && tag != kTagRafDirectory)
        return 0;
    uint32_t typeSize = uint32_t(tiffTypeSize(int(type)));
    // A type of unknown size cannot be located or skipped over inside the value, so the entry is
    // ignored rather than failing the file.
    if (typeSize == 0)
        return 0;
    uint32_t size = typeSize * count;
    // Values of up to four bytes sit in the entry's own value field, 8 bytes into it; longer ones
    // lie at the offset it holds. In a directory at 20, entry 1 has its field at 20 + 10 + 12 =
    // 42.
    uint32_t valuePos = size <= 4 ? uint32_t(dirPos + 10 + 12 * uint64_t(j)) : uint32_t(valueField + _baseOffset);
    ByteArrayCursor vc = data + valuePos;
    // A value that runs past the data is not stored in the directory, but the entry still goes
    // through the steps below.
    if (vc.bytesLeft() >= size)
        dir.addEntry(tag, type, count, data.position() + valuePos, vc.extractBytes(0, size));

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

    if (tag == kTagIccProfile)
    {
        if (count > 0)
        {
            ByteArrayCursor pc = data + (uint64_t(valueField) + _baseOffset);
            std::vector<uint8_t> bytes = pc.extractBytes(0, count);
            if (!pc.ok())
                return ParseNoData;
            // Replaces an earlier profile, unlike the JPEG chunks, which are joined.
            _tiffIccProfile = std::move(bytes);
        }
        return 0;
    }
    if (tag == kTagMakerNote)
    {
        if (count > 0)
        {
            ByteArrayCursor mc = data + (uint64_t(valueField) + _baseOffset);
            std::vector<uint8_t> bytes = mc.extractBytes(0, count);
            if (!mc.ok())
                return ParseNoData;
            // The position in the source is kept because offsets inside a maker note may count
            // from outside the note, which the copied bytes alone could not resolve.
            _makerNoteOffset = data.position() + valueField + _baseOffset;
            _makerNote = std::move(bytes);
        }
        return 0;
    }
    // updateImageSlot clears this when the tag is fully dealt with by the slot and must not become
    // a property as well.
    bool goOn = true;
    if (int s = updateImageSlot(data, vc, _imageSlots[size_t(kind)], tag, type, count, size, valueField, goOn))
        return s;
    if (!goOn)
        return 0;

    std::vector<TiffDirectory> children;
    switch (tag)
    {
    case kTagExifPointer:
    {
        if (int w = readDirectoryChain(data, valueField, 10, limit, children))
            return w;
        // A file may have one Exif directory. A second pointer ends the parse as a loop, though by
        // then its entries have been walked and their properties added. A pointer of 0 gives no
        // directory and does not count.
        if (!_exifDirectories.empty())
            return ParseLoop;
        _exifDirectories = std::move(children);
        return 0;
    }
    case kTagGpsPointer:
        return readDirectoryChain(data, valueField, 11, limit, children);
    case kTagInteroperabilityPointer:
        // Here an offset beyond the limit makes the directory be skipped instead of ending the
        // parse.
        if (limit == 0 || valueField <= limit)
            return readDirectoryChain(data, valueField, 17, limit, children);
        return 0;
    case kTagRawBlockDirectory:
        // The kind is handed on unchanged, so this directory fills the same image slot as its
        // parent.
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
            // Stops at level 9 so that sub-directories stay below the special kinds, which start
            // at 10.
            if (target != 0 && level < 9)
            {
                ++level;
                return readDirectoryChain(data, target, level, limit, children);
            }
        }
        return 0;
    case kTagSubDirectories:
        // Each non-zero offset gets the next slot: three of them in a directory of level 0 fill
        // slots 1, 2 and 3, and the next directory in the chain then gets 4. Zero offsets use up
        // none.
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
        uint64_t position = decodeU32(&raw[8], true);
        if (position > _dataLength)
            position = decodeU32(&raw[8], false);
        return readEmbeddedXmpPacket(data, position, size);
    }
    case kTagIptc:
        return readIptcDatasets(data, valueField);
    case kTagImageResources:
        return readResourceBlocks(data, valueField);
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
        return _properties.addValue("aux:Lens", vc.substring(0, vc.zeroTerminatedLength()), 0, 1, true);
    case kTagRafWhiteBalance:
        return _properties.addTagValue("fuji:WB", vc, int(type), int(count), _bigEndian, 0);
    case kTagImageSourceData:
        return 0;
    default:
        break;
    }
    if ((_fileType == FileTiffVariant && kind == 0 && tag < kTagMake) || size == 0)
        return 0;
    // Settled before the tag table is asked, because tag 1 is the interoperability index in this
    // directory but the latitude reference in a GPS one.
    if (kind == 17)
    {
        if (tag == kTagInteroperabilityIndex)
            return _properties.addValue("exif:InteroperabilityIndex", vc.substring(0, vc.zeroTerminatedLength()), 0, 1,
                                        true);
        return 0;
    }
    // These tags describe the thumbnail; as properties they would be mistaken for those of the
    // main image.
    if (kind == 18)
        return 0;
    if (kind == 11 && (tag == kTagGpsLatitudeRef || tag == kTagGpsLongitudeRef))
        return _properties.addTagValue(tagName(tag), vc, int(type), int(count), _bigEndian, 3);
    // A tag the table does not name gives no property, though its raw value remains available in
    // the directory.
    const std::string name = tagName(tag);
    if (name.empty())
        return 0;
    return _properties.addTagValue(name, vc, int(type), int(count), _bigEndian, 0);
}

// Copies the tags that locate and describe an image into its slot. With goOn true the caller goes
// on to treat the tag as a pointer or property; with false the entry ends here.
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
        // The type decides the width of the read. In big-endian data a SHORT of 4000 is stored as
        // 0F A0 00 00, which a four-byte read would take for 262144000.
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
        // Just the first value is kept, so 8, 8, 8 for three channels is recorded as 8.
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
        // Several strips do not fit in the value field, which then points to their list; the slot
        // takes the first of them.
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
    case kTagTileByteCounts:
    {
        // Such a count is not believed, and the entry is dropped without an error before any
        // memory is spent on it.
        if (count > 100000)
            return 0;
        std::vector<uint32_t>& list = tag == kTagTileOffsets ? slot.tileOffsets : slot.tileByteCounts;
        for (uint32_t i = 0; i < count; ++i)
        {
            int e = 0;
            uint32_t v = parseU32(vc + 4 * uint64_t(i), _bigEndian, &e);
            // Values read up to this point stay in the list, and the failure is not reported, so
            // the parse carries on.
            if (e)
                return 0;
            list.push_back(v);
        }
        goOn = true;
        return 0;
    }
    case kTagRafDataShift:
    {
        // A relative change, so the slot's offset and length must already be set when this entry
        // is read. An offset of 1000 and a length of 5000 with a shift of 100 become 1100 and
        // 4900.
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

// ---- camera raw containers ----

namespace {

// Takes the value type from bits 11 to 13 of the tag, using the TIFF type numbers; 13 stands for a
// nested heap. 0x080A gives 2, text, and 0x1810 gives 4, a 32-bit number.
int crwValueType(uint32_t tag)
{
    if (tag & 0x2000)
    {
        // With bit 13 set, the three bits read 4 to 7, and 5 and 6 mark a heap: 0x300A gives 6 and
        // so 13, while 0x2005 gives 4 and so 0.
        uint32_t bits = tag >> 11 & 7;
        return bits == 5 || bits == 6 ? 13 : 0;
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

// A heap keeps its directory's offset, counted from the heap's start, in its last four bytes. With
// start 26 and length 974 that number lies at 996; if it holds 900, the directory is at 926.
int MetaDataParser::readCrwHeap(const ByteArrayCursor& data, uint64_t length, uint64_t start)
{
    if (_depth >= MaxDepth)
        return ParseTruncated;
    // Lowers the depth again on whichever of the many returns is taken.
    struct DepthScope
    {
        int& d;
        explicit DepthScope(int& depth) : d(depth) { ++d; }
        ~DepthScope() { --d; }
    } scope(_depth);

    int r = 0;
    // A shorter span would make the subtraction below wrap around to a huge position.
    if (start + length < 4)
        return ParseTruncated;
    uint32_t dirOffset = parseU32(data + (start + length - 4), _bigEndian, &r);
    if (r)
        return ParseTruncated;
    uint64_t dirPos = start + dirOffset;
    ByteArrayCursor dc = data + dirPos;
    if (!dc.ok())
        return ParseTruncated;
    if (!_visitedDirectories.insert(data.position() + dirPos).second)
        return ParseLoop;
    uint16_t entries = parseU16(dc, _bigEndian, &r);
    if (r)
        return ParseTruncated;
    if (entries > 100)
        return ParseBadValue;
    for (uint32_t i = 0; i < entries; ++i)
    {
        // Ten bytes per entry after the two-byte count: a tag of two, then size and offset of four
        // each.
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
        case 0x080A:
        {
            // Make and model are two zero-terminated texts in a row. With a make of length 5 the
            // model starts at 6, behind the zero.
            uint64_t makeLength = vc.zeroTerminatedLength();
            x = _properties.addTagValue("tiff:Make", vc, 2, int(makeLength), _bigEndian, 0);
            if (x == 0)
            {
                ByteArrayCursor model = vc + (makeLength + 1);
                x = _properties.addTagValue("tiff:Model", model, 2, int(model.zeroTerminatedLength()), _bigEndian, 0);
            }
            break;
        }
        case 0x0810:
            x = _properties.addTagValue("dc:creator", vc, 2, int(vc.zeroTerminatedLength()), _bigEndian, 0);
            break;
        case 0x1810:
        {
            // Four 32-bit fields at fixed places in one record; the first that fails keeps the
            // later ones from being added, and its code is returned below.
            x = _properties.addTagValue("tiff:ImageWidth", vc, 4, 1, _bigEndian, 0);
            if (x == 0)
                x = _properties.addTagValue("tiff:ImageLength", vc + 4, 4, 1, _bigEndian, 0);
            if (x == 0)
                x = _properties.addTagValue("tiff:Orientation", vc + 12, 4, 1, _bigEndian, 0);
            if (x == 0)
                x = _properties.addTagValue("tiff:BitsPerSample", vc + 16, 4, 1, _bigEndian, 0);
            break;
        }
        case 0x2005:
            _imageSlots[2].offset = uint32_t(start + offset);
            _imageSlots[2].length = size;
            _imageSlots[2].bitsPerSample = 12;
            break;
        case 0x2007:
            _imageSlots[0].offset = uint32_t(start + offset);
            _imageSlots[0].length = size;
            _imageSlots[0].compression = 6;
            break;
        default:
            break;
        }
        if (x)
            return x;
        // The nested heap gets a cursor moved to this heap's start, with the entry's offset as its
        // own start. In a heap at 26, one at offset 500 with 200 bytes has its directory number at
        // 26 + 500 + 196 = 722.
        if (type == 13)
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
    // Advances one byte at a time, since the marker may lie at an odd position. Running out of
    // data ends the search with ParseTruncated.
    for (;; ++p)
    {
        int r = 0;
        uint16_t v = parseU16(data + p, _bigEndian, &r);
        if (r)
        {
            result = ParseTruncated;
            break;
        }
        if (v == 0xFFDB)
            break;
    }
    _properties.addValue("exif:ThumbnailOffset", formatInteger(int32_t(p)), 0, 1, true);
    return result;
}

// Reads the embedded JPEG first, then the raw block. The header's offsets and lengths are
// big-endian whatever order the raw block uses.
int MetaDataParser::readRaf(const ByteArrayCursor& data)
{
    int r = 0;
    _imageSlots[1].offset = parseU32(data + 84, true, &r);
    _imageSlots[1].length = parseU32(data + 88, true, &r);
    if (r)
        return ParseTruncated;
    // Must come before the slots are filled below, because the Exif data in this JPEG supplies the
    // properties from which they are taken.
    if (int x = readJpegSegments(data, _imageSlots[1].offset))
        return x;
    // A property that was not found leaves an empty text, for which atoi gives 0.
    auto number = [this](const char* name) {
        std::string v;
        _properties.getValue(name, v);
        return uint32_t(std::atoi(v.c_str()));
    };
    _imageSlots[1].width = number("exif:PixelXDimension");
    _imageSlots[1].height = number("exif:PixelYDimension");
    _imageSlots[1].orientation = number("tiff:Orientation");
    _imageSlots[0].offset = number("exif:ThumbnailOffset");
    _imageSlots[0].length = number("exif:ThumbnailLength");
    _imageSlots[2].offset = parseU32(data + 100, true, &r);
    _imageSlots[2].length = parseU32(data + 104, true, &r);
    if (r)
        return ParseTruncated;
    ByteArrayCursor raw = data + _imageSlots[2].offset;
    if (raw.bytesLeft() < 2)
        return ParseNoData;
    // The raw block names its own byte order, which replaces the one used for the JPEG part.
    _bigEndian = !(raw.byteAt(0) == 'I' && raw.byteAt(1) == 'I');
    // The Exif walk left the base at the JPEG's TIFF header. Offsets here count from the raw
    // block, where the cursor already starts, so the old base would shift each of them.
    _baseOffset = 0;
    std::vector<TiffDirectory> discarded;
    // The first directory is taken to lie right behind an eight-byte header. Kind 2 leads its
    // entries to slot 2, whose offset and length were set above, so a data shift tag has something
    // to adjust.
    return readDirectoryChain(raw, 8, 2, _imageSlots[2].length, discarded);
}

} // namespace oru::metadata
