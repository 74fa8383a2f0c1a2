// A plug-in that hands every call on to the product's plug-in and first says which call it is on
// standard error, so that a test reads the host program's words and the plug-in's calls in the order
// they came.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace {

using Entry = void (*)(std::int16_t, void*, std::intptr_t*, std::int16_t*);

Entry productEntry()
{
    static const Entry entry = [] {
        void* handle = ::dlopen(ORU_RELAYED_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        return handle ? reinterpret_cast<Entry>(::dlsym(handle, "filterMain")) : Entry();
    }();
    return entry;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void filterMain(std::int16_t selector, void* block,
                                                                  std::intptr_t* data, std::int16_t* result)
{
    char line[48];
    const int n = std::snprintf(line, sizeof line, "relay: selector %d\n", int(selector));
    if (n > 0 && ::write(2, line, std::size_t(n)) < 0)
        *result = -1;
    const Entry entry = productEntry();
    if (!entry) {
        // The host's "unknown error": the product's plug-in could not be loaded.
        *result = -1;
        return;
    }
    entry(selector, block, data, result);
}
