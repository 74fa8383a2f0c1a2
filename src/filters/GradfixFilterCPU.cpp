/*
 * Adapts the gradient-fixing kernel to the CPU tile pipeline: declares its parameters, sizes tiles
 * and source regions, and feeds the kernel float planes read from the source tiles. An image
 * source carries the modifier and channel modes into its tasks, and sourceRect widens each
 * destination rectangle so that computeTiles receives the surrounding pixels the solver needs.
 * Source 0 supplies the luminance whose gradients set the target, source 1 the processed image
 * being corrected. Both must cover the same region, since one work rectangle describes them to the
 * kernel.
 */
#include "filters/GradfixFilterCPU.h"

#include "assert/Assert.h"
#include "filters/Gradfix.h"
#include "filters/ThreadScratch.h"
#include "filters/SourceRegion.h"
#include "filters/TileRows.h"
#include "imaging/RawImageStorage.h"

#include <algorithm>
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

} // namespace

// modifierMode must be the mode the parameters were declared with, because the four band modifiers
// exist only for mode 3.
GradfixSettings gradfixSettings(const FilterData& data, int32_t modifierMode, int32_t resultWidth)
{
    GradfixSettings s;
    s.modifierMode = modifierMode;
    // The fraction is dropped, so 2.9 runs 2 steps, while sourceRect passes the unrounded value on
    // to the margin.
    s.timesteps = static_cast<int32_t>(data.parameterValues("numberOfTimesteps")[0]);
    s.deltaT = data.parameterValues("deltaT")[0];
    s.sharpenStrength = data.parameterValues("sharpenStrength")[0];
    s.equalizeKappa = data.parameterValues("equalizeKappa")[0];
    s.equalizeGamma = data.parameterValues("equalizeGamma")[0];
    if (modifierMode == 3) {
        s.a = data.parameterValues("modifier_A")[0];
        // B and D are declared on a 0 to 255 scale and become levels here: the default B of 20
        // turns into about 0.078, and D of 255 into about 1. A and C pass through unscaled.
        s.b = data.parameterValues("modifier_B")[0] * 0.003921569f;
        s.c = data.parameterValues("modifier_C")[0];
        s.d = data.parameterValues("modifier_D")[0] * 0.003921569f;
    }
    // Together with originalWidth this scales the coupling to the level being computed: width 1000
    // against 4000 with deltaT 10 gives 0.25 * 0.25 * 10 = 0.625. At the default originalWidth of
    // 0 the coupling is 0 and no step runs.
    s.resultWidth = resultWidth;
    s.originalWidth = data.parameterValues("originalWidth")[0];
    return s;
}

namespace {

// Both corners move by the same offset, so the size is kept and regions of different sources can
// be compared directly.
Recti regionOf(const std::vector<Recti>& rects, const std::vector<Vec2i>& offsets, std::size_t i)
{
    return Recti(rects[i].mins + offsets[i], rects[i].maxs + offsets[i]);
}

// Source i over `area` into a row-major float plane (stride area.width()), converted run by run of
// each tile row by convert(pixels, count, out); pixels the grid does not hold read as 0.
template <std::uint32_t PF, class Convert>
void readPlane(const CPUFilter::Task& task, std::size_t i, const std::vector<CPUTileGrid>& sources,
               const std::vector<Vec2i>& sourceOffsets, const Recti& area, float* plane, const Convert& convert)
{
    const std::int32_t n = area.width();
    if (n <= 0)
        return;
    auto in = task.inputIterator<PF>(i, sources, sourceOffsets);
    for (std::int32_t y = area.mins.y; y < area.maxs.y; ++y) {
        // Biased by mins.x so that row can be indexed with the image x. With mins (100, 50), n 64
        // and y 52 the offset is 128 - 100, and row[100] lands on plane[128], the start of the
        // third row. The 64-bit product keeps large areas from overflowing.
        float* row = plane + std::int64_t(y - area.mins.y) * n - area.mins.x;
        for (std::int32_t x = area.mins.x; x < area.maxs.x;) {
            in.moveTo(x, y);
            // A run can reach past the area, so it is clipped to the right edge to stay inside the
            // plane's row.
            const std::int32_t run = std::min(in.runLength(), area.maxs.x - x);
            if (run <= 0) {
                // Advancing one pixel here keeps the loop moving, and the next moveTo can pick up
                // a tile again.
                row[x++] = 0.0f;
                continue;
            }
            convert(in.pixel(), run, row + x);
            x += run;
        }
    }
}

// PF and layout must name the same format: the kernel receives an untyped pointer and relies on
// layout alone to interpret the samples.
template <std::uint32_t PF>
void readLuminance(const CPUFilter::Task& task, const std::vector<CPUTileGrid>& sources,
                   const std::vector<Vec2i>& sourceOffsets, const Recti& area, GradfixInput layout, float* l)
{
    readPlane<PF>(task, 0, sources, sourceOffsets, area, l,
                  [layout](const auto* px, std::int32_t count, float* out) { gradfixLuminance(layout, px, count, out); });
}

} // namespace

