#pragma once
// Runs a shader over a rectangle of a render target by drawing one quad that fills it. Survives
// running out of GPU memory by freeing GPU storage and trying again, up to ten times.

#include "gpu/DrawTypes.h"
#include "math/Rect.h"
#include "util/SharedPtr.h"

#include <string>

namespace oru::gpu {

class Drawer;
class RenderTarget;
class Shader;
class Texture;

class TextureOperator
{
public:
    TextureOperator(util::SharedPtr<RenderTarget> target, const math::Recti& subrect);

    void setShader(util::SharedPtr<Shader> shader) { _shader = std::move(shader); }
    util::SharedPtr<Shader> shader() const { return _shader; }
    void setUniform(const std::string& name, float value);
    void setUniform(const std::string& name, const Vec2f& value);
    void setUniform(const std::string& name, const Vec3f& value);
    void setUniform(const std::string& name, const Vec4f& value);
    void setUniform(const std::string& name, util::SharedPtr<Texture> texture);
    void setSubrect(const math::Recti& rect);
    const math::Recti& subrect() const { return _subrect; }
    void resize(const math::Vec2i& size);
    util::SharedPtr<Drawer> beginRender();
    void endRender();

    // With an empty drawer the operator begins and ends the target's rendering itself, and ends
    // it on every way out, also when it gives up or an exception passes.
    void apply(util::SharedPtr<Drawer> drawer);

    // Texture coordinates of the quad's corners (x0, y0, x1, y1); pixels of the sub-rectangle
    // unless a caller sets its own and the flag.
    bool _hasTexCoordRect = false;
    float _texCoordRect[4] = {0, 0, 0, 0};

private:
    util::SharedPtr<Shader> _shader;
    util::SharedPtr<RenderTarget> _target;
    math::Recti _subrect;
};

} // namespace oru::gpu
