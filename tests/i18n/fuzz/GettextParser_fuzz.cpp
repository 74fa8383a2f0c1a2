// libFuzzer target of the catalogue reader: any bytes give a table or nothing, never a crash, and the
// reader keeps no text that the input did not hold (every translation is at most as long as the input).

#include "i18n/GettextParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const oru::i18n::TranslationTable table = oru::i18n::parseCatalogue(reinterpret_cast<const char*>(data), size);
    for (const auto& [key, translations] : table) {
        if (key.first.length() > size || key.second.length() > size)
            __builtin_trap();
        for (const auto& t : translations)
            if (t.length() > size)
                __builtin_trap();
    }
    return 0;
}
