/*
 * Draws into the window's own framebuffer and presents it. beginRender binds framebuffer 0 and
 * hands out the one drawer this object keeps; endRender closes that drawer and swaps the buffers.
 * Both share a single rendering flag with TextureTargetGL, so the two kinds of target must take
 * turns, each begin matched by its end.
 */
#include "gpu/gl2/FramebufferTargetGL.h"

#include "assert/Assert.h"
#include "gpu/Renderer.h"
#include "gpu/gl2/DrawerGL.h"
#include "gpu/gl2/FramebufferObject.h"
#include "gpu/gl2/TextureTargetGL.h"
#include "platform/gl/Egl.h"

namespace oru::gpu {

FramebufferTargetGL::FramebufferTargetGL() : _drawer(new DrawerGL()) {}

FramebufferTargetGL::~FramebufferTargetGL() = default;

util::SharedPtr<Drawer> FramebufferTargetGL::beginRender()
{
    bool& rendering = TextureTargetGL::renderingFlag();
    // Only reported: the window's own drawing goes on.
    if (rendering)
        ::oru::assertionFailed(ORU_ASSERT_TEXT(!s_rendering));
    rendering = true;
    // Read once, on the first call in the process, and then kept. The renderer must be loaded with
    // its capabilities detected by then, or 0 stays and the framebuffer binds below are skipped
    // for good.
    static const int systemInfo = renderer() ? renderer()->getSystemInfo() : 0;
    if (systemInfo & Renderer::FrameBufferObjectBit) {
        glwBindFramebuffer(0, FBO_Bind_Draw);
        FramebufferObject::unbind(FBO_Bind_Draw);
        if (systemInfo & Renderer::FBOReadback) {
            glwBindFramebuffer(0, FBO_Bind_Read);
            FramebufferObject::unbind(FBO_Bind_Read);
        }
    }
    _drawer->beginRendering();
    _drawer->setProjection(0.f, static_cast<float>(_size.x), static_cast<float>(_size.y), 0.f, -10000.f, 10000.f);
    return _drawer;
}

void FramebufferTargetGL::endRender()
{
    bool& rendering = TextureTargetGL::renderingFlag();
    if (!rendering)
        ::oru::assertionFailed(ORU_ASSERT_TEXT(s_rendering));
    rendering = false;
    _drawer->endRendering();
    // Swapping comes after endRendering, so what the drawer finishes there is still part of the
    // presented frame.
    platform::gl::swapBuffers(platform::gl::currentDC());
}

} // namespace oru::gpu
