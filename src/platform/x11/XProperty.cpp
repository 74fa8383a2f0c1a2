#include "platform/x11/XProperty.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace oru::platform::x11 {

bool readProperty(Display* d, unsigned long window, unsigned long property, std::size_t maxBytes, bool remove,
                  Property& out)
{
    out = Property{};
    // The server counts in 32-bit units; a cap of 0 still asks for one unit to learn the type.
    const std::size_t units =
        std::min<std::size_t>(maxBytes / 4 + 1, std::size_t(std::numeric_limits<long>::max()));
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* bytes = nullptr;
    if (XGetWindowProperty(d, window, property, 0, long(units), remove ? True : False, AnyPropertyType, &type,
                           &format, &n, &after, &bytes) != Success) {
        if (bytes)
            XFree(bytes);
        return false;
    }
    // The server deletes only a property read to its end.
    if (remove && type != None && after > 0)
        XDeleteProperty(d, window, property);
    bool ok = true;
    if (type == None) {
        // No property: nothing to take.
    } else if (format == 8 || format == 16 || format == 32) {
        out.type = type;
        out.format = format;
        out.count = n;
        out.bytesAfter = after;
        if (n > 0 && bytes) {
            if (format == 8) {
                out.bytes.assign(bytes, bytes + n);
            } else if (format == 16) {
                // Xlib hands 16-bit items over as shorts.
                const auto* items = reinterpret_cast<const short*>(bytes);
                out.bytes.resize(n * 2);
                for (unsigned long i = 0; i < n; ++i) {
                    const auto v = std::uint16_t(items[i]);
                    std::memcpy(out.bytes.data() + i * 2, &v, 2);
                }
            } else {
                // And 32-bit items as longs, whatever the width of a long.
                const auto* items = reinterpret_cast<const long*>(bytes);
                out.bytes.resize(n * 4);
                for (unsigned long i = 0; i < n; ++i) {
                    const auto v = std::uint32_t(items[i]);
                    std::memcpy(out.bytes.data() + i * 4, &v, 4);
                }
            }
        } else {
            out.count = 0;
        }
    } else {
        ok = false;
    }
    if (bytes)
        XFree(bytes);
    return ok;
}

} // namespace oru::platform::x11
