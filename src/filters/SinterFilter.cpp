/*
 * Builds a fixed graph of filters that turns an image into one curve per image tile and then maps
 * the image through those curves. The histograms of the input go into two column blurs side by
 * side, the quotient of the blurs goes through the lemming filter, and the transfer filter applies
 * the result to the same input. No pixels are handled here: the constructor makes the connections
 * and forwards each parameter to the stages that need it.
 */
#include "filters/SinterFilter.h"

#include "filters/ColumnBlurFilter.h"
#include "filters/ColumnLemmingFilter.h"
#include "filters/DivideFilter.h"
#include "filters/TileHistogramFilter.h"
#include "filters/TileTransferFunctionFilter.h"

namespace oru::filtering {

SinterFilter::SinterFilter(int32_t resultMode, bool cacheTiles) : CombinedFilter(0, false)
{
    addSource("inputImage");
    _histograms = TileHistogramGSSwitchFilter::create(cacheTiles, imaging::PfRGBA8, DefaultHistogramMetrics());
    connectToInput(_histograms, "inputImage", 0);
    _blur = ColumnBlurFilterCPU::create(false, 0);
    connectFilters(_blur, "inputImage", _histograms);
    _leftBlur = ColumnLeftBlurFilterCPU::create(false, 0);
    connectFilters(_leftBlur, "inputImage", _histograms);
    // Left-weighted over full: the share of the window's mass at or below each level.
    _divide = DivideFilter::create(cacheTiles);
    connectFilters(_divide, "numerator", _leftBlur);
    connectFilters(_divide, "denominator", _blur);
    _lemming = (new ColumnLemmingFilter(cacheTiles))->sharedFromThis();
    connectFilters(_lemming, "inputImage", _divide);
    _transfer = TileTransferFunctionFilter::create(0, resultMode != 0 ? 1 : 0, cacheTiles);
    connectToInput(_transfer, "inputImage", 0);
    connectFilters(_transfer, "transferFunctions", _lemming);
    // All stages are connected in every mode; mode 2 merely takes the output one stage earlier.
    setOutputFilter(resultMode == 2 ? _lemming : _transfer);

    // One curve is histogramWidth pixels wide in every stage, so the stages have to get the same
    // value.
    forwardParameter("histogramWidth", _histograms);
    forwardParameter("histogramWidth", _blur);
    forwardParameter("histogramWidth", _leftBlur);
    forwardParameter("histogramWidth", _transfer);
    forwardParameter("sigma2", _blur);
    forwardParameter("sigma2", _leftBlur);
    forwardParameter("tileSize", _histograms);
    forwardParameter("tileSize", _transfer);
    // One lemming column per tile curve.
    forwardParameter("histogramWidth", _lemming, "columnWidth");
    forwardParameter("maxDeriv", _lemming);
    forwardParameter("maxDerivLeft", _lemming);
    forwardParameter("maxDerivRight", _lemming);
    forwardParameter("lemmingType", _lemming);
}

SinterFilter::~SinterFilter()
{
    // Last stage first, so each filter goes before the one it reads from.
    _transfer.reset();
    _lemming.reset();
    _divide.reset();
    _leftBlur.reset();
    _blur.reset();
    _histograms.reset();
}

FilterReference SinterFilter::create(int32_t resultMode, bool cacheTiles)
{
    return (new SinterFilter(resultMode, cacheTiles))->sharedFromThis();
}

} // namespace oru::filtering
