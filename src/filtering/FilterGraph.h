#pragma once
// Filters wired into a directed acyclic graph: each named source of a filter is bound to another
// filter's result or to an input image number. Evaluating a filter computes the result pyramids of
// everything upstream of it, depth first. Owned and serialised by its combined filter.

#include "filtering/Filter.h"
#include "imaging/Image.h"
#include "imaging/ImagePyramid.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace oru::filtering {

class FilterGraph
{
public:
    using PyramidList = std::vector<imaging::ImagePyramid::Ptr>;
    using ImageList = std::vector<imaging::Image::Ptr>;

    FilterGraph();
    ~FilterGraph();
    FilterGraph(const FilterGraph&) = delete;
    FilterGraph& operator=(const FilterGraph&) = delete;

    util::Signal<> outputFilterChanged;
    util::Signal<> graphChanged;

    void setOutputFilter(const FilterReference& filter);
    FilterReference outputFilter() const { return _outputFilter; }
    void connectFilters(const FilterReference& consumer, const text::FastString& sourceName,
                        const FilterReference& producer);
    void connectToInput(const FilterReference& consumer, const text::FastString& sourceName, int32_t input);
    void setFilterEnabled(const FilterReference& filter, bool enabled);
    void removeFilter(const FilterReference& filter);

    // Image planes: numbered input sets whose results are kept and recomputed on every change.
    void addImagePlane(int32_t plane);
    void setInputImage(int32_t input, const imaging::ImagePyramid::Ptr& image, int32_t plane);
    void setInputImage(int32_t input, const imaging::Image::Ptr& image, int32_t plane);
    imaging::Image::Ptr resultImage(const FilterReference& filter, int32_t plane);

    // Fresh results on every call; nothing is cached. Empty when the filter gets no result.
    imaging::ImagePyramid::Ptr evaluate(const FilterReference& filter, const PyramidList& inputs);
    imaging::Image::Ptr evaluate(const FilterReference& filter, const ImageList& inputs);

    // Invalidates each filter that consumes a binding, once.
    void invalidateFilters();

    bool isFilterEnabled(const FilterReference& filter) const;
    bool containsFilter(const FilterReference& filter) const { return _filterEnabled.count(filter) != 0; }

private:
    struct RefLess
    {
        bool operator()(const FilterReference& a, const FilterReference& b) const
        {
            return std::less<const void*>()(a.get(), b.get());
        }
    };
    using SourceKey = std::pair<FilterReference, uint64_t>;
    struct KeyLess
    {
        bool operator()(const SourceKey& a, const SourceKey& b) const
        {
            if (a.first.get() != b.first.get())
                return std::less<const void*>()(a.first.get(), b.first.get());
            return a.second < b.second;
        }
    };
    struct SourceBinding
    {
        FilterReference filter; // empty when bound to an input image
        int32_t sourceIndex = -1;
    };
    using ResultMap = std::map<FilterReference, imaging::ImagePyramid::Ptr, RefLess>;
    using InputMap = std::map<int32_t, imaging::ImagePyramid::Ptr>;
    struct ImagePlane
    {
        InputMap inputImages;
        ResultMap resultImages;
    };
    using Visiting = std::set<const FilterSelfReference*>;

    void bind(const FilterReference& consumer, const text::FastString& sourceName, const SourceBinding& binding);
    void update(const FilterReference& filter);
    void removeResults(const FilterReference& filter, ResultMap& results, Visiting& visiting);
    void computeResult(const FilterReference& filter, ResultMap& results, InputMap& inputs, Visiting& visiting);

    FilterReference _outputFilter;
    std::map<int32_t, ImagePlane> _imagePlanes;
    std::map<SourceKey, SourceBinding, KeyLess> _bindings;
    std::map<FilterReference, bool, RefLess> _filterEnabled;
};

} // namespace oru::filtering
