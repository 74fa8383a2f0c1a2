#include "filters/GradfixFilterCPU.h"

#include "assert/Assert.h"
#include "filters/Gradfix.h"
#include "filters/SourceRegion.h"
#include "filters/TileRows.h"
#include "imaging/RawImageStorage.h"

#include <type_traits>

namespace oru::filtering {

using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

namespace {

void declare(FilterData& f, const char* name, float def, float lo, float hi)
{
    f.addParameter(name, 1, &def, &lo, &hi);
}

GradfixSettings settingsFrom(const FilterData& data, int32_t modifierMode, int32_t resultWidth)
{
    GradfixSettings s;
    s.modifierMode = modifierMode;
    s.timesteps = static_cast<int32_t>(data.parameterValues("numberOfTimesteps")[0]);
    s.deltaT = data.parameterValues("deltaT")[0];
    s.sharpenStrength = data.parameterValues("sharpenStrength")[0];
    s.equalizeKappa = data.parameterValues("equalizeKappa")[0];
    s.equalizeGamma = data.parameterValues("equalizeGamma")[0];
    if (modifierMode == 3) {
        s.a = data.parameterValues("modifier_A")[0];
        s.b = data.parameterValues("modifier_B")[0] * 0.003921569f;
        s.c = data.parameterValues("modifier_C")[0];
        s.d = data.parameterValues("modifier_D")[0] * 0.003921569f;
    }
    s.resultWidth = resultWidth;
    s.originalWidth = data.parameterValues("originalWidth")[0];
    return s;
}

Recti regionOf(const std::vector<Recti>& rects, const std::vector<Vec2i>& offsets, std::size_t i)
{
    return Recti(rects[i].mins + offsets[i], rects[i].maxs + offsets[i]);
}

} // namespace

GradfixFilterCPU::GradfixFilterCPU(int32_t modifierMode, int32_t channelMode, bool cacheTiles)
    : CPUFilter(0, cacheTiles), _modifierMode(modifierMode), _channelMode(channelMode)
{
    addSource("inputImage");
    addSource("processedImage");
    declare(*this, "strength", 1.0f, 0.0f, 1.0f);
    declare(*this, "numberOfTimesteps", 2.0f, 1.0f, 10.0f);
    declare(*this, "deltaT", 10.0f, 0.0f, 100.0f);
    declare(*this, "originalWidth", 0.0f, 0.0f, 1000000.0f);
    declare(*this, "sharpenStrength", 1.0f, 0.0f, 4.0f);
    declare(*this, "sharpenSigma", 6.0f, 1.0f, 20.0f);
    declare(*this, "equalizeKappa", 0.12f, 0.02f, 0.2f);
    declare(*this, "equalizeGamma", 0.6f, 0.2f, 1.0f);
    if (modifierMode == 3) {
        declare(*this, "modifier_A", 1.5f, 0.0f, 5.0f);
        declare(*this, "modifier_B", 20.0f, 0.0f, 255.0f);
        declare(*this, "modifier_C", 15.0f, 0.0f, 15.0f);
        declare(*this, "modifier_D", 255.0f, 0.0f, 255.0f);
    }
}

imaging::Image::Ptr GradfixFilterCPU::createImageSource(const ImageList& sources)
{
    if (sources.size() < 2 || !sources[0] || !sources[1]) {
        ORU_ASSERT(false);
        return {};
    }
    auto* source = new ImageSource(selfReference(), resultSize(sources), sources, maxTileSize(sources), _modifierMode,
                                   _channelMode);
    return imaging::Image::create(source->selfPointer());
}

GradfixFilterCPU::ImageSource::ImageSource(const FilterReference& filter, const Vec2i& size,
                                           const Filter::ImageList& sources, const Vec2i& tileSize,
                                           int32_t modifierMode, int32_t channelMode)
    : CPUFilter::ImageSource(filter, size, sources, tileSize, channelMode != 0 ? imaging::PfRed16 : imaging::PfRGBA16F),
      _modifierMode(modifierMode), _channelMode(channelMode)
{
}

FilterTask::Ptr GradfixFilterCPU::ImageSource::createTask(const FilterTaskInfo& info)
{
    return FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info), _modifierMode, _channelMode));
}

