#pragma once
// Checked reads of window properties that other clients write. A value comes with the type, format
// and item count the server reports, at most a given number of its bytes are fetched, and its items
// are laid out on their own (8-bit bytes, 16- and 32-bit native units) rather than in Xlib's longs,
// so that parsers work on plain bytes and never trust a count without its length.

#include "platform/x11/X11Display.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace oru::platform::x11 {

// A property value as bytes: what parsers take.
struct PropertyView
{
    // None (0) when the window had no such property.
    unsigned long type = 0;
    // 8, 16 or 32 from a well-behaved client; anything else is malformed.
    int format = 0;
    // Items of the format.
    unsigned long count = 0;
    const std::uint8_t* data = nullptr;
    // Bytes at data.
    std::size_t size = 0;

    // Bytes per item of the format, 0 for a format that is none of the three.
    std::size_t unitSize() const { return format == 8 ? 1 : format == 16 ? 2 : format == 32 ? 4 : 0; }
    // The format is one of the three and the items fill the bytes exactly.
    bool isConsistent() const
    {
        const std::size_t unit = unitSize();
        if (unit == 0 || (size != 0 && !data))
            return false;
        return count <= std::numeric_limits<std::size_t>::max() / unit && count * unit == size;
    }
    // Of this type and format, and consistent.
    bool is(unsigned long expectedType, int expectedFormat) const
    {
        return type == expectedType && format == expectedFormat && isConsistent();
    }
    // Item i of a format-32 value.
    std::uint32_t item32(std::size_t i) const
    {
        std::uint32_t v = 0;
        std::memcpy(&v, data + i * 4, 4);
        return v;
    }
};

// A property value read from the server.
struct Property
{
    unsigned long type = 0;
    int format = 0;
    unsigned long count = 0;
    std::vector<std::uint8_t> bytes;
    // Bytes the server still held beyond what was read.
    unsigned long bytesAfter = 0;

    PropertyView view() const { return PropertyView{type, format, count, bytes.data(), bytes.size()}; }
};

// Reads at most maxBytes of a window's property (rounded up to whole 32-bit units). remove deletes
// the property afterwards, whole, even when only its beginning was read. False when the request
// failed (the window is gone) or the reply was not a value of 8, 16 or 32 bits (out is then empty).
bool readProperty(Display* d, unsigned long window, unsigned long property, std::size_t maxBytes, bool remove,
                  Property& out);

} // namespace oru::platform::x11
