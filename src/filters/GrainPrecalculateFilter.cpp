/*
 * Builds the grain effect by wiring small filters together and choosing between a CPU and a GPU
 * twin. A table filter computes binomial samples for each resolution level from the level's width
 * alone; the pre-calculation then looks up one sample per pixel, with the brightness choosing the
 * row and a hash of the position the column, and stores it in the fourth channel beside the
 * colour. On the GPU a mix filter consumes that picture, while the CPU grain reads the table
 * directly. Parameters enter at the composites and are forwarded by name, and the order of
 * forwarding matters wherever a switch pairs two twins.
 */
#include "filters/GrainPrecalculateFilter.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "assert/Assert.h"
#include "filtering/CPUFilter.h"
#include "filtering/GPUAutoSwitchFilter.h"
#include "filtering/ShaderFilter.h"
#include "filtering/SourceSizes.h"
#include "filters/GrainBlurAndMixFilter.h"
#include "filters/GrainLookupTables.h"
#include "imaging/Half.h"
#include "imaging/ImagePyramid.h"
#include "math/FastMath.h"

namespace oru::filtering {

using imaging::ImageTile;
using imaging::PixelFormat;
using math::Recti;
using math::Vec2i;

namespace {

// Both the default and the upper end of the strength range. 500 is exact as a float, so
// GrainFilter can compare with == to detect it.
constexpr float kNoGrain = 500.0f;

// Shared by the CPU and the GLSL pre-calculation so that both declare the same parameters in the
// same order. A width left at its default of 0 counts as unknown and leads to a table of zeros.
void declareGrainParameters(FilterData& f)
{
    const float strength[3] = {500.0f, 1.0f, 500.0f};
    const float size[3] = {0.0f, 0.0f, 1000000.0f};
    f.addParameter("grainSliderStrength", 1, &strength[0], &strength[1], &strength[2]);
    f.addParameter("originalWidth", 1, &size[0], &size[1], &size[2]);
    f.addParameter("originalHeight", 1, &size[0], &size[1], &size[2]);
}

// --- The binomial table of one level: only the level's width enters it, never a pixel.

class BinomialLookupTable : public CPUFilter
{
public:
    class ImageSource;
    class Task;

    // One channel for the CPU grain: a quarter of the memory under its random column reads.
    explicit BinomialLookupTable(bool cacheTiles, bool oneChannel = false)
        : CPUFilter(0, cacheTiles), _oneChannel(oneChannel)
    {
        addSource("inputImage");
        // Only the two values that enter the grain count are declared. The composites therefore
        // leave the softness and the original height out when they forward parameters to this
        // filter.
        const float strength[3] = {500.0f, 1.0f, 500.0f};
        const float width[3] = {0.0f, 0.0f, 1000000.0f};
        addParameter("grainSliderStrength", 1, &strength[0], &strength[1], &strength[2]);
        addParameter("originalWidth", 1, &width[0], &width[1], &width[2]);
    }

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;

    // One table per input level; all are 512 x 512, so the default (which stops when two levels
    // have the same size) would give only the first, and they are no halving pyramid but a list.
    imaging::ImagePyramid::Ptr createResultImagePyramid(const PyramidList& sources) override
    {
        ORU_ASSERT(sources.size() == 1);
        const imaging::ImagePyramid::Ptr input = sources.empty() ? imaging::ImagePyramid::Ptr() : sources[0];
        // A missing input still gives a one-level result, made from a null image;
        // createImageSource then takes the level width as 0.
        if (!input || input->isSingleImage())
            return imaging::ImagePyramid::fromImage(createImageSource({input ? input->getLevel(0) : imaging::Image::Ptr()}));
        imaging::ImagePyramid::ImageList levels;
        // Each level gets a source of its own because the grain count differs: with an original
        // width of 4000, levels 4000 and 2000 wide have scales 1 and 0.5, so the second has four
        // times the grains per pixel.
        for (std::int32_t i = 0; i < input->levelCount(); ++i)
            levels.push_back(createImageSource({input->getLevel(i)}));
        return imaging::ImagePyramid::fromImageList(levels);
    }

