/*
 * Builds RGBA tiles from a colour image and a separate alpha image of the same size. The outer
 * filter owns no pixel code: it passes its two inputs on to the CPU filter and uses that as its
 * output. The CPU filter checks the two images and picks the output format, its image source asks
 * for the same rectangle from both, and the task then picks a typed row loop by the format of the
 * first colour tile. Source 0 is colour and source 1 is alpha throughout, so the order in which
 * sources are added must not change.
 */
#include "plugin/common/filtering/MergeAlphaChannelFilter.h"

#include "assert/Assert.h"
#include "debug/Log.h"

namespace oru::plugin_common {

using filtering::CPUTileGrid;
using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

// The caching choice is passed to the base class. The two sources must be added colour first,
// because the code below addresses them by index and not by name.
MergeAlphaChannelFilterCPU::MergeAlphaChannelFilterCPU(bool cacheTiles) : filtering::CPUFilter(64, cacheTiles)
{
    addSource("inputImage1");
    addSource("originalImageAlpha");
}

imaging::Image::Ptr MergeAlphaChannelFilterCPU::createImageSource(const ImageList& sources)
{
    ORU_ASSERT(sources.size() == 2);
    // Repeats the assertion as a real test and also covers empty entries, as both images are
    // dereferenced below. The caller gets an empty image and must be ready for it.
    if (sources.size() != 2 || !sources[0] || !sources[1])
        return {};
    if (sources[0]->size() != sources[1]->size()) {
        ORU_LOG(debug::LogError, "Alpha merge: colour image and alpha image differ in size");
        return {};
    }
    // The output keeps the sample type of the colour image, whatever the alpha image has. This
    // must agree with the output format that computeTiles() picks for the same colour format: a
    // PfRGB16 source, for example, has to give PfRGBA16 in both places.
    const auto format = mergedAlphaFormat(sources[0]->source()->pixelFormat());
    auto* source =
        new ImageSource(selfReference(), resultSize(sources), sources, maxTileSize(sources), format);
    return imaging::Image::create(source->selfPointer());
}

filtering::FilterTask::Ptr
MergeAlphaChannelFilterCPU::ImageSource::createTask(const filtering::FilterTaskInfo& info)
{
    // The cast is unchecked, so the info passed in must really be a TaskInfo.
    return filtering::FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info)));
}

Recti MergeAlphaChannelFilterCPU::ImageSource::sourceRect(const filtering::FilterData&,
                                                          const std::vector<Vec2i>&, int32_t i,
                                                          const Recti& dst)
{
    // Each output pixel depends on the one pixel at the same place in either source, so no margin
    // is added. This holds because createImageSource() turns down images of unequal size.
    if (i == 0 || i == 1)
        return dst;
    ORU_ASSERT(false);
    return Recti(0, 0, 0, 0);
}

namespace {

// Colour channels 0..2 copied unchanged (a one-channel colour view repeats its value), alpha from the
// alpha view. BGRA input is read through its view, whose channels come in stored order, and mapped
// back to red, green, blue.
template <std::uint32_t ColorPF, std::uint32_t AlphaPF, std::uint32_t OutPF, bool Bgra = false>
void mergeRows(const MergeAlphaChannelFilterCPU::Task& task, const ImageTile::Ptr& dst,
               const std::vector<CPUTileGrid>& sources, const std::vector<Vec2i>& offsets)
{
    constexpr int colorChannels = imaging::PixelFormatTraits<ColorPF>::NumChannels;
    auto color = task.inputIterator<ColorPF>(0, sources, offsets);
    auto alpha = task.inputIterator<AlphaPF>(1, sources, offsets);
    auto out = task.outputIterator<OutPF>(dst);
    const Recti& rect = task.info().rect;
    for (int32_t y = rect.mins.y; y < rect.maxs.y; ++y) {
        color.moveTo(rect.mins.x, y);
        alpha.moveTo(rect.mins.x, y);
        out.moveTo(rect.mins.x, y);
        for (int32_t x = rect.mins.x; x < rect.maxs.x; ++x) {
            const auto* c = color.pixel();
            const auto* a = alpha.pixel();
            auto* o = out.pixel();
            // A missing pixel ends this row only. The next row moves all three iterators to its
            // own start and tries again.
            if (!c || !a || !o)
                break;
            // Chosen at compile time, so a one-channel instance contains no reads of c[1] or c[2].
            if constexpr (colorChannels == 1) {
                o[0] = o[1] = o[2] = c[0];
            } else if constexpr (Bgra) {
                o[0] = c[2];
                o[1] = c[1];
                o[2] = c[0];
            } else {
                o[0] = c[0];
                o[1] = c[1];
                o[2] = c[2];
            }
            // An alpha that the colour pixel brings along in c[3] is never read; the separate
            // image wins.
            o[3] = a[0];
            color.next();
            alpha.next();
            out.next();
        }
    }
}

} // namespace

