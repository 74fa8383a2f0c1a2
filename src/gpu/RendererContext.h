#pragma once
// One OpenGL rendering context bound to a drawing surface.

#include "util/SharedPtr.h"

namespace oru::gpu {

class RendererContext
{
public:
    RendererContext() = default;
    explicit RendererContext(bool generic) : genericGL(generic) {}
    virtual ~RendererContext() = default;
    RendererContext(const RendererContext&) = delete;
    RendererContext& operator=(const RendererContext&) = delete;

    virtual void makeCurrent() = 0;
    // Saves the thread's current surface and context; changes nothing.
    virtual void pushCurrent() = 0;
    virtual void popCurrent() = 0;
    virtual bool isCurrent() = 0;

    // Makes this context current until the guard's last copy goes; leaves the guard alone when it
    // already is current.
    void makeCurrentScoped(util::SharedPtr<void>& guard);

    bool genericGL = false;
};

} // namespace oru::gpu
