/*
 * Draws the output of a shader into a rectangle of a render target. A caller sets the shader
 * first, then its uniforms, which go straight on to the shader, and then calls apply. The
 * sub-rectangle serves as viewport, as clip area and as the source of the default texture
 * coordinates, so setSubrect and resize decide where the next apply draws. When GPU memory runs
 * out, apply frees storage and caches and draws again.
 */
#include "gpu/TextureOperator.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gpu/Drawer.h"
#include "gpu/RenderTarget.h"
#include "gpu/Renderer.h"
#include "gpu/Shader.h"
#include "gpu/Texture.h"
#include "imaging/ImageStorageManager.h"

#include <new>

namespace oru::gpu {

TextureOperator::TextureOperator(util::SharedPtr<RenderTarget> target, const math::Recti& subrect)
    : _target(std::move(target)), _subrect(subrect)
{
}

// The value goes to the shader at once and no copy is kept here, so without a shader it is
// dropped: setShader has to come first. The other overloads work alike.
void TextureOperator::setUniform(const std::string& name, float value)
{
    if (_shader)
        _shader->setUniform(_shader->uniformIndex(name), value);
}

void TextureOperator::setUniform(const std::string& name, const Vec2f& v)
{
    if (_shader)
        _shader->setUniform(_shader->uniformIndex(name), v.x, v.y);
}

void TextureOperator::setUniform(const std::string& name, const Vec3f& v)
{
    if (_shader)
        _shader->setUniform(_shader->uniformIndex(name), v.x, v.y, v.z);
}

void TextureOperator::setUniform(const std::string& name, const Vec4f& v)
{
    if (_shader)
        _shader->setUniform(_shader->uniformIndex(name), v.x, v.y, v.z, v.w);
}

void TextureOperator::setUniform(const std::string& name, util::SharedPtr<Texture> texture)
{
    if (_shader)
        _shader->setSampler(_shader->uniformIndex(name), std::move(texture));
}

void TextureOperator::setSubrect(const math::Recti& rect)
{
    // The intersection equals the rectangle only if it lies inside the target: one spanning x 90
    // to 110 on a target 100 wide is cut to 90 to 100 and fails.
    if (!((rect & math::Recti(_target->size())) == rect))
        ::oru::assertionFailed(ORU_ASSERT_TEXT((rect & Recti(_target->size())) == rect));
    _subrect = rect;
}

void TextureOperator::resize(const math::Vec2i& size)
{
    const math::Vec2i extents(_subrect.width(), _subrect.height());
    // The operator has to cover its whole target, because the sub-rectangle is reset to the full
    // new size below and a smaller one would be lost.
    if (!(extents == _target->size() && _subrect.mins == math::Vec2i(0, 0)))
        ::oru::assertionFailed(
            ORU_ASSERT_TEXT(_subrect.extents() == _target->size() && _subrect.mins == Vec2i(0, 0)));
    _target->resize(size);
    _subrect = math::Recti(size);
}

util::SharedPtr<Drawer> TextureOperator::beginRender()
{
    return _target->beginRender();
}

void TextureOperator::endRender()
{
    _target->endRender();
}

void TextureOperator::apply(util::SharedPtr<Drawer> drawer)
{
    // Amount of GPU memory to ask for after a failure; it stays 0 if the target is no
    // TextureTarget or the texture or renderer is absent.
    std::uint64_t estimate = 0;
    util::SharedPtr<Renderer> r = renderer();
    if (auto* tt = dynamic_cast<TextureTarget*>(_target.get())) {
        util::SharedPtr<Texture> tex = tt->texture();
        if (r && tex)
            estimate = r->estimateTextureMemory(tt->size(), tex->pixelFormat(), tt->getDrawParameters().isMipmapped());
    }
    // Ends the render this call began, whichever way the call is left.
    struct RenderScope
    {
        RenderTarget* target = nullptr;
        ~RenderScope()
        {
            if (target)
                target->endRender();
        }
        void end()
        {
            RenderTarget* t = target;
            // Cleared before the call, so the destructor does not end the render a second time if
            // endRender throws.
            target = nullptr;
            t->endRender();
        }
    } scope;

    for (int attempt = 0;; ++attempt) {
        if (attempt == 10) {
            ORU_LOG(debug::LogError, "Can't get passed std::bad_alloc! crash is iminent.");
            throw std::bad_alloc();
        }
        try {
            // The drawer outlives a failed attempt, so a retry does not begin the render twice. If
            // beginRender itself threw, the drawer is still empty and the render is begun anew.
            if (!drawer) {
                drawer = _target->beginRender();
                scope.target = _target.get();
            }
            // Puts the quad's corners at -1 and 1 on the viewport's edges. A drawer passed in
            // keeps this projection, viewport and clip rectangle afterwards.
            drawer->setProjection(-1.f, 1.f, -1.f, 1.f, 1.f, -1.f);
            drawer->setViewport(_subrect);
            drawer->setClipRect(_subrect);
            DrawState state;
            state.setShader(_shader);
            state.blendMode = BlendNone;
            // Filled in on every call, so the coordinates follow a changed sub-rectangle. One of
            // 64 by 32 gives (0, 0) to (64, 32), wherever it lies in the target.
            if (!_hasTexCoordRect) {
                _texCoordRect[0] = 0.f;
                _texCoordRect[1] = 0.f;
                _texCoordRect[2] = static_cast<float>(_subrect.width());
                _texCoordRect[3] = static_cast<float>(_subrect.height());
            }
            const float x0 = _texCoordRect[0], y0 = _texCoordRect[1], x1 = _texCoordRect[2], y1 = _texCoordRect[3];
            const Vec3f vertices[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
            const Vec2f texCoords[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
            drawer->drawQuad(vertices, texCoords, state);
            if (scope.target)
                scope.end();
            return;
        } catch (const std::bad_alloc&) {
            ORU_LOG(debug::LogError, "std::bad_alloc caught!");
            if (imaging::ImageStorageManager* m = imaging::ImageStorageManager::instance()) {
                m->limitToCurrentConsumption(imaging::ImageStorageManager::GpuMemory);
                m->freeMemory(imaging::ImageStorageManager::GpuMemory, estimate);
            }
            if (r)
                r->clearTextureCache();
        }
    }
}

} // namespace oru::gpu
