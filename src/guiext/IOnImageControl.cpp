#include "guiext/IOnImageControl.h"

#include "assert/Assert.h"

namespace oru::guiext {

void IOnImageControl::setContainer(IOnImageControlContainer* container)
{
    _container = container;
    containerChanged(container);
}

void IOnImageControl::setSharedData(util::SharedPtr<void> data)
{
    // A control that is handed shared data must take it itself.
    ORU_ASSERT(false);
    data = util::SharedPtr<void>();
}

} // namespace oru::guiext
