#pragma once
// The last stage of the conversion: film grain, then toning. While neither would change the picture
// the stage hands its input through, so no grain or toning work is scheduled. On the GPU the two run
// as two filters; on the CPU in one job per tile.

#include "filtering/CombinedFilter.h"

namespace oru::varnel {

class GrainBlurAndMixAndToningFilter : public filtering::CombinedFilter {
public:
    explicit GrainBlurAndMixAndToningFilter(bool cacheTiles);
    ~GrainBlurAndMixAndToningFilter() override;

    void onParameterChanged(int32_t i) override;

    // The GPU path's grain and toning nodes.
    const filtering::FilterReference& grainNode() const { return _grain; }
    const filtering::FilterReference& toningNode() const { return _toning; }
    // The switch between that path and the CPU's single filter.
    const filtering::FilterReference& switchNode() const { return _stage; }

private:
    void updatePassThrough();

    filtering::FilterReference _grain;
    filtering::FilterReference _toning;
    filtering::FilterReference _stage;
};

} // namespace oru::varnel
