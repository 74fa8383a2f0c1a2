/*
 * Scales whole images and builds pyramids by chaining gamma, reduction and resampling steps. The
 * usual path checks the input, raises it to gammaIn in the float format of its channels, halves it
 * towards the target, resamples to the exact size and raises the result to 1 / gammaOut in the
 * image's own format. In the halving paths a gammaIn of exactly 1 marks input that is already
 * linear float, while the pyramid skips the float detour only when both gammas are 1. The gamma
 * helpers return lazy images, so wholeImage computes them and turns a failure into an exception.
 */
#include "filters/ScalingOperations.h"

#include <string>
#include <vector>

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filters/BiCubicDownSamplingFilter.h"
#include "filters/FloatResampling.h"
#include "filters/GammaFilter.h"
#include "filters/ScalingByFactor.h"
#include "filtering/FilteringUtilities.h"
#include "imaging/ImageSource.h"
#include "imaging/ImagingException.h"

namespace oru::filters {

using imaging::Image;
using imaging::ImagePyramid;
using imaging::PixelFormat;
using imaging::TileLayout;
using math::Vec2i;

namespace {

// A null image ends the chain of tests before it is dereferenced. The public scaling functions run
// this first, because channelsOf and the gamma helpers use the source unchecked and the size later
// serves as a divisor.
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

// Callers may ask the original image instead of its float version, since the gamma step keeps the
// channel count.
int channelsOf(const Image::Ptr& image)
{
    return static_cast<int>(imaging::RAW_PF_EXTRACT_NUM_CHANNELS(image->source()->pixelFormat()));
}

// Turns the run-time channel count into a template argument. Only 1, 3 and 4 have an instance
// here, so a two-channel image throws.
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

// Each call makes its own filter, so the gamma set here cannot reach an image made by another
// call. The result is still lazy; callers that need finished tiles pass it through wholeImage.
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
    // The layout repeats the image's size and tile size from origin (0, 0), and factor code 1
    // copies, so pixels keep their places and only the format changes.
    const TileLayout layout(size, tileSize, Vec2i(0, 0), size);
    return imageFromTileGrid(size, tileSize, downscaleByFactor<PF>(image, layout, 1, ProgressFunction()),
                             static_cast<PixelFormat>(PF));
}

// An unlisted format is reported through handled, not through the empty pointer alone, so the
// caller can tell it from a builder's own result.
ImagePyramid::Ptr buildByFormat(const Image::Ptr& image, PixelFormat pf, const ProgressFunction& progress, bool* handled)
{
    *handled = true;
    switch (pf) {
// The cases return directly, which is why handled is set before the switch. They name the same
// formats as ORU_FILTERS_BY_FACTOR_FORMATS.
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
    // Both comparisons are exact. A gammaIn of 1 with a gammaOut of 2.2 still takes the float
    // route below.
    if (gammaIn == 1.0f && gammaOut == 1.0f) {
        bool handled = false;
        ImagePyramid::Ptr pyramid = buildByFormat(image, pf, progress, &handled);
        if (handled)
            return pyramid;
        ORU_ASSERT_MSG(false, "Pixel format not handled! Defaulting to PfRGB32F");
        // Level 0 is converted too: one pyramid holds one format on every level.
        return buildImagePyramid<imaging::PfRGB32F>(convertedImage<imaging::PfRGB32F>(image), progress);
    }

    // Computed in full before the build, so the levels are reduced from finished linear samples.
    // Averaging has to happen in linear light; the gamma-encoded samples would give different
    // means.
    const Image::Ptr linear = wholeImage(applyGammaToFloat(image, gammaIn), "Image pyramid");
    // The build reports through mapProgressRange with the bounds 0.2 and 0.8, and 1.0 follows only
    // after the levels are converted back. An empty progress gives an empty sub, so the lambda
    // never calls an empty function.
    const ProgressFunction sub =
        progress ? ProgressFunction([progress](double p) { mapProgressRange(0.2, 0.8, progress, p); })
                 : ProgressFunction();
    ImagePyramid::Ptr floatPyramid;
    // The case has to match the format applyGammaToFloat chose for linear, which follows from the
    // same channel count.
    switch (channelsOf(image)) {
    case 1: floatPyramid = buildImagePyramid<imaging::PfRed32F>(linear, sub); break;
    case 3: floatPyramid = buildImagePyramid<imaging::PfRGB32F>(linear, sub); break;
    case 4: floatPyramid = buildImagePyramid<imaging::PfRGBA32F>(linear, sub); break;
    default:
        throw imaging::ImagingException(0, "Image pyramid: no float format for " + std::to_string(channelsOf(image)) +
                                               " channels");
    }
    const float inverse = 1.0f / gammaOut;
    // Each level is encoded from its own linear float level, not from the encoded level before it,
    // so rounding to the image's format does not build up down the pyramid. The levels are pushed
    // in order, starting with level 0.
    ImagePyramid::ImageList levels;
    for (std::int32_t i = 0; i < floatPyramid->levelCount(); ++i)
        levels.push_back(wholeImage(applyGammaToFormat(floatPyramid->getLevel(i), inverse, pf), "Image pyramid"));
    if (progress)
        progress(1.0);
    return ImagePyramid::fromLevels(levels);
}

Image::Ptr applyGammaToFloat(const Image::Ptr& image, float gamma)
{
    // Keeps the masked bits of the source format and replaces the rest to get the float format.
    // uncachedGamma and resampleBicubicByFormat repeat this expression; change all three together,
    // because the last one labels finished tiles with it.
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
    // The raw pointer goes straight into a shared reference and is not kept. uncachedGamma passes
    // false for the second argument where this passes true.
    return (new filtering::GammaFilter(outputPixelFormat, true))->sharedFromThis();
}

filtering::FilterReference createBiCubicDownSamplingFilter(Vec2i targetSize)
{
    return (new filtering::BiCubicDownSamplingFilter(targetSize, false))->sharedFromThis();
}

namespace {

void requireTarget(Vec2i target, const char* what)
{
    // One bad side is enough: 0 x 100 is refused. The target lengths are divisors in cubicScale,
    // so this has to run before any scale is computed.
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
    // A gammaIn of 1 skips the conversion to float, so the samples must be float already.
    ORU_ASSERT((!linear_input) || (linear_input && imaging::RAW_PF_EXTRACT_TYPE(inputImage->pixelFormat()) == imaging::RAW_PF_FLOAT));
    const Image::Ptr work = linear_input ? image : wholeImage(applyGammaToFloat(image, gammaIn), "Image scaling");
    const int channels = channelsOf(image);
    // The halvings do the coarse part of the reduction, and the resampler covers the remaining
    // ratio to the exact target. A linear input is then returned as float and gammaOut is not
    // used.
    const Image::Ptr resampled = resampleByChannels(downscaleByHalving(work, target, channels), target, channels);
    if (linear_input)
        return wholeImage(resampled, "Image scaling");
    return wholeImage(applyGammaToFormat(resampled, 1.0f / gammaOut, inputImage->pixelFormat()), "Image scaling");
}

Image::Ptr scaleImageDirect(const Image::Ptr& image, Vec2i target, float gammaIn, float gammaOut)
{
    requireImage(image, "Image scaling");
    requireTarget(target, "Image scaling");
    // There is no shortcut for a gammaIn of 1 here: the image still goes through the gamma filter,
    // which also converts it to float, and the result returns to the source's format.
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
    // Ratios of preferred to actual length, capped at 1 so that the image is never enlarged. The
    // cap assigns exactly 1.0, which makes the equality test below reliable.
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
    // The side with the smaller ratio keeps its preferred length and the other follows from that
    // ratio, rounded down. For 4000 x 3000 into 1000 x 1000, rx is 0.25 and ry about 0.333, so
    // fitted becomes 1000 x 750.
    Vec2i fitted = preferred;
    if (rx >= ry)
        fitted.x = static_cast<std::int32_t>(size.x * ry);
    else
        fitted.y = static_cast<std::int32_t>(size.y * rx);
    // Twice the fitted size is used only if the image has that many pixels on both sides. The 4000
    // x 3000 example gives 2000 x 1500; a 1500 x 1000 image fits as 1000 x 666, and since 2000
    // exceeds 1500 it stays at that size.
    Vec2i target(2 * fitted.x, 2 * fitted.y);
    if (target.x > size.x || target.y > size.y)
        target = fitted;
    ORU_LOG(debug::LogTrace, "scaleToPreferredSize decided to have a screen scaled image of: %* x %*") % target.x %
        target.y;
    // scaleImageBicubic takes no progress function, so the caller hears only the final 1.0.
    Image::Ptr result = scaleImageBicubic(image, target, gammaIn, gammaOut);
    if (progress)
        progress(1.0);
    return result;
}

namespace {

// Source pixels per destination pixel along one axis, from the ideal length of the halved level
// (original / 2^n), not its rounded one.
float cubicScale(std::int32_t original, std::int32_t current, std::int32_t target)
{
    // Recounts the halvings by repeating their rounding up until current is reached. From 1001 to
    // 251 the steps are 501 and 251, so n is 2 and the ideal length 250.25; a target of 200 gives
    // a scale of 1.25125, where the rounded 251 would give 1.255. current must be at least 1,
    // because k stops falling there and the loop would not end.
    std::int32_t k = original;
    int n = 0;
    while (k > current) {
        k = (k + 1) / 2;
        ++n;
    }
    return (static_cast<float>(original) * (1.0f / static_cast<float>(std::int64_t(1) << n))) /
           static_cast<float>(target);
}

// The image raised to gamma in the float format of its channels, computed on every read.
Image::Ptr uncachedGamma(const Image::Ptr& image, float gamma)
{
    const auto pf = static_cast<PixelFormat>((image->source()->pixelFormat() & 0x1FF000u) | 0x202u);
    // Follows applyGamma except for the false, so a reader should go over the image once: a second
    // pass computes the powers again.
    filtering::FilterReference filter = (new filtering::GammaFilter(pf, false))->sharedFromThis();
    util::SharedPtr<filtering::Filter> locked = filter->lock();
    locked->setParameter("gamma", gamma);
    return locked->createImageSource({image});
}

// Empty for a format without a direct resampler.
Image::Ptr resampleBicubicByFormat(const Image::Ptr& image, Vec2i target, math::GenVec<float, 2> scale,
                                   const float* table, bool clamp)
{
    const PixelFormat pf = image->source()->pixelFormat();
    // The tiling of the filters' results, which the screen image and its pyramid have always had.
    const Vec2i tileSize = imaging::ImageSource::cpuTileSize();
    const TileLayout layout(target, tileSize, Vec2i(0, 0), target);
    const auto floatFormat = static_cast<PixelFormat>((pf & 0x1FF000u) | 0x202u);
    // table must suit the sample type of this image, with one entry per sample value, or be null.
    // The cases match ORU_FILTERS_BICUBIC_FORMATS, the list of instances the header declares.
    switch (pf) {
#define ORU_BICUBIC_CASE(name)                                                                                         \
    case imaging::Pf##name:                                                                                            \
        return imageFromTileGrid(target, tileSize,                                                                     \
                                 resampleBicubic<imaging::Pf##name>(image, layout, scale, table, clamp), floatFormat);
        ORU_BICUBIC_CASE(RGB8)
        ORU_BICUBIC_CASE(RGB16)
        ORU_BICUBIC_CASE(RGB32F)
        ORU_BICUBIC_CASE(RGBA8)
        ORU_BICUBIC_CASE(RGBA16)
        ORU_BICUBIC_CASE(RGBA32F)
        ORU_BICUBIC_CASE(Red32F)
#undef ORU_BICUBIC_CASE
    default: return {};
    }
}

// The decode table of an integer image that is resampled without halvings first; null otherwise.
const float* directDecodeTable(const Image::Ptr& image, Vec2i target, float gamma)
{
    const Vec2i size = image->size();
    // An axis can be halved if it is longer than 1 and its half, rounded up, still reaches the
    // target: 1000 to 500 can, 1000 to 501 cannot. One such axis is enough to rule out the table,
    // since the direct route does no halving.
    const bool halves = (size.x > 1 && (size.x + 1) / 2 >= target.x) || (size.y > 1 && (size.y + 1) / 2 >= target.y);
    if (halves)
        return nullptr;
    switch (image->source()->pixelFormat()) {
    case imaging::PfRGB8:
    case imaging::PfRGBA8: return filtering::gammaTable8(gamma);
    case imaging::PfRGB16:
    case imaging::PfRGBA16: return filtering::gammaTable16(gamma);
    default: return nullptr;
    }
}

} // namespace

// Tries up to three routes: integer samples through a decode table, then halving followed by the
// direct resampler, and last the bicubic filter for formats the resampler does not cover.
Image::Ptr scaleImageBicubicLinear(const Image::Ptr& image, Vec2i target, float gammaIn, bool clamp)
{
    requireImage(image, "Image scaling");
    requireTarget(target, "Image scaling");
    const bool linear_input = gammaIn == 1.0f;
    ORU_ASSERT(!linear_input || imaging::RAW_PF_EXTRACT_TYPE(image->source()->pixelFormat()) == imaging::RAW_PF_FLOAT);
    const Vec2i original = image->size();
    // Integer samples go through their decode table straight into the resampling: the image is
    // never held in float.
    if (const float* table = linear_input ? nullptr : directDecodeTable(image, target, gammaIn)) {
        // The original length is passed as the current one too, so cubicScale counts no halvings
        // and returns plain original / target.
        const math::GenVec<float, 2> scale(cubicScale(original.x, original.x, target.x),
                                           cubicScale(original.y, original.y, target.y));
        if (Image::Ptr scaled = resampleBicubicByFormat(image, target, scale, table, clamp))
            return scaled;
    }
    // Otherwise the linear light is read lazily and not kept: the halvings or the resampling read it
    // once (a float copy would be as large as a 16-bit image twice over).
    const Image::Ptr work = linear_input ? image : uncachedGamma(image, gammaIn);
    // With no halving needed on an axis, the scale below again becomes original / target there.
    // Otherwise it counts the halvings from the reduced size.
    const Image::Ptr reduced = downscaleByHalving(work, target, channelsOf(image));
    const math::GenVec<float, 2> scale(cubicScale(original.x, reduced->size().x, target.x),
                                       cubicScale(original.y, reduced->size().y, target.y));
    // The table is null because gamma was already applied in work; decoding again would apply it
    // twice.
    if (Image::Ptr scaled = resampleBicubicByFormat(reduced, target, scale, nullptr, clamp))
        return scaled;
    filtering::FilterReference filter = createBiCubicDownSamplingFilter(target);
    util::SharedPtr<filtering::Filter> locked = filter->lock();
    // Filter parameters are set as floats, hence 1 or 0 for the flag. The original size is passed
    // along because the filter's input is the reduced image, which no longer shows it.
    locked->setParameter("clamp_result", clamp ? 1.0f : 0.0f);
    locked->setParameter("originalWidth", static_cast<float>(original.x));
    locked->setParameter("originalHeight", static_cast<float>(original.y));
    return wholeImage(locked->createImageSource({reduced}), "Image scaling");
}

Image::Ptr scaleImageBicubic(const Image::Ptr& image, Vec2i target, float gammaIn, float gammaOut)
{
    requireImage(image, "Image scaling");
    const bool linear_input = gammaIn == 1.0f;
    // The cubic can overshoot, and a negative value has no real fractional power, so results are
    // clamped before 1 / gammaOut is applied. Linear input is returned unclamped. The target is
    // checked inside this call.
    const Image::Ptr scaled = scaleImageBicubicLinear(image, target, gammaIn, !linear_input);
    if (linear_input)
        return scaled;
    return wholeImage(applyGammaToFormat(scaled, 1.0f / gammaOut, image->source()->pixelFormat()), "Image scaling");
}

} // namespace oru::filters
