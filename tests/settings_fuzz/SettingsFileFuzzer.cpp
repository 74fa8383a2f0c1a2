// libFuzzer target of the settings file reader: any bytes read as a configuration or are refused,
// and whatever reads survives a write and a read unchanged (the writer's round trip).

#include "settings_fuzz/RoundTrip.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string fault = oru::test::roundTripFaultOfBytes<oru::plugin_common::Configuration>(
        reinterpret_cast<const char*>(data), size);
    if (!fault.empty()) {
        std::fprintf(stderr, "%s\n", fault.c_str());
        __builtin_trap();
    }
    return 0;
}
