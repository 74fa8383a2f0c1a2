/*
 * Asks the X server for one property of any type, from its start, and keeps Xlib's buffer together
 * with a value that points into it until the destructor frees it.
 */
#include "eos/XPropertyReader.h"

#include <X11/Xlib.h>

namespace oru::eos {

XPropertyReader::XPropertyReader(_XDisplay* display, unsigned long window, unsigned long property,
                                 long maxLongs)
{
    if (!display || !window || !property || maxLongs <= 0)
        return;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    if (XGetWindowProperty(display, window, property, 0, maxLongs, False, AnyPropertyType, &type, &format,
                           &items, &after, &_data) != Success) {
        _data = nullptr;
        return;
    }
    if (type == None)
        return;
    _value.type = type;
    _value.format = format;
    _value.items = items;
    _value.bytesAfter = after;
    _value.data = _data;
    // Counts Xlib's widened items: 4 items of format 32 make 32 bytes where a long has 8.
    _value.size = _data ? items * xPropertyItemSize(format) : 0;
}

XPropertyReader::~XPropertyReader()
{
    if (_data)
        XFree(_data);
}

} // namespace oru::eos
