// A plug-in for the host's tests that fails at Start and leaves its cause where the host reads it.

#include <cstdint>
#include <cstring>

#include "platform/host/HostInterface.h"

extern "C" __attribute__((visibility("default"))) void filterMain(std::int16_t selector, void* block,
                                                                 std::intptr_t*, std::int16_t* result)
{
    *result = 0;
    if (selector != 3)
        return;
    auto* record = static_cast<oru::platform::host::FilterRecord*>(block);
    const char cause[] = "the border textures could not be read";
    if (record->errorText && record->errorTextSize > std::int32_t(sizeof cause))
        std::memcpy(record->errorText, cause, sizeof cause);
    *result = -30100;
}
