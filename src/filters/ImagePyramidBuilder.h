#pragma once
// Image pyramids by repeated halving in one pixel format, and the progress sub-range that lets one
// step of a longer operation report through the caller's progress function.

#include <cstdint>

#include "filters/ScalingByFactor.h"
#include "imaging/Image.h"
#include "imaging/ImagePyramid.h"

namespace oru::filters {

// Reports start + (end - start) * p to outer, when outer is set.
void mapProgressRange(double start, double end, const ProgressFunction& outer, double p);

// Level 0 is the image, each further level ((w + 1) / 2, (h + 1) / 2) of the one before in format
// PF, down to 1 x 1. Progress sees 0 first, then each level within its share (a quarter of the one
// before, starting at 0.7500075000750008). Throws ImagingException for an empty image.
template <std::uint32_t PF>
imaging::ImagePyramid::Ptr buildImagePyramid(const imaging::Image::Ptr& image, const ProgressFunction& progress);

// The image in linear light (gammaPow of each sample with gamma) in the float format of its
// channels, halved level by level down to 1 x 1 as buildImagePyramid halves. Level 0 is computed
// only where a caller asks for its tiles: RGB and RGBA images of 8 or 16 bits go straight to level 1
// through a table of their sample values. Throws ImagingException for an empty image.
imaging::ImagePyramid::Ptr buildLinearPyramid(const imaging::Image::Ptr& image, float gamma,
                                              const ProgressFunction& progress);

} // namespace oru::filters
