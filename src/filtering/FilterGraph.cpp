/*
 * Wires filters together by binding each source of a consumer to another filter or to a numbered
 * input, and computes results by recursing from a filter to its producers. Changes to the wiring
 * go through update, which for every image plane drops results, computes them again and then emits
 * graphChanged. The evaluate calls take the same path with local maps, so the stored planes stay
 * untouched. Bindings are ordered by consumer and then source index, which lets the walks scan one
 * consumer's entries as a range.
 */
#include "filtering/FilterGraph.h"

#include "assert/Assert.h"

namespace oru::filtering {

using imaging::Image;
using imaging::ImagePyramid;

FilterGraph::FilterGraph() = default;
FilterGraph::~FilterGraph() = default;

void FilterGraph::setOutputFilter(const FilterReference& filter)
{
    _outputFilter = filter;
    // The map doubles as the list of filters the graph knows, which removeFilter and resultImage
    // check. Making a filter the output also enables it again if it had been disabled.
    if (filter)
        _filterEnabled[filter] = true;
    update(filter);
    outputFilterChanged.emit();
}

void FilterGraph::bind(const FilterReference& consumer, const text::FastString& sourceName,
                       const SourceBinding& binding)
{
    if (!ORU_VERIFY(consumer))
        return;
    uint64_t sourceindex = FilterData::NoIndex;
    {
        // The inner scope ends the shared lock before update, which locks the consumer again. The
        // locks are not re-entrant, so holding this one could block for good behind a waiting
        // writer.
        util::SharedPtr<Filter> locked = consumer->lockShared();
        sourceindex = locked->sourceIndex(sourceName);
    }
    if (!ORU_VERIFY(sourceindex != size_t(-1)))
        return;
    // Replaces an earlier binding of the same source, so a source has one origin at a time.
    _bindings[SourceKey(consumer, sourceindex)] = binding;
    _filterEnabled[consumer] = true;
    if (binding.filter)
        _filterEnabled[binding.filter] = true;
    update(consumer);
}

void FilterGraph::connectFilters(const FilterReference& consumer, const text::FastString& sourceName,
                                 const FilterReference& producer)
{
    if (!ORU_VERIFY(producer))
        return;
    // The -1 is a filler: computeResult looks at the input number when no filter is set.
    bind(consumer, sourceName, SourceBinding{producer, -1});
}

void FilterGraph::connectToInput(const FilterReference& consumer, const text::FastString& sourceName, int32_t input)
{
    bind(consumer, sourceName, SourceBinding{FilterReference(), input});
}

void FilterGraph::setFilterEnabled(const FilterReference& filter, bool enabled)
{
    if (!ORU_VERIFY(filter))
        return;
    _filterEnabled[filter] = enabled;
    update(_outputFilter);
}

bool FilterGraph::isFilterEnabled(const FilterReference& filter) const
{
    // A filter the graph does not know counts as disabled.
    auto it = _filterEnabled.find(filter);
    return it != _filterEnabled.end() && it->second;
}

void FilterGraph::removeFilter(const FilterReference& filter)
{
    if (!ORU_VERIFY(_filterEnabled.find(filter) != _filterEnabled.end()))
        return;
    _filterEnabled.erase(filter);
    for (auto it = _bindings.begin(); it != _bindings.end();) {
        // Drops the filter both as consumer and as producer, so the filters it fed are left with
        // an unbound source.
        if (it->first.first == filter || it->second.filter == filter)
            it = _bindings.erase(it);
        else
            ++it;
    }
    update(_outputFilter);
}

void FilterGraph::addImagePlane(int32_t plane)
{
    // Adding a plane that already exists keeps its images and results, because emplace does not
    // overwrite.
    _imagePlanes.emplace(plane, ImagePlane());
}

void FilterGraph::setInputImage(int32_t input, const ImagePyramid::Ptr& image, int32_t imageplane)
{
    // Kept for completeness; the product never feeds image planes.
    ORU_ASSERT(false);
    auto plane = _imagePlanes.find(imageplane);
    if (!ORU_VERIFY(plane != _imagePlanes.end()))
        return;
    // Setting the same pyramid again returns without computing. An image altered in place
    // therefore goes unnoticed here, as pointers are compared and not pixels.
    auto [it, inserted] = plane->second.inputImages.emplace(input, image);
    if (!inserted) {
        if (it->second == image)
            return;
        it->second = image;
    }
    update(_outputFilter);
}

void FilterGraph::setInputImage(int32_t input, const Image::Ptr& image, int32_t plane)
{
    setInputImage(input, image ? ImagePyramid::fromImage(image) : ImagePyramid::Ptr(), plane);
}

// Reads what the last update stored and computes nothing. The image is empty when the plane is
// unknown or the filter has no result on it.
Image::Ptr FilterGraph::resultImage(const FilterReference& filter, int32_t imageplane)
{
    ORU_ASSERT(_filterEnabled.find(filter) != _filterEnabled.end());
    auto plane = _imagePlanes.find(imageplane);
    if (!ORU_VERIFY(plane != _imagePlanes.end()))
        return {};
    ResultMap& results = plane->second.resultImages;
    auto result = results.find(filter);
    if (!ORU_VERIFY(result != results.end()) || !result->second)
        return {};
    return result->second->getLevel(0);
}

ImagePyramid::Ptr FilterGraph::evaluate(const FilterReference& filter, const PyramidList& inputs)
{
    ORU_ASSERT(_filterEnabled.find(filter) != _filterEnabled.end());
    InputMap inputImages;
    // The position in the list becomes the input number: with inputs {a, b}, a binding to input 1
    // receives b.
    for (size_t i = 0; i < inputs.size(); ++i)
        inputImages[static_cast<int32_t>(i)] = inputs[i];
    ResultMap resultImages;
    Visiting visiting;
    removeResults(filter, resultImages, visiting);
    visiting.clear();
    computeResult(filter, resultImages, inputImages, visiting);
    auto it = resultImages.find(filter);
    return it == resultImages.end() ? ImagePyramid::Ptr() : it->second;
}

Image::Ptr FilterGraph::evaluate(const FilterReference& filter, const ImageList& inputs)
{
    PyramidList pyramids;
    pyramids.reserve(inputs.size());
    // Null images keep their place as null pyramids, so the numbering of later inputs does not
    // shift.
    for (const auto& image : inputs)
        pyramids.push_back(image ? ImagePyramid::fromImage(image) : ImagePyramid::Ptr());
    ImagePyramid::Ptr result = evaluate(filter, pyramids);
    return result ? result->getLevel(0) : Image::Ptr();
}

void FilterGraph::invalidateFilters()
{
    const FilterSelfReference* last = nullptr;
    // Keys are ordered by consumer, so equal consumers are adjacent.
    for (const auto& entry : _bindings) {
        const FilterReference& consumer = entry.first.first;
        if (consumer.get() == last)
            continue;
        last = consumer.get();
        // The lock is taken and released per filter, and each release flushes that filter's signal
        // queue before the next one is locked.
        util::SharedPtr<Filter> locked = consumer->lock();
        locked->invalidate();
    }
}

void FilterGraph::update(const FilterReference& filter)
{
    for (auto& plane : _imagePlanes) {
        Visiting visiting;
        removeResults(filter, plane.second.resultImages, visiting);
        // removeResults leaves every filter it reached in the set, and computeResult would take
        // those entries for a cycle.
        visiting.clear();
        computeResult(filter, plane.second.resultImages, plane.second.inputImages, visiting);
    }
    graphChanged.emit();
}

// Here the set grows and never shrinks, so a producer shared by several consumers is walked once
// and a cycle ends by itself.
void FilterGraph::removeResults(const FilterReference& filter, ResultMap& results, Visiting& visiting)
{
    if (!filter || !visiting.insert(filter.get()).second)
        return;
    // Source 0 sorts first within a consumer, so lower_bound finds its first binding even when
    // source 0 is unbound. With keys (A,1), (A,2), (B,0), the walk for A starts at (A,1) and stops
    // at (B,0).
    for (auto it = _bindings.lower_bound(SourceKey(filter, 0)); it != _bindings.end() && it->first.first == filter;
         ++it) {
        results.erase(filter);
        if (it->second.filter)
            removeResults(it->second.filter, results, visiting);
    }
}

// Works depth first: producers get their results before the filter reads them. The set holds just
// the current path, hence the erase after the recursion. If A reads B and C and both read D, D is
// reached twice without being a cycle, and the second visit keeps the result made by the first.
void FilterGraph::computeResult(const FilterReference& changed_filter, ResultMap& resultImages,
                                InputMap& inputImages, Visiting& visiting)
{
    if (!changed_filter)
        return;
    // A cycle would recurse without end; the filters on it get no result.
    if (!ORU_VERIFY(visiting.count(changed_filter.get()) == 0))
        return;
    visiting.insert(changed_filter.get());
    const auto first = _bindings.lower_bound(SourceKey(changed_filter, 0));
    for (auto it = first; it != _bindings.end() && it->first.first == changed_filter; ++it) {
        if (it->second.filter)
            computeResult(it->second.filter, resultImages, inputImages, visiting);
    }
    visiting.erase(changed_filter.get());

    // Locked after the recursion, so this filter is not held while its producers are locked. The
    // lock then lasts until the result is made.
    util::SharedPtr<Filter> filter = changed_filter->lockShared();
    // One slot per declared source; those without a binding stay null.
    PyramidList sources(filter->sourceCount());
    for (auto itf = first; itf != _bindings.end() && itf->first.first == changed_filter; ++itf) {
        ImagePyramid::Ptr img;
        if (itf->second.filter) {
            img = resultImages[itf->second.filter];
        } else {
            ORU_ASSERT(inputImages.find(itf->second.sourceIndex) != inputImages.end());
            img = inputImages[itf->second.sourceIndex];
        }
        ORU_ASSERT(img);
        if (itf->first.second < sources.size())
            sources[itf->first.second] = img;
    }

    // Runs parallel to sources, with 0 by 0 marking a missing image for usesSource.
    std::vector<math::Vec2i> sourceSizes(sources.size(), math::Vec2i(0, 0));
    for (size_t i = 0; i < sources.size(); ++i) {
        Image::Ptr level0 = sources[i] ? sources[i]->getLevel(0) : Image::Ptr();
        if (level0)
            sourceSizes[i] = level0->size();
    }
    for (size_t i = 0; i < sources.size(); ++i) {
        if (sources[i] && sources[i]->getLevel(0))
            continue;
        ORU_ASSERT(sources[i]);
        // A missing image matters if the filter would read it. With two sources and the second
        // empty, the result is still made when usesSource says no for index 1; otherwise the
        // filter is left without one.
        if (filter->usesSource(*filter, sourceSizes, static_cast<int32_t>(i)))
            return;
    }

    auto existing = resultImages.find(changed_filter);
    // A result still in the map is kept, so what removeResults did not erase is not made again.
    if (existing == resultImages.end()) {
        ImagePyramid::Ptr result;
        if (isFilterEnabled(changed_filter)) {
            result = filter->createResultImagePyramid(sources);
        } else {
            // Bypassed: the first source stands in, which must match what the filter would make.
            auto resultSize = [&]() {
                ImagePyramid::Ptr made = filter->createResultImagePyramid(sources);
                Image::Ptr level0 = made ? made->getLevel(0) : Image::Ptr();
                // The size -1 by -1 cannot match the 0 by 0 of a missing source, so a failed
                // result does not pass for an equal one.
                return level0 ? level0->size() : math::Vec2i(-1, -1);
            };
            ORU_ASSERT(sources.size() >= 1 && sourceSizes[0] == resultSize());
            if (!sources.empty())
                result = sources[0];
        }
        resultImages.emplace(changed_filter, result);
    }
    ORU_ASSERT(resultImages[changed_filter]);
}

} // namespace oru::filtering