    // The picture is connected for its size only, which createImageSource reads up front. Its
    // pixels are not needed, in agreement with the empty rectangle from sourceRect.
    bool usesSource(const FilterData&, const std::vector<Vec2i>&, int32_t i) const override
    {
        ORU_ASSERT(i == 0);
        return false;
    }

    // The table has to be one tile. Its values come from a single run of the generator starting at
    // row 0, so a part of it could not be computed by itself.
    Vec2i maxTileSize(const ImageList&) const override { return Vec2i(kBinomialTableSize, kBinomialTableSize); }

private:
    // Selects the pixel format of the result, and through it the layout that computeTiles writes.
    // The reader must match: precalculate steps four floats per column and needs the RGBA form.
    bool _oneChannel;
};

// Carries the width of one level from the creation of the image to the task that fills it. The
// width is fixed at construction, so tables of different levels cannot mix up their grain counts.
class BinomialLookupTable::ImageSource : public CPUFilter::ImageSource
{
public:
    ImageSource(const FilterReference& filter, const Filter::ImageList& sources, float levelWidth, bool oneChannel)
        : CPUFilter::ImageSource(filter, Vec2i(kBinomialTableSize, kBinomialTableSize), sources,
                                 Vec2i(kBinomialTableSize, kBinomialTableSize),
                                 oneChannel ? imaging::PfRed32F : imaging::PfRGBA16F),
          _levelWidth(levelWidth)
    {
    }

    FilterTask::Ptr createTask(const FilterTaskInfo& info) override;

    Recti sourceRect(const FilterData&, const std::vector<Vec2i>&, int32_t i, const Recti&) override
    {
        ORU_ASSERT(i == 0);
        return Recti();
    }

    float levelWidth() const { return _levelWidth; }

private:
    float _levelWidth;
};

class BinomialLookupTable::Task : public CPUFilter::Task
{
public:
    using CPUFilter::Task::Task;

    void computeTiles(const ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>&, const FilterData& data,
                      const std::vector<Recti>&, const std::vector<Vec2i>&) override
    {
        // The cast holds because tasks of this type are created by this ImageSource's createTask,
        // which passes itself as the image source.
        const float levelWidth = static_cast<BinomialLookupTable::ImageSource*>(imageSource())->levelWidth();
        const float strength = data.parameterValues("grainSliderStrength")[0];
        const float originalWidth = data.parameterValues("originalWidth")[0];
        // The tile's own format tells the two layouts apart, so the task needs no copy of
        // _oneChannel. One channel means a pixel stride of 1, RGBA the default of 4.
        if (destinationTile->pixelFormat() == imaging::PfRed32F) {
            auto out = destinationTile->getOrCreateRawImageStorage()->getDataTarget<imaging::PfRed32F>();
            if (ORU_VERIFY(out->width() == kBinomialTableSize && out->height() == kBinomialTableSize))
                fillBinomialLookupTable(strength, levelWidth, originalWidth, out->data(), std::size_t(out->stride()), 1);
            return;
        }
        auto out = destinationTile->getOrCreateRawImageStorage()->getDataTarget<imaging::PfRGBA32F>();
        // The fill writes 512 x 512 entries without looking at the target's size, so a target of
        // another size must be turned away first.
        if (!ORU_VERIFY(out->width() == kBinomialTableSize && out->height() == kBinomialTableSize))
            return;
        fillBinomialLookupTable(strength, levelWidth, originalWidth, out->data(), std::size_t(out->stride()));
    }
};

imaging::Image::Ptr BinomialLookupTable::createImageSource(const ImageList& sources)
{
    ORU_ASSERT(sources.size() == 1);
    // With no input the width is 0. A known original width then gives scale 0 and the capped count
    // of 1000000; if the original width is 0 as well, the scale is not a number and the count is
    // 0.
    const float width = !sources.empty() && sources[0] ? float(sources[0]->size().x) : 0.0f;
    auto* source = new ImageSource(selfReference(), sources, width, _oneChannel);
    return imaging::Image::create(source->selfPointer());
}

FilterTask::Ptr BinomialLookupTable::ImageSource::createTask(const FilterTaskInfo& info)
{
    return FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info)));
}

