#pragma once
// Drawing with depth testing into an existing texture: a frame-buffer object of its own with the
// texture as colour attachment and a depth renderbuffer of its size. The GL state it changes
// (binding, viewport, depth test and function) is given back at endRender.

#include "gpu/RenderTarget.h"

#include <GL/glew.h>

#include <cstdint>

namespace oru::gpu {

class TextureTarget3DGL : public RenderTarget
{
public:
    // Empty when the texture has no area or the frame-buffer object is not complete.
    static util::SharedPtr<RenderTarget> create(const util::SharedPtr<Texture>& texture);
    ~TextureTarget3DGL() override;

    void resize(math::Vec2i size) override;
    math::Vec2i size() override;
    // Empty while another target of this class renders or when the frame buffer is incomplete.
    util::SharedPtr<Drawer> beginRender() override;
    void endRender() override;
    bool isOffscreen() override { return true; }

    bool isComplete() const { return complete_; }
    static bool isRendering();

private:
    explicit TextureTarget3DGL(const util::SharedPtr<Texture>& texture);
    void setUp();

    std::uint32_t fbo_ = 0;
    std::uint32_t depth_buffer_ = 0;
    bool complete_ = false;
    util::SharedPtr<Texture> texture_;
    util::SharedPtr<Drawer> drawer_;
    std::uint32_t saved_framebuffer_ = 0;
    GLint saved_viewport_[4] = {0, 0, 0, 0};
    GLboolean saved_depth_test_ = GL_FALSE;
    GLint saved_depth_func_ = GL_LESS;
    bool began_ = false;
};

} // namespace oru::gpu
