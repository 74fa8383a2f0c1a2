#pragma once
// Mip levels built on the CPU: level 0 read back into a four-channel work image, halved in place
// with a box filter again and again, each result uploaded as the next level.

#include "gpu/Texture.h"

#include <GL/glew.h>

#include <cstdint>

namespace oru::gpu {

class TextureGL;

namespace mipmaps {

enum HalveDirection
{
    HalveBoth,
    HalveHorizontal,
    HalveVertical,
};

// A work image of the given size on the calling thread's scratch pad (not owned).
template <class T> ImagePtr<T, 4> createScratchImage(const math::Vec2i& size);

// Halves in place and narrows the image to the result; border 1 keeps a one-texel border ring
// (refilled from the new edge), border 0 halves the whole image.
template <class T> void halveWithBorder(imaging::ImageData<T, 4>& img, int border, HalveDirection direction);

// Halves until 1 x 1, uploading each result as the next level at (-border, -border).
template <class T>
void buildMipChain(TextureGL& tex, math::Vec2i interior, const ImagePtr<T, 4>& work, GLenum format,
                   GLenum type);

} // namespace mipmaps
} // namespace oru::gpu
