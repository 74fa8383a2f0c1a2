/*
 * Builds image pyramids by halving an image again and again until it is 1 x 1. buildImagePyramid
 * does this inside one pixel format, each level made from the one before. buildLinearPyramid first
 * takes the image into linear light and picks one of two routes: linearFromIntegers reads 8 or 16
 * bit samples through a table and starts at level 1, while other input is converted whole and then
 * halved. Both routes end in buildImagePyramid, and nested steps report through mapProgressRange
 * so that the caller sees one progress scale.
 */
#include "filters/ImagePyramidBuilder.h"

#include "filters/FloatResampling.h"
#include "filters/GammaFilter.h"
#include "filters/ScalingOperations.h"
#include "filtering/FilteringUtilities.h"
#include "imaging/ImagingException.h"

namespace oru::filters {

using imaging::Image;
using imaging::ImagePyramid;
using imaging::PixelFormat;
using imaging::TileLayout;
using math::Vec2i;

// Linear mapping of a step's own 0 to 1 onto its part of the whole: with start 0.75 and end 1.0, a
// p of 0.5 is reported as 0.875. p is not clamped.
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
    // Level 0 is the caller's image itself, so a 1 x 1 image gives a pyramid of that single level.
    ImagePyramid::ImageList levels{image};
    Vec2i size = image->size();
    // A level has a quarter of the pixels of the one before, and so a quarter of its share: about
    // 0.75, 0.1875, 0.047, which together approach 1. A short pyramid stops earlier, at about 0.94
    // for a 4 x 4 image, so a caller that needs a final 1 must report it itself.
    double t = 0.0, share = 0.7500075000750008;
    if (progress)
        progress(0.0);
    const Vec2i tileSize = image->tileLayout().tileSize;
    while (size != Vec2i(1, 1)) {
        // Rounding up keeps a side of 1 at 1 while the other still shrinks: 5 x 3 becomes 3 x 2, 2
        // x 1, then 1 x 1. Rounding down would turn the 1 into 0 and the loop would not end.
        size = Vec2i((size.x + 1) / 2, (size.y + 1) / 2);
        const TileLayout layout(size, tileSize, Vec2i(0, 0), size);
        // t and share are captured by value, as both change after each level.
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

namespace {

// Builds level 1 straight from the integer samples, decoding them through the table while halving,
// so the full-size float image need not exist for it. Level 0 is a gamma filter's image added on
// top. For 8 x 8 input, level 1 is 4 x 4, the inner pyramid holds 4 x 4, 2 x 2 and 1 x 1, and the
// result has four levels.
template <std::uint32_t PF>
ImagePyramid::Ptr linearFromIntegers(const Image::Ptr& image, float gamma, const float* table,
                                     const ProgressFunction& progress)
{
    constexpr auto Float = static_cast<PixelFormat>((PF & 0x1FF000u) | 0x202u);
    const Vec2i size((image->size().x + 1) / 2, (image->size().y + 1) / 2);
    const Vec2i tileSize = image->tileLayout().tileSize;
    const TileLayout layout(size, tileSize, Vec2i(0, 0), size);
    if (progress)
        progress(0.0);
    const ProgressFunction first =
        progress ? ProgressFunction([progress](double p) { mapProgressRange(0.0, 0.75, progress, p); })
                 : ProgressFunction();
    const Image::Ptr level1 =
        imageFromTileGrid(size, tileSize, downscaleByTwoDecoded<PF>(image, layout, table, first), Float);
    const ProgressFunction rest =
        progress ? ProgressFunction([progress](double p) { mapProgressRange(0.75, 1.0, progress, p); })
                 : ProgressFunction();
    const ImagePyramid::Ptr below = buildImagePyramid<Float>(level1, rest);
    // The inner pyramid's level 0 is this pyramid's level 1, hence its levels are appended from
    // index 0.
    ImagePyramid::ImageList levels{applyGammaToFloat(image, gamma)};
    for (std::int32_t i = 0; i < below->levelCount(); ++i)
        levels.push_back(below->getLevel(i));
    // The inner shares stop short of the end; with a 1 x 1 level 1 the last report so far is 0.75.
    if (progress)
        progress(1.0);
    return ImagePyramid::fromLevels(levels);
}

} // namespace

ImagePyramid::Ptr buildLinearPyramid(const Image::Ptr& image, float gamma, const ProgressFunction& progress)
{
    if (!image || !image->source() || image->size().x <= 0 || image->size().y <= 0)
        throw imaging::ImagingException(0, "Image pyramid: the image is empty");
    const PixelFormat pf = image->source()->pixelFormat();
    // A 1 x 1 image must not take the table route, which adds a level below the image in every
    // case and would give two levels of 1 x 1.
    if (gamma != 1.0f && image->size() != Vec2i(1, 1)) {
        switch (pf) {
// Turns the runtime format into a template argument. When no table is returned for this gamma, the
// break leads on to the general route below.
#define ORU_LINEAR_CASE(name, bits)                                                                                    \
    case imaging::Pf##name:                                                                                            \
        if (const float* table = filtering::gammaTable##bits(gamma))                                                              \
            return linearFromIntegers<imaging::Pf##name>(image, gamma, table, progress);                               \
        break;
            ORU_LINEAR_CASE(RGB8, 8)
            ORU_LINEAR_CASE(RGB16, 16)
            ORU_LINEAR_CASE(RGBA8, 8)
            ORU_LINEAR_CASE(RGBA16, 16)
#undef ORU_LINEAR_CASE
        default: break;
        }
    }
    // The general route computes level 0 in full, since every further level is derived from its
    // pixels.
    const Image::Ptr linear = filtering::computeWholeImage(applyGammaToFloat(image, gamma));
    if (!linear)
        throw imaging::ImagingException(0, "Image pyramid: the image could not be taken into linear light");
    ImagePyramid::Ptr pyramid;
    // The channel count alone picks the float format; two channels, for instance, have no case and
    // throw.
    switch (imaging::RAW_PF_EXTRACT_NUM_CHANNELS(linear->source()->pixelFormat())) {
    case 1: pyramid = buildImagePyramid<imaging::PfRed32F>(linear, progress); break;
    case 3: pyramid = buildImagePyramid<imaging::PfRGB32F>(linear, progress); break;
    case 4: pyramid = buildImagePyramid<imaging::PfRGBA32F>(linear, progress); break;
    default: throw imaging::ImagingException(0, "Image pyramid: no float format for this image");
    }
    if (progress)
        progress(1.0);
    return pyramid;
}

// The template's body is visible only in this source file, so a format used elsewhere needs an
// entry in this list or the program will not link.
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
