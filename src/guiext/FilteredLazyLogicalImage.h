#pragma once
// A lazy multi-layered image that passes every layer image through a filter before storing it,
// while it answers layer queries with the images exactly as they were given. Filtered results are
// shared process-wide while anyone holds them.

#include "gui/LazyMultiLayeredImage.h"
#include "util/Function.h"

#include <vector>

namespace oru::filtering {
class FilterSelfReference;
}

namespace oru::guiext {

class FilteredLazyLogicalImage : public gui::LazyMultiLayeredImage
{
public:
    // Sees every newly filtered image.
    using PostProcessFunction = util::Function1<void, const ImagePtr&>;

    FilteredLazyLogicalImage(const math::Vec2i& size, bool requestFullImage, PostProcessFunction&& postProcess);
    ~FilteredLazyLogicalImage() override;

    // Images added from now on are filtered; a null filter stores them as given. The filter is
    // locked only while an image is made: a lock held for the image's life would shut out every
    // other user of the filter, the GPU switch among them.
    void setFilter(const util::SharedPtr<filtering::FilterSelfReference>& filter) { _filter = filter; }
    const util::SharedPtr<filtering::FilterSelfReference>& filter() const { return _filter; }

    // Empties every layer, removes them all and drops the filter.
    void clearLayers(bool notify) override;
    void clearLayer(std::size_t layer, bool notify) override;
    void addLayer(const std::vector<ImagePtr>& images, const util::SharedPtr<TileMatchingStrategy>& strategy,
                  bool notify) override;
    void addLayer(const util::SharedPtr<TileMatchingStrategy>& strategy, bool notify) override;
    void addImage(std::size_t layer, const ImagePtr& img, bool notify) override;
    // The image as it was given; empty when it has been released.
    ImagePtr image(std::size_t layer, std::size_t index) override;
    using gui::LazyMultiLayeredImage::image;

private:
    ImagePtr filtered(const ImagePtr& given);

    util::SharedPtr<filtering::FilterSelfReference> _filter;
    std::vector<std::vector<util::WeakPtr<imaging::Image>>> _givenImages;
    // The base keeps its images weakly: the filtered ones would die at once without these.
    std::vector<std::vector<ImagePtr>> _filteredImages;
    PostProcessFunction _postProcess;
};

// The function is moved in (the caller's is left empty).
util::SharedPtr<gui::LogicalImage> makeFilteredLazyLogicalImage(
    const math::Vec2i& size, FilteredLazyLogicalImage::PostProcessFunction& postProcess, bool requestFullImage);

} // namespace oru::guiext
