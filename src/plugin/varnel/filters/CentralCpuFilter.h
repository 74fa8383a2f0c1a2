#pragma once
// The central monochrome conversion as a CPU filter: declares the ten sources, the parameters and
// the control-point parameters, requests only the prepared images the current values need, turns
// the tone-curve parameters into a lookup table once per parameter snapshot, and converts each
// destination tile on the thread pool.

#include "filtering/CPUFilter.h"
#include "plugin/varnel/filters/CentralConversion.h"
#include "text/FastString.h"

#include <cstdint>
#include <vector>

namespace oru::varnel {

// The 63 parameters of the central processing filter in the order both twins declare them, and
// its eleven control-point parameters.
const std::vector<text::FastString>& centralParameterNames();
const std::vector<text::FastString>& centralHandleParameterNames();

class CentralCpuFilter : public filtering::CPUFilter
{
public:
    class ImageSource;
    class Task;

    explicit CentralCpuFilter(bool cacheTiles);
    ~CentralCpuFilter() override;

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
    bool usesSource(const filtering::FilterData& data, const std::vector<math::Vec2i>& sourceSizes,
                    int32_t i) const override;

    // The conversion's parameters as the snapshot holds them (sections not yet reduced to defaults).
    static CentralConversionParameters readParameters(const filtering::FilterData& data);
    // Whether source i is needed for these values; the GPU twin follows the same rules.
    static bool needsSource(const filtering::FilterData& data, int32_t i);
};

class CentralCpuFilter::ImageSource : public filtering::CPUFilter::ImageSource
{
public:
    using filtering::CPUFilter::ImageSource::ImageSource;

    filtering::FilterTask::Ptr createTask(const filtering::FilterTaskInfo& info) override;
    bool needsPreprocessing(const filtering::FilterData& data) const override;
    // The film curve's lookup table, kept while the curve parameters stay the same.
    filtering::FilterPreprocessData* preprocess(const filtering::FilterData& data,
                                                const std::vector<filtering::SourceTileGrid>& grids,
                                                const filtering::FilterPreprocessData* previous) override;
    math::Recti sourceRect(const filtering::FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                           const math::Recti& dst) override;
};

class CentralCpuFilter::Task : public filtering::CPUFilter::Task
{
public:
    using filtering::CPUFilter::Task::Task;

    void computeTiles(const imaging::ImageTile::Ptr& destinationTile, const std::vector<filtering::CPUTileGrid>& sources,
                      const filtering::FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                      const std::vector<math::Vec2i>& sourceOffsets) override;
};

} // namespace oru::varnel