void readGradfixLuminance(const CPUFilter::Task& task, const std::vector<CPUTileGrid>& sources,
                          const std::vector<Vec2i>& sourceOffsets, const Recti& area, float* l)
{
    // The first tile decides the format for the whole grid, so it must exist; computeTiles checks
    // this before calling.
    switch (sources[0](0, 0)->pixelFormat()) {
    case imaging::PfRGB8:
        readLuminance<imaging::PfRGB8>(task, sources, sourceOffsets, area, GradfixInput::Rgb8, l);
        break;
    case imaging::PfRGB16:
        // Read as it is: a float view would be a converted copy kept with every tile of the picture.
        readLuminance<imaging::PfRGB16>(task, sources, sourceOffsets, area, GradfixInput::Rgb16, l);
        break;
    case imaging::PfRGBA16:
        readLuminance<imaging::PfRGBA16>(task, sources, sourceOffsets, area, GradfixInput::Rgba16, l);
        break;
    default:
        // Every other format is read through a four-channel float view.
        readLuminance<imaging::PfRGBA32F>(task, sources, sourceOffsets, area, GradfixInput::Rgba32F, l);
    }
}

GradfixFilterCPU::GradfixFilterCPU(int32_t modifierMode, int32_t channelMode, bool cacheTiles)
    : CPUFilter(0, cacheTiles), _modifierMode(modifierMode), _channelMode(channelMode)
{
    // The order fixes the indices used throughout: 0 is the input, 1 the processed image.
    addSource("inputImage");
    addSource("processedImage");
    declareGradfixParameters(*this, modifierMode);
}

// Doubling the width spreads the side margins over more output: with a margin of 20, two 256-wide
// inner tiles read 592 columns, one 512-wide tile 552.
Vec2i gradfixTileSize(const Vec2i& preferred)
{
    return Vec2i(preferred.x * 2, preferred.y);
}

// Values after each name are default, minimum and maximum. The names must match those looked up in
// gradfixSettings, sourceRect and computeTiles. The limits of timesteps and deltaT also bound the
// margin, at 10 * 100 = 1000 pixels.
void declareGradfixParameters(FilterData& f, int32_t modifierMode)
{
    declare(f, "strength", 1.0f, 0.0f, 1.0f);
    declare(f, "numberOfTimesteps", 2.0f, 1.0f, 10.0f);
    declare(f, "deltaT", 10.0f, 0.0f, 100.0f);
    declare(f, "originalWidth", 0.0f, 0.0f, 1000000.0f);
    declare(f, "sharpenStrength", 1.0f, 0.0f, 4.0f);
    declare(f, "sharpenSigma", 6.0f, 1.0f, 20.0f);
    declare(f, "equalizeKappa", 0.12f, 0.02f, 0.2f);
    declare(f, "equalizeGamma", 0.6f, 0.2f, 1.0f);
    if (modifierMode == 3) {
        declare(f, "modifier_A", 1.5f, 0.0f, 5.0f);
        declare(f, "modifier_B", 20.0f, 0.0f, 255.0f);
        declare(f, "modifier_C", 15.0f, 0.0f, 15.0f);
        declare(f, "modifier_D", 255.0f, 0.0f, 255.0f);
    }
}

