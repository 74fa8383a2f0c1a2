#pragma once
// The last stage of the conversion: film grain, then toning. While neither would change the picture
// the stage hands its input through, so no grain or toning work is scheduled.

#include "filtering/CombinedFilter.h"

namespace oru::varnel {

class GrainBlurAndMixAndToningFilter : public filtering::CombinedFilter {
public:
    explicit GrainBlurAndMixAndToningFilter(bool cacheTiles);
    ~GrainBlurAndMixAndToningFilter() override;

    void onParameterChanged(int32_t i) override;

    const filtering::FilterReference& grainNode() const { return _grain; }
    const filtering::FilterReference& toningNode() const { return _toning; }

private:
    void updatePassThrough();

    filtering::FilterReference _grain;
    filtering::FilterReference _toning;
};

} // namespace oru::varnel
