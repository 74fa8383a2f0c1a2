#pragma once
// What the GPU filters with tasks of their own share: the textures behind tiles, half-float
// intermediates of a patch's size, and the per-sampler uniforms that map image pixels into a
// texture. GL thread only.

#include "math/Rect.h"
#include "math/Vec.h"
#include "util/SharedPtr.h"

#include <cstdint>

namespace oru::imaging {
class ImageTile;
}

namespace oru::gpu {
class Texture;
class TextureOperator;
class TextureTarget;
}

namespace oru::filtering {

// The tile's pixels as a texture (uploaded on first use); empty when the tile has none.
util::SharedPtr<gpu::Texture> tileTexture(const util::SharedPtr<imaging::ImageTile>& tile);

// The render target that holds the tile's pixels, created on demand; throws ImagingException
// (code 2) when the tile cannot have one.
util::SharedPtr<gpu::TextureTarget> destinationTarget(const util::SharedPtr<imaging::ImageTile>& tile);

// A half-float RGBA render target of one patch, held by a tile of its own.
struct GPUPatchTarget
{
    explicit GPUPatchTarget(const math::Vec2i& size);

    util::SharedPtr<imaging::ImageTile> tile;
    util::SharedPtr<gpu::TextureTarget> target;
    util::SharedPtr<gpu::Texture> texture;
};

// Binds texture to sampler "S<k>" with "source_scale[k]", "source_trans[k]", "source_delta[k]"
// and "source_res[k]", so that image pixel p lies at p * scale + trans; origin is the image pixel
// at the texture's (0, 0).
void bindPatchSampler(gpu::TextureOperator& op, int32_t k, const util::SharedPtr<gpu::Texture>& texture,
                      const math::Vec2i& origin);

// The quad's texture coordinates: image pixels of rect.
void setTexCoordRect(gpu::TextureOperator& op, const math::Recti& rect);

} // namespace oru::filtering
