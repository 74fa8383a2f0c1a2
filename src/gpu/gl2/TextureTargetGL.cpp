/*
 * Lets callers draw into a texture, through a frame-buffer object if one can be bound and through
 * the back buffer otherwise. beginRender prepares either route and returns the same drawer;
 * endRender looks at the current draw binding to tell which route was taken, then detaches the
 * texture or copies the pixels back into it. A process-wide flag and a per-target flag guard
 * against nested renders.
 */
#include "gpu/gl2/TextureTargetGL.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gpu/Drawer.h"
#include "gpu/Renderer.h"
#include "gpu/gl2/DrawerGL.h"
#include "gpu/gl2/FramebufferObject.h"
#include "gpu/gl2/TextureGL.h"
#include "imaging/ImagingException.h"

namespace oru::gpu {

namespace {

bool s_rendering = false;
bool s_unbindFBOAfterRender = false;

const char* const kDuringAnotherRender = "TextureTargetGL::beginRender() call during another render operation!";

} // namespace

// Hands out a reference, so code outside this file can set the flag as well as read it.
bool& TextureTargetGL::renderingFlag()
{
    return s_rendering;
}

void TextureTargetGL::setUnbindFBOAfterRender(bool on)
{
    s_unbindFBOAfterRender = on;
}

bool TextureTargetGL::unbindFBOAfterRender()
{
    return s_unbindFBOAfterRender;
}

TextureTargetGL::TextureTargetGL() : _drawer(new DrawerGL()) {}

TextureTargetGL::TextureTargetGL(util::SharedPtr<Texture> texture)
    : _texture(std::move(texture)), _drawer(new DrawerGL())
{
    // The format and draw parameters are remembered so that resize can create a matching
    // replacement. The member is read here because the argument has been moved from.
    if (_texture) {
        _pixelFormat = _texture->pixelFormat();
        _drawParameters = _texture->getDrawParameters();
    }
}

TextureTargetGL::~TextureTargetGL() = default;

void TextureTargetGL::resize(math::Vec2i size)
{
    if (_texture && _texture->size() == size)
        return;
    // The old contents are not carried over, and holders of the old texture keep that one.
    _texture = util::SharedPtr<Texture>(new TextureGL(size, _pixelFormat, _drawParameters, false));
}

math::Vec2i TextureTargetGL::size()
{
    return _texture ? _texture->size() : math::Vec2i();
}

void TextureTargetGL::setDrawParameters(const DrawParameters& params)
{
    if (!_texture)
        return;
    if (!_texture->compatibleDrawParameters(params))
        ::oru::assertionFailed(ORU_ASSERT_TEXT(_texture->compatibleDrawParameters(params)));
    // The cached parameters and those of the texture must agree, so this is checked before both
    // are changed together.
    ORU_ASSERT(_drawParameters == _texture->getDrawParameters());
    _drawParameters = params;
    _texture->setDrawParameters(params);
}

DrawParameters TextureTargetGL::getDrawParameters()
{
    if (_texture)
        ORU_ASSERT(_drawParameters == _texture->getDrawParameters());
    return _drawParameters;
}

void TextureTargetGL::setOrigin(math::Vec2i origin)
{
    _origin = origin;
    // An origin of (10, 20) with a 64 x 32 texture gives the rectangle from (10, 20) to (74, 52).
    // beginRender and endRender use the same rectangle on the back-buffer route.
    const math::Recti r(_origin, _origin + size());
    _drawer->setViewport(r);
    _drawer->setClipRect(r);
}

bool TextureTargetGL::isOffscreen()
{
    util::SharedPtr<Renderer> r = renderer();
    return r && (r->getSystemInfo() & Renderer::OffscreenRenderSupport);
}

util::SharedPtr<Drawer> TextureTargetGL::beginRender()
{
    if (s_rendering || _isRendering) {
        ::oru::assertionFailed(ORU_ASSERT_TEXT(!s_rendering && !_isRendering));
        ORU_LOG(debug::LogCritical, kDuringAnotherRender);
        throw imaging::ImagingException(3, kDuringAnotherRender);
    }
    if (!_texture)
        throw imaging::ImagingException(3, "TextureTargetGL::beginRender() without a texture");
    // An empty result is not an error here; it selects the back-buffer route.
    util::SharedPtr<FramebufferObject> fbo = FramebufferObject::bind(_texture, FBO_Bind_Draw);
    const math::Vec2i sz = _texture->size();
    const float w = static_cast<float>(sz.x), h = static_cast<float>(sz.y);
    if (fbo) {
        _drawer->beginRendering();
        _drawer->setProjection(0.f, w, h, 0.f, -10000.f, 10000.f);
    } else {
        _drawer->beginRendering();
        const math::Recti r(_origin, _origin + sz);
        _drawer->setViewport(r);
        // The contents are painted with y running from 0 to h; the projection set at the end of
        // this branch swaps the two, so callers see the same axes as with a frame-buffer object.
        _drawer->setProjection(0.f, w, 0.f, h, -10000.f, 10000.f);
        // Paint the current contents into the back buffer, texel for texel.
        const DrawParameters saved = _texture->getDrawParameters();
        DrawParameters nearest = saved;
        // Changed only for this one draw; the texture's own parameters are put back right after
        // it.
        nearest.mag = IM_NEAREST;
        _texture->setDrawParameters(nearest);
        const Rectd rd(Vec2d(r.xmin(), r.ymin()), Vec2d(r.xmax(), r.ymax()));
        _drawer->drawTexturedRect(rd, _texture, Vec4f(1, 1, 1, 1), rd, BlendNone);
        _texture->setDrawParameters(saved);
        if (auto* gl = dynamic_cast<TextureGL*>(_texture.get()))
            glwBindTexture(0, static_cast<int>(gl->target()), 0);
        _drawer->setProjection(0.f, w, h, 0.f, -10000.f, 10000.f);
    }
    // Raised last, so an exception during the preparation leaves both flags down.
    s_rendering = true;
    _isRendering = true;
    return _drawer;
}

void TextureTargetGL::endRender()
{
    if (!s_rendering || !_isRendering)
        ::oru::assertionFailed(ORU_ASSERT_TEXT(s_rendering && _isRendering));
    s_rendering = false;
    _isRendering = false;
    _drawer->endRendering();
    util::SharedPtr<FramebufferObject> fbo = FramebufferObject::getBoundFBO(FBO_Bind_Draw);
    if (fbo) {
        // The texture is released from the object even when the object itself stays bound, which
        // is the default.
        fbo->detach(0);
        if (s_unbindFBOAfterRender)
            FramebufferObject::unbind(FBO_Bind_Draw);
    } else if (_texture) {
        // Reads back the same rectangle that beginRender painted, so texels nobody drew over
        // return with their old values.
        _texture->copyFromFramebuffer(math::Recti(_origin, _origin + _texture->size()));
    }
}

} // namespace oru::gpu
