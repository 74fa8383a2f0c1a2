#include "util/SingletonRegistry.h"

#include "assert/Assert.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace oru::util {

namespace {

std::atomic<ISingletonTrace*> g_trace{nullptr};

} // namespace

void setSingletonTrace(ISingletonTrace* trace)
{
    g_trace.store(trace);
}

SingletonRegistry* SingletonRegistry::getInstance()
{
    static SingletonRegistry* instance = [] {
        // Freed with the process, never by a static destructor: release functions may still run late.
        auto* registry = new SingletonRegistry;
        ISingletonTrace* trace = g_trace.load();
        if (trace && trace->startSwitchOn())
            trace->print("SingletonRegistry start");
        return registry;
    }();
    return instance;
}

void SingletonRegistry::addSingleton(SingletonRecord* record)
{
    _entries.push_back(record);
}

void SingletonRegistry::removeSingleton(SingletonRecord* record)
{
    auto it = std::find(_entries.rbegin(), _entries.rend(), record);
    if (it == _entries.rend()) {
        ORU_ASSERT(false);
        return;
    }
    _entries.erase(std::next(it).base());
}

void SingletonRegistry::addDependency(SingletonRecord* dependent, SingletonRecord* dependsOn)
{
    auto other = std::find(_entries.begin(), _entries.end(), dependsOn);
    auto self = std::find(_entries.begin(), _entries.end(), dependent);
    if (other == _entries.end() || self == _entries.end())
        return; // both must be registered
    if (other < self)
        return;
    // self stands before other: take it out and put it directly after other.
    std::rotate(self, self + 1, other + 1);
}

void SingletonRegistry::releaseAllSingletons()
{
    // The switch is asked at every step: a settings reload may turn it on or off meanwhile.
    auto print = [](const char* text) {
        ISingletonTrace* trace = g_trace.load();
        if (trace && trace->stopSwitchOn())
            trace->print(text);
    };
    print("releaseAllSingletons begin");
    while (!_entries.empty()) {
        const std::size_t size = _entries.size();
        char text[64];
        std::snprintf(text, sizeof text, "releaseAllSingletons size=%d", static_cast<int>(size));
        print(text);
        SingletonRecord* last = _entries.back();
        if (last->release)
            last->release();
        if (_entries.size() == size) {
            // The release function did not unregister its record: drop it so it is not called again.
            ORU_ASSERT(false);
            _entries.pop_back();
        }
    }
    print("releaseAllSingletons end");
}

} // namespace oru::util