// --- The pre-calculation on the CPU.

// Four channels of the source's sample type.
PixelFormat precalculatedFormat(PixelFormat source)
{
    // This has to agree with the pairs in the switch of computeTiles, since precalculate writes
    // through an iterator for the paired format: RGB8 must give RGBA8 here as it does there.
    return static_cast<PixelFormat>((static_cast<std::uint32_t>(source) & 0xFFFu) | 0x7C000u);
}

// Converts between a stored sample and a float, where integer types map their full range to 0 to
// 1. The floating-point types are not clamped, so values above 1 or below 0 pass through to the
// output.
template <class T> struct SampleIO;
template <> struct SampleIO<std::uint8_t> {
    static float read(std::uint8_t v) { return float(v) / 255.0f; }
    static std::uint8_t write(float v)
    {
        // The comparisons are arranged so that a NaN fails the first one and becomes 0; casting it
        // to an integer would be undefined. Adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5 =
        // 128.
        const float c = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        return static_cast<std::uint8_t>(c * 255.0f + 0.5f);
    }
};
template <> struct SampleIO<std::uint16_t> {
    static float read(std::uint16_t v) { return float(v) / 65535.0f; }
    static std::uint16_t write(float v)
    {
        // Same order of comparisons as for 8 bits, with the same result for a NaN.
        const float c = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        return static_cast<std::uint16_t>(c * 65535.0f + 0.5f);
    }
};
template <> struct SampleIO<imaging::Half> {
    static float read(imaging::Half v) { return imaging::halfToFloat(v); }
    static imaging::Half write(float v) { return imaging::floatToHalf(v); }
};
template <> struct SampleIO<float> {
    static float read(float v) { return v; }
    static float write(float v) { return v; }
};

template <std::uint32_t InPF, std::uint32_t OutPF>
void precalculate(const CPUFilter::Task& task, const ImageTile::Ptr& dst, const std::vector<CPUTileGrid>& sources,
                  const std::vector<Vec2i>& offsets, const float* table, std::int64_t tableStride)
{
    using In = typename imaging::PixelFormatTraits<InPF>::DataType;
    using Out = typename imaging::PixelFormatTraits<OutPF>::DataType;
    constexpr int C = imaging::PixelFormatTraits<InPF>::NumChannels;
    // Single channels count as grey; BGRA is read in its true colour order.
    constexpr bool reversed = (InPF & 0x100000u) != 0;
    // Indices of red, green and blue within an input pixel. With one channel all three are 0, so
    // grey is read three times and the brightness equals the sample, up to rounding.
    constexpr int ri = C == 1 ? 0 : (reversed ? 2 : 0), gi = C == 1 ? 0 : 1, bi = C == 1 ? 0 : (reversed ? 0 : 2);

    auto in = task.inputIterator<InPF>(0, sources, offsets);
    auto out = task.outputIterator<OutPF>(dst);
    // The loop runs in image coordinates, not tile coordinates. The hash below depends on this: a
    // pixel must get the same grain whichever tile it is computed in.
    const Recti& rect = task.info().rect;
    for (std::int32_t y = rect.mins.y; y < rect.maxs.y; ++y) {
        in.moveTo(rect.mins.x, y);
        out.moveTo(rect.mins.x, y);
        // The part of the hash that depends on y is computed once per row and combined with x for
        // each pixel.
        const std::uint32_t rh = math::rowHash(y);
        for (std::int32_t x = rect.mins.x; x < rect.maxs.x; ++x) {
            const In* p = in.pixel();
            const float r = SampleIO<In>::read(p[ri]), g = SampleIO<In>::read(p[gi]), b = SampleIO<In>::read(p[bi]);
            // The weights add up to 1, so white has brightness 1 and reaches the last row of the
            // table.
            const float L = 0.299f * r + 0.587f * g + 0.114f * b;
            // Rounds to the nearest of the 512 rows. A brightness of 0.5 gives floor(255.5 + 0.5)
            // = 256, the row drawn with p = 256 / 511, or about 0.501.
            const float fr = std::floor(L * 511.0f + 0.5f);
            // Clamped while still a float, because half and float pictures may hold values far
            // outside 0 to 1 and casting those could overflow. Anything brighter than 1 uses row
            // 511.
            const std::int32_t row = fr > 0.0f ? (fr < 511.0f ? std::int32_t(fr) : 511) : 0; // NaN gives row 0
            // The low nine bits select one of the 512 samples in the row. All of them were drawn
            // with the same p, so the choice of column varies the grain but not its expected
            // value.
            const std::uint32_t column = math::pixelHashInRow(rh, x) & 511u;
            // The stride counts floats, and each column is four floats wide with the sample in the
            // first. Only a table with RGBA layout can be read this way.
            const float grain = table[row * tableStride + std::int64_t(column) * 4];
            Out* o = out.pixel();
            // Colour is written in red, green, blue order also for BGRA input. The fourth channel
            // carries the grain, so an alpha value in the source is not kept.
            o[0] = SampleIO<Out>::write(r);
            o[1] = SampleIO<Out>::write(g);
            o[2] = SampleIO<Out>::write(b);
            o[3] = SampleIO<Out>::write(grain);
            in.next();
            out.next();
        }
    }
}

