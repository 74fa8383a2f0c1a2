// A plug-in for the host's tests that fails at Start and leaves its cause where the host reads it.
// Asked for its dialog, it ends as an OK onto a separate layer would instead, so that the host's
// playback of that setting is the run that fails.

#include <cstdint>
#include <cstring>

#include "platform/host/HostInterface.h"

extern "C" __attribute__((visibility("default"))) void filterMain(std::int16_t selector, void* block,
                                                                 std::intptr_t*, std::int16_t* result)
{
    *result = 0;
    if (selector != 3)
        return;
    namespace host = oru::platform::host;
    auto* record = static_cast<host::FilterRecord*>(block);
    host::PIDescriptorParameters* descriptor = record->descriptorParameters;
    if (descriptor && descriptor->playInfo == host::kPlayShowDialog && descriptor->writeDescriptorProcs) {
        host::WriteDescriptorProcs* procs = descriptor->writeDescriptorProcs;
        host::WriteToken token = procs->open();
        procs->putInteger(token, host::fourCC("dRes"), 5103);
        procs->close(token, &descriptor->descriptor);
        return;
    }
    const char cause[] = "the border textures could not be read";
    if (record->errorText && record->errorTextSize > std::int32_t(sizeof cause))
        std::memcpy(record->errorText, cause, sizeof cause);
    *result = -30100;
}
