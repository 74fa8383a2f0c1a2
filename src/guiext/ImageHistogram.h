#pragma once
// The histogram the histogram widget shows, computed from an image: one row of bins of red, green,
// blue and luminance, each channel scaled so that its tallest bin is 1.

#include "guiext/HistogramWidget.h"

namespace oru::imaging {
class Image;
}

namespace oru::guiext {

// Blocks until the image's tiles are computed. bins: 2 to 1024; an empty image gives zero bins.
HistogramWidget::Histogram::Ptr computeImageHistogram(const util::SharedPtr<imaging::Image>& image, int bins);

} // namespace oru::guiext