void MergeAlphaChannelFilterCPU::Task::computeTiles(const ImageTile::Ptr& destinationTile,
                                                    const std::vector<CPUTileGrid>& sources,
                                                    const filtering::FilterData&, const std::vector<Recti>&,
                                                    const std::vector<Vec2i>& sourceOffsets)
{
    ORU_ASSERT(sources.size() == 2);
    // The first colour tile is dereferenced for its format below, so it has to exist. On return
    // here the destination tile is left unwritten.
    if (!destinationTile || sources.size() < 2 || sources[0].columns() == 0 || !sources[0](0, 0) ||
        sources[1].columns() == 0)
        return;
    using namespace imaging;
    const auto& t = *this;
    const auto& d = destinationTile;
    const auto& s = sources;
    const auto& o = sourceOffsets;
    // The format is read once, from the first tile, and applied to the whole grid. The alpha view
    // always has the sample type of the colour view, for example PfRed16 beside PfRGB16.
    switch (static_cast<std::uint32_t>(sources[0](0, 0)->pixelFormat())) {
    case PfRGB8:
        mergeRows<PfRGB8, PfRed8, PfRGBA8>(t, d, s, o);
        break;
    case PfRGB16:
        mergeRows<PfRGB16, PfRed16, PfRGBA16>(t, d, s, o);
        break;
    case PfRGB16F:
        mergeRows<PfRGB16F, PfRed16F, PfRGBA16F>(t, d, s, o);
        break;
    case PfRGB32F:
        mergeRows<PfRGB32F, PfRed32F, PfRGBA32F>(t, d, s, o);
        break;
    case PfRGBA8:
        mergeRows<PfRGBA8, PfRed8, PfRGBA8>(t, d, s, o);
        break;
    case PfRGBA16:
        mergeRows<PfRGBA16, PfRed16, PfRGBA16>(t, d, s, o);
        break;
    case PfRGBA16F:
        mergeRows<PfRGBA16F, PfRed16F, PfRGBA16F>(t, d, s, o);
        break;
    case PfRGBA32F:
        mergeRows<PfRGBA32F, PfRed32F, PfRGBA32F>(t, d, s, o);
        break;
    // The flag swaps channels 0 and 2, so a stored pixel (10, 20, 30, x) with alpha 200 comes out
    // as (30, 20, 10, 200).
    case PfBGRA8:
        mergeRows<PfBGRA8, PfRed8, PfRGBA8, true>(t, d, s, o);
        break;
    case PfRed8:
        mergeRows<PfRed8, PfRed8, PfRGBA8>(t, d, s, o);
        break;
    case PfRed16:
        mergeRows<PfRed16, PfRed16, PfRGBA16>(t, d, s, o);
        break;
    case PfRed16F:
        mergeRows<PfRed16F, PfRed16F, PfRGBA16F>(t, d, s, o);
        break;
    case PfRed32F:
        mergeRows<PfRed32F, PfRed32F, PfRGBA32F>(t, d, s, o);
        break;
    default:
        ORU_ASSERT_MSG(false, "Pixel format not handled! Defaulting to PfRGB32F");
        mergeRows<PfRGB32F, PfRed32F, PfRGBA32F>(t, d, s, o);
    }
}

// The outer filter gives its base a fixed false and hands the caching choice to the inner CPU
// filter.
MergeAlphaChannelFilter::MergeAlphaChannelFilter(bool cacheTiles) : filtering::CombinedFilter(0, false)
{
    addSource("inputImage1");
    addSource("originalImageAlpha");
    _cpuFilter = (new MergeAlphaChannelFilterCPU(cacheTiles))->sharedFromThis();
    // Ties the outer input, by name, to the inner source, by index. The indices must follow the
    // order of addSource() in the CPU filter's constructor.
    connectToInput(_cpuFilter, "inputImage1", 0);
    connectToInput(_cpuFilter, "originalImageAlpha", 1);
    setOutputFilter(_cpuFilter);
}

MergeAlphaChannelFilter::~MergeAlphaChannelFilter()
{
    _cpuFilter.reset();
}

} // namespace oru::plugin_common