class GrainPrecalculateFilterCPU : public CPUFilter
{
public:
    class ImageSource;
    class Task;

    explicit GrainPrecalculateFilterCPU(bool cacheTiles) : CPUFilter(0, cacheTiles)
    {
        // The order fixes the indices used below: 0 is the picture and 1 the table, both in
        // sourceRect and in computeTiles.
        addSource("inputImage");
        addSource("binomialLookup");
        declareGrainParameters(*this);
    }

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
};

class GrainPrecalculateFilterCPU::ImageSource : public CPUFilter::ImageSource
{
public:
    using CPUFilter::ImageSource::ImageSource;

    FilterTask::Ptr createTask(const FilterTaskInfo& info) override;

    Recti sourceRect(const FilterData&, const std::vector<Vec2i>&, int32_t i, const Recti& dst) override
    {
        if (i == 0)
            return dst;
        // Any pixel may hit any row and column, so each tile needs the complete table and not just
        // a part that corresponds to its position.
        if (i == 1)
            return Recti(0, 0, kBinomialTableSize, kBinomialTableSize);
        ORU_ASSERT(false);
        return Recti();
    }
};

class GrainPrecalculateFilterCPU::Task : public CPUFilter::Task
{
public:
    using CPUFilter::Task::Task;

    void computeTiles(const ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources, const FilterData&,
                      const std::vector<Recti>&, const std::vector<Vec2i>& offsets) override
    {
        ORU_ASSERT(sources.size() == 2);
        // Without a first tile for both inputs the task returns before it writes anything. The
        // checks on columns() come first so that (0, 0) is not looked up in an empty grid.
        if (sources.size() < 2 || sources[0].columns() == 0 || !sources[0](0, 0) || sources[1].columns() == 0 ||
            !sources[1](0, 0))
            return;
        // Asks for 32-bit floats although the table image is created as PfRGBA16F. The size check
        // below covers the largest row and column that precalculate can form, so the lookup itself
        // needs no bounds test.
        const auto table = sources[1](0, 0)->getRawImageStorage()->getData<imaging::PfRGBA32F>();
        if (!ORU_VERIFY(table && table->width() >= kBinomialTableSize && table->height() >= kBinomialTableSize))
            return;
        // A bare pointer into the data held by table, which therefore has to stay in scope until
        // precalculate returns.
        const float* t = table->data();
        const std::int64_t ts = std::int64_t(table->stride());

// Each case instantiates precalculate for one pair of formats, so the per-pixel loop contains no
// branch on the format. The return inside the macro keeps listed formats away from the assertion
// after the switch.
#define ORU_GRAIN_CASE(in, out)                                                                                        \
    case imaging::Pf##in: precalculate<imaging::Pf##in, imaging::Pf##out>(*this, destinationTile, sources, offsets, t, ts); return;
        switch (sources[0](0, 0)->pixelFormat()) {
            ORU_GRAIN_CASE(RGBA8, RGBA8)
            ORU_GRAIN_CASE(RGB8, RGBA8)
            ORU_GRAIN_CASE(BGRA8, RGBA8)
            ORU_GRAIN_CASE(Red8, RGBA8)
            ORU_GRAIN_CASE(RGBA16, RGBA16)
            ORU_GRAIN_CASE(RGB16, RGBA16)
            ORU_GRAIN_CASE(Red16, RGBA16)
            ORU_GRAIN_CASE(RGBA16F, RGBA16F)
            ORU_GRAIN_CASE(RGB16F, RGBA16F)
            ORU_GRAIN_CASE(Red16F, RGBA16F)
            ORU_GRAIN_CASE(RGBA32F, RGBA32F)
            ORU_GRAIN_CASE(RGB32F, RGBA32F)
            ORU_GRAIN_CASE(Red32F, RGBA32F)
        default: break;
        }
#undef ORU_GRAIN_CASE
        ORU_ASSERT_MSG(false, "Pixel format not handled! Defaulting to PfRGB32F");
        precalculate<imaging::PfRGB32F, imaging::PfRGBA32F>(*this, destinationTile, sources, offsets, t, ts);
    }
};

