/*
 * Wraps one CentralCpuFilter so that its sources, parameters and handles appear as this filter's
 * own, and passes on the handle count whenever a handle comes or goes.
 */
#include "plugin/varnel/filters/CentralProcessingFilterCPU.h"

#include "plugin/varnel/filters/CentralCpuFilter.h"

namespace oru::varnel {

namespace {

filtering::FilterReference createCentralCpuFilter(bool cacheTiles)
{
    return (new CentralCpuFilter(cacheTiles))->sharedFromThis();
}

} // namespace

CentralProcessingFilterCPU::CentralProcessingFilterCPU(bool cacheTiles)
    : filtering::CombinedFilter(99, cacheTiles), _central(createCentralCpuFilter(cacheTiles))
{
    std::vector<text::FastString> sourceNames;
    {
        // The names are copied out in a scope of their own, so the lock is released before the
        // inner filter is connected.
        auto inner = _central->lockShared();
        for (uint64_t i = 0; i < inner->sourceCount(); ++i)
            sourceNames.push_back(inner->getSourceName(i));
    }
    // Sources are added in the inner filter's order, so index i means the same image on both
    // sides.
    for (size_t i = 0; i < sourceNames.size(); ++i) {
        addSource(sourceNames[i]);
        connectToInput(_central, sourceNames[i], static_cast<int32_t>(i));
    }
    for (const text::FastString& name : centralParameterNames())
        forwardParameter(name, _central);
    for (const text::FastString& name : centralHandleParameterNames())
        forwardHandleParameter(name, _central);
    setOutputFilter(_central);
}

CentralProcessingFilterCPU::~CentralProcessingFilterCPU() = default;

uintptr_t CentralProcessingFilterCPU::onHandleAdded(uint64_t id)
{
    // The inner filter is locked for this statement only, before the base class handles the new
    // handle.
    _central->lock()->setParameter("handleCount", static_cast<float>(handleCount()));
    return filtering::CombinedFilter::onHandleAdded(id);
}

void CentralProcessingFilterCPU::onHandleRemoved(uint64_t id, uintptr_t word)
{
    _central->lock()->setParameter("handleCount", static_cast<float>(handleCount()));
    filtering::CombinedFilter::onHandleRemoved(id, word);
}

} // namespace oru::varnel
