#pragma once
// Fetches one property of a window for the checks of XPropertyChecks: any type, up to a cap, and
// freed with the object. A window that went away reads as having no property.

#include "eos/XPropertyChecks.h"

struct _XDisplay;

namespace oru::eos {

class XPropertyReader
{
public:
    // maxLongs: the most 32-bit units read; the server keeps back the rest.
    XPropertyReader(_XDisplay* display, unsigned long window, unsigned long property, long maxLongs);
    ~XPropertyReader();
    XPropertyReader(const XPropertyReader&) = delete;
    XPropertyReader& operator=(const XPropertyReader&) = delete;

    // Whether the window has the property at all.
    bool exists() const { return _value.type != 0; }
    const XPropertyValue& value() const { return _value; }

private:
    unsigned char* _data = nullptr;
    XPropertyValue _value;
};

// Reads a property through a check: the checked value, or nothing when the property is missing or
// malformed (a malformed one is logged once under `name`).
template <class Check>
auto readCheckedXProperty(_XDisplay* display, unsigned long window, unsigned long property, long maxLongs,
                          const char* name, Check&& check) -> decltype(check(XPropertyValue()))
{
    XPropertyReader reader(display, window, property, maxLongs);
    if (!reader.exists())
        return {};
    auto checked = check(reader.value());
    if (!checked)
        logMalformedXValue(name);
    return checked;
}

} // namespace oru::eos
