/*
 * Adds up equally sized images pixel by pixel, each multiplied by its weight, and on request
 * divides by the sum of the weights. WeightedSumFilter spreads its sources over a chain of stages,
 * each holding a CPU and a GPU twin with the same sources and parameters. A parameter change ends
 * in updatePassThrough, which carries the weight sum from stage to stage and looks for a lone
 * source that can be shown as it is. Parameter 0 is "normalize" and the weight of source i is
 * parameter i + 1; the lookups by index depend on that order.
 */
#include "filtering/WeightedSumFilter.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gpu/Texture.h"

#include <algorithm>
#include <cmath>
#include <string>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define ORU_WEIGHTED_SUM_HAVE_RCP 1
#endif

namespace oru::filtering {

using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

namespace {

// Builds names such as "source3". The twins and the chain find each other's sources and parameters
// by these strings, so all of them go through here.
text::FastString indexed(const char* name, uint64_t i)
{
    return text::FastString((std::string(name) + std::to_string(i)).c_str());
}

// Compares the magnitude, so a negative weight counts too. NaN fails the comparison and is treated
// as not in use.
bool inUse(float w)
{
    return std::fabs(w) >= WeightedSumEpsilon;
}

// The processor's reciprocal estimate refined by one Newton step, as the kernel multiplies by it.
float reciprocal(float s)
{
#ifdef ORU_WEIGHTED_SUM_HAVE_RCP
    const float e = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(s)));
#else
    const float e = 1.0f / s;
#endif
    // One step roughly squares the relative error: for s = 4 an estimate of 0.2499 becomes 0.4998
    // - 0.24980004 = 0.24999996. The sum must not be 0, as infinity times 0 would turn the result
    // into NaN.
    return 2.0f * e - e * e * s;
}

// "normalize" (integral in the twins) and one weight per source.
void declareStage(FilterData& f, uint64_t n, uint8_t normalizeIntegral)
{
    // All weights start at 0, so a new stage uses none of its sources until weights are set.
    const float lo = 0, hi = 1, def = 0;
    f.addParameter("normalize", 1, &def, &lo, &hi, normalizeIntegral);
    for (uint64_t i = 0; i < n; ++i) {
        f.addSource(indexed("source", i));
        f.addParameter(indexed("sourceWeight", i), 1, &def, &lo, &hi);
    }
}

// Converts between stored channel values and the 0 to 1 range in which the sum is formed.
struct Scale
{
    float in;
    float max; // 0: float output, written unchanged
};

// Computes the task's rectangle for one pixel format. The weights have one entry per source, with
// exactly 0 for a source that must not be read.
template <std::uint32_t PF>
void sumRows(const WeightedSumFilterCPU::Task& task, const ImageTile::Ptr& dst, const std::vector<CPUTileGrid>& sources,
             const std::vector<Vec2i>& offsets, const std::vector<float>& weights, bool normalize, float sum, Scale scale)
{
    constexpr int C = imaging::PixelFormatTraits<PF>::NumChannels;
    using T = typename imaging::PixelFormatTraits<PF>::DataType;
    // These two lists run in parallel and hold just the sources in use, so no iterator is made for
    // a source without tiles.
    std::vector<TiledInputIterator<PF>> inputs;
    std::vector<float> used;
    for (size_t k = 0; k < weights.size(); ++k)
        if (weights[k] != 0.0f) {
            inputs.push_back(task.inputIterator<PF>(k, sources, offsets));
            used.push_back(weights[k]);
        }
    const float r = reciprocal(sum);
    auto out = task.outputIterator<PF>(dst);
    const Recti& rect = task.info().rect;
    for (int32_t y = rect.mins.y; y < rect.maxs.y; ++y) {
        // Output and inputs start each row at the same coordinates and later advance together; a
        // step missed by one of them would shift that image against the others.
        out.moveTo(rect.mins.x, y);
        for (auto& in : inputs)
            in.moveTo(rect.mins.x, y);
        for (int32_t x = rect.mins.x; x < rect.maxs.x; ++x) {
            float acc[C] = {};
            for (size_t k = 0; k < inputs.size(); ++k) {
                const T* p = inputs[k].pixel();
                // A source without a pixel here adds nothing, while the divisor stays the same for
                // the whole rectangle.
                if (!p)
                    continue;
                for (int c = 0; c < C; ++c)
                    acc[c] += used[k] * (static_cast<float>(p[c]) * scale.in);
            }
            T* o = out.pixel();
            // Gives up the rest of this row; the next one starts afresh with moveTo.
            if (!o)
                break;
            for (int c = 0; c < C; ++c) {
                // Example with 8 bits: values 200 and 100 with weights 0.5 and 0.25 give (100 +
                // 25) / 255 = 0.490, stored as 125. Normalizing divides by 0.75, which gives 0.654
                // and is stored as 167.
                float v = normalize ? acc[c] * r : acc[c];
                if (scale.max == 0.0f) {
                    o[c] = static_cast<T>(v);
                } else {
                    // The negated test also catches NaN, which has to become 0 before the
                    // conversion to an integer.
                    if (!(v >= 0.0f))
                        v = 0.0f;
                    if (v > 1.0f)
                        v = 1.0f;
                    // The cast cuts off the fraction, so adding 0.5 rounds to the nearest value.
                    // At v = 1 this is 255.5 and becomes 255, which still fits the type.
                    o[c] = static_cast<T>(v * scale.max + 0.5f);
                }
            }
            out.next();
            for (auto& in : inputs)
                in.next();
        }
    }
}

} // namespace

