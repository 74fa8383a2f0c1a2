#include "imgio/Metadata.h"

#include "binary_parse/ByteArrayCursor.h"
#include "debug/Log.h"
#include "exception/Exception.h"
#include "filesystem/FSOperations.h"
#include "filesystem/RandomAccessFile.h"
#include "imgio/ProfileLookup.h"
#include "metadata/ExifSegmentFit.h"
#include "metadata/MetaDataParser.h"
#include "metadata/NativeTexts.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace oru::imgio {

struct Metadata::Impl
{
    // The values with their kinds, and each as one text for get() and properties().
    metadata::PropertyMap values;
    PropertyMap properties;
    ColorProfilePtr profile;
    std::vector<std::string> comments;
    std::string leftOut;
    // What the read left out besides an XMP packet the helper failed on, and that failure.
    std::string leftOutBesidesXmpHelper;
    // Whether each went to bounds alone.
    bool leftOutOnlyByBounds = true;
    bool leftOutBesidesXmpHelperOnlyByBounds = true;
    std::string xmpReadFailure;
    // The system refused the helper for the read's packet (its error): what the packet held beyond
    // the photographer's fields is not here to be written.
    int xmpReadRefused = 0;
    // Shared by the copies of one read: whichever of them is written may say the read's loss.
    std::shared_ptr<std::atomic<bool>> leftOutSaid = std::make_shared<std::atomic<bool>>(false);
    // The photograph's processor time in the XMP helper so far: its write has the rest.
    std::chrono::steady_clock::duration xmpHelperTime{};
    std::chrono::steady_clock::duration xmpHelperWall{};
    std::string xmpHelperEndedBy;
};

namespace {

using metadata::MetaDataParser;

bool commonRead(metadata::PropertyMap& values, Metadata::PropertyMap& map, ColorProfilePtr& profile,
                std::string& leftOut, binary_parse::ByteArrayCursor& bytes, const FastString& xmpPacket,
                metadata::MetaDataParser& parser, int* parseCode = nullptr);

// The words before a list of what a read left out. Each part of the list names its own cause; the
// bounds are named up front only when they made every part.
std::string leftOutLeadIn(bool onlyByBounds)
{
    return onlyByBounds ? "what passes its bounds: " : "what follows: ";
}

bool commonRead(Metadata::Impl& impl, binary_parse::ByteArrayCursor& bytes, const FastString& xmpPacket,
                metadata::MetaDataParser& parser, int* parseCode = nullptr)
{
    const bool read = commonRead(impl.values, impl.properties, impl.profile, impl.leftOut, bytes, xmpPacket,
                                 parser, parseCode);
    if (read) {
        impl.xmpHelperTime = parser.xmpHelperTime();
        impl.xmpHelperWall = parser.xmpHelperWall();
        impl.xmpHelperEndedBy = parser.xmpHelperEndedBy();
        impl.leftOutBesidesXmpHelper = parser.leftOutBesidesXmpHelper();
        impl.leftOutOnlyByBounds = parser.leftOutOnlyByBounds();
        impl.leftOutBesidesXmpHelperOnlyByBounds = parser.leftOutBesidesXmpHelperOnlyByBounds();
        impl.xmpReadFailure = parser.xmpHelperFailure();
        impl.xmpReadRefused = parser.xmpReadRefused();
        impl.leftOutSaid = std::make_shared<std::atomic<bool>>(false);
    }
    return read;
}

bool commonRead(metadata::PropertyMap& values, Metadata::PropertyMap& map, ColorProfilePtr& profile,
                std::string& leftOut, binary_parse::ByteArrayCursor& bytes, const FastString& xmpPacket,
                metadata::MetaDataParser& parser, int* parseCode)
{
    int code = parser.parse(bytes);
    if (code != 0)
    {
        // Metadata that does not parse is bad input, not a fault of the program: the image
        // loads without it, and says so.
        ORU_LOG(4, "Error while parsing metadata. Errorcode: '%*'") % code;
        if (parseCode)
            *parseCode = code;
        return false;
    }
    if (!xmpPacket.empty())
    {
        code = parser.loadXMPData(xmpPacket.toStdString());
        if (code != 0)
        {
            ORU_LOG(4, "loadXMPData returned error: '%*'") % code;
            return false;
        }
    }
    ColorProfilePtr found;
    try
    {
        found = getProfileFromMetadata(parser);
    }
    catch (const std::exception& e)
    {
        // A damaged embedded profile must not make the image unreadable: it loads without one.
        ORU_LOG(4, "Embedded color profile ignored: '%*'") % e.what();
    }
    map.clear();
    values = parser.properties();
    for (const auto& [name, value] : values)
        map[FastString(name)] = FastString(value.joined());
    profile = found;
    // One line for the whole read, whichever of the file's blocks the cut properties came from.
    leftOut = parser.leftOut();
    if (!leftOut.empty())
        ORU_LOG(debug::LogWarning, "Metadata read without %*%*") %
            leftOutLeadIn(parser.leftOutOnlyByBounds()) % leftOut;
    return true;
}

// The file a save twin stands for (".NAME.saving-PID-R.EXT" is NAME.EXT), else the path itself.
std::string savedName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = path.substr(folder.size());
    const std::size_t mark = name.rfind(".saving-");
    if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2)
        return path;
    const std::size_t dot = name.find('.', mark + 8);
    return folder + name.substr(1, mark - 1) + (dot == std::string::npos ? "" : name.substr(dot));
}

