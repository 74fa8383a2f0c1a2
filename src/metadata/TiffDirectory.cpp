/*
 * Stores where each entry's value lies and decodes it only when asked. The parser sets the byte
 * order and data cursor first, then adds entries; a typed getter looks up the entry, checks its
 * TIFF type, fetches the bytes through valueBytes and decodes them. Getters return false for a
 * missing tag, an unaccepted type or too few bytes, and the singular ones build on the plural
 * ones.
 */
#include "metadata/MetaDataParser.h"

// A read TIFF directory: its entries' values by tag, decoded in the file's byte order.

#include "metadata/MetaDataParserInternal.h"

namespace oru::metadata {

using parser_internal::decodeU16;
using parser_internal::decodeU32;

// The position is absolute, counted as _data.position() is, not from the directory's start. A
// repeated tag replaces the earlier entry but is listed again in _tagOrder, so that list can hold
// duplicates.
void TiffDirectory::addEntry(uint32_t tag, uint32_t type, uint32_t count, uint64_t position, uint64_t length)
{
    _entries[tag] = TiffEntry{type, count, position, length};
    _tagOrder.push_back(tag);
}

void TiffDirectory::addSubDirectories(const std::vector<TiffDirectory>& dirs)
{
    _subDirectories.insert(_subDirectories.end(), dirs.begin(), dirs.end());
}

// The pointer leads into this directory's own storage and must not outlive it.
const TiffEntry* TiffDirectory::entry(uint32_t tag) const
{
    auto it = _entries.find(tag);
    return it == _entries.end() ? nullptr : &it->second;
}

std::vector<uint8_t> TiffDirectory::valueBytes(const TiffEntry& e) const
{
    // Positions are unsigned, so without this test a value before the cursor would wrap to a huge
    // offset. With _data at 100, a value at 130 is read 30 bytes on. Callers must compare the size
    // they get, since the result can be shorter than the entry's length.
    if (e.valuePosition < _data.position())
        return {};
    binary_parse::ByteArrayCursor c = _data + (e.valuePosition - _data.position());
    return c.extractBytes(0, e.length);
}

// Accepts BYTE (1) and UNDEFINED (7), and leaves out untouched on failure.
bool TiffDirectory::bytesOf(uint32_t tag, std::vector<uint8_t>& out) const
{
    const TiffEntry* e = entry(tag);
    if (!e || (e->type != 1 && e->type != 7))
        return false;
    std::vector<uint8_t> bytes = valueBytes(*e);
    if (bytes.size() != e->length)
        return false;
    out = std::move(bytes);
    return true;
}

// Takes ASCII (2) only. The whole value is copied, terminating zero included: "ab" stored in three
// bytes gives a string of size 3.
bool TiffDirectory::textOf(uint32_t tag, std::string& out) const
{
    const TiffEntry* e = entry(tag);
    if (!e || e->type != 2)
        return false;
    std::vector<uint8_t> bytes = valueBytes(*e);
    if (bytes.size() != e->length)
        return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

bool TiffDirectory::unsignedValues(uint32_t tag, std::vector<uint32_t>& out) const
{
    const TiffEntry* e = entry(tag);
    if (!e || (e->type != 3 && e->type != 4))
        return false;
    size_t size = e->type == 3 ? 2 : 4;
    const std::vector<uint8_t> bytes = valueBytes(*e);
    // The count, not the stored length, drives the loop below, so it is the count that must fit:
    // three SHORTs need 6 bytes. A count of zero succeeds with an empty list.
    if (bytes.size() < size_t(e->count) * size)
        return false;
    out.clear();
    for (uint32_t i = 0; i < e->count; ++i)
        out.push_back(size == 2 ? decodeU16(&bytes[i * 2], _bigEndian)
                                : decodeU32(&bytes[i * 4], _bigEndian));
    return true;
}

bool TiffDirectory::unsignedValue(uint32_t tag, uint32_t& out) const
{
    std::vector<uint32_t> v;
    // Exactly one value is required; an entry with none or several is refused rather than cut to
    // its first.
    if (!unsignedValues(tag, v) || v.size() != 1)
        return false;
    out = v[0];
    return true;
}

bool TiffDirectory::unsignedRationals(uint32_t tag, std::vector<std::pair<uint32_t, uint32_t>>& out) const
{
    const TiffEntry* e = entry(tag);
    if (!e)
        return false;
    // From here on a failure leaves out cleared or partly filled, so callers must not use it after
    // false.
    out.clear();
    if (e->type == 3 || e->type == 4)
    {
        std::vector<uint32_t> v;
        if (!unsignedValues(tag, v))
            return false;
        // Integers become fractions over 1, so a SHORT of 72 reads as 72/1.
        for (uint32_t x : v)
            out.emplace_back(x, 1);
        return true;
    }
    if (e->type != 5)
        return false;
    const std::vector<uint8_t> bytes = valueBytes(*e);
    if (bytes.size() < size_t(e->count) * 8)
        return false;
    for (uint32_t i = 0; i < e->count; ++i)
    {
        uint32_t d = decodeU32(&bytes[i * 8 + 4], _bigEndian);
        // One zero denominator rejects the whole entry, which spares callers a check before
        // dividing.
        if (d == 0)
            return false;
        out.emplace_back(decodeU32(&bytes[i * 8], _bigEndian), d);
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

bool TiffDirectory::signedRationals(uint32_t tag, std::vector<std::pair<int32_t, int32_t>>& out) const
{
    const TiffEntry* e = entry(tag);
    if (!e)
        return false;
    out.clear();
    // Bytes per value for SSHORT, SLONG and SRATIONAL; 0 marks any other type, unsigned ones
    // included, as refused.
    size_t size = e->type == 8 ? 2 : e->type == 9 ? 4 : e->type == 10 ? 8 : 0;
    if (size == 0)
        return false;
    const std::vector<uint8_t> bytes = valueBytes(*e);
    if (bytes.size() < size_t(e->count) * size)
        return false;
    for (uint32_t i = 0; i < e->count; ++i)
    {
        const uint8_t* b = &bytes[i * size];
        // The cast to int16_t comes before widening to keep the sign: 0xFFFF becomes -1, not
        // 65535.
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

// Reads no bytes; it reports the absolute place of a value whose type matches exactly.
bool TiffDirectory::valueLocation(uint32_t tag, uint32_t type, uint64_t& position, uint64_t& length) const
{
    const TiffEntry* e = entry(tag);
    if (!e || e->type != type)
        return false;
    position = e->valuePosition;
    length = e->length;
    return true;
}

} // namespace oru::metadata
