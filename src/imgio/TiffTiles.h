#pragma once
// Reads the tiles of a TIFF image of contiguous samples into a tiled image: kept as the file's
// tiles when upright, else turned row by row. Each tile is read whole or the read throws
// UndecodableData naming it.

#include "imgio/ImageLoaderInterface.h"
#include "util/SharedPtr.h"

namespace oru::imaging {
class ImageSource;
}

namespace oru::imgio::detail {

struct TiffImage;

util::SharedPtr<imaging::ImageSource> readTiles(const TiffImage& d, const ProgressFunction& progress);

} // namespace oru::imgio::detail
