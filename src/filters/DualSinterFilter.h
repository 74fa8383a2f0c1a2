#pragma once
// The input image blended with the results of two sinter filters through a normalised weighted sum.

#include "filtering/CombinedFilter.h"

#include <cstdint>

namespace oru::filtering {

class DualSinterFilter : public CombinedFilter
{
public:
    // Both sinter filters are built with (resultMode, cacheTiles). The blend needs results of the
    // input's size: in result mode 2 (curve images) the input is shown.
    DualSinterFilter(int32_t resultMode, bool cacheTiles);
    ~DualSinterFilter() override;
    static FilterReference create(int32_t resultMode, bool cacheTiles);

    void onParameterChanged(int32_t i) override;

private:
    void updatePassThrough();

    int32_t _resultMode;

    FilterReference _sinter0;
    FilterReference _sinter1;
    FilterReference _sum;
};

} // namespace oru::filtering
