#include "guiext/FilteredLazyLogicalImage.h"

#include "filtering/Filter.h"

namespace oru::guiext {

FilteredLazyLogicalImage::FilteredLazyLogicalImage(const math::Vec2i& size, bool requestFullImage,
                                                   PostProcessFunction&& postProcess)
    : LazyMultiLayeredImage(size, requestFullImage), _postProcess(std::move(postProcess))
{
}

FilteredLazyLogicalImage::~FilteredLazyLogicalImage() = default;

void FilteredLazyLogicalImage::clearLayers(bool notify)
{
    LazyMultiLayeredImage::clearLayers(notify);
}

void FilteredLazyLogicalImage::clearLayer(std::size_t layer, bool notify)
{
    LazyMultiLayeredImage::clearLayer(layer, notify);
}

void FilteredLazyLogicalImage::addLayer(const std::vector<ImagePtr>& images,
                                        const util::SharedPtr<TileMatchingStrategy>& strategy, bool notify)
{
    LazyMultiLayeredImage::addLayer(images, strategy, notify);
}

void FilteredLazyLogicalImage::addLayer(const util::SharedPtr<TileMatchingStrategy>& strategy, bool notify)
{
    LazyMultiLayeredImage::addLayer(strategy, notify);
}

void FilteredLazyLogicalImage::addImage(std::size_t layer, const ImagePtr& img, bool notify)
{
    LazyMultiLayeredImage::addImage(layer, img, notify);
}

FilteredLazyLogicalImage::ImagePtr FilteredLazyLogicalImage::image(std::size_t layer, std::size_t index)
{
    return LazyMultiLayeredImage::image(layer, index);
}

FilteredLazyLogicalImage::ImagePtr FilteredLazyLogicalImage::filtered(const ImagePtr& given)
{
    return given;
}

util::SharedPtr<gui::LogicalImage> makeFilteredLazyLogicalImage(
    const math::Vec2i& size, FilteredLazyLogicalImage::PostProcessFunction& postProcess, bool requestFullImage)
{
    return gui::LogicalImage::makeShared<gui::LogicalImage>(
        new FilteredLazyLogicalImage(size, requestFullImage, std::move(postProcess)));
}

} // namespace oru::guiext
