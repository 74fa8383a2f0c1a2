#pragma once

// Reads the metadata of JPEG, TIFF and camera-raw files into XMP-named property texts.
// Every reader returns a ParseResult; the first non-zero one ends the read.

#include "binary_parse/ByteArrayCursor.h"
#include "metadata/MetaData.h"
#include "metadata/TagTables.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace oru::metadata {

class FileMapping;
class MappedView;

enum MetadataFileType : int32_t
{
    FileUnknown = 0,
    FileTiff = 1,
    FileJpeg = 2,
    FileTiffVariant = 3,
    FileCrw = 4,
    FileMrw = 5,
    FileOrf = 6,
    FileX3f = 7,
    FileRaf = 8,
    // An EXIF block on its own, as "Exif\0\0" and a TIFF header (a PNG's eXIf chunk).
    FileExif = 9,
};

enum ParseResult : int32_t
{
    ParseOk = 0,
    ParseBadValue = 1,
    ParseLoop = 3,
    ParseNoData = 4,
    ParseUnknownType = 5,
    ParseUnsupported = 6,
    ParseTruncated = 7,
    ParseBadXmp = 8,
    ParseSizeMismatch = 10,
};

// An entry's value stays where it is in the parsed block: many entries may point at one large value,
// and a copy each would multiply it.
struct TiffEntry
{
    uint32_t type = 0;
    uint32_t count = 0;
    uint64_t valuePosition = 0; // from the start of the block
    uint64_t length = 0;
};

// Reads its values from the block it was read from, which must outlive it; the parser drops its
// directories when it unmaps its own file.
class TiffDirectory
{
public:
    void addEntry(uint32_t tag, uint32_t type, uint32_t count, uint64_t position, uint64_t length);
    void addSubDirectories(const std::vector<TiffDirectory>& dirs);
    void setBigEndian(bool b) { _bigEndian = b ? 1 : 0; }
    // The block the entries' positions count in.
    void setData(const binary_parse::ByteArrayCursor& data) { _data = data; }

    bool hasTag(uint32_t tag) const { return _entries.count(tag) != 0; }
    bool bytesOf(uint32_t tag, std::vector<uint8_t>& out) const;
    bool textOf(uint32_t tag, std::string& out) const;
    bool unsignedValues(uint32_t tag, std::vector<uint32_t>& out) const;
    bool unsignedValue(uint32_t tag, uint32_t& out) const;
    bool unsignedRationals(uint32_t tag, std::vector<std::pair<uint32_t, uint32_t>>& out) const;
    bool unsignedRational(uint32_t tag, std::pair<uint32_t, uint32_t>& out) const;
    bool signedRationals(uint32_t tag, std::vector<std::pair<int32_t, int32_t>>& out) const;
    bool signedRational(uint32_t tag, std::pair<int32_t, int32_t>& out) const;
    bool valueLocation(uint32_t tag, uint32_t type, uint64_t& position, uint64_t& length) const;
    const std::vector<TiffDirectory>& subDirectories() const { return _subDirectories; }
    const std::vector<uint32_t>& tagOrder() const { return _tagOrder; }

private:
    const TiffEntry* entry(uint32_t tag) const;
    // The entry's value bytes; fewer than its length when the block cannot give them.
    std::vector<uint8_t> valueBytes(const TiffEntry& e) const;

    binary_parse::ByteArrayCursor _data;
    std::map<uint32_t, TiffEntry> _entries;
    std::vector<uint32_t> _tagOrder;
    std::vector<TiffDirectory> _subDirectories;
    int32_t _bigEndian = 0;
};

struct ImageSlot
{
    std::vector<uint32_t> subfileTypes;
    uint64_t offset = 0;
    uint64_t length = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t compression = 0;
    uint32_t orientation = 0;
    uint32_t photometric = 0;
    uint32_t bitsPerSample = 0;
    uint32_t key = 0;
    uint32_t tileWidth = 0;
    uint32_t tileLength = 0;
    std::vector<uint32_t> tileOffsets;
    std::vector<uint32_t> tileByteCounts;
};

