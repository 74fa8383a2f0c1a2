#include "plugin/varnel/filters/GrainBlurAndMixAndToningFilter.h"

#include "filters/GrainPrecalculateFilter.h"
#include "plugin/varnel/filters/ToningFilterGPU.h"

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

} // namespace

GrainBlurAndMixAndToningFilter::GrainBlurAndMixAndToningFilter(bool cacheTiles) : filtering::CombinedFilter(0, false) {
    addSource("inputImage");
    _grain = (new WrappedGrainFilter(cacheTiles))->sharedFromThis();
    _toning = (new ToningFilterAutoSwitch(cacheTiles))->sharedFromThis();
    connectToInput(_grain, "inputImage", 0);
    connectFilters(_toning, "inputImage", _grain);
    setOutputFilter(_toning);
    for (const char* name : {"GrainFilterEnabled", "grainSliderStrength", "grainSliderSoftness", "originalWidth",
                             "originalHeight"})
        forwardParameter(name, _grain);
    for (const char* name : {"ToneFilterEnabled", "toneHueLow", "toneHueHigh", "toneHueBalance", "toneStrengthLow",
                             "toneStrengthHigh", "toningStrength"})
        forwardParameter(name, _toning);
    updatePassThrough();
}

GrainBlurAndMixAndToningFilter::~GrainBlurAndMixAndToningFilter() {
    _toning.reset();
    _grain.reset();
}

void GrainBlurAndMixAndToningFilter::onParameterChanged(int32_t i) {
    CombinedFilter::onParameterChanged(i);
    updatePassThrough();
}

// Only the three strengths decide: 500 is the grain filter's value for no grain at all.
void GrainBlurAndMixAndToningFilter::updatePassThrough() {
    const bool neutral = currentValue(_grain, "grainSliderStrength") == 500.0f &&
                         currentValue(_toning, "toneStrengthLow") == 0.0f &&
                         currentValue(_toning, "toneStrengthHigh") == 0.0f;
    setPassThroughSource(neutral ? 0 : -1);
}

} // namespace oru::varnel
