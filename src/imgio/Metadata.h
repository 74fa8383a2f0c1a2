#pragma once

// An image's metadata: XMP property name -> text, and its colour profile.

#include "imgio/ProfileOpener.h"
#include "text/FastString.h"

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace oru::filesystem {
class RandomAccessFile;
}
namespace oru::binary_parse {
class ByteArrayCursor;
}
namespace oru::metadata {
struct PropertyValue;
struct ExifCut;
using PropertyMap = std::map<std::string, PropertyValue>;
}

namespace oru::imgio {

using text::FastString;

class Metadata
{
public:
    using PropertyMap = std::map<FastString, FastString>;

    Metadata();
    Metadata(const Metadata& other);
    Metadata& operator=(const Metadata& other);
    ~Metadata();

    // A value as one text: a list's items with the unit separator between them, for reading only.
    bool get(const FastString& key, FastString& value) const;
    // Sets a text, whatever bytes it holds.
    void set(const FastString& key, const FastString& value);
    void remove(const FastString& key);
    // A value with its kind (a text, a list, a tree), which a write takes as it is; null when absent.
    const metadata::PropertyValue* value(const FastString& key) const;
    void setValue(const FastString& key, const metadata::PropertyValue& value);
    // Every value with its kind, by name.
    const metadata::PropertyMap& values() const;
    // Single-channel images take no colour profile.
    ColorProfilePtr colorProfile() const;
    void setColorProfile(const ColorProfilePtr& profile);
    // Every value as one text, as get() gives it.
    const PropertyMap& properties() const;
    // The JPEG comment segments of the source file, in file order; not part of the XMP packet.
    const std::vector<std::string>& comments() const;
    void setComments(const std::vector<std::string>& comments);

    // What the last read left out to keep the metadata within its bounds (a list cut to its first
    // items, a text too long to keep), as one phrase; empty when it kept everything. Writes cut to
    // the same bounds and log what they leave out.
    const std::string& leftOut() const;
    // Adds what a loader left out of the file's metadata itself (a chunk it could not take), as a
    // phrase; logged as a warning too.
    void noteLeftOut(const std::string& what);
    // Whether the note of a write of this metadata, or of a copy of it (the savers write one), has
    // said what the last read left out: a write that lost the whole metadata to the cause the read
    // lost its XMP packet to says both in one note, naming the read's other losses.
    bool leftOutSaid() const;

    // Writes the map as the file's XMP packet; false also when the file had no packet before.
    bool writeToFile(const FastString& path) const;
    // The same for a file just saved, which has no packet to read first: false only when the packet
    // could not be written. `leftOutOfXmp` (when given) gets the texts written into XMP without the
    // bytes XMP cannot carry (control characters an EXIF or IPTC text may hold), by name.
    using BytesLeftOut = std::map<std::string, std::set<unsigned char>>;
    bool writeToNewFile(const FastString& path, BytesLeftOut* leftOutOfXmp = nullptr) const;

    friend bool readMetadataFromStream(Metadata& metadata, filesystem::RandomAccessFile& file);
    friend bool readMetadataFromByteArray(Metadata& metadata, binary_parse::ByteArrayCursor& bytes,
                                          const FastString& xmpPacket);

    struct Impl;

private:
    friend class ReadLossNote;

    std::unique_ptr<Impl> _impl;
};

bool readMetadataFromStream(Metadata& metadata, filesystem::RandomAccessFile& file);
bool readMetadataFromByteArray(Metadata& metadata, binary_parse::ByteArrayCursor& bytes,
                               const FastString& xmpPacket);

// A program's note of what the read of its photograph left out ("note: the metadata of IN is
// carried without what passes its bounds: ..." when bounds cut it all, else "... without what
// follows: ..."), held from the load until the save is known, so that
// one photograph gets one note: said by say(), or at the latest when it goes (a run that fails on
// the way), unless the note of the save's write said it already.
class ReadLossNote
{
public:
    ReadLossNote() = default;
    // `metadata` may be null: nothing to say.
    ReadLossNote(const std::string& input, const Metadata* metadata);
    ReadLossNote(ReadLossNote&& other) noexcept;
    ReadLossNote& operator=(ReadLossNote&& other) noexcept;
    ~ReadLossNote();

    void say();

private:
    std::string _note;
    std::shared_ptr<const std::atomic<bool>> _said;
};

// Says on standard error which texts of the file at `path` went into its XMP without some of their
// bytes, and which of them its EXIF and IPTC blocks keep whole (`keptWhole`, by name).
void noteBytesLeftOutOfXmp(const std::string& path, const Metadata::BytesLeftOut& leftOut,
                           const std::set<std::string>& keptWhole = {});

// Says on standard error which values the file at `path` is written without, as neither its EXIF
// block nor its XMP can hold them as they are: (name, why), in one note; nothing when there are none.
void noteWrittenWithout(const std::string& path, const std::vector<std::pair<std::string, std::string>>& leftOut);

// Says on standard error, in one note, which values of the JPEG file at `path` its one EXIF segment
// holds cut or not at all (fitExifInOneSegment), and which texts of the JPEG or TIFF file's IPTC
// record the XMP toolkit cut to its lengths for them (findCutInIptc).
void noteCutInExifAndIptc(const std::string& path, const std::vector<metadata::ExifCut>& cutInExif,
                          const std::vector<metadata::ExifCut>& cutInIptc);

bool hasTiffExtension(const FastString& path);
bool hasJpegExtension(const FastString& path);
bool isTiffStream(filesystem::RandomAccessFile& file);
bool isJpegStream(filesystem::RandomAccessFile& file);
bool isPngStream(filesystem::RandomAccessFile& file);

} // namespace oru::imgio
