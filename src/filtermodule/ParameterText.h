#pragma once
// Parameter access for code that must not see the value layer's headers (the undo history's XML
// header declares a context class of the same name): value texts, lookups and the modules' parts.

#include "text/FastString.h"
#include "util/SharedPtr.h"

#include <vector>

namespace oru::guiext {
class ControlPointSet;
}

namespace oru::util {
class ICommand;
}

namespace oru::filtermodule {

class IFilterModule;
class ParameterBase;
class ParameterModel;

text::FastString parameterName(const ParameterBase& parameter);
text::FastString parameterValueText(const ParameterBase& parameter);
void setParameterValueText(ParameterBase& parameter, const text::FastString& text);
// The same, as the undo history does it: the owning model counts as replaying meanwhile.
void replayParameterValueText(ParameterModel& owner, ParameterBase& parameter, const text::FastString& text);

// The parameters of the module's filter model, in list order; empty without a model.
std::vector<ParameterBase*> moduleParameters(const util::SharedPtr<IFilterModule>& module);
const guiext::ControlPointSet* moduleControlPoints(const util::SharedPtr<IFilterModule>& module);
// The module model's parameter of that name, null when it has none; `owner` gets the model.
ParameterBase* findModuleParameter(const util::SharedPtr<IFilterModule>& module, const text::FastString& name,
                                   util::WeakPtr<ParameterModel>* owner);

// A command that sets the parameter from the old value text to its current one. It does nothing
// once the model that owns the parameter is gone.
util::ICommand* createParameterCommand(ParameterBase* parameter, const util::WeakPtr<ParameterModel>& owner,
                                       const text::FastString& oldValue, const text::FastString& description);

} // namespace oru::filtermodule
