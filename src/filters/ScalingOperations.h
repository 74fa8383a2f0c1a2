#pragma once
// Whole-image scaling for every pixel format: pyramids by repeated halving, resampling to an exact
// size, gamma-aware reduction and the fitting of an image to a preferred screen size. Every
// operation runs on the calling thread, waits for the tiles it needs and returns fully computed
// images.

#include <cstdint>

#include "filters/ImagePyramidBuilder.h"
#include "filters/ScalingByFactor.h"
#include "filtering/Filter.h"
#include "imaging/Image.h"
#include "imaging/ImagePyramid.h"
#include "imaging/PixelFormat.h"
#include "math/Vec.h"

namespace oru::filters {

// With both gammas exactly 1 the pyramid is built in the image's own format; otherwise in linear
// float light (raised to gammaIn) and every level brought back with 1 / gammaOut into the image's
// format. A format without its own builder is made RGB32F on every level, level 0 included.
imaging::ImagePyramid::Ptr createScaledImagePyramid(const imaging::Image::Ptr& image, float gammaIn, float gammaOut,
                                                    const ProgressFunction& progress);

// Resampled in float to exactly target, after whole halvings towards it; an input gamma of exactly 1
// marks a linear float input that is returned in float.
imaging::Image::Ptr scaleImage(const imaging::Image::Ptr& image, math::Vec2i target, float gammaIn, float gammaOut);
// The same without the halvings and without a linear case.
imaging::Image::Ptr scaleImageDirect(const imaging::Image::Ptr& image, math::Vec2i target, float gammaIn,
                                     float gammaOut);

// The image raised to gamma, lazily, in the 32-bit float format of its channels.
imaging::Image::Ptr applyGammaToFloat(const imaging::Image::Ptr& image, float gamma);
// The image raised to gamma, lazily, in format (of the same channel count).
imaging::Image::Ptr applyGammaToFormat(const imaging::Image::Ptr& image, float gamma, imaging::PixelFormat format);

filtering::FilterReference createGammaFilter(imaging::PixelFormat outputPixelFormat);
filtering::FilterReference createBiCubicDownSamplingFilter(math::Vec2i targetSize);

// The image fitted into preferred (twice the fitted size when the image has it), reduced with
// scaleImageBicubic; the image itself when it already fits. Throws ImagingException for an empty
// image or preferred size.
imaging::Image::Ptr scaleToPreferredSize(const imaging::Image::Ptr& image, math::Vec2i preferred, float gammaIn,
                                         float gammaOut, const ProgressFunction& progress);
// Whole halvings towards target, then the bicubic filter, in linear light unless gammaIn is 1.
imaging::Image::Ptr scaleImageBicubic(const imaging::Image::Ptr& image, math::Vec2i target, float gammaIn,
                                      float gammaOut);
// The same left in linear float light; clamp limits the results to [0, 1] (scaleImageBicubic clamps
// unless gammaIn is 1). An 8- or 16-bit image that needs no halving is read through its decode table,
// without a float copy of it.
imaging::Image::Ptr scaleImageBicubicLinear(const imaging::Image::Ptr& image, math::Vec2i target, float gammaIn,
                                            bool clamp);

} // namespace oru::filters
