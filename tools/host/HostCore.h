#pragma once
// The stand-in image editor's host: one RGB document (8 or 16 bits, 16-bit samples 0..32768) with
// an optional transparency plane and selection mask, served to a filter through the filter record
// tile by tile; host memory blocks, action descriptors, properties and suites. Every value that a
// filter hands in (rectangles, planes, handles, descriptor data) is checked: a bad one is refused
// with an error code, never followed out of bounds. One host serves at a time; it lives on the
// host thread, which is the thread that runs the filter's calls.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "math/Rect.h"
#include "platform/host/HostInterface.h"

namespace oru::hostapp {

namespace host = platform::host;

struct DescriptorEntry
{
    std::uint32_t key = 0;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> payload; // 'long': 4 bytes little-endian; 'doub': 8; 'TEXT': the text's bytes

    static DescriptorEntry integer(std::uint32_t key, std::int32_t value);
    static DescriptorEntry text(std::uint32_t key, const std::string& bytes);
    std::int32_t asInteger() const;
    std::string asText() const { return std::string(payload.begin(), payload.end()); }
};

// Leaves bytes it makes unset: a document about to be filled whole is not cleared first.
template <class T> struct DefaultInitAllocator : std::allocator<T>
{
    template <class U> struct rebind
    {
        using other = DefaultInitAllocator<U>;
    };
    DefaultInitAllocator() = default;
    template <class U> DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... A> void construct(U* p, A&&... a)
    {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};

class HostCore
{
public:
    using Pixels = std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>>;
    // For a document that the caller fills whole at once: its pixels are left unset.
    struct Unfilled
    {
    };
    struct Options
    {
        bool bigDocument = true;   // offer the 32-bit coordinate block
        bool planarInput = false;  // hand the input out plane after plane
        bool photoshopHost = true; // signature, descriptor parameters, alternate layouts
    };

    HostCore(int width, int height, int bytesPerChannel, bool transparency, const Options& options);
    HostCore(int width, int height, int bytesPerChannel, bool transparency);
    HostCore(int width, int height, int bytesPerChannel, bool transparency, const Options& options, Unfilled);
    ~HostCore();
    HostCore(const HostCore&) = delete;
    HostCore& operator=(const HostCore&) = delete;

    host::FilterRecord* record() { return &_record; }

    // Document.
    int width() const { return _width; }
    int height() const { return _height; }
    int bytesPerChannel() const { return _bytes; }
    int planes() const { return _planes; }
    // Interleaved samples: planes per pixel, bytesPerChannel each.
    Pixels& pixels() { return _pixels; }
    std::uint8_t* pixel(int x, int y)
    {
        return _pixels.data() + (std::size_t(y) * _width + x) * _planes * _bytes;
    }
    std::uint16_t sample16(int x, int y, int plane) const;
    void setSample16(int x, int y, int plane, std::uint16_t v);
    void setSelectionMask(std::vector<std::uint8_t> mask); // width * height bytes; empty removes it
    void setFilterRect(const math::Recti& rect);
    math::Recti filterRect() const { return _filterRect; }
    void setIccProfile(const std::vector<std::uint8_t>& bytes);

    // Writes a pending output buffer into the document, as the host does after the last call.
    void commitOutput();

    // Properties: a simple value or bytes under (key, index).
    void setSimpleProperty(std::uint32_t key, std::int32_t index, std::intptr_t value);
    void setComplexProperty(std::uint32_t key, std::int32_t index, std::vector<std::uint8_t> bytes);
    std::map<std::pair<std::uint32_t, std::int32_t>, std::intptr_t> setProperties() const
    {
        return _setProperties;
    }

    // Descriptors: what the filter is handed, and what it left.
    void setDescriptor(const std::vector<DescriptorEntry>& entries);
    std::vector<DescriptorEntry> descriptor() const;
    // The descriptor in its stored form, for recording an action and playing it back; false when
    // the bytes are no descriptor.
    std::vector<std::uint8_t> descriptorBytes() const;
    bool setDescriptorBytes(const std::vector<std::uint8_t>& bytes);
    void setPlayInfo(std::int16_t playInfo) { _descriptorParams.playInfo = playInfo; }

    // Suites: a table under (name, version); the host's own progress and text suites are there.
    void addSuite(const std::string& name, std::int32_t version, const void* table);
    void removeSuite(const std::string& name, std::int32_t version);
    int acquiredSuites() const { return _acquired; }

    // What the host's action suites and feature suite answer.
    void setSmartObject(bool smart) { _smartObject = smart; }
    void setFeatures(std::set<std::string> features) { _features = std::move(features); }

    // Checks and counters for tests and the program's report.
    int advanceCalls() const { return _advanceCalls; }
    int progressCalls() const { return _progressCalls; }
    const std::vector<std::string>& progressTexts() const { return _progressTexts; }
    std::vector<std::thread::id> advanceThreads() const { return _advanceThreads; }
    // The output rectangle of every call that asked for one, in document coordinates.
    const std::vector<math::Recti>& outRects() const { return _outRects; }
    // Called with the fraction done (0 to 1) at each progress report of the filter.
    void onProgress(std::function<void(double)> call) { _onProgress = std::move(call); }
    // The n-th advance-state call (1-based) answers this code; 0 switches it off.
    void failAdvanceAt(int n, std::int16_t code) { _failAt = n, _failCode = code; }
    void setAbort(std::uint8_t value) { _abort = value; }
    std::size_t liveHandles() const { return _handles.size(); }
    host::Handle newHandleFor(const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> handleBytes(host::Handle h) const;

    // Runs job on a thread of its own while this thread serves the calls it hands over; rethrows
    // the job's exception here.
    static void runServingHostCalls(const std::function<void()>& job);

    // The host in charge of the filter calls; null when none.
    static HostCore* current();

private:
    friend struct HostProcs;
    friend struct ActionProcs;
    struct Block
    {
        std::vector<char> bytes;
        int locks = 0;
    };
    struct ReadTokenData;
    struct WriteTokenData;

    bool validHandle(host::Handle h) const;
    Block* block(host::Handle h) const;
    host::Handle allocate(std::int32_t size);
    void dispose(host::Handle h);
    std::int16_t advance();
    math::Recti rectFromRecord(int which) const; // 0 in, 1 out, 2 mask
    bool validRect(const math::Recti& r) const;
    bool validPlanes(int lo, int hi) const { return lo >= 0 && lo <= hi && hi < _planes; }
    std::vector<DescriptorEntry> parseDescriptor(host::Handle h, bool* ok) const;
    host::Handle serialise(const std::vector<DescriptorEntry>& entries);

    Options _options;
    int _width, _height, _bytes, _planes;
    Pixels _pixels;
    std::vector<std::uint8_t> _mask;
    math::Recti _filterRect;

    host::FilterRecord _record{};
    host::BigDocumentStruct _big{};
    host::PlatformData _platform{};
    host::HandleProcs _handleProcs{};
    host::PropertyProcs _propertyProcs{};
    host::ReadDescriptorProcs _readProcs{};
    host::WriteDescriptorProcs _writeProcs{};
    host::PIDescriptorParameters _descriptorParams{};
    host::BasicSuite _basic{};
    char _errorText[512]{};

    std::vector<std::uint8_t> _inBuffer, _outBuffer, _maskBuffer;
    math::Recti _pendingOut;
    int _pendingLo = 0, _pendingHi = -1;

    std::set<host::Handle> _handles;
    host::Handle _icc = nullptr;
    std::map<std::pair<std::uint32_t, std::int32_t>, std::intptr_t> _simple;
    std::map<std::pair<std::uint32_t, std::int32_t>, std::vector<std::uint8_t>> _complex;
    std::map<std::pair<std::uint32_t, std::int32_t>, std::intptr_t> _setProperties;
    std::map<std::pair<std::string, std::int32_t>, const void*> _suites;
    int _acquired = 0;
    std::set<ReadTokenData*> _readTokens;
    std::set<WriteTokenData*> _writeTokens;

    bool _smartObject = false;
    std::set<std::string> _features;
    std::set<void*> _actionObjects;

    int _advanceCalls = 0;
    int _progressCalls = 0;
    std::vector<std::string> _progressTexts;
    std::vector<std::thread::id> _advanceThreads;
    std::vector<math::Recti> _outRects;
    std::function<void(double)> _onProgress;
    int _failAt = 0;
    std::int16_t _failCode = 0;
    std::uint8_t _abort = 0;
};

} // namespace oru::hostapp
