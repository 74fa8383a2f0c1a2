#include "debugext/StackTrace.h"

#include "container/HashMap.h"
#include "container/HashMapAllocator.h"
#include "debug/Log.h"
#include "sync/Mutex.h"
#include "util/SharedPtrRegistry.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace oru::debug {

namespace {

constexpr int MaxFrames = 16;

void copyText(char (&target)[256], const char* text)
{
    std::strncpy(target, text, sizeof(target) - 1);
    target[sizeof(target) - 1] = 0;
}

// The dynamic linker's symbol table: exported names only, no file or line.
bool dynamicLinkerInitialise()
{
    return true;
}

bool dynamicLinkerResolve(const void* address, SymbolRecord& record)
{
    Dl_info info;
    if (!dladdr(address, &info) || !info.dli_sname)
        return false;
    int status = 0;
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    copyText(record.name, status == 0 && demangled ? demangled : info.dli_sname);
    std::free(demangled);
    record.address = reinterpret_cast<uint64_t>(info.dli_saddr);
    record.size = 0;
    return true;
}

const detail::SymbolLibrary s_dynamicLinker = {&dynamicLinkerInitialise, &dynamicLinkerResolve};

using SymbolCache = container::HashMap<uint64_t, SymbolRecord>;

struct State
{
    sync::Mutex mutex;
    const detail::SymbolLibrary* library = &s_dynamicLinker;
    int libraryState = 0; // 0 not initialised, 1 ready, -1 failed for good
    SymbolCache* cache = nullptr;

    ~State() { delete cache; }
};

State& state()
{
    static State s;
    return s;
}

// Return addresses of the current call chain: none are captured, the slots are only cleared.
void captureFrames(const void** frames, int count)
{
    std::fill(frames, frames + count, nullptr);
}

bool lookupSymbolName(const void* address, std::string& name)
{
    SymbolRecord record;
    if (!lookupSymbol(address, record))
        return false;
    name = record.name;
    return true;
}

} // namespace

bool lookupSymbol(const void* address, SymbolRecord& record)
{
    State& s = state();
    bool initialisationFailed = false;
    {
        sync::ScopedLock lock(s.mutex);
        std::memset(&record, 0, sizeof(record));
        if (s.libraryState == 0) {
            s.libraryState = s.library->initialise() ? 1 : -1;
            initialisationFailed = s.libraryState == -1;
            s.cache = new SymbolCache(0, &container::cHeapHashMapAllocator());
        }
        const uint64_t key = reinterpret_cast<uint64_t>(address);
        if (!initialisationFailed) {
            SymbolCache::iterator cached = s.cache->find(key);
            if (cached != s.cache->end()) {
                record = cached->value;
                return true;
            }
            if (s.libraryState != 1)
                return false;
            if (!s.library->resolve(address, record)) {
                std::memset(&record, 0, sizeof(record));
                return false;
            }
            if (key != 0)
                s.cache->insert(key, record);
            return true;
        }
    }
    // Logged outside the lock: the log may reach code that looks up symbols.
    ORU_LOG(4, "SymInitialize failed!");
    return false;
}

void printStackTrace(int frameCount, bool /*flag*/)
{
    if (minimumLogLevel() > 0)
        return;
    const int n = std::clamp(frameCount, 0, MaxFrames);
    const void* frames[MaxFrames];
    captureFrames(frames, n);
    ORU_LOG(0, "Stacktrace:");
    for (int i = 0; i < n; ++i) {
        if (!frames[i])
            continue;
        SymbolRecord record;
        lookupSymbol(frames[i], record);
        ORU_LOG(0, "  %*") % record.name;
    }
}

void installSharedPointerSymbolLookup()
{
    util::setSharedPointerSymbolLookup(&lookupSymbolName);
}

namespace detail {

void setSymbolLibrary(const SymbolLibrary* library)
{
    State& s = state();
    sync::ScopedLock lock(s.mutex);
    s.library = library ? library : &s_dynamicLinker;
    s.libraryState = 0;
    delete s.cache;
    s.cache = nullptr;
}

} // namespace detail

} // namespace oru::debug