// ---- CPU twin

WeightedSumFilterCPU::WeightedSumFilterCPU(uint64_t sourceCount, bool cacheTiles) : CPUFilter(0, cacheTiles)
{
    declareStage(*this, sourceCount, 1);
}

// The first source has to exist and sets the size and pixel format of the result. Later entries
// may be null and are then left out of the size check.
imaging::Image::Ptr WeightedSumFilterCPU::createImageSource(const ImageList& sources)
{
    if (sources.empty() || !sources[0])
        return {};
    // Every source is read at the destination's coordinates: smaller ones would have no pixels there.
    for (const auto& s : sources)
        if (s && s->size() != sources[0]->size()) {
            ORU_LOG(debug::LogError, "Weighted sum: the sources differ in size");
            return {};
        }
    auto* source = new ImageSource(selfReference(), resultSize(sources), sources, maxTileSize(sources),
                                   sources[0]->source()->pixelFormat());
    return imaging::Image::create(source->selfPointer());
}

bool WeightedSumFilterCPU::usesSource(const FilterData& data, const std::vector<Vec2i>&, int32_t i) const
{
    // Skips parameter 0, which is "normalize".
    const float* w = data.parameterValues(i + 1);
    return w && inUse(w[0]);
}

FilterTask::Ptr WeightedSumFilterCPU::ImageSource::createTask(const FilterTaskInfo& info)
{
    // The cast is unchecked, so info has to be a TaskInfo.
    return FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info)));
}

Recti WeightedSumFilterCPU::ImageSource::sourceRect(const FilterData&, const std::vector<Vec2i>&, int32_t,
                                                    const Recti& dst)
{
    // Each result pixel depends on just the source pixels at the same place, so no margin is
    // needed.
    return dst;
}

void WeightedSumFilterCPU::Task::computeTiles(const ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                                              const FilterData& filterData, const std::vector<Recti>&,
                                              const std::vector<Vec2i>& sourceOffsets)
{
    if (!destinationTile)
        return;
    // The format comes from the first source that has a tile at (0, 0); this value holds if none
    // has one.
    std::uint32_t pf = imaging::PfRGBA8;
    for (const CPUTileGrid& g : sources)
        if (g.columns() != 0 && g.rows() != 0 && g(0, 0)) {
            pf = static_cast<std::uint32_t>(g(0, 0)->pixelFormat());
            break;
        }
    const float* n = filterData.parameterValues(0);
    ORU_ASSERT_MSG(n, "param");
    // Written so that NaN counts as switched on, like a positive value.
    const bool normalize = n && !(n[0] <= 0.0f);
    std::vector<float> weights(sources.size(), 0.0f);
    float sum = 0.0f;
    for (size_t k = 0; k < sources.size(); ++k) {
        const float* w = filterData.parameterValues(int32_t(k) + 1);
        // A source the tile fetched nothing of is not read, whatever its weight says.
        if (w && inUse(w[0]) && sources[k].columns() != 0) {
            // Weight and sum are taken together, so normalizing divides by the weights of the
            // sources that are really read.
            weights[k] = w[0];
            sum += w[0];
        }
    }
    ORU_ASSERT_MSG(std::fabs(sum) >= WeightedSumEpsilon, "!isZero(sumWeights)");
    using namespace imaging;
    // The factors are 1/255 and 1/65535, paired with the largest stored value. The float entry
    // leaves values as they are and, with max 0, turns off clamping and rounding.
    const Scale s8{0.003921569f, 255.0f}, s16{1.5259022e-05f, 65535.0f}, sf{1.0f, 0.0f};
    const auto& t = *this;
    const auto& d = destinationTile;
    // Turns the format known at run time into the template argument that sumRows needs.
    switch (pf) {
    case PfRGB8: sumRows<PfRGB8>(t, d, sources, sourceOffsets, weights, normalize, sum, s8); break;
    case PfRGB16: sumRows<PfRGB16>(t, d, sources, sourceOffsets, weights, normalize, sum, s16); break;
    case PfRGBA8: sumRows<PfRGBA8>(t, d, sources, sourceOffsets, weights, normalize, sum, s8); break;
    case PfRGBA16: sumRows<PfRGBA16>(t, d, sources, sourceOffsets, weights, normalize, sum, s16); break;
    default:
        ORU_ASSERT_MSG(false, "Pixel format not handled! Defaulting to PfRGBA32F");
        sumRows<PfRGBA32F>(t, d, sources, sourceOffsets, weights, normalize, sum, sf);
    }
}

