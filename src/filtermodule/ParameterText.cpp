/*
 * Gives callers parameters as texts, opaque snapshots and pointers. A value is recorded with
 * snapshotParameterValue or parameterValueText, compared with sameParameterValue and put back
 * through replayParameterValue. The module lookups accept a null module or one without a model and
 * answer empty or null.
 */
#include "filtermodule/ParameterText.h"

#include "filtermodule/FilterModel.h"
#include "filtermodule/IFilterModule.h"
#include "util/ScopeGuard.h"

namespace oru::filtermodule {

text::FastString parameterName(const ParameterBase& parameter)
{
    return parameter.name();
}

text::FastString parameterValueText(const ParameterBase& parameter)
{
    return parameter.value().toString();
}

void setParameterValueText(ParameterBase& parameter, const text::FastString& text)
{
    parameter.value().fromString(text);
}

ParameterValueSnapshot snapshotParameterValue(const ParameterBase& parameter)
{
    return ParameterValueSnapshot(parameter.cloneValue());
}

bool sameParameterValue(const ParameterValueSnapshot& a, const ParameterValueSnapshot& b)
{
    // An empty snapshot equals nothing, not even another empty one.
    return a && b && a->sameValue(*b);
}

void replayParameterValue(ParameterModel& owner, ParameterBase& parameter,
                          const ParameterValueSnapshot& exact, const text::FastString& text)
{
    owner.beginHistoryReplay();
    // The guard ends the replay on every way out, exceptions included. Replays are counted, so
    // nested ones keep replayingHistory true until the outermost ends.
    util::ScopeGuard end([&owner] { owner.endHistoryReplay(); });
    // The text also serves when assign refuses the snapshot's value.
    if (!exact || !parameter.value().assign(exact->value()))
        parameter.value().fromString(text);
}

std::vector<ParameterBase*> moduleParameters(const util::SharedPtr<IFilterModule>& module)
{
    auto model = module ? module->filterModel() : util::SharedPtr<FilterModel>();
    return model ? model->parameterList() : std::vector<ParameterBase*>();
}

const guiext::ControlPointSet* moduleControlPoints(const util::SharedPtr<IFilterModule>& module)
{
    auto model = module ? module->filterModel() : util::SharedPtr<FilterModel>();
    // A borrowed pointer: the local reference ends here, so something else must keep the model
    // alive.
    return model.get();
}

ParameterBase* findModuleParameter(const util::SharedPtr<IFilterModule>& module, const text::FastString& name,
                                   util::WeakPtr<ParameterModel>* owner)
{
    auto model = module ? module->filterModel() : util::SharedPtr<FilterModel>();
    if (!model)
        return nullptr;
    // Set once a model exists, even if the name is then not found; without a model it is left
    // untouched.
    if (owner)
        *owner = util::staticPointerCast<ParameterModel>(model);
    return model->ParameterModel::findParameter(name);
}

} // namespace oru::filtermodule
