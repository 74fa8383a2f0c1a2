#pragma once
// The parameters of one filter module: owned, listed in registration order, found by name, and
// relayed as model-wide signals.

#include "filtermodule/Parameter.h"
#include "text/FastString.h"
#include "util/Signal.h"

#include <map>
#include <vector>

namespace oru::filtermodule {

class ParameterModel
{
public:
    ParameterModel() = default;
    ParameterModel(const ParameterModel&) = delete;
    ParameterModel& operator=(const ParameterModel&) = delete;
    virtual ~ParameterModel();

    // Ownership passes to the model.
    void registerParameter(const text::FastString& name, ParameterBase* parameter);
    void registerParameter(ParameterBase* parameter);

    // The initial value becomes the parameter's default text. Null (reported) when not created.
    template <class T>
    Parameter<T>* addParameter(const text::FastString& name, util::Function1<void, const T&> onChange,
                               const T& initial, const ParameterDescription& description);

    bool hasParameter(const text::FastString& name) const;
    ParameterBase* findParameter(const text::FastString& name) const;
    // Null and a log line when no parameter has the name.
    util::ValueBase* findValue(const text::FastString& name) const;
    const std::vector<ParameterBase*>& parameterList() const { return _parameterList; }
    // Clones in list order; the caller owns them.
    std::vector<ParameterBase*> cloneParameters() const;
    // Assigns position by position; false (reported) on a length or type mismatch.
    bool setValues(const std::vector<ParameterBase*>& paramList);
    ParameterBase* addLinkedParameter(ParameterBase* source, const text::FastString& name,
                                      const ParameterDescription& description);

    // True while the undo history puts recorded values back. What a change derived from it was
    // recorded in the same step, so handlers must not derive it again from half-restored values.
    bool replayingHistory() const noexcept { return _historyReplays > 0; }
    void beginHistoryReplay() noexcept { ++_historyReplays; }
    void endHistoryReplay() noexcept { --_historyReplays; }

    util::Signal<> changed;
    util::Signal<text::FastString> parameterChanged;
    util::Signal<> editBegin;
    util::Signal<> editCancelled;
    util::Signal<ParameterBase*> editFinished;

protected:
    std::map<text::FastString, ParameterBase*> _parameters;
    std::vector<ParameterBase*> _parameterList;
    int _historyReplays = 0;
};

template <class T>
Parameter<T>* ParameterModel::addParameter(const text::FastString& name, util::Function1<void, const T&> onChange,
                                           const T& initial, const ParameterDescription& description)
{
    auto* p = new Parameter<T>(name, description, initial);
    p->description().defaultValueAsString = p->value().toString();
    p->typedValue().OnValueChange.connect(std::move(onChange));
    registerParameter(p->name(), p);
    return p;
}

} // namespace oru::filtermodule
