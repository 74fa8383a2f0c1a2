#pragma once

// Bounds-checked cursors over untrusted metadata bytes. A read outside the block never touches
// memory: it yields 0 and leaves a sticky status, so readers can check once after a sequence.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace oru::binary_parse {

class PagedByteArray
{
public:
    virtual ~PagedByteArray() = default;
    virtual uint64_t byteCount() const = 0;
    virtual uint64_t pageLength() const = 0;
    virtual void fetchPage(uint64_t index, const uint8_t** begin, const uint8_t** end,
                           std::shared_ptr<void>* holder) const = 0;
};

enum CursorStatus : int32_t
{
    CursorOk = 0,
    CursorError = 1,
    CursorPastEnd = 2,
    CursorBeforeStart = 3,
};

class ByteArrayCursor
{
public:
    ByteArrayCursor() = default;
    ByteArrayCursor(const void* data, uint64_t length);
    // The caller keeps owning the array and keeps it alive while cursors exist.
    explicit ByteArrayCursor(const PagedByteArray& array);

    ByteArrayCursor operator+(uint64_t n) const;
    ByteArrayCursor operator-(uint64_t n) const;
    ByteArrayCursor operator++(int);
    ByteArrayCursor subCursor(uint64_t offset, uint64_t length);
    bool operator==(const ByteArrayCursor& o) const { return _array == o._array && _position == o._position; }
    bool operator!=(const ByteArrayCursor& o) const { return !(*this == o); }

    CursorStatus status() const { return _status; }
    bool ok() const { return _status == CursorOk; }
    uint64_t position() const { return _position; }
    uint64_t bytesLeft() const;
    uint64_t subOffset() const { return _position > _rangeBegin ? _position - _rangeBegin : 0; }

    uint8_t byteAt(uint64_t i);
    std::vector<uint8_t> extractBytes(uint64_t offset, uint64_t length);
    std::string substring(uint64_t offset, uint64_t length);
    int compareText(const char* text);
    int compareWith(ByteArrayCursor& other, uint64_t length);
    uint64_t zeroTerminatedLength() const;

    // Reads at an absolute offset; the primitive every access goes through.
    bool byteAtAbsolute(uint64_t p, uint8_t* out);
    void setStatus(CursorStatus s) { _status = s; }

private:
    void loadPageFor(uint64_t p);
    // Copies count bytes starting at absolute offset p; false and CursorPastEnd when one fails.
    bool copyOut(uint64_t p, uint64_t count, uint8_t* dst);

    std::shared_ptr<const PagedByteArray> _array;
    std::shared_ptr<void> _pageHolder;
    const uint8_t* _pageData = nullptr;
    uint64_t _position = 0;
    uint64_t _rangeBegin = 0;
    uint64_t _rangeEnd = 0;
    uint64_t _pageBegin = 0;
    uint64_t _pageLength = 0;
    CursorStatus _status = CursorError;
};

uint16_t readU16(ByteArrayCursor& c, bool bigEndian, CursorStatus* status = nullptr);
uint32_t readU32(ByteArrayCursor& c, bool bigEndian, CursorStatus* status = nullptr);
int16_t readS16(ByteArrayCursor& c, bool bigEndian, CursorStatus* status);
int32_t readS32(ByteArrayCursor& c, bool bigEndian, CursorStatus* status);
// IEEE values in the machine's little-endian order, as they are stored.
bool readFloat(ByteArrayCursor& c, float* out);
bool readDouble(ByteArrayCursor& c, double* out);

} // namespace oru::binary_parse
