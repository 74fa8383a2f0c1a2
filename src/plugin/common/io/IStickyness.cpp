/*
 * Tracks the live sticky objects as raw pointers in one list: both constructors append, the
 * destructor erases, and the load and save walks call each object in list order. The load walk
 * also sets a flag that the default constructor checks, until resetStickyStatesLoaded() clears it.
 */
#include "plugin/common/io/IStickyness.h"

#include "assert/Assert.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<IStickyness*>& registeredStickyObjects()
{
    // Built on first use, so an object constructed during static initialisation of another source
    // file finds a ready list, and the list outlives such an object because it was finished first.
    static std::vector<IStickyness*> objects;
    return objects;
}

bool g_stickyStatesLoaded = false;

} // namespace

IStickyness::IStickyness()
{
    const bool stickyStatesLoaded = g_stickyStatesLoaded;
    ORU_ASSERT_MSG(stickyStatesLoaded == false,
                   "Trying to register a new sticky object after sticky states were already loaded.");
    registeredStickyObjects().push_back(this);
}

IStickyness::IStickyness(bool loadingStickyStateExplicitlyDelayed)
{
    ORU_ASSERT_MSG(loadingStickyStateExplicitlyDelayed == true,
                   "If you need to create an object which implements IStickyness after "
                   "loadStickyStateForAllObjects has been called, be sure to call loadStickyState "
                   "explicitly on this object. Agree to this by setting loadingStickyStateExplicitlyDelayed "
                   "to true.");
    registeredStickyObjects().push_back(this);
}

IStickyness::~IStickyness()
{
    auto& objects = registeredStickyObjects();
    auto objItr = std::find(objects.begin(), objects.end(), this);
    ORU_ASSERT_MSG(
        objItr != registeredStickyObjects().end(),
        "An object which implements IStickyness must be within the list of registeredStickyObjects.");
    if (objItr != objects.end())
        objects.erase(objItr);
}

namespace oru::plugin_common {

void loadStickyStateForAllObjects()
{
    // Index walk over the count at the start: objects may register while states load.
    const size_t count = registeredStickyObjects().size();
    // The size is tested again each round because a load may destroy objects and shorten the list.
    // Indexing also survives a reallocation by push_back, which an iterator would not.
    for (size_t i = 0; i < count && i < registeredStickyObjects().size(); ++i)
        registeredStickyObjects()[i]->loadStickyState();
    // Set only after the walk, so objects constructed by a running load still pass the default
    // constructor's check.
    g_stickyStatesLoaded = true;
}

void saveStickyStateForAllObjects()
{
    const size_t count = registeredStickyObjects().size();
    for (size_t i = 0; i < count && i < registeredStickyObjects().size(); ++i)
        registeredStickyObjects()[i]->saveStickyState();
}

void resetStickyStatesLoaded()
{
    g_stickyStatesLoaded = false;
}

bool stickyStatesLoaded()
{
    return g_stickyStatesLoaded;
}

size_t registeredStickyObjectCount()
{
    return registeredStickyObjects().size();
}

} // namespace oru::plugin_common
