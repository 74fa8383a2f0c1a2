/*
 * Produces a gradient fix of a picture's luma as one 16-bit channel, by one of two routes that an
 * automatic switch holds as twins. On the CPU route the filter makes an image source, which widens
 * each tile's input by a margin and creates the tasks. Each task derives luminance and levels over
 * that widened area and runs the kernel into its tile. The GPU route chains a luma shader into a
 * separate CPU gradient fix. The modifier mode travels unchanged from the constructor to the
 * parameter declaration, the image source and the task, so the settings match the declared
 * parameters.
 */
#include "plugin/varnel/filters/LuminanceGradfixFilter.h"

#include "assert/Assert.h"
#include "filtering/CombinedFilter.h"
#include "filters/Gradfix.h"
#include "filters/GradfixFilterCPU.h"
#include "filters/TileRows.h"
#include "plugin/varnel/filters/LuminanceFilter.h"
#include "plugin/varnel/filters/LuminanceFilterCPU.h"

#include <vector>

namespace oru::varnel {

using filtering::CPUTileGrid;
using filtering::FilterData;
using filtering::FilterReference;
using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

class LuminanceGradfixFilterCPU::ImageSource : public filtering::CPUFilter::ImageSource {
public:
    ImageSource(const FilterReference& filter, const Vec2i& size, const ImageList& sources, const Vec2i& tileSize,
                int32_t modifierMode)
        : filtering::CPUFilter::ImageSource(filter, size, sources, tileSize, imaging::PfRed16),
          _modifierMode(modifierMode) {}

    filtering::FilterTask::Ptr createTask(const filtering::FilterTaskInfo& info) override;

    // The fix's work area: the tile grown by its margin.
    Recti sourceRect(const FilterData& data, const std::vector<Vec2i>& sourceSizes, int32_t i,
                     const Recti& dst) override {
        // There is a single source, so any other index, or no sizes at all, asserts and asks for
        // an empty rectangle.
        if (i != 0 || sourceSizes.empty()) {
            ORU_ASSERT(false);
            return Recti();
        }
        // The margin depends on these two parameters, so changing how the kernel uses them means
        // changing this rectangle too.
        return filtering::gradfixInputRect(data.parameterValues("deltaT")[0],
                                           data.parameterValues("numberOfTimesteps")[0], sourceSizes[0], dst);
    }

private:
    int32_t _modifierMode;
};

class LuminanceGradfixFilterCPU::Task : public filtering::CPUFilter::Task {
public:
    Task(filtering::FilterImageSource* source, const TaskInfo& info, int32_t modifierMode)
        : filtering::CPUFilter::Task(source, info), _modifierMode(modifierMode) {}

    void computeTiles(const ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                      const FilterData& filterData, const std::vector<Recti>& sourceRects,
                      const std::vector<Vec2i>& sourceOffsets) override;

private:
    int32_t _modifierMode;
};

filtering::FilterTask::Ptr LuminanceGradfixFilterCPU::ImageSource::createTask(const filtering::FilterTaskInfo& info) {
    // The cast is unchecked: info must really be the CPU filter's TaskInfo.
    return filtering::FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info), _modifierMode));
}