// ---- GPU twin

WeightedSumFilterGPU::WeightedSumFilterGPU(uint64_t sourceCount, bool cacheTiles)
    : ShaderFilter(cacheTiles, "filters/WeightedSum", imaging::PfRGBA16F)
{
    ORU_ASSERT_MSG(sourceCount <= uint64_t(gpu::Texture::MAX_UNITS), "sourceCount <= gpu::Texture::MAX_UNITS");
    declareStage(*this, sourceCount, 1);
    // Each parameter is bound to the shader under its own name.
    addUniformParameter("normalize", "normalize");
    for (uint64_t i = 0; i < sourceCount; ++i) {
        const text::FastString name = indexed("sourceWeight", i);
        addUniformParameter(std::string(name.c_str()), name);
    }
}

bool WeightedSumFilterGPU::usesSource(const FilterData& data, const std::vector<Vec2i>& sourceSizes, int32_t i) const
{
    ORU_ASSERT(data.getParameterCount() == int32_t(sourceSizes.size()) + 1);
    const float* w = data.parameterValues(i + 1);
    // NaN needs its own test because it compares as unequal to 0.
    return w && w[0] != 0.0f && !std::isnan(w[0]);
}

// ---- Stage switch

WeightedSumSwitchFilter::WeightedSumSwitchFilter(uint64_t inputCount, bool cacheTiles)
    : WeightedSumSwitchFilter((new WeightedSumFilterCPU(inputCount, cacheTiles))->sharedFromThis(),
                              (new WeightedSumFilterGPU(inputCount, cacheTiles))->sharedFromThis())
{
}

// Lets the public constructor create both twins with the same input count and pass them on as a
// pair.
WeightedSumSwitchFilter::WeightedSumSwitchFilter(const FilterReference& cpu, const FilterReference& gpu)
    : GPUAutoSwitchFilter(cpu, gpu, false)
{
}

// ---- The chain