Recti GradfixFilterCPU::ImageSource::sourceRect(const FilterData& data, const std::vector<Vec2i>& sourceSizes, int32_t i,
                                                const Recti& dst)
{
    if (i < 0 || std::size_t(i) >= sourceSizes.size()) {
        ORU_ASSERT(false);
        return Recti();
    }
    return gradfixInputRect(data.parameterValues("deltaT")[0], data.parameterValues("numberOfTimesteps")[0],
                            sourceSizes[std::size_t(i)], dst);
}

GradfixFilterCPU::Task::Task(FilterImageSource* source, const TaskInfo& info, int32_t modifierMode, int32_t channelMode)
    : CPUFilter::Task(source, info), _modifierMode(modifierMode), _channelMode(channelMode)
{
}

void GradfixFilterCPU::Task::computeTiles(const ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                                          const FilterData& filterData, const std::vector<Recti>& sourceRects,
                                          const std::vector<Vec2i>& sourceOffsets)
{
    if (!destinationTile || sources.size() < 2 || sourceRects.size() < 2 || sources[0].columns() == 0 ||
        !sources[0](0, 0) || sources[1].columns() == 0) {
        ORU_ASSERT(false);
        return;
    }
    if (_channelMode != 0 && _channelMode != 1) {
        ORU_ASSERT(false);
        return;
    }
    const GradfixSettings s = settingsFrom(filterData, _modifierMode, info().layout.imageSize.x);
    const Recti area = regionOf(sourceRects, sourceOffsets, 0);
    ORU_ASSERT(regionOf(sourceRects, sourceOffsets, 1) == area);

    GradfixWorkArea work;
    work.rect = area;
    // Whichever input view is read, the buffer must outlive the kernel call.
    SourceRegion<imaging::PfRGB8> in8;
    SourceRegion<imaging::PfRGB16> inRgb16;
    SourceRegion<imaging::PfRGBA16> in16;
    SourceRegion<imaging::PfRGBA32F> inF;
    switch (sources[0](0, 0)->pixelFormat()) {
    case imaging::PfRGB8:
        in8 = copySourceRegion<imaging::PfRGB8>(*this, 0, sources, sourceOffsets, area);
        work.input = in8.data(), work.inputStride = in8.stride, work.inputLayout = GradfixInput::Rgb8;
        break;
    case imaging::PfRGB16:
        // Read as it is: a float view would be a converted copy kept with every tile of the picture.
        inRgb16 = copySourceRegion<imaging::PfRGB16>(*this, 0, sources, sourceOffsets, area);
        work.input = inRgb16.data(), work.inputStride = inRgb16.stride, work.inputLayout = GradfixInput::Rgb16;
        break;
    case imaging::PfRGBA16:
        in16 = copySourceRegion<imaging::PfRGBA16>(*this, 0, sources, sourceOffsets, area);
        work.input = in16.data(), work.inputStride = in16.stride, work.inputLayout = GradfixInput::Rgba16;
        break;
    default:
        inF = copySourceRegion<imaging::PfRGBA32F>(*this, 0, sources, sourceOffsets, area);
        work.input = inF.data(), work.inputStride = inF.stride, work.inputLayout = GradfixInput::Rgba32F;
    }

    const Recti& rect = info().rect;
    // The kernel writes the part of the tile its region covers: all of it, as the region is the
    // tile grown by the margin.
    const bool filled = (rect & area) == rect;
    auto outTarget = [&](auto pf) {
        constexpr std::uint32_t PF = decltype(pf)::value;
        return filled ? rows::filledTarget<PF>(destinationTile) : rows::target<PF>(destinationTile);
    };
    if (_channelMode == 1) {
        const auto processed = copySourceRegion<imaging::PfRed16>(*this, 1, sources, sourceOffsets, area);
        work.processed = processed.data(), work.processedStride = processed.stride;
        auto out = outTarget(std::integral_constant<std::uint32_t, imaging::PfRed16>());
        gradfixComputeTile(s, _channelMode, 0.0f, work, rect, out->pixelAt(0, 0), std::int64_t(out->stride()));
    } else {
        const auto processed = copySourceRegion<imaging::PfRGBA32F>(*this, 1, sources, sourceOffsets, area);
        work.processed = processed.data(), work.processedStride = processed.stride;
        // Written as floats; the storage keeps them for the tile's half-float format.
        auto out = outTarget(std::integral_constant<std::uint32_t, imaging::PfRGBA32F>());
        gradfixComputeTile(s, _channelMode, filterData.parameterValues("strength")[0], work, rect, out->pixelAt(0, 0),
                           std::int64_t(out->stride()));
    }
}

} // namespace oru::filtering