imaging::Image::Ptr GrainPrecalculateFilterCPU::createImageSource(const ImageList& sources)
{
    if (sources.empty() || !sources[0])
        return {};
    // The result takes its sample type from the picture: 8-bit input gives 8-bit output, in which
    // the grain is rounded to steps of 1 / 255.
    auto* source = new ImageSource(selfReference(), resultSize(sources), sources, maxTileSize(sources),
                                   precalculatedFormat(sources[0]->source()->pixelFormat()));
    return imaging::Image::create(source->selfPointer());
}

FilterTask::Ptr GrainPrecalculateFilterCPU::ImageSource::createTask(const FilterTaskInfo& info)
{
    return FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info)));
}


// --- The uniform noise table: the position hash for 256 x 256 positions, for the GLSL twin.

class UniformNoiseLut : public CPUFilter
{
public:
    class ImageSource;
    class Task;

    // Has neither sources nor parameters, so the content is fixed and a computed table stays valid
    // for as long as it is cached.
    explicit UniformNoiseLut(bool cacheTiles) : CPUFilter(0, cacheTiles) {}

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
    // One tile must cover everything, because fillUniformNoiseLut starts at position (0, 0) and
    // writes all 256 rows.
    Vec2i maxTileSize(const ImageList&) const override { return Vec2i(kUniformNoiseTableSize, kUniformNoiseTableSize); }
};

class UniformNoiseLut::ImageSource : public CPUFilter::ImageSource
{
public:
    using CPUFilter::ImageSource::ImageSource;

    FilterTask::Ptr createTask(const FilterTaskInfo& info) override;
    Recti sourceRect(const FilterData&, const std::vector<Vec2i>&, int32_t, const Recti&) override { return Recti(); }
};

class UniformNoiseLut::Task : public CPUFilter::Task
{
public:
    using CPUFilter::Task::Task;

    void computeTiles(const ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources, const FilterData&,
                      const std::vector<Recti>&, const std::vector<Vec2i>&) override
    {
        ORU_ASSERT(sources.size() == 0);
        ORU_ASSERT(info().rect.width() == 256);
        ORU_ASSERT(info().rect.height() == 256);
        auto out = destinationTile->getOrCreateRawImageStorage()->getDataTarget<imaging::PfRed32F>();
        // As with the binomial table, the fill trusts the dimensions, so they are checked before
        // the pointer is handed over.
        if (!ORU_VERIFY(out->width() == kUniformNoiseTableSize && out->height() == kUniformNoiseTableSize))
            return;
        fillUniformNoiseLut(out->data(), std::size_t(out->stride()));
    }
};

