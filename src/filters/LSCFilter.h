#pragma once
// Local-contrast curves of an image: per tile and input level, the mean level of the tile's pixels
// near that level, from the tile histograms smoothed along their levels. Returns the curve image,
// or the image's new luminance through those curves.

#include "filtering/CombinedFilter.h"

namespace oru::filtering {

class LSCFilter : public CombinedFilter
{
public:
    // resultMode 0 or 1: the new luminance (1 with the structure curve); anything else the curves.
    LSCFilter(bool cacheTiles, int32_t resultMode);
    ~LSCFilter() override;
    static FilterReference create(bool cacheTiles, int32_t resultMode);

private:
    FilterReference _histograms;
    FilterReference _identityScale;
    FilterReference _blur;
    FilterReference _scaledBlur;
    FilterReference _divide;
    FilterReference _transfer;
};

} // namespace oru::filtering