// Yields an empty pointer unless both sources are present.
imaging::Image::Ptr GradfixFilterCPU::createImageSource(const ImageList& sources)
{
    if (sources.size() < 2 || !sources[0] || !sources[1]) {
        ORU_ASSERT(false);
        return {};
    }
    auto* source = new ImageSource(selfReference(), resultSize(sources), sources, gradfixTileSize(maxTileSize(sources)),
                                   _modifierMode, _channelMode);
    return imaging::Image::create(source->selfPointer());
}

// The channel mode fixes the output format: half-float RGBA for 0, a single 16-bit channel
// otherwise.
GradfixFilterCPU::ImageSource::ImageSource(const FilterReference& filter, const Vec2i& size,
                                           const Filter::ImageList& sources, const Vec2i& tileSize,
                                           int32_t modifierMode, int32_t channelMode)
    : CPUFilter::ImageSource(filter, size, sources, tileSize, channelMode != 0 ? imaging::PfRed16 : imaging::PfRGBA16F),
      _modifierMode(modifierMode), _channelMode(channelMode)
{
}

FilterTask::Ptr GradfixFilterCPU::ImageSource::createTask(const FilterTaskInfo& info)
{
    // The cast is unchecked, so info must really be a TaskInfo.
    return FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info), _modifierMode, _channelMode));
}

// The same rule serves both sources, so equally sized sources get equal regions, as computeTiles
// asserts.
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
    // Rejected before any pixels are read, since the kernel would write nothing for another mode.
    if (_channelMode != 0 && _channelMode != 1) {
        ORU_ASSERT(false);
        return;
    }
    const GradfixSettings s = gradfixSettings(filterData, _modifierMode, info().layout.imageSize.x);
    const Recti area = regionOf(sourceRects, sourceOffsets, 0);
    ORU_ASSERT(regionOf(sourceRects, sourceOffsets, 1) == area);

    GradfixWorkArea work;
    work.rect = area;
    // The luminance is all the kernel takes from the input: read it straight from the tiles rather
    // than copying their pixels first.
    const Scratch<float> luminance(ScratchSlot::Job0,
                                   std::size_t(std::max(area.width(), 0)) * std::size_t(std::max(area.height(), 0)));
    readGradfixLuminance(*this, sources, sourceOffsets, area, luminance.data());
    work.inputLuminance = luminance.data();

    const Recti& rect = info().rect;
    // The kernel writes the part of the tile its region covers: all of it, as the region is the
    // tile grown by the margin.
    const bool filled = (rect & area) == rect;
    // The format arrives as an integral_constant because the target calls need it as a
    // compile-time value.
    auto outTarget = [&](auto pf) {
        constexpr std::uint32_t PF = decltype(pf)::value;
        return filled ? rows::filledTarget<PF>(destinationTile) : rows::target<PF>(destinationTile);
    };
    if (_channelMode == 1) {
        // The processed levels too are read straight from the tiles; the kernel solves in them.
        const Scratch<float> levels(ScratchSlot::Job1, luminance.size());
        // Uses a different scratch slot from the luminance, as both buffers are live during the
        // solve.
        readPlane<imaging::PfRed16>(*this, 1, sources, sourceOffsets, area, levels.data(),
                                    [](const std::uint16_t* px, std::int32_t count, float* out) {
                                        gradfixLevels(px, count, out);
                                    });
        work.processedLevels = levels.data();
        auto out = outTarget(std::integral_constant<std::uint32_t, imaging::PfRed16>());
        // Strength is 0 here because it only mixes re-lit colours, which this mode does not
        // produce.
        gradfixComputeTile(s, _channelMode, 0.0f, work, rect, out->pixelAt(0, 0), std::int64_t(out->stride()));
    } else {
        const auto processed = copySourceRegion<imaging::PfRGBA32F>(*this, 1, sources, sourceOffsets, area);
        // These pointers are borrowed, so the copied region has to outlive the kernel call.
        work.processed = processed.data(), work.processedStride = processed.stride;
        // Written as floats; the storage keeps them for the tile's half-float format.
        auto out = outTarget(std::integral_constant<std::uint32_t, imaging::PfRGBA32F>());
        gradfixComputeTile(s, _channelMode, filterData.parameterValues("strength")[0], work, rect, out->pixelAt(0, 0),
                           std::int64_t(out->stride()));
    }
}

} // namespace oru::filtering
