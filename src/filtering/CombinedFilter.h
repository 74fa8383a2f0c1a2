#pragma once
// A filter made of other filters: an inner graph whose output is its result, and parameters of its
// own forwarded by name to parameters of the inner filters. Its result images are proxies that are
// re-pointed at the new inner result whenever the graph changes.

#include "filtering/Filter.h"
#include "filtering/FilterGraph.h"
#include "text/FastString.h"
#include "sync/Mutex.h"
#include "util/Function.h"
#include "util/SharedPtr.h"

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace oru::filtering {

class CombinedFilterProxy;

class CombinedFilter : public Filter
{
public:
    using Values = std::array<float, 4>;
    // Transforms forwarded values on their way to the inner filter.
    using Modifier = util::Function1<Values, const Values&>;

    struct ForwardedParameter
    {
        text::FastString name;
        FilterReference filter;
        text::FastString destinationName;
        Modifier mod;
    };
    struct ForwardedHandleParameter : ForwardedParameter
    {
        // -1: to a handle parameter of the inner filter; else that one handle's parameter to a plain one.
        int64_t handle = -1;
    };
    struct ProxyGroup
    {
        std::vector<util::WeakPtr<CombinedFilterProxy>> proxies;
        std::vector<util::WeakPtr<imaging::ImagePyramid>> inputs;
        // The graph version the proxies show; a rebuild skips groups that are current.
        uint64_t graphVersion = 0;
    };

    CombinedFilter(uint64_t maxHandleCount, bool cacheTiles);
    ~CombinedFilter() override;

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
    imaging::ImagePyramid::Ptr createResultImagePyramid(const PyramidList& sources) override;
    void invalidate() override;
    bool usesSource(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i) const override;
    uintptr_t onHandleAdded(uint64_t id) override;
    void onHandleRemoved(uint64_t id, uintptr_t word) override;
    void onParameterChanged(int32_t i) override;
    void onHandleParameterChanged(uint64_t id, int32_t pidx) override;

    // Wiring of the inner graph; the input number of connectToInput is this filter's source index.
    void setOutputFilter(const FilterReference& filter);
    FilterReference outputFilter() const;
    void connectFilters(const FilterReference& consumer, const text::FastString& sourceName,
                        const FilterReference& producer);
    void connectToInput(const FilterReference& consumer, const text::FastString& sourceName, int32_t input);
    void removeFilter(const FilterReference& filter);
    void setFilterEnabled(const FilterReference& filter, bool enabled);

    void forwardParameter(const text::FastString& name, const FilterReference& filter,
                          const text::FastString& destinationName = text::FastString(), const Modifier& mod = Modifier());
    void forwardHandleParameter(const text::FastString& name, const FilterReference& filter,
                                const text::FastString& destinationName = text::FastString(),
                                const Modifier& mod = Modifier());
    void forwardAllParameters(const FilterReference& filter);
    // Shows input `index` unchanged; -1 ends the pass-through.
    void setPassThroughSource(int32_t index);
    int32_t passThroughSource() const;

    // The number of groups of result proxies made so far (groups are never removed).
    size_t proxyGroupCount() const;

protected:
    void markGraphChanged();
    void rebuildProxies();

private:
    struct State
    {
        std::vector<ForwardedParameter> _forwardedParameters;
        std::vector<ForwardedHandleParameter> _forwardedHandleParameters;
        std::map<std::pair<uint64_t, const FilterSelfReference*>, std::pair<FilterReference, uint64_t>> _innerHandles;
        mutable sync::Mutex _mutex;
        std::vector<ProxyGroup> _proxyGroups;
        int32_t _passThroughSource = -1;
        uint64_t _graphVersion = 0;
        FilterGraph _graph;
    };

    void raiseProxyVersions();

    util::SharedPtr<State> _state;
};

} // namespace oru::filtering
