/*
 * Reads bytes, strings and numbers from a block that is delivered page by page. A cursor holds a
 * position, a range and a window onto the page fetched last, all as offsets from the start of the
 * whole array, so a sub-cursor shares its parent's numbering. byteAtAbsolute serves a byte from
 * the window or has loadPageFor move it, and copyOut takes whole runs. The window must stay
 * clipped to the range, because the fast path checks nothing else. A status other than CursorOk
 * stops further byte reads.
 */
#include "binary_parse/ByteArrayCursor.h"

#include <algorithm>
#include <cstring>

namespace oru::binary_parse {

namespace {

// Presents a plain memory block as a single page. The bytes are not copied, so they must outlive
// the cursors that read them.
class MemoryPagedByteArray : public PagedByteArray
{
public:
    MemoryPagedByteArray(const uint8_t* data, uint64_t length) : _data(data), _length(length) {}
    uint64_t byteCount() const override { return _length; }
    uint64_t pageLength() const override { return _length; }
    void fetchPage(uint64_t, const uint8_t** begin, const uint8_t** end, std::shared_ptr<void>* holder) const override
    {
        *begin = _data;
        *end = _data + _length;
        holder->reset();
    }

private:
    const uint8_t* _data;
    uint64_t _length;
};

// A deleter that does nothing: the shared_ptr refers to the caller's array without owning it.
struct NullFunctor
{
    void operator()(const PagedByteArray*) const {}
};

} // namespace

ByteArrayCursor::ByteArrayCursor(const void* data, uint64_t length)
    : _array(std::make_shared<MemoryPagedByteArray>(static_cast<const uint8_t*>(data), length)),
      _rangeEnd(length), _status(data ? CursorOk : CursorError)
{
}

ByteArrayCursor::ByteArrayCursor(const PagedByteArray& array)
    : _array(&array, NullFunctor()), _rangeEnd(array.byteCount()), _status(CursorOk)
{
}

uint64_t ByteArrayCursor::bytesLeft() const
{
    // A failed cursor has nothing left, so the size checks built on this refuse every non-empty
    // read.
    if (_status != CursorOk || _position > _rangeEnd)
        return 0;
    return _rangeEnd - _position;
}

ByteArrayCursor ByteArrayCursor::operator+(uint64_t n) const
{
    ByteArrayCursor c(*this);
    // Landing exactly on the range end is allowed: with 4 bytes left, + 4 succeeds, while + 5
    // keeps the position and sets CursorPastEnd.
    if (c.bytesLeft() < n)
        c._status = CursorPastEnd;
    else
        c._position += n;
    return c;
}

ByteArrayCursor ByteArrayCursor::operator-(uint64_t n) const
{
    ByteArrayCursor c(*this);
    // With a position below the range start the subtraction wraps to a huge number and can pass
    // the first test; the second catches that.
    if (c._position - c._rangeBegin < n || c._position < c._rangeBegin)
        c._status = CursorBeforeStart;
    else
        c._position -= n;
    return c;
}

ByteArrayCursor ByteArrayCursor::operator++(int)
{
    ByteArrayCursor before(*this);
    if (_position < _rangeEnd)
        ++_position;
    else
        _status = CursorPastEnd;
    return before;
}

ByteArrayCursor ByteArrayCursor::subCursor(uint64_t offset, uint64_t length)
{
    ByteArrayCursor c = *this + offset;
    if (c._status != CursorOk || c.bytesLeft() < length)
    {
        // The parent is marked as well as the result, whose default status is also CursorError.
        _status = CursorError;
        return ByteArrayCursor();
    }
    c._rangeBegin = c._position;
    c._rangeEnd = c._position + length;
    // Clip the page window to the new range.
    if (c._pageLength != 0)
    {
        // With a page window of 0 to 256 and a new range of 100 to 150, the front clip leaves 100
        // to 256 and the end clip then shortens the window to 50 bytes.
        if (c._pageBegin < c._rangeBegin)
        {
            uint64_t k = std::min(c._pageLength, c._rangeBegin - c._pageBegin);
            c._pageData += k;
            c._pageBegin += k;
            c._pageLength -= k;
        }
        if (c._pageBegin + c._pageLength > c._rangeEnd)
            c._pageLength = c._rangeEnd > c._pageBegin ? std::min(c._pageLength, c._rangeEnd - c._pageBegin) : 0;
    }
    return c;
}

void ByteArrayCursor::loadPageFor(uint64_t p)
{
    uint64_t count = _array->byteCount();
    uint64_t pageLen = _array->pageLength();
    // Failure is signalled by leaving the window unchanged; byteAtAbsolute repeats its window test
    // afterwards. This check also keeps the division and count - 1 below valid for an empty array.
    if (p >= count || pageLen == 0)
        return;
    uint64_t index = p / pageLen;
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    std::shared_ptr<void> holder;
    _array->fetchPage(index, &begin, &end, &holder);
    // Only the last page may be short: 1000 bytes in pages of 256 end with page 3, which must hold
    // 1000 - 768 = 232 bytes. A page of another size is refused.
    uint64_t expected = index == (count - 1) / pageLen ? count - index * pageLen : pageLen;
    if (!begin || end < begin || uint64_t(end - begin) != expected)
        return;
    _pageHolder = std::move(holder);
    _pageData = begin;
    _pageBegin = index * pageLen;
    _pageLength = uint64_t(end - begin);
    if (_pageBegin < _rangeBegin)
    {
        uint64_t k = std::min(_pageLength, _rangeBegin - _pageBegin);
        _pageData += k;
        _pageBegin += k;
        _pageLength -= k;
    }
    if (_pageBegin + _pageLength > _rangeEnd)
        _pageLength = _rangeEnd > _pageBegin ? std::min(_pageLength, _rangeEnd - _pageBegin) : 0;
}

bool ByteArrayCursor::byteAtAbsolute(uint64_t p, uint8_t* out)
{
    if (_status != CursorOk)
        return false;
    // One unsigned comparison tests both ends, since p below _pageBegin wraps to a huge
    // difference. With no page loaded, _pageLength is 0 and the test fails.
    if (p - _pageBegin < _pageLength)
    {
        *out = _pageData[p - _pageBegin];
        return true;
    }
    if (p >= _rangeBegin && p < _rangeEnd)
    {
        loadPageFor(p);
        if (p - _pageBegin < _pageLength)
        {
            *out = _pageData[p - _pageBegin];
            return true;
        }
    }
    _status = CursorPastEnd;
    return false;
}

bool ByteArrayCursor::copyOut(uint64_t p, uint64_t count, uint8_t* dst)
{
    for (uint64_t i = 0; i < count; ++i)
    {
        // Within the current page a whole run is copied at once.
        if (_status == CursorOk && (p + i) - _pageBegin < _pageLength)
        {
            uint64_t inPage = std::min(count - i, _pageLength - ((p + i) - _pageBegin));
            std::memcpy(dst + i, _pageData + ((p + i) - _pageBegin), inPage);
            // The loop's own ++i adds the last one.
            i += inPage - 1;
            continue;
        }
        if (!byteAtAbsolute(p + i, dst + i))
        {
            std::memset(dst + i, 0, count - i);
            return false;
        }
    }
    return true;
}

uint8_t ByteArrayCursor::byteAt(uint64_t i)
{
    uint8_t b = 0;
    // The sum wrapped past 64 bits; unchecked, a huge i would address a byte before the position.
    if (_position + i < _position)
    {
        if (_status == CursorOk)
            _status = CursorPastEnd;
        return 0;
    }
    if (!byteAtAbsolute(_position + i, &b))
    {
        if (_status == CursorOk)
            _status = CursorPastEnd;
        return 0;
    }
    return b;
}

std::vector<uint8_t> ByteArrayCursor::extractBytes(uint64_t offset, uint64_t length)
{
    std::vector<uint8_t> out;
    // The first test catches a wrapped sum. Checking before the resize keeps a length larger than
    // the data from causing a huge allocation.
    if (offset + length < offset || bytesLeft() < offset + length)
    {
        _status = CursorPastEnd;
        return out;
    }
    out.resize(length);
    if (length && !copyOut(_position + offset, length, out.data()))
    {
        out.clear();
        _status = CursorPastEnd;
    }
    return out;
}

std::string ByteArrayCursor::substring(uint64_t offset, uint64_t length)
{
    std::vector<uint8_t> v = extractBytes(offset, length);
    return std::string(v.begin(), v.end());
}

// Compares without moving the position. Too few bytes left gives -1 and also sets CursorPastEnd,
// which blocks later byte reads until the status is reset.
int ByteArrayCursor::compareText(const char* text)
{
    size_t n = std::strlen(text);
    std::vector<uint8_t> v = extractBytes(0, n);
    if (_status != CursorOk)
        return -1;
    return n ? std::memcmp(v.data(), text, n) : 0;
}

int ByteArrayCursor::compareWith(ByteArrayCursor& other, uint64_t length)
{
    std::vector<uint8_t> a = extractBytes(0, length);
    std::vector<uint8_t> b = other.extractBytes(0, length);
    if (_status != CursorOk || other._status != CursorOk)
        return -1;
    return length ? std::memcmp(a.data(), b.data(), length) : 0;
}

uint64_t ByteArrayCursor::zeroTerminatedLength() const
{
    // Searches on a copy, so reaching the range end without a zero leaves this cursor's status
    // alone; the count then stops there.
    ByteArrayCursor c(*this);
    uint64_t n = 0;
    uint8_t b = 0;
    while (c.byteAtAbsolute(c._position + n, &b) && b != 0)
        ++n;
    return n;
}

namespace {

// Reads at the position without advancing it. Too few bytes is reported only through status, where
// an earlier error is kept; the cursor's own status stays as it was.
template <int N>
bool readRaw(ByteArrayCursor& c, uint8_t (&bytes)[N], CursorStatus* status)
{
    if (c.bytesLeft() < N)
    {
        if (status && *status == CursorOk)
            *status = CursorError;
        return false;
    }
    for (int i = 0; i < N; ++i)
        if (!c.byteAtAbsolute(c.position() + i, &bytes[i]))
        {
            // A page that cannot be fetched: missing bytes count as 0.
            for (int j = i; j < N; ++j)
                bytes[j] = 0;
            // The function still returns true, so the value is built from the bytes that arrived:
            // a big-endian readU16 that got only 0x12 gives 0x1200. The failure shows in the
            // cursor's status, not in the status argument.
            c.setStatus(CursorPastEnd);
            break;
        }
    return true;
}

} // namespace

uint16_t readU16(ByteArrayCursor& c, bool bigEndian, CursorStatus* status)
{
    uint8_t b[2];
    if (!readRaw(c, b, status))
        return 0;
    return bigEndian ? uint16_t(b[0] << 8 | b[1]) : uint16_t(b[1] << 8 | b[0]);
}

uint32_t readU32(ByteArrayCursor& c, bool bigEndian, CursorStatus* status)
{
    uint8_t b[4];
    if (!readRaw(c, b, status))
        return 0;
    if (bigEndian)
        return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    return uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
}

int16_t readS16(ByteArrayCursor& c, bool bigEndian, CursorStatus* status)
{
    uint16_t v = readU16(c, bigEndian, status);
    // status is dereferenced, so unlike in readU16 it must not be null. An error left in it by an
    // earlier read also turns this result into 0.
    return *status != CursorOk ? 0 : static_cast<int16_t>(v);
}

int32_t readS32(ByteArrayCursor& c, bool bigEndian, CursorStatus* status)
{
    uint32_t v = readU32(c, bigEndian, status);
    return *status != CursorOk ? 0 : static_cast<int32_t>(v);
}

bool readFloat(ByteArrayCursor& c, float* out)
{
    uint8_t b[4] = {};
    for (int i = 0; i < 4; ++i)
        if (!c.byteAtAbsolute(c.position() + i, &b[i]))
        {
            // A partly read value is dropped and replaced by 0, where readRaw would keep the bytes
            // it got.
            c.setStatus(CursorPastEnd);
            *out = 0;
            return false;
        }
    std::memcpy(out, b, 4);
    return true;
}

bool readDouble(ByteArrayCursor& c, double* out)
{
    uint8_t b[8] = {};
    for (int i = 0; i < 8; ++i)
        if (!c.byteAtAbsolute(c.position() + i, &b[i]))
        {
            c.setStatus(CursorPastEnd);
            *out = 0;
            return false;
        }
    std::memcpy(out, b, 8);
    return true;
}

} // namespace oru::binary_parse
