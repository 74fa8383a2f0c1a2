#include "imgio/Metadata.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "exception/Exception.h"
#include "filesystem/FSOperations.h"
#include "filesystem/RandomAccessFile.h"
#include "imgio/ByteArrayCursor.h"
#include "imgio/MetaDataParser.h"
#include "imgio/ProfileLookup.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <memory>
#include <new>
#include <vector>

namespace oru::imgio {

struct Metadata::Impl
{
    PropertyMap properties;
    ColorProfilePtr profile;
};

namespace {

std::atomic<uint64_t> g_toolkitStarts{0};

// Keeps the XMP toolkit running while any metadata parser exists.
class XmpToolkitGuard
{
public:
    XmpToolkitGuard()
    {
        metadata::MetaDataParser::startToolkit();
        g_toolkitStarts.fetch_add(1);
    }
    ~XmpToolkitGuard() { metadata::MetaDataParser::stopToolkit(); }
};

std::mutex g_guardMutex;
std::weak_ptr<XmpToolkitGuard> g_currentGuard;

class MetaDataParser : public metadata::MetaDataParser
{
public:
    MetaDataParser()
    {
        std::lock_guard<std::mutex> lock(g_guardMutex);
        _guard = g_currentGuard.lock();
        if (!_guard)
        {
            _guard = std::make_shared<XmpToolkitGuard>();
            g_currentGuard = _guard;
        }
    }
    ~MetaDataParser() override
    {
        // The last release stops the toolkit, still under the lock.
        std::lock_guard<std::mutex> lock(g_guardMutex);
        _guard.reset();
    }

private:
    std::shared_ptr<XmpToolkitGuard> _guard;
};

bool commonRead(Metadata::PropertyMap& map, ColorProfilePtr& profile, binary_parse::ByteArrayCursor& bytes,
                const FastString& xmpPacket, metadata::MetaDataParser& parser)
{
    int code = parser.parse(bytes);
    if (code != 0)
    {
        ORU_LOG(4, "Error while parsing metadata. Errorcode: '%*'") % code;
        ORU_ASSERT(false);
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
    for (const auto& [name, value] : parser.properties())
        map[FastString(name)] = FastString(value);
    profile = found;
    return true;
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

void Metadata::set(const FastString& key, const FastString& value) { _impl->properties[key] = value; }
void Metadata::remove(const FastString& key) { _impl->properties.erase(key); }
const Metadata::PropertyMap& Metadata::properties() const { return _impl->properties; }
void Metadata::setColorProfile(const ColorProfilePtr& profile) { _impl->profile = profile; }

ColorProfilePtr Metadata::colorProfile() const
{
    auto it = _impl->properties.find(FastString("tiff:SamplesPerPixel"));
    if (it != _impl->properties.end() && std::atoi(it->second.toStdString().c_str()) == 1)
        return ColorProfilePtr();
    return _impl->profile;
}

bool Metadata::writeToFile(const FastString& path) const
{
    MetaDataParser parser;
    metadata::PropertyMap map;
    for (const auto& [k, v] : _impl->properties)
        map.emplace(k.toStdString(), v.toStdString());
    std::string zeroTerminated = path.toStdString();
    return parser.writeXmpToFile(map, zeroTerminated.c_str(), false);
}

namespace
{
// A whole file's bytes for the parser. Photographs run to hundreds of megabytes: the pages are
// mapped (as huge pages where allowed) and populated in one call, as faulting them in one by one
// during the read costs several times the read itself. Not zeroed beforehand, as the read fills all of it.
class WholeFileBuffer
{
public:
    explicit WholeFileBuffer(uint64_t size) : _size(size)
    {
        if (size >= kMapFrom && size <= SIZE_MAX)
        {
            void* p = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p != MAP_FAILED)
            {
                // Huge pages where the system allows them; both calls are hints and may fail.
                madvise(p, size_t(size), MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
                madvise(p, size_t(size), MADV_POPULATE_WRITE);
#endif
                _data = static_cast<uint8_t*>(p);
                _mapped = true;
                return;
            }
        }
        if (size <= SIZE_MAX)
            _data = new (std::nothrow) uint8_t[size_t(size)];
    }
    ~WholeFileBuffer()
    {
        if (_mapped)
            munmap(_data, size_t(_size));
        else
            delete[] _data;
    }
    WholeFileBuffer(const WholeFileBuffer&) = delete;
    WholeFileBuffer& operator=(const WholeFileBuffer&) = delete;
    uint8_t* get() const { return _data; }

private:
    static constexpr uint64_t kMapFrom = uint64_t(1) << 20;
    uint8_t* _data = nullptr;
    uint64_t _size;
    bool _mapped = false;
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
    if (!file.seek(0, 0))
        return false;
    WholeFileBuffer buffer(size);
    if (!buffer.get())
    {
        ORU_LOG(4, "Out of memory in metadata loading");
        return false;
    }
    if (file.read(size, buffer.get()) != size)
        return false;
    binary_parse::ByteArrayCursor cursor(buffer.get(), size);
    return commonRead(metadata._impl->properties, metadata._impl->profile, cursor, FastString(), parser);
}

bool readMetadataFromByteArray(Metadata& metadata, binary_parse::ByteArrayCursor& bytes, const FastString& xmpPacket)
{
    MetaDataParser parser;
    return commonRead(metadata._impl->properties, metadata._impl->profile, bytes, xmpPacket, parser);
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

uint64_t xmpToolkitStartCount() { return g_toolkitStarts.load(); }

} // namespace oru::imgio
