#pragma once
// Eager reduction of an image to a smaller size, tile by tile on the calling thread, into a ready
// image source of the source's pixel format.

#include "imaging/ImageSource.h"
#include "math/Vec.h"
#include "util/SharedPtr.h"

namespace oru::imaging {
class Image;
}

namespace oru::filters {

// Each result tile is downscaleArbitrary of its source area (its rectangle divided by the scale
// factors, truncated). Empty, after an assertion, for a source in Red32. Throws oru::Exception
// for a size that is not positive or larger than the image, and for a source tile that cannot be
// delivered.
imaging::ImageSource::Ptr scaleImageToTiles(const util::SharedPtr<imaging::Image>& image, math::Vec2i size,
                                            math::Vec2i tileSize);

} // namespace oru::filters
