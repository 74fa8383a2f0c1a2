/*
 * Writes one row of float pixels per control point, so that later filters can read the points as
 * an image. The task first clears the whole tile, then picks the row writer that matches the pixel
 * format of the source tiles. For each point the writer averages the source pixels around the
 * centre, prepares the slider values and copies the result into the point's row. Rows follow the
 * order of the handle ids, and the image is always a single tile, so a row number is also a tile
 * line.
 */
#include "plugin/varnel/filters/VarnelCPParameterSetupFilter.h"

#include "assert/Assert.h"
#include "imaging/Half.h"
#include "imaging/ImageData.h"
#include "imaging/RawImageStorage.h"

#include <cmath>
#include <cstring>

namespace oru::varnel {

using filtering::CPUSourceTileMap;
using filtering::FilterData;
using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

// 99 is also the height of the parameter image, which gives every allowed control point a row. The
// sliders declared here rest at 0 and run from -1 to 1, except for the colorization, which cannot
// go below 0.
VarnelCPParameterSetupFilter::VarnelCPParameterSetupFilter(bool cacheTiles)
    : plugin_common::ControlPointSetupFilter(99, cacheTiles)
{
    const float zero = 0, minusOne = -1, one = 1;
    for (const char* name : {"brightness", "contrast", "structure", "adaptive_wp", "adaptive_bp", "fine_structure"})
        addHandleParameter(name, 1, &zero, &minusOne, &one);
    addHandleParameter("selective_colorization", 1, &zero, &zero, &one);
}

Vec2i VarnelCPParameterSetupFilter::resultSize(const ImageList&) const { return parameterImageSize(); }

Vec2i VarnelCPParameterSetupFilter::maxTileSize(const ImageList&) const { return parameterImageSize(); }

util::SharedPtr<imaging::ImageSource> VarnelCPParameterSetupFilter::createSource(const filtering::FilterReference& filter,
                                                                                 const Vec2i& size,
                                                                                 const ImageList& sources,
                                                                                 const Vec2i& tileSize)
{
    // The task opens its destination as 32-bit float RGBA, so this format and the data targets
    // used below must change together.
    auto* source = new ImageSource(filter, size, sources, tileSize, static_cast<imaging::PixelFormat>(imaging::PfRGBA32F));
    return source->selfPointer();
}

filtering::FilterTask::Ptr VarnelCPParameterSetupFilter::ImageSource::createTask(const filtering::FilterTaskInfo& info)
{
    return filtering::FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info)));
}

