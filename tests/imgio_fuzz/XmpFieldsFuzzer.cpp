// Feeds arbitrary bytes, as a packet, to the caller's own streaming pass over the photographer's
// fields: whatever it keeps stays within the bounds of one property.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "metadata/XmpFields.h"

using namespace oru::metadata;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string packet(reinterpret_cast<const char*>(data), size);
    for (const XmpField& field : readPhotographersFields(packet)) {
        std::uint64_t bytes = 0;
        for (const std::string& item : field.items)
            bytes += item.size();
        if (field.name.empty() || field.items.size() > kMaxArrayItems || bytes > kMaxPropertyBytes ||
            field.cut.kept > field.cut.items || !isPhotographersProperty(field.name) ||
            (!field.languages.empty() && !isLanguageTree(field)))
            std::abort();
    }
    return 0;
}
