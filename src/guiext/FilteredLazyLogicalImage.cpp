/*
 * Keeps two records beside the base's layers: weak pointers to the images as given, which image()
 * answers with, and strong pointers to the filtered images, which are what the base stores.
 * addLayer() and addImage() send each image through filtered(), which looks in a process-wide
 * cache before it runs the filter. A layer has the same index in both records and in the base, so
 * additions and clearing have to keep the three in step.
 */
#include "guiext/FilteredLazyLogicalImage.h"

#include "assert/Assert.h"
#include "filtering/Filter.h"
#include "imaging/Image.h"

#include <map>
#include <utility>

namespace oru::guiext {

namespace {

// Filtered images shared process-wide while anyone holds them. Keyed by filter and given image:
// one given image passed through two different filters must not share a result.
struct CacheEntry
{
    // Both sides are weak, so the cache keeps no image alive; an entry can outlive its images and
    // has to be locked before use.
    util::WeakPtr<imaging::Image> given;
    util::WeakPtr<imaging::Image> filtered;
};
using CacheKey = std::pair<const filtering::Filter*, const imaging::Image*>;
using FilteredImageCache = std::map<CacheKey, CacheEntry>;

FilteredImageCache& filteredImageCache()
{
    static FilteredImageCache cache;
    return cache;
}

// Drops entries whose images are gone, so the map does not grow with every image ever shown.
void pruneCache(FilteredImageCache& cache)
{
    for (auto it = cache.begin(); it != cache.end();)
        it = (it->second.given.expired() || it->second.filtered.expired()) ? cache.erase(it) : std::next(it);
}

} // namespace

FilteredLazyLogicalImage::FilteredLazyLogicalImage(const math::Vec2i& size, bool requestFullImage,
                                                   PostProcessFunction&& postProcess)
    : LazyMultiLayeredImage(size, requestFullImage), _postProcess(std::move(postProcess))
{
}

FilteredLazyLogicalImage::~FilteredLazyLogicalImage() = default;

FilteredLazyLogicalImage::ImagePtr FilteredLazyLogicalImage::filtered(const ImagePtr& given)
{
    // The local reference keeps the filter alive through the calls below, even if one of them
    // changes _filter.
    const filtering::FilterReference filter = _filter;
    if (!filter || !given)
        return given;
    FilteredImageCache& cache = filteredImageCache();
    const CacheKey key(filter->unsafeGet(), given.get());
    auto found = cache.find(key);
    // The key holds bare addresses, and a new image may get the address of a dead one. The entry
    // counts only if its weak pointer still locks to this very image.
    if (found != cache.end() && found->second.given.lock() == given)
        if (ImagePtr image = found->second.filtered.lock())
            return image;

    ImagePtr image = filter->lock()->createImageSource(filtering::Filter::ImageList{given});
    // Runs for newly made images; a cache hit above returns without calling it.
    if (_postProcess)
        _postProcess(image);
    static size_t pruneAt = 64;
    // The threshold follows the number of live entries, so the full scan stays rare: if 50 of 64
    // survive, the next scan comes at 100 entries; if 20 survive, at 64 again.
    if (cache.size() >= pruneAt) {
        pruneCache(cache);
        pruneAt = std::max<size_t>(64, cache.size() * 2);
    }
    // Assignment also replaces a stale entry left under the same key.
    cache[key] = CacheEntry{util::WeakPtr<imaging::Image>(given), util::WeakPtr<imaging::Image>(image)};
    return image;
}

void FilteredLazyLogicalImage::clearLayers(bool notify)
{
    // The base empties every layer through clearLayer, then removes them.
    LazyMultiLayeredImage::clearLayers(notify);
    // The records go last, since clearLayer() still indexes them while the base empties its
    // layers.
    _filter.reset();
    _givenImages.clear();
    _filteredImages.clear();
}

void FilteredLazyLogicalImage::clearLayer(std::size_t layer, bool notify)
{
    ORU_ASSERT(layer < layerCount());
    if (layer < _givenImages.size()) {
        // Only the contents go; the slot stays, so the indexes of later layers do not shift.
        _givenImages[layer].clear();
        _filteredImages[layer].clear();
    }
    LazyMultiLayeredImage::clearLayer(layer, notify);
}

void FilteredLazyLogicalImage::addLayer(const std::vector<ImagePtr>& images,
                                        const util::SharedPtr<TileMatchingStrategy>& strategy, bool notify)
{
    std::vector<util::WeakPtr<imaging::Image>> given(images.begin(), images.end());
    std::vector<ImagePtr> stored = images;
    // Stays empty without a filter, but is stored all the same so that layer indexes match.
    std::vector<ImagePtr> held;
    if (_filter)
        for (ImagePtr& image : stored) {
            image = filtered(image);
            held.push_back(image);
        }
    // The entries exist before the base announces the layer.
    _givenImages.push_back(std::move(given));
    _filteredImages.push_back(std::move(held));
    LazyMultiLayeredImage::addLayer(stored, strategy, notify);
}

void FilteredLazyLogicalImage::addLayer(const util::SharedPtr<TileMatchingStrategy>& strategy, bool notify)
{
    addLayer(std::vector<ImagePtr>(), strategy, notify);
}

void FilteredLazyLogicalImage::addImage(std::size_t layer, const ImagePtr& img, bool notify)
{
    ORU_ASSERT(layer < layerCount() && img);
    // The asserted conditions are tested again, so that a bad call returns before any of the
    // records has changed.
    if (!(layer < layerCount() && img) || layer >= _givenImages.size())
        return;
    ImagePtr stored = img;
    if (_filter) {
        stored = filtered(img);
        // The strong reference is stored before the base receives the image, because the local one
        // ends with this call.
        _filteredImages[layer].push_back(stored);
    }
    _givenImages[layer].emplace_back(img);
    LazyMultiLayeredImage::addImage(layer, stored, notify);
}

FilteredLazyLogicalImage::ImagePtr FilteredLazyLogicalImage::image(std::size_t layer, std::size_t index)
{
    ORU_ASSERT(layer < _givenImages.size());
    ORU_ASSERT(layer < layerCount() && index < layerImageCount(layer));
    if (layer >= _givenImages.size() || index >= _givenImages[layer].size())
        return ImagePtr();
    // Gives an empty pointer once the last owner of the given image has let it go, even though its
    // filtered version is still held here.
    return _givenImages[layer][index].lock();
}

util::SharedPtr<gui::LogicalImage> makeFilteredLazyLogicalImage(
    const math::Vec2i& size, FilteredLazyLogicalImage::PostProcessFunction& postProcess, bool requestFullImage)
{
    util::SharedPtr<FilteredLazyLogicalImage> image = gui::LogicalImage::makeShared(
        new FilteredLazyLogicalImage(size, requestFullImage, std::move(postProcess)));
    // A moved-from function need not be empty; assigning a fresh one makes it so.
    postProcess = FilteredLazyLogicalImage::PostProcessFunction();
    return util::SharedPtr<gui::LogicalImage>(image);
}

} // namespace oru::guiext
