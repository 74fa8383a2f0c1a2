#pragma once
// The whole black-and-white conversion as one combined filter: thirteen named input images, a fixed
// graph of thirteen nodes, the conversion parameters forwarded by name, and the control points
// forwarded as handles to the three nodes that evaluate them. The result is the grain-and-toning
// stage, or the inking view while an active control point asks for it.

#include "filtering/CombinedFilter.h"

#include <cstdint>
#include <vector>

namespace oru::varnel {

class VarnelFilter : public filtering::CombinedFilter
{
public:
    // The program creates it with (true, false).
    VarnelFilter(bool cacheGrainAndToning, bool suppressInking);
    ~VarnelFilter() override;

    void onHandleRemoved(uint64_t id, uintptr_t word) override;
    void onParameterChanged(int32_t i) override;
    void onHandleParameterChanged(uint64_t id, int32_t pidx) override;

    bool inkingShown() const { return _inkingShown; }
    // The thirteen nodes in declaration order, from the inking node to the image border.
    std::vector<filtering::FilterReference> nodes() const;
    const filtering::FilterReference& centralProcessingNode() const { return _centralProcessing; }

private:
    void updateOutputFilter();

    bool _inkingShown = false;
    bool _inkingSuppressed = false;

    filtering::FilterReference _inking;
    filtering::FilterReference _denoise;
    filtering::FilterReference _softContrastTransfer;
    // The structure's transfer with the gradient fix of its result.
    filtering::FilterReference _structure;
    // The fine structure's gradient fix of the picture's luma.
    filtering::FilterReference _fineStructure;
    // The sinters' transfers, each with the gradient fix of its result.
    filtering::FilterReference _adaptiveBrightnessSinter;
    filtering::FilterReference _hiKeyLowKeySinter;
    filtering::FilterReference _hiKeySinter;
    filtering::FilterReference _lowKeySinter;
    filtering::FilterReference _cpParameterSetup;
    filtering::FilterReference _centralProcessing;
    filtering::FilterReference _grainAndToning;
    filtering::FilterReference _imageBorder;
};

} // namespace oru::varnel
