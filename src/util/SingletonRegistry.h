#pragma once
// Process-wide list of registered singletons, released in one call, the last registered first.
// Takes no lock: registration and release happen on one thread at a time.

#include <vector>

namespace oru::util {

struct SingletonRecord
{
    void* data = nullptr;        // the singleton's own use; never read here
    void (*release)() = nullptr; // must unregister this record
};

// The registry's progress texts go to the debug logger, which lives above this module and
// plugs itself in here. Without a trace both switches read off.
class ISingletonTrace
{
public:
    virtual ~ISingletonTrace() = default;
    virtual bool startSwitchOn() = 0; // "singleton.start"
    virtual bool stopSwitchOn() = 0;  // "singleton.stop"
    virtual void print(const char* text) = 0;
};

void setSingletonTrace(ISingletonTrace* trace);

class SingletonRegistry
{
public:
    static SingletonRegistry* getInstance();

    bool existSingletons() const { return !_entries.empty(); }
    void addSingleton(SingletonRecord* record);
    // Removes the last entry equal to the record.
    void removeSingleton(SingletonRecord* record);
    // Makes the dependent stand after the record it depends on, so it is released first.
    void addDependency(SingletonRecord* dependent, SingletonRecord* dependsOn);
    void releaseAllSingletons();

    const std::vector<SingletonRecord*>& entries() const { return _entries; }

private:
    SingletonRegistry() = default;
    std::vector<SingletonRecord*> _entries;
};

} // namespace oru::util