imaging::Image::Ptr UniformNoiseLut::createImageSource(const ImageList& sources)
{
    const Vec2i size(kUniformNoiseTableSize, kUniformNoiseTableSize);
    auto* source = new ImageSource(selfReference(), size, sources, size, imaging::PfRed32F);
    return imaging::Image::create(source->selfPointer());
}

FilterTask::Ptr UniformNoiseLut::ImageSource::createTask(const FilterTaskInfo& info)
{
    return FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info)));
}

// --- The pre-calculation as a GLSL program over the picture and both tables.

class GrainPrecalculateShader : public ShaderFilterGT
{
public:
    class ImageSource;

    explicit GrainPrecalculateShader(bool cacheTiles)
        : ShaderFilterGT(cacheTiles, "filters/GrainPrecalculate", imaging::PfRGBA16F)
    {
        // The indices in getOutputRect and getInputRect follow this order: picture, binomial
        // table, uniform table.
        addSource("inputImage");
        addSource("binomialLookup");
        addSource("uniformLookup");
        declareGrainParameters(*this);
        // Of the three declared parameters only the strength becomes a uniform. The two sizes keep
        // the list equal to that of the CPU twin, which the switch relies on.
        addUniformParameter("grainSliderStrength", "grainSliderStrength", &ShaderFilterBase::identity);
    }

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;
};

class GrainPrecalculateShader::ImageSource : public ShaderFilterGT::ImageSource
{
public:
    using ShaderFilterGT::ImageSource::ImageSource;

    // Both tables are bound whole to every patch.
    Recti getOutputRect(const FilterData&, const std::vector<Vec2i>& sourceSizes, int32_t i, const Recti& src) override
    {
        // The extent of the picture, source 0. A table has no position in the picture, so what is
        // obtained from a complete table is this whole area.
        const Recti whole = sourceSizes.empty() ? Recti() : Recti(sourceSizes[0]);
        switch (i) {
        case 0: return src;
        case 1: {
            const Recti table(0, 0, kBinomialTableSize, kBinomialTableSize);
            ORU_ASSERT(src == table);
            // Part of a table yields an empty rectangle; only the complete table maps to the
            // picture.
            return src.contains(table) ? whole : Recti();
        }
        case 2: {
            const Recti table(0, 0, kUniformNoiseTableSize, kUniformNoiseTableSize);
            ORU_ASSERT(src == table);
            return src.contains(table) ? whole : Recti();
        }
        default: ORU_ASSERT(false); return Recti();
        }
    }

    // The reverse direction: a patch of output needs the same patch of the picture, but both
    // tables in full wherever the patch lies.
    Recti getInputRect(const FilterData&, const std::vector<Vec2i>&, int32_t i, const Recti& dst) override
    {
        switch (i) {
        case 0: return dst;
        case 1: return Recti(0, 0, kBinomialTableSize, kBinomialTableSize);
        case 2: return Recti(0, 0, kUniformNoiseTableSize, kUniformNoiseTableSize);
        default: ORU_ASSERT(false); return Recti();
        }
    }
};

imaging::Image::Ptr GrainPrecalculateShader::createImageSource(const ImageList& sources)
{
    if (sources.empty() || !sources[0])
        return {};
    const std::vector<Vec2i> sizes = sizesOf(sources);
    auto* source = new ImageSource(selfReference(), resultSize(sizes), sources, maxTileSize(sizes),
                                   precalculatedFormat(sources[0]->source()->pixelFormat()));
    return imaging::Image::create(source->selfPointer());
}

