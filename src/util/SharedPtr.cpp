#include "util/SharedPtr.h"

namespace oru::util {

void SharedCount::destroyObject()
{
    // Move the deleter out first: the object goes while the block still exists, and the deleter's
    // bound arguments are released before the strong reference's weak unit.
    Function0<void> deleter;
    deleter.swap(_deleter);
    if (deleter)
        deleter();
}

void SharedCount::freeBlock()
{
    ORU_ASSERT(!_refCount);
    _deleter.clear();
    delete this;
}

} // namespace oru::util
