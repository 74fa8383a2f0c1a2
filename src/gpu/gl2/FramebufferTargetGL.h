#pragma once
// The window's frame buffer as a render target; endRender presents the back buffer.

#include "gpu/RenderTarget.h"

namespace oru::gpu {

class FramebufferTargetGL : public FramebufferTarget
{
public:
    FramebufferTargetGL();
    ~FramebufferTargetGL() override;

    void resize(math::Vec2i size) override { _size = size; }
    math::Vec2i size() override { return _size; }
    util::SharedPtr<Drawer> beginRender() override;
    void endRender() override;
    bool isOffscreen() override { return false; }

private:
    util::SharedPtr<Drawer> _drawer;
    math::Vec2i _size;
};

} // namespace oru::gpu