// The frames that merge `map` into a file's XMP (XmpFrames.h), appended to `request`, each property
// cut to the metadata's bounds (the cuts go to `cuts`); false when a property has no prefix, the one
// name the toolkit refuses outright.
// `dropped` (when given) gets the bytes each property's text lost on its way into XMP, which
// cannot carry them.
using DroppedBytes = std::map<std::string, std::set<unsigned char>>;
bool xmpMergeRequest(const PropertyMap& map, std::string& request, PropertyCuts& cuts,
                     DroppedBytes* dropped = nullptr);

class MetaDataParser
{
public:
    // Nesting of pointed-to directories and heaps beyond this is treated as a damaged file.
    static constexpr int MaxDepth = 32;

    MetaDataParser();
    virtual ~MetaDataParser();
    MetaDataParser(const MetaDataParser&) = delete;
    MetaDataParser& operator=(const MetaDataParser&) = delete;

    int parse(const binary_parse::ByteArrayCursor& cursor);
    int parseMemory(const void* data, uint64_t length);
    int parseFile(const std::string& path);
    int loadXMPData(const std::string& text);

    std::pair<const uint8_t*, uint64_t> openFile(const std::string& path);
    void closeFile();
    std::pair<const uint8_t*, uint64_t> mappedData();

    const PropertyMap& properties() const { return _properties.properties(); }
    void setProperties(const PropertyMap& map) { _properties.setProperties(map); }
    void value(const std::string& name, std::string& out) const { _properties.getValue(name, out); }
    uint64_t propertyBytesStored() const { return _properties.bytesStored(); }
    // What the reads so far, or the last write, cut to the metadata's bounds, and an XMP packet
    // left out as a whole: one phrase for a warning, empty when nothing.
    std::string leftOut() const;
    // The same without the XMP packet the helper gave no answer for (leftOut names it "the XMP
    // packet but its ..., as " the failure): what the reads lost for every other reason.
    std::string leftOutBesidesXmpHelper() const;
    // Whether all that leftOut() (or leftOutBesidesXmpHelper()) names went to a bound, the
    // metadata's or the XMP helper's, and nothing for another cause (damage, a packet that cannot
    // be read, half a GPS position).
    bool leftOutOnlyByBounds() const { return onlyByBounds(true); }
    bool leftOutBesidesXmpHelperOnlyByBounds() const { return onlyByBounds(false); }
    void valueOfTag(uint32_t tag, std::string& out);
    std::vector<uint8_t> iccProfile() const;
    uint64_t iccProfileSize() const;
    int copyIccProfile(uint8_t* destination, uint64_t size) const;
    struct MakerNote
    {
        const uint8_t* bytes;
        uint64_t length;
        uint64_t offset;
    };
    MakerNote makerNote() const;
    std::pair<binary_parse::ByteArrayCursor, uint64_t> makerNoteCursor() const;
    const TiffDirectory& exifDirectory() const;

