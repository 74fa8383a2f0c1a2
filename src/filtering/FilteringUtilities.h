#pragma once
// Materialising filter results: every tile of an image computed now and held in memory.

#include "imaging/Image.h"
#include "imaging/ImagePyramid.h"

namespace oru::filtering {

// Blocks until every tile is delivered. Empty when the image has no tiles or a tile is missing.
imaging::Image::Ptr computeWholeImage(const imaging::Image::Ptr& image);
imaging::ImagePyramid::Ptr computeWholePyramid(const imaging::ImagePyramid::Ptr& pyramid);

} // namespace oru::filtering