bool writeProperties(const Metadata::Impl& impl, const FastString& path, bool* written,
                     Metadata::BytesLeftOut* leftOutOfXmp = nullptr)
{
    // A limit that refused the read its helper made it lose the packet for no fault of the
    // photograph: the save fails with that cause rather than pass for a success with less.
    if (impl.xmpReadRefused != 0) {
        ORU_LOG(debug::LogWarning, "Metadata not written: the system refused the XMP helper for its read");
        impl.leftOutSaid->store(true);
        if (written)
            *written = false;
        errno = impl.xmpReadRefused;
        return false;
    }
    MetaDataParser parser;
    parser.setXmpHelperTime(impl.xmpHelperTime, impl.xmpHelperWall, impl.xmpHelperEndedBy);
    const bool result = parser.writeXmpToFile(impl.values, path.toStdString().c_str(), false, written);
    const int error = errno;
    if (leftOutOfXmp)
        *leftOutOfXmp = parser.xmpWriteDropped();
    const std::string leftOut = parser.leftOut();
    if (!leftOut.empty())
        ORU_LOG(debug::LogWarning, "Metadata written without what passes its bounds: %*") % leftOut;
    if (!parser.xmpWriteLeftOut().empty()) {
        // A property the toolkit would not take as it was read is left out whole, never as
        // something else; said once for the file.
        std::string what;
        for (const auto& [name, why] : parser.xmpWriteLeftOut())
            what += (what.empty() ? "" : "; ") + name + " (" + why + ")";
        std::fprintf(stderr, "note: %s is written without %s\n", savedName(path.toStdString()).c_str(),
                     what.c_str());
    }
    if (!parser.xmpWriteLoss().empty()) {
        // The file stands with what the note says: said once, here, since a saver only learns
        // whether its file was written. A file without any of its metadata, for the cause its read
        // lost the XMP packet to, has lost what the read kept too: one note says both, naming what
        // else the read left out.
        std::string loss = parser.xmpWriteLoss();
        if (parser.xmpWriteLostAll() && !impl.xmpReadFailure.empty() &&
            impl.xmpReadFailure == parser.xmpHelperFailure()) {
            if (!impl.leftOutBesidesXmpHelper.empty())
                loss += "; its read had already left out " +
                        leftOutLeadIn(impl.leftOutBesidesXmpHelperOnlyByBounds) +
                        impl.leftOutBesidesXmpHelper;
            impl.leftOutSaid->store(true);
        }
        std::fprintf(stderr, "note: %s is written %s\n", savedName(path.toStdString()).c_str(), loss.c_str());
    }
    errno = error;
    return result;
}

