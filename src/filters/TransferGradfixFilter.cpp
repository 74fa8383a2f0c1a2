/*
 * Runs a tile transfer and a gradient fix as one filter, in a CPU form that does both inside a
 * single tile job and a GPU form that chains two filters. On the CPU, createImageSource builds an
 * ImageSource, whose sourceRect states what a tile needs of the two sources and whose createTask
 * makes the Task that computes it. The modifier mode and transfer options travel unchanged from
 * filter to source to task. Source 0 is the picture and source 1 the curves, and the code indexes
 * them by these numbers.
 */
#include "filters/TransferGradfixFilter.h"

#include "assert/Assert.h"
#include "filtering/CombinedFilter.h"
#include "filters/Gradfix.h"
#include "filters/GradfixFilterCPU.h"
#include "filters/TileRows.h"
#include "filters/TileTransfer.h"
#include "filters/TileTransferFullResolutionFilter.h"
#include "filters/TileTransferFullResolutionFilterCPU.h"

#include <algorithm>
#include <vector>

namespace oru::filtering {

using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

// Describes the result picture and the input regions behind a tile; it keeps the two mode values
// so that createTask can hand them on.
class TransferGradfixFilterCPU::ImageSource : public CPUFilter::ImageSource
{
public:
    ImageSource(const FilterReference& filter, const Vec2i& size, const Filter::ImageList& sources,
                const Vec2i& tileSize, int32_t modifierMode, int32_t transferOptions)
        : CPUFilter::ImageSource(filter, size, sources, tileSize, imaging::PfRed16), _modifierMode(modifierMode),
          _transferOptions(transferOptions)
    {
    }

    FilterTask::Ptr createTask(const FilterTaskInfo& info) override;

    // Source 0: the fix's work area, the tile grown by its margin; source 1: the curves that area needs.
    Recti sourceRect(const FilterData& data, const std::vector<Vec2i>& sourceSizes, int32_t i,
                     const Recti& dst) override
    {
        // There are exactly two sources, and the curve lookup is given both sizes; another index
        // asserts and asks for an empty region.
        if (i < 0 || i > 1 || sourceSizes.size() < 2) {
            ORU_ASSERT(false);
            return Recti();
        }
        const Recti area = gradfixInputRect(data.parameterValues("deltaT")[0],
                                            data.parameterValues("numberOfTimesteps")[0], sourceSizes[0], dst);
        // The curves are looked up for the grown area rather than for dst, because computeTiles
        // also transfers the margin pixels the fix reads.
        return i == 0 ? area : fullResolutionCurvesRect(data, _transferOptions, 1, sourceSizes, area);
    }

private:
    int32_t _modifierMode;
    int32_t _transferOptions;
};

class TransferGradfixFilterCPU::Task : public CPUFilter::Task
{
public:
    Task(FilterImageSource* source, const TaskInfo& info, int32_t modifierMode, int32_t transferOptions)
        : CPUFilter::Task(source, info), _modifierMode(modifierMode), _transferOptions(transferOptions)
    {
    }

    void computeTiles(const ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                      const FilterData& filterData, const std::vector<Recti>& sourceRects,
                      const std::vector<Vec2i>& sourceOffsets) override;

private:
    int32_t _modifierMode;
    int32_t _transferOptions;
};

FilterTask::Ptr TransferGradfixFilterCPU::ImageSource::createTask(const FilterTaskInfo& info)
{
    return FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info), _modifierMode, _transferOptions));
}

void TransferGradfixFilterCPU::Task::computeTiles(const ImageTile::Ptr& destinationTile,
                                                  const std::vector<CPUTileGrid>& sources,
                                                  const FilterData& filterData, const std::vector<Recti>& sourceRects,
                                                  const std::vector<Vec2i>& sourceOffsets)
{
    // Both sources and the first picture tile must be there; otherwise the job asserts and leaves
    // the destination unwritten.
    if (!destinationTile || sources.size() != 2 || sourceRects.size() != 2 || sources[0].columns() == 0 ||
        !sources[0](0, 0)) {
        ORU_ASSERT(false);
        return;
    }
    const auto* source = static_cast<const GenericCPUFilter::ImageSource*>(imageSource());
    const Vec2i imageSize = source->sourceSizes()[0], transferSize = source->sourceSizes()[1];
    // Both corners move by the same offset, so the size stays: 0..300 with an offset of 100
    // becomes 100..400. The result shares its coordinates with info().rect, against which it is
    // compared below.
    const Recti area(sourceRects[0].mins + sourceOffsets[0], sourceRects[0].maxs + sourceOffsets[0]);
    const std::int32_t n = area.width(), m = area.height();
    if (n <= 0 || m <= 0)
        return;
    // Each factor is widened first, so the product is formed in size_t and not in 32-bit int.
    const std::size_t count = std::size_t(n) * std::size_t(m);

    // The luminance serves both: the transfer clamps it to 0..1 as it does for the pixels themselves.
    const GradfixJobBuffers buffers(count);
    // These pointers come from buffers, which has to live until the kernel at the end has run.
    float* const luminance = buffers.luminance;
    float* const levels = buffers.levels;
    std::uint16_t* const transferred = buffers.levels16;
    readGradfixLuminance(*this, sources, sourceOffsets, area, luminance);

    // The transferred levels over the whole work area, rounded to 16 bits as a stored picture would be.
    const FullResolutionSettings ts = fullResolutionSettings(filterData, _transferOptions, 1, imageSize);
    const TransferRegion curves = readFullResolutionCurves(*this, sources, sourceOffsets, ts, area, transferSize);
    tileTransferFullResolutionRect(ts, FullResolutionInput::Luminance, luminance, n, area, curves,
                                   transferred, n);
    // The fix takes its processed picture as float levels, so the 16-bit result is converted
    // before the work area is filled in.
    gradfixLevels(transferred, std::int32_t(count), levels);

    GradfixWorkArea work;
    work.rect = area;
    work.inputLuminance = luminance;
    work.processedLevels = levels;
    const Recti& rect = info().rect;
    // The work area is the tile grown by the margin: the kernel writes all of the tile.
    auto out = (rect & area) == rect ? rows::filledTarget<imaging::PfRed16>(destinationTile)
                                     : rows::target<imaging::PfRed16>(destinationTile);
    // The kernel is handed the tile rect as its output and the larger area as its input, so margin
    // pixels are read but have no place in the destination.
    gradfixComputeTile(gradfixSettings(filterData, _modifierMode, info().layout.imageSize.x), 1, 0.0f, work, rect,
                       out->pixelAt(0, 0), std::int64_t(out->stride()));
}