    // True when the file had a packet, the properties merged and the packet was written; `written`
    // (when given) says whether the packet was written at all.
    bool writeXmpToFile(const PropertyMap& map, const char* path, bool flag, bool* written = nullptr);
    // Why the XMP helper gave no answer to the last read or write (over its time or memory, missing,
    // died): a phrase, empty when it answered.
    const std::string& xmpHelperFailure() const { return _xmpHelperFailure; }
    // The system's error when it refused to start the helper for a packet of the read (EAGAIN: a
    // process limit); 0 when every packet reached the helper.
    int xmpReadRefused() const { return _xmpReadRefused; }
    // The properties the last write had to leave out whole: (name, why).
    const std::vector<std::pair<std::string, std::string>>& xmpWriteLeftOut() const
    {
        return _xmpWriteLeftOut;
    }
    // The texts the last write put into XMP without the bytes XMP cannot carry.
    const DroppedBytes& xmpWriteDropped() const { return _xmpWriteDropped; }
    // What the last write could not put into the file and why, as the rest of a note that begins
    // "FILE is written " ("without its metadata (XMP, EXIF and IPTC lost): ..."); empty when it
    // wrote all.
    const std::string& xmpWriteLoss() const { return _xmpWriteLoss; }
    // The last write put none of the metadata into the file.
    bool xmpWriteLostAll() const { return _xmpWriteLostAll; }
    // One processor time and one time on the clock a photograph: what its reads took in the XMP
    // helper, and why one was ended at a bound (its words, empty when none was), count against its
    // write.
    std::chrono::steady_clock::duration xmpHelperTime() const { return _xmpHelperTime; }
    std::chrono::steady_clock::duration xmpHelperWall() const { return _xmpHelperWall; }
    const std::string& xmpHelperEndedBy() const { return _xmpHelperEndedBy; }
    void setXmpHelperTime(std::chrono::steady_clock::duration spent, std::chrono::steady_clock::duration wall,
                          const std::string& endedBy)
    {
        _xmpHelperTime = spent;
        _xmpHelperWall = wall;
        _xmpHelperEndedBy = endedBy;
    }

    // Where the read failed with `code` and why, in words ("in its GPS directory at
    // exif:GPSDateStamp: a date in it cannot be read"); said of the directory `within`, the
    // directory's own name is left out ("at exif:GPSDateStamp: ...").
    std::string damageInWords(int code, const char* within = nullptr);

    MetadataFileType fileType() const { return _fileType; }
    const ImageSlot& imageSlot(int i) const { return _imageSlots.at(size_t(i)); }
    const std::vector<TiffDirectory>& mainDirectories() const { return _mainDirectories; }
    bool bigEndian() const { return _bigEndian; }

    // Readers; offsets are positions relative to the data cursor.
    int readJpegSegments(const binary_parse::ByteArrayCursor& data, uint64_t start);
    // The EXIF block of `size` bytes at `start`, from its "Exif\0\0" on. A damaged block keeps what
    // lies before the damage and names the rest, so the read goes on (0).
    int readExifBlock(const binary_parse::ByteArrayCursor& data, uint64_t start, uint64_t size);
    // Resources of a block of `size` bytes (to the end of the data when unbounded); an IPTC record
    // among them is read within its resource.
    static constexpr uint64_t kToTheEnd = ~uint64_t(0);
    int readResourceBlocks(const binary_parse::ByteArrayCursor& data, uint64_t offset,
                           uint64_t size = kToTheEnd);
    // The datasets of an IPTC record of `size` bytes; a dataset that runs past the record ends the
    // read with ParseTruncated, what came before it stored.
    int readIptcDatasets(const binary_parse::ByteArrayCursor& data, uint64_t offset,
                         uint64_t size = kToTheEnd);
    // The same for a file's record: a damaged one keeps the datasets before the damage and names the
    // rest, so the read goes on (0).
    int readIptcRecord(const binary_parse::ByteArrayCursor& data, uint64_t offset, uint64_t size);
    int readXmpPacket(const binary_parse::ByteArrayCursor& data, uint64_t position, uint64_t length);
    // The extended XMP packet of a JPEG, from the parts its segments gave: joined and read, or named
    // in what the read left out; the main packet is kept either way.
    void readExtendedXmp();
    // A packet inside a file: one the XMP toolkit rejects is skipped, so the file's other metadata is kept.
    int readEmbeddedXmpPacket(const binary_parse::ByteArrayCursor& data, uint64_t position, uint64_t length);
    // The photographer's fields of a packet the helper could not read within its bounds; the names
    // of those kept go to `kept`.
    // With `wanted`, only the fields it names; those kept without some of their items go to `partial`.
    int keepPhotographersFields(const std::string& packet, std::vector<std::string>* kept = nullptr,
                                const std::function<bool(const std::string&)>& wanted = {},
                                std::set<std::string>* partial = nullptr);
    int readDirectoryChain(const binary_parse::ByteArrayCursor& data, uint64_t offset, int kind, uint64_t limit,
                           std::vector<TiffDirectory>& out);
    int readCrwHeap(const binary_parse::ByteArrayCursor& data, uint64_t length, uint64_t start);
    int readMrw(const binary_parse::ByteArrayCursor& data);
    int readRaf(const binary_parse::ByteArrayCursor& data);

