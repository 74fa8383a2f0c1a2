#pragma once
// The parameter model of the black-and-white conversion: 71 parameters in a fixed order, most of
// them forwarding each change to the conversion filter's parameter of the same name, the rest
// driving the film, toning, vignette, burned-edge and curve handlers below.

#include "debug/Log.h"
#include "filtering/Filter.h"
#include "filtermodule/FilterModel.h"
#include "text/FastString.h"

#include "assert/Assert.h"

namespace oru::varnel {

class VarnelFilterModel : public filtermodule::FilterModel
{
public:
    // The filter must declare every forwarded name; with registerSources the model records the
    // filter's source names.
    VarnelFilterModel(filtering::FilterReference filter, bool registerSources);
    ~VarnelFilterModel() override;

    // Typed access by name. A missing name or another type is logged and asserted; the read then
    // gives T(), the write does nothing.
    template <class T>
    T parameterValue(const text::FastString& name) const;
    template <class T>
    void setParameterValue(const text::FastString& name, const T& value);

    // Preset handlers, connected to each combo and its "_intern" twin. The twin records the preset
    // applied last, so choosing it again keeps the user's later changes.
    // While the undo history replays (replayingHistory), the handlers derive nothing: every value
    // they set was recorded with the step and is put back from there. The strength handlers then
    // only pass the model's toning strengths on to the filter.
    void onFilmTypeChanged(int value);
    void onToningPresetChanged(int value);
    void onVignettePresetChanged(int value);
    void onBurnEdgesPresetChanged(int value);
    // The overall toning strength is the larger of the two tone strengths; moving it scales both
    // by the stored ratios.
    void onToningStrengthChanged();
    void onToneStrengthChanged();
    // Sends the curve of "lacdata" to the filter's point parameters.
    void onCurveChanged();

    bool toningUpdateInProgress() const { return _toningUpdateInProgress; }

private:
    void createParameters();
    template <class T>
    filtermodule::Parameter<T>* typedParameter(const text::FastString& name) const;
    // One exclusive lock around a few writes by name.
    void setFilterParameters(std::initializer_list<std::pair<const char*, float>> values);
    void forwardToningStrengths();
    // Whether a preset still has to be applied: not while the history replays, nor when its twin
    // records it already.
    bool presetIsNew(const text::FastString& twin, int value);
    // Whether a strength handler derives the other strengths now: a replayed history only forwards
    // them, and inside another handler's update they are set already.
    bool mayUpdateToning();

    bool _toningUpdateInProgress = false;
};

template <class T>
filtermodule::Parameter<T>* VarnelFilterModel::typedParameter(const text::FastString& name) const
{
    auto* p = filtermodule::parameterCast<T>(ParameterModel::findParameter(name));
    if (!p) {
        ORU_LOG(debug::LogError, "Parameter not found: %*") % name;
        ORU_ASSERT(p);
    }
    return p;
}

template <class T>
T VarnelFilterModel::parameterValue(const text::FastString& name) const
{
    auto* p = typedParameter<T>(name);
    return p ? p->typedValue().value() : T();
}

template <class T>
void VarnelFilterModel::setParameterValue(const text::FastString& name, const T& value)
{
    if (auto* p = typedParameter<T>(name))
        p->typedValue().set(value);
}

} // namespace oru::varnel
