/*
 * Recognises a block by its first bytes, settles its byte order and passes it to the reader for
 * its container, then finishes what that reader gathered. The parse calls all end in parse, which
 * resets the counters of one read, runs readContainer and calls finishParse even when the reader
 * returned an error, so what was read before a failure is still put in order. A file is read
 * through a mapped view, and the directories take their values from it, so closeFile drops them
 * together. The ICC profile and maker note are copies and stay available after that.
 */
#include "metadata/MetaDataParser.h"

// The reader's entry points: the file type and byte order, then the reader for the container; the
// readers live in the files named for what they read.

#include "metadata/FileMapping.h"
#include "metadata/MetaDataParserInternal.h"

#include "debug/Log.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace oru::metadata {

using binary_parse::ByteArrayCursor;
using binary_parse::CursorOk;
using binary_parse::CursorStatus;
using parser_internal::matches;

namespace {
// Room for values that sound small files share between directories.
constexpr uint64_t kValueBudgetSlack = uint64_t(64) << 10;
} // namespace

// The slots exist from the start, so imageSlot(0) to imageSlot(19) can be asked for before
// anything is read.
MetaDataParser::MetaDataParser()
    : _tagTable(exifTagTable()), _datasetTable(iptcTagTable()), _imageSlots(20)
{
}

MetaDataParser::~MetaDataParser() { closeFile(); }

// Reads through a copy, so the caller's cursor stays where it is. A failure is written to `result`
// only over a 0: one variable can serve a run of calls and keeps the first error. The caller has
// to test it before using the number.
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

// Unlike parseU16, does nothing once `result` holds an error, and gives 0 for a failed read. The
// bits are kept and the sign reinterpreted: 0xFFFE becomes -2.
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

