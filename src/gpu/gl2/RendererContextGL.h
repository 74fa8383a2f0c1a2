#pragma once
// Rendering contexts: one list per process, every later context sharing objects with the first,
// counted per user; the first renderer string on the deny list forces the generic implementation.

#include "gpu/Renderer.h"
#include "gpu/RendererContext.h"

#include <deque>
#include <list>
#include <string>
#include <utility>

namespace oru::gpu {

class RendererContextGL : public RendererContext
{
public:
    static util::SharedPtr<RendererContextGL> createContext(NativeDCHandle dc, const ContextParams& params);

    ~RendererContextGL() override;

    void makeCurrent() override;
    void makeCurrentOn(NativeDCHandle other);
    void pushCurrent() override;
    void popCurrent() override;
    bool isCurrent() override;
    NativeGLRCHandle getGLRC() const;
    NativeDCHandle dc() const { return _dc; }

    static void initDelayedContextDeletion();
    static void deleteDelayedContexts();

    // The deny list: a renderer text containing an entry is refused.
    static bool isDeniedRenderer(const std::string& rendererText);
    static bool isForcedGeneric();
    // Reference count of a rendering context in the process list; 0 when it is not there.
    static int referenceCount(NativeGLRCHandle glrc);
    static std::size_t contextCount();
    // Stands in for the hardware driver's renderer text in the deny-list test; empty: the real one.
    static void setRendererTextForTest(const std::string& text);

private:
    RendererContextGL(NativeDCHandle dc, NativeGLRCHandle glrc, bool generic);
    bool makeCurrentWith(NativeDCHandle dc);

    std::deque<std::pair<NativeDCHandle, NativeGLRCHandle>> _saved;
    NativeDCHandle _dc;
    NativeGLRCHandle _glrc;
};

// Whether the implementation lists GL_EXT_framebuffer_object (whole token); context current.
bool determineOpenGLCaps();

} // namespace oru::gpu