class GrainPrecalculateFilterGPU : public CombinedFilter
{
public:
    // The shader's sources keep the tiles; proxies caching them as well would hold each one twice.
    explicit GrainPrecalculateFilterGPU(bool cacheTiles) : CombinedFilter(0, false)
    {
        // These two inputs match the CPU twin's in name and order. The third source of the shader,
        // the uniform table, is supplied internally and does not show outside.
        addSource("inputImage");
        addSource("binomialLookup");
        _shader = (new GrainPrecalculateShader(cacheTiles))->sharedFromThis();
        // Cached whatever cacheTiles says, since this table depends on no input and no parameter.
        _uniformLookup = (new UniformNoiseLut(true))->sharedFromThis();
        connectToInput(_shader, "inputImage", 0);
        connectToInput(_shader, "binomialLookup", 1);
        connectFilters(_shader, "uniformLookup", _uniformLookup);
        setOutputFilter(_shader);
        // Forwarding follows the shader's declaration order, which comes from
        // declareGrainParameters as on the CPU, so positions agree between the twins.
        forwardAllParameters(_shader);
    }

private:
    FilterReference _shader;
    FilterReference _uniformLookup;
};

// Offers the two pre-calculations as one filter, the CPU version given first and the GPU version
// second.
class GrainPrecalculateFilterSwitch : public GPUAutoSwitchFilter
{
public:
    explicit GrainPrecalculateFilterSwitch(bool cacheTiles)
        : GPUAutoSwitchFilter((new GrainPrecalculateFilterCPU(cacheTiles))->sharedFromThis(),
                              (new GrainPrecalculateFilterGPU(cacheTiles))->sharedFromThis(), false)
    {
    }
};

// The twins of the whole grain, each with the table in the layout it reads. The switch pairs their
// parameters by position, so both forward them in one order.
const char* const kGrainParameters[] = {"grainSliderStrength", "grainSliderSoftness", "originalWidth",
                                        "originalHeight"};

} // namespace

// On the CPU: a one-channel table and the one-pass grain.
// The grain's sources keep the tiles; proxies caching them as well would hold each one twice.
GrainFilterCPUWithTable::GrainFilterCPUWithTable(bool cacheTiles, GrainStage stage) : CombinedFilter(0, false)
{
    addSource("inputImage");
    // Always cached: a table takes 262144 samples per level and serves all tiles of that level.
    _table = (new BinomialLookupTable(true, true))->sharedFromThis();
    _grain = (new GrainFilterCPU(cacheTiles, stage))->sharedFromThis();
    connectToInput(_table, "inputImage", 0);
    connectToInput(_grain, "inputImage", 0);
    connectFilters(_grain, "binomialLookup", _table);
    setOutputFilter(_grain);
    for (const char* name : kGrainParameters) {
        // Compared as string_view, since == on two char pointers would compare addresses. The
        // strength and the original width go to both filters, so that the table and the grain work
        // from the same values.
        if (std::string_view(name) == "grainSliderStrength" || std::string_view(name) == "originalWidth")
            forwardParameter(name, _table);
        forwardParameter(name, _grain);
    }
    // The stage's parameters, in the order it declared them.
    std::vector<text::FastString> more;
    {
        util::SharedPtr<Filter> g = _grain->lockShared();
        for (int32_t i = 0; i < g->getParameterCount(); ++i) {
            const text::FastString name = g->getParameterName(i);
            // Skips the four names already forwarded above, so that none is forwarded to the grain
            // twice.
            if (std::find_if(std::begin(kGrainParameters), std::end(kGrainParameters),
                             [&](const char* n) { return name == text::FastString(n); }) == std::end(kGrainParameters))
                more.push_back(name);
        }
    }
    // The extra parameters come after the common four, which keep positions 0 to 3 as in the GPU
    // twin.
    for (const text::FastString& name : more)
        forwardParameter(name, _grain);
}

GrainFilterCPUWithTable::~GrainFilterCPUWithTable() = default;