MetadataFileType MetaDataParser::probe(const ByteArrayCursor& cursor) const
{
    ByteArrayCursor c(cursor);
    // Each look uses a fresh copy, so one past the end leaves `c` usable for the next test. It
    // gives -1, which equals no byte, so data too short for a signature simply does not match it.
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
    if (starts({'E', 'x', 'i', 'f', 0, 0}))
        return FileExif;
    // The byte order mark is at 0 and the signature at 6; the four bytes between are the header
    // length that readContainer reads.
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

int MetaDataParser::chooseByteOrder(const ByteArrayCursor& cursor, MetadataFileType type)
{
    // For an MRW the fourth byte decides, and anything but 'I' there means big-endian. Elsewhere
    // only a leading "II" means little-endian, so a JPEG, which starts with FF D8, is read as
    // big-endian.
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
    if (_dataLength == 0)
        _dataLength = cursor.bytesLeft();
    // Only the bookkeeping of a single read is reset here. Properties and the phrases in _lost are
    // not, so a further parse adds to them.
    _visitedDirectories.clear();
    _valueBytesRead = 0;
    _droppedEntries = 0;
    _damagedDirectories = 0;
    // The larger of the two lengths counts, as _dataLength may have been set before this cursor
    // was given. A block of 1,000 bytes gets 1,000 + 65,536 = 66,536 bytes of values.
    _valueBudget = std::max(_dataLength, cursor.bytesLeft()) + kValueBudgetSlack;
    int r = readContainer(cursor);
    finishParse();
    return r;
}

bool MetaDataParser::withinValueBudget(uint64_t size)
{
    // A sound file's values lie side by side, so reading each once stays below its size; entries
    // that point at one value again and again would make the read cost the square of the block's.
    if (_valueBudget != 0 && _valueBytesRead + size > _valueBudget) {
        // A refused value is not charged, so a smaller one after it may still fit. A budget of 0,
        // as before the first parse, sets no limit.
        ++_droppedEntries;
        return false;
    }
    _valueBytesRead += size;
    return true;
}

void MetaDataParser::finishParse()
{
    _properties.finishGpsPosition();
    _properties.finishBlockTexts();
    _properties.finishSubSeconds();
    // The block is still in memory here, whereas parseFile unmaps it right after the read; the
    // cursors are then emptied so that they do not point into it later.
    if (_pendingIccProfile.ok())
        _tiffIccProfile = _pendingIccProfile.extractBytes(0, _pendingIccProfile.bytesLeft());
    if (_pendingMakerNote.ok())
        _makerNote = _pendingMakerNote.extractBytes(0, _pendingMakerNote.bytesLeft());
    _pendingIccProfile = ByteArrayCursor();
    _pendingMakerNote = ByteArrayCursor();
    // With six damaged directories the phrase speaks of "2 more", as four is the number that are
    // named.
    if (_damagedDirectories > kNamedDamagedDirectories)
        _lost.push_back("what " + std::to_string(_damagedDirectories - kNamedDamagedDirectories) +
                        " more damaged directories hold");
    if (_droppedEntries != 0) {
        ORU_LOG(debug::LogWarning,
                "Metadata: %* directory entries left out: their values repeat bytes read already") %
            _droppedEntries;
        _lost.push_back(std::to_string(_droppedEntries) +
                        " directory entries, as their values repeat bytes read already");
    }
}

int MetaDataParser::readContainer(const ByteArrayCursor& cursor)
{
    _fileType = probe(cursor);
    if (_fileType == FileUnknown)
        return ParseUnknownType;
    // The header alone is an empty block: nothing to read.
    if (_fileType == FileExif)
        return cursor.bytesLeft() <= 6 ? int(ParseOk) : readExifBlock(cursor, 0, cursor.bytesLeft());
    // An EXIF block has returned by now: its byte order mark comes after the six header bytes, and
    // chooseByteOrder looks only at the start of the data.
    if (int r = chooseByteOrder(cursor, _fileType))
        return r;
    // Has to start at 0, as parseU32 records a failure only over a 0.
    int r = 0;
    switch (_fileType)
    {
    case FileJpeg: {
        // The extended packet's parts are spread over several segments, so it is read only after
        // the walk has gone through them without an error.
        const int walked = readJpegSegments(cursor, 0);
        if (walked == 0)
            readExtendedXmp();
        return walked;
    }
    case FileTiff:
    case FileOrf:
    case FileTiffVariant:
    {
        uint32_t ifd0 = parseU32(cursor + 4, _bigEndian, &r);
        if (r)
            return ParseTruncated;
        if (_fileType != FileTiffVariant)
            _baseOffset = 0;
        return readDirectoryChain(cursor, ifd0, 0, cursor.bytesLeft(), _mainDirectories);
    }
    case FileCrw:
    {
        // The length is taken as signed, so 0x80000000 and above turn negative and are refused
        // below. A header of 26 bytes in 10,000 leaves a heap of 9,974 bytes starting at 26.
        int32_t header = int32_t(parseU32(cursor + 2, _bigEndian, &r));
        if (r)
            return ParseTruncated;
        // A header length outside the data leaves no heap to read.
        if (header < 0 || uint64_t(header) > cursor.bytesLeft())
            return ParseTruncated;
        return readCrwHeap(cursor, cursor.bytesLeft() - uint64_t(header), uint64_t(header));
    }
    case FileMrw:
        return readMrw(cursor);
    case FileX3f:
        return ParseUnsupported;
    case FileRaf:
        return readRaf(cursor);
    default:
        return ParseUnknownType;
    }
}

std::string parseResultInWords(int code)
{
    // The phrases follow a colon in damageInWords, so they start in lower case and have no full
    // stop. A code without its own words, such as ParseUnknownType, gives "it cannot be read
    // (error 5)".
    switch (code) {
    case ParseBadValue:
        return "a date in it cannot be read";
    case ParseLoop:
        return "it points at one of its directories a second time";
    case ParseNoData:
        return "a value it points at lies past its end";
    case ParseUnsupported:
        return "it holds a value of a kind no reader knows";
    case ParseTruncated:
        return "it ends before a directory or a value it points at";
    case ParseBadXmp:
        return "its XMP packet cannot be read";
    default:
        return "it cannot be read (error " + std::to_string(code) + ")";
    }
}

// _damage tells the place only if it was recorded for the same code; otherwise the reason stands
// alone. Tag 34853 in "first directory" with ParseTruncated gives "in its first directory at the
// place of its GPS directory: it ends before a directory or a value it points at".
std::string MetaDataParser::damageInWords(int code, const char* within)
{
    if (_damage.code != code)
        return parseResultInWords(code);
    const uint32_t tag = _damage.tag;
    // The interoperability directory's few tags share their numbers with the GPS directory's.
    const bool interoperability = std::string(_damage.directory) == "interoperability directory";
    const std::string name = !interoperability ? _tagTable[tag].name
                             : tag == 1        ? "exif:InteroperabilityIndex"
                                               : "";
    std::string what = name.empty() ? "tag " + std::to_string(tag) : name;
    if (tag == parser_internal::kTagOfAnEntryPastTheEnd)
        what = "an entry that lies past the end";
    else if (tag == 34665 || tag == 34853 || tag == 40965)
        what = std::string("the place of its ") +
               (tag == 34665 ? "Exif" : tag == 34853 ? "GPS" : "interoperability") + " directory";
    const bool itself = within && std::string(within) == _damage.directory;
    return (itself ? std::string() : std::string("in its ") + _damage.directory + " ") + "at " + what + ": " +
           parseResultInWords(code);
}

int MetaDataParser::parseMemory(const void* data, uint64_t length)
{
    if (!data)
        return ParseNoData;
    // The bytes are not copied: directories kept from this read go on reading from `data`, so it
    // has to outlive their use.
    return parse(ByteArrayCursor(data, length));
}

int MetaDataParser::parseFile(const std::string& path)
{
    auto [data, length] = openFile(path);
    if (!data)
        return ParseNoData;
    int r = parseMemory(data, length);
    // This empties mainDirectories() and exifDirectory(). A caller that needs them uses openFile
    // and parseMemory, and calls closeFile when done with them.
    closeFile();
    return r;
}

// Adds the packet to the properties already held. The finishing steps run again because it may
// bring GPS, text or sub-second values that belong with earlier ones.
int MetaDataParser::loadXMPData(const std::string& text)
{
    ByteArrayCursor c(text.data(), text.size());
    const int r = readXmpPacket(c, 0, text.size());
    _properties.finishGpsPosition();
    _properties.finishBlockTexts();
    _properties.finishSubSeconds();
    return r;
}

std::pair<const uint8_t*, uint64_t> MetaDataParser::openFile(const std::string& path)
{
    try
    {
        // The view is made from the mapping, so the mapping comes first. _filePath and _dataLength
        // change only once both exist; a standard exception from either becomes a null pointer for
        // the caller.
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
    // The directories read their values from the view.
    _mainDirectories.clear();
    _exifDirectories.clear();
    // The view goes before the mapping it was made from. With nothing open both resets do nothing,
    // so the destructor can call this after parseFile already has.
    _view.reset();
    _file.reset();
}

std::pair<const uint8_t*, uint64_t> MetaDataParser::mappedData()
{
    if (!_view)
        return {nullptr, 0};
    _dataLength = _view->length();
    return {_view->data(), _view->length()};
}

void MetaDataParser::valueOfTag(uint32_t tag, std::string& out)
{
    const std::string& name = tagName(tag);
    // Cleared first, so a tag without a name gives an empty text and not what the caller's string
    // held before.
    out.clear();
    if (!name.empty())
        _properties.getValue(name, out);
}

std::vector<uint8_t> MetaDataParser::iccProfile() const
{
    // A TIFF profile wins over one from JPEG segments. The size and copy methods make the same
    // choice and have to change together with this one.
    return _tiffIccProfile.empty() ? _jpegIccProfile : _tiffIccProfile;
}

uint64_t MetaDataParser::iccProfileSize() const
{
    return _tiffIccProfile.empty() ? _jpegIccProfile.size() : _tiffIccProfile.size();
}

int MetaDataParser::copyIccProfile(uint8_t* destination, uint64_t size) const
{
    const std::vector<uint8_t>& p = _tiffIccProfile.empty() ? _jpegIccProfile : _tiffIccProfile;
    // The size has to be exactly iccProfileSize(); otherwise nothing is copied. With no profile, a
    // size of 0 succeeds and leaves `destination` untouched, so it may be null.
    if (size != p.size())
        return ParseSizeMismatch;
    if (size)
        std::memcpy(destination, p.data(), size);
    return 0;
}

MetaDataParser::MakerNote MetaDataParser::makerNote() const
{
    if (_makerNote.empty())
        return {nullptr, 0, 0};
    // Points into the parser's own copy, so it holds only until a later read replaces that copy or
    // the parser is destroyed.
    return {_makerNote.data(), _makerNote.size(), _makerNoteOffset};
}

std::pair<ByteArrayCursor, uint64_t> MetaDataParser::makerNoteCursor() const
{
    if (_makerNote.empty())
        return {ByteArrayCursor(), 0};
    return {ByteArrayCursor(_makerNote.data(), _makerNote.size()), _makerNoteOffset};
}

const TiffDirectory& MetaDataParser::exifDirectory() const
{
    static const TiffDirectory empty; // thread-safe one-time initialisation
    // Several EXIF directories give the empty one, just as none does. The reference to a real one
    // ends with closeFile.
    return _exifDirectories.size() == 1 ? _exifDirectories.front() : empty;
}

} // namespace oru::metadata
