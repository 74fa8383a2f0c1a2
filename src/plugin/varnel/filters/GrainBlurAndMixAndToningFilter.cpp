#include "plugin/varnel/filters/GrainBlurAndMixAndToningFilter.h"

#include "filtering/GPUAutoSwitchFilter.h"
#include "filters/GrainPrecalculateFilter.h"
#include "plugin/varnel/filters/ToningFilterCPU.h"
#include "plugin/varnel/filters/ToningFilterGPU.h"
#include "plugin/varnel/filters/ToningLookupTables.h"

namespace oru::varnel {

namespace {

float currentValue(const filtering::FilterReference& filter, const char* name) {
    if (!filter) return 0.0f;
    auto f = filter->lockShared();
    const float* v = f->parameterValues(name);
    return v ? v[0] : 0.0f;
}

// The grain filter behind a switch of its own: "GrainFilterEnabled" 0 hands the input through.
class WrappedGrainFilter : public filtering::CombinedFilter {
public:
    explicit WrappedGrainFilter(bool cacheTiles) : filtering::CombinedFilter(0, false) {
        addSource("inputImage");
        _grain = (new filtering::GrainFilter(cacheTiles))->sharedFromThis();
        connectToInput(_grain, "inputImage", 0);
        setOutputFilter(_grain);
        const float one = 1.0f, zero = 0.0f;
        addParameter("GrainFilterEnabled", 1, &one, &zero, &one, 1);
        forwardAllParameters(_grain);
        updatePassThrough();
    }
    ~WrappedGrainFilter() override { _grain.reset(); }

    void onParameterChanged(int32_t i) override {
        CombinedFilter::onParameterChanged(i);
        updatePassThrough();
    }

private:
    void updatePassThrough() {
        const float* enabled = parameterValues("GrainFilterEnabled");
        setPassThroughSource(enabled && enabled[0] == 0.0f ? 0 : -1);
    }

    filtering::FilterReference _grain;
};

// The parameters of both twins below in the order the switch pairs them: the CPU twin declares the
// grain's own first, then the grain's switch and the toning's.
const char* const kGrainParameters[] = {"grainSliderStrength", "grainSliderSoftness", "originalWidth",
                                        "originalHeight", "GrainFilterEnabled"};
const char* const kToningParameters[] = {"ToneFilterEnabled", "toneHueLow",       "toneHueHigh",   "toneHueBalance",
                                         "toneStrengthLow",   "toneStrengthHigh", "toningStrength"};

// The grain, then the toning, each with its own CPU/GPU switch: what runs on the GPU.
class GrainThenToning : public filtering::CombinedFilter {
public:
    explicit GrainThenToning(bool cacheTiles) : filtering::CombinedFilter(0, false) {
        addSource("inputImage");
        _grain = (new WrappedGrainFilter(cacheTiles))->sharedFromThis();
        _toning = (new ToningFilterAutoSwitch(cacheTiles))->sharedFromThis();
        connectToInput(_grain, "inputImage", 0);
        connectFilters(_toning, "inputImage", _grain);
        setOutputFilter(_toning);
        for (const char* name : kGrainParameters) forwardParameter(name, _grain);
        for (const char* name : kToningParameters) forwardParameter(name, _toning);
    }
    ~GrainThenToning() override {
        _toning.reset();
        _grain.reset();
    }

    filtering::FilterReference _grain;
    filtering::FilterReference _toning;
};

// On the CPU the toning runs on each row the grain has mixed, in the grain's job: no float RGB
// picture and no second job per tile between them.
void declareGrainSwitchAndToning(filtering::FilterData& data) {
    const float one = 1.0f, zero = 0.0f;
    data.addParameter("GrainFilterEnabled", 1, &one, &zero, &one, 1);
    declareToningParameters(data);
}

// The toning's own images are half-float RGBA; so are the stage's.
filtering::GrainStage toningAfterGrain() {
    filtering::GrainStage stage;
    stage.declare = &declareGrainSwitchAndToning;
    stage.make = &toningRows;
    stage.format = static_cast<imaging::PixelFormat>(imaging::PfRGBA16F);
    return stage;
}

class GrainAndToningSwitch : public filtering::GPUAutoSwitchFilter {
public:
    GrainAndToningSwitch(const filtering::FilterReference& gpu, bool cacheTiles)
        : GPUAutoSwitchFilter(
              (new filtering::GrainFilterCPUWithTable(cacheTiles, toningAfterGrain()))->sharedFromThis(), gpu,
              false) {}
};

} // namespace

GrainBlurAndMixAndToningFilter::GrainBlurAndMixAndToningFilter(bool cacheTiles) : filtering::CombinedFilter(0, false) {
    addSource("inputImage");
    auto* chain = new GrainThenToning(cacheTiles);
    filtering::FilterReference gpu = chain->sharedFromThis();
    _grain = chain->_grain;
    _toning = chain->_toning;
    _stage = (new GrainAndToningSwitch(gpu, cacheTiles))->sharedFromThis();
    connectToInput(_stage, "inputImage", 0);
    setOutputFilter(_stage);
    for (const char* name : {"GrainFilterEnabled", "grainSliderStrength", "grainSliderSoftness", "originalWidth",
                             "originalHeight"})
        forwardParameter(name, _stage);
    for (const char* name : kToningParameters) forwardParameter(name, _stage);
    updatePassThrough();
}

GrainBlurAndMixAndToningFilter::~GrainBlurAndMixAndToningFilter() {
    _stage.reset();
    _toning.reset();
    _grain.reset();
}

void GrainBlurAndMixAndToningFilter::onParameterChanged(int32_t i) {
    CombinedFilter::onParameterChanged(i);
    updatePassThrough();
}

// Only the three strengths decide: 500 is the grain filter's value for no grain at all.
void GrainBlurAndMixAndToningFilter::updatePassThrough() {
    const bool neutral = currentValue(_stage, "grainSliderStrength") == 500.0f &&
                         currentValue(_stage, "toneStrengthLow") == 0.0f &&
                         currentValue(_stage, "toneStrengthHigh") == 0.0f;
    setPassThroughSource(neutral ? 0 : -1);
}

} // namespace oru::varnel
