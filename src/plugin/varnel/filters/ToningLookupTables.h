#pragma once
// The toning saturation and hue tables as 64 x 64 images (entry k at column k mod 64, row k div 64),
// for the GPU toning filter; only the first channel carries the value.

#include "filtering/CPUFilter.h"
#include "plugin/varnel/filters/ToningTables.h"

namespace oru::varnel {

constexpr int kToningTableImageSide = 64;

// The seven toning parameters, declared alike by every toning filter.
void declareToningParameters(filtering::FilterData& data);
// The toning values a computation uses: the defaults unless "ToneFilterEnabled" is exactly 1.
ToningValues toningValuesOf(const filtering::FilterData& data);

class ToningLookupTable : public filtering::CPUFilter {
public:
    class ImageSource;
    class Task;

    enum Kind { Saturation, Hue };

    ToningLookupTable(Kind kind, bool cacheTiles);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
    Kind kind() const { return _kind; }

private:
    Kind _kind;
};

class ToningLookupTable::ImageSource : public filtering::CPUFilter::ImageSource {
public:
    ImageSource(const filtering::FilterReference& filter, Kind kind);

    filtering::FilterTask::Ptr createTask(const filtering::FilterTaskInfo& info) override;
    // No sources: the empty rectangle.
    math::Recti sourceRect(const filtering::FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                           const math::Recti& dst) override;

private:
    Kind _kind;
};

class ToningLookupTable::Task : public filtering::CPUFilter::Task {
public:
    Task(filtering::FilterImageSource* source, const TaskInfo& info, Kind kind);

    void computeTiles(const imaging::ImageTile::Ptr& destinationTile, const std::vector<filtering::CPUTileGrid>& sources,
                      const filtering::FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                      const std::vector<math::Vec2i>& sourceOffsets) override;

private:
    Kind _kind;
};

class Lum2SatLookupTable : public ToningLookupTable {
public:
    explicit Lum2SatLookupTable(bool cacheTiles) : ToningLookupTable(Saturation, cacheTiles) {}
};

class Lum2HueLookupTable : public ToningLookupTable {
public:
    explicit Lum2HueLookupTable(bool cacheTiles) : ToningLookupTable(Hue, cacheTiles) {}
};

} // namespace oru::varnel
