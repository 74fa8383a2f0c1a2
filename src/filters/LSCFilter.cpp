/*
 * Wires a graph that turns tile histograms into local-contrast curves and, depending on the mode,
 * applies them to the picture. The histograms take two paths, one blurred directly and one scaled
 * by level before the blur; dividing the second by the first gives a weighted mean level.
 */
#include "filters/LSCFilter.h"

#include "filters/ColumnBlurFilter.h"
#include "filters/ColumnIdentityScaleFilter.h"
#include "filters/DivideFilter.h"
#include "filters/TileHistogramFilter.h"
#include "filters/TileTransferFunctionFilter.h"

namespace oru::filtering {

LSCFilter::LSCFilter(bool cacheTiles, int32_t resultMode) : CombinedFilter(0, false)
{
    addSource("inputImage");
    // Cached regardless of cacheTiles, as both the scaling and the plain blur read these tiles.
    _histograms = TileHistogramGSSwitchFilter::create(true, imaging::PfRGBA8, DefaultHistogramMetrics());
    connectToInput(_histograms, "inputImage", 0);
    _identityScale = ColumnIdentityScaleFilter::create(false);
    connectFilters(_identityScale, "inputImage", _histograms);
    _blur = ColumnBlurFilterCPU::create(false, 0);
    connectFilters(_blur, "inputImage", _histograms);
    _scaledBlur = ColumnBlurFilterCPU::create(false, 0);
    connectFilters(_scaledBlur, "inputImage", _identityScale);
    _divide = DivideFilter::create(cacheTiles);
    // With equal weights, one pixel at level 2 and three at level 4 give (2 + 12) / (1 + 3) = 3.5.
    connectFilters(_divide, "numerator", _scaledBlur);
    connectFilters(_divide, "denominator", _blur);
    // Built and given its parameters in every mode, even when the curves are the output.
    _transfer = TileTransferFunctionFilter::create(resultMode == 1 ? 2 : 1, 1, cacheTiles);
    connectToInput(_transfer, "inputImage", 0);
    connectFilters(_transfer, "transferFunctions", _divide);
    // Negative modes count as large: the curve image.
    setOutputFilter(uint32_t(resultMode) > 1 ? _divide : _transfer);

    forwardParameter("histogramWidth", _histograms);
    // The same width under the name this filter uses.
    forwardParameter("histogramWidth", _identityScale, "columnWidth");
    forwardParameter("histogramWidth", _blur);
    forwardParameter("histogramWidth", _scaledBlur);
    forwardParameter("histogramWidth", _transfer);
    // Both blurs must get the same sigma2 and width; otherwise numerator and denominator would
    // weight the levels differently and the quotient would no longer be a mean.
    forwardParameter("sigma2", _blur);
    forwardParameter("sigma2", _scaledBlur);
    forwardParameter("tileSize", _histograms);
    forwardParameter("tileSize", _transfer);
    forwardParameter("rgbMode", _histograms);
    forwardParameter("structureStrength", _transfer);
    forwardParameter("structureSpread", _transfer);
}

LSCFilter::~LSCFilter()
{
    // Released from the output back to the histograms, each consumer before its inputs.
    _transfer.reset();
    _divide.reset();
    _scaledBlur.reset();
    _blur.reset();
    _identityScale.reset();
    _histograms.reset();
}

FilterReference LSCFilter::create(bool cacheTiles, int32_t resultMode)
{
    return (new LSCFilter(cacheTiles, resultMode))->sharedFromThis();
}

} // namespace oru::filtering
