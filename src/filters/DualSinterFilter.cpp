#include "filters/DualSinterFilter.h"

#include "debug/Log.h"
#include "filters/SinterFilter.h"
#include "filtering/WeightedSumFilter.h"

#include <cmath>

namespace oru::filtering {

DualSinterFilter::DualSinterFilter(int32_t resultMode, bool cacheTiles) : CombinedFilter(0, false), _resultMode(resultMode)
{
    addSource("inputImage");
    _sinter0 = SinterFilter::create(resultMode, cacheTiles);
    _sinter1 = SinterFilter::create(resultMode, cacheTiles);
    _sum = (new WeightedSumFilter(3, cacheTiles))->sharedFromThis();
    _sum->lock()->setParameter("normalize", 1.0f);
    connectToInput(_sinter0, "inputImage", 0);
    connectToInput(_sinter1, "inputImage", 0);
    connectToInput(_sum, "source0", 0);
    connectFilters(_sum, "source1", _sinter0);
    connectFilters(_sum, "source2", _sinter1);
    // Curve images have no size in common with the input: the sum stays out of the evaluated graph
    // (it could not lay out a result), and the input is shown.
    setOutputFilter(resultMode == 2 ? _sinter0 : _sum);

    forwardParameter("originalWeight", _sum, "sourceWeight0");
    forwardParameter("sourceWeight_0", _sum, "sourceWeight1");
    forwardParameter("sigma2_0", _sinter0, "sigma2");
    forwardParameter("tileSize_0", _sinter0, "tileSize");
    forwardParameter("sourceWeight_1", _sum, "sourceWeight2");
    forwardParameter("sigma2_1", _sinter1, "sigma2");
    forwardParameter("tileSize_1", _sinter1, "tileSize");
    if (resultMode == 2)
        ORU_LOG(debug::LogError, "Dual sinter: curve images are not of the input's size and cannot be blended; "
                                 "the input is shown");
    updatePassThrough();
}

DualSinterFilter::~DualSinterFilter()
{
    _sum.reset();
    _sinter1.reset();
    _sinter0.reset();
}

FilterReference DualSinterFilter::create(int32_t resultMode, bool cacheTiles)
{
    return (new DualSinterFilter(resultMode, cacheTiles))->sharedFromThis();
}

void DualSinterFilter::onParameterChanged(int32_t i)
{
    CombinedFilter::onParameterChanged(i);
    updatePassThrough();
}

// With every weight at 0 (the declared defaults) a normalised sum would divide by zero; the input is
// shown instead, as it is for curve images.
void DualSinterFilter::updatePassThrough()
{
    bool weighted = false;
    if (_resultMode == 2) {
        setPassThroughSource(0);
        return;
    }
    for (const char* name : {"originalWeight", "sourceWeight_0", "sourceWeight_1"}) {
        const float* w = parameterValues(name);
        if (w && std::fabs(w[0]) >= WeightedSumEpsilon)
            weighted = true;
    }
    setPassThroughSource(weighted ? -1 : 0);
}

} // namespace oru::filtering
