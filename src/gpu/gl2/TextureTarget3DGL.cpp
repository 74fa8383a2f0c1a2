/*
 * Renders with a depth test into a texture the caller already has. create builds the frame-buffer
 * object and hands out a target only if it is complete; beginRender then saves the GL state it
 * changes and returns a drawer, and endRender puts that state back. One flag shared by all targets
 * of this class allows a single render at a time, and each target also remembers whether that
 * render is its own.
 */
#include "gpu/gl2/TextureTarget3DGL.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gpu/gl2/DrawerGL.h"
#include "gpu/gl2/TextureGL.h"

namespace oru::gpu {

namespace {

// Shared by all targets of this class. It is separate from the flag behind
// TextureTargetGL::renderingFlag().
bool rendering = false;

GLuint boundFramebuffer()
{
    GLint name = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
    return static_cast<GLuint>(name);
}

} // namespace

bool TextureTarget3DGL::isRendering()
{
    return rendering;
}

util::SharedPtr<RenderTarget> TextureTarget3DGL::create(const util::SharedPtr<Texture>& texture)
{
    if (!texture || !dynamic_cast<TextureGL*>(texture.get()))
        return {};
    // Kept in variables so that a texture without area is still refused when the assertions below
    // do not stop the program.
    const bool wide = texture->width() > 0, high = texture->height() > 0;
    ORU_ASSERT(texture->width() > 0);
    ORU_ASSERT(texture->height() > 0);
    if (!wide || !high)
        return {};
    // setUp casts to TextureGL without a check and relies on the dynamic_cast above. An incomplete
    // target is dropped on return, and its destructor frees the GL objects.
    util::SharedPtr<TextureTarget3DGL> target(new TextureTarget3DGL(texture));
    if (!target->complete_)
        return {};
    return target;
}

TextureTarget3DGL::TextureTarget3DGL(const util::SharedPtr<Texture>& texture) : texture_(texture)
{
    glGenFramebuffers(1, &fbo_);
    setUp();
}

TextureTarget3DGL::~TextureTarget3DGL()
{
    if (depth_buffer_)
        glDeleteRenderbuffers(1, &depth_buffer_);
    if (fbo_)
        glDeleteFramebuffers(1, &fbo_);
    drawer_.reset();
    texture_.reset();
}

void TextureTarget3DGL::setUp()
{
    auto* tex = static_cast<TextureGL*>(texture_.get());
    saved_framebuffer_ = boundFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, tex->target(), tex->id(), 0);
    // resize calls this again, so the depth buffer of the earlier round is released first; on the
    // first call the name is still 0.
    if (depth_buffer_)
        glDeleteRenderbuffers(1, &depth_buffer_);
    glGenRenderbuffers(1, &depth_buffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_buffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, tex->size().x, tex->size().y);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_buffer_);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    complete_ = status == GL_FRAMEBUFFER_COMPLETE;
    if (!complete_)
        ORU_LOG(debug::LogError, "3D texture target framebuffer could not be completed, status: %*")
            % static_cast<unsigned>(status);
    glBindFramebuffer(GL_FRAMEBUFFER, saved_framebuffer_);
}

math::Vec2i TextureTarget3DGL::size()
{
    return texture_ ? texture_->size() : math::Vec2i();
}

void TextureTarget3DGL::resize(math::Vec2i size)
{
    ORU_ASSERT(size.x > 0);
    ORU_ASSERT(size.y > 0);
    // Cleared first, so a size that is not positive leaves the target refusing beginRender until a
    // later resize succeeds.
    complete_ = false;
    const GLuint saved = boundFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, saved);
    // The texture keeps its size: the attachments are rebuilt at it.
    if (size.x > 0 && size.y > 0)
        setUp();
}

util::SharedPtr<Drawer> TextureTarget3DGL::beginRender()
{
    if (rendering) {
        ORU_ASSERT(!rendering);
        ORU_LOG(debug::LogError, "Already begun rendering to a 3D texture target.");
        return {};
    }
    if (!complete_)
        return {};
    // Set only after both refusals above, so a failed call leaves nothing for endRender to undo.
    rendering = true;
    began_ = true;
    saved_framebuffer_ = boundFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    drawer_ = util::SharedPtr<Drawer>(new DrawerGL());
    drawer_->beginRendering();
    // Read after the drawer has begun and given back before it ends, so the save and restore nest
    // inside the drawer's own begin and end.
    glGetIntegerv(GL_VIEWPORT, saved_viewport_);
    drawer_->setViewport(math::Recti(math::Vec2i(0, 0), texture_->size()));
    glGetIntegerv(GL_DEPTH_FUNC, &saved_depth_func_);
    if (saved_depth_func_ != GL_LESS)
        glDepthFunc(GL_LESS);
    saved_depth_test_ = glIsEnabled(GL_DEPTH_TEST);
    if (!saved_depth_test_)
        glEnable(GL_DEPTH_TEST);
    return drawer_;
}

void TextureTarget3DGL::endRender()
{
    ORU_ASSERT(rendering);
    // A target that did not begin must not clear the shared flag while another one is still
    // rendering.
    if (!began_)
        return; // nothing of ours to give back
    rendering = false;
    began_ = false;
    if (saved_depth_test_)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthFunc(static_cast<GLenum>(saved_depth_func_));
    // The drawer has to be still active here, so the viewport goes back before endRendering, and
    // the old frame buffer is bound last.
    drawer_->setViewport(math::Recti(saved_viewport_[0], saved_viewport_[1], saved_viewport_[2], saved_viewport_[3]));
    drawer_->endRendering();
    glBindFramebuffer(GL_FRAMEBUFFER, saved_framebuffer_);
}

} // namespace oru::gpu
