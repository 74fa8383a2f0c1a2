#pragma once
// Moving pixels between CPU images and level 0 (or a mip level) of a GL texture, for every sample
// type and channel count. Internal to the GL textures.

#include "gpu/gl2/TextureGL.h"

#include <cstdint>

namespace oru::gpu::transfer {

// The region, stretched over the allocated padding and the border by repeating edge texels
// when it touches the image's right or bottom edge (or the border); srcRect and dstPos follow.
template <class T, int C>
ImagePtr<T, C> padForUpload(TextureGL& tex, const ImagePtr<T, C>& img, math::Recti& srcRect,
                            math::Vec2i& dstPos);

template <class T, int C>
void uploadRegion(TextureGL& tex, const ImagePtr<T, C>& img, const math::Recti& srcRect,
                  const math::Vec2i& dstPos, GLenum format, GLenum type, int level);

template <class T, int C>
void readBackLevel0(TextureGL& tex, const ImagePtr<T, C>& dst, GLenum format, GLenum type);

} // namespace oru::gpu::transfer
