/*
 * Defines the abstract interfaces for anything that can be rendered into; a renderer supplies the
 * concrete classes. Drawing takes the same path for every target: beginRender returns a Drawer,
 * the caller draws with it, and endRender closes the operation. TextureTarget adds access to the
 * texture behind the target, read-back into CPU images and copies to and from other textures.
 */
#pragma once
// Something the GPU draws into: beginRender hands out the drawer, endRender hands the target back.
// One render operation at a time in the whole process.

#include "gpu/DrawParameters.h"
#include "imaging/Half.h"
#include "imaging/ImageData.h"
#include "math/Rect.h"
#include "math/Vec.h"
#include "util/SharedPtr.h"

#include <cstdint>

namespace oru::gpu {

// Declared by name alone, which is enough because the interfaces mention them just as SharedPtr
// arguments.
class Drawer;
class Texture;

class RenderTarget
{
public:
    RenderTarget() = default;
    // Virtual because targets are held and destroyed through pointers to this base.
    virtual ~RenderTarget() = default;
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    virtual void resize(math::Vec2i size) = 0;
    virtual math::Vec2i size() = 0;
    // Must be paired with endRender, or the process-wide render operation stays open.
    virtual util::SharedPtr<Drawer> beginRender() = 0;
    virtual void endRender() = 0;
    virtual bool isOffscreen() = 0;
};

// Adds no members; as a type of its own it lets a signature demand a framebuffer target and refuse
// a texture one.
class FramebufferTarget : public RenderTarget
{
};

// T is the type of one channel and C the number of channels per pixel, so ImageDataPtr<float, 3>
// points to an image with three floats per pixel.
template <class T, int C> using ImageDataPtr = util::SharedPtr<imaging::ImageData<T, C>>;

class TextureTarget : public RenderTarget
{
public:
    virtual util::SharedPtr<Texture> texture() = 0;
    virtual void setDrawParameters(const DrawParameters& params) = 0;
    virtual DrawParameters getDrawParameters() = 0;
    // A rectangle of the texture into CPU memory, its minimum corner going to (0, 0).
    virtual void readBack(const ImageDataPtr<std::uint16_t, 4>& data, const math::Recti& subrect) = 0; // RGBA16
    virtual void readBack(const ImageDataPtr<float, 4>& data, const math::Recti& subrect) = 0;         // RGBA32F
    // Half and uint16_t both take 16 bits, but they are distinct types, so the image type alone
    // selects between float and integer read-back.
    virtual void readBack(const ImageDataPtr<imaging::Half, 4>& data, const math::Recti& subrect) = 0; // RGBA16F
    virtual void readBack(const ImageDataPtr<std::uint8_t, 4>& data, const math::Recti& subrect) = 0;  // RGBA8
    // Needs its own name: BGRA and RGBA bytes share the type ImageData<uint8_t, 4>, so an overload
    // could not tell the two channel orders apart.
    virtual void readBackBGRA(const ImageDataPtr<std::uint8_t, 4>& data, const math::Recti& subrect) = 0;
    virtual void readBack(const ImageDataPtr<std::uint16_t, 3>& data, const math::Recti& subrect) = 0;
    virtual void readBack(const ImageDataPtr<float, 3>& data, const math::Recti& subrect) = 0;
    virtual void readBack(const ImageDataPtr<imaging::Half, 3>& data, const math::Recti& subrect) = 0;
    virtual void readBack(const ImageDataPtr<std::uint8_t, 3>& data, const math::Recti& subrect) = 0;
    virtual void readBack(const ImageDataPtr<float, 1>& data, const math::Recti& subrect) = 0;
    virtual void readBack(const ImageDataPtr<imaging::Half, 1>& data, const math::Recti& subrect) = 0;
    virtual void readBack(const ImageDataPtr<std::uint16_t, 1>& data, const math::Recti& subrect) = 0;
    virtual void readBack(const ImageDataPtr<std::uint8_t, 1>& data, const math::Recti& subrect) = 0;
    virtual void setOrigin(math::Vec2i origin) = 0;
    virtual void copyFromTexture(util::SharedPtr<Texture> source, const math::Recti& srcrect,
                                 const math::Vec2i& pos) = 0;
    virtual void copyToTexture(util::SharedPtr<Texture> destination, const math::Recti& srcrect,
                               const math::Vec2i& pos) = 0;
};

} // namespace oru::gpu
