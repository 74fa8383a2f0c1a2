#pragma once
// Histograms of the tiles of an image, delivered as one small image: gather jobs count each input
// tile into the grid tiles it overlaps, scatter jobs normalise and write the finished histograms.

#include "filtering/GPUAutoSwitchFilter.h"
#include "filtering/GatherScatterFilter.h"
#include "filters/TileHistogram.h"
#include "imaging/PixelFormat.h"

#include <memory>

namespace oru::filtering {

class TileHistogramGSFilter : public GatherScatterFilter
{
public:
    using DefaultMetrics = DefaultHistogramMetrics;
    class ImageSource;
    class Gatherer;
    class Scatterer;
    // The histograms of one version of the input, behind their lock.
    class LockedData : public GatheredData
    {
    public:
        explicit LockedData(TileHistogramData* data) : holder(data) {}
        LockedTileHistogramData holder;
    };

    // Takes ownership of `metrics` (required) and `calculator` (may be null).
    TileHistogramGSFilter(bool cacheTiles, imaging::PixelFormat outputFormat, IHistogramMetrics* metrics,
                          IHistogramCalculator* calculator);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
    // Histograms always come from full resolution, whatever level a view shows.
    imaging::ImagePyramid::Ptr createResultImagePyramid(const PyramidList& sources) override;

    imaging::PixelFormat outputFormat() const { return _outputFormat; }
    const IHistogramMetrics& metrics() const { return *_metrics; }
    const IHistogramCalculator* calculator() const { return _calculator.get(); }

private:
    imaging::PixelFormat _outputFormat;
    std::unique_ptr<IHistogramMetrics> _metrics;
    std::unique_ptr<IHistogramCalculator> _calculator;
};

class TileHistogramGSFilter::ImageSource : public GatherScatterFilter::ImageSource
{
public:
    ImageSource(const FilterReference& filter, const math::Vec2i& size, const ImageList& sources,
                const math::Vec2i& tileSize, imaging::PixelFormat pixelFormat, const IHistogramMetrics* metrics,
                const IHistogramCalculator* calculator);

    math::Recti sourceRect(const FilterData& data, const math::Vec2i& sourceSize,
                           const math::Recti& destinationRect) override;
    GatherTask::Ptr createGatherTask(const GatherTaskInfo& info) override;
    ScatterTask::Ptr createScatterTask(const ScatterTaskInfo& info) override;
    GatheredDataPtr createGatheredData(const FilterData& data) override;

private:
    // Borrowed from the filter, which the source's filter reference keeps alive.
    const IHistogramMetrics* _metrics;
    const IHistogramCalculator* _calculator;
    math::Vec2i _inputSize;
};

class TileHistogramGSFilter::Gatherer : public GatherScatterFilter::GatherTask
{
public:
    Gatherer(FilterImageSource* source, const GatherTaskInfo& info, const IHistogramMetrics* metrics,
             const IHistogramCalculator* calculator)
        : GatherTask(source, info), _metrics(metrics), _calculator(calculator)
    {
    }
    void gather(const imaging::ImageTile::Ptr& sourceTile, const FilterData& data,
                const GatheredDataPtr& gathered) override;

private:
    const IHistogramMetrics* _metrics;
    const IHistogramCalculator* _calculator;
};

class TileHistogramGSFilter::Scatterer : public GatherScatterFilter::ScatterTask
{
public:
    Scatterer(FilterImageSource* source, const ScatterTaskInfo& info, const IHistogramMetrics* metrics,
              const IHistogramCalculator* calculator)
        : ScatterTask(source, info), _metrics(metrics), _calculator(calculator)
    {
    }
    void scatter(const imaging::ImageTile::Ptr& destinationTile, const FilterData& data,
                 const GatheredDataPtr& gathered) override;

private:
    const IHistogramMetrics* _metrics;
    const IHistogramCalculator* _calculator;
};

// Two CPU instances under the GPU switch: whichever serves, the histograms are the same.
class TileHistogramGSSwitchFilter : public GPUAutoSwitchFilter
{
public:
    // Clones `metrics` and `calculator` for each instance; the caller keeps its objects.
    TileHistogramGSSwitchFilter(bool cacheTiles, imaging::PixelFormat outputFormat, const IHistogramMetrics& metrics,
                                const IHistogramCalculator* calculator);
    ~TileHistogramGSSwitchFilter() override;

    static FilterReference create(bool cacheTiles, imaging::PixelFormat outputFormat,
                                  const IHistogramMetrics& metrics, const IHistogramCalculator* calculator = nullptr);

private:
    struct Twins;
    TileHistogramGSSwitchFilter(bool cacheTiles, const Twins& twins);
};

} // namespace oru::filtering