bool startsWith(filesystem::RandomAccessFile& file, const uint8_t* sig1, const uint8_t* sig2, uint64_t n)
{
    uint64_t size = 0;
    if (!file.size(&size) || size < n || !file.seek(0, 0))
        return false;
    uint8_t buf[8];
    if (file.read(n, buf) != n)
        return false;
    return std::memcmp(buf, sig1, n) == 0 || (sig2 && std::memcmp(buf, sig2, n) == 0);
}

bool extensionIs(const FastString& path, std::initializer_list<const char*> names)
{
    FastString ext = filesystem::extension(path);
    if (ext.empty())
        return false;
    FastString upper = ext.toUpper();
    for (const char* n : names)
        if (upper == n)
            return true;
    return false;
}

} // namespace

Metadata::Metadata() : _impl(std::make_unique<Impl>()) {}
Metadata::Metadata(const Metadata& other) : _impl(std::make_unique<Impl>(*other._impl)) {}
Metadata& Metadata::operator=(const Metadata& other)
{
    if (this != &other)
        *_impl = *other._impl;
    return *this;
}
Metadata::~Metadata() = default;

bool Metadata::get(const FastString& key, FastString& value) const
{
    auto it = _impl->properties.find(key);
    if (it == _impl->properties.end())
        return false;
    value = it->second;
    return true;
}

void Metadata::set(const FastString& key, const FastString& value)
{
    _impl->values[key.toStdString()] = metadata::PropertyValue(value.toStdString());
    _impl->properties[key] = value;
}

void Metadata::remove(const FastString& key)
{
    _impl->values.erase(key.toStdString());
    _impl->properties.erase(key);
}

const metadata::PropertyValue* Metadata::value(const FastString& key) const
{
    const auto it = _impl->values.find(key.toStdString());
    return it == _impl->values.end() ? nullptr : &it->second;
}

void Metadata::setValue(const FastString& key, const metadata::PropertyValue& value)
{
    _impl->values[key.toStdString()] = value;
    _impl->properties[key] = FastString(value.joined());
}
const Metadata::PropertyMap& Metadata::properties() const { return _impl->properties; }
const metadata::PropertyMap& Metadata::values() const { return _impl->values; }
const std::vector<std::string>& Metadata::comments() const { return _impl->comments; }
void Metadata::setComments(const std::vector<std::string>& comments) { _impl->comments = comments; }
void Metadata::setColorProfile(const ColorProfilePtr& profile) { _impl->profile = profile; }

ColorProfilePtr Metadata::colorProfile() const
{
    auto it = _impl->properties.find(FastString("tiff:SamplesPerPixel"));
    if (it != _impl->properties.end() && std::atoi(it->second.toStdString().c_str()) == 1)
        return ColorProfilePtr();
    return _impl->profile;
}

const std::string& Metadata::leftOut() const
{
    return _impl->leftOut;
}

void Metadata::noteLeftOut(const std::string& what)
{
    ORU_LOG(debug::LogWarning, "Metadata read without %*") % what;
    _impl->leftOut += (_impl->leftOut.empty() ? "" : "; ") + what;
    _impl->leftOutBesidesXmpHelper += (_impl->leftOutBesidesXmpHelper.empty() ? "" : "; ") + what;
    _impl->leftOutOnlyByBounds = _impl->leftOutBesidesXmpHelperOnlyByBounds = false;
}

bool Metadata::leftOutSaid() const
{
    return _impl->leftOutSaid->load();
}

ReadLossNote::ReadLossNote(const std::string& input, const Metadata* metadata)
{
    if (!metadata || metadata->leftOut().empty())
        return;
    _note = "note: the metadata of " + input + " is carried without " +
            leftOutLeadIn(metadata->_impl->leftOutOnlyByBounds) + metadata->leftOut();
    _said = metadata->_impl->leftOutSaid;
}

ReadLossNote::ReadLossNote(ReadLossNote&& other) noexcept
    : _note(std::exchange(other._note, std::string())), _said(std::move(other._said))
{
}