void LuminanceGradfixFilterCPU::Task::computeTiles(const ImageTile::Ptr& destinationTile,
                                                   const std::vector<CPUTileGrid>& sources, const FilterData& filterData,
                                                   const std::vector<Recti>& sourceRects,
                                                   const std::vector<Vec2i>& sourceOffsets) {
    // The first tile must exist because its pixel format picks the way the levels are made.
    if (!destinationTile || sources.size() != 1 || sourceRects.size() != 1 || sources[0].columns() == 0 ||
        !sources[0](0, 0)) {
        ORU_ASSERT(false);
        return;
    }
    // Moves the source rectangle by its offset without changing its size: (0,0)-(64,64) with
    // offset (128,0) becomes (128,0)-(192,64). It is then compared with the task's own rectangle
    // below.
    const Recti area(sourceRects[0].mins + sourceOffsets[0], sourceRects[0].maxs + sourceOffsets[0]);
    const int32_t n = area.width(), m = area.height();
    if (n <= 0 || m <= 0) return;
    // Each factor is widened before multiplying, since 50000 by 50000 would overflow 32 bits. The
    // levels call below still takes the count as int32_t.
    const size_t count = size_t(n) * size_t(m);
    // The raw pointers below come from this object and the kernel reads through them, so it stays
    // in scope until the end.
    const filtering::GradfixJobBuffers buffers(count);
    float* const luminance = buffers.luminance;
    float* const levels = buffers.levels;
    uint16_t* const luma16 = buffers.levels16;
    filtering::readGradfixLuminance(*this, sources, sourceOffsets, area, luminance);
    // The processed levels: the luma as the luma filter stores it, 16 bits; rounded from the
    // luminance where that is the same, without a second read of the picture.
    if (lumaIsRoundedLuminance(sources[0](0, 0)->pixelFormat())) {
        lumaLevelsOfLuminance(luminance, count, levels);
    } else {
        // A row stride of n packs the rows without gaps, so the next call can convert them as one
        // run: 100 by 50 is 5000 values.
        luminanceLevels(*this, sources, sourceOffsets, area, luma16, n);
        filtering::gradfixLevels(luma16, int32_t(count), levels);
    }

    filtering::GradfixWorkArea work;
    work.rect = area;
    work.inputLuminance = luminance;
    work.processedLevels = levels;
    // The intersection equals the tile only when the area covers it whole. A tile 64 wide against
    // an area ending at 60 fails the test and takes the plain target.
    const Recti& rect = info().rect;
    // The work area is the tile grown by the margin: the kernel writes all of the tile.
    auto out = (rect & area) == rect ? filtering::rows::filledTarget<imaging::PfRed16>(destinationTile)
                                     : filtering::rows::target<imaging::PfRed16>(destinationTile);
    // The settings take the width of the whole image, not of the tile, so they are the same for
    // every tile of a picture.
    filtering::gradfixComputeTile(filtering::gradfixSettings(filterData, _modifierMode, info().layout.imageSize.x), 1,
                                  0.0f, work, rect, out->pixelAt(0, 0), int64_t(out->stride()));
}

LuminanceGradfixFilterCPU::LuminanceGradfixFilterCPU(int32_t modifierMode, bool cacheTiles)
    : filtering::CPUFilter(0, cacheTiles), _modifierMode(modifierMode) {
    addSource("inputImage");
    filtering::declareGradfixParameters(*this, modifierMode);
}

imaging::Image::Ptr LuminanceGradfixFilterCPU::createImageSource(const ImageList& sources) {
    if (sources.empty() || !sources[0]) {
        ORU_ASSERT(false);
        return {};
    }
    // The tile size passes through gradfixTileSize, so tiles can differ from the default for these
    // sources.
    auto* source = new ImageSource(selfReference(), resultSize(sources), sources,
                                   filtering::gradfixTileSize(maxTileSize(sources)), _modifierMode);
    return imaging::Image::create(source->selfPointer());
}

namespace {

// The luma, then the gradient fix of it: what runs on the GPU, as the luma's shader gives half floats.
class LumaThenGradfix : public filtering::CombinedFilter {
public:
    LumaThenGradfix(int32_t modifierMode, bool cacheTiles) : filtering::CombinedFilter(0, false) {
        // The input must be declared before the connections name it. The fix reads the original
        // picture as well as the luma made from it, and only the fix receives cacheTiles.
        addSource("inputImage");
        _luma = (new LuminanceFilter(false))->sharedFromThis();
        _gradfix = (new filtering::GradfixFilterCPU(modifierMode, 1, cacheTiles))->sharedFromThis();
        connectToInput(_luma, "inputImage", 0);
        connectToInput(_gradfix, "inputImage", 0);
        connectFilters(_gradfix, "processedImage", _luma);
        setOutputFilter(_gradfix);
        forwardAllParameters(_gradfix);
    }
    ~LumaThenGradfix() override {
        _gradfix.reset();
        _luma.reset();
    }

private:
    FilterReference _luma, _gradfix;
};

// Twins of the switch: the GPU twin first, as every switch makes them.
SwitchTwins lumaGradfixTwins(int32_t modifierMode, bool cacheTiles) {
    // Built by hand because makeSwitchTwins passes only the cache flag, while these constructors
    // also need the modifier mode.
    SwitchTwins twins;
    twins.gpu = (new LumaThenGradfix(modifierMode, cacheTiles))->sharedFromThis();
    twins.cpu = (new LuminanceGradfixFilterCPU(modifierMode, cacheTiles))->sharedFromThis();
    return twins;
}

} // namespace

// Delegating through a finished pair fixes the creation order, which two new expressions as
// arguments of one base call would leave unspecified.
LuminanceGradfixFilter::LuminanceGradfixFilter(int32_t modifierMode, bool cacheTiles)
    : LuminanceGradfixFilter(lumaGradfixTwins(modifierMode, cacheTiles)) {}

LuminanceGradfixFilter::LuminanceGradfixFilter(const SwitchTwins& twins)
    : filtering::GPUAutoSwitchFilter(twins.cpu, twins.gpu, false) {}

} // namespace oru::varnel
