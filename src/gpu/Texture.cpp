/*
 * Generates the whole-image upload methods of Texture and computes which part of a padded texture
 * holds the picture. Each generated method checks the image size and then calls the overload with
 * a source rectangle, which the concrete texture class implements.
 */
#include "gpu/Texture.h"

namespace oru::gpu {

// A wrong-sized image is a caller error: reported and not uploaded, since GL would read past a
// smaller image's rows.
#define ORU_TEXTURE_WHOLE_UPLOAD(NAME, T, C)                                                                 \
    void Texture::NAME(const ImagePtr<T, C>& img)                                                            \
    {                                                                                                        \
        if (!(img->width() == size().x && img->height() == size().y)) {                                      \
            ::oru::assertionFailed(ORU_ASSERT_TEXT(img->size() == size()));                                  \
            return;                                                                                          \
        }                                                                                                    \
        NAME(img, math::Recti(size()), math::Vec2i(0, 0));                                                   \
    }

// Each line defines one overload, and the list must match the one-argument uploads declared in
// Texture.h: a declared virtual method without a definition fails at link time. The inner call has
// three arguments, so it reaches the pure virtual overload and does not recurse.
ORU_TEXTURE_WHOLE_UPLOAD(uploadRGB, float, 3)
ORU_TEXTURE_WHOLE_UPLOAD(uploadRGB, imaging::Half, 3)
ORU_TEXTURE_WHOLE_UPLOAD(uploadRGB, std::uint16_t, 3)
ORU_TEXTURE_WHOLE_UPLOAD(uploadRGB, std::uint8_t, 3)
ORU_TEXTURE_WHOLE_UPLOAD(uploadRGBA, float, 4)
ORU_TEXTURE_WHOLE_UPLOAD(uploadRGBA, imaging::Half, 4)
ORU_TEXTURE_WHOLE_UPLOAD(uploadRGBA, std::uint16_t, 4)
ORU_TEXTURE_WHOLE_UPLOAD(uploadRGBA, std::uint8_t, 4)
ORU_TEXTURE_WHOLE_UPLOAD(uploadBGRA, std::uint8_t, 4)
ORU_TEXTURE_WHOLE_UPLOAD(uploadLuminance, float, 1)
ORU_TEXTURE_WHOLE_UPLOAD(uploadLuminance, imaging::Half, 1)
ORU_TEXTURE_WHOLE_UPLOAD(uploadLuminance, std::uint16_t, 1)
ORU_TEXTURE_WHOLE_UPLOAD(uploadLuminance, std::uint8_t, 1)
ORU_TEXTURE_WHOLE_UPLOAD(uploadRed, float, 1)
ORU_TEXTURE_WHOLE_UPLOAD(uploadRed, imaging::Half, 1)
ORU_TEXTURE_WHOLE_UPLOAD(uploadRed, std::uint16_t, 1)
ORU_TEXTURE_WHOLE_UPLOAD(uploadRed, std::uint8_t, 1)

#undef ORU_TEXTURE_WHOLE_UPLOAD

math::GenRect<float> texCoordRectFor(const math::Vec2i& size, const math::Vec2i& texSize)
{
    // Converted before dividing, since an integer quotient would drop the fraction. A 100 x 50
    // picture in a 128 x 64 texture gives u = 100 / 128 = 0.78125 and v = 50 / 64 = 0.78125. Both
    // texSize components must be non-zero.
    const double u = static_cast<double>(size.x) / static_cast<double>(texSize.x);
    const double v = static_cast<double>(size.y) / static_cast<double>(texSize.y);
    return math::GenRect<float>(math::GenVec<float, 2>(0.0f, 0.0f),
                                math::GenVec<float, 2>(static_cast<float>(u), static_cast<float>(v)));
}

} // namespace oru::gpu
