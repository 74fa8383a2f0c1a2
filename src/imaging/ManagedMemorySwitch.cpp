/*
 * Keeps the pixel storage choice in one relaxed atomic flag, which orders no other memory between
 * threads.
 */
#include "imaging/ManagedMemorySwitch.h"

#include <atomic>

namespace oru::imaging {

namespace {
std::atomic<bool> g_managedMemory{true};
}

bool isManagedMemoryEnabled()
{
    return g_managedMemory.load(std::memory_order_relaxed);
}
void setManagedMemoryEnabled(bool enabled)
{
    g_managedMemory.store(enabled, std::memory_order_relaxed);
}

} // namespace oru::imaging