TransferGradfixFilterCPU::TransferGradfixFilterCPU(int32_t modifierMode, int32_t transferOptions, bool cacheTiles)
    : CPUFilter(0, cacheTiles), _modifierMode(modifierMode), _transferOptions(transferOptions)
{
    // The order gives the indices: inputImage becomes 0 and transferFunctions 1, as sourceRect and
    // computeTiles expect.
    addSource("inputImage");
    addSource("transferFunctions");
    // Changing the order of these two calls means changing the forwarding in TransferThenGradfix
    // too.
    declareGradfixParameters(*this, modifierMode);
    declareFullResolutionTransferParameters(*this);
}

imaging::Image::Ptr TransferGradfixFilterCPU::createImageSource(const ImageList& sources)
{
    // Both pictures are required; a missing one asserts and yields a null image.
    if (sources.size() < 2 || !sources[0] || !sources[1]) {
        ORU_ASSERT(false);
        return {};
    }
    auto* source = new ImageSource(selfReference(), resultSize(sources), sources, gradfixTileSize(maxTileSize(sources)),
                                   _modifierMode, _transferOptions);
    return imaging::Image::create(source->selfPointer());
}

namespace {

// The transfer, then the gradient fix of its result: what runs on the GPU, as the transfer's shader
// gives half floats.
class TransferThenGradfix : public CombinedFilter
{
public:
    // cacheTiles goes to the gradient fix, whose tiles are the final result; the transfer and the
    // combined filter itself are given false.
    TransferThenGradfix(int32_t modifierMode, int32_t transferOptions, bool cacheTiles) : CombinedFilter(0, false)
    {
        addSource("inputImage");
        addSource("transferFunctions");
        _transfer = TileTransferFullResolutionFilter::create(transferOptions, 1, false);
        _gradfix = (new GradfixFilterCPU(modifierMode, 1, cacheTiles))->sharedFromThis();
        connectToInput(_transfer, "inputImage", 0);
        connectToInput(_transfer, "transferFunctions", 1);
        connectToInput(_gradfix, "inputImage", 0);
        // The fix compares two pictures: the untouched input, connected above, and the transfer's
        // result, connected here.
        connectFilters(_gradfix, "processedImage", _transfer);
        setOutputFilter(_gradfix);
        // The CPU twin's parameters in its order: the fix's, then the transfer's curve placing ones.
        forwardAllParameters(_gradfix);
        forwardParameter("originalWidth", _transfer);
        for (const char* name :
             {"originalHeight", "tileSize", "histogramWidth", "structureStrength", "structureSpread"})
            forwardParameter(name, _transfer);
    }
    ~TransferThenGradfix() override
    {
        // The fix takes the transfer as a source, so the consumer is released before the filter
        // that feeds it.
        _gradfix.reset();
        _transfer.reset();
    }

private:
    FilterReference _transfer, _gradfix;
};

} // namespace

// Delegates because both twins must exist before the base class can be constructed from them.
TransferGradfixFilter::TransferGradfixFilter(int32_t modifierMode, int32_t transferOptions, bool cacheTiles)
    : TransferGradfixFilter(
          makeTwinFilters<TransferThenGradfix, TransferGradfixFilterCPU>(modifierMode, transferOptions, cacheTiles))
{
}

TransferGradfixFilter::TransferGradfixFilter(const TwinFilters& twins) : GPUAutoSwitchFilter(twins.cpu, twins.gpu, false)
{
}

} // namespace oru::filtering