namespace {

// On the GPU: the RGBA table, the pre-calculation's and the mix's shaders chained.
class GrainFilterGPU : public CombinedFilter
{
public:
    // The mix's sources keep the tiles, not the proxies over them.
    explicit GrainFilterGPU(bool cacheTiles) : CombinedFilter(0, false)
    {
        addSource("inputImage");
        // Unlike the CPU chain this leaves oneChannel at false, as the pre-calculation expects the
        // RGBA layout.
        _table = (new BinomialLookupTable(true))->sharedFromThis();
        _precalculate = (new GrainPrecalculateFilterGPU(false))->sharedFromThis();
        _mix = (new GrainBlurAndMixFilterGPU(cacheTiles))->sharedFromThis();
        connectToInput(_table, "inputImage", 0);
        connectToInput(_precalculate, "inputImage", 0);
        connectFilters(_precalculate, "binomialLookup", _table);
        // The mix receives the pre-calculated picture as its only connection here, so the grain
        // reaches it through the fourth channel and not through a table.
        connectFilters(_mix, "inputImage", _precalculate);
        setOutputFilter(_mix);
        // Each name goes just to the stages that take it: the softness only to the mix, the
        // original height only to the pre-calculation. The outer order is that of
        // kGrainParameters, which must stay the same as in GrainFilterCPUWithTable.
        for (const char* name : kGrainParameters) {
            const std::string_view n(name);
            if (n == "grainSliderStrength" || n == "originalWidth")
                forwardParameter(name, _table);
            if (n != "grainSliderSoftness")
                forwardParameter(name, _precalculate);
            if (n != "originalHeight")
                forwardParameter(name, _mix);
        }
    }

private:
    FilterReference _table;
    FilterReference _precalculate;
    FilterReference _mix;
};

class GrainFilterSwitch : public GPUAutoSwitchFilter
{
public:
    explicit GrainFilterSwitch(bool cacheTiles)
        : GPUAutoSwitchFilter((new GrainFilterCPUWithTable(cacheTiles))->sharedFromThis(),
                              (new GrainFilterGPU(cacheTiles))->sharedFromThis(), false)
    {
    }
};

} // namespace

// --- The composites.

GrainPrecalculateFilter::GrainPrecalculateFilter(bool cacheTiles) : CombinedFilter(0, cacheTiles)
{
    addSource("inputImage");
    // The table sits outside the switch and feeds either twin, so both read the same samples in
    // the same RGBA layout.
    _binomialLookup = (new BinomialLookupTable(true))->sharedFromThis();
    connectToInput(_binomialLookup, "inputImage", 0);
    _switch = (new GrainPrecalculateFilterSwitch(cacheTiles))->sharedFromThis();
    connectToInput(_switch, "inputImage", 0);
    connectFilters(_switch, "binomialLookup", _binomialLookup);
    // The table and the switch must receive the same strength and width; forwarding a name to both
    // keeps them in step.
    forwardParameter("grainSliderStrength", _binomialLookup);
    forwardParameter("originalWidth", _binomialLookup);
    forwardParameter("grainSliderStrength", _switch);
    forwardParameter("originalWidth", _switch);
    forwardParameter("originalHeight", _switch);
    setOutputFilter(_switch);
}

GrainPrecalculateFilter::~GrainPrecalculateFilter() = default;

// The flag goes to the stages; the proxies cache nothing, also while they pass the input through.
GrainFilter::GrainFilter(bool cacheTiles) : CombinedFilter(0, false)
{
    addSource("inputImage");
    _switch = (new GrainFilterSwitch(cacheTiles))->sharedFromThis();
    connectToInput(_switch, "inputImage", 0);
    setOutputFilter(_switch);
    // This order differs from kGrainParameters without harm, as each parameter is tied to the
    // switch by name. The positions that have to agree are those of the two twins inside the
    // switch.
    for (const char* name : {"originalWidth", "originalHeight", "grainSliderStrength", "grainSliderSoftness"})
        forwardParameter(name, _switch);
}

GrainFilter::~GrainFilter() = default;

void GrainFilter::onParameterChanged(int32_t i)
{
    CombinedFilter::onParameterChanged(i);
    const float* strength = parameterValues("grainSliderStrength");
    // At exactly 500 the input, source 0, is passed through and no grain is added; -1 turns this
    // off again. A strength of 499.9 still runs the filters, and so does a null pointer from
    // parameterValues.
    setPassThroughSource(strength && strength[0] == kNoGrain ? 0 : -1);
}

} // namespace oru::filtering
