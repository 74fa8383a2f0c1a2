/*
 * Runs a HistogramFilter over the image and copies the one row of pixels it yields into a float
 * histogram, one RGBA pixel per bin.
 */
#include "guiext/ImageHistogram.h"

#include "assert/Assert.h"
#include "filters/HistogramFilter.h"
#include "imaging/Image.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"

#include <algorithm>
#include <cstring>

namespace oru::guiext {

HistogramWidget::Histogram::Ptr computeImageHistogram(const util::SharedPtr<imaging::Image>& image, int bins)
{
    ORU_ASSERT(bins >= 2 && bins <= filtering::HistogramFilter::MaxBins);
    // Holds even where the assertion does not stop the program: a request for 1 bin goes on with
    // 2.
    bins = std::clamp(bins, 2, int(filtering::HistogramFilter::MaxBins));
    auto result = HistogramWidget::Histogram::create(bins, 1);
    // Zeroed before the first early return, so each of those hands back a flat histogram of the
    // clamped width, never a null pointer.
    std::fill(result->data(), result->data() + 4 * bins, 0.0f);
    if (!image)
        return result;

    filtering::FilterReference filter = (new filtering::HistogramFilter())->sharedFromThis();
    {
        // The block ends f's hold on the filter before it is locked again below.
        auto f = filter->lock();
        f->setParameter("histogramWidth", float(bins));
        // Luminance gets its own scale: its peak may stand above every colour channel's.
        f->setParameter("normalizeLumSeparately", 1.0f);
    }
    const imaging::Image::Ptr row = filter->lock()->createImageSource({image});
    if (!row)
        return result;
    const imaging::ImageTile::Ptr tile = row->getTile(0, 0, false, nullptr, imaging::RequestHandleCallback());
    if (!ORU_VERIFY(tile))
        return result;
    const auto data = tile->getRawImageStorage()->getData<imaging::PfRGBA32F>();
    // A pixel is four floats, so 256 bins copy 4096 bytes. The row must be at least bins wide,
    // which is why histogramWidth was set from the clamped value.
    std::memcpy(result->data(), data->line(0), sizeof(float) * 4 * size_t(bins));
    return result;
}

} // namespace oru::guiext
