// libFuzzer target of the preset file reader: a preset file's configuration (filters, parameters,
// control points and groups) reads or is refused, and what reads survives a write and a read.

#include "settings_fuzz/RoundTrip.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using oru::plugin_common::FilterModuleXMLConfiguration;
    const char* text = reinterpret_cast<const char*>(data);
    FilterModuleXMLConfiguration preset;
    if (!preset.fromXmlText(oru::text::FastString(text, size)))
        return 0;
    // What the library reads of a preset: its name and tags, each filter's entries.
    preset.getString(oru::text::FastString("general"), oru::text::FastString("name"), oru::text::FastString());
    preset.getStringArray(oru::text::FastString("general"), oru::text::FastString("tags"), {});
    for (std::size_t i = 0; i < preset.filterIds().size(); ++i)
        for (const auto& p : preset.filterParameters(i))
            if (!p)
                __builtin_trap();
    const std::string fault = oru::test::roundTripFault(preset);
    if (!fault.empty()) {
        std::fprintf(stderr, "%s\n", fault.c_str());
        __builtin_trap();
    }
    return 0;
}
