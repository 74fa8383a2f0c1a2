#pragma once
// A texture as a render target: drawn through a frame-buffer object when the renderer has them,
// otherwise through the window's back buffer (texture painted in, drawn over, copied back).
// Copies to and from other textures and read-backs take the GPU path when the driver allows and
// fall back to a trip through CPU memory.

#include "gpu/RenderTarget.h"
#include "imaging/PixelFormat.h"

namespace oru::gpu {

class TextureGL;

class TextureTargetGL : public TextureTarget
{
public:
    TextureTargetGL();
    explicit TextureTargetGL(util::SharedPtr<Texture> texture);
    ~TextureTargetGL() override;

    void resize(math::Vec2i size) override;
    math::Vec2i size() override;
    util::SharedPtr<Drawer> beginRender() override;
    void endRender() override;
    bool isOffscreen() override;

    util::SharedPtr<Texture> texture() override { return _texture; }
    void setDrawParameters(const DrawParameters& params) override;
    DrawParameters getDrawParameters() override;
    void readBack(const ImageDataPtr<std::uint16_t, 4>& data, const math::Recti& subrect) override;
    void readBack(const ImageDataPtr<float, 4>& data, const math::Recti& subrect) override;
    void readBack(const ImageDataPtr<imaging::Half, 4>& data, const math::Recti& subrect) override;
    void readBack(const ImageDataPtr<std::uint8_t, 4>& data, const math::Recti& subrect) override;
    void readBackBGRA(const ImageDataPtr<std::uint8_t, 4>& data, const math::Recti& subrect) override;
    void readBack(const ImageDataPtr<std::uint16_t, 3>& data, const math::Recti& subrect) override;
    void readBack(const ImageDataPtr<float, 3>& data, const math::Recti& subrect) override;
    void readBack(const ImageDataPtr<imaging::Half, 3>& data, const math::Recti& subrect) override;
    void readBack(const ImageDataPtr<std::uint8_t, 3>& data, const math::Recti& subrect) override;
    void readBack(const ImageDataPtr<float, 1>& data, const math::Recti& subrect) override;
    void readBack(const ImageDataPtr<imaging::Half, 1>& data, const math::Recti& subrect) override;
    void readBack(const ImageDataPtr<std::uint16_t, 1>& data, const math::Recti& subrect) override;
    void readBack(const ImageDataPtr<std::uint8_t, 1>& data, const math::Recti& subrect) override;
    void setOrigin(math::Vec2i origin) override;
    void copyFromTexture(util::SharedPtr<Texture> source, const math::Recti& srcrect,
                         const math::Vec2i& pos) override;
    void copyToTexture(util::SharedPtr<Texture> destination, const math::Recti& srcrect,
                       const math::Vec2i& pos) override;

    bool isRendering() const { return _isRendering; }
    util::SharedPtr<Drawer> drawer() const { return _drawer; }

    // The host integration switches this on once, before any renderer exists.
    static void setUnbindFBOAfterRender(bool on);
    static bool unbindFBOAfterRender();
    // Set while any render target of the process is between beginRender and endRender.
    static bool& renderingFlag();
    static bool isAnyRendering() { return renderingFlag(); }

    // The "GPU -> CPU -> GPU" copy of a rectangle between two textures, in the sample layout that
    // `format` asks for; false when no CPU path exists for the format.
    static bool cpuCopy(TextureGL& source, const math::Recti& srcrect, TextureGL& destination,
                        const math::Vec2i& pos, imaging::PixelFormat format);

private:
    template <class T, int C>
    void readBackAs(const ImageDataPtr<T, C>& data, const math::Recti& subrect, imaging::PixelFormat format);

    util::SharedPtr<Texture> _texture;
    util::SharedPtr<Drawer> _drawer;
    imaging::PixelFormat _pixelFormat = imaging::PfRGBA8;
    DrawParameters _drawParameters;
    math::Vec2i _origin;
    bool _isRendering = false;
};

} // namespace oru::gpu
