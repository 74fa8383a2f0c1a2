#pragma once
// The whole black-and-white conversion as one combined filter: thirteen named input images, a fixed
// graph of nineteen nodes, the conversion parameters forwarded by name, and the control points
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
    // The nineteen nodes in declaration order, from the inking node to the image border.
    std::vector<filtering::FilterReference> nodes() const;

private:
    void updateOutputFilter();

    bool _inkingShown = false;
    bool _inkingSuppressed = false;

    filtering::FilterReference _inking;
    filtering::FilterReference _denoise;
    filtering::FilterReference _structureTransfer;
    filtering::FilterReference _softContrastTransfer;
    filtering::FilterReference _adaptiveBrightnessTransfer;
    filtering::FilterReference _hiKeyLowKeyTransfer;
    filtering::FilterReference _hiKeyTransfer;
    filtering::FilterReference _lowKeyTransfer;
    filtering::FilterReference _luminance;
    filtering::FilterReference _structureGradfix;
    filtering::FilterReference _fineStructureGradfix;
    filtering::FilterReference _adaptiveBrightnessGradfix;
    filtering::FilterReference _hiKeyLowKeyGradfix;
    filtering::FilterReference _hiKeyGradfix;
    filtering::FilterReference _lowKeyGradfix;
    filtering::FilterReference _cpParameterSetup;
    filtering::FilterReference _centralProcessing;
    filtering::FilterReference _grainAndToning;
    filtering::FilterReference _imageBorder;
};

} // namespace oru::varnel
