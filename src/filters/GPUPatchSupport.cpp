/*
 * Connects image tiles to GPU textures and render targets, and sets the uniforms a patch is
 * sampled with. tileTexture and destinationTarget ask a tile for its native objects, and
 * GPUPatchTarget bundles a fresh tile with both. bindPatchSampler and setTexCoordRect then
 * describe, in image pixels, where a texture lies and what a quad covers.
 */
#include "filters/GPUPatchSupport.h"

#include "gpu/DrawTypes.h"
#include "gpu/RenderTarget.h"
#include "gpu/Texture.h"
#include "gpu/TextureImageStorage.h"
#include "gpu/TextureOperator.h"
#include "imaging/ImageTile.h"
#include "imaging/ImagingException.h"
#include "text/FastString.h"

#include <string>

namespace oru::filtering {

namespace {

// A uniform's name with a number: prefix, k, suffix. Built by appending: for `"S" + std::to_string(k)`
// GCC 12 reports overlaps and overflows inside libstdc++'s insert at the front of the temporary,
// where none can be.
std::string numberedName(const char* prefix, int32_t k, const char* suffix = "")
{
    std::string name(prefix);
    name += std::to_string(k);
    name += suffix;
    return name;
}

} // namespace

util::SharedPtr<gpu::Texture> tileTexture(const util::SharedPtr<imaging::ImageTile>& tile)
{
    // Stays empty for a null tile or when getNativeData fills nothing in.
    util::SharedPtr<gpu::Texture> texture;
    if (tile)
        tile->getNativeData(text::FastString(gpu::NativeTextureTypeName), &texture);
    return texture;
}

util::SharedPtr<gpu::TextureTarget> destinationTarget(const util::SharedPtr<imaging::ImageTile>& tile)
{
    util::SharedPtr<gpu::TextureTarget> target;
    if (tile)
        tile->getNativeDataTarget(text::FastString(gpu::NativeTextureTargetTypeName), &target);
    // One check covers both a null tile and a tile that gave no target, so callers get a non-null
    // result or an exception.
    if (!target)
        throw imaging::ImagingException(2, "Could not create a render target for a GPU filter tile");
    return target;
}

// The initialisers build on each other in the order the members are declared: target needs tile,
// texture needs target.
GPUPatchTarget::GPUPatchTarget(const math::Vec2i& size)
    : tile(imaging::ImageTile::create(size, imaging::PfRGBA16F)), target(destinationTarget(tile)),
      texture(target->texture())
{
}

// texture is dereferenced at once and must not be null.
void bindPatchSampler(gpu::TextureOperator& op, int32_t k, const util::SharedPtr<gpu::Texture>& texture,
                      const math::Vec2i& origin)
{
    const math::Vec2i t = texture->texSize(), s = texture->size();
    const std::string i = numberedName("[", k, "]");
    op.setUniform(numberedName("S", k), texture);
    // Quotients in double, as floats only at the end.
    op.setUniform("source_scale" + i, gpu::Vec2f(float(1.0 / t.x), float(1.0 / t.y)));
    // With origin.x = 64 and a texture 256 wide, scale is 1/256 and trans is -0.25, so image pixel
    // 192 lies at 0.75 - 0.25 = 0.5.
    op.setUniform("source_trans" + i, gpu::Vec2f(float(-double(origin.x) / t.x), float(-double(origin.y) / t.y)));
    op.setUniform("source_delta" + i, gpu::Vec2f(float(1.0 / t.x), float(1.0 / t.y)));
    op.setUniform("source_res" + i, gpu::Vec2f(float(s.x), float(s.y)));
}

void setTexCoordRect(gpu::TextureOperator& op, const math::Recti& rect)
{
    op._hasTexCoordRect = true;
    op._texCoordRect[0] = float(rect.mins.x);
    op._texCoordRect[1] = float(rect.mins.y);
    op._texCoordRect[2] = float(rect.maxs.x);
    op._texCoordRect[3] = float(rect.maxs.y);
}

} // namespace oru::filtering
