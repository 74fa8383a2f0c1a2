#pragma once
// The round-trip property of the configuration files: whatever the writer writes from a
// configuration, the reader reads back into the same configuration. The writer prints every part
// of the state (and floats so that they read back exactly), so the same state is the same text.
// Shared by the normal tests (over the corpus kept in the tree) and the fuzz targets.

#include "filtermodule/FilterModuleXMLConfiguration.h"
#include "plugin/common/io/Configuration.h"

#include <string>

namespace oru::test {

// Empty when the configuration survives a write and a read; otherwise what went wrong.
template <class C>
std::string roundTripFault(const C& first)
{
    const text::FastString written = first.toXmlText();
    if (written.empty())
        return "the writer wrote nothing";
    C second;
    if (!second.fromXmlText(written))
        return "the reader refused what the writer wrote:\n" + written.toStdString();
    const text::FastString again = second.toXmlText();
    if (again != written)
        return "read back differently:\n" + written.toStdString() + "\nbecame\n" + again.toStdString();
    return std::string();
}

// Reads the bytes as a C; empty when they do not read or when what was read survives a round trip.
template <class C>
std::string roundTripFaultOfBytes(const char* data, size_t size, bool* readable = nullptr)
{
    C first;
    const bool read = first.fromXmlText(text::FastString(data, size));
    if (readable)
        *readable = read;
    return read ? roundTripFault(first) : std::string();
}

} // namespace oru::test