ReadLossNote& ReadLossNote::operator=(ReadLossNote&& other) noexcept
{
    if (this != &other) {
        say();
        _note = std::exchange(other._note, std::string());
        _said = std::move(other._said);
    }
    return *this;
}

ReadLossNote::~ReadLossNote()
{
    say();
}

void ReadLossNote::say()
{
    if (!_note.empty() && !(_said && _said->load()))
        std::fprintf(stderr, "%s\n", _note.c_str());
    _note.clear();
}

bool Metadata::writeToFile(const FastString& path) const
{
    return writeProperties(*_impl, path, nullptr);
}

bool Metadata::writeToNewFile(const FastString& path, BytesLeftOut* leftOutOfXmp) const
{
    bool written = false;
    writeProperties(*_impl, path, &written, leftOutOfXmp);
    return written;
}

void noteBytesLeftOutOfXmp(const std::string& path, const Metadata::BytesLeftOut& leftOut,
                           const std::set<std::string>& keptWhole)
{
    if (leftOut.empty())
        return;
    auto list = [](const std::vector<std::string>& names) {
        std::string text;
        for (std::size_t i = 0; i < names.size(); ++i)
            text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
        return text;
    };
    std::vector<std::string> texts, whole;
    bool del = false;
    for (const auto& [name, bytes] : leftOut) {
        del = del || bytes.count(0x7F);
        std::string hex;
        for (unsigned char b : bytes) {
            char x[8];
            std::snprintf(x, sizeof x, "0x%02X", b);
            hex += (hex.empty() ? "" : ", ") + std::string(x);
        }
        texts.push_back(name + " (" + hex + ")");
        if (keptWhole.count(name))
            whole.push_back(name);
    }
    std::string note = "note: " + savedName(path) + " is written with " + list(texts) +
                       " in its XMP without the bytes XMP cannot carry";
    // XML carries DEL, the XMP toolkit does not: that is the cause to name.
    if (del)
        note += " (0x7F among them: XML carries it, but the XMP toolkit makes every DEL a space)";
    if (!whole.empty())
        note += whole.size() == texts.size()
                    ? "; its EXIF and IPTC blocks keep them as they were"
                    : "; its EXIF and IPTC blocks keep " + list(whole) + " as they were";
    std::fprintf(stderr, "%s\n", note.c_str());
}

namespace {
// "NAME cut to its first N of M bytes, NAME left out and ..."
std::string cutsInWords(const std::vector<metadata::ExifCut>& cuts)
{
    std::string what;
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        const metadata::ExifCut& c = cuts[i];
        what += (i == 0                 ? ""
                 : i + 1 == cuts.size() ? " and "
                                        : ", ") +
                c.name +
                (c.kept == 0 ? " left out"
                             : " cut to its first " + std::to_string(c.kept) + " of " +
                                   std::to_string(c.bytes) + " bytes");
    }
    return what;
}
} // namespace

void noteWrittenWithout(const std::string& path, const std::vector<std::pair<std::string, std::string>>& leftOut)
{
    if (leftOut.empty())
        return;
    std::string what;
    for (const auto& [name, why] : leftOut)
        what += (what.empty() ? "" : "; ") + name + " (" + why + ")";
    std::fprintf(stderr, "note: %s is written without %s\n", savedName(path).c_str(), what.c_str());
}

void noteCutInExifAndIptc(const std::string& path, const std::vector<metadata::ExifCut>& cutInExif,
                          const std::vector<metadata::ExifCut>& cutInIptc)
{
    if (cutInExif.empty() && cutInIptc.empty())
        return;
    std::string what;
    if (!cutInExif.empty())
        what = cutsInWords(cutInExif) + " in its EXIF block, which a JPEG holds in one segment of 64 KB";
    if (!cutInIptc.empty())
        what += (what.empty() ? "" : ", and with ") + cutsInWords(cutInIptc) +
                " in its IPTC record, which the XMP toolkit holds to each dataset's length";
    std::set<std::string> names;
    for (const auto* cuts : {&cutInExif, &cutInIptc})
        for (const metadata::ExifCut& c : *cuts)
            names.insert(c.name);
    std::fprintf(stderr, "note: %s is written with %s; its XMP keeps %s whole\n", savedName(path).c_str(),
                 what.c_str(), names.size() == 1 ? "it" : "them");
}

