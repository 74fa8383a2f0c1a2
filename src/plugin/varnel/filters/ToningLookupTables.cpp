/*
 * Turns the toning parameters into a 64 x 64 image that a shader can sample as a table of 4096
 * entries. The filter has no sources; its image source makes tasks, and the table kind is handed
 * down from filter to image source to task. Each task reads the parameters from its filter data,
 * fills the whole table in memory and then copies it into the tile. This needs a tile that covers
 * the entire image, so image size and tile size are set to the same value.
 */
#include "plugin/varnel/filters/ToningLookupTables.h"

#include "assert/Assert.h"

#include <vector>

namespace oru::varnel {

using math::Recti;
using math::Vec2i;

namespace {

struct ToningDeclaration {
    const char* name;
    float defaultValue, minValue, maxValue;
    uint8_t flag;
};

// Columns are default, minimum, maximum and flag. The defaults equal those in ToningValues, so
// untouched parameters and a switched-off filter lead to the same tables.
constexpr ToningDeclaration kToningParameters[] = {
    {"ToneFilterEnabled", 1, 0, 1, 1}, {"toneHueLow", 30, 0, 359, 0},      {"toneHueHigh", 50, 0, 359, 0},
    {"toneHueBalance", 0, -100, 100, 0}, {"toneStrengthLow", 0, 0, 100, 0}, {"toneStrengthHigh", 0, 0, 100, 0},
    {"toningStrength", 0, 0, 100, 0},
};

float current(const filtering::FilterData& data, const char* name) {
    const float* v = data.parameterValues(name);
    // An undeclared parameter reads as 0. For the switch that means off, and toningValues then
    // returns its defaults.
    return v ? v[0] : 0.0f;
}

} // namespace

void declareToningParameters(filtering::FilterData& data) {
    for (const ToningDeclaration& d : kToningParameters)
        data.addParameter(d.name, 1, &d.defaultValue, &d.minValue, &d.maxValue, d.flag);
}

ToningValues toningValuesOf(const filtering::FilterData& data) {
    return toningValues(current(data, "ToneFilterEnabled"), current(data, "toneHueLow"), current(data, "toneHueHigh"),
                        current(data, "toneHueBalance"), current(data, "toneStrengthLow"),
                        current(data, "toneStrengthHigh"));
}

ToningLookupTable::ToningLookupTable(Kind kind, bool cacheTiles) : filtering::CPUFilter(0, cacheTiles), _kind(kind) {
    declareToningParameters(*this);
}

imaging::Image::Ptr ToningLookupTable::createImageSource(const ImageList& sources) {
    ORU_ASSERT(sources.size() == 0);
    auto* source = new ImageSource(selfReference(), _kind);
    return imaging::Image::create(source->selfPointer());
}

// The first size is the image and the second the tile. Both must stay at the table's side, since
// computeTiles refuses any other rectangle.
ToningLookupTable::ImageSource::ImageSource(const filtering::FilterReference& filter, Kind kind)
    : filtering::CPUFilter::ImageSource(filter, Vec2i(kToningTableImageSide, kToningTableImageSide), {},
                                        Vec2i(kToningTableImageSide, kToningTableImageSide),
                                        static_cast<imaging::PixelFormat>(imaging::PfRGBA16F)),
      _kind(kind) {}

filtering::FilterTask::Ptr ToningLookupTable::ImageSource::createTask(const filtering::FilterTaskInfo& info) {
    return filtering::FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info), _kind));
}

Recti ToningLookupTable::ImageSource::sourceRect(const filtering::FilterData&, const std::vector<Vec2i>&, int32_t,
                                                 const Recti&) {
    return Recti();
}

ToningLookupTable::Task::Task(filtering::FilterImageSource* source, const TaskInfo& info, Kind kind)
    : filtering::CPUFilter::Task(source, info), _kind(kind) {}

void ToningLookupTable::Task::computeTiles(const imaging::ImageTile::Ptr& destinationTile,
                                           const std::vector<filtering::CPUTileGrid>&,
                                           const filtering::FilterData& filterData, const std::vector<Recti>&,
                                           const std::vector<Vec2i>&) {
    const Recti& rect = info().rect;
    ORU_ASSERT_MSG(rect.width() == kToningTableImageSide && rect.height() == kToningTableImageSide,
                   "outdata->width() == 64 && outdata->height() == 64");
    // Repeats the asserted condition as a real test, so a wrong size leaves the tile unwritten
    // where assertions do not stop the program.
    if (!destinationTile || rect.width() != kToningTableImageSide || rect.height() != kToningTableImageSide) return;
    std::vector<float> table(kToningTableSize);
    // The powers and end colours that do not depend on the entry are worked out once here, not
    // 4096 times.
    const ToningTableFunctions functions(toningValuesOf(filterData));
    if (_kind == Saturation)
        functions.fillSaturation(table.data());
    else
        functions.fillHue(table.data());
    auto out = outputIterator<imaging::PfRGBA32F>(destinationTile);
    for (int32_t y = 0; y < kToningTableImageSide; ++y) {
        // The iterator is placed in image coordinates, hence the added origin, while the table is
        // indexed from 0.
        out.moveTo(rect.mins.x, rect.mins.y + y);
        for (int32_t x = 0; x < kToningTableImageSide; ++x, out.next()) {
            float* p = out.pixel();
            // No pixel at this position ends the row; the next row starts again with its own
            // moveTo.
            if (!p) break;
            // Row 3, column 8 receives entry 3 * 64 + 8 = 200.
            p[0] = table[size_t(y) * kToningTableImageSide + size_t(x)];
            p[1] = p[2] = 0.0f;
            p[3] = 1.0f;
        }
    }
}

} // namespace oru::varnel
