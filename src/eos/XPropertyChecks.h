#pragma once
// Window properties that other X clients write (XDND, the window manager's _NET_* hints, the
// desktop's work area and ICC profile) are checked here for type, format and length before any
// item is read. The parsers take the value as Xlib hands it over and never call the server, so
// they can be driven with any bytes; XPropertyReader fetches a value for them.

#include "math/Rect.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace oru::eos {

// A property's value as XGetWindowProperty returns it. Xlib widens format-32 items to longs and
// format-16 items to shorts, so `size` (the bytes at `data`) is what holds the items.
struct XPropertyValue
{
    unsigned long type = 0; // None (0): the window has no such property
    int format = 0;
    unsigned long items = 0;
    // What the server kept back beyond the length asked for.
    unsigned long bytesAfter = 0;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

// The bytes one item of a format takes in Xlib's hands; 0 for a format X does not have.
std::size_t xPropertyItemSize(int format);

// The items of a format-32 property of the given type (ATOM, WINDOW, CARDINAL), between minItems
// and maxItems of them; nothing for another type or format, another count, or data too short for
// the count. Items beyond what was asked for (bytesAfter) are left out.
std::optional<std::vector<std::uint32_t>> xPropertyWords(const XPropertyValue& value, unsigned long type,
                                                         std::size_t minItems, std::size_t maxItems);
// The first item of such a property (XdndAware's version, XdndProxy's window).
std::optional<std::uint32_t> xPropertyWord(const XPropertyValue& value, unsigned long type);

// _NET_WORKAREA: the first desktop's area; an area outside X's 16-bit coordinates or without
// width or height is refused.
std::optional<math::Recti> xWorkArea(const XPropertyValue& value);

// _NET_FRAME_EXTENTS: left, right, top and bottom widths of the window manager's frame, each
// within X's 16-bit sizes.
struct XFrameExtents
{
    int left = 0, right = 0, top = 0, bottom = 0;
};
std::optional<XFrameExtents> xFrameExtents(const XPropertyValue& value);

// _ICC_PROFILE: the profile's bytes (CARDINAL, format 8), only when read whole.
std::optional<std::vector<std::uint8_t>> xIccProfile(const XPropertyValue& value);

// Logs once per name that a value from another client was malformed and is ignored.
void logMalformedXValue(const char* name);

} // namespace oru::eos
