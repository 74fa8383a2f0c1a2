#pragma once
// Histogram-equalising tile curves with a bounded slope: per tile and level the share of the tile's
// smoothed histogram at or below that level, then the column lemming over every tile's curve.
// Returns the curve image (result mode 2) or the image through those curves.

#include "filtering/CombinedFilter.h"

#include <cstdint>

namespace oru::filtering {

class SinterFilter : public CombinedFilter
{
public:
    // resultMode 2: the curve image; 0: the image in RGBA through the curves; any other: one channel.
    SinterFilter(int32_t resultMode, bool cacheTiles);
    ~SinterFilter() override;
    static FilterReference create(int32_t resultMode, bool cacheTiles);

private:
    FilterReference _histograms;
    FilterReference _blur;
    FilterReference _leftBlur;
    FilterReference _divide;
    FilterReference _lemming;
    FilterReference _transfer;
};

} // namespace oru::filtering
