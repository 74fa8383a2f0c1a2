#pragma once
// Objects whose state survives between runs. Every live one is in one global list, in the order of
// construction; the application loads them all once after its GUI is built and saves them all when
// the user confirms the result. GUI thread only.

#include <cstddef>

class IStickyness
{
public:
    // Registers the object; after the states were loaded this is reported (the object is still
    // registered and saved, but not loaded).
    IStickyness();
    // For objects created after the load that load themselves; the flag must be true.
    explicit IStickyness(bool loadingStickyStateExplicitlyDelayed);
    IStickyness(const IStickyness&) = delete;
    IStickyness& operator=(const IStickyness&) = delete;
    virtual ~IStickyness();

    virtual void loadStickyState() = 0;
    virtual void saveStickyState() = 0;
};

namespace oru::plugin_common {

// Objects registered while a walk runs are not visited by it.
void loadStickyStateForAllObjects();
void saveStickyStateForAllObjects();
void resetStickyStatesLoaded();
bool stickyStatesLoaded();
// Diagnostics and tests.
size_t registeredStickyObjectCount();

} // namespace oru::plugin_common
