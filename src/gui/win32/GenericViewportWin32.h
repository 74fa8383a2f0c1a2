#pragma once
// What a top-level window needs of the viewport it hosts: the drawing surface with a child window
// of its own that covers the frame's client area. The viewport layer gives the real one; a window
// makes its viewport through the factory installed here (no factory: no viewport).

#include "gui/GenericViewport.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <functional>

namespace oru::gpu {
class RendererContext;
}

namespace oru::gui {

class WindowWin32;

class GenericViewportWin32 : public GenericViewport
{
public:
    // (window, its native handle, force the GPU renderer, two further options of the viewport)
    using Factory = std::function<GenericViewportWin32*(WindowWin32* window, unsigned long handle,
                                                        bool forceGpu, bool option1, bool option2)>;

    util::Signal<> OnResizeStarted;
    util::Signal<> OnResizeFinished;
    util::Signal<> OnFrameClick;

    // The viewport's own child window of the frame (an X window id).
    virtual unsigned long childWindow() const = 0;
    virtual void setActive(bool active) = 0;
    // The viewport's own OpenGL context; empty when it draws without one.
    virtual util::SharedPtr<gpu::RendererContext> rendererContext() const = 0;
    // Repaints the whole viewport.
    virtual void update() = 0;
    // The frame's client area has this size now; the child window follows it.
    virtual void setClientSize(int width, int height) = 0;

    static void setFactory(Factory factory);
    // Null without a factory.
    static GenericViewportWin32* create(WindowWin32* window, unsigned long handle, bool forceGpu,
                                        bool option1, bool option2);
};

} // namespace oru::gui
