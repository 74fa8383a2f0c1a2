/*
 * Binds several equally sized textures to one frame-buffer object and hands out a drawer that
 * writes to them together. beginRender() and endRender() bracket a pass and must be paired. The
 * flag borrowed from TextureTargetGL is shared with that class, so a pass open on one kind of
 * target blocks the other.
 */
#include "gpu/gl2/MultiTextureTargetGL.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gpu/Texture.h"
#include "gpu/gl2/DrawerGL.h"
#include "gpu/gl2/FramebufferObject.h"
#include "gpu/gl2/TextureTargetGL.h"
#include "imaging/ImagingException.h"

namespace oru::gpu {

MultiTextureTargetGL::MultiTextureTargetGL(const std::vector<util::SharedPtr<Texture>>& targets)
    : _targets(targets), _drawer(new DrawerGL())
{
    ORU_ASSERT(_targets.size() > 1);
    // The first texture sets the size; null entries are skipped by the check below.
    if (!_targets.empty() && _targets[0])
        _size = _targets[0]->size();
    for (const auto& tex : _targets)
        if (tex)
            ORU_ASSERT_MSG(_size == tex->size(), "MultiTextureTargetGL: all targets should be of same size!");
}

MultiTextureTargetGL::~MultiTextureTargetGL() = default;

void MultiTextureTargetGL::resize(math::Vec2i)
{
    ORU_ASSERT_MSG(false, "Can't resize a MultiTextureTargetGL");
}

util::SharedPtr<Drawer> MultiTextureTargetGL::beginRender()
{
    bool& rendering = TextureTargetGL::renderingFlag();
    if (rendering || _isRendering) {
        const char* text = "TextureTargetGL::beginRender() call during another render operation!";
        ::oru::assertionFailed(ORU_ASSERT_TEXT(!s_rendering && !_isRendering));
        ORU_LOG(debug::LogCritical, text);
        throw imaging::ImagingException(3, text);
    }
    // Both flags are still unset here, so a throw leaves the target ready for another
    // beginRender().
    util::SharedPtr<FramebufferObject> fbo = FramebufferObject::bind(_targets, FBO_Bind_Draw);
    if (!fbo) {
        const char* text = "MultiTextureTargetGL::beginRender() FBO not supported!";
        ORU_LOG(debug::LogCritical, text);
        throw imaging::ImagingException(3, text);
    }
    _drawer->beginRendering();
    // Top is 0 and bottom is the height, so y grows downwards: for 640x480, (0, 0) and (640, 480)
    // are opposite corners.
    _drawer->setProjection(0.f, static_cast<float>(_size.x), static_cast<float>(_size.y), 0.f, -10000.f, 10000.f);
    rendering = true;
    _isRendering = true;
    return _drawer;
}

void MultiTextureTargetGL::endRender()
{
    bool& rendering = TextureTargetGL::renderingFlag();
    if (!rendering || !_isRendering)
        ::oru::assertionFailed(ORU_ASSERT_TEXT(s_rendering && _isRendering));
    rendering = false;
    _isRendering = false;
    _drawer->endRendering();
    // Detaching keeps the frame-buffer object from holding on to these textures after the pass.
    util::SharedPtr<FramebufferObject> fbo = FramebufferObject::getBoundFBO(FBO_Bind_Draw);
    if (fbo)
        fbo->detachAll();
    else
        ORU_ASSERT(fbo);
}

} // namespace oru::gpu
