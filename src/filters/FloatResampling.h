#pragma once
// Resampling of whole float images (one, three or four channels) to an exact size: two separable
// two-tap passes on pixel centres, and pre-reduction by exact halvings.

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "imaging/PixelFormat.h"
#include "imaging/TileGrid.h"
#include "imaging/TileLayout.h"
#include "math/Vec.h"
#include "util/SharedPtr.h"

namespace oru::imaging {
class Image;
}

namespace oru::filters {

struct AlignedFree
{
    void operator()(void* p) const { std::free(p); }
};

// Weights of one pass from n source pixels onto m, and the two line buffers of 4 floats per pixel
// (lanes past the channel count stay 0). Every block is 32-byte aligned.
struct ResampleTable
{
    std::int32_t n = 0;
    std::int32_t m = 0;
    std::unique_ptr<std::int32_t[], AlignedFree> lowIndex;
    std::unique_ptr<std::int32_t[], AlignedFree> highIndex;
    std::unique_ptr<float[], AlignedFree> lowWeight;
    std::unique_ptr<float[], AlignedFree> highWeight;
    std::unique_ptr<float[], AlignedFree> inputLine;
    std::unique_ptr<float[], AlignedFree> outputLine;
};

ResampleTable computeResampleTable(std::int32_t n, std::int32_t m);

// output[4i + k] = input[4 lo + k] * wlo + input[4 hi + k] * whi, products rounded before the sum;
// the vector and scalar forms give the same bits.
void interpolateRow(const float* input, float* output, std::int32_t n, std::int32_t m, const float* lowWeight,
                    const float* highWeight, const std::int32_t* lowIndex, const std::int32_t* highIndex);

// The passes read the source grid (released at the end) and fill the destination grid with new
// tiles of the channel count's float format: Red32F, RGB32F or RGBA32F.
template <int C>
void resampleRows(imaging::ImageTileGrid& src, const imaging::TileLayout& srcLayout, math::Vec2i size,
                  const imaging::TileLayout& dstLayout, imaging::ImageTileGrid& dst);
template <int C>
void resampleColumns(imaging::ImageTileGrid& src, const imaging::TileLayout& srcLayout, math::Vec2i size,
                     const imaging::TileLayout& dstLayout, imaging::ImageTileGrid& dst);

// The image, of format Red32F (C = 1), RGB32F or RGBA32F, resampled to dstSize. A target of the
// image's own size returns the same image. Throws oru::Exception for a non-positive target and
// for source tiles that cannot be delivered.
template <int C>
util::SharedPtr<imaging::Image> resampleFloat(const util::SharedPtr<imaging::Image>& image, math::Vec2i dstSize);

// Halves the width, then the height, while the halved size still reaches target; the image must
// be of the channel count's float format. Sizes of 1 stay.
util::SharedPtr<imaging::Image> downscaleByHalving(const util::SharedPtr<imaging::Image>& image, math::Vec2i target,
                                                   int channels);

// An image over a grid of ready tiles that all have format pf (its whole source).
util::SharedPtr<imaging::Image> imageFromTileGrid(math::Vec2i imageSize, math::Vec2i tileSize,
                                                  const imaging::ImageTileGrid& tiles, imaging::PixelFormat pf);

} // namespace oru::filters
