/*
 * Converts an image between two colour profiles on the CPU by mapping its pixels through a sampled
 * colour cube. createImageSource settles the output format from the output mode and the input's
 * format, and the image source then makes tasks that share the filter's ColorCubeCache. In a task,
 * compute picks the destination format, apply fetches the cube for it and walks the source tiles,
 * and mapRows converts and maps the rows where a tile meets the destination. The format chosen in
 * compute has to agree with the one resultPixelFormat gave the image.
 */
#include "filters/ColorManagementFilterCPU.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "icc/ColorCube.h"
#include "imaging/ImageData.h"
#include "imaging/PixelFormatConvert.h"
#include "imaging/RawImageStorage.h"
#include "sync/Mutex.h"

namespace oru::filtering {

using imaging::ImageTile;
using imaging::PixelFormat;
using math::Recti;
using math::Vec2i;

namespace {

// Cube samples per axis: the 8-bit formats need fewer.
template <std::uint32_t PF> constexpr std::int32_t cubeSamples()
{
    // Float is ruled out first, so float formats get 65 like the 16-bit ones. The count is cubed:
    // 33 gives 35,937 nodes and 65 gives 274,625, which is why the smaller cube is worth a case of
    // its own.
    return imaging::RAW_PF_EXTRACT_TYPE(PF) != imaging::RAW_PF_FLOAT && ((PF >> 7) & 31) == 1 ? 33 : 65;
}

// Maps the rows of `overlap` from a source tile of format SPF into the destination of format PF.
// Another format is converted a row at a time straight into the destination, which the cube then
// maps in place: asking the source tile for PF would convert and keep a whole copy of it.
template <std::uint32_t SPF, std::uint32_t PF, class Out>
void mapRows(const icc::ColorCube& cube, const ImageTile::Ptr& tile, const Recti& tileRect, const Recti& overlap,
             const Recti& rect, const Out& out)
{
    using S = typename imaging::PixelFormatTraits<SPF>::DataType;
    using T = typename imaging::PixelFormatTraits<PF>::DataType;
    constexpr int SC = imaging::PixelFormatTraits<SPF>::NumChannels;
    constexpr int C = imaging::PixelFormatTraits<PF>::NumChannels;
    // Knows three or four channels only; any count other than 4 is taken as RGB.
    constexpr auto layout = [](int channels) {
        return channels == 4 ? imaging::convert::Layout::RGBA : imaging::convert::Layout::RGB;
    };
    const auto in = tile->getRawImageStorage()->template getData<SPF>();
    for (std::int32_t y = overlap.mins.y; y < overlap.maxs.y; ++y) {
        // Overlap is in image coordinates, while each buffer starts at its own rectangle. With a
        // tile starting at x = 256, a destination at 280 and an overlap at 300, reading starts at
        // column 44 and writing at column 20.
        const S* s = in->pixelAt(overlap.mins.x - tileRect.mins.x, y - tileRect.mins.y);
        T* d = out->pixelAt(overlap.mins.x - rect.mins.x, y - rect.mins.y);
        if constexpr (SPF == PF) {
            cube.applyToLine(s, d, overlap.width(), C);
        } else {
            // Changes both the value type and the channel count, so the cube sees pixels already
            // in the destination's layout.
            imaging::convert::convertPixels<T, layout(C), S, layout(SC)>(d, 0, s, 0, std::size_t(overlap.width()), 1);
            cube.applyToLine(d, d, overlap.width(), C);
        }
    }
}

} // namespace

// Holds at most two cubes for one pair of profiles, told apart by their sample count. That is
// enough for the two counts cubeSamples can give.
ColorCubeCache::ColorCubeCache(icc::ColorProfile::Ptr source, icc::ColorProfile::Ptr destination)
    : _source(std::move(source)), _destination(std::move(destination))
{
}

std::shared_ptr<const icc::ColorCube> ColorCubeCache::cube(std::int32_t samples)
{
    // Both profiles are dereferenced below, so a missing one ends here with an empty pointer,
    // which callers must test for.
    if (!_source || !_destination)
        return {};
    // Held while sampling: the tiles that wait would otherwise each sample the same cube.
    sync::ScopedLock lock(_mutex);
    if (_small && _smallSamples == samples)
        return _small;
    if (_large && _largeSamples == samples)
        return _large;
    std::shared_ptr<const icc::ColorCube> cube =
        icc::ColorProfile::transformCube(*_source, *_destination, {samples, samples, samples});
    // The first cube goes to _small, and later ones go there only if they have fewer samples.
    // Asked for 33 and then 65, the cache ends with 33 in _small and 65 in _large. A null result
    // is not remembered as a hit, since both lookups above test the pointer, so the next call
    // tries again. Cubes already handed out live on through their shared pointers when a slot is
    // overwritten.
    if (!_small || samples < _smallSamples) {
        _small = cube;
        _smallSamples = samples;
    } else {
        _large = cube;
        _largeSamples = samples;
    }
    return cube;
}

// Gives the mode that makes resultPixelFormat return pf again. Formats without a mode of their
// own, such as the float ones, get 0, which keeps the input's format.
std::int32_t colorManagementOutputMode(PixelFormat pf)
{
    switch (pf) {
    case imaging::PfRGBA8: return 1;
    case imaging::PfRGBA16: return 2;
    case imaging::PfRGB8: return 3;
    case imaging::PfRGB16: return 4;
    default: return 0;
    }
}

// Modes 1 to 4 force a format whatever the input is. Modes 5 and 6 keep the channel count and set
// the depth to 8 or 16 bits, so mode 5 turns RGB16 into RGB8; with neither 3 nor 4 channels they
// give PfInvalid. Any other mode keeps pf. A change here needs the same change in Task::compute.
PixelFormat ColorManagementFilterCPU::resultPixelFormat(std::int32_t mode, PixelFormat pf)
{
    const auto channels = imaging::RAW_PF_EXTRACT_NUM_CHANNELS(pf);
    switch (mode) {
    case 1: return imaging::PfRGBA8;
    case 2: return imaging::PfRGBA16;
    case 3: return imaging::PfRGB8;
    case 4: return imaging::PfRGB16;
    case 5: return channels == 3 ? imaging::PfRGB8 : (channels == 4 ? imaging::PfRGBA8 : imaging::PfInvalid);
    case 6: return channels == 3 ? imaging::PfRGB16 : (channels == 4 ? imaging::PfRGBA16 : imaging::PfInvalid);
    default: return pf;
    }
}

// The cache is made once per filter and passed by shared pointer to its image sources and their
// tasks, so tiles computed in parallel use the same cubes instead of sampling their own.
ColorManagementFilterCPU::ColorManagementFilterCPU(const icc::ColorProfile::Ptr& source,
                                                   const icc::ColorProfile::Ptr& destination, bool cachesTiles,
                                                   std::int32_t outputMode)
    : GenericCPUFilter(0, cachesTiles), _source(source), _destination(destination), _outputMode(outputMode),
      _cubes(std::make_shared<ColorCubeCache>(source, destination))
{
    addSource("inputImage");
}

Vec2i ColorManagementFilterCPU::resultSize(const ImageList& sources) const
{
    ORU_ASSERT(!sources.empty());
    return sources.empty() || !sources[0] ? Vec2i() : sources[0]->size();
}

// Takes over the input's tile size, so that a destination tile need not be pieced together from
// several source tiles. Without an input the base class decides.
Vec2i ColorManagementFilterCPU::maxTileSize(const ImageList& sources) const
{
    if (sources.empty() || !sources[0])
        return GenericCPUFilter::maxTileSize(sources);
    return sources[0]->tileLayout().tileSize;
}

imaging::Image::Ptr ColorManagementFilterCPU::createImageSource(const ImageList& sources)
{
    if (sources.empty() || !sources[0]) {
        ORU_ASSERT(!sources.empty());
        return {};
    }
    // The format is read from the image's source and settled before any tile is computed; the
    // tasks derive theirs again from the tiles.
    const PixelFormat in = sources[0]->source()->pixelFormat();
    const PixelFormat out = resultPixelFormat(_outputMode, in);
    if (out == imaging::PfInvalid) {
        // An image of no format would leave every tile unwritten: refuse it instead.
        ORU_ASSERT(0);
        ORU_LOG(debug::LogError, "Colour management output mode %* needs an RGB or RGBA input, got pixel format %*")
            % _outputMode % static_cast<std::uint32_t>(in);
        return {};
    }
    auto* source = new ImageSource(selfReference(), resultSize(sources), sources, maxTileSize(sources), out, _source,
                                   _destination, _outputMode, _cubes);
    return imaging::Image::create(source->selfPointer());
}

ColorManagementFilterCPU::ImageSource::ImageSource(const FilterReference& filter, const Vec2i& size,
                                                   const Filter::ImageList& sources, const Vec2i& tileSize,
                                                   PixelFormat pixelFormat, const icc::ColorProfile::Ptr& source,
                                                   const icc::ColorProfile::Ptr& destination, std::int32_t outputMode,
                                                   std::shared_ptr<ColorCubeCache> cubes)
    : GenericCPUFilter::ImageSource(filter, size, sources, tileSize, pixelFormat), _sourceProfile(source),
      _destinationProfile(destination), _outputMode(outputMode), _cubes(std::move(cubes))
{
}

// The cast is unchecked: info has to be a TaskInfo. The task gets the profiles besides the cache,
// as apply tests them and can sample a cube from them directly.
FilterTask::Ptr ColorManagementFilterCPU::ImageSource::createTask(const FilterTaskInfo& info)
{
    return FilterTask::Ptr(
        new Task(this, static_cast<const TaskInfo&>(info), _sourceProfile, _destinationProfile, _outputMode, _cubes));
}

// Each output pixel depends only on the input pixel at the same place, so the needed input is dst
// itself with no margin. This holds only if both images have the same size, which is checked
// first; on a mismatch no tiles are added and the rectangle is empty.
Recti ColorManagementFilterCPU::ImageSource::collectSourceTiles(const FilterData&, const std::vector<Vec2i>& sourceSizes,
                                                               int32_t i, const Recti& dst, imaging::TileIndexSet& tiles)
{
    if (!ORU_VERIFY(i == 0 && !sourceSizes.empty() && size() == sourceSizes[0]))
        return Recti();
    sourceLayout(0).tilesInRect(dst, tiles);
    return dst;
}

ColorManagementFilterCPU::Task::Task(FilterImageSource* source, const TaskInfo& info,
                                     const icc::ColorProfile::Ptr& sourceProfile,
                                     const icc::ColorProfile::Ptr& destinationProfile, std::int32_t outputMode,
                                     std::shared_ptr<ColorCubeCache> cubes)
    : GenericCPUFilter::Task(source, info), _sourceProfile(sourceProfile), _destinationProfile(destinationProfile),
      _outputMode(outputMode), _cubes(std::move(cubes))
{
}

// Fills the destination tile in format PF from the source tiles that touch it. With a missing
// profile or no cube it returns before writing any pixel.
template <std::uint32_t PF>
void ColorManagementFilterCPU::Task::apply(const ImageTile::Ptr& destinationTile,
                                           const std::vector<CPUSourceTileMap>& sourceTiles)
{
    const auto out = destinationTile->getOrCreateRawImageStorage()->template getDataTarget<PF>();
    ORU_ASSERT(sourceTiles.size() == 1);
    if (sourceTiles.empty() || !_sourceProfile || !_destinationProfile)
        return;
    // The sample count follows the destination's format, not the source's: an RGB16 input written
    // as RGB8 uses the cube of 33.
    constexpr std::int32_t N = cubeSamples<PF>();
    // Without a cache the task samples a cube for itself, at that cost for every tile.
    const std::shared_ptr<const icc::ColorCube> cube =
        _cubes ? _cubes->cube(N)
               : std::shared_ptr<const icc::ColorCube>(
                     icc::ColorProfile::transformCube(*_sourceProfile, *_destinationProfile, {N, N, N}));
    if (!cube)
        return;

    const Recti& rect = info().rect;
    const imaging::TileLayout& layout = info().sourceLayouts[0];
    // The map's key is the tile's position in the source grid, which the layout turns into a
    // rectangle in image coordinates. Tiles that miss the destination or hold no data are skipped,
    // and their part of the destination is left as it is.
    for (const auto& [index, tile] : sourceTiles[0]) {
        const Recti tileRect = layout.tileRect(index.x, index.y);
        const Recti overlap = rect & tileRect;
        if (overlap.empty() || !tile)
            continue;
        // Chosen anew for each tile, so tiles of one image may differ in format. Naming the tile's
        // own format as SPF lets mapRows read its storage as it stands.
        switch (tile->pixelFormat()) {
        case imaging::PfRGB8: mapRows<imaging::PfRGB8, PF>(*cube, tile, tileRect, overlap, rect, out); break;
        case imaging::PfRGBA8: mapRows<imaging::PfRGBA8, PF>(*cube, tile, tileRect, overlap, rect, out); break;
        case imaging::PfRGB16: mapRows<imaging::PfRGB16, PF>(*cube, tile, tileRect, overlap, rect, out); break;
        case imaging::PfRGBA16: mapRows<imaging::PfRGBA16, PF>(*cube, tile, tileRect, overlap, rect, out); break;
        case imaging::PfRGB32F: mapRows<imaging::PfRGB32F, PF>(*cube, tile, tileRect, overlap, rect, out); break;
        case imaging::PfRGBA32F: mapRows<imaging::PfRGBA32F, PF>(*cube, tile, tileRect, overlap, rect, out); break;
        // Other inputs go through the tile's own conversion to PF.
        default: mapRows<PF, PF>(*cube, tile, tileRect, overlap, rect, out); break;
        }
    }
}

void ColorManagementFilterCPU::Task::compute(const ImageTile::Ptr& destinationTile,
                                             const std::vector<CPUSourceTileMap>& sourceTiles, const FilterData&,
                                             const std::vector<Recti>&, const std::vector<Vec2i>&)
{
    if (!destinationTile || sourceTiles.empty() || sourceTiles[0].empty()) {
        ORU_ASSERT(false);
        return;
    }
    // The first tile's format stands for the whole input and decides the destination format in
    // modes 5 and 6 and when the input's format is kept.
    const PixelFormat in = sourceTiles[0].begin()->second->pixelFormat();
    const auto channels = imaging::RAW_PF_EXTRACT_NUM_CHANNELS(in);
    // Mirrors resultPixelFormat, but as template arguments, since PF has to be known at compile
    // time. Modes 1 to 4 do not look at the input's format.
    switch (_outputMode) {
    case 1: apply<imaging::PfRGBA8>(destinationTile, sourceTiles); return;
    case 2: apply<imaging::PfRGBA16>(destinationTile, sourceTiles); return;
    case 3: apply<imaging::PfRGB8>(destinationTile, sourceTiles); return;
    case 4: apply<imaging::PfRGB16>(destinationTile, sourceTiles); return;
    case 5:
    case 6:
        if (channels == 3)
            _outputMode == 5 ? apply<imaging::PfRGB8>(destinationTile, sourceTiles)
                             : apply<imaging::PfRGB16>(destinationTile, sourceTiles);
        else if (channels == 4)
            _outputMode == 5 ? apply<imaging::PfRGBA8>(destinationTile, sourceTiles)
                             : apply<imaging::PfRGBA16>(destinationTile, sourceTiles);
        else
            ORU_ASSERT(0); // createImageSource refuses such an input
        return;
    // Mode 0 and unknown modes go on to the switch below, where the destination gets the input's
    // format.
    default: break;
    }
    switch (in) {
    case imaging::PfRGB8: apply<imaging::PfRGB8>(destinationTile, sourceTiles); break;
    case imaging::PfRGBA8: apply<imaging::PfRGBA8>(destinationTile, sourceTiles); break;
    case imaging::PfRGB16: apply<imaging::PfRGB16>(destinationTile, sourceTiles); break;
    case imaging::PfRGBA16: apply<imaging::PfRGBA16>(destinationTile, sourceTiles); break;
    case imaging::PfRGB32F: apply<imaging::PfRGB32F>(destinationTile, sourceTiles); break;
    case imaging::PfRGBA32F: apply<imaging::PfRGBA32F>(destinationTile, sourceTiles); break;
    default:
        ORU_ASSERT_MSG(false, "Pixel format not handled! Defaulting to PfRGB32F");
        apply<imaging::PfRGB32F>(destinationTile, sourceTiles);
    }
}

} // namespace oru::filtering
