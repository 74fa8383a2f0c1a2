/*
 * Runs a graph of inner filters behind the interface of one filter. Changes to its own parameters
 * and handles reach the change hooks, which look up the forwarding records and set the matching
 * inner values under the inner filter's exclusive lock. Results leave as proxies, one per level,
 * and are remembered in groups of weak references. A graph or pass-through change raises
 * _graphVersion and queues rebuildProxies, which evaluates the graph again and re-points the
 * living proxies of outdated groups. _mutex guards the groups, the version and the pass-through
 * index, not the forwarding records.
 */
#include "filtering/CombinedFilter.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filtering/CombinedFilterProxy.h"

#include <set>

namespace oru::filtering {

using imaging::Image;
using imaging::ImagePyramid;

CombinedFilter::CombinedFilter(uint64_t maxHandleCount, bool cacheTiles)
    : Filter(maxHandleCount, cacheTiles), _state(new State)
{
    _state->_graph.graphChanged.connect(util::Function0<void>([this] { markGraphChanged(); }));
}

// The state goes first: the graph, and with it the inner filters.
CombinedFilter::~CombinedFilter()
{
    _state.reset();
}

void CombinedFilter::setOutputFilter(const FilterReference& filter)
{
    // Nothing is rebuilt from here directly: the proxies follow only when the graph raises
    // graphChanged, which leads to markGraphChanged. The same holds for the other wiring calls
    // below.
    _state->_graph.setOutputFilter(filter);
}

FilterReference CombinedFilter::outputFilter() const
{
    return _state->_graph.outputFilter();
}

void CombinedFilter::connectFilters(const FilterReference& consumer, const text::FastString& sourceName,
                                    const FilterReference& producer)
{
    _state->_graph.connectFilters(consumer, sourceName, producer);
}

void CombinedFilter::connectToInput(const FilterReference& consumer, const text::FastString& sourceName, int32_t input)
{
    _state->_graph.connectToInput(consumer, sourceName, input);
}

void CombinedFilter::removeFilter(const FilterReference& filter)
{
    _state->_graph.removeFilter(filter);
}

void CombinedFilter::setFilterEnabled(const FilterReference& filter, bool enabled)
{
    _state->_graph.setFilterEnabled(filter, enabled);
}

// Records the forward, then makes sure this filter has a parameter of that name: a missing one is
// declared with the inner parameter's value and range, an existing one must have the same
// component count. Several records may share a name, so one outer parameter can drive several
// inner ones.
void CombinedFilter::forwardParameter(const text::FastString& name, const FilterReference& filter,
                                      const text::FastString& destination, const Modifier& mod)
{
    const text::FastString destinationName = destination.empty() ? name : destination;
    _state->_forwardedParameters.push_back(ForwardedParameter{name, filter, destinationName, mod});
    const ParameterInfo* pi = hasParameter(name) ? parameterInfo(name) : nullptr;
    if (!ORU_VERIFY(filter))
        return;
    util::SharedPtr<Filter> inner = filter->lockShared();
    const int32_t index = inner->parameterIndex(destinationName, false);
    if (index < 0) {
        ORU_LOG(debug::LogError, "Trying to forward filter parameter '%*' to '%*'.") % name % destinationName;
        ORU_ASSERT(false);
        return;
    }
    const ParameterInfo* dst_pi = inner->parameterInfo(index);
    ORU_ASSERT(dst_pi != NULL);
    const CustomValue* dst_custom_param = nullptr;
    if (dst_pi && dst_pi->components == 0)
        dst_custom_param = inner->customValue(index);
    if (!pi) {
        // A modifier is expected only for a parameter that exists already: the declaration copies
        // the inner value as it is, and a modifier cannot be run backwards to find the outer
        // value.
        ORU_ASSERT(dst_pi && !mod);
        if (dst_pi && dst_pi->components > 0)
            addParameter(name, dst_pi->components, dst_pi->value, dst_pi->minValue, dst_pi->maxValue,
                         dst_pi->integral);
        else if (dst_custom_param)
            addCustomParameter(name, *dst_custom_param);
        else
            ORU_ASSERT(dst_custom_param);
    } else {
        ORU_ASSERT(dst_pi && pi->components == dst_pi->components);
    }
}

// The record keeps handle at -1, so onHandleAdded pairs each new outer handle with an inner one.
// Handles that exist already get no inner partner from this call, so forwards belong before the
// first addHandle.
void CombinedFilter::forwardHandleParameter(const text::FastString& name, const FilterReference& filter,
                                            const text::FastString& destination, const Modifier& mod)
{
    const text::FastString destinationName = destination.empty() ? name : destination;
    ForwardedHandleParameter record;
    record.name = name;
    record.filter = filter;
    record.destinationName = destinationName;
    record.mod = mod;
    _state->_forwardedHandleParameters.push_back(record);
    const HandleParameterInfo* pi = hasHandleParameter(name) ? handleParameterInfo(name) : nullptr;
    if (!ORU_VERIFY(filter))
        return;
    util::SharedPtr<Filter> inner = filter->lockShared();
    const int32_t index = inner->handleParameterIndex(destinationName, false);
    const HandleParameterInfo* dst_pi = index >= 0 ? inner->handleParameterInfo(index) : nullptr;
    if (!pi) {
        ORU_ASSERT(dst_pi && !mod);
        // Nothing to declare after a missing inner parameter.
        if (dst_pi)
            addHandleParameter(name, dst_pi->components, dst_pi->value, dst_pi->minValue, dst_pi->maxValue);
    } else {
        ORU_ASSERT(dst_pi && pi->components == dst_pi->components);
    }
}

void CombinedFilter::forwardAllParameters(const FilterReference& filter)
{
    // The names are copied so that this shared lock has ended before forwardParameter takes its
    // own on the same filter.
    std::vector<text::FastString> names;
    {
        util::SharedPtr<Filter> inner = filter->lockShared();
        for (int32_t i = 0; i < inner->getParameterCount(); ++i)
            names.push_back(inner->getParameterName(i));
    }
    for (const auto& name : names)
        forwardParameter(name, filter);
}

void CombinedFilter::setPassThroughSource(int32_t index)
{
    {
        // The scope must end before markGraphChanged, which locks the same mutex. Setting the
        // current index again returns early and causes no rebuild.
        sync::ScopedLock lock(_state->_mutex);
        if (index == _state->_passThroughSource)
            return;
        _state->_passThroughSource = index;
    }
    markGraphChanged();
}

int32_t CombinedFilter::passThroughSource() const
{
    sync::ScopedLock lock(_state->_mutex);
    return _state->_passThroughSource;
}

size_t CombinedFilter::proxyGroupCount() const
{
    sync::ScopedLock lock(_state->_mutex);
    return _state->_proxyGroups.size();
}

void CombinedFilter::onParameterChanged(int32_t i)
{
    const text::FastString name = getParameterName(i);
    const ParameterInfo* info = parameterInfo(i);
    for (const ForwardedParameter& f : _state->_forwardedParameters) {
        if (f.name != name || !f.filter || !info)
            continue;
        util::SharedPtr<Filter> inner = f.filter->lock();
        const int32_t index = inner->parameterIndex(f.destinationName);
        if (info->components > 0) {
            // Four floats are copied whatever the count, but only the first info->components reach
            // the inner filter: with 2 components, what a modifier writes to slots 2 and 3 has no
            // effect.
            Values values{info->value[0], info->value[1], info->value[2], info->value[3]};
            if (f.mod)
                values = f.mod(values);
            inner->setParameterValues(index, info->components, values.data());
        } else if (const CustomValue* custom = customValue(i)) {
            inner->setCustomValue(index, *custom);
        }
    }
    Filter::onParameterChanged(i);
}

void CombinedFilter::onHandleParameterChanged(uint64_t id, int32_t pidx)
{
    const text::FastString name = getHandleParameterName(pidx);
    const HandleParameterInfo* info = handleParameterInfo(pidx);
    const HandleParameterValue* current = handleParameterValues(id, pidx);
    if (info && current) {
        for (const ForwardedHandleParameter& f : _state->_forwardedHandleParameters) {
            if (f.name != name || !f.filter)
                continue;
            Values values{current->values[0], current->values[1], current->values[2], current->values[3]};
            if (f.mod)
                values = f.mod(values);
            if (f.handle >= 0 && static_cast<uint64_t>(f.handle) == id) {
                util::SharedPtr<Filter> inner = f.filter->lock();
                inner->setParameterValues(inner->parameterIndex(f.destinationName), info->components, values.data());
            } else if (f.handle == -1) {
                // Translates the handle: if outer handle 7 was paired with inner handle 2 of this
                // filter, the key {7, filter} yields 2. A handle without a partner has nowhere to
                // send its value.
                auto it = _state->_innerHandles.find({id, f.filter.get()});
                if (it == _state->_innerHandles.end())
                    continue;
                util::SharedPtr<Filter> inner = f.filter->lock();
                inner->setHandleParameterValues(it->second.second, inner->handleParameterIndex(f.destinationName),
                                                info->components, values.data());
            }
        }
    }
    Filter::onHandleParameterChanged(id, pidx);
}

// Creates the partner handles in the inner filters. Filter::addHandle calls this before it
// announces the handle's parameter values, so the partners exist when onHandleParameterChanged
// sends them their first values.
uintptr_t CombinedFilter::onHandleAdded(uint64_t id)
{
    std::set<const FilterSelfReference*> seen;
    for (const ForwardedHandleParameter& f : _state->_forwardedHandleParameters) {
        // Two parameters forwarded to the same inner filter must share one inner handle; the set
        // lets only the first record create it.
        if (f.handle != -1 || !f.filter || !seen.insert(f.filter.get()).second)
            continue;
        uint64_t innerId = NoHandle;
        {
            util::SharedPtr<Filter> inner = f.filter->lock();
            innerId = inner->addHandle();
        }
        // The key is a bare pointer; the reference stored beside it keeps the filter alive, so its
        // address cannot pass to another one.
        _state->_innerHandles[{id, f.filter.get()}] = {f.filter, innerId};
    }
    return Filter::onHandleAdded(id);
}

void CombinedFilter::onHandleRemoved(uint64_t id, uintptr_t word)
{
    auto& records = _state->_forwardedHandleParameters;
    for (auto it = records.begin(); it != records.end();) {
        if (it->handle >= 0 && static_cast<uint64_t>(it->handle) == id)
            it = records.erase(it);
        else
            ++it;
    }
    auto& handles = _state->_innerHandles;
    // Keys sort by handle id first, so the partners of one handle lie side by side and the loop
    // can stop at the next id.
    for (auto it = handles.lower_bound({id, nullptr}); it != handles.end() && it->first.first == id;) {
        {
            util::SharedPtr<Filter> inner = it->second.first->lock();
            inner->removeHandle(it->second.second);
        }
        it = handles.erase(it);
    }
    raiseProxyVersions();
    Filter::onHandleRemoved(id, word);
}

// Marks the living proxies as changed without evaluating the graph. Strong references are
// collected under the mutex and used after its release, so no proxy can die halfway and outdating
// runs without the lock.
void CombinedFilter::raiseProxyVersions()
{
    std::vector<util::SharedPtr<CombinedFilterProxy>> live;
    {
        sync::ScopedLock lock(_state->_mutex);
        for (const ProxyGroup& group : _state->_proxyGroups)
            for (const auto& weak : group.proxies)
                if (auto proxy = weak.lock())
                    live.push_back(proxy);
    }
    for (const auto& proxy : live)
        proxy->outdateKeepingOffset();
}

// Evaluates the inner graph once and wraps each level in a proxy, so that a later rebuild can swap
// the image behind it. An empty result, or a pass-through index beyond the sources, gives an empty
// pyramid and records no group.
ImagePyramid::Ptr CombinedFilter::createResultImagePyramid(const PyramidList& sources)
{
    sync::ScopedLock lock(_state->_mutex);
    // Read before evaluating: a change racing the evaluation still leaves this group to the rebuild.
    const uint64_t graphVersion = _state->_graphVersion;
    ImagePyramid::Ptr res = _state->_graph.evaluate(_state->_graph.outputFilter(), sources);
    if (!ORU_VERIFY(res))
        return {};
    const int32_t n = res->levelCount();
    // A pass-through changes only what the proxies show: the graph is still evaluated, its result
    // sets the number of levels, and the proxies keep that result.
    const int32_t pass = _state->_passThroughSource;
    ImagePyramid::Ptr shown = res;
    if (pass >= 0)
        shown = static_cast<size_t>(pass) < sources.size() ? sources[static_cast<size_t>(pass)] : ImagePyramid::Ptr();
    if (!ORU_VERIFY(shown))
        return {};
    ProxyGroup group;
    group.graphVersion = graphVersion;
    // Weak here but strong in the proxies: each proxy owns the source list, so the inputs can be
    // locked while one proxy of the group lives.
    for (const auto& input : sources)
        group.inputs.push_back(input);
    ImagePyramid::ImageList images;
    for (int32_t i = 0; i < n; ++i) {
        Image::Ptr level = shown->getLevel(i);
        auto* proxy = new CombinedFilterProxy(level, cacheTiles(), sources, pass >= 0 ? res->getLevel(i) : Image::Ptr());
        auto owned = util::staticPointerCast<CombinedFilterProxy>(proxy->selfPointer());
        // The position in the group is the level number, which rebuildProxies relies on.
        group.proxies.push_back(owned);
        images.push_back(Image::create(owned));
    }
    _state->_proxyGroups.push_back(std::move(group));
    if (res->isSingleImage())
        return ImagePyramid::fromImage(images.front());
    return ImagePyramid::fromLevels(images);
}

Image::Ptr CombinedFilter::createImageSource(const ImageList& sources)
{
    PyramidList pyramids;
    pyramids.reserve(sources.size());
    // An empty image stays an empty entry, so positions still match the source indices. After the
    // return only the proxies keep the pyramids made here alive.
    for (const auto& image : sources)
        pyramids.push_back(image ? ImagePyramid::fromImage(image) : ImagePyramid::Ptr());
    ImagePyramid::Ptr pyramidResult = createResultImagePyramid(pyramids);
    if (!ORU_VERIFY(pyramidResult))
        return {};
    return pyramidResult->getLevel(0);
}

void CombinedFilter::invalidate()
{
    {
        sync::ScopedLock lock(_state->_mutex);
        _state->_graph.invalidateFilters();
    }
    Filter::invalidate();
}

bool CombinedFilter::usesSource(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i) const
{
    FilterReference output;
    {
        sync::ScopedLock lock(_state->_mutex);
        // During a pass-through only the shown input counts as used, whatever the graph reads.
        if (_state->_passThroughSource >= 0)
            return i == _state->_passThroughSource;
        output = _state->_graph.outputFilter();
    }
    if (!output)
        return false;
    return output->unsafeGet()->usesSource(data, sourceSizes, i);
}

// The version rises at once, but the rebuild waits in the signal queue until the filter is
// unlocked, so a series of wiring calls under one lock is complete before the graph is evaluated.
void CombinedFilter::markGraphChanged()
{
    {
        sync::ScopedLock lock(_state->_mutex);
        ++_state->_graphVersion;
    }
    queueSignal(util::Function0<void>([this] { rebuildProxies(); }));
}

// Brings outdated groups up to date. If three changes under one lock raise the version from 4 to
// 7, three rebuilds are queued; the first moves a group from 4 to 7 and the other two skip it as
// current.
void CombinedFilter::rebuildProxies()
{
    sync::ScopedLock lock(_state->_mutex);
    const uint64_t graphVersion = _state->_graphVersion;
    const int32_t pass = _state->_passThroughSource;
    // Groups made after the last change already show it; evaluating them again would only
    // repeat the whole inner graph (a new filter's wiring is queued until its first unlock).
    for (ProxyGroup& group : _state->_proxyGroups) {
        if (group.graphVersion == graphVersion)
            continue;
        // Set before the check for living proxies, so a group whose proxies have all expired is
        // skipped at once until the next change.
        group.graphVersion = graphVersion;
        std::vector<util::SharedPtr<CombinedFilterProxy>> proxies;
        bool anyAlive = false;
        for (const auto& weak : group.proxies) {
            // Expired proxies leave an empty slot, so that indices still match levels. The living
            // ones are held strongly, which also keeps their inputs alive during the evaluation.
            proxies.push_back(weak.lock());
            anyAlive = anyAlive || proxies.back();
        }
        if (!anyAlive)
            continue;
        PyramidList sources;
        for (const auto& weak : group.inputs) {
            ImagePyramid::Ptr input = weak.lock();
            // Tells an input that was empty from the start, which is allowed, from one that has
            // expired, which a living proxy should rule out.
            const bool input_image_isNull = weak.isNull();
            ORU_ASSERT_MSG(input || input_image_isNull, "input || input_image.isNull()");
            sources.push_back(input);
        }
        ImagePyramid::Ptr res = _state->_graph.evaluate(_state->_graph.outputFilter(), sources);
        for (size_t i = 0; i < proxies.size(); ++i) {
            const auto& proxy = proxies[i];
            if (!proxy)
                continue;
            const int32_t level = static_cast<int32_t>(i);
            if (pass < 0) {
                // Without a result the proxy goes on showing its old image, and its version does
                // not rise.
                if (!ORU_VERIFY(res))
                    continue;
                proxy->setImage(res->getLevel(level));
                proxy->setResult(Image::Ptr());
            } else {
                ImagePyramid::Ptr input =
                    static_cast<size_t>(pass) < sources.size() ? sources[static_cast<size_t>(pass)] : ImagePyramid::Ptr();
                if (ORU_VERIFY(input))
                    proxy->setImage(input->getLevel(level));
                proxy->setResult(res ? res->getLevel(level) : Image::Ptr());
            }
            // Comes after the swap, so that whoever notices the raised version finds the new
            // image.
            proxy->outdateKeepingOffset();
        }
    }
}

} // namespace oru::filtering
