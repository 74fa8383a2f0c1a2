#pragma once
// Pixel-wise weighted sums of N images of one size, optionally divided by the sum of the weights.
// One stage (a GPU/CPU switch) takes at most 16 inputs, the texture units of the GPU; more sources
// make a chain in which each later stage takes the previous stage's result as its input 0. With one
// weight in use the filter shows that source unchanged.

#include "filtering/CPUFilter.h"
#include "filtering/GPUAutoSwitchFilter.h"
#include "filtering/ShaderFilter.h"

#include <cstdint>
#include <vector>

namespace oru::filtering {

// Magnitude below which a weight counts as 0: not fetched, not summed, no pass-through.
constexpr float WeightedSumEpsilon = 1.1920929e-7f;

class WeightedSumFilterCPU : public CPUFilter
{
public:
    class ImageSource;
    class Task;

    WeightedSumFilterCPU(uint64_t sourceCount, bool cacheTiles);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
    bool usesSource(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i) const override;
};

class WeightedSumFilterCPU::ImageSource : public CPUFilter::ImageSource
{
public:
    using CPUFilter::ImageSource::ImageSource;

    FilterTask::Ptr createTask(const FilterTaskInfo& info) override;
    math::Recti sourceRect(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                           const math::Recti& dst) override;
};

class WeightedSumFilterCPU::Task : public CPUFilter::Task
{
public:
    using CPUFilter::Task::Task;

    void computeTiles(const imaging::ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                      const FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                      const std::vector<math::Vec2i>& sourceOffsets) override;
};

class WeightedSumFilterGPU : public ShaderFilter
{
public:
    WeightedSumFilterGPU(uint64_t sourceCount, bool cacheTiles);

    bool usesSource(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i) const override;
};

class WeightedSumSwitchFilter : public GPUAutoSwitchFilter
{
public:
    WeightedSumSwitchFilter(uint64_t inputCount, bool cacheTiles);

private:
    WeightedSumSwitchFilter(const FilterReference& cpu, const FilterReference& gpu);
};

class WeightedSumFilter : public CombinedFilter
{
public:
    WeightedSumFilter(uint64_t sourceCount, bool cacheTiles);
    ~WeightedSumFilter() override;

    void onParameterChanged(int32_t i) override;

    uint64_t stageCount() const { return _stageCount; }
    const FilterReference& stage(uint64_t m) const { return _stages[m]; }

private:
    void updatePassThrough();

    uint64_t _stageCount = 0;
    std::vector<FilterReference> _stages;
};

} // namespace oru::filtering