    static uint16_t parseU16(const binary_parse::ByteArrayCursor& c, bool bigEndian, int* result);
    static uint32_t parseU32(const binary_parse::ByteArrayCursor& c, bool bigEndian, int* result);
    static int16_t parseS16(const binary_parse::ByteArrayCursor& c, bool bigEndian, int* result);
    static int32_t parseS32(const binary_parse::ByteArrayCursor& c, bool bigEndian, int* result);

private:
    MetadataFileType probe(const binary_parse::ByteArrayCursor& c) const;
    int chooseByteOrder(const binary_parse::ByteArrayCursor& c, MetadataFileType type);
    int readDirectoryChainImpl(const binary_parse::ByteArrayCursor& data, uint64_t offset, int kind,
                               uint64_t limit, std::vector<TiffDirectory>& out);
    int readEntry(const binary_parse::ByteArrayCursor& data, uint64_t dirPos, uint32_t j, int kind, int& level,
                  uint64_t limit, TiffDirectory& dir);
    // A damaged EXIF, GPS or interoperability directory `name` of a TIFF or an EXIF block, whose walk
    // ended with `code` after reading `read`: what went is named and the walk goes on (true), or the
    // code ends it.
    bool keepDamagedDirectory(int code, const char* name, const std::vector<TiffDirectory>& read);
    // An EXIF block whose walk ended with `code` after reading `read`: what went, named.
    void noteDamagedExifBlock(int code, const std::vector<TiffDirectory>& read);
    int updateImageSlot(const binary_parse::ByteArrayCursor& data, const binary_parse::ByteArrayCursor& value,
                        ImageSlot& slot, uint32_t tag, uint32_t type, uint32_t count, uint32_t size,
                        uint32_t valueField, bool& goOn);
    // The APP1 "Exif" segments after the one at `a` that go on with its block; `last` is the last.
    std::vector<uint64_t> exifContinuations(const binary_parse::ByteArrayCursor& data, uint64_t a,
                                            uint64_t& last) const;
    uint64_t findJpegStart(const binary_parse::ByteArrayCursor& data, uint64_t from) const;
    int readContainer(const binary_parse::ByteArrayCursor& cursor);
    bool withinValueBudget(uint64_t size);
    void finishParse();
    const std::string& tagName(uint32_t tag) { return _tagTable[tag].name; }
    std::string describeLeftOut(bool withXmpHelperFailure) const;
    bool onlyByBounds(bool withXmpHelperFailure) const;
    // Whether a value the packet gives for `name` takes the place of what was read before.
    bool xmpValueReplaces(const std::string& name);
    // The note of a packet the helper repaired, its left-out properties taken from the
    // photographer's fields where they hold them; `all` is the answer's nodes.
    int keepWhatTheRepairLeftOut(const std::string& text, const XmpAnswer& answer,
                                 const std::vector<std::pair<std::string_view, std::string_view>>& all,
                                 const std::string& thePacket);
    // The fields of a packet left out as a whole, kept and named with it.
    int keepPhotographersFieldsOfLeftOut(const std::string& packet);
    void noteFieldsKept(const std::vector<std::string>& names);

