/*
 * Turns descriptor entries into one flat byte block held in a host handle, and back. Setting a
 * descriptor serialises the entries into a new block that the descriptor parameters point to;
 * reading parses that block afresh on each call, so whatever block the record then points to is
 * what is read. Stored bytes take the same path, but must parse in full before they replace the
 * current descriptor.
 */
#include "HostCore.h"

#include <utility>

namespace oru::hostapp {

namespace {

// The descriptor block: entries of key, type and length (32-bit little-endian each), then the payload.
void putU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    // Shifting fixes the byte order whatever the machine: 258 is stored as 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}
std::uint32_t getU32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

} // namespace

DescriptorEntry DescriptorEntry::integer(std::uint32_t key, std::int32_t value)
{
    DescriptorEntry e;
    e.key = key;
    e.type = host::typeInteger;
    putU32(e.payload, std::uint32_t(value));
    return e;
}

DescriptorEntry DescriptorEntry::text(std::uint32_t key, const std::string& bytes)
{
    DescriptorEntry e;
    e.key = key;
    e.type = host::typeText;
    e.payload.assign(bytes.begin(), bytes.end());
    return e;
}

std::int32_t DescriptorEntry::asInteger() const
{
    // The type is not consulted; a payload of another size reads as 0, just like a stored zero.
    return payload.size() == 4 ? std::int32_t(getU32(payload.data())) : 0;
}

std::vector<DescriptorEntry> HostCore::parseDescriptor(host::Handle h, bool* ok) const
{
    std::vector<DescriptorEntry> entries;
    *ok = false;
    Block* b = block(h);
    if (!b)
        return entries;
    const auto* p = reinterpret_cast<const std::uint8_t*>(b->bytes.data());
    std::size_t pos = 0;
    const std::size_t n = b->bytes.size();
    while (pos < n) {
        // Compares what is left rather than adding to pos, so a huge length cannot wrap around. A
        // 4-byte integer entry takes 12 + 4 = 16 bytes; a tail of 1 to 11 bytes fails the whole
        // block.
        if (n - pos < 12)
            return {};
        DescriptorEntry e;
        e.key = getU32(p + pos);
        e.type = getU32(p + pos + 4);
        const std::uint32_t len = getU32(p + pos + 8);
        pos += 12;
        if (len > n - pos)
            return {};
        e.payload.assign(p + pos, p + pos + len);
        pos += len;
        entries.push_back(std::move(e));
    }
    *ok = true;
    return entries;
}

host::Handle HostCore::serialise(const std::vector<DescriptorEntry>& entries)
{
    std::vector<std::uint8_t> bytes;
    for (const DescriptorEntry& e : entries) {
        putU32(bytes, e.key);
        putU32(bytes, e.type);
        putU32(bytes, std::uint32_t(e.payload.size()));
        bytes.insert(bytes.end(), e.payload.begin(), e.payload.end());
    }
    return newHandleFor(bytes);
}

void HostCore::setDescriptor(const std::vector<DescriptorEntry>& entries)
{
    if (_descriptorParams.descriptor)
        dispose(_descriptorParams.descriptor);
    _descriptorParams.descriptor = entries.empty() ? nullptr : serialise(entries);
}

std::vector<DescriptorEntry> HostCore::descriptor() const
{
    bool ok = false;
    if (!_descriptorParams.descriptor)
        return {};
    // A malformed block gives an empty list, the same as no descriptor.
    return parseDescriptor(_descriptorParams.descriptor, &ok);
}

std::vector<std::uint8_t> HostCore::descriptorBytes() const
{
    return handleBytes(_descriptorParams.descriptor);
}

bool HostCore::setDescriptorBytes(const std::vector<std::uint8_t>& bytes)
{
    host::Handle h = newHandleFor(bytes);
    bool ok = false;
    // Parsed only for the verdict; on failure the new block is released and the current descriptor
    // stays.
    parseDescriptor(h, &ok);
    if (!ok) {
        dispose(h);
        return false;
    }
    if (_descriptorParams.descriptor)
        dispose(_descriptorParams.descriptor);
    _descriptorParams.descriptor = h;
    return true;
}

} // namespace oru::hostapp
