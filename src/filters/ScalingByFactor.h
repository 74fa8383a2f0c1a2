#pragma once
// Reduction of a whole image by a whole factor into a grid of new tiles, one pixel format per
// instance. Factor codes: 1 copy, 2 halve both ways, N >= 3 an N x N box, -1 halve the width only,
// -2 halve the height only.

#include <cstdint>

#include "imaging/PixelFormat.h"
#include "math/Vec.h"
#include "imaging/TileGrid.h"
#include "imaging/TileLayout.h"
#include "util/Function.h"
#include "util/SharedPtr.h"

namespace oru::imaging {
class Image;
}

namespace oru::filters {

// Receives the completed fraction, 0 to 1. May be empty.
using ProgressFunction = util::Function1<void, double>;

// A progress function that maps its fraction p onto start + (end - start) * p of outer.
ProgressFunction progressSubRange(const ProgressFunction& outer, double start, double end);

// Each destination tile of layout is the reduction of its footprint in image. The result grid has
// layout's tile count; its tiles hold format PF only. Throws oru::Exception for a factor code
// outside the list above (before any tile is made) and when a source tile cannot be delivered.
template <std::uint32_t PF>
imaging::ImageTileGrid downscaleByFactor(const util::SharedPtr<imaging::Image>& image, const imaging::TileLayout& layout,
                                         std::int32_t factor, const ProgressFunction& progress);

// Halves an RGB or RGBA image of integer samples (8 or 16 bits, format PF) straight into the float format of
// its channels, each sample decoded through table (one entry per sample value). Equals halving the
// decoded image with downscaleByFactor, without making the decoded image.
template <std::uint32_t PF>
imaging::ImageTileGrid downscaleByTwoDecoded(const util::SharedPtr<imaging::Image>& image,
                                             const imaging::TileLayout& layout, const float* table,
                                             const ProgressFunction& progress);

// Resamples image to layout's size with the separable four-tap cubic of Keys (a = -0.5), scale.x
// and scale.y source pixels to a destination pixel, into tiles of the float format of its channels.
// Integer samples are decoded through table (one entry per sample value) or, without one, divided
// by their largest value; float samples are read as they are. Positions outside the image repeat
// its edge; clamp limits the results to [0, 1]. The same values as the bicubic filter, without a
// float copy of an integer source and with every row read once per band instead of once per tile.
template <std::uint32_t PF>
imaging::ImageTileGrid resampleBicubic(const util::SharedPtr<imaging::Image>& image, const imaging::TileLayout& layout,
                                       math::GenVec<float, 2> scale, const float* table, bool clamp);

// The formats downscaleByFactor is built for: declared here, instantiated by the source file.
#define ORU_FILTERS_BY_FACTOR_FORMATS(X)                                                                       \
    X(PfBGRA8) X(PfRGB8) X(PfRGB16) X(PfRGB16F) X(PfRGB32) X(PfRGB32F) X(PfRGBA8) X(PfRGBA16)                  \
    X(PfRGBA16F) X(PfRGBA32) X(PfRGBA32F) X(PfRed8) X(PfRed16) X(PfRed16F) X(PfRed32F)
// Likewise for downscaleByTwoDecoded and resampleBicubic.
#define ORU_FILTERS_DECODED_FORMATS(X) X(PfRGB8) X(PfRGB16) X(PfRGBA8) X(PfRGBA16)
#define ORU_FILTERS_BICUBIC_FORMATS(X)                                                                         \
    X(PfRGB8) X(PfRGB16) X(PfRGB32F) X(PfRGBA8) X(PfRGBA16) X(PfRGBA32F) X(PfRed32F)
#define ORU_FILTERS_DOWNSCALE_BY_FACTOR(PF)                                                                    \
    extern template imaging::ImageTileGrid downscaleByFactor<imaging::PF>(                                     \
        const util::SharedPtr<imaging::Image>&, const imaging::TileLayout&, std::int32_t, const ProgressFunction&);
ORU_FILTERS_BY_FACTOR_FORMATS(ORU_FILTERS_DOWNSCALE_BY_FACTOR)
#undef ORU_FILTERS_DOWNSCALE_BY_FACTOR
#define ORU_FILTERS_DOWNSCALE_DECODED(PF)                                                                      \
    extern template imaging::ImageTileGrid downscaleByTwoDecoded<imaging::PF>(                                 \
        const util::SharedPtr<imaging::Image>&, const imaging::TileLayout&, const float*, const ProgressFunction&);
ORU_FILTERS_DECODED_FORMATS(ORU_FILTERS_DOWNSCALE_DECODED)
#undef ORU_FILTERS_DOWNSCALE_DECODED

#define ORU_FILTERS_RESAMPLE_BICUBIC(PF)                                                                       \
    extern template imaging::ImageTileGrid resampleBicubic<imaging::PF>(                                       \
        const util::SharedPtr<imaging::Image>&, const imaging::TileLayout&, math::GenVec<float, 2>, const float*, bool);
ORU_FILTERS_BICUBIC_FORMATS(ORU_FILTERS_RESAMPLE_BICUBIC)
#undef ORU_FILTERS_RESAMPLE_BICUBIC

} // namespace oru::filters
