#pragma once
// Several textures of one size written at once, colour output i going to texture i. Needs
// frame-buffer objects: there is no back-buffer method for several textures.

#include "gpu/RenderTarget.h"

#include <vector>

namespace oru::gpu {

class MultiTextureTargetGL : public RenderTarget
{
public:
    explicit MultiTextureTargetGL(const std::vector<util::SharedPtr<Texture>>& targets);
    ~MultiTextureTargetGL() override;

    void resize(math::Vec2i size) override;
    math::Vec2i size() override { return _size; }
    util::SharedPtr<Drawer> beginRender() override;
    void endRender() override;
    bool isOffscreen() override { return true; }

    const std::vector<util::SharedPtr<Texture>>& targets() const { return _targets; }

private:
    std::vector<util::SharedPtr<Texture>> _targets;
    util::SharedPtr<Drawer> _drawer;
    math::Vec2i _size;
    bool _isRendering = false;
};

} // namespace oru::gpu
