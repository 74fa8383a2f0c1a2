#pragma once
// Toning on the CPU: the monochrome picture coloured with the shadow and highlight hues; pixels that
// still carry colour keep it in proportion to how colourful they are.

#include "filtering/CPUFilter.h"
#include "plugin/varnel/filters/ToningTables.h"

#include <functional>
#include <vector>

namespace oru::varnel {

class ToningFilterCPU : public filtering::CPUFilter {
public:
    class ImageSource;
    class Task;

    explicit ToningFilterCPU(bool cacheTiles);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
};

class ToningFilterCPU::ImageSource : public filtering::CPUFilter::ImageSource {
public:
    using filtering::CPUFilter::ImageSource::ImageSource;

    filtering::FilterTask::Ptr createTask(const filtering::FilterTaskInfo& info) override;
    math::Recti sourceRect(const filtering::FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i,
                           const math::Recti& dst) override;
};

class ToningFilterCPU::Task : public filtering::CPUFilter::Task {
public:
    using filtering::CPUFilter::Task::Task;

    void computeTiles(const imaging::ImageTile::Ptr& destinationTile, const std::vector<filtering::CPUTileGrid>& sources,
                      const filtering::FilterData& filterData, const std::vector<math::Recti>& sourceRects,
                      const std::vector<math::Vec2i>& sourceOffsets) override;
};

// The saturation and hue tables of a setting, kept for the calling thread until it asks for
// another setting; the reference stays valid until then.
struct ToningRowTables {
    ToningValues values;
    std::vector<float> saturation, hue;
    bool finite = false; // every entry of both tables is finite
};
const ToningRowTables& toningRowTables(const ToningValues& values);

// Tones n float pixels of inChannels samples each (RGBA or RGB; alpha ignored) into RGBA pixels
// with alpha 1; the tables have 4096 entries. With finite tables a strength of 0 tones every pixel
// to its own grey before the relighting, which the sixteen-lane path then takes without the tables.
void toneRow(const float* saturationTable, const float* hueTable, float maxStrength, const float* in, float* out,
             int64_t n, int inChannels = 4, bool tablesFinite = false);

// The toning of a filter's values as one function over runs of pixels (toneRow's arguments after the
// tables), for the calling thread's current tile.
using ToningRows = std::function<void(const float* in, int inChannels, float* out, int64_t n)>;
ToningRows toningRows(const filtering::FilterData& values);

} // namespace oru::varnel