namespace {

template <std::uint32_t PF> float channelValue(const typename imaging::PixelFormatTraits<PF>::DataType& v)
{
    // Half floats are decoded as they are. The integer formats are divided by 65535, so that full
    // scale becomes 1 and the means are comparable between formats.
    if constexpr (PF == imaging::PfRGBA16F)
        return imaging::halfToFloat(v);
    else
        return static_cast<float>(v) * 1.5259022e-05f;
}

struct HandleRow
{
    float center[2], diameter, activated, inking, brightness, contrast, structure, adaptiveWP, adaptiveBP,
        fineStructure, selectiveColorization;
};

float handleValue(const FilterData& data, uint64_t id, const char* name)
{
    const FilterData::HandleParameterValue* v = data.getHandleParameter(id, name);
    return v ? v->values[0] : 0.0f;
}

// PF must be the format of the delivered tiles, as it decides how their samples are read. The
// destination must already be cleared, because only the first 19 floats of a row are written.
template <std::uint32_t PF>
void writeRows(const ImageTile::Ptr& destination, const CPUSourceTileMap& tiles, const imaging::TileLayout& layout,
               const FilterData& data)
{
    using Sample = typename imaging::PixelFormatTraits<PF>::DataType;
    constexpr int C = imaging::PixelFormatTraits<PF>::NumChannels;
    auto out = destination->getOrCreateRawImageStorage()->template getDataTarget<imaging::PfRGBA32F>();
    if (!out)
        return;
    const int32_t w = layout.imageSize.x, h = layout.imageSize.y;
    const int32_t tw = layout.tileSize.x, th = layout.tileSize.y;
    // The inverse of the mean image side: 3000 x 2000 pixels give 1 / 2500.
    const float s = 2.0f / static_cast<float>(w + h);

    int32_t row = 0;
    for (uint64_t id : data.handleIds()) {
        // Handles beyond the last line of the image are dropped instead of being written past its
        // end.
        if (row >= out->height())
            break;
        float u, v;
        plugin_common::ControlPointSetupFilter::clampedCenter(data, id, u, v);
        // Truncation picks the pixel that contains the centre. At u = 1 this is column w, just
        // outside, and only its left neighbours add to the mean.
        const int32_t px = static_cast<int32_t>(u * static_cast<float>(w));
        const int32_t py = static_cast<int32_t>(v * static_cast<float>(h));
        float sum[3] = {0, 0, 0}, n = 0;
        for (int32_t y = py - 1; y <= py + 1; ++y)
            for (int32_t x = px - 1; x <= px + 1; ++x) {
                // Near an edge the 3 x 3 block shrinks: a centre in pixel (0, 0) averages four
                // pixels.
                if (x < 0 || y < 0 || x >= w || y >= h)
                    continue;
                // Tiles are keyed by their grid position counted from the layout's origin. With
                // origin 0 and tiles 256 wide, x = 300 lies in tile 1. Neighbouring pixels may
                // fall into different tiles, so the lookup is done for each pixel.
                const Vec2i t(imaging::floor_div(x - layout.origin.x, tw), imaging::floor_div(y - layout.origin.y, th));
                auto it = tiles.find(t);
                if (!(it != tiles.end() && it->second)) {
                    // A pixel whose tile was not delivered cannot be read.
                    ORU_ASSERT_MSG(false, "it != sources[0].end() && it->second");
                    continue;
                }
                const ImageTile::Ptr& tile = it->second;
                ORU_ASSERT_MSG(tile->pixelFormat() == PF, "tile->pixelFormat() == PF");
                auto raw = tile->getRawImageStorage();
                // Missing storage yields an empty view of the same type, so one test below covers
                // both failures.
                auto view = raw ? raw->template getData<PF>() : decltype(raw->template getData<PF>())();
                if (!view)
                    continue;
                const Recti r = layout.tileRect(t.x, t.y);
                // The view is addressed relative to its tile, so the tile's corner is subtracted.
                const Sample* p = view->pixelAt(x - r.mins.x, y - r.mins.y);
                static_assert(C >= 3);
                for (int c = 0; c < 3; ++c)
                    sum[c] += channelValue<PF>(p[c]);
                // Counts only pixels really read, which keeps the mean right when some were
                // skipped.
                n += 1.0f;
            }
        // With no readable pixel the mean becomes 0 instead of a division by 0, and the handle
        // still gets its row.
        const float inv = n > 0.0f ? 1.0f / n : 0.0f;
        const float meanR = sum[0] * inv, meanG = sum[1] * inv, meanB = sum[2] * inv;

        const float d = handleValue(data, id, "diameter");
        const float structure = handleValue(data, id, "structure");
        const float fine = handleValue(data, id, "fine_structure");
        // The factor falls as the diameter grows, and 0.01 keeps it finite at d = 0. Above 0.92 it
        // also fades out: the extra factor is 1 at 0.92, so there is no jump, 0.5 at 0.96 and 0 at
        // d = 1.
        float k = 78.125f / (d + 0.01f);
        if (d > 0.92f)
            k = k * ((1.0f - d) * 12.5f);
        // Relates the factor to the image size: doubling both sides halves it.
        k = k * s;

        float* o = out->pixelAt(0, row);
        // Five RGBA pixels in a fixed order, which is the layout readers of the image depend on.
        // Negative structure is weakened to a third and negative fine structure to a quarter: -0.4
        // becomes -0.1 for the latter. The centre is rounded to the nearest whole pixel here,
        // unlike the truncated position used for the mean. A diameter of 0.5 is stored as 11.
        const float pixels[20] = {
            handleValue(data, id, "brightness"), handleValue(data, id, "contrast"), meanR,
            structure < 0.0f ? structure * 0.333f : structure,
            handleValue(data, id, "adaptive_wp"), handleValue(data, id, "adaptive_bp"),
            fine < 0.0f ? fine * 0.25f : fine, handleValue(data, id, "selective_colorization"),
            handleValue(data, id, "activated"), handleValue(data, id, "inking"), 0.0f, 0.0f,
            std::floor(u * static_cast<float>(w) + 0.5f), std::floor(v * static_cast<float>(h) + 0.5f), k,
            d * 20.0f + 1.0f,
            (1.4691f * meanR + 0.63115f * meanG) + 0.3348f * meanB, -0.6856f * meanG - 4.2318f * meanB,
            -2.1159f * meanG - 0.7152f * meanB, 0.0f};
        // The twentieth value is a constant 0 and is not copied, since the clearing in compute has
        // already put 0 there.
        std::memcpy(o, pixels, sizeof(float) * 19);
        ++row;
    }
}

} // namespace

void VarnelCPParameterSetupFilter::Task::compute(const ImageTile::Ptr& destinationTile,
                                                 const std::vector<CPUSourceTileMap>& sourceTiles,
                                                 const FilterData& filterData, const std::vector<Recti>&,
                                                 const std::vector<Vec2i>&)
{
    if (!destinationTile)
        return;
    // Rows of absent handles and the unused columns read as 0 rather than stale memory.
    if (auto out = destinationTile->getOrCreateRawImageStorage()->getDataTarget<imaging::PfRGBA32F>())
        for (int32_t y = 0; y < out->height(); ++y)
            std::memset(out->pixelAt(0, y), 0, sizeof(float) * 4 * static_cast<size_t>(out->width()));
    // Placed after the clearing, so having no handles or no source tiles still yields a valid
    // image of zeros.
    if (filterData.handleCount() == 0 || sourceTiles.empty() || sourceTiles[0].empty())
        return;
    const imaging::TileLayout& layout = info().sourceLayouts[0];
    const CPUSourceTileMap& tiles = sourceTiles[0];
    // The first tile's format stands for all of them, and writeRows asserts it again per tile. A
    // null first tile takes the default branch, which asserts and leaves the zeros in place.
    switch (tiles.begin()->second ? tiles.begin()->second->pixelFormat() : imaging::PfInvalid) {
    case imaging::PfRGB16:
        writeRows<imaging::PfRGB16>(destinationTile, tiles, layout, filterData);
        break;
    case imaging::PfRGBA16:
        writeRows<imaging::PfRGBA16>(destinationTile, tiles, layout, filterData);
        break;
    case imaging::PfRGBA16F:
        writeRows<imaging::PfRGBA16F>(destinationTile, tiles, layout, filterData);
        break;
    default:
        ORU_ASSERT(false);
    }
}

} // namespace oru::varnel