WeightedSumFilter::WeightedSumFilter(uint64_t sourceCount, bool cacheTiles) : CombinedFilter(0, false)
{
    // Without sources there is no stage; updatePassThrough checks for that and returns.
    if (sourceCount == 0) {
        ORU_ASSERT_MSG(false, "sourceCount > 0");
        return;
    }
    const float lo = 0, hi = 1, def = 0;
    addParameter("normalize", 1, &def, &lo, &hi);

    constexpr uint64_t units = uint64_t(gpu::Texture::MAX_UNITS);
    // The first stage takes `units` sources and each later one units - 1, as its input 0 carries
    // the previous result. The division rounds up: with 16 units, 31 sources need 1 + 29 / 15 = 2
    // stages and 32 need 1 + 30 / 15 = 3.
    _stageCount = sourceCount <= units ? 1 : 1 + (sourceCount - units + (units - 2)) / (units - 1);
    _stages.resize(_stageCount);

    // Counts sources across the whole chain, while i counts the inputs within one stage.
    uint64_t k = 0;
    const uint64_t firstInputs = _stageCount == 1 ? sourceCount : units;
    _stages[0] = (new WeightedSumSwitchFilter(firstInputs, cacheTiles))->sharedFromThis();
    for (uint64_t i = 0; i < firstInputs; ++i, ++k) {
        addSource(indexed("source", k));
        connectToInput(_stages[0], indexed("source", i), int32_t(k));
        forwardParameter(indexed("sourceWeight", k), _stages[0], indexed("sourceWeight", i));
    }
    uint64_t remaining = sourceCount - firstInputs;
    for (uint64_t m = 1; m < _stageCount; ++m) {
        const uint64_t t = std::min<uint64_t>(remaining, units - 1);
        ORU_ASSERT_MSG(t > 0, "sourceCount > 0");
        _stages[m] = (new WeightedSumSwitchFilter(t + 1, cacheTiles))->sharedFromThis();
        connectFilters(_stages[m], "source0", _stages[m - 1]);
        // Starts at 1 because input 0 is already connected. With 20 sources and 16 units, sources
        // 16 to 19 become inputs 1 to 4 of the second stage.
        for (uint64_t i = 1; i <= t; ++i, ++k) {
            addSource(indexed("source", k));
            connectToInput(_stages[m], indexed("source", i), int32_t(k));
            forwardParameter(indexed("sourceWeight", k), _stages[m], indexed("sourceWeight", i));
        }
        remaining -= t;
    }
    // Every stage but the last gives the weighted mean of what it has seen; the next stage weights
    // that mean by the weight sum it stands for, so each source counts once in the final sum.
    for (uint64_t m = 0; m + 1 < _stageCount; ++m)
        _stages[m]->lock()->setParameter("normalize", 1.0f);
    ORU_ASSERT_MSG(_stages.back(), "preFilter");
    // Just the last stage follows the caller's choice. If an earlier mean is 0.5 and stands for a
    // weight sum of 4, it enters here as 2, which is the plain sum again; normalizing then divides
    // by the total of all weights.
    forwardParameter("normalize", _stages.back(), "normalize");
    setOutputFilter(_stages.back());
    updatePassThrough();
}

WeightedSumFilter::~WeightedSumFilter()
{
    _stages.clear();
}

void WeightedSumFilter::onParameterChanged(int32_t i)
{
    // The base class goes first, because updatePassThrough reads the weights from the stages and
    // not from this filter.
    CombinedFilter::onParameterChanged(i);
    updatePassThrough();
}

// Walks the stages in order, since each one needs the finished weight sum of the one before. It
// then decides whether a single source can stand for the whole result.
void WeightedSumFilter::updatePassThrough()
{
    if (_stages.empty())
        return;
    int32_t index = -1;
    bool found = false;
    int32_t k = 0;
    float sum = 0.0f;
    for (uint64_t m = 0; m < _stageCount; ++m) {
        if (m > 0)
            _stages[m]->lock()->setParameter("sourceWeight0", sum);
        // The exclusive lock of the statement above has ended by now, so the same stage can be
        // locked again for reading.
        auto stage = _stages[m]->lockShared();
        // Starting again at 0 loses nothing, as input 0 brings the earlier total back in. If stage
        // 0 sums to 3.5 and stage 1 adds a weight of 0.5, the sum becomes 3.5 + 0.5 = 4.
        sum = 0.0f;
        const int32_t inputs = stage->getParameterCount() - 1;
        for (int32_t j = 0; j < inputs; ++j) {
            const float* w = stage->parameterValues(j + 1);
            const float v = w ? w[0] : 0.0f;
            if (inUse(v)) {
                sum += v;
                // The carried input of a later stage stands for sources already counted.
                if (m == 0 || j > 0) {
                    // The first weight in use records its source; a second or later one resets the
                    // index to -1, meaning no pass-through.
                    index = found ? -1 : k;
                    found = true;
                }
            }
            if (m == 0 || j > 0)
                ++k;
        }
    }
    const float* n = parameterValues(0);
    const bool normalize = n && inUse(n[0]);
    // A lone weight of 0.5 gives the source itself when normalized, but a half as bright image
    // when not. Without normalizing, the total therefore has to be 1.
    if (!normalize && std::fabs(sum - 1.0f) >= WeightedSumEpsilon)
        index = -1;
    setPassThroughSource(index);
}

} // namespace oru::filtering