namespace
{
// The file's bytes for the parser, read a page at a time where the parser looks. A photograph's
// metadata sits in a few places (a TIFF's directory is often at the end, past all the pixels), so
// the pixels themselves are never read here. Pages read once are kept: the parser's cursors go back
// and forth between the directories and the values they point at.
class StreamPages : public binary_parse::PagedByteArray
{
public:
    StreamPages(filesystem::RandomAccessFile& file, uint64_t size) : _file(file), _size(size) {}

    uint64_t byteCount() const override { return _size; }
    uint64_t pageLength() const override { return kPageLength; }

    // A page the file cannot give in full comes back short, which the cursor reads as past the end.
    void fetchPage(uint64_t index, const uint8_t** begin, const uint8_t** end,
                   std::shared_ptr<void>* holder) const override
    {
        std::shared_ptr<std::vector<uint8_t>>& page = _pages[index];
        if (!page)
        {
            const uint64_t from = index * kPageLength;
            const uint64_t length = from < _size ? std::min(kPageLength, _size - from) : 0;
            page = std::make_shared<std::vector<uint8_t>>(size_t(length));
            uint64_t got = 0;
            if (length && _file.seek(int64_t(from), filesystem::RandomAccessFile::Begin))
                got = _file.read(length, page->data());
            page->resize(size_t(std::min(got, length)));
        }
        *begin = page->data();
        *end = page->data() + page->size();
        *holder = page;
    }

private:
    static constexpr uint64_t kPageLength = uint64_t(64) << 10;
    filesystem::RandomAccessFile& _file;
    uint64_t _size;
    mutable std::map<uint64_t, std::shared_ptr<std::vector<uint8_t>>> _pages;
};
} // namespace

bool readMetadataFromStream(Metadata& metadata, filesystem::RandomAccessFile& file)
{
    MetaDataParser parser;
    uint64_t size = 0;
    if (!file.size(&size))
        return false;
    if (size < 1)
        return true;
    // Declared before the cursor and the parser's use of it, which point into its pages.
    StreamPages pages(file, size);
    binary_parse::ByteArrayCursor cursor(pages);
    int code = 0;
    const bool read = commonRead(*metadata._impl, cursor, FastString(), parser, &code);
    // A file the parser knows that it cannot read has lost its metadata: said, not only logged.
    if (code != 0 && code != metadata::ParseUnknownType)
        metadata.noteLeftOut("all of it, as it cannot be read (" + parser.damageInWords(code) + ")");
    return read;
}

bool readMetadataFromByteArray(Metadata& metadata, binary_parse::ByteArrayCursor& bytes, const FastString& xmpPacket)
{
    MetaDataParser parser;
    return commonRead(*metadata._impl, bytes, xmpPacket, parser);
}

bool hasTiffExtension(const FastString& path) { return extensionIs(path, {".TIFF", ".TIF"}); }
bool hasJpegExtension(const FastString& path) { return extensionIs(path, {".JPG", ".JPEG"}); }

bool isTiffStream(filesystem::RandomAccessFile& file)
{
    static const uint8_t ii[] = {0x49, 0x49, 0x2A, 0x00}, mm[] = {0x4D, 0x4D, 0x00, 0x2A};
    return startsWith(file, ii, mm, 4);
}

bool isJpegStream(filesystem::RandomAccessFile& file)
{
    static const uint8_t sig[] = {0xFF, 0xD8, 0xFF};
    return startsWith(file, sig, nullptr, 3);
}

bool isPngStream(filesystem::RandomAccessFile& file)
{
    static const uint8_t sig[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    return startsWith(file, sig, nullptr, 8);
}

} // namespace oru::imgio
