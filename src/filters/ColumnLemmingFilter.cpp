/*
 * Wraps the column slope limiter as a tiled filter. The image source uses the column size to tell
 * which source area a destination needs and which destination a source area completes, then
 * creates a task per patch. The task reads the parameters again, converts the patch's rectangles
 * to image coordinates and leaves the arithmetic to lemmingRect.
 */
#include "filters/ColumnLemmingFilter.h"

#include "assert/Assert.h"
#include "filtering/SourceSizes.h"
#include "filters/ColumnLemming.h"
#include "imaging/ImageData.h"
#include "imaging/RawImageStorage.h"

namespace oru::filtering {

using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

namespace {

// Must give the same size as lemmingSettings, or the requested areas would not line up with the
// columns that compute works on. A width of 64 on a source 40 pixels wide gives 40; with no source
// it gives 1, which keeps the later divisions valid.
int32_t columnSize(const FilterData& data, const std::vector<Vec2i>& sourceSizes)
{
    const int32_t width = sourceSizes.empty() ? 1 : sourceSizes[0].x;
    return std::max(1, std::min(static_cast<int32_t>(data.parameterValues("columnWidth")[0]), width));
}

} // namespace

ColumnLemmingFilter::ColumnLemmingFilter(bool cacheTiles) : GenericTiledFilter(0, cacheTiles)
{
    addSource("inputImage");
    const auto declare = [this](const char* name, float def, float lo, float hi, uint8_t integral) {
        addParameter(name, 1, &def, &lo, &hi, integral);
    };
    declare("columnWidth", 64.0f, 1.0f, 2048.0f, 0);
    declare("maxDeriv", 2.0f, 0.0f, 10.0f, 0);
    declare("maxDerivLeft", 0.0f, 0.0f, 10.0f, 0);
    declare("maxDerivRight", 0.0f, 0.0f, 10.0f, 0);
    // The one parameter declared as integral, since its value selects one of the rules 0, 1 and 2.
    declare("lemmingType", 0.0f, 0.0f, 2.0f, 1);
}

imaging::Image::Ptr ColumnLemmingFilter::createImageSource(const ImageList& sources)
{
    if (sources.empty() || !sources[0]) {
        ORU_ASSERT(false);
        return {};
    }
    const std::vector<Vec2i> sizes = sizesOf(sources);
    // One task per patch: every patch is computed and written on its own.
    auto* source = new ImageSource(selfReference(), resultSize(sizes), sources, maxTileSize(sizes), imaging::PfRGBA8,
                                   TaskPerSubTile);
    source->setMaxTileSize(Vec2i(1024, 1024));
    return imaging::Image::create(source->selfPointer());
}

FilterTask::Ptr ColumnLemmingFilter::ImageSource::createTask(const FilterTaskInfo& info)
{
    // The cast below is unchecked, so this assertion guards the assumption that the info comes
    // from a tiled filter.
    ORU_ASSERT(dynamic_cast<const TiledFilter::TaskInfo*>(&info) != nullptr);
    return FilterTask::Ptr(new Task(this, static_cast<const TiledFilter::TaskInfo&>(info)));
}

Recti ColumnLemmingFilter::ImageSource::getOutputRect(const FilterData& data, const std::vector<Vec2i>& sourceSizes,
                                                      int32_t, const Recti& sourceRect)
{
    // Narrowed, because a column can only be computed once all its samples are there.
    return lemmingOutputRect(columnSize(data, sourceSizes), sourceRect);
}

Recti ColumnLemmingFilter::ImageSource::getInputRect(const FilterData& data, const std::vector<Vec2i>& sourceSizes,
                                                     int32_t, const Recti& destinationRect)
{
    // Widened, because a single destination pixel depends on its whole column.
    return lemmingInputRect(columnSize(data, sourceSizes), destinationRect);
}

void ColumnLemmingFilter::Task::compute(const ImageTile::Ptr& destinationTile, const std::vector<ImageTile::Ptr>& sourceTiles,
                                        const FilterData& filterData)
{
    if (!destinationTile || sourceTiles.empty() || !sourceTiles[0]) {
        ORU_ASSERT(false);
        return;
    }
    const TiledFilter::SubItem& item = info();
    const Vec2i sourceSize = item.sources.empty() || !item.sources[0].image ? Vec2i() : item.sources[0].image->size();
    const LemmingSettings s = lemmingSettings(
        filterData.parameterValues("columnWidth")[0], sourceSize.x, filterData.parameterValues("maxDeriv")[0],
        filterData.parameterValues("maxDerivLeft")[0], filterData.parameterValues("maxDerivRight")[0],
        filterData.parameterValues("lemmingType")[0]);

    auto in = sourceTiles[0]->getRawImageStorage()->getData<imaging::PfRGBA8>();
    auto out = destinationTile->getOrCreateRawImageStorage()->getDataTarget<imaging::PfRGBA8>();
    // The area may reach past the image's right edge (a width that is no multiple of the column
    // size); what lies beyond is never read, so a cut last column is computed shorter.
    const Recti area = item.sources[0].tile;
    // Only x is trimmed. held therefore starts on the same row as area, which is why row 0 is the
    // right one to pass below.
    const Recti held = area & Recti(Vec2i(0, area.mins.y), Vec2i(sourceSize.x, area.maxs.y));
    if (held.empty()) {
        ORU_ASSERT(false);
        return;
    }
    // dstRect is relative to the tile, while lemmingRect finds columns by image position. With
    // tilePos.x = 1024, x from 0 to 64 becomes 1024 to 1088.
    const Recti dst(item.dstRect.mins + item.tilePos, item.dstRect.maxs + item.tilePos);
    // Both pointers are tile-relative and must address the first pixels of held and dst, because
    // lemmingRect offsets from those corners.
    lemmingRect(s, in->pixelAt(held.mins.x - area.mins.x, 0), std::int64_t(in->stride()), held,
                out->pixelAt(item.dstRect.mins.x, item.dstRect.mins.y), std::int64_t(out->stride()), dst);
}

} // namespace oru::filtering
