#include "gpu/RendererContext.h"

namespace oru::gpu {

void RendererContext::makeCurrentScoped(util::SharedPtr<void>& guard)
{
    if (isCurrent())
        return;
    pushCurrent();
    makeCurrent();
    // The guard owns no object: its deleter only restores the saved context.
    static char token;
    guard =
        util::SharedPtr<void>(static_cast<void*>(&token), util::Function0<void>([this] { popCurrent(); }));
}

} // namespace oru::gpu
