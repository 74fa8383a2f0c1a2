#include "filters/ImagePyramidBuilder.h"

#include "filters/FloatResampling.h"
#include "imaging/ImagingException.h"

namespace oru::filters {

using imaging::Image;
using imaging::ImagePyramid;
using imaging::PixelFormat;
using imaging::TileLayout;
using math::Vec2i;

void mapProgressRange(double start, double end, const ProgressFunction& outer, double p)
{
    const double value = start + (end - start) * p;
    if (outer)
        outer(value);
}

template <std::uint32_t PF> ImagePyramid::Ptr buildImagePyramid(const Image::Ptr& image, const ProgressFunction& progress)
{
    // An empty size would never halve down to 1 x 1.
    if (!image || !image->source() || image->size().x <= 0 || image->size().y <= 0)
        throw imaging::ImagingException(0, "Image pyramid: the image is empty");
    ImagePyramid::ImageList levels{image};
    Vec2i size = image->size();
    double t = 0.0, share = 0.7500075000750008;
    if (progress)
        progress(0.0);
    const Vec2i tileSize = image->tileLayout().tileSize;
    while (size != Vec2i(1, 1)) {
        size = Vec2i((size.x + 1) / 2, (size.y + 1) / 2);
        const TileLayout layout(size, tileSize, Vec2i(0, 0), size);
        const ProgressFunction sub =
            progress ? ProgressFunction([progress, t, share](double p) { mapProgressRange(t, t + share, progress, p); })
                     : ProgressFunction();
        imaging::ImageTileGrid grid = downscaleByFactor<PF>(levels.back(), layout, 2, sub);
        levels.push_back(imageFromTileGrid(size, tileSize, grid, static_cast<PixelFormat>(PF)));
        t += share;
        share *= 0.25;
    }
    return ImagePyramid::fromLevels(levels);
}

#define ORU_PYRAMID_INSTANCE(name)                                                                                     \
    template ImagePyramid::Ptr buildImagePyramid<imaging::Pf##name>(const Image::Ptr&, const ProgressFunction&);
ORU_PYRAMID_INSTANCE(Red8)
ORU_PYRAMID_INSTANCE(Red16)
ORU_PYRAMID_INSTANCE(Red16F)
ORU_PYRAMID_INSTANCE(Red32F)
ORU_PYRAMID_INSTANCE(RGB8)
ORU_PYRAMID_INSTANCE(RGB16)
ORU_PYRAMID_INSTANCE(RGB16F)
ORU_PYRAMID_INSTANCE(RGB32)
ORU_PYRAMID_INSTANCE(RGB32F)
ORU_PYRAMID_INSTANCE(RGBA8)
ORU_PYRAMID_INSTANCE(RGBA16)
ORU_PYRAMID_INSTANCE(RGBA16F)
ORU_PYRAMID_INSTANCE(RGBA32)
ORU_PYRAMID_INSTANCE(RGBA32F)
ORU_PYRAMID_INSTANCE(BGRA8)
#undef ORU_PYRAMID_INSTANCE

} // namespace oru::filters