    bool _bigEndian = false;
    uint64_t _baseOffset = 0;
    uint64_t _dataLength = 0;
    std::string _filePath;
    std::unique_ptr<FileMapping> _file;
    std::unique_ptr<MappedView> _view;
    MetaData _properties;
    // Cuts the helper counted past those it named.
    std::uint64_t _moreCuts = 0;
    std::string _xmpLeftOut; // why a packet was left out as a whole
    // ... and it was, because the helper gave no answer for it.
    bool _xmpReadHelperFailed = false;
    int _xmpReadRefused = 0;
    // ... and the cause is one of the helper's bounds (its time, memory, progress or answer size).
    bool _xmpLeftOutByBound = false;
    // What the read left out for another reason than a bound, each a phrase.
    std::vector<std::string> _lost;
    // The helper's words on the last packet it could not read.
    std::string _xmpUnreadable;
    // The parts of a JPEG's extended XMP packet: the GUID they name, the packet's length, where each
    // part goes in it and where its bytes lie in the data. A part that says too little is only counted.
    struct ExtendedXmpPart
    {
        std::string guid;
        uint32_t fullLength = 0;
        uint32_t offset = 0;
        binary_parse::ByteArrayCursor bytes;
        uint64_t length = 0;
    };
    std::vector<ExtendedXmpPart> _extendedXmpParts;
    // EXIF blocks joined from several segments, which the directories read from.
    std::vector<std::unique_ptr<std::vector<uint8_t>>> _joinedBlocks;
    uint64_t _brokenExtendedXmpParts = 0;
    // While the extended packet is read: the main packet's values win.
    bool _xmpAddsOnly = false;
    std::set<std::string> _namesFromXmp;
    std::string _xmpHelperFailure;
    std::vector<std::pair<std::string, std::string>> _xmpWriteLeftOut;
    DroppedBytes _xmpWriteDropped;
    std::string _xmpWriteLoss;
    bool _xmpWriteLostAll = false;
    // The photographer's fields kept from packets the helper could not read: all their names, and
    // the first few in order for the note.
    std::set<std::string> _xmpFieldsKeptNames;
    std::vector<std::string> _xmpFieldsKept;
    std::chrono::steady_clock::duration _xmpHelperTime{};
    std::chrono::steady_clock::duration _xmpHelperWall{};
    std::string _xmpHelperEndedBy;
    TagTable _tagTable;
    TagTable _datasetTable;
    MetadataFileType _fileType = FileUnknown;
    std::vector<uint8_t> _tiffIccProfile;
    std::vector<uint8_t> _makerNote;
    // The last ICC profile and maker note tags' values, copied once when the read ends.
    binary_parse::ByteArrayCursor _pendingIccProfile;
    binary_parse::ByteArrayCursor _pendingMakerNote;
    // Bytes of entry values read so far, and the entries left out once they pass the budget.
    uint64_t _valueBytesRead = 0;
    uint64_t _valueBudget = 0;
    uint64_t _droppedEntries = 0;
    // Damaged directories the read went on past; those past the first few are only counted.
    static constexpr uint64_t kNamedDamagedDirectories = 4;
    uint64_t _damagedDirectories = 0;
    // An EXIF block is being read (a JPEG's segment, a PNG's chunk), not a TIFF's own directories.
    bool _inExifBlock = false;
    // Where and why an IPTC record's read failed, in words; kIptcPastTheEnd for a record that lies
    // past the data.
    static constexpr char kIptcPastTheEnd[] = "past the end";
    std::string _iptcDamage;
    uint64_t _makerNoteOffset = 0;
    std::vector<uint8_t> _jpegIccProfile;
    std::vector<ImageSlot> _imageSlots;
    std::set<uint64_t> _visitedDirectories;
    std::vector<TiffDirectory> _mainDirectories;
    std::vector<TiffDirectory> _exifDirectories;
    int _depth = 0;
    // The directory being read, and where a walk first failed.
    const char* _directoryName = "first directory";
    struct Damage
    {
        int code = 0;
        const char* directory = "";
        uint32_t tag = 0;
    };
    Damage _damage;
};

// What a reader's result says of the data it failed on, in words.
std::string parseResultInWords(int code);

} // namespace oru::metadata
