/*
 * Keeps a filter's output pointed at its CPU or its GPU twin and moves it when the user's settings
 * change. One process-wide state holds the global switch, the cached capability result and a
 * registry that the constructor joins and the destructor leaves. Both twins are wired to the same
 * parameters and inputs at construction, so a later switch has only to change the output. The
 * global switch collects references under the registry's mutex and then calls switchTo on each
 * filter under that filter's own lock; the local switch calls switchTo on a single filter.
 */
#include "filtering/GPUAutoSwitchFilter.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gpu/Renderer.h"
#include "sync/Mutex.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <typeinfo>
#include <vector>

namespace oru::filtering {

namespace {

struct SwitchState
{
    sync::Mutex mutex; // guards everything here; never held while a filter's lock is awaited
    sync::Mutex switching; // serialises the global switches; taken before `mutex`
    bool globalOn = true;
    // True until the test has run against a renderer; `available` carries no result before that.
    bool testPending = true;
    bool available = false;
    bool requiresOpenGL3 = false;
    // Plain pointers that own nothing: the constructor inserts, the destructor erases.
    std::set<GPUAutoSwitchFilter*> filters;
};

// Never destroyed: filters may outlive static destruction at exit.
SwitchState& state()
{
    static SwitchState* s = new SwitchState;
    return *s;
}

// The combined filter can take no more handles than its weaker twin: 4 and 2 give 2. A missing
// twin counts as the largest uint64_t, so it never wins the minimum, and two missing twins give 0.
uint64_t smallerHandleCount(const FilterReference& cpu, const FilterReference& gpu)
{
    uint64_t cpuCount = ~uint64_t(0), gpuCount = ~uint64_t(0);
    if (cpu)
        cpuCount = cpu->lockShared()->maxHandleCount();
    if (gpu)
        gpuCount = gpu->lockShared()->maxHandleCount();
    const uint64_t n = std::min(cpuCount, gpuCount);
    return n == ~uint64_t(0) ? 0 : n;
}

// __cxa_demangle returns a malloc'ed buffer that the caller must free, or null with a nonzero
// status. On failure the mangled name is used, and freeing null does nothing.
text::FastString className(const std::type_info& type)
{
    int status = 0;
    char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    text::FastString name(status == 0 && readable ? readable : type.name());
    std::free(readable);
    return name;
}

// What the constructor reads of a twin.
struct TwinDeclarations
{
    uint64_t maxHandleCount = 0;
    std::vector<text::FastString> sources, parameters, handleParameters;
};

TwinDeclarations declarationsOf(const FilterReference& twin)
{
    TwinDeclarations d;
    // One shared lock covers all the reads, so the counts and the names belong to the same state
    // of the twin. It ends with the function, and the caller works on the lists afterwards.
    util::SharedPtr<Filter> locked = twin->lockShared();
    d.maxHandleCount = locked->maxHandleCount();
    for (uint64_t i = 0; i < locked->sourceCount(); ++i)
        d.sources.push_back(locked->getSourceName(i));
    for (int32_t i = 0; i < locked->getParameterCount(); ++i)
        d.parameters.push_back(locked->getParameterName(i));
    for (int32_t i = 0; i < locked->getHandleParameterCount(); ++i)
        d.handleParameters.push_back(locked->getHandleParameterName(i));
    return d;
}

// Past the end the result is a static empty name, so the returned reference stays valid and a
// shorter list compares as unequal to a real name instead of being read out of range.
const text::FastString& nameAt(const std::vector<text::FastString>& names, size_t i)
{
    static const text::FastString none;
    return i < names.size() ? names[i] : none;
}

} // namespace

GPUAutoSwitchFilter::GPUAutoSwitchFilter(const FilterReference& cpu, const FilterReference& gpu, bool cacheTiles)
    : CombinedFilter(smallerHandleCount(cpu, gpu), cacheTiles)
{
    SwitchState& s = state();
    sync::ScopedLock lock(s.mutex);
    s.filters.insert(this);
    _cpu = cpu;
    _gpu = gpu;
    // With a twin missing, construction stops here: nothing is forwarded or connected and no
    // output is set, though the filter is already registered.
    if (!ORU_VERIFY(cpu && gpu))
        return;

    // Read under shared locks and released before wiring, which locks the twins again.
    const TwinDeclarations cpulock = declarationsOf(cpu);
    const TwinDeclarations gpulock = declarationsOf(gpu);
    ORU_ASSERT(cpulock.maxHandleCount == gpulock.maxHandleCount);
    ORU_ASSERT(cpulock.sources.size() == gpulock.sources.size());
    ORU_ASSERT(cpulock.parameters.size() == gpulock.parameters.size());
    ORU_ASSERT(cpulock.handleParameters.size() == gpulock.handleParameters.size());

    // The starting twin needs both the user's switch and a capable renderer. With no renderer yet,
    // the filter starts on the CPU twin.
    const bool useGPU = s.globalOn && isGPUFilteringAvailable();
    const TwinDeclarations& active = useGPU ? gpulock : cpulock;

    // Each parameter is forwarded to both twins, so the idle one holds current values when it
    // becomes the output. The active twin's list sets the loop's length, and the size checks keep
    // the index valid when the other list is shorter.
    for (size_t i = 0; i < active.parameters.size(); ++i) {
        ORU_ASSERT(nameAt(gpulock.parameters, i) == nameAt(cpulock.parameters, i));
        if (i < gpulock.parameters.size())
            forwardParameter(gpulock.parameters[i], gpu, gpulock.parameters[i]);
        if (i < cpulock.parameters.size())
            forwardParameter(cpulock.parameters[i], cpu, cpulock.parameters[i]);
    }
    for (size_t i = 0; i < active.handleParameters.size(); ++i) {
        ORU_ASSERT(nameAt(gpulock.handleParameters, i) == nameAt(cpulock.handleParameters, i));
        if (i < gpulock.handleParameters.size())
            forwardHandleParameter(gpulock.handleParameters[i], gpu, gpulock.handleParameters[i]);
        if (i < cpulock.handleParameters.size())
            forwardHandleParameter(cpulock.handleParameters[i], cpu, cpulock.handleParameters[i]);
    }
    // Input i feeds source i of both twins, and the filter itself shows the active twin's source
    // names.
    for (size_t i = 0; i < active.sources.size(); ++i) {
        ORU_ASSERT(nameAt(gpulock.sources, i) == nameAt(cpulock.sources, i));
        if (i < gpulock.sources.size())
            connectToInput(gpu, gpulock.sources[i], static_cast<int32_t>(i));
        if (i < cpulock.sources.size())
            connectToInput(cpu, cpulock.sources[i], static_cast<int32_t>(i));
        addSource(active.sources[i]);
    }
    setOutputFilter(useGPU ? gpu : cpu);
}

// Leaving the registry under the mutex means that setGlobalGPUFiltering, which walks it under the
// same mutex, never meets a pointer to a destroyed filter.
GPUAutoSwitchFilter::~GPUAutoSwitchFilter()
{
    SwitchState& s = state();
    sync::ScopedLock lock(s.mutex);
    s.filters.erase(this);
}

void GPUAutoSwitchFilter::setGlobalGPUFiltering(bool on)
{
    SwitchState& s = state();
    // One switch at a time, so that two of them cannot leave the filters half on, half off.
    sync::ScopedLock switching(s.switching);
    std::vector<FilterReference> filters;
    {
        sync::ScopedLock lock(s.mutex);
        ORU_LOG(debug::LogDebug, "GPU filtering switched %* globally by user settings.") % (on ? "on" : "off");
        // Leaves when nothing changes or when switching on without the capability; switching off
        // needs no capability.
        if (on == s.globalOn || !(!on || isGPUFilteringAvailable()))
            return;
        s.globalOn = on;
        for (GPUAutoSwitchFilter* filter : s.filters) {
            FilterReference ref = filter->selfReference();
            // No reference left: the filter is on its way out.
            if (ref)
                filters.push_back(ref);
        }
    }
    // Each filter's own lock is taken with the registry's mutex released: a thread holding a filter
    // may build or drop a switch filter meanwhile, and the signals flushed as a lock ends may too.
    // Filters made from here on read the new value.
    for (const FilterReference& ref : filters) {
        // The cast holds because every reference collected above came from a GPUAutoSwitchFilter
        // in the registry.
        util::SharedPtr<Filter> locked = ref->lock();
        static_cast<GPUAutoSwitchFilter*>(locked.get())->switchTo(on);
    }
    // Dropped here, outside every lock: the last reference runs a destructor, which takes the mutex.
    filters.clear();
}

bool GPUAutoSwitchFilter::isGlobalGPUFilteringOn()
{
    return state().globalOn;
}

// Moves this filter alone and leaves the global value as it is. A later global call with that same
// value returns early, so it does not undo the local choice: with the global switch on, a filter
// set to CPU here stays there after setGlobalGPUFiltering(true).
void GPUAutoSwitchFilter::setLocalGPUFiltering(bool on)
{
    SwitchState& s = state();
    sync::ScopedLock lock(s.mutex);
    ORU_LOG(debug::LogDebug, "GPU filtering switched %* locally by user settings.") % (on ? "on" : "off");
    if (!on || isGPUFilteringAvailable())
        switchTo(on);
}

bool GPUAutoSwitchFilter::isGPUFilteringAvailable()
{
    SwitchState& s = state();
    if (!s.testPending)
        return s.available;
    util::SharedPtr<gpu::Renderer> r = gpu::renderer();
    // Leaves testPending set, so the next call tries again once a renderer exists.
    if (!r)
        return false;
    const int systemInfo = r->getSystemInfo();
    const int textureCaps = r->getTextureCapabilities();
    const int systemNeeded = gpu::Renderer::FrameBufferObjectBit | gpu::Renderer::FragmentShaderBit;
    const int textureNeeded = gpu::Renderer::TextureFloatFormat | gpu::Renderer::RGBA16F_RenderTarget;
    // Comparing with the whole mask demands every bit in it; a plain nonzero test would accept one
    // of the two.
    const bool capable = (systemInfo & systemNeeded) == systemNeeded && (textureCaps & textureNeeded) == textureNeeded;
    // The OpenGL3 demand is looked at only while the test runs; once a result is cached, changing
    // the demand does not alter it.
    const bool openGL3Failure = s.requiresOpenGL3 && !(systemInfo & gpu::Renderer::TextureFloatFilteringBit);
    const bool available = capable && !openGL3Failure;
    ORU_LOG(debug::LogInfo, "GPUAutoSwitchFilter decided that GPU filtering is %*.")
        % (available ? "available" : "unavailable");
    if (!capable) {
        auto bit = [](int word, int mask) { return (word & mask) ? 1 : 0; };
        ORU_LOG(debug::LogInfo, "TextureFloatBit: %*, FragmentShaderBit: %*, FrameBufferObjectBit: %*, "
                                "RGBA16F_RenderTarget: %*")
            % bit(textureCaps, gpu::Renderer::TextureFloatFormat) % bit(systemInfo, gpu::Renderer::FragmentShaderBit)
            % bit(systemInfo, gpu::Renderer::FrameBufferObjectBit)
            % bit(textureCaps, gpu::Renderer::RGBA16F_RenderTarget);
    }
    if (openGL3Failure)
        ORU_LOG(debug::LogInfo, "Application requires OpenGL3 compatible hardware which was not found.");
    s.testPending = false;
    s.available = available;
    return available;
}

void GPUAutoSwitchFilter::setRequiresOpenGL3(bool required)
{
    state().requiresOpenGL3 = required;
}

void GPUAutoSwitchFilter::resetGPUFilteringAvailability()
{
    SwitchState& s = state();
    const bool s_testGPUFilteringAvailability = s.testPending;
    ORU_ASSERT(s_testGPUFilteringAvailability == false);
    s.available = false;
}

// Filters already registered stay so and keep their present output; only filters built afterwards
// start from the restored values.
void GPUAutoSwitchFilter::resetSwitchesForTesting()
{
    SwitchState& s = state();
    sync::ScopedLock lock(s.mutex);
    s.globalOn = true;
    s.testPending = true;
    s.available = false;
    s.requiresOpenGL3 = false;
}

// Needs no rewiring, since the constructor connected both twins. A missing twin leaves the output
// unchanged.
void GPUAutoSwitchFilter::switchTo(bool gpu)
{
    const FilterReference& twin = gpu ? _gpu : _cpu;
    if (!ORU_VERIFY(twin))
        return;
    {
        // The shared lock serves only to read the twin's dynamic type for the log, and the block
        // ends it before the output changes.
        util::SharedPtr<Filter> locked = twin->lockShared();
        ORU_LOG(debug::LogDebug, gpu ? "Switching filter %* to GPU version %*" : "Switching filter %* to CPU version %*")
            % className(typeid(*this)) % className(typeid(*locked.get()));
    }
    setOutputFilter(twin);
}

bool GPUAutoSwitchFilter::usesGPU() const
{
    // Testing _gpu first keeps a filter without a GPU twin and without an output from comparing
    // null with null and reporting true.
    return _gpu && outputFilter().get() == _gpu.get();
}

} // namespace oru::filtering
