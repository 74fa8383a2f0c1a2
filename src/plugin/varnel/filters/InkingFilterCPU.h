#pragma once
// The inking mask on the CPU: per pixel, the share that control points marked "inking" have among
// all activated control points, weighted by colour similarity and distance, as a grey value.

#include "filtering/CPUFilter.h"
#include "filtering/CombinedFilter.h"

namespace oru::varnel {

// The control-point parameter image: one row of eight RGBA float pixels per possible handle.
constexpr int kParameterImageWidth = 8;
constexpr int kParameterImageHeight = 99;

// One activated control point as the inking reads it from the parameter image.
struct InkingRecord {
    float cx, cy;   // centre column and row in pixels
    float scale;    // distance scale k
    float offset;   // "diameter" * 20 + 1
    float key[3];   // colour key
    bool inking;
};

// Reads rows 0 .. rows - 1 (at most 99) of the parameter image, given as one pointer per row to its
// eight RGBA pixels; keeps the activated ones in row order. Returns their number.
int readInkingRecords(const float* const* rowPixels, int rows, InkingRecord* records);

// The grey value of a pixel at (x, y) with colour (r, g, b) in [0, 1].
float inkingWeight(float x, float y, float r, float g, float b, const InkingRecord* records, int n);

// The worker: sources "inputImage" and "cpParameterImage", parameter "handleCount".
class InkingCpuFilter : public filtering::CPUFilter {
public:
    class ImageSource;
    class Task;

    explicit InkingCpuFilter(bool cacheTiles);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
};

class InkingCpuFilter::ImageSource : public filtering::CPUFilter::ImageSource {
public:
    using filtering::CPUFilter::ImageSource::ImageSource;

    filtering::FilterTask::Ptr createTask(const filtering::FilterTaskInfo& info) override;
    // Source 0: the rectangle itself; source 1: the whole parameter image.
    math::Recti sourceRect(const filtering::FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                           const math::Recti& dst) override;
};

class InkingCpuFilter::Task : public filtering::CPUFilter::Task {
public:
    using filtering::CPUFilter::Task::Task;

    void computeTiles(const imaging::ImageTile::Ptr& destinationTile, const std::vector<filtering::CPUTileGrid>& sources,
                      const filtering::FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                      const std::vector<math::Vec2i>& sourceOffsets) override;
};

// The worker's input rectangle of both twins.
math::Recti inkingInputRect(int32_t sourceIndex, const math::Recti& dst);

// The CPU twin: takes the control points as handles and keeps the worker's "handleCount" equal to
// their number.
class InkingFilterCPU : public filtering::CombinedFilter {
public:
    explicit InkingFilterCPU(bool cacheTiles);

    uintptr_t onHandleAdded(uint64_t id) override;
    void onHandleRemoved(uint64_t id, uintptr_t word) override;

private:
    filtering::FilterReference _worker;
};

// Shared set-up of both twins: sources, the "center" handle parameter, the wiring to the worker.
void setUpInkingTwin(filtering::CombinedFilter& twin, const filtering::FilterReference& worker);
void setWorkerHandleCount(const filtering::FilterReference& worker, uint64_t count);

} // namespace oru::varnel
