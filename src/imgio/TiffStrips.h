#pragma once
// Reads the strips of a TIFF image into a tiled image, upright by its orientation. Each strip is
// read whole or the read throws UndecodableData naming it.

#include <cstdint>

#include "imgio/ImageLoaderInterface.h"
#include "util/SharedPtr.h"

namespace oru::imaging {
class ImageSource;
}

namespace oru::imgio::detail {

struct TiffImage;

// The samples of a pixel together, in pixel format `pf`: compressed strips (and uncompressed ones
// where the file reads at a position) are decoded side by side on the pool.
util::SharedPtr<imaging::ImageSource> readContigStrips(const TiffImage& d, std::uint32_t pf,
                                                       const ProgressFunction& progress);
// Each sample in a plane of its own, interleaved here.
util::SharedPtr<imaging::ImageSource> readSeparateStrips(const TiffImage& d, std::uint32_t pf,
                                                         const ProgressFunction& progress);
// YCbCr samples without JPEG compression, 8 bits and contiguous, made RGB here; empty for others.
util::SharedPtr<imaging::ImageSource> readYCbCrStrips(const TiffImage& d, const ProgressFunction& progress);

} // namespace oru::imgio::detail
