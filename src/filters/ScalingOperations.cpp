#include "filters/ScalingOperations.h"

#include <string>
#include <vector>

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filters/BiCubicDownSamplingFilter.h"
#include "filters/FloatResampling.h"
#include "filters/GammaFilter.h"
#include "filtering/FilteringUtilities.h"
#include "imaging/ImagingException.h"

namespace oru::filters {

using imaging::Image;
using imaging::ImagePyramid;
using imaging::PixelFormat;
using imaging::TileLayout;
using math::Vec2i;

namespace {

void requireImage(const Image::Ptr& image, const char* what)
{
    if (!image || !image->source() || image->size().x <= 0 || image->size().y <= 0)
        throw imaging::ImagingException(0, std::string(what) + ": the image is empty");
}

// A result with a tile missing would look like success with a hole in it.
Image::Ptr wholeImage(const Image::Ptr& image, const char* what)
{
    Image::Ptr whole = filtering::computeWholeImage(image);
    if (!whole)
        throw imaging::ImagingException(0, std::string(what) + ": the image could not be computed");
    return whole;
}

int channelsOf(const Image::Ptr& image)
{
    return static_cast<int>(imaging::RAW_PF_EXTRACT_NUM_CHANNELS(image->source()->pixelFormat()));
}

Image::Ptr resampleByChannels(const Image::Ptr& image, Vec2i target, int channels)
{
    switch (channels) {
    case 1: return resampleFloat<1>(image, target);
    case 3: return resampleFloat<3>(image, target);
    case 4: return resampleFloat<4>(image, target);
    default:
        throw imaging::ImagingException(0, "Image scaling: no float resampling for " + std::to_string(channels) +
                                               " channels");
    }
}

Image::Ptr applyGamma(const Image::Ptr& image, float gamma, PixelFormat format)
{
    filtering::FilterReference filter = createGammaFilter(format);
    util::SharedPtr<filtering::Filter> locked = filter->lock();
    locked->setParameter("gamma", gamma);
    return locked->createImageSource({image});
}

// Same size and tiling, every tile in format PF.
template <std::uint32_t PF> Image::Ptr convertedImage(const Image::Ptr& image)
{
    const Vec2i size = image->size();
    const Vec2i tileSize = image->tileLayout().tileSize;
    const TileLayout layout(size, tileSize, Vec2i(0, 0), size);
    return imageFromTileGrid(size, tileSize, downscaleByFactor<PF>(image, layout, 1, ProgressFunction()),
                             static_cast<PixelFormat>(PF));
}

ImagePyramid::Ptr buildByFormat(const Image::Ptr& image, PixelFormat pf, const ProgressFunction& progress, bool* handled)
{
    *handled = true;
    switch (pf) {
#define ORU_PYRAMID_CASE(name)                                                                                         \
    case imaging::Pf##name: return buildImagePyramid<imaging::Pf##name>(image, progress);
        ORU_PYRAMID_CASE(Red8)
        ORU_PYRAMID_CASE(Red16)
        ORU_PYRAMID_CASE(Red16F)
        ORU_PYRAMID_CASE(Red32F)
        ORU_PYRAMID_CASE(RGB8)
        ORU_PYRAMID_CASE(RGB16)
        ORU_PYRAMID_CASE(RGB16F)
        ORU_PYRAMID_CASE(RGB32)
        ORU_PYRAMID_CASE(RGB32F)
        ORU_PYRAMID_CASE(RGBA8)
        ORU_PYRAMID_CASE(RGBA16)
        ORU_PYRAMID_CASE(RGBA16F)
        ORU_PYRAMID_CASE(RGBA32)
        ORU_PYRAMID_CASE(RGBA32F)
        ORU_PYRAMID_CASE(BGRA8)
#undef ORU_PYRAMID_CASE
    default: *handled = false; return {};
    }
}

} // namespace

ImagePyramid::Ptr createScaledImagePyramid(const Image::Ptr& image, float gammaIn, float gammaOut,
                                           const ProgressFunction& progress)
{
    requireImage(image, "Image pyramid");
    const PixelFormat pf = image->source()->pixelFormat();
    if (gammaIn == 1.0f && gammaOut == 1.0f) {
        bool handled = false;
        ImagePyramid::Ptr pyramid = buildByFormat(image, pf, progress, &handled);
        if (handled)
            return pyramid;
        ORU_ASSERT_MSG(false, "Pixel format not handled! Defaulting to PfRGB32F");
        // Level 0 is converted too: one pyramid holds one format on every level.
        return buildImagePyramid<imaging::PfRGB32F>(convertedImage<imaging::PfRGB32F>(image), progress);
    }

    const Image::Ptr linear = wholeImage(applyGammaToFloat(image, gammaIn), "Image pyramid");
    const ProgressFunction sub =
        progress ? ProgressFunction([progress](double p) { mapProgressRange(0.2, 0.8, progress, p); })
                 : ProgressFunction();
    ImagePyramid::Ptr floatPyramid;
    switch (channelsOf(image)) {
    case 1: floatPyramid = buildImagePyramid<imaging::PfRed32F>(linear, sub); break;
    case 3: floatPyramid = buildImagePyramid<imaging::PfRGB32F>(linear, sub); break;
    case 4: floatPyramid = buildImagePyramid<imaging::PfRGBA32F>(linear, sub); break;
    default:
        throw imaging::ImagingException(0, "Image pyramid: no float format for " + std::to_string(channelsOf(image)) +
                                               " channels");
    }
    const float inverse = 1.0f / gammaOut;
    ImagePyramid::ImageList levels;
    for (std::int32_t i = 0; i < floatPyramid->levelCount(); ++i)
        levels.push_back(wholeImage(applyGammaToFormat(floatPyramid->getLevel(i), inverse, pf), "Image pyramid"));
    if (progress)
        progress(1.0);
    return ImagePyramid::fromLevels(levels);
}

Image::Ptr applyGammaToFloat(const Image::Ptr& image, float gamma)
{
    const auto pf = static_cast<PixelFormat>((image->source()->pixelFormat() & 0x1FF000u) | 0x202u);
    return applyGamma(image, gamma, pf);
}

Image::Ptr applyGammaToFormat(const Image::Ptr& image, float gamma, PixelFormat pf)
{
    const imaging::ImageSource* inputImage = image->source().get();
    ORU_ASSERT(imaging::RAW_PF_EXTRACT_NUM_CHANNELS(inputImage->pixelFormat()) == imaging::RAW_PF_EXTRACT_NUM_CHANNELS( pf));
    return applyGamma(image, gamma, pf);
}

filtering::FilterReference createGammaFilter(PixelFormat outputPixelFormat)
{
    return (new filtering::GammaFilter(outputPixelFormat, true))->sharedFromThis();
}

filtering::FilterReference createBiCubicDownSamplingFilter(Vec2i targetSize)
{
    return (new filtering::BiCubicDownSamplingFilter(targetSize, false))->sharedFromThis();
}

namespace {

void requireTarget(Vec2i target, const char* what)
{
    if (target.x <= 0 || target.y <= 0)
        throw imaging::ImagingException(0, std::string(what) + ": cannot scale to " + std::to_string(target.x) +
                                               " x " + std::to_string(target.y));
}

} // namespace

Image::Ptr scaleImage(const Image::Ptr& image, Vec2i target, float gammaIn, float gammaOut)
{
    requireImage(image, "Image scaling");
    requireTarget(target, "Image scaling");
    const bool linear_input = gammaIn == 1.0f;
    const imaging::ImageSource* inputImage = image->source().get();
    ORU_ASSERT((!linear_input) || (linear_input && imaging::RAW_PF_EXTRACT_TYPE(inputImage->pixelFormat()) == imaging::RAW_PF_FLOAT));
    const Image::Ptr work = linear_input ? image : wholeImage(applyGammaToFloat(image, gammaIn), "Image scaling");
    const int channels = channelsOf(image);
    const Image::Ptr resampled = resampleByChannels(downscaleByHalving(work, target, channels), target, channels);
    if (linear_input)
        return wholeImage(resampled, "Image scaling");
    return wholeImage(applyGammaToFormat(resampled, 1.0f / gammaOut, inputImage->pixelFormat()), "Image scaling");
}

Image::Ptr scaleImageDirect(const Image::Ptr& image, Vec2i target, float gammaIn, float gammaOut)
{
    requireImage(image, "Image scaling");
    requireTarget(target, "Image scaling");
    const Image::Ptr work = wholeImage(applyGammaToFloat(image, gammaIn), "Image scaling");
    const Image::Ptr resampled = resampleByChannels(work, target, channelsOf(image));
    return wholeImage(applyGammaToFormat(resampled, 1.0f / gammaOut, image->source()->pixelFormat()), "Image scaling");
}

Image::Ptr scaleToPreferredSize(const Image::Ptr& image, Vec2i preferred, float gammaIn, float gammaOut,
                                const ProgressFunction& progress)
{
    // An empty image or preferred size would divide by zero or ask for an empty target.
    requireImage(image, "Screen image");
    requireTarget(preferred, "Screen image");
    const Vec2i size = image->size();
    ORU_LOG(debug::LogTrace, "scaleToPreferredSize got a original image of size: %* x %*") % size.x % size.y;
    ORU_LOG(debug::LogTrace, "scaleToPreferredSize got a preferredSize of: %* x %*") % preferred.x % preferred.y;
    double rx = static_cast<double>(preferred.x) / size.x;
    double ry = static_cast<double>(preferred.y) / size.y;
    if (rx >= 1.0)
        rx = 1.0;
    if (ry >= 1.0)
        ry = 1.0;
    if (rx == 1.0 && ry == 1.0) {
        ORU_LOG(debug::LogTrace, "There is no need to scale the original image down for screen preview.");
        return image;
    }
    Vec2i fitted = preferred;
    if (rx >= ry)
        fitted.x = static_cast<std::int32_t>(size.x * ry);
    else
        fitted.y = static_cast<std::int32_t>(size.y * rx);
    Vec2i target(2 * fitted.x, 2 * fitted.y);
    if (target.x > size.x || target.y > size.y)
        target = fitted;
    ORU_LOG(debug::LogTrace, "scaleToPreferredSize decided to have a screen scaled image of: %* x %*") % target.x %
        target.y;
    Image::Ptr result = scaleImageBicubic(image, target, gammaIn, gammaOut);
    if (progress)
        progress(1.0);
    return result;
}

Image::Ptr scaleImageBicubic(const Image::Ptr& image, Vec2i target, float gammaIn, float gammaOut)
{
    requireImage(image, "Image scaling");
    requireTarget(target, "Image scaling");
    const bool linear_input = gammaIn == 1.0f;
    const imaging::ImageSource* inputImage = image->source().get();
    ORU_ASSERT((!linear_input) || (linear_input && imaging::RAW_PF_EXTRACT_TYPE(inputImage->pixelFormat()) == imaging::RAW_PF_FLOAT));
    const Image::Ptr work = linear_input ? image : wholeImage(applyGammaToFloat(image, gammaIn), "Image scaling");
    const Image::Ptr reduced = downscaleByHalving(work, target, channelsOf(image));

    filtering::FilterReference filter = createBiCubicDownSamplingFilter(target);
    Image::Ptr scaled;
    {
        util::SharedPtr<filtering::Filter> locked = filter->lock();
        locked->setParameter("clamp_result", linear_input ? 0.0f : 1.0f);
        locked->setParameter("originalWidth", static_cast<float>(image->size().x));
        locked->setParameter("originalHeight", static_cast<float>(image->size().y));
        scaled = locked->createImageSource({reduced});
    }
    if (linear_input)
        return wholeImage(scaled, "Image scaling");
    return wholeImage(applyGammaToFormat(scaled, 1.0f / gammaOut, inputImage->pixelFormat()), "Image scaling");
}

} // namespace oru::filters
