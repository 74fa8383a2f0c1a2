#pragma once
// The GPU canvas of a window. With an off-screen texture target every frame is drawn into the texture,
// which keeps its contents between frames (the window repaints only its dirty area, and screenshots
// show the last frame); the frame's end either copies the texture onto the framebuffer and presents
// it, or leaves presenting to the window, which reads the changed area back (readFrame).
// Without one, frames go straight to the framebuffer and must be repainted whole.

#include "gui/CanvasGPU.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace oru::gpu {
class FramebufferTarget;
class TextureTarget;
} // namespace oru::gpu

namespace oru::gui {

class ScreenCanvas : public CanvasGPU
{
public:
    ScreenCanvas(const util::SharedPtr<gpu::FramebufferTarget>& framebuffer,
                 const util::SharedPtr<gpu::TextureTarget>& textureTarget);
    ~ScreenCanvas() override;

    // The window resets its canvas after a failed paint, before it tries again.
    void reset() override;
    bool keepsContents() const override;

    void beginFrame();
    // toFramebuffer: copy the whole frame onto the framebuffer and present it there.
    void endFrame(bool toFramebuffer = true);
    // Reads a rectangle of the last frame (window coordinates, inside the frame) as bytes B, G, R, A,
    // rows top first, the rectangle's top-left pixel going to `topLeft`. False without a texture
    // target or during a frame.
    bool readFrame(const Recti& rect, std::uint8_t* topLeft, std::size_t stride);
    void resize(math::Vec2i size);
    // The last frame as an image whose pixels stay on the GPU; null during a frame or without a
    // texture target.
    util::SharedPtr<imaging::Image> screenshot();

    bool isRendering() const { return _isRendering; }

private:
    void copyToFramebuffer();

    util::SharedPtr<gpu::FramebufferTarget> _framebuffer;
    util::SharedPtr<gpu::TextureTarget> _textureTarget;
    bool _isRendering = false;
    // Pixels read back from the texture, kept from frame to frame.
    std::vector<std::uint32_t> _readBuffer;
};

} // namespace oru::gui
