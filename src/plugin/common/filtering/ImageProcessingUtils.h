#pragma once
// Taking an image's alpha channel apart from its colour and putting the two together again, so the
// filter chain only ever sees colour and the opened image's alpha can be restored on the result.

#include "filtering/Filter.h"
#include "imaging/Image.h"
#include "imaging/ImagePyramid.h"

#include <vector>

namespace oru::plugin_common {

struct SplitImages
{
    std::vector<imaging::Image::Ptr> rgb;   // one per input, in input order
    std::vector<imaging::Image::Ptr> alpha; // one per input that had alpha, in input order
};

// Images of RGBA8, RGBA16, RGBA16F or RGBA32F are copied (values unchanged) into an RGB image and a
// one-channel alpha image; any other image passes through as it is. Blocks until every tile of every
// input is computed: never call it from a thread those computations need.
SplitImages splitAlphaChannel(const std::vector<imaging::Image::Ptr>& images);
// The RGB pyramid; `alpha` is set only when the input had alpha.
imaging::ImagePyramid::Ptr splitAlphaChannel(const imaging::ImagePyramid::Ptr& pyramid,
                                             imaging::ImagePyramid::Ptr& alpha);
// Lazy: nothing is computed until the result's tiles are requested. An empty alpha returns rgb itself.
imaging::ImagePyramid::Ptr mergeAlphaChannel(const imaging::ImagePyramid::Ptr& rgb,
                                             const imaging::ImagePyramid::Ptr& alpha);
// The filter's result over the pyramid, every level computed. Empty when a level cannot be computed.
imaging::ImagePyramid::Ptr applyFilterToPyramid(const filtering::FilterReference& filter,
                                                const imaging::ImagePyramid::Ptr& pyramid);

} // namespace oru::plugin_common
