/*
 * Fills a one-row lookup image with either the user's curve or a straight ramp. The image has no
 * sources: its content comes from the parameters alone. Preprocessing turns them into a table of
 * levels, kept in the preprocess data, and computeTiles then copies that table into the pixels.
 */
#include "filters/CurveToTextureFilter2.h"

#include <string>

#include "assert/Assert.h"
#include "filtering/LevelsAndCurvesPreprocess.h"

namespace oru::filtering {

using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

CurveToTextureFilter2::CurveToTextureFilter2(bool cachesTiles) : CPUFilter(0, cachesTiles)
{
    const float one = 1.0f, zero = 0.0f;
    addParameter("enable", 1, &one, &zero, &one, 1);
    const float pointsDefault = 2.0f, pointsMin = 2.0f, pointsMax = 12.0f;
    addParameter("numPoints", 1, &pointsDefault, &pointsMin, &pointsMax);
    const float gammaMin = -1.0f;
    addParameter("gamma", 1, &zero, &gammaMin, &one);
    const float white[2] = {1.0f, 1.0f}, origin[2] = {0.0f, 0.0f};
    // point0 defaults to (1, 1) and the others to (0, 0), so the first two points start at
    // opposite ends of the diagonal.
    for (int i = 0; i < LevelsAndCurvesPreprocess::POINT_COUNT; ++i)
        addParameter(text::FastString(("point" + std::to_string(i)).c_str()), 2, i == 0 ? white : origin, origin, white);
}

imaging::Image::Ptr CurveToTextureFilter2::createImageSource(const ImageList& sources)
{
    // Used as both image size and largest tile size, so that one tile can span the full width, as
    // computeTiles expects when it indexes the table from the tile's left edge.
    const Vec2i size(LevelsAndCurvesPreprocess::NUM_POINTS, 1);
    auto* source = new ImageSource(selfReference(), size, sources, size, imaging::PfRGBA16F);
    return imaging::Image::create(source->selfPointer());
}

FilterTask::Ptr CurveToTextureFilter2::ImageSource::createTask(const FilterTaskInfo& info)
{
    return FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info)));
}

// Does not depend on enable; computeTiles decides whether the table is used.
bool CurveToTextureFilter2::ImageSource::needsPreprocessing(const FilterData&) const { return true; }

FilterPreprocessData* CurveToTextureFilter2::ImageSource::preprocess(const FilterData& data,
                                                                     const std::vector<SourceTileGrid>&,
                                                                     const FilterPreprocessData* previous)
{
    return LevelsAndCurvesPreprocess::preprocess(data, previous);
}

Recti CurveToTextureFilter2::ImageSource::sourceRect(const FilterData&, const std::vector<Vec2i>&, int32_t,
                                                    const Recti&)
{
    return Recti();
}

void CurveToTextureFilter2::Task::computeTiles(const ImageTile::Ptr& destinationTile,
                                               const std::vector<CPUTileGrid>& sources, const FilterData& filterData,
                                               const std::vector<Recti>&, const std::vector<Vec2i>&)
{
    ORU_ASSERT(sources.size() == 0);
    // Only exactly 1 counts as on.
    const bool enabled = filterData.parameterValues("enable")[0] == 1.0f;
    auto out = outputIterator<imaging::PfRGBA32F>(destinationTile);
    const Recti& rect = info().rect;
    ORU_ASSERT(rect.width() == LevelsAndCurvesPreprocess::NUM_POINTS);

    // Held for the whole call: the table lives in the preprocess data.
    const FilterImageSource::PreprocessDataPtr pre = preprocessData();
    const auto* curve = dynamic_cast<const LevelsAndCurvesPreprocess::PreprocessData*>(pre.get());
    // The ramp needs no table, so a missing one, or data of another type, stops the work only when
    // the curve is enabled. The tile is then left unwritten.
    if (enabled && !curve) {
        ORU_ASSERT(curve);
        return;
    }
    // Dividing by width - 1 makes the last pixel 1: with 256 pixels, k = 51 gives 51 / 255 = 0.2.
    const float r = 1.0f / static_cast<float>(rect.width() - 1);
    for (std::int32_t y = rect.mins.y; y < rect.maxs.y; ++y) {
        out.moveTo(rect.mins.x, y);
        for (std::int32_t k = 0; k < rect.width(); ++k) {
            float* p = out.pixel();
            // A null pixel ends this row only; the next row starts with a fresh moveTo.
            if (!p)
                break;
            const float v = enabled ? (k < LevelsAndCurvesPreprocess::NUM_POINTS ? curve->table[k] : 1.0f)
                                    : static_cast<float>(k) * r;
            p[0] = p[1] = p[2] = p[3] = v;
            out.next();
        }
    }
}

} // namespace oru::filtering
