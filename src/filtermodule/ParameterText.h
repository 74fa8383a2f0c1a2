#pragma once
// Parameter access for code that must not see the value layer's headers (the undo history's XML
// header declares a context class of the same name): value texts, lookups and the modules' parts.

#include "text/FastString.h"
#include "util/SharedPtr.h"

#include <memory>
#include <vector>

namespace oru::guiext {
class ControlPointSet;
}

namespace oru::undo {
class ICommand;
}

namespace oru::filtermodule {

class IFilterModule;
class ParameterBase;
class ParameterModel;

text::FastString parameterName(const ParameterBase& parameter);
text::FastString parameterValueText(const ParameterBase& parameter);
void setParameterValueText(ParameterBase& parameter, const text::FastString& text);

// A parameter's value kept exactly (the value text of a float has six digits), detached from it.
using ParameterValueSnapshot = std::shared_ptr<const ParameterBase>;
ParameterValueSnapshot snapshotParameterValue(const ParameterBase& parameter);
bool sameParameterValue(const ParameterValueSnapshot& a, const ParameterValueSnapshot& b);
// Puts a recorded value back as the undo history does: from the snapshot when there is one, else
// from the text; the owning model counts as replaying meanwhile.
void replayParameterValue(ParameterModel& owner, ParameterBase& parameter,
                          const ParameterValueSnapshot& exact, const text::FastString& text);

// The parameters of the module's filter model, in list order; empty without a model.
std::vector<ParameterBase*> moduleParameters(const util::SharedPtr<IFilterModule>& module);
const guiext::ControlPointSet* moduleControlPoints(const util::SharedPtr<IFilterModule>& module);
// The module model's parameter of that name, null when it has none; `owner` gets the model.
ParameterBase* findModuleParameter(const util::SharedPtr<IFilterModule>& module, const text::FastString& name,
                                   util::WeakPtr<ParameterModel>* owner);

// A command that sets the parameter from the old value text to its current one. It does nothing
// once the model that owns the parameter is gone.
undo::ICommand*
createParameterCommand(ParameterBase* parameter, const util::WeakPtr<ParameterModel>& owner,
                       const text::FastString& oldValue, const text::FastString& description,
                       const ParameterValueSnapshot& exactOldValue = ParameterValueSnapshot());

} // namespace oru::filtermodule
